/*
 * Drives CServer and CSharedServer against a fake engine that stores the requests it gets and
 * answers with a canned reply or result code. The fixture ties that fake, a few short templates,
 * in-memory defaults, a run loop and a registry in a temporary folder into one setup, from which a
 * test starts its server. Tests then compare the request text, the log lines, the registry
 * contents and what a recording delegate heard. A request can be examined as soon as the call
 * returns, while a delegate's reply needs turns of the loop first.
 */
#include "app/core/engine_bridge.h"

#include "app/core/app_log.h"
#include "app/core/testing/map_resources.h"
#include "engine/foundation/languages/language_tables.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace talvero {
namespace {

using platform::CPlistValue;

class CFakeEngine : public IEngine {
public:
  // Indexed by initCalls: with {8} the first Init returns 8 and the second returns 0.
  std::vector<int> initResults;  // one per Init, 0 once used up
  int initCalls = 0;
  std::string configuration;
  std::vector<std::string> requests;
  // Stays in force for later Process calls until a test changes it, so a test switches between
  // failure and success by assigning it.
  int processResult = 0;
  std::string reply = "<DOM_ServerMessage/>";
  int terminated = 0;

  int Init(const std::string& text, IBGlossaryInstallationController*) override {
    configuration = text;
    const int result = initCalls < static_cast<int>(initResults.size()) ? initResults[initCalls] : 0;
    ++initCalls;
    return result;
  }
  int Process(const std::string& request, std::string& out) override {
    requests.push_back(request);
    // The output is left untouched on a nonzero result, matching the interface, which promises
    // reply text only on 0.
    if (processResult == 0) out = reply;
    return processResult;
  }
  int Terminate() override { return ++terminated, 0; }
};

class CRecordingDelegate : public ILookupDelegate {
public:
  // A reply of nothing is stored as an empty optional, so a delegate that was called with nothing
  // can be told from one that was not called.
  std::vector<std::optional<std::string>> translations, corrections;
  void ReceiveTranslations(const std::optional<std::string>& reply) override { translations.push_back(reply); }
  void ReceiveCorrections(const std::optional<std::string>& data) override { corrections.push_back(data); }
};

CPlistValue Entry(int64_t language, const std::string& name) {
  CPlistValue entry = CPlistValue::Dict();
  entry.Set(kEntryLanguage, CPlistValue::Integer(language));
  entry.Set(kEntryName, CPlistValue::String(name));
  entry.Set(kEntryHeader, CPlistValue::String("<h/>"));
  return entry;
}

// Builds one element of the "Languages" array. The order of the pairs matters, since a glossary's
// position in this list becomes its glossary index.
CPlistValue Language(int64_t value, bool on, std::vector<std::pair<std::string, bool>> glossaries) {
  CPlistValue language = CPlistValue::Dict();
  language.Set(kLanguageValue, CPlistValue::Integer(value));
  language.Set(kLanguageOn, CPlistValue::Boolean(on));
  CPlistValue list = CPlistValue::Array();
  for (const auto& [uri, glossaryOn] : glossaries) {
    CPlistValue item = CPlistValue::Dict();
    item.Set(kLanguageUri, CPlistValue::String(uri));
    item.Set(kLanguageOn, CPlistValue::Boolean(glossaryOn));
    list.Items().push_back(item);
  }
  language.Set(kLanguageGlossaries, list);
  return language;
}

class EngineBridge : public ::testing::Test {
protected:
  void SetUp() override {
    // The sink captures this fixture, so the previous one is kept and put back in TearDown, before
    // the log vector is destroyed.
    m_previousLog = SetAppLogSink([this](const std::string& line) { log.push_back(line); });
    // The process id and test name keep the registry files of parallel runs and of different tests
    // apart.
    folder = ::testing::TempDir() + "/engine_bridge_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    registry = std::make_unique<CGlossaryRegistry>(folder);
    // Each empty CDATA section marks a place where the server puts a value, and the configuration
    // carries the standard paths it replaces. The texts are kept short so that tests can compare
    // whole requests.
    resources.texts = {
        {"CSConfig.xml", "<G>\"/var/lib/talvero/glossaries/\"</G><T>\"/tmp/\"</T>"},
        {"TranslationRequest.xml",
         "<M><CSI_SourceText><![CDATA[]]></CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF>"
         "<CSI_TransGlossInfoList><I><![CDATA[]]></I></CSI_TransGlossInfoList></M>"},
        {"CorrectionRequest.xml",
         "<M><CSI_SourceText><![CDATA[]]></CSI_SourceText><CSI_TransGlossInfoList><I><![CDATA[]]></I>"
         "</CSI_TransGlossInfoList></M>"},
        {"GlossaryListSyncRequest.xml", "<M><CSI_GlossSyncReqInfoList>x</CSI_GlossSyncReqInfoList></M>"},
        {"DeleteGlossRequest.xml", "<M><U><![CDATA[]]></U><V><![CDATA[]]></V></M>"},
        {"InstallGlossRequest.xml", "<M><CSI_GlossURL><![CDATA[]]></CSI_GlossURL></M>"},
    };
    // The setup holds plain pointers into the fixture, and the server still calls the engine when
    // it is destroyed. Each test therefore owns its server as a local, which goes away before
    // these members do.
    setup.engine = &engine;
    setup.resources = &resources;
    setup.registry = registry.get();
    setup.defaults = &defaults;
    setup.loop = loop.get();
    setup.temporaryFolder = "/run/user/7/talvero";
    setup.sharedFolder = folder;
  }
  void TearDown() override { SetAppLogSink(m_previousLog); }

