/*
 * Sends translation requests holding the free-text item through a started server and compares the
 * XML written back with the exact text expected. The main fixture starts one server for the whole
 * suite, with an echo provider serving English to French, and its tests share that server, its
 * host, folder and provider factory. Message and Item build the request, and Expected builds the
 * matching reply. A test that changes the shared factory must put it back before it ends. The
 * tests without document translation and for the local provider start servers of their own.
 */
#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/core/host.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/doctrans/testing/test_providers.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/testing/served_messages.h"
#include "engine/server/testing/small_glossaries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The key under which a message lists the free-text item and under which its result is looked up.
// Message spells the same text out again, so the two must change together.
constexpr char kFullText[] = "TVO!FullText!";
// Written to service.xml and compared character for character with the headers sent to a client
// whose version is out of date.
constexpr char kServiceDescription[] = "<Service version='5'/>";

// A host whose server has no document translation.
class CHostWithoutTranslation final : public BSimpleHost {
public:
  IDocumentTranslationReference* GetDocumentReference() override { return nullptr; }
};

class FreeTextRequests : public ::testing::Test {
protected:
  // The order matters: folder and description file exist before the server starts, and the echo
  // factory is installed before Start so that it is in place when the configured provider is set
  // up.
  static void SetUpTestSuite() {
    folder = search_test::TempPath("free_text_requests") + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "glossaries");
    std::ofstream(folder + "service.xml") << kServiceDescription;
    factory = new CTestProviderFactory();
    factory->Add(L"echo", STestProviderScript::Echo());
    EngineSeams::SetProviderFactory(factory);
    ASSERT_EQ(started.Start(folder + "glossaries/", host, [](BDomCSConfig& config) {
      BDomDocumentTranslationServices* group = config.NewDocumentTranslationServices();
      // Item sends version 5 by default, so an ordinary request counts as current and gets no
      // headers. A request with version 4 gets the description file.
      group->SetTranslationServiceVersion(5);
      // The limit that a request's reply count is held against: a count of 3 already reaches it.
      group->SetMaxUserTranslations(3);
      group->SetXMLServiceDescriptionFile((folder + "service.xml").c_str());
      BDomWebTranslationProvider* provider = group->NewWebTranslationProviderList()->AddNew();
      provider->SetDocTransProviderName(L"echo");
      BDomProviderLanguagePair* pair = provider->NewProviderLanguagePairList()->AddNew();
      // In requests and replies these languages appear as the indexes 0 and 1, hence Item(0, 1,
      // ...) for a pair that is served.
      pair->SetLanguageName(L"English");
      pair->SetLanguagePair(L"French");
    }), 0);
  }
  // The server stops before the factory is withdrawn and deleted, so no running server is left
  // with providers of a deleted factory. The folder goes last, once the server no longer uses its
  // files.
  static void TearDownTestSuite() {
    started.Stop();
    EngineSeams::SetProviderFactory(nullptr);
    delete factory;
    std::filesystem::remove_all(folder);
  }

  // One translation request whose list holds the free-text item.
  static std::string Message(const std::string& item, const std::string& full = "the house is big",
                             int index = 4) {
    // The arguments go into the XML unescaped, so neither text may hold markup characters or
    // quotes. The item's elements become children of the node keyed by the free-text URI. With the
    // default text, index 4 is the h of "house".
    return "<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest>"
           "<CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"" +
           full + "\"</CSI_SourceText><CSI_ClickIndexUTF>" + std::to_string(index) +
           "</CSI_ClickIndexUTF><CSI_FullCtx>\"" + full + "\"</CSI_FullCtx><CSI_FullCtxIndex>" +
           std::to_string(index) + "</CSI_FullCtxIndex></CSI_ClickContext><CSI_TransGlossInfoList>"
           "<CSI_TransGlossInfo>\"TVO!FullText!\"" + item +
           "</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests>"
           "</CSI_RequestGroup></DOM_ServerMessage>";
  }
  // Flags of 2 ask for a translation, while 0 asks for the languages only. The version is the
  // service description the client holds, and the count is what the server compares with its limit
  // of 3.
  static std::string Item(int source, int target, int flags, int version = 5, int count = 0) {
    return "<CSI_SourceLang>" + std::to_string(source) + "</CSI_SourceLang><CSI_TargetLang>" +
           std::to_string(target) + "</CSI_TargetLang><CSI_GlsReqFlags>" + std::to_string(flags) +
           "</CSI_GlsReqFlags><CSI_Version>" + std::to_string(version) + "</CSI_Version><CSI_ReplyCount>" +
           std::to_string(count) + "</CSI_ReplyCount>";
  }

  static std::string folder;
  static BSimpleHost host;
  static CTestProviderFactory* factory;
  static ServerTesting::CStartedServer started;
};

