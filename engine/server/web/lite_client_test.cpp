// The lite client ("inside"), subject information ("OL") and the
// administrative requests, end to end through the facade over small
// glossaries.

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/server/web/lite_client_replier.h"
#include "engine/server/web/subject_information.h"
#include "engine/server/web/web_codes.h"
#include "engine/server/web/web_request_handler.h"
#include "engine/server/web/web_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lite_client_test {

using WebTesting::CRecordingSink;
using WebTesting::SWebEngine;

// Returns the text between the first exact "<name>" and the next "</name>". A tag with attributes
// or a self-closing one does not match and gives "(absent)", so an empty element, which gives "",
// can be told from a missing one. Markup is not decoded: an escaped "<" comes back as "&lt;".
std::string Element(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t at = text.find(open);
  if (at == std::string::npos) return "(absent)";
  const size_t start = at + open.size();
  return text.substr(start, text.find("</" + name + ">", start) - start);
}

// The search resumes one character after each hit, so overlapping hits count too. Callers keep the
// space in "<tvo:Glossary " so that a longer element name with the same beginning is not counted.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Base64(const std::string& text) {
  return WebTesting::LiteClientBase64(text);
}

// The packed query of an "inside" request, "%" escaped for the form body.
std::string Inside(const std::string& packed) {
  // Only "+" needs escaping here, because a form decoder turns a bare "+" into a space; "/" and
  // "=" go out as they are.
  std::string encoded;
  for (const char c : Base64(packed)) encoded += c == '+' ? std::string("%2B") : std::string(1, c);
  return "rt=inside&query=" + encoded;
}

// The click goes in twice, as "Ci" and as the start of the check value, so the two agree. The line
// is inserted unescaped: an "&" in it would end the "Line" pair early, so callers pass plain
// words.
std::string CheckedLine(const std::string& line, int click) {
  return "Line=" + line + "&Ci=" + std::to_string(click) + "&lv=" +
         std::to_string(LiteClientCheckValue(TVO::BaseString<char>(line), click));
}

// "Tlngs", "sftt" and "tftt" carry indices into the language table, not ISO codes, so the tests
// look the number up instead of fixing it.
int French() {
  return TargetLanguage::GetIndexByIsoName(L"fr");
}

// One engine serves all tests of this fixture, so a test must leave it and the process-wide
// administration switch as it found them. Tests that need another configuration start an engine of
// their own.
class LiteClient : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    engine = new SWebEngine("lite_client", TVO_TEST_METAPHONE_DAT);
    // Glossaries are found through the words-to-glossary index, so without this step no lookup in
    // the suite would find one. An engine that failed to start is left alone here and reported by
    // SetUp.
    if (engine->started) engine->facade.BuildGlobalTermIndex();
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  // A fatal failure here keeps the test body from running, so no test sends a request to an engine
  // that did not start.
  void SetUp() override { ASSERT_TRUE(engine->started); }
  // Sends the request as the form body with an empty query string. The sink is new for each call,
  // so replies never run together; the code from Run is handed out only when the caller asks for
  // it.
  std::string Reply(const std::string& request, int* result = nullptr) {
    CRecordingSink sink;
    const int code = engine->Run("", sink, request);
    if (result != nullptr) *result = code;
    return sink.Body();
  }
  static SWebEngine* engine;
};
SWebEngine* LiteClient::engine = nullptr;

// The check value is a signed 32-bit number, and 0xE19F7120 has its top bit set, so it is cast to
// unsigned before it is compared.
TEST(LiteClientCheck, TheCheckValueIsTheZlibSumContinuedFromTheClick) {
  // crc32 of "ab\0" from 0, as zlib computes it.
  EXPECT_EQ(static_cast<uint32_t>(LiteClientCheckValue(TVO::BaseString<char>("ab"), 0)), 0xE19F7120u);
  // The click is the starting value of the sum, so moving the click changes the result even when
  // the line stays the same.
  EXPECT_NE(LiteClientCheckValue(TVO::BaseString<char>("ab"), 0), LiteClientCheckValue(TVO::BaseString<char>("ab"), 1));
}