  // Runs the loop until the delegate heard count replies in all.
  void RunUntil(const CRecordingDelegate& d, size_t count) {
    // The count covers both kinds of reply since the delegate was made, so a second wait asks for
    // 2, not 1. The limit of 200 turns lets a missing reply end in a failed size check instead of
    // a hang.
    for (int i = 0; i < 200 && d.translations.size() + d.corrections.size() < count; ++i) loop->RunOnce(50);
  }

  // Replaces the registry's whole glossary dictionary. A failed ASSERT here leaves only this
  // helper, and the calling test carries on with the failure recorded.
  void Install(const std::vector<std::pair<std::string, CPlistValue>>& entries) {
    CPlistValue value = CPlistValue::Dict();
    for (const auto& [uri, entry] : entries) value.Set(uri, entry);
    ASSERT_TRUE(registry->Write(value));
  }

  std::vector<std::string> log;
  std::string folder;
  CFakeEngine engine;
  CMapResources resources;
  std::unique_ptr<CGlossaryRegistry> registry;
  platform::CMemoryDefaults defaults;
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  SServerSetup setup;

private:
  LogSink m_previousLog;
};

TEST_F(EngineBridge, StartPutsThePrivateAndSharedFoldersIntoTheConfiguration) {
  std::unique_ptr<CServer> server = CServer::Start(setup);
  ASSERT_NE(server, nullptr);
  // Only the leading folder is exchanged: "/var/lib/talvero/glossaries/" keeps its "/glossaries/"
  // tail, and "/tmp/" keeps its closing slash.
  EXPECT_EQ(engine.configuration, "<G>\"" + folder + "/glossaries/\"</G><T>\"/run/user/7/talvero/\"</T>");
  // Destroying the server is what stops the engine, so the count is read after the reset.
  server.reset();
  EXPECT_EQ(engine.terminated, 1);
}

TEST_F(EngineBridge, AFailedStartIsTriedAgainAtTheNextUse) {
  engine.initResults = {8};
  CSharedServer shared(setup);
  EXPECT_EQ(shared.Get(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"Talvero lib init error 8"});
  // The list of results is used up, so this second Init returns 0 and a server comes back.
  EXPECT_NE(shared.Get(), nullptr);
  EXPECT_EQ(engine.initCalls, 2);
  // Once started, the server is kept: both calls give the same pointer and the Init count stays at
  // 2.
  EXPECT_EQ(shared.Get(), shared.Get());
  EXPECT_EQ(engine.initCalls, 2);
}

TEST_F(EngineBridge, TheTranslationRequestCarriesLineIndexAndGlossariesInOrder) {
  std::unique_ptr<CServer> server = CServer::Start(setup);
  auto delegate = std::make_shared<CRecordingDelegate>();
  // The first case repeats the list item once per glossary, in the order given; the second, with
  // no glossaries, leaves the list empty and writes -1 as it is. In the third, "]]>" would close a
  // CDATA section early, so the value is sent as a quoted string with ">" escaped: a]]>b becomes
  // "a]]%3Eb".
  const struct {
    const char* line;
    int click;
    std::vector<std::string> glossaries;
    const char* request;
  } cases[] = {
      {"house, garden!", 8, {"a!1!x", "b!2!y"},
       "<M><CSI_SourceText><![CDATA[house, garden!]]></CSI_SourceText><CSI_ClickIndexUTF>8</CSI_ClickIndexUTF>"
       "<CSI_TransGlossInfoList><I><![CDATA[a!1!x]]></I><I><![CDATA[b!2!y]]></I></CSI_TransGlossInfoList></M>"},
      {"x", -1, {},
       "<M><CSI_SourceText><![CDATA[x]]></CSI_SourceText><CSI_ClickIndexUTF>-1</CSI_ClickIndexUTF>"
       "<CSI_TransGlossInfoList></CSI_TransGlossInfoList></M>"},
      {"a]]>b", 0, {"p]]>q"},
       "<M><CSI_SourceText>\"a]]%3Eb\"</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF>"
       "<CSI_TransGlossInfoList><I>\"p]]%3Eq\"</I></CSI_TransGlossInfoList></M>"},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the size check proves one call sends exactly one request.
    engine.requests.clear();
    server->TranslateLine(c.line, c.click, c.glossaries, delegate);
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests[0], c.request);
  }
}