std::string FreeTextRequests::folder;
BSimpleHost FreeTextRequests::host;
CTestProviderFactory* FreeTextRequests::factory = nullptr;
ServerTesting::CStartedServer FreeTextRequests::started;

// The source text is fixed, so this fits only messages sent with Message's default text. An empty
// meaning leaves the element out altogether, as in replies without a translation. The code and the
// client arguments fill separate elements: the detailed error and the short one for the user
// interface.
std::string Expected(const std::string& meaning, int source, int target, const char* code, const char* client) {
  return std::string(CDocumentTranslationReference::kXMLClientResultHeader) +
         "<tvo:SourceText>the house is big</tvo:SourceText>" + meaning + "<tvo:SourceLanguage>" +
         std::to_string(source) + "</tvo:SourceLanguage><tvo:TargetLanguage>" + std::to_string(target) +
         "</tvo:TargetLanguage><tvo:ErrorCode>" + code + "</tvo:ErrorCode><tvo:ErrorCodeForUI>" + client +
         "</tvo:ErrorCodeForUI>" + CDocumentTranslationReference::kXMLClientResultFooter;
}

}  // namespace

TEST_F(FreeTextRequests, TheItemsReplyHoldsTheServicesXML) {
  struct SCase {
    const char* name;
    std::string item;
    std::string text;
    bool answered;
    // Zero shows that a request was settled before the provider was reached, which the reply text
    // alone would not prove.
    int providerCalls;
  };
  // The order of the server's checks shows in the pair of equal-language cases: with a count of 0
  // the code ends in AB, but with a count of 3 it ends in AA, so the quota is checked first. The
  // &gt; in the first case is the echo's "[0>1]" prefix after XML escaping.
  const SCase cases[] = {
      {"a translation", Item(0, 1, 2),
       Expected("<tvo:Meaning>[0&gt;1]the house is big</tvo:Meaning>", 0, 1, "00000000", "00000000"), true, 1},
      {"no translate flag: the languages only", Item(0, 1, 0), Expected("", 0, 1, "00000000", "00000000"), false,
       0},
      {"equal languages", Item(1, 1, 2), Expected("", 1, 1, "C0B600AB", "00000001"), false, 0},
      {"quota reached, even with equal languages", Item(1, 1, 2, 5, 3), Expected("", 1, 1, "C0B600AA", "00000003"),
       false, 0},
      // No provider serves German: the no-provider code inside the reply.
      {"no provider", Item(0, 6, 2), Expected("", 0, 6, "C0B600EA", "00000002"), false, 0},
  };
  for (const SCase& c : cases) {
    // The factory is shared by the cases and the other tests, so calls recorded earlier would
    // otherwise be added to this case's count.
    factory->ClearCalls();
    ServerTesting::SServedMessage s(started, Message(c.item));
    ASSERT_NE(s.Result(kFullText), nullptr) << c.name;
    EXPECT_EQ(s.Text(kFullText), c.text) << c.name;
    // Only a delivered translation counts as answered. The languages-only reply carries the
    // success code and still leaves the number at 0.
    EXPECT_EQ(s.replier->GetTranslationNumbers().answered, c.answered ? 1 : 0) << c.name;
    EXPECT_EQ(static_cast<int>(factory->Calls().size()), c.providerCalls) << c.name;
    TVO::BaseString<char> headers;
    EXPECT_NE(s.Item(kFullText)->GetHeaders(headers), 0) << c.name << ": the client's version is current";
  }
  // Version 4 differs from the configured 5, so the same request that got no headers above now
  // receives the description file.
  ServerTesting::SServedMessage old(started, Message(Item(0, 1, 2, 4)));
  TVO::BaseString<char> headers;
  ASSERT_EQ(old.Item(kFullText)->GetHeaders(headers), 0);
  EXPECT_EQ(std::string(headers), kServiceDescription);
}

TEST_F(FreeTextRequests, TheServerSelectsSectionsThroughItsDocumentTranslation) {
  const std::wstring text = L"One sentence here. The clicked one is this. And a last one.";
  int from = -1, to = -1;
  // Index 25 is the i of "clicked". The sentence around it runs from 19 to 42, both ends included,
  // which is 24 characters and fits the limit of 30. That is why the substring length below is to
  // - from + 1.
  ASSERT_TRUE(started.server->SelectLengthLimitedTextSection(text.c_str(), static_cast<int>(text.size()), 25, 30,
                                                             &from, &to));
  EXPECT_EQ(text.substr(from, to - from + 1), L"The clicked one is this.");
  // The limit of 500 is beyond the text's 59 characters, and the call then returns false instead
  // of selecting the whole text.
  EXPECT_FALSE(started.server->SelectLengthLimitedTextSection(text.c_str(), static_cast<int>(text.size()), 25, 500,
                                                              &from, &to));
  BContentServer stopped;
  EXPECT_FALSE(stopped.SelectLengthLimitedTextSection(text.c_str(), static_cast<int>(text.size()), 25, 30, &from,
                                                      &to))
      << "a server that has not started has no document translation";
}