TEST(LiteClientOrder, KeysCompareFieldByFieldWithoutOverflow) {
  struct SCase {
    SLiteClientGlossOrderIndex a, b;
    bool before;
  };
  // In the first four rows the later fields favour the other side, so a row passes only if the
  // deciding field is compared first. In the first, length 5 beats 3 although b has the better
  // position, group flag and language level. In the fifth, -2000000000 minus 2000000000 is
  // -4000000000, which wraps to 294967296 in 32 bits and would turn the order round.
  const SCase cases[] = {
      {{5, 3, 9, false, 0}, {3, 0, 1, true, 0}, true},            // longer match wins over everything
      {{4, 0, 9, false, 0}, {4, 1, 1, true, 0}, true},            // then the smaller language position
      {{4, 0, 9, true, 7}, {4, 0, 1, false, 0}, true},            // then a group level
      {{4, 0, 9, true, 2}, {4, 0, 1, true, 3}, true},             // then the smaller group level
      {{4, 0, -2000000000, false, 0}, {4, 0, 2000000000, false, 0}, true},  // 32-bit subtraction would overflow
      {{4, 0, 1, false, 0}, {4, 0, 1, false, 0}, false},          // equal: neither first
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(c.a < c.b, c.before) << c.a.matchedLength << "/" << c.a.languageLevel;
    // Sorting needs a strict order: when a comes before b, b must not also come before a. The row
    // with equal keys is left out, since its forward comparison is already expected to be false.
    if (c.before) {
      EXPECT_FALSE(c.b < c.a);
    }
  }
}

TEST(LiteClientOrder, EqualKeysKeepTheirOrderAndTheBoostedGlossaryGoesFirst) {
  CLCGlossariesOrderVector vector;
  for (const char* uri : {"a", "b", "c", "d"}) {
    SLiteClientGlossOrder entry;
    entry.attributes.GlossaryURI = uri;
    // Only "c" gets the longer match, so it sorts first, while "a", "b" and "d" tie and must keep
    // the order in which they were added: "cabd".
    entry.key.matchedLength = uri[0] == 'c' ? 9 : 2;
    vector.push_back(entry);
  }
  vector.SortByKey();
  std::string order;
  for (const auto& entry : vector) order += entry.attributes.GlossaryURI.c_str();
  EXPECT_EQ(order, "cabd");
  EXPECT_TRUE(vector.BoostGlossaryByURI("d"));
  // The URI is compared with regard to case, so "D" matches nothing and the vector stays as the
  // boost of "d" left it. That boost moved "d" from the end to the front and shifted the rest:
  // "cabd" became "dcab".
  EXPECT_FALSE(vector.BoostGlossaryByURI("D"));
  order.clear();
  for (const auto& entry : vector) order += entry.attributes.GlossaryURI.c_str();
  EXPECT_EQ(order, "dcab");
}

TEST(LiteClientLanguages, EmptyPiecesAreSkipped) {
  CTargetLanguageIndicesList list;
  // The empty piece between the two commas adds no entry, not even a 0, so two numbers come out of
  // three pieces.
  list.InitFromCommaSeparatedIndices("3,,5");
  EXPECT_EQ(list, (std::vector<int32_t>{3, 5}));
  EXPECT_TRUE(list.HasLanguage(5));
  EXPECT_FALSE(list.HasLanguage(4));
}

TEST(LiteClientNotFound, TheClickedWordOrTheWholeLine) {
  TVO::BaseString<wchar_t> display;
  // Characters 4 to 9 of the line are "houses", so a click at 6 falls inside that word. The clicks
  // at -1 and, further down, at 30 in a line of three characters lie outside and give the whole
  // line.
  GetTextNotFoundDisplay(L"two houses of worship", 6, display);
  EXPECT_EQ(std::wstring(display.c_str()), L"houses");
  GetTextNotFoundDisplay(L"two houses of worship", -1, display);
  EXPECT_EQ(std::wstring(display.c_str()), L"two houses of worship");
  GetTextNotFoundDisplay(L"two", 30, display);
  EXPECT_EQ(std::wstring(display.c_str()), L"two");
}

