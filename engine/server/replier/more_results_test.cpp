/*
 * Runs translation requests against a started server with six small glossaries of the word house,
 * and checks which glossaries were asked, which were reported for the next page and which
 * languages were searched. The server, its glossaries and its term index are built once and
 * shared, so a test that reads the client statistics has to reset them. Most tests build a request
 * as XML with Message and Info, serve it through SServed and compare what that collected. Two call
 * the replier directly, because they need their own result list or a request that the preamble
 * refuses.
 */
#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/testing/message_trees.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/testing/served_messages.h"
#include "engine/server/testing/small_glossaries.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;

// Glossaries of "house": A, C and D from English to French, B too but
// with no Latin letter among its source characters, so that it is found
// by the index and answers nothing; J from Japanese to Chinese and E to
// German. Their URIs sort as their letters.
constexpr char kMoreA[] = "more!a!x";
constexpr char kMoreB[] = "more!b!x";
constexpr char kMoreC[] = "more!c!x";
constexpr char kMoreD[] = "more!d!x";
constexpr char kMoreJ[] = "more!j!x";
constexpr char kMoreE[] = "more!e!x";

class MoreResults : public ::testing::Test {
protected:
  // The order matters: the glossaries are in the folder before the server starts, and the index is
  // built once all six are loaded.
  static void SetUpTestSuite() {
    folder = search_test::TempPath("more_results") + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    using ServerTesting::SmallTerm;
    for (const char* uri : {kMoreA, kMoreC, kMoreD}) {
      // Character 5 of the URI is its letter, so more!a!x is written to a.tvd.
      ASSERT_TRUE(ServerTesting::WriteSmallGlossary(folder + uri[5] + ".tvd", uri, 1,
                                                    {SmallTerm("house", std::string("maison ") + uri)}));
    }
    STVDFixture b = ServerTesting::SmallGlossaryFixture(kMoreB, 1, {SmallTerm("house", "maison b")});
    // The literal is split because \01 would otherwise be read as one octal escape; the explicit
    // length of 4 keeps the embedded zero bytes.
    b.rawSections[kSourceCharactersTable] = std::string("0\0" "1\0", 4);
    ASSERT_TRUE(ServerTesting::WriteFixtureGlossary(folder + "b.tvd", b));
    STVDFixture j = ServerTesting::SmallGlossaryFixture(kMoreJ, 10, {SmallTerm("house", "jia")});
    // 8 is Japanese and the 10 above simplified Chinese in the language table, which makes J a
    // glossary that the free client's ordering holds back.
    j.properties[7] = std::string(1, '\x08');
    ASSERT_TRUE(ServerTesting::WriteFixtureGlossary(folder + "j.tvd", j));
    ASSERT_TRUE(ServerTesting::WriteSmallGlossary(folder + "e.tvd", kMoreE, 6, {SmallTerm("house", "Haus")}));

    // The phonetic data is stamped with the test key.
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    ASSERT_EQ(started.Start(folder, host, [](BDomCSConfig& config) {
      // The index is a compiled glossary, whose words get phonetic keys.
      config.NewCorrections()->SetMetaphoneDataFilePath(TVO_TEST_METAPHONE_DAT);
      // The one country configured here: a free client from fr gets French, index 1, while zz in
      // the last test finds no languages.
      BDomFreeOnlineAllowedLanguages* free = config.NewFreeOnlineAllowedLanguagesList()->AddNew();
      free->SetAllowedCountry("fr");
      free->NewAllowedTargetLanguageList()->AddNew()->SetLanguageName("French");
    }), 0);
    server = started.server;
    context = started.context;
    ASSERT_EQ(server->GetLookupFilesReference()->GetNumberOfEntries(), 6u);
    ASSERT_TRUE(server->BuildGlobalTermIndex(context));
  }
  static void TearDownTestSuite() {
    started.Stop();
    std::filesystem::remove_all(folder);
  }

