/*
 * Checks the two validators for requests arriving over the bus, then the commands that act on
 * them. CheckOpenRequest and CheckOpenFilesRequest are fed tables of inputs and give back an error
 * text or nothing, so a row passes when the absence of an error matches its accepted flag. The
 * command tests build SBusRig, which joins a translator without an engine, an install queue and
 * scripted alerts. Opened text shows in the translator's field at once, while opened files need
 * Settle to run the main loop until the question and the installs are over.
 */
#include "app/gui/bus_requests.h"

#include "app/core/testing/map_resources.h"
#include "app/ipc/talvero_bus.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace talvero {
namespace {

TEST(BusOpenRequest, TakesTextUpToTheLimitAndAnIndexWithinIt) {
  struct SCase {
    const char* name;
    std::string text;
    int32_t index;
    bool accepted;
  };
  const std::string most(ipc::kMaxOpenTextBytes, 'a');
  // An index counts code points and may equal the length: "house" has 5, so 5 passes and 6 fails.
  // The 5 bytes of \xC3\xA9t\xC3\xA9 are 3 code points, so 4 fails although it lies within the
  // byte length.
  const SCase cases[] = {
      {"no index", "house, garden!", -1, true},
      {"the first character", "house", 0, true},
      {"after the last character", "house", 5, true},
      {"past the end", "house", 6, false},
      {"below -1", "house", -2, false},
      {"code points, not bytes", "\xC3\xA9t\xC3\xA9", 3, true},
      {"code points past the end", "\xC3\xA9t\xC3\xA9", 4, false},
      {"empty text", "", 0, true},
      {"at the limit", most, 0, true},
      {"one byte above the limit", most + "a", 0, false},
      {"a cut sequence", "ab\xC3", 0, false},
      {"an overlong form", "\xC0\xAF", 0, false},
      {"a surrogate", "\xED\xA0\x80", 0, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, false},
  };
  for (const SCase& item : cases) {
    const std::optional<std::string> error = CheckOpenRequest(item.text, item.index);
    EXPECT_EQ(!error.has_value(), item.accepted) << item.name << ": " << error.value_or("");
  }
}

TEST(BusOpenFilesRequest, TakesAbsolutePathsOfRegularFilesOnly) {
  const std::string file = ::testing::TempDir() + "/bus-glossary.tvd";
  // The temporary stream closes at the end of the statement, so the file is on disk before it is
  // checked.
  std::ofstream(file) << "x";
  const std::string link = ::testing::TempDir() + "/bus-link.tvd";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  struct SCase {
    const char* name;
    std::vector<std::string> paths;
    bool accepted;
  };
  // Links are followed before the file type is judged, and a single bad path refuses the whole
  // request.
  const SCase cases[] = {
      {"a file", {file}, true},
      {"a link to a file", {link}, true},
      {"two files", {file, link}, true},
      {"none", {}, false},
      {"relative", {"bus-glossary.tvd"}, false},
      {"a folder", {::testing::TempDir()}, false},
      {"missing", {file + ".gone"}, false},
      {"a device", {"/dev/null"}, false},
      {"one bad among good", {file, "/dev/null"}, false},
  };
  for (const SCase& item : cases) {
    const std::optional<std::string> error = CheckOpenFilesRequest(item.paths);
    EXPECT_EQ(!error.has_value(), item.accepted) << item.name << ": " << error.value_or("");
  }
}

// The bus's commands over a window without an engine: the field shows
// what a lookup would look up.
struct SBusRig {
  // Members are destroyed from the last to the first: commands goes before the objects it points
  // to, and the queue, whose destructor joins its thread, goes before the installed list that
  // thread writes to.
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  platform::CFakeWebView view;
  platform::CMemoryDefaults defaults;
  CMapResources resources;
  CGlossaryRegistry registry{::testing::TempDir() + "/bus-shared"};
  platform::ui::CScriptedAlerts alerts;
  CAppStrings strings;
  std::vector<std::string> installed;
  CInstallQueue queue;
  std::shared_ptr<CTranslator> translator;
  int raised = 0;
  std::unique_ptr<CBusCommands> commands;