TEST_F(EngineBridge, RepliesArriveThroughTheLoopNeverFromInsideTheCall) {
  std::unique_ptr<CServer> server = CServer::Start(setup);
  auto delegate = std::make_shared<CRecordingDelegate>();
  server->TranslateLine("house", 0, {"u"}, delegate);
  // The engine has already answered by now, yet the delegate has heard nothing because the loop
  // has not run.
  EXPECT_TRUE(delegate->translations.empty());
  RunUntil(*delegate, 1);
  ASSERT_EQ(delegate->translations.size(), 1u);
  // A reply without glossary replies: nothing.
  EXPECT_FALSE(delegate->translations[0].has_value());
  // From here the engine fails: the delegate is still called, with nothing, and the code goes to
  // the log.
  engine.processResult = 11;
  server->TranslateLine("house", 0, {"u"}, delegate);
  RunUntil(*delegate, 2);
  ASSERT_EQ(delegate->translations.size(), 2u);
  EXPECT_FALSE(delegate->translations[1].has_value());
  EXPECT_EQ(log.back(), "Talvero lib error 11");
  // A delegate gone before its reply is simply not called.
  auto gone = std::make_shared<CRecordingDelegate>();
  server->TranslateLine("house", 0, {"u"}, gone);
  gone.reset();
  // Turns the loop past the pending reply, whose weak pointer has expired. There is no value to
  // compare; the test passes if nothing is called through it.
  for (int i = 0; i < 5; ++i) loop->RunOnce(5);
}

TEST_F(EngineBridge, CorrectionsGoOverTheRegistryAndAFailureStillAnswers) {
  // "z!1!a" is written before "a!2!b" and must come first in the request, so the registry's own
  // order is used, not an order by URI. No "Languages" default is set, which shows that
  // corrections do not depend on it.
  Install({{"z!1!a", Entry(1, "Z")}, {"a!2!b", Entry(2, "A")}});
  std::unique_ptr<CServer> server = CServer::Start(setup);
  auto delegate = std::make_shared<CRecordingDelegate>();
  // The result is a quoted, percent-escaped document followed by a sibling element. The delegate
  // should get it without the quotes, the XML declaration and the sibling, with %3C and %3E turned
  // back into angle brackets.
  engine.reply =
      "<DOM_ServerMessage><CSI_ResultText>\n\"%3C?xml version='1.0'?%3E%3Ctvo:Glossary%3E%3C/tvo:Glossary%3E\"\n"
      "<IT_UTF8>1</IT_UTF8></CSI_ResultText></DOM_ServerMessage>";
  server->CorrectLine("gardn", delegate);
  EXPECT_NE(engine.requests.back().find("<I><![CDATA[z!1!a]]></I><I><![CDATA[a!2!b]]></I>"), std::string::npos)
      << engine.requests.back();
  RunUntil(*delegate, 1);
  ASSERT_EQ(delegate->corrections.size(), 1u);
  EXPECT_EQ(delegate->corrections[0].value_or("(none)"), "<tvo:Glossary></tvo:Glossary>");
  engine.processResult = 11;
  server->CorrectLine("gardn", delegate);
  RunUntil(*delegate, 2);
  ASSERT_EQ(delegate->corrections.size(), 2u);
  EXPECT_FALSE(delegate->corrections[1].has_value());
}