  // One request served; what was asked (glossary replies, in reply order)
  // and what was reported.
  struct SServed {
    // The served member is built first and runs the request; the body then copies what the tests
    // compare out of the reply and the replier. The member defaults are applied before the body,
    // so they don't undo these values.
    explicit SServed(const std::string& xml) : served(started, xml) {
      BDomMessage& reply = served.reply;
      answer = served.answer;
      numbers = served.replier->GetTranslationNumbers();
      const std::list<int>& searched = served.replier->GetMoreResultsLanguages();
      languages.assign(searched.begin(), searched.end());
      if (BDomList<BDomGlossReply>* list = reply.NewReplyGroup()->OpenGlossReplyList()) {
        list->Reset();
        while (BDomGlossReply* item = list->GetNext()) {
          NString uri;
          item->GetGlossURI(uri);
          // A glossary reply counts as asked whether or not it holds a result, which is how B
          // shows up here.
          asked.push_back(uri);
          if (item->OpenResultReply() != nullptr) answered.push_back(uri);
        }
      }
      // Opened, not created, so that hasMoreReply tells whether the replier wrote the reply
      // itself.
      BDomMoreResultsReply* more = reply.NewReplyGroup()->NewServerReply()->OpenMoreResultsReply();
      hasMoreReply = more != nullptr;
      BDomList<BDomGlossURI>* uris = more != nullptr ? more->OpenGlossURIList() : nullptr;
      if (uris != nullptr) {
        uris->Reset();
        while (BDomGlossURI* item = uris->GetNext()) {
          NString uri;
          item->GetGlossURI(uri);
          reported.push_back(uri);
        }
      }
    }

    ServerTesting::SServedMessage served;
    int answer = 0;
    BContentReplier::STranslationNumbers numbers;
    std::vector<int> languages;
    std::vector<std::string> asked;
    std::vector<std::string> answered;
    std::vector<std::string> reported;
    bool hasMoreReply = false;
  };

  // Static because gtest creates a new fixture object for each test, while the server is started
  // once for the suite.
  static std::string folder;
  static BSimpleHost host;
  static ServerTesting::CStartedServer started;
  static BContentServer* server;
  static CDefaultTransContext* context;
};

std::string MoreResults::folder;
BSimpleHost MoreResults::host;
ServerTesting::CStartedServer MoreResults::started;
BContentServer* MoreResults::server = nullptr;
CDefaultTransContext* MoreResults::context = nullptr;

using Strings = std::vector<std::string>;

// A glossary the request lists, with its request flags: 4 means still to be asked, 0 that the
// client has its answers.
struct SListed {
  const char* uri;
  int flags;
};

// Builds a request for the text house clicked at index 1. The listed glossaries are written in the
// given order, which is the client's own order; info and client are inserted as raw XML, so
// callers pass whole elements or nothing.
std::string Message(const char* type, const std::vector<SListed>& listed, const std::string& info,
                    const std::string& client = "") {
  std::string items = "<CSI_TransGlossInfoList>";
  for (const SListed& l : listed) {
    items += std::string("<CSI_TransGlossInfo>\"") + l.uri + "\"<CSI_GlsReqFlags>" + std::to_string(l.flags) +
             "</CSI_GlsReqFlags></CSI_TransGlossInfo>";
  }
  items += "</CSI_TransGlossInfoList>";
  return "<DOM_ServerMessage><CSI_RequestGroup>" + client +
         "<CSI_Requests><CSI_TranslationRequest><CSI_RequestType>\"" + type +
         "\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"house\"</CSI_SourceText><CSI_ClickIndexUTF>1"
         "</CSI_ClickIndexUTF></CSI_ClickContext>" +
         items + info + "</CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
}

// A negative page size and an empty language list leave their elements out, so the replier falls
// back: to -1 for the page, and to the mask or the free client's country for the languages.
std::string Info(int pageSize, std::vector<int> languages) {
  std::string xml = "<CSI_MoreResultsInfo>";
  if (pageSize >= 0) xml += "<CSI_PageResultsCount>" + std::to_string(pageSize) + "</CSI_PageResultsCount>";
  if (!languages.empty()) {
    xml += "<CSI_TargetLanguageList>";
    for (int l : languages) xml += "<CSI_TargetLanguage>" + std::to_string(l) + "</CSI_TargetLanguage>";
    xml += "</CSI_TargetLanguageList>";
  }
  return xml + "</CSI_MoreResultsInfo>";
}

// The client's own order: the four French glossaries, listed with 0x4.
const std::vector<SListed> kOwnOrder = {{kMoreA, 4}, {kMoreB, 4}, {kMoreC, 4}, {kMoreD, 4}};

}  // namespace

