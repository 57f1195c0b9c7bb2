#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/testing/message_trees.h"
#include "engine/server/testing/served_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr char kEnFr[] = "test!en-fr!a";
constexpr char kEnDe[] = "test!en-de!a";
constexpr char kRu[] = "test!ru-en!a";
constexpr char kEl[] = "test!el-en!a";
constexpr char kCampaign[] = "test!campaign!a";
constexpr char kFrEn[] = "test!fr-en!a";

enum class EAlphabet { latin, cyrillic, greek };

// The source characters a glossary declares: Latin letters and digits, or
// Cyrillic or Greek letters.
std::string SourceCharacters(EAlphabet alphabet) {
  std::string bytes;
  auto add = [&bytes](uint32_t c) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  };
  if (alphabet == EAlphabet::cyrillic) {
    for (uint32_t c = 0x410; c <= 0x44F; ++c) add(c);
  } else if (alphabet == EAlphabet::greek) {
    for (uint32_t c = 0x391; c <= 0x3C9; ++c) add(c);
  } else {
    for (uint32_t c = '0'; c <= '9'; ++c) add(c);
    for (uint32_t c = 'A'; c <= 'Z'; ++c) add(c);
    for (uint32_t c = 'a'; c <= 'z'; ++c) add(c);
    for (uint32_t c = 0xC0; c <= 0xFF; ++c) add(c);
  }
  return bytes;
}

// A term of a UTF-8 glossary: search_test::Term writes its text in code
// page 1252, which has no Cyrillic or Greek letter.
STVDFixtureTerm Utf8Term(const std::string& utf8, std::initializer_list<std::string> definitions) {
  STVDFixtureTerm term = search_test::Term(utf8, definitions);
  term.text = utf8;
  return term;
}

STVDFixture Glossary(const std::string& uri, int version, std::vector<STVDFixtureTerm> terms,
                     EAlphabet alphabet = EAlphabet::latin) {
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[7] = std::string(1, '\0');   // English source
  fixture.properties[8] = std::string(1, '\x01');  // French target
  fixture.properties[kPropURI] = uri;
  fixture.properties[kPropVersionId] = std::string{0, 0, 0, static_cast<char>(version)};
  fixture.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    return folding.FoldBytes(search_test::WithoutIdentifiers(bytes));
  };
  if (alphabet != EAlphabet::latin) {
    // Cyrillic and Greek terms are written as UTF-8: a glossary of the
    // UTF-8 type, whose terms are of the UTF-8 charset.
    fixture.properties[17] = std::string("\x80\x00", 2);
    fixture.properties[26] = "U";
    fixture.fold = [](const std::string& bytes) {
      CSimilarCharactersMatch folding;
      folding.SetInputType(253, 0);
      return folding.FoldBytes(search_test::WithoutIdentifiers(bytes));
    };
  }
  fixture.terms = std::move(terms);
  fixture.rawSections[kSourceCharactersTable] = SourceCharacters(alphabet);
  return fixture;
}