TEST_F(EngineBridge, DeletionDropsTheEntryOnlyWhenTheEngineSucceeded) {
  Install({{"a!1!x", Entry(1, "A")}, {"b!2!y", Entry(2, "B")}});
  std::unique_ptr<CServer> server = CServer::Start(setup);
  int announced = 0;
  // Registered after Install, whose own write would otherwise be counted. Observers run only after
  // a successful registry write, so the count also shows whether the file was rewritten.
  registry->Observe([&announced](const CPlistValue&) { ++announced; });
  engine.processResult = 11;
  EXPECT_FALSE(server->DeleteGlossary("a!1!x"));
  EXPECT_NE(server->ReadInstalledGlossaries().value().Find("a!1!x"), nullptr);
  EXPECT_EQ(announced, 0);
  engine.processResult = 0;
  EXPECT_TRUE(server->DeleteGlossary("a!1!x"));
  // Only the first empty CDATA section takes the URI; the second stays empty.
  EXPECT_EQ(engine.requests.back(), "<M><U><![CDATA[a!1!x]]></U><V><![CDATA[]]></V></M>");
  const std::optional<CPlistValue> left = server->ReadInstalledGlossaries();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->Find("a!1!x"), nullptr);
  EXPECT_NE(left->Find("b!2!y"), nullptr);
  EXPECT_EQ(announced, 1);
}

TEST_F(EngineBridge, TheListAndInstallationRequests) {
  Install({{"a!1!x", Entry(1, "A")}});
  std::unique_ptr<CServer> server = CServer::Start(setup);
  engine.reply = "<DOM_ServerMessage>list</DOM_ServerMessage>";
  EXPECT_EQ(server->GetGlossaryList().value_or(""), engine.reply);
  // The template's placeholder "x" is replaced by one info element for each registered glossary,
  // here just one.
  EXPECT_EQ(engine.requests.back(),
            "<M><CSI_GlossSyncReqInfoList><CSI_GlossSyncReqInfo><CSI_GlossURI><![CDATA[a!1!x]]></CSI_GlossURI>"
            "</CSI_GlossSyncReqInfo></CSI_GlossSyncReqInfoList></M>");
  engine.reply =
      "<DOM_ServerMessage><CSI_GlossInstalledInfo><CSI_GlossURI>\n\"n!2!e\"\n</CSI_GlossURI><CSI_Headers>\n\"%3Ctvo:Headers "
      "xmlns:tvo='urn:schemas-talvero-com:tvo'%3E%3Ctvo:Title%3ENew%3C/tvo:Title%3E%3Ctvo:TargetLanguage%3E3"
      "%3C/tvo:TargetLanguage%3E%3C/tvo:Headers%3E\"\n</CSI_Headers></CSI_GlossInstalledInfo></DOM_ServerMessage>";
  // A value the call must overwrite, so the check for 0 proves that the result is also stored on
  // success.
  int result = -5;
  ASSERT_TRUE(server->InstallGlossary("/g/x]]>y.tvg", &result).has_value());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(engine.requests.back(), "<M><CSI_GlossURL>\"/g/x]]%3Ey.tvg\"</CSI_GlossURL></M>");
  // The test never calls RecordInstalledGlossary: InstallGlossary itself takes the URI and header
  // out of the reply and adds the entry.
  const std::optional<CPlistValue> installed = server->ReadInstalledGlossaries();
  ASSERT_TRUE(installed.has_value());
  const CPlistValue* entry = installed->Find("n!2!e");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Find(kEntryName)->Text(), "New");
  EXPECT_EQ(entry->Find(kEntryLanguage)->IntegerValue(), 3);
  engine.processResult = 11;
  EXPECT_FALSE(server->GetGlossaryList().has_value());
}