TEST_F(LiteClient, ACheckedClickFindsTheGlossaryAndItsDisplayText) {
  // Character 6 is the "i" of "milk", which occupies 5 to 8. The user id holds angle brackets to
  // show that client text is escaped before it enters the reply.
  const std::string line = "some milk please";
  const std::string reply = Reply(Inside(CheckedLine(line, 6) + "&Tlngs=" + std::to_string(French()) + "&Uid=u<1>"));
  ASSERT_TRUE(WebTesting::ParsesAsXml(reply)) << reply;
  EXPECT_NE(reply.find("tvo:URI='sample!eng-fra!web'"), std::string::npos) << reply;
  EXPECT_EQ(Element(reply, "tvo:DisplayText"), "milk");
  EXPECT_EQ(Element(reply, "tvo:UserID"), "u&lt;1&gt;");
  EXPECT_EQ(Element(reply, "tvo:FirstTargetLanguage"), std::to_string(French()));
  EXPECT_EQ(reply.find("<tvo:NoResults"), std::string::npos);
  // The same request gets the same reply every time.
  EXPECT_EQ(Reply(Inside(CheckedLine(line, 6) + "&Tlngs=" + std::to_string(French()) + "&Uid=u<1>")), reply);
}

TEST_F(LiteClient, RequestsThatFailTheirCheckOrCarryNothingFindNothing) {
  struct SCase {
    const char* name;
    std::string request;
    std::string display;
  };
  const std::string wrong = Inside("Line=some milk please&Ci=6&lv=12345&Tlngs=" + std::to_string(French()));
  // A wrong check value stops the lookup but not the display text, which still comes from the line
  // and the click: "milk". The other rows leave no usable line, so their display text is empty;
  // "%21%21" decodes to "!!", which is outside the Base64 alphabet.
  const std::vector<SCase> cases = {
      {"wrong lv", wrong, "milk"},
      {"no query", "rt=inside", ""},
      {"query not Base64", "rt=inside&query=%21%21notbase64", ""},
      {"packed value not UTF-8", Inside("Line=\xff\xfe&lv=0"), ""},
  };
  for (const SCase& c : cases) {
    const std::string reply = Reply(c.request);
    ASSERT_TRUE(WebTesting::ParsesAsXml(reply)) << c.name << ": " << reply;
    EXPECT_EQ(Count(reply, "<tvo:Glossary "), 0u) << c.name;
    EXPECT_NE(reply.find("  <tvo:NoResults/>\n"), std::string::npos) << c.name;
    EXPECT_EQ(Element(reply, "tvo:DisplayText"), c.display) << c.name;
  }
}

TEST_F(LiteClient, FormDecodingTurnedPlusIntoSpaceAndTheFormSendsAnIsoCode) {
  // A Base64 text with "+" in it, sent unescaped: the form decoder makes
  // the "+" a space, which is read back as "+".
  std::string packed = CheckedLine("milk", 0) + "&Tlngs=" + std::to_string(French()) + "&uil=fr&pad=";
  std::string base64;
  // The low six bits of "~" (0x7E) are 111110, which is 62, the Base64 value of "+". A "~" that
  // lands on the third byte of a group of three therefore yields a "+", which takes at most three
  // appended characters. They go into the value of the last pair, "pad", and leave the others
  // alone.
  for (int i = 0; i < 8 && (base64 = Base64(packed)).find('+') == std::string::npos; ++i) packed += "~";
  // Without a "+" in the text the request would pass without testing the change from space back to
  // "+".
  ASSERT_NE(base64.find('+'), std::string::npos);
  const std::string reply = Reply("rt=inside&query=" + base64);
  EXPECT_NE(reply.find("tvo:URI='sample!eng-fra!web'"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<tvo:UILanguage tvo:ISOCode=\"FR\" tvo:Name=\"French\"/>"), std::string::npos) << reply;
}