TEST_F(FreeTextRequests, TheHostsOwnFactoryHasNoProvider) {
  // The host hands its own factory over on its next GetDocumentReference.
  EngineSeams::SetProviderFactory(nullptr);
  // Called for its effect, not its result: the host takes up the changed factory here, while the
  // running server keeps its configured language pair.
  host.GetDocumentReference();
  // The log must be watched before the message is served, since the expected line is written while
  // it is processed.
  CLogLines log;
  ServerTesting::SServedMessage s(started, Message(Item(0, 1, 2)));
  // Host and server belong to the suite, so the echo factory has to be handed back for the tests
  // that follow. The reply is already held by s and is not affected.
  EngineSeams::SetProviderFactory(factory);
  host.GetDocumentReference();
  EXPECT_EQ(s.Text(kFullText), Expected("", 0, 1, "C0B600EA", "00000002"));
  EXPECT_NE(log.Find(L"No ISO support provider for language translation from 0 to 1."), L"");
}

TEST_F(FreeTextRequests, WithoutDocumentTranslationNothingIsWritten) {
  CHostWithoutTranslation without;
  // A separate server is needed because the suite's server was started with a host that does have
  // a document translation.
  ServerTesting::CStartedServer other;
  ASSERT_EQ(other.Start(folder + "glossaries/", without), 0);
  {
    // The block ends the served message and the log capture before the server they were used with
    // is stopped.
    CLogLines log;
    ServerTesting::SServedMessage s(other, Message(Item(0, 1, 2)));
    // No item at all is written, unlike the refusals above, which still write a reply with an
    // error code.
    EXPECT_EQ(s.Item(kFullText), nullptr);
    EXPECT_NE(log.Find(L"Document text translation feature is not supported."), L"");
  }
  other.Stop();
}

// The local provider "TVO" serves the pairs of the installed glossaries of
// the translation group, or leaves the service when no group is set.
TEST(FreeTextLocalProvider, TakesTheGroupsInstalledGlossariesAsPairs) {
  const std::string folder = search_test::TempPath("free_text_local") + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "glossaries");
  ASSERT_TRUE(ServerTesting::WriteSmallGlossary(folder + "glossaries/en-fr.tvd", "test!en-fr!a", '\x01',
                                                {ServerTesting::SmallTerm("house", "maison")}));
  // The first URI belongs to the glossary just written, while the second has no file. Only the
  // first may become a language pair, and the second must be reported in the log.
  std::ofstream(folder + "classifications.txt") << "test!en-fr!a,fr,1,TRANS,1\nTVO!missing,fr,1,TRANS,1\n";
  BSimpleHost host;
  // The host returns the interface, and the cast is needed to reach the parameters that the start
  // fills in.
  auto* reference = dynamic_cast<CDocumentTranslationReference*>(host.GetDocumentReference());
  ASSERT_NE(reference, nullptr);
  // Both passes start a server on the same host and read the same reference, so the second pass
  // also shows that the providers of the first are not carried over.
  for (const bool grouped : {true, false}) {
    ServerTesting::CStartedServer started;
    CLogLines log;
    ASSERT_EQ(started.Start(folder + "glossaries/", host, [&](BDomCSConfig& config) {
      if (grouped) config.SetTalveroGlossGroup("TRANS");
      config.NewTermIndexing()->SetGlossariesOrderFile((folder + "classifications.txt").c_str());
      auto* list = config.NewDocumentTranslationServices()->NewWebTranslationProviderList();
      list->AddNew()->SetDocTransProviderName(L"other");
      list->AddNew()->SetDocTransProviderName(L"TVO");
    }), 0);
    const auto& providers = reference->GetParameters().providers;
    if (grouped) {
      // The providers keep the order of the configuration, so "other" is at 0 and "TVO" at 1. The
      // pair's id is the glossary's URI, which ties the pair to the glossary that serves it.
      ASSERT_EQ(providers.size(), 2u);
      ASSERT_EQ(providers[1]->languagePairs.size(), 1u);
      EXPECT_EQ(providers[1]->languagePairs[0].source, 0);
      EXPECT_EQ(providers[1]->languagePairs[0].target, 1);
      EXPECT_EQ(std::string(providers[1]->languagePairs[0].pairId), "test!en-fr!a");
      EXPECT_NE(log.Find(L"Auto Glossary URI:TVO!missing cannot be found."), L"");
      EXPECT_NE(log.Find(L"Talvero Glossary map initialized successfully."), L"");
    } else {
      // Without a group the "TVO" entry is dropped although it is configured, and only "other"
      // remains.
      ASSERT_EQ(providers.size(), 1u);
      EXPECT_EQ(std::wstring(providers[0]->providerName.c_str()), L"other");
    }
    started.Stop();
  }
  std::filesystem::remove_all(folder);
}