// A started server over four small glossaries, with a campaign for client
// type 3 and free clients allowed in "fr".
class TranslationRequests : public testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = search_test::TempPath("translation_requests") + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    using search_test::Term;
    std::vector<STVDFixture> glossaries = {
        Glossary(kEnFr, 7, {Term("house", {"maison"}), Term("worship", {"culte"}), Term("cafe", {"café"})}),
        Glossary(kEnDe, 3, {Term("house", {"Haus"}), Term("mouse", {"Maus"}), Term("house of worship", {"Gotteshaus"})}),
        Glossary(kRu, 1, {Term("house", {"never found: Cyrillic source"}), Utf8Term("дом", {"house"})}, EAlphabet::cyrillic),
        Glossary(kEl, 1, {Term("house", {"never found: Greek source"}), Utf8Term("σπιτι", {"house"})}, EAlphabet::greek),
        Glossary(kCampaign, 1, {Term("promo_de", {"Angebot"}), Term("promo_en", {"offer"})}),
        // French to English: with en-de the two halves of an automatic
        // French-German glossary.
        Glossary(kFrEn, 2, {Term("maison", {"house"}), Term("culte", {"worship"})}),
    };
    glossaries[1].properties[8] = std::string(1, '\x06');  // German target
    glossaries.back().properties[7] = std::string(1, '\x01');
    glossaries.back().properties[8] = std::string(1, '\0');
    for (size_t i = 0; i < glossaries.size(); ++i) {
      ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + "g" + std::to_string(i) + ".tvd"),
                                      BuildTVDFixture(glossaries[i])));
    }
    ASSERT_EQ(started.Start(folder, host, [](BDomCSConfig& config) {
      BDomCampaignGlossary* campaign = config.NewCampaignGlossary();
      campaign->SetGlossaryURI(kCampaign);
      struct SEntry {
        const char* term;
        bool others;
        int min, max, type;
      };
      for (const SEntry& e : {SEntry{"promo", true, 50102, 50102, 3}, SEntry{"promo", false, 60000, 69999, 3},
                              SEntry{"other", true, 60000, 69999, 3}}) {
        BDomCampaign* item = campaign->NewCampaignList()->AddNew();
        item->SetCampaignTerm(e.term);
        item->SetDisplayOtherResults(e.others);
        item->SetMinClientVersion(e.min);
        item->SetMaxClientVersion(e.max);
        item->SetClientType(e.type);
      }
      BDomFreeOnlineAllowedLanguages* free = config.NewFreeOnlineAllowedLanguagesList()->AddNew();
      free->SetAllowedCountry("fr");
      free->NewAllowedTargetLanguageList()->AddNew()->SetLanguageName("French");
    }), 0);
    server = started.server;
    ASSERT_EQ(server->GetLookupFilesReference()->GetNumberOfEntries(), 6u);
  }
  static void TearDownTestSuite() {
    started.Stop();
    std::filesystem::remove_all(folder);
  }

  struct SServed : ServerTesting::SServedMessage {
    explicit SServed(const std::string& xml) : SServedMessage(started, xml) {}
  };

  static std::string folder;
  static BSimpleHost host;
  static ServerTesting::CStartedServer started;
  static BContentServer* server;
};

std::string TranslationRequests::folder;
BSimpleHost TranslationRequests::host;
ServerTesting::CStartedServer TranslationRequests::started;
BContentServer* TranslationRequests::server = nullptr;

struct SItem {
  SItem(std::string u, std::string e = "") : uri(std::move(u)), extra(std::move(e)) {}
  std::string uri;
  std::string extra;  // more elements of the item
};

std::string Items(const std::vector<SItem>& items) {
  std::string xml = "<CSI_TransGlossInfoList>";
  for (const SItem& item : items) xml += "<CSI_TransGlossInfo>\"" + item.uri + "\"" + item.extra + "</CSI_TransGlossInfo>";
  return xml + "</CSI_TransGlossInfoList>";
}

// A message with one translation request; context holds the click
// context's elements, more the request's own.
std::string Message(const std::string& type, const std::string& context, const std::string& more,
                    const std::string& client = "") {
  return "<DOM_ServerMessage><CSI_RequestGroup>" + client + "<CSI_Requests><CSI_TranslationRequest>" +
         "<CSI_RequestType>\"" + type + "\"</CSI_RequestType>" +
         (context.empty() ? "" : "<CSI_ClickContext>" + context + "</CSI_ClickContext>") + more +
         "</CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
}

std::string Line(const std::string& text, int click) {
  return "<CSI_SourceText>\"" + text + "\"</CSI_SourceText><CSI_ClickIndexUTF>" + std::to_string(click) +
         "</CSI_ClickIndexUTF>";
}

}  // namespace