// The same packed pairs, whatever form their Base64 text takes, give the
// same reply from the query string as from the form body, raw or with
// "+", "/" and "=" escaped, and with the type and the query apart.
TEST_F(LiteClient, EveryBase64FormReadsAlikeFromTheQueryStringAndTheBody) {
  const auto escaped = [](const std::string& base64) {
    std::string out;
    for (const char c : base64) out += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
    return out;
  };
  for (const WebTesting::SBase64Form& form : WebTesting::Base64Forms()) {
    const std::string packed =
        WebTesting::PackedInBase64Form(CheckedLine("milk", 0) + "&Tlngs=" + std::to_string(French()), form);
    ASSERT_FALSE(packed.empty()) << form.name;
    const std::string base64 = Base64(packed);
    struct SRoad {
      const char* name;
      std::string query, body;
    };
    // The same text travels in the query string alone, in the body alone, and split between the
    // two, which shows that parameters from both places are merged before the query is unpacked.
    const SRoad roads[] = {
        {"query string", "rt=inside&query=" + base64, ""},
        {"query string, escaped", "rt=inside&query=" + escaped(base64), ""},
        {"body", "", "rt=inside&query=" + base64},
        {"body, escaped", "", "rt=inside&query=" + escaped(base64)},
        {"type in the query string, query in the body", "rt=inside", "query=" + base64},
    };
    std::string first;
    for (const SRoad& road : roads) {
      CRecordingSink sink;
      EXPECT_EQ(engine->Run(road.query, sink, road.body), 0) << form.name << ", " << road.name;
      const std::string reply = sink.Body();
      EXPECT_NE(reply.find("tvo:URI='sample!eng-fra!web'"), std::string::npos)
          << form.name << ", " << road.name << ": " << base64 << "\n" << reply;
      // The first road's reply is the model for the others. It starts empty for each form, so
      // replies are compared between roads and not between forms, whose packed text may differ.
      if (first.empty()) first = reply;
      EXPECT_EQ(reply, first) << form.name << ", " << road.name;
    }
  }
}

TEST_F(LiteClient, InterfaceLanguageNames) {
  struct SCase {
    const char* uil;
    const char* iso;
  };
  // A name is taken as a three-letter form or as an ISO code in either case, and one that is not
  // accepted falls back to English. The requests carry no line at all, yet the reply still names
  // the interface language.
  for (const SCase c : {SCase{"Fre", "FR"}, SCase{"Fin", "EN"}, SCase{"Xyz", "EN"}, SCase{"de", "DE"}}) {
    const std::string reply = Reply(Inside(std::string("Uil=") + c.uil));
    EXPECT_NE(reply.find(std::string("tvo:ISOCode=\"") + c.iso + "\""), std::string::npos) << c.uil << reply;
  }
}

TEST_F(LiteClient, FreeTextOptions) {
  struct SCase {
    const char* name;
    std::string packed;
    bool sendsNothing;
    bool noResults;
  };
  const std::string fr = std::to_string(French());
  // Rows 0 and 1 are used again by index after the loop, so new rows belong at the end. A failed
  // check has two outcomes: "url" sends nothing at all, while "translate" still sends a document,
  // without a no-results element.
  const std::vector<SCase> cases = {
      // Without a translation provider the reply has no free-text element.
      {"translate", CheckedLine("milk", 0) + "&ftt=TRANSLATE&sftt=0&tftt=" + fr, false, false},
      {"unknown option is disabled", CheckedLine("milk", 0) + "&ftt=bogus&Tlngs=" + fr, false, false},
      {"url with a failed check", "Line=http://example.com/&lv=1&ftt=url", true, false},
      {"translate with a failed check", "Line=milk&lv=1&ftt=translate", false, false},
  };
  for (const SCase& c : cases) {
    const std::string reply = Reply(Inside(c.packed));
    // An empty body is not XML, so such a row has to leave the loop before the parse; its
    // noResults value is not read.
    if (c.sendsNothing) {
      EXPECT_EQ(reply, "") << c.name;
      continue;
    }
    ASSERT_TRUE(WebTesting::ParsesAsXml(reply)) << c.name << reply;
    EXPECT_EQ(reply.find("<tvo:NoResults") != std::string::npos, c.noResults) << c.name << reply;
  }
  // An unknown option still searches the glossaries.
  EXPECT_NE(Reply(Inside(cases[1].packed)).find("sample!eng-fra!web"), std::string::npos);
  // "translate" searches no glossary and shows no display text.
  const std::string translate = Reply(Inside(cases[0].packed));
  EXPECT_EQ(Count(translate, "<tvo:Glossary "), 0u);
  EXPECT_EQ(Element(translate, "tvo:DisplayText"), "");
  // Equal languages need no translation: said in the free-text element.
  const std::string same = Reply(Inside(CheckedLine("milk", 0) + "&ftt=translate&sftt=" + fr + "&tftt=" + fr));
  EXPECT_EQ(Element(same, "tvo:ErrorCode"), "C0B600AB") << same;
  EXPECT_EQ(Element(same, "tvo:ErrorCodeForUI"), "00000001") << same;
  EXPECT_EQ(same.find("<tvo:Meaning>"), std::string::npos);
}