TEST_F(EngineBridge, GlossariesAreOrderedByTheLanguagesSetting) {
  // Written in an order unlike the expected one, so a result that merely followed the registry
  // would fail.
  Install({{"fr-b", Entry(3, "B")},
           {"de-a", Entry(5, "A")},
           {"fr-off", Entry(3, "Off")},
           {"fr-unlisted", Entry(3, "U")},
           {"fr-a", Entry(3, "A")},
           {"es-x", Entry(7, "X")},
           {"it-x", Entry(9, "I")}});
  CPlistValue languages = CPlistValue::Array();
  languages.Items().push_back(Language(5, true, {}));
  languages.Items().push_back(Language(3, true, {{"fr-a", true}, {"fr-off", false}, {"fr-b", true}}));
  languages.Items().push_back(Language(7, false, {{"es-x", true}}));
  defaults.Set(kLanguagesKey, languages);
  std::unique_ptr<CServer> server = CServer::Start(setup);
  std::vector<std::string> order;
  for (const CPlistValue& record : server->UserOrderedGlossaries()) {
    order.push_back(record.Find(kRecordUri)->Text() + "@" +
                    std::to_string(record.Find(kRecordLanguageIndex)->IntegerValue()) + "," +
                    std::to_string(record.Find(kRecordGlossaryIndex)->IntegerValue()));
  }
  // Language 5 is at position 0 and 3 at position 1. "fr-off" is dropped but still takes up
  // position 1 of its list, so "fr-b" has index 2. Glossaries missing from the list get
  // kNotListed, 2147483647, and sort last within their language. "es-x" is dropped because
  // language 7 is off, "it-x" because language 9 is not in the setting.
  EXPECT_EQ(order, (std::vector<std::string>{"de-a@0,2147483647", "fr-a@1,0", "fr-b@1,2", "fr-unlisted@1,2147483647"}));
  auto delegate = std::make_shared<CRecordingDelegate>();
  // The argument is the language's number, not its position in the setting, so 3 selects the "fr"
  // glossaries.
  server->TranslateLineToLanguage("mot", 3, delegate);
  // The trailing "</" requires the list to close right after "fr-unlisted", so nothing may follow
  // it.
  EXPECT_NE(engine.requests.back().find("<I><![CDATA[fr-a]]></I><I><![CDATA[fr-b]]></I><I><![CDATA[fr-unlisted]]></I></"),
            std::string::npos);
  EXPECT_EQ(engine.requests.back().find("de-a"), std::string::npos);
  server->TranslateLineWithGlossary("mot", kAllGlossaries, delegate);
  EXPECT_NE(engine.requests.back().find("<I><![CDATA[de-a]]></I><I><![CDATA[fr-a]]>"), std::string::npos);
  // Any other URI: that glossary alone, installed or not.
  server->TranslateLineWithGlossary("mot", "es-x", delegate);
  // Language 7 is turned off in the setting, yet naming the URI still looks the glossary up.
  // Matching both list tags shows that no other glossary was added.
  EXPECT_NE(engine.requests.back().find("<CSI_TransGlossInfoList><I><![CDATA[es-x]]></I></CSI_TransGlossInfoList>"),
            std::string::npos);
}

TEST_F(EngineBridge, AGlossaryHeaderGivesARegistryEntry) {
  // Title and TargetLanguage each appear twice with different values, and the last one counts. The
  // blanks and line breaks around 3 must not spoil the number.
  const std::optional<CPlistValue> entry = CServer::ParseGlossaryXML(
      "<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Title>Old</tvo:Title><tvo:Title>English-French"
      "</tvo:Title><tvo:TargetLanguage>2</tvo:TargetLanguage><tvo:TargetLanguage>\n 3 \n</tvo:TargetLanguage>"
      "</tvo:Headers>");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->Find(kEntryName)->Text(), "English-French");
  EXPECT_EQ(entry->Find(kEntryLanguage)->IntegerValue(), 3);
  EXPECT_FALSE(CServer::ParseGlossaryXML("<unclosed").has_value());
  // The engine names the language: its number.
  const std::optional<CPlistValue> named = CServer::ParseGlossaryXML(
      "<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:TargetLanguage>French</tvo:TargetLanguage>"
      "</tvo:Headers>");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->Find(kEntryLanguage)->IntegerValue(), TargetLanguage::GetIndexByName(L"French"));
  // Without this, a 0 on both sides would satisfy the comparison above.
  EXPECT_GT(named->Find(kEntryLanguage)->IntegerValue(), 0);
}

}  // namespace
}  // namespace talvero