TEST_F(TranslationRequests, TheClickedWordIsFoundAndItsSelectionIsInTheLineAsSent) {
  struct SCase {
    const char* line;  // UTF-8
    int click;
    int from, to;
  };
  const SCase cases[] = {
      {"two house of worship", 5, 4, 8},
      // A decomposed e with its acute accent counts two characters of the line.
      {"e\xCC\x81 house", 4, 3, 7},
      {"caf\xC3\xA9 house", 6, 5, 9},
  };
  for (const SCase& c : cases) {
    SServed s(Message("Translation", Line(c.line, c.click), Items({{kEnFr}})));
    ASSERT_EQ(s.answer, 0) << c.line;
    BDomResultReply* result = s.Result(kEnFr);
    ASSERT_NE(result, nullptr) << c.line;
    EXPECT_EQ(result->GetSelectFrom(-9), c.from) << c.line;
    EXPECT_EQ(result->GetSelectTo(-9), c.to) << c.line;
    EXPECT_NE(s.Text(kEnFr).find("maison"), std::string::npos) << c.line;
    EXPECT_EQ(result->GetScore(0), 100);
    EXPECT_EQ(result->GetOptCanID(0), -1);
    EXPECT_EQ(s.Item(kEnFr)->GetRelevancy(-9), 0);
  }
}

// A started server searches with the languages' own parsers and
// morphologies: the English one takes a possessive back to its word, and the
// parser finds the expression around the click.
TEST_F(TranslationRequests, TheClickedWordReachesItsBaseFormAndTheExpressionAroundIt) {
  struct SCase {
    const char* line;
    int click;
    const char* found;
    int from, to;
  };
  const SCase cases[] = {
      {"the house's roof", 5, "Haus", 4, 8},
      {"two house of worship", 5, "Gotteshaus", 4, 19},
  };
  for (const SCase& c : cases) {
    SServed s(Message("Translation", Line(c.line, c.click), Items({{kEnDe}})));
    ASSERT_EQ(s.answer, 0) << c.line;
    BDomResultReply* result = s.Result(kEnDe);
    ASSERT_NE(result, nullptr) << c.line;
    EXPECT_NE(s.Text(kEnDe).find(c.found), std::string::npos) << c.line << "\n" << s.Text(kEnDe);
    EXPECT_EQ(result->GetSelectFrom(-9), c.from) << c.line;
    EXPECT_EQ(result->GetSelectTo(-9), c.to) << c.line;
  }
}

TEST_F(TranslationRequests, HeadersGoOnlyWhereTheListedVersionIsNotTheInstalledOne) {
  SServed s(Message("Translation", Line("house", 0),
                    Items({{kEnFr, "<CSI_Version>7</CSI_Version>"}, {kEnDe, "<CSI_Version>2</CSI_Version>"}})));
  NString headers;
  EXPECT_NE(s.Item(kEnFr)->GetHeaders(headers), 0);
  ASSERT_EQ(s.Item(kEnDe)->GetHeaders(headers), 0);
  EXPECT_NE(headers.find("<tvo:Headers"), std::string::npos);

  // TranslateAll: every installed glossary is asked; the versions the
  // client listed carry over, the others are -2 and get headers.
  SServed all(Message("TranslateAll", Line("house", 0),
                      Items({{kEnFr, "<CSI_Version>7</CSI_Version><CSI_GlsReqFlags>4</CSI_GlsReqFlags>"}}),
                      ""));
  ASSERT_EQ(all.answer, 0);
  EXPECT_EQ(all.Items(), 6);
  // The listed flags do not carry over: en-fr is asked, and has the
  // client's version. Headers come with a result.
  ASSERT_NE(all.Result(kEnFr), nullptr);
  EXPECT_NE(all.Item(kEnFr)->GetHeaders(headers), 0);
  ASSERT_NE(all.Result(kEnDe), nullptr);
  EXPECT_EQ(all.Item(kEnDe)->GetHeaders(headers), 0);
  for (const char* uri : {kRu, kEl, kCampaign, kFrEn}) EXPECT_EQ(all.Result(uri), nullptr) << uri;
  // An excluded glossary is not asked.
  SServed excluded(Message("TranslateAll", Line("house", 0),
                           std::string("<CSI_ExcludeGlossInfoList><CSI_ExcludeGlossInfo>\"") + kRu +
                               "\"</CSI_ExcludeGlossInfo></CSI_ExcludeGlossInfoList>"));
  EXPECT_EQ(excluded.Items(), 5);
  EXPECT_EQ(excluded.Item(kRu), nullptr);
}