TEST_F(LiteClient, TheClientsLimitOnBlocks) {
  const std::string both = std::to_string(French()) + "," + std::to_string(TargetLanguage::GetIndexByIsoName(L"de"));
  struct SCase {
    const char* mxr;
    size_t blocks;
  };
  // Both glossaries know "milk", so two blocks are the full result. Only a positive "mxr" cuts it
  // down; 0 and negative numbers count as no limit from the client.
  for (const SCase c : {SCase{"", 2}, SCase{"&mxr=1", 1}, SCase{"&mxr=0", 2}, SCase{"&mxr=-3", 2}}) {
    const std::string reply = Reply(Inside(CheckedLine("milk", 0) + "&Tlngs=" + both + c.mxr));
    EXPECT_EQ(Count(reply, "<tvo:Glossary "), c.blocks) << c.mxr << reply;
  }
  // The wanted languages' order decides the order of the blocks.
  const std::string reply = Reply(Inside(CheckedLine("milk", 0) + "&Tlngs=" + both));
  EXPECT_LT(reply.find("sample!eng-fra!web"), reply.find("sample!eng-deu!web"));
}

// Glossaries ranked by classifications: the French glossary is classified
// for French, the German one for English only; the server gives at most
// one block.
TEST(LiteClientRanked, ClassesAndTheConfiguredLimit) {
  SWebEngine engine("lite_client_ranked", TVO_TEST_METAPHONE_DAT, [](BDomCSConfig& config, const std::string& folder) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the configuration gets its name. Each line holds a glossary URI, a language
    // code and a level.
    std::ofstream(folder + "classifications.txt")
        << WebTesting::kFrenchURI << ",fr,1\n" << WebTesting::kGermanURI << ",en,1\n";
    config.NewTermIndexing()->SetGlossariesOrderFile((folder + "classifications.txt").c_str());
    config.OpenWebServices()->NewLiteClientResultLimits()->SetMaxLiteClientResults(1);
  });
  ASSERT_TRUE(engine.started);
  engine.facade.BuildGlobalTermIndex();
  const auto reply = [&engine](const std::string& packed) {
    CRecordingSink sink;
    engine.Run("", sink, Inside(packed));
    return sink.Body();
  };
  const std::string fr = std::to_string(French());
  // "moon" is only in the German glossary, classified for English: asked
  // for French, the block comes from the English class.
  const std::string moon = reply(CheckedLine("moon", 0) + "&Tlngs=" + fr);
  EXPECT_NE(moon.find("tvo:URI='sample!eng-deu!web'"), std::string::npos) << moon;
  EXPECT_EQ(moon.find("<tvo:NoResults"), std::string::npos);
  // The English class is asked only when the wanted languages found nothing.
  const std::string milk = reply(CheckedLine("milk", 0) + "&Tlngs=" + fr);
  EXPECT_NE(milk.find("tvo:URI='sample!eng-fra!web'"), std::string::npos) << milk;
  EXPECT_EQ(milk.find("sample!eng-deu!web"), std::string::npos);
  // The configured limit holds whatever the client asks.
  const std::string both = fr + "," + std::to_string(TargetLanguage::GetIndexByIsoName(L"de")) + ",0";
  // With no client limit, with 0, and with 3, which is above the configured 1, the result is one
  // block: a client can lower the server's limit but not raise it.
  for (const char* mxr : {"", "&mxr=0", "&mxr=3"}) {
    EXPECT_EQ(Count(reply(CheckedLine("milk", 0) + "&Tlngs=" + both + mxr), "<tvo:Glossary "), 1u) << mxr;
  }
}