  explicit SBusRig(std::vector<int32_t> answers) : alerts(std::move(answers)) {
    resources.texts["ResultTemplate.html"] = "<body> <div id=\"results\"></div></body>";
    STranslatorSetup setup;
    setup.server = []() -> CServer* { return nullptr; };
    setup.registry = &registry;
    setup.defaults = &defaults;
    setup.resources = &resources;
    setup.view = &view;
    setup.loop = loop.get();
    translator = CTranslator::Make(setup);
    SInstallSetup install;
    install.mainLoop = loop.get();
    install.alerts = &alerts;
    install.strings = &strings;
    // Runs on the queue's installing thread. It never calls the controller back, so the one alert
    // these tests can see is the question asked by OpenFiles.
    install.install = [this](const std::string& path, int*) {
      installed.push_back(path);
      return true;
    };
    queue.SetUp(install);
    commands = std::make_unique<CBusCommands>(
        SBusCommandsSetup{translator.get(), &queue, &alerts, &strings, [this]() { ++raised; }});
  }
  void Settle() {
    // Goes on after the run has ended while the loop still has work, so that posted tasks are done
    // before the checks. The turn limit ends a test whose run never finishes.
    for (int turn = 0; turn < 1000 && (queue.Running() || loop->MillisToNextWork() >= 0); ++turn) loop->RunOnce(100);
  }
};

TEST(BusCommands, OpenLooksUpTheClickedWordAndRefusesWhatFailsTheChecks) {
  SBusRig rig({});
  // A result that tests true is a refusal. Index 8 is the "a" of "garden", which starts at 7, so
  // that word alone is looked up.
  EXPECT_FALSE(rig.commands->Open("house, garden!", 8));
  EXPECT_EQ(rig.translator->FieldText(), "garden");
  EXPECT_EQ(rig.raised, 1);
  EXPECT_FALSE(rig.commands->Open("house, garden!", ipc::kNoIndex));
  // Without an index the whole text is taken, with punctuation turned into spaces: the comma and
  // the space after it give two.
  EXPECT_EQ(rig.translator->FieldText(), "house  garden ");
  EXPECT_TRUE(rig.commands->Open("house", 9));
  EXPECT_TRUE(rig.commands->Open(std::string(ipc::kMaxOpenTextBytes + 1, 'a'), 0));
  // Both refusals leave the field and the raise count as the last accepted request set them.
  EXPECT_EQ(rig.translator->FieldText(), "house  garden ");
  EXPECT_EQ(rig.raised, 2);
  rig.commands->TranslateSelection("tree");
  EXPECT_EQ(rig.translator->FieldText(), "tree");
  EXPECT_EQ(rig.raised, 2);  // a selection never raises the window
}

TEST(BusCommands, OpenFilesAsksOnceAndInstallsOnlyOnYes) {
  const std::string first = ::testing::TempDir() + "/bus-one.tvd", second = ::testing::TempDir() + "/bus-two.tvd";
  std::ofstream(first) << "x";
  std::ofstream(second) << "x";
  struct SCase {
    const char* name;
    int32_t answer;
    std::vector<std::string> installed;
  };
  // The answer is the index of the button pressed: 0 agrees to the installation, 1 declines it.
  const SCase cases[] = {{"yes", 0, {first, second}}, {"no", 1, {}}};
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SBusRig rig({item.answer});
    EXPECT_FALSE(rig.commands->OpenFiles({first, second}));
    rig.Settle();
    ASSERT_EQ(rig.alerts.Asked().size(), 1u);
    EXPECT_EQ(rig.alerts.Asked()[0].message, "install dictionaries");  // the key: no texts in this rig
    EXPECT_EQ(rig.installed, item.installed);
  }
  SBusRig rig({0});
  // The relative path refuses the good one too, before a question is asked; the scripted yes would
  // otherwise let the installs through.
  EXPECT_TRUE(rig.commands->OpenFiles({first, "relative.tvd"}));
  rig.Settle();
  EXPECT_TRUE(rig.alerts.Asked().empty());
  EXPECT_TRUE(rig.installed.empty());
}

}  // namespace
}  // namespace talvero