TEST_F(TranslationRequests, ListItemsSpecialGlossariesAndClicksOutsideTheText) {
  // Flag 0x4: no reply, nothing asked.
  {
    SServed s(Message("Translation", Line("house", 0), Items({{kEnFr, "<CSI_GlsReqFlags>4</CSI_GlsReqFlags>"}})));
    EXPECT_EQ(s.Items(), 0);
    EXPECT_EQ(s.replier->GetTranslationNumbers().asked, 0);
    EXPECT_EQ(s.replier->GetTranslationNumbers().answered, 0);
  }
  // A click past the end: every glossary replied, without result or relevancy.
  {
    SServed s(Message("Translation", Line("house", 40), Items({{kEnFr}, {kEnDe}})));
    for (const char* uri : {kEnFr, kEnDe}) {
      ASSERT_NE(s.Item(uri), nullptr) << uri;
      EXPECT_EQ(s.Result(uri), nullptr) << uri;
      EXPECT_EQ(s.Item(uri)->GetRelevancy(-9), -9) << uri;
    }
    EXPECT_EQ(s.replier->GetTranslationNumbers().asked, 2);
    EXPECT_EQ(s.replier->GetTranslationNumbers().answered, 0);
  }
  // The charset filter: a word of another alphabet than the glossary's
  // source is refused (a reply without result or relevancy, even where the
  // glossary holds the word), a word of its own alphabet is looked up.
  struct SAlphabetCase {
    const char* uri;
    const char* word;
    bool found;
  };
  for (const SAlphabetCase& c : {SAlphabetCase{kRu, "house", false}, SAlphabetCase{kRu, "дом", true},
                                 SAlphabetCase{kEl, "house", false}, SAlphabetCase{kEl, "σπιτι", true},
                                 SAlphabetCase{kEnDe, "дом", false}, SAlphabetCase{kEnDe, "σπιτι", false},
                                 SAlphabetCase{kEnDe, "house", true}}) {
    SServed s(Message("Translation", Line(c.word, 0), Items({{c.uri}})));
    ASSERT_NE(s.Item(c.uri), nullptr) << c.uri << " " << c.word;
    EXPECT_EQ(s.Result(c.uri) != nullptr, c.found) << c.uri << " " << c.word;
    EXPECT_EQ(s.Item(c.uri)->GetRelevancy(-9) == -9, !c.found) << c.uri << " " << c.word;
    if (c.found) {
      EXPECT_NE(s.Text(c.uri).find("house"), std::string::npos) << s.Text(c.uri);
    }
  }
  // "house" is no internal page: a reply without result. Free text
  // without the translate flag gets its language check. A later glossary
  // is still asked. The page the text names is the internal item's result.
  {
    CLogLines log;
    SServed s(Message("Translation", Line("house", 0), Items({{"TVO!Internal!"}, {"TVO!FullText!"}, {kEnDe}})));
    EXPECT_NE(s.Item("TVO!Internal!"), nullptr);
    EXPECT_EQ(s.Result("TVO!Internal!"), nullptr);
    EXPECT_NE(s.Result("TVO!FullText!"), nullptr);
    EXPECT_NE(s.Result(kEnDe), nullptr);
    SServed page(Message("Translation", Line("templates", 0), Items({{"TVO!Internal!"}})));
    ASSERT_NE(page.Result("TVO!Internal!"), nullptr);
    EXPECT_NE(page.Text("TVO!Internal!").find("List of Available Templates."), std::string::npos);
  }
  // A request type differing in case looks nothing up.
  {
    SServed s(Message("translation", Line("house", 0), Items({{kEnFr}})));
    EXPECT_EQ(s.answer, 0);
    EXPECT_EQ(s.Items(), 0);
    EXPECT_EQ(s.replier->GetTranslationNumbers().kind, 0);
  }
}