// A second French glossary with "milk", and one block per language.
TEST(LiteClientRanked, OneBlockPerLanguage) {
  SWebEngine engine("lite_client_per_language", TVO_TEST_METAPHONE_DAT,
                    [](BDomCSConfig& config, const std::string& folder) {
                      ServerTesting::WriteSmallGlossary(folder + "glossaries/fra2.tvd", "sample!eng-fra!second",
                                                        WebTesting::LanguageNumber(L"fr"),
                                                        WebTesting::Terms({"milk"}));
                      config.OpenWebServices()->NewLiteClientResultLimits()->SetMaxLiteClientResultsForLanguage(1);
                    });
  ASSERT_TRUE(engine.started);
  // The second glossary was written while the engine was being set up, so the index built here
  // covers it as well; otherwise there would be no rival for French's single block.
  engine.facade.BuildGlobalTermIndex();
  CRecordingSink sink;
  const std::string both = std::to_string(French()) + "," + std::to_string(TargetLanguage::GetIndexByIsoName(L"de"));
  engine.Run("", sink, Inside(CheckedLine("milk", 0) + "&Tlngs=" + both));
  const std::string reply = sink.Body();
  // One French glossary fills French's one block; German starts its own.
  EXPECT_EQ(Count(reply, "tvo:URI='sample!eng-fra!"), 1u) << reply;
  EXPECT_EQ(Count(reply, "tvo:URI='sample!eng-deu!web'"), 1u) << reply;
}

TEST_F(LiteClient, SubjectInformationFindsTheTermAndEncodesItsOwnURL) {
  CRecordingSink sink;
  // The value of "x" decodes to "a&rt=bcm". Written back into the reply's own URL without
  // encoding, it would become a second "rt" parameter and change the request type when the URL is
  // followed.
  engine->Run("rt=OL&term=milk&tl=fr&x=a%26rt%3Dbcm&cid=c<1>", sink);
  const std::string reply = sink.Body();
  ASSERT_TRUE(WebTesting::ParsesAsXml(reply)) << reply;
  EXPECT_NE(reply.find("tvo:URI='sample!eng-fra!web'"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<tvo:CurrentLanguage tvo:ISOCode=\"FR\" tvo:Name=\"French\"/>"), std::string::npos);
  EXPECT_EQ(Element(reply, "tvo:SearchTerm"), "milk");
  // The decoded "&" of a value stays inside its value.
  EXPECT_NE(Element(reply, "tvo:CgiUrl").find("x=a%26rt%3Dbcm"), std::string::npos) << Element(reply, "tvo:CgiUrl");
  EXPECT_EQ(Element(reply, "tvo:CallerId"), "c&lt;1&gt;");
}

TEST_F(LiteClient, SubjectInformationCases) {
  struct SCase {
    const char* name;
    std::string request;
    size_t blocks;
    const char* noResults;
  };
  // No row names a target language, so "milk" gives two blocks, one from each glossary, unless
  // "uris" or "mr" narrows it. When a term of several words is not found, each word is offered as
  // an alternative; a single word has nothing to split and gets the empty element.
  const std::vector<SCase> cases = {
      {"one word not found", "rt=OL&term=zebra", 0, "  <tvo:NoResults/>\n  </tvo:OnlineReplyHeaders>"},
      {"two words not found", "rt=OL&term=zebra%20crossing", 0,
       "  <tvo:NoResults>\n    <tvo:AlternativeTerm>zebra</tvo:AlternativeTerm>    "
       "<tvo:AlternativeTerm>crossing</tvo:AlternativeTerm>  </tvo:NoResults>\n"},
      {"TERM64 wins over term", "rt=OL&term=zebra&TERM64=" + Base64("milk"), 2, ""},
      {"listed glossaries", "rt=OL&term=milk&uris=sample!eng-deu!web", 1, ""},
      {"an internal page is no glossary", "rt=OL&term=server&uris=TVO!Internal!server", 0, "<tvo:NoResults/>"},
      {"mr 1", "rt=OL&term=milk&mr=1", 1, ""},
      {"mr -1 has no limit", "rt=OL&term=milk&mr=-1", 2, ""},
  };
  for (const SCase& c : cases) {
    CRecordingSink sink;
    engine->Run(c.request, sink);
    const std::string reply = sink.Body();
    ASSERT_TRUE(WebTesting::ParsesAsXml(reply)) << c.name << reply;
    EXPECT_EQ(Count(reply, "<tvo:Glossary "), c.blocks) << c.name << reply;
    // An empty string means that the row makes no check on the no-results element, not that the
    // element must be missing.
    if (*c.noResults != '\0') {
      EXPECT_NE(reply.find(c.noResults), std::string::npos) << c.name << reply;
    }
  }
}