TEST_F(MoreResults, APageAsksUntilItHoldsEnoughAnswersAndReportsTheRest) {
  struct SCase {
    const char* what;
    const char* type;
    std::vector<SListed> listed;
    int pageSize;
    Strings asked;
    Strings reported;
  };
  // With a page of two, A answers, B does not and C does, so three are asked and D is left.
  // Without a page size the limit is -1 and one lookup ends the loop. In the CBD case A and C have
  // already filled the page, yet B is asked because the limit is tested after a lookup.
  const SCase cases[] = {
      {"page of two", "MoreResults", kOwnOrder, 2, {kMoreA, kMoreB, kMoreC}, {kMoreD}},
      {"no page size asks one", "MoreResults", kOwnOrder, -1, {kMoreA}, {kMoreB, kMoreC, kMoreD}},
      // Listed without 0x4: the client has their answers, they are not
      // asked again; the list lookup of CBD asks them and counts them.
      {"listed without 0x4", "MoreResults", {{kMoreA, 0}, {kMoreC, 0}, {kMoreB, 4}, {kMoreD, 4}}, 2,
       {kMoreB, kMoreD}, {}},
      {"CBD after two answers asks one more", "CBD", {{kMoreA, 0}, {kMoreC, 0}, {kMoreB, 4}, {kMoreD, 4}}, 2,
       {kMoreA, kMoreC, kMoreB}, {kMoreD}},
  };
  for (const SCase& c : cases) {
    // Searching in French alone keeps J and E out of both lists.
    SServed s(Message(c.type, c.listed, Info(c.pageSize, {1})));
    EXPECT_EQ(s.answer, 0) << c.what;
    EXPECT_EQ(s.asked, c.asked) << c.what;
    EXPECT_EQ(s.reported, c.reported) << c.what;
    EXPECT_TRUE(s.hasMoreReply) << c.what;
  }
  SServed kind(Message("MoreResults", kOwnOrder, Info(2, {1})));
  EXPECT_EQ(kind.numbers.kind, 9);
  EXPECT_EQ(kind.numbers.asked, 3);
  EXPECT_EQ(kind.numbers.answered, 2);
  EXPECT_EQ(kind.numbers.targetLanguages, 1);
}

TEST_F(MoreResults, TargetLanguagesFromTheListTheMaskOrTheFreeClientsCountry) {
  auto mask = [](const std::string& bytes) {
    return "<CSI_MoreResultsInfo><CSI_TargetLanguageMask>'" + bytes + "'</CSI_TargetLanguageMask></CSI_MoreResultsInfo>";
  };
  auto freeClient = [](const char* country) {
    return std::string("<CSI_ClientInfo><CSI_ClientType>17</CSI_ClientType><CSI_AllowedCountries>\"") + country +
           "\"</CSI_AllowedCountries></CSI_ClientInfo>";
  };
  struct SCase {
    const char* what;
    std::string info;
    std::string client;
    std::vector<int> languages;
  };
  // In the two-byte mask, bit 0 of the first byte is index 0 and bit 1 of the second is 8 + 1 = 9.
  // The long mask has twelve bytes; the three FF bytes lie past the ninth and add no language. The
  // free client sends an empty info element, so its country decides.
  const SCase cases[] = {
      {"the list", Info(-1, {6, 1}), "", {6, 1}},
      // Bits 0 and 9 of two bytes: English and Chinese (traditional).
      {"a two-byte mask", mask("%01%02"), "", {0, 9}},
      // Only the nine bytes of the language table are read.
      {"a long mask", mask("%01%02%00%00%00%00%00%00%00%FF%FF%FF"), "", {0, 9}},
      {"a free client of a configured country", Info(-1, {}), freeClient("fr"), {1}},
  };
  for (const SCase& c : cases) {
    SServed s(Message("MoreResults", {}, c.info, c.client));
    EXPECT_EQ(s.languages, c.languages) << c.what;
  }
}

TEST_F(MoreResults, AFreeClientsJapaneseToChineseGlossaryWaitsForTheNextGlossary) {
  const std::string client = "<CSI_ClientInfo><CSI_ClientType>17</CSI_ClientType><CSI_AllowedCountries>\"fr\""
                             "</CSI_AllowedCountries></CSI_ClientInfo>";
  // J first in the client's order, then A: J is held back until A is in.
  SServed s(Message("MoreResults", {{kMoreJ, 4}, {kMoreA, 4}}, Info(0, {10, 1}), client));
  // A page size of 0 stops after one lookup, so one glossary is asked and the rest are reported;
  // joined, the two lists give the full order that GetMoreResults chose.
  Strings all = s.asked;
  all.insert(all.end(), s.reported.begin(), s.reported.end());
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], kMoreA);
  EXPECT_EQ(all[1], kMoreJ);
  // Any other client keeps the order.
  SServed other(Message("MoreResults", {{kMoreJ, 4}, {kMoreA, 4}}, Info(0, {10, 1})));
  Strings plain = other.asked;
  plain.insert(plain.end(), other.reported.begin(), other.reported.end());
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0], kMoreJ);
}