TEST_F(TranslationRequests, CrossFlagsFollowTheCrossURIAndNeverMarkAnAutomaticGlossary) {
  SServed plain(Message("Translation", Line("house", 0), Items({{kEnFr}})));
  EXPECT_FALSE(plain.Result(kEnFr)->isCrossRequest(true));
  EXPECT_FALSE(plain.Result(kEnFr)->isCrossTranslation(true));
  SServed cross(Message("Translation", Line("house", 0),
                        Items({{kEnFr, std::string("<CSI_CrossURI>\"") + kEnDe + "\"</CSI_CrossURI>"}})));
  ASSERT_NE(cross.Result(kEnFr), nullptr);
  EXPECT_TRUE(cross.Result(kEnFr)->isCrossRequest(false));
}

TEST_F(TranslationRequests, AnAutomaticGlossaryRepliesUnderItsOwnURIWithItsCrossTranslationUnmarked) {
  SServed s(Message("Translation", Line("maison", 0),
                    Items({{kFrEn, std::string("<CSI_CrossURI>\"") + kEnDe + "\"</CSI_CrossURI><CSI_AutoGloss>1</CSI_AutoGloss>"}})));
  ASSERT_EQ(s.answer, 0);
  // French to German through English: the reply is keyed by the automatic
  // glossary's own URI, never by the listed one.
  EXPECT_EQ(s.Item(kFrEn), nullptr);
  BDomResultReply* result = s.Result("TVOAuto!1!6");
  ASSERT_NE(result, nullptr) << s.Xml();
  EXPECT_NE(s.Text("TVOAuto!1!6").find("Haus"), std::string::npos) << s.Text("TVOAuto!1!6");
  EXPECT_FALSE(result->isCrossRequest(true));
  EXPECT_FALSE(result->isCrossTranslation(true));
}

TEST_F(TranslationRequests, AnAutomaticGlossaryThatIsNotInstalledIsSkippedAndTheListGoesOn) {
  CLogLines log;
  SServed s(Message("Translation", Line("house", 0),
                    Items({{"test!none!x", "<CSI_CrossURI>\"test!none!y\"</CSI_CrossURI><CSI_AutoGloss>1</CSI_AutoGloss>"},
                           {kEnDe}})));
  EXPECT_EQ(s.Item("test!none!x"), nullptr);
  EXPECT_NE(s.Result(kEnDe), nullptr);
  EXPECT_EQ(s.replier->GetTranslationNumbers().asked, 2);
  EXPECT_NE(log.Find(L"is not installed: no reply for it"), L"");
}

TEST_F(TranslationRequests, AlternativeTextsStopAtTheFirstEmptyOneAndLaterOnesOverwriteTheReply) {
  auto locales = [](std::initializer_list<const char*> texts) {
    std::string xml = "<CSI_LocaleTextList>";
    for (const char* t : texts) xml += std::string("<CSI_LocaleText>\"") + t + "\"</CSI_LocaleText>";
    return xml + "</CSI_LocaleTextList>";
  };
  {
    SServed s(Message("TranslationsList", Line("x", 0) + locales({"", "house"}), Items({{kEnFr}})));
    EXPECT_EQ(s.Items(), 0);
  }
  // "mouse" is only in en-de; once found there, "house" is looked up in
  // en-de too and its result overwrites the reply.
  SServed s(Message("TranslationsList", Line("x", 0) + locales({"mouse", "house"}), Items({{kEnFr}, {kEnDe}})));
  EXPECT_EQ(s.Result(kEnFr), nullptr);
  ASSERT_NE(s.Result(kEnDe), nullptr);
  EXPECT_NE(s.Text(kEnDe).find("Haus"), std::string::npos);
  NString phrase;
  s.Result(kEnDe)->GetOrigTranslatePhrase(phrase);
  EXPECT_EQ(phrase, "house");
}

