/*
 * Exercises the plug-in through its exported functions, with a fake selection and a fake sender in
 * place of the display and the bus, while the preferences go through a real plist file in the test
 * directory. The fixture registers the services before each test and withdraws them afterwards.
 * The tests cover reference and instance counting, the text that is sent, the selections that are
 * refused, and the rereading of the preferences at each menu.
 */
#include "agents/menu/menu_plugin.h"

#include "app/ipc/talvero_bus.h"
#include "platform/plist/plist.h"

#include <gtest/gtest.h>

namespace talvero::agents::menu {
namespace {

class CFakeSelection final : public ISelectionSource {
public:
  bool has = true;
  std::string bytes;
  // Counts calls, so that a test can prove the selection was never asked for.
  int reads = 0;
  bool Read(std::string& out, std::string& why) override {
    ++reads;
    if (!has) {
      why = "nothing is selected";
      return false;
    }
    out = bytes;
    return true;
  }
};

class CFakeSender final : public ILookupSender {
public:
  std::vector<SLookup> sent;
  bool Send(const SLookup& lookup, std::string&) override {
    sent.push_back(lookup);
    return true;
  }
};

class MenuPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    services.selection = &selection;
    services.sender = &sender;
    services.preferencesPath = ::testing::TempDir() + "/menu.plist";
    services.log = [this](const std::string& line) { log.push_back(line); };
    // A file left by an earlier test would carry its setting over; without a file the contextual
    // lookup is on by default.
    std::remove(services.preferencesPath.c_str());
    SetMenuServices(&services);
  }
  // The services are a fixture member, so the global pointer must be cleared before the fixture is
  // destroyed.
  void TearDown() override { SetMenuServices(nullptr); }

  // Writes the shape ReadActivations expects: a dictionary whose "Activations" array holds one
  // dictionary with "name" and "on".
  void SetContextual(bool on) {
    platform::CPlistValue entry = platform::CPlistValue::Dict();
    entry.Set("name", platform::CPlistValue::String("contextual"));
    entry.Set("on", platform::CPlistValue::Boolean(on));
    platform::CPlistValue array = platform::CPlistValue::Array();
    array.Items().push_back(entry);
    platform::CPlistValue root = platform::CPlistValue::Dict();
    root.Set("Activations", array);
    std::string error;
    ASSERT_TRUE(platform::WritePlistFile(services.preferencesPath, root, error)) << error;
  }

  // What one menu would offer and, when it offers the command, send.
  SCommandList Menu() {
    void* plugin = PluginFactory(nullptr, kContextualMenuPluginType);
    EXPECT_NE(plugin, nullptr);
    SCommandList commands;
    EXPECT_EQ(PluginExamineContext(plugin, nullptr, &commands), kPluginOk);
    if (!commands.empty()) {
      EXPECT_EQ(PluginHandleSelection(plugin, nullptr, commands.front().commandId), kPluginOk);
    }
    PluginPostMenuCleanup(plugin);
    // Answering 0 shows that neither examining nor handling kept a reference to the instance.
    EXPECT_EQ(PluginRelease(plugin), 0u);
    return commands;
  }

  CFakeSelection selection;
  CFakeSender sender;
  SMenuServices services;
  std::vector<std::string> log;
};