TEST_F(LiteClient, AdministrativeRequestsNeedTheHostsSwitch) {
  // These requests rely on the switch being off, which is why the tests that turn it on set it
  // back. The result code alone is not enough: header and body must be empty too, so that a
  // refusal sends nothing.
  for (const char* request : {"rt=bcm", "rt=LCM", "rt=did&query=server", "rt=im", "rt=ig&path=/etc/passwd"}) {
    CRecordingSink sink;
    EXPECT_EQ(engine->Run(request, sink), WebCodes::kInvalidClientRequest) << request;
    EXPECT_EQ(sink.Header() + sink.Body(), "") << request;
  }
}

TEST_F(LiteClient, AdministrativeRequestsWhenTurnedOn) {
  namespace fs = std::filesystem;
  const std::string inbox = engine->folder + "inbox/";
  fs::create_directories(inbox);
  std::ofstream(engine->folder + "outside.tvg") << "not a glossary";
  // Creating a symbolic link throws when the name is already taken, so one left by an earlier run
  // is removed first. The call removes the link itself, not the file it points to.
  fs::remove(inbox + "link.tvg");
  // The link's own path lies inside the inbox while its target does not, so comparing the path
  // text alone would accept it; the location has to be resolved first.
  fs::create_symlink(engine->folder + "outside.tvg", inbox + "link.tvg");
  SetWebAdministration({true, inbox});
  struct SCase {
    const char* name;
    std::string request;
    int result;
    const char* ending;  // empty: nothing sent
  };
  const std::vector<SCase> cases = {
      {"did without query", "rt=did", 0, "Handling request.<br>Request finished. Status = 00000000.<br></body></html>"},
      {"ig without path", "rt=ig", WebCodes::kInvalidClientRequest, ""},
      {"ig outside the folder", "rt=ig&path=" + engine->folder + "outside.tvg", WebCodes::kInvalidClientRequest, ""},
      {"ig through a symbolic link", "rt=ig&path=" + inbox + "link.tvg", WebCodes::kInvalidClientRequest, ""},
      {"im with mr not a number", "rt=im&mr=lots", WebCodes::kInvalidClientRequest, ""},
      {"bcm", "rt=bcm", 0, "Status = 00000000.<br></body></html>"},
  };
  for (const SCase& c : cases) {
    CRecordingSink sink;
    EXPECT_EQ(engine->Run(c.request, sink), c.result) << c.name;
    const std::string body = sink.Body();
    // A refused request must send no body. An accepted one must contain its ending and have
    // switched the sink to automatic flushing, so that progress lines reach the browser while the
    // work runs.
    if (*c.ending == '\0') {
      EXPECT_EQ(body, "") << c.name;
    } else {
      EXPECT_NE(body.find(c.ending), std::string::npos) << c.name << body;
      EXPECT_TRUE(sink.automaticFlush) << c.name;
    }
  }
  // The switch outlives this test, so it is cleared for those that follow. The loop uses only
  // non-fatal checks, which lets control reach this line even when a row fails.
  SetWebAdministration({});
}

TEST(AdministrationPage, TheServerNameAndLogLinesAreEscaped) {
  SWebEngine engine("admin_page", nullptr, [](BDomCSConfig& config, const std::string&) {
    config.SetServerName("<script>x</script>");
  });
  ASSERT_TRUE(engine.started);
  SetWebAdministration({true, ""});
  CRecordingSink sink;
  EXPECT_EQ(engine.Run("rt=lcm", sink), 0);
  // Cleared straight after the request and before the fatal-free checks on the page, so the switch
  // is on for this one call only.
  SetWebAdministration({});
  const std::string page = sink.Body();
  EXPECT_NE(page.find("<title>Talvero Public Server: &lt;script&gt;x&lt;/script&gt;</title>"), std::string::npos)
      << page;
  // The title check proves the escaping in one place; this one covers the whole page, including
  // log lines that may repeat the server name.
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
}

}  // namespace lite_client_test