TEST(OptCandidateSort, CandidateLengthsCountLettersDigitsAndLatin1AroundTheClick) {
  const CDefaultLexicalParser parser(true, kUtf8CodePage);
  struct SCase {
    const wchar_t* text;
    int index;
    int length;
  };
  const SCase cases[] = {
      {L"ab", 0, 2},         {L"abc", 2, 3},         {L"a b", 1, 0},       {L"a1b", 1, 3},
      {L"a-b", 0, 1},        {L"stra\u00DFe", 0, 6}, {L"\u0434\u043E\u043C", 1, 0},
      {L"ab", 5, 0},         {L"ab", -1, 0},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(OptCandidateSort::CandidateLength(c.text, c.index, parser, 0), c.length) << c.index;
  }
  EXPECT_EQ(OptCandidateSort::CandidateLength(L"abc de", 1, parser, -1), 2);
  EXPECT_EQ(OptCandidateSort::CandidateLength(L"abc de", 1, parser, 1), 2);
  // A megabyte-long candidate is counted without running out of stack.
  WString longWord;
  longWord.assign(static_cast<size_t>(1) << 20, L'a');
  EXPECT_EQ(OptCandidateSort::CandidateLength(longWord, 1 << 19, parser, 0), 1 << 20);
}

TEST_F(TranslationRequests, CandidatesAreTranslatedLongestFirstThenByScore) {
  auto candidate = [](const char* text, int click, int score, int id) {
    return std::string("<CSI_OptCandidate><CSI_CandUText>\"") + text + "\"</CSI_CandUText><CSI_CandClickIndex>" +
           std::to_string(click) + "</CSI_CandClickIndex><CSI_CandScore>" + std::to_string(score) +
           "</CSI_CandScore><CSI_CandID>" + std::to_string(id) + "</CSI_CandID></CSI_OptCandidate>";
  };
  // The five-letter "mouse" goes before "house" and "house" before the
  // two-letter one; the reply keeps the last candidate that found something.
  SServed s(Message("Translation",
                    "<CSI_OptCandidateList>" + candidate("ho", 0, 9, 1) + candidate("house", 0, 1, 2) +
                        candidate("mouse", 0, 5, 3) + "</CSI_OptCandidateList>",
                    Items({{kEnDe}})));
  ASSERT_EQ(s.answer, 0);
  ASSERT_NE(s.Result(kEnDe), nullptr);
  EXPECT_EQ(s.Result(kEnDe)->GetOptCanID(0), 2);
  EXPECT_NE(s.Text(kEnDe).find("Haus"), std::string::npos);
}

TEST_F(TranslationRequests, ContextAnalysisStopsAtTheFirstGlossaryThatYieldsNone) {
  {
    SServed s(Message("Context", Line("house", 0), Items({{kRu}, {kEnFr}})));
    EXPECT_EQ(s.Items(), 0);
  }
  // Three glossaries that each yield an analysis: three replies, each with
  // candidate id 0.
  {
    SServed s(Message("Context", Line("house maison", 0), Items({{kEnFr}, {kEnDe}, {kFrEn}})));
    ASSERT_EQ(s.answer, 0);
    EXPECT_EQ(s.Items(), 3);
    for (const char* uri : {kEnFr, kEnDe, kFrEn}) {
      ASSERT_NE(s.Result(uri), nullptr) << uri;
      EXPECT_EQ(s.Result(uri)->GetOptCanID(-1), 0) << uri;
      EXPECT_EQ(s.Result(uri)->GetScore(-1), 100) << uri;
    }
  }
  // The campaign glossary yields nothing for "house": en-de after it is not
  // asked.
  SServed s(Message("Context", Line("house", 0), Items({{kEnFr}, {kCampaign}, {kEnDe}})));
  ASSERT_EQ(s.answer, 0);
  ASSERT_NE(s.Result(kEnFr), nullptr);
  EXPECT_EQ(s.Result(kEnFr)->GetOptCanID(-1), 0);
  EXPECT_EQ(s.Item(kCampaign), nullptr);
  EXPECT_EQ(s.Item(kEnDe), nullptr);
  EXPECT_EQ(s.Items(), 1);
}