// Calls SetMoreResultsReplies with a hand-made list. The automatic URI takes C and E with it as
// its two glossaries, though both are plain URIs, and the second A adds no new entry, which leaves
// A and D.
TEST_F(MoreResults, AnAutomaticGlossaryAndItsTwoGlossariesAreNeverReported) {
  BDomMessage request(MessageTrees::Parse("<DOM_ServerMessage></DOM_ServerMessage>"), true);
  BDomMessage reply;
  BContentReplier replier(server, context, request, reply, nullptr, nullptr);
  replier.SetMoreResultsReplies({kMoreA, "TVOAuto!fr-de!x", kMoreC, kMoreE, kMoreD, kMoreA});
  BDomList<BDomGlossURI>* uris = reply.NewReplyGroup()->NewServerReply()->NewMoreResultsReply()->OpenGlossURIList();
  ASSERT_NE(uris, nullptr);
  Strings reported;
  uris->Reset();
  while (BDomGlossURI* item = uris->GetNext()) {
    NString uri;
    item->GetGlossURI(uri);
    reported.push_back(uri);
  }
  // A URI is listed once.
  EXPECT_EQ(reported, Strings({kMoreA, kMoreD}));
}

TEST_F(MoreResults, TheClientStatisticsCountWhatWasAsked) {
  CClientHabitsCollection* habits = server->GetClientHabitsCollection();
  ASSERT_NE(habits, nullptr);
  // The server is shared, so counts left by earlier tests have to go before this request is
  // served.
  habits->Reset();
  SServed s(Message("MoreResults", kOwnOrder, Info(2, {1, 6})));
  EXPECT_EQ(habits->GetTargetLanguageCount(1), 1u);
  EXPECT_EQ(habits->GetTargetLanguageCount(6), 1u);
  EXPECT_EQ(habits->GetClickContextCount(0), 1u);
  EXPECT_EQ(habits->GetRequestCount(9), 1u);
  // #languages, #searches and #results of the request.
  EXPECT_EQ(habits->GetRequestSum(9, 1), 2);
  // B was searched without a result, hence three searches for two results.
  EXPECT_EQ(habits->GetRequestSum(9, 2), 3);
  EXPECT_EQ(habits->GetRequestSum(9, 3), 2);
  habits->Reset();
}

// The translation preamble refuses a free client of a country without
// configured languages; the handler itself then searches in English.
TEST_F(MoreResults, AFreeClientOfACountryWithoutLanguagesSearchesInEnglish) {
  const std::string xml = Message("MoreResults", {}, Info(-1, {}),
                                  "<CSI_ClientInfo><CSI_ClientType>17</CSI_ClientType><CSI_AllowedCountries>\"zz\""
                                  "</CSI_AllowedCountries></CSI_ClientInfo>");
  BDomMessage request(MessageTrees::Parse(xml), true);
  BDomMessage reply;
  BContentReplier replier(server, context, request, reply, nullptr, nullptr);
  replier.Init();
  // The request is taken out of the tree by hand, as calling the handler directly skips the
  // preamble that would refuse this client.
  BDomTranslationRequest translation(request.NewRequestGroup()->OpenRequests()->GetChild(2), false);
  CCompositeStringAdapter adapter;
  TVO::BaseString<wchar_t> text;
  adapter.SetCompositeString(L"house", text);
  // The handler adds to asked and answered, so they have to start at 0.
  int asked = 0, answered = 0, languages = 0;
  replier.RequestMoreResults(&translation, text, 1, false, adapter, asked, answered, languages);
  // One language though the request named none: the fallback to English, index 0, is counted too.
  EXPECT_EQ(languages, 1);
  EXPECT_EQ(std::vector<int>(replier.GetMoreResultsLanguages().begin(), replier.GetMoreResultsLanguages().end()),
            std::vector<int>{0});
}