TEST_F(MenuPluginTest, FactoryMakesInstancesOfTheMenuTypeOnly) {
  // These ids are accepted by PluginQueryInterface, but they name interfaces, not a plug-in type,
  // so the factory refuses them.
  EXPECT_EQ(PluginFactory(nullptr, kContextualMenuInterface), nullptr);
  EXPECT_EQ(PluginFactory(nullptr, kBaseInterface), nullptr);
  SetMenuServices(nullptr);
  EXPECT_EQ(PluginFactory(nullptr, kContextualMenuPluginType), nullptr);
  SetMenuServices(&services);

  void* plugin = PluginFactory(nullptr, kContextualMenuPluginType);
  ASSERT_NE(plugin, nullptr);
  auto* instance = static_cast<SMenuPlugin*>(plugin);
  EXPECT_EQ(instance->refCount, 1u);
  EXPECT_EQ(instance->factoryId, kMenuFactoryId);
  EXPECT_EQ(instance->table->reserved, nullptr);
  EXPECT_EQ(instance->table->queryInterface, &PluginQueryInterface);
  EXPECT_EQ(instance->table->postMenuCleanup, &PluginPostMenuCleanup);
  EXPECT_EQ(FactoryInstanceCount(kMenuFactoryId), 1);
  void* second = PluginFactory(nullptr, kContextualMenuPluginType);
  EXPECT_EQ(FactoryInstanceCount(kMenuFactoryId), 2);
  EXPECT_EQ(PluginRelease(second), 0u);
  EXPECT_EQ(FactoryInstanceCount(kMenuFactoryId), 1);

  // The two interfaces raise the count and answer the instance; any other
  // answers 0x80000004 and null.
  for (const SUuid& iid : {kContextualMenuInterface, kBaseInterface}) {
    void* out = nullptr;
    EXPECT_EQ(PluginQueryInterface(plugin, iid, &out), 0);
    EXPECT_EQ(out, plugin);
  }
  // One reference from the factory plus one for each of the two successful queries.
  EXPECT_EQ(instance->refCount, 3u);
  for (const SUuid& iid : {kContextualMenuPluginType, kMenuFactoryId}) {
    // Starts non-null, so that the check below proves a refused query clears it.
    void* out = plugin;
    EXPECT_EQ(PluginQueryInterface(plugin, iid, &out), static_cast<int32_t>(0x80000004u));
    EXPECT_EQ(out, nullptr);
  }
  // Going from 3 to 4 also shows that the two refused queries added no reference.
  EXPECT_EQ(PluginAddRef(plugin), 4u);
  EXPECT_EQ(PluginRelease(plugin), 3u);
  EXPECT_EQ(PluginRelease(plugin), 2u);
  EXPECT_EQ(PluginRelease(plugin), 1u);
  // The factory counts instances, not references: it stays at 1 while refCount falls from 4 to 1,
  // and drops only with the last release.
  EXPECT_EQ(FactoryInstanceCount(kMenuFactoryId), 1);
  EXPECT_EQ(PluginRelease(plugin), 0u);
  EXPECT_EQ(FactoryInstanceCount(kMenuFactoryId), 0);
}

TEST_F(MenuPluginTest, OffersTheCommandAndSendsTheSelectionUnchanged) {
  // Quotes, a backslash, a two-byte and a four-byte UTF-8 character and a final newline must all
  // arrive byte for byte, with no escaping or trimming.
  selection.bytes = "say \"caf\xC3\xA9\" \\ \xF0\x9F\x98\x80\n";
  EXPECT_EQ(Menu(), (SCommandList{{"Translate With Talvero", 1000}}));
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].text, selection.bytes);
  EXPECT_EQ(sender.sent[0].index, -1);
}

TEST_F(MenuPluginTest, NoCommandWithoutAUsableSelection) {
  // Each case stops at a different check: the source's own refusal, the empty text, the UTF-8
  // decoding (a lone E9 starts a sequence that never completes) and the size limit, passed by one
  // byte.
  struct SCase {
    const char* what;
    bool has;
    std::string bytes;
  } cases[] = {
      {"nothing selected", false, ""},
      {"empty", true, ""},
      {"Latin-1", true, "caf\xE9"},
      {"above 64 KiB", true, std::string(ipc::kMaxOpenTextBytes + 1, 'a')},
  };
  for (const SCase& c : cases) {
    selection.has = c.has;
    selection.bytes = c.bytes;
    EXPECT_TRUE(Menu().empty()) << c.what;
  }
  EXPECT_TRUE(sender.sent.empty());
  // Exactly the limit still goes.
  selection.has = true;
  selection.bytes = std::string(ipc::kMaxOpenTextBytes, 'a');
  EXPECT_EQ(Menu().size(), 1u);
  EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(MenuPluginTest, ContextualOffOffersNothingAndOnTakesEffectAtTheNextMenu) {
  selection.bytes = "word";
  SetContextual(false);
  void* plugin = PluginFactory(nullptr, kContextualMenuPluginType);
  // Filled beforehand to show that an examination with nothing to offer does not clear the list.
  SCommandList commands{{"left alone", 1}};
  EXPECT_EQ(PluginExamineContext(plugin, nullptr, &commands), 0);
  EXPECT_EQ(commands, (SCommandList{{"left alone", 1}}));
  EXPECT_EQ(selection.reads, 0);  // not even read
  SetContextual(true);
  // The same instance is examined again, so the command can appear only because CreateCommands
  // rereads the file.
  commands.clear();
  EXPECT_EQ(PluginExamineContext(plugin, nullptr, &commands), 0);
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_EQ(PluginRelease(plugin), 0u);
}

}  // namespace
}  // namespace talvero::agents::menu