TEST_F(TranslationRequests, RequestsThatFailEndTheMessage) {
  // No click context: the browse request of the same message is not served
  // (it would be refused for want of a handler).
  SServed none("<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>"
               "\"Translation\"</CSI_RequestType></CSI_TranslationRequest><CSI_BrowseRequest><CSI_GlossInfo>\"a\""
               "</CSI_GlossInfo></CSI_BrowseRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>");
  EXPECT_EQ(none.answer, TranslationCodes::kNoClickContext);
  auto freeClient = [](const char* country) {
    return std::string("<CSI_ClientInfo><CSI_ClientType>17</CSI_ClientType><CSI_AllowedCountries>\"") + country +
           "\"</CSI_AllowedCountries></CSI_ClientInfo>";
  };
  SServed outside(Message("Translation", Line("house", 0), Items({{kEnFr}}), freeClient("de")));
  EXPECT_EQ(outside.answer, TranslationCodes::kFreeClientCountry);
  EXPECT_EQ(outside.Items(), 0);
  SServed inside(Message("Translation", Line("house", 0), Items({{kEnFr}}), freeClient("fr")));
  EXPECT_EQ(inside.answer, 0);
  EXPECT_NE(inside.Result(kEnFr), nullptr);
  // The kind of a more-results request is recorded.
  SServed more(Message("MoreResults", Line("house", 0), Items({{kEnFr}})));
  EXPECT_EQ(more.answer, 0);
  EXPECT_EQ(more.replier->GetTranslationNumbers().kind, 9);
}

TEST_F(TranslationRequests, TheCampaignAddsItsEntryAndDecidesWhetherTheLookupFollows) {
  auto client = [](const char* version, int type) {
    return std::string("<CSI_ClientInfo><CSI_ClientType>") + std::to_string(type) +
           "</CSI_ClientType><CSI_ClientVersion>\"" + version + "\"</CSI_ClientVersion></CSI_ClientInfo>";
  };
  auto languages = [](std::initializer_list<int> list) {
    std::string xml = "<CSI_MoreResultsInfo><CSI_TargetLanguageList>";
    for (int l : list) xml += "<CSI_TargetLanguage>" + std::to_string(l) + "</CSI_TargetLanguage>";
    return xml + "</CSI_TargetLanguageList></CSI_MoreResultsInfo>";
  };
  struct SCase {
    const char* name;
    std::string version;
    int type;
    std::string more;
    const char* campaign;  // expected campaign text, "" no result, nullptr no reply
    bool ownLookup;
  };
  const SCase cases[] = {
      {"5.1.2, no list: English", "5.1.2", 3, "", "offer", true},
      {"French then German", "5.1.2", 3, languages({1, 6}), "Angebot", true},
      {"English listed first", "5.1.2", 3, languages({0, 6}), "offer", true},
      {"another client type", "5.1.2", 4, "", nullptr, true},
      {"version outside the bounds", "5.1.3", 3, "", nullptr, true},
      {"the first of two entries; no other results", "6.0", 3, languages({6}), "Angebot", false},
      {"huge version parts", "99999999999.99999999999", 3, "", nullptr, true},
  };
  for (const SCase& c : cases) {
    SServed s(Message("Translation", Line("house", 0), Items({{kEnFr}}) + c.more, client(c.version.c_str(), c.type)));
    ASSERT_EQ(s.answer, 0) << c.name;
    if (c.campaign == nullptr) {
      EXPECT_EQ(s.Item(kCampaign), nullptr) << c.name;
    } else {
      ASSERT_NE(s.Result(kCampaign), nullptr) << c.name;
      EXPECT_NE(s.Text(kCampaign).find(c.campaign), std::string::npos) << c.name;
      NString phrase;
      s.Result(kCampaign)->GetOrigTranslatePhrase(phrase);
      EXPECT_EQ(phrase, "Marketing Campaign");
    }
    EXPECT_EQ(s.Result(kEnFr) != nullptr, c.ownLookup) << c.name;
  }
}

TEST(NormalizedClientVersion, PartsAreWeighedInSixtyFourBitsAndTextsThatDoNotParseAreZero) {
  struct SCase {
    const wchar_t* text;
    int64_t value;
  };
  const SCase cases[] = {
      {L"5.1.2", 50102},       {L"5.1.2.9", 50102},  {L"5", 50000},     {L"5.1", 50100},
      {L"", 0},                {L"beta", 0},         {L"7.x.3", 70000}, {L"-1.0", -10000},
      {L"999999999999.0", 1000000000LL * 10000},
  };
  for (const SCase& c : cases) EXPECT_EQ(NormalizedClientVersion(c.text), c.value) << c.text;
}
