/*
 * Sends whole XML messages to a started server and checks the replies to correction, conjugation
 * and browse requests, including how each kind behaves on failure. The suite builds one engine
 * home with two glossaries and starts one server, which the tests share. Small builder functions
 * assemble the request XML, and each SServed object serves one message and gives access to its
 * answer, replier and reply items. A special host stops a single message number, so that a
 * cancelled request can be tested without timing.
 */
#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/testing/message_trees.h"
#include "engine/server/testing/served_messages.h"
#include "testsupport/enginehome/engine_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Both names hold the same URI, that of the first sample glossary. One is used for corrections and
// browsing, the other for conjugation. The second glossary's URI is not fixed here but taken from
// the home once it is made.
constexpr char kCorrEnDe[] = "corr!en-de!a";
constexpr char kCorrVerbs[] = "corr!en-de!a";
// A message of this number is stopped by the host.
constexpr int kStoppedMessage = 99;

// The desktop host, except that it stops one message.
class CStoppingHost : public BSimpleHost {
public:
  int CheckRequestStatus(int messageNumber) override { return messageNumber == kStoppedMessage ? 1 : 0; }
};

// A started server over an engine home of two sample glossaries: English
// to German with the project's English conjugation rules, and German to
// English without rules.
class CorrectionsRequests : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = search_test::TempPath("corrections_requests") + "/";
    // Removes what an interrupted earlier run may have left, so that the home is made in an empty
    // place.
    std::filesystem::remove_all(folder);
    EngineHome::SOptions options;
    options.folder = folder;
    for (const char* sample : {TVO_TEST_REPLIER_DATA "/corrections_en_de.txt", TVO_TEST_LOOKUP_SAMPLE}) {
      options.glossaries.push_back({EngineHome::SGlossarySource::EKind::sample, sample, 0});
    }
    EngineHome::SHome home;
    std::string error;
    ASSERT_TRUE(EngineHome::Make(options, home, [](const std::string&) {}, error)) << error;
    ASSERT_EQ(home.glossaries.size(), 2u);
    // The glossaries come back in the order they were listed above, so index 1 is the one without
    // conjugation rules.
    secondURI = home.glossaries[1].uri;

    const std::string phonetics = home.phoneticData;
    ASSERT_EQ(started.Start(folder + "glossaries/", host,
                            [&phonetics](BDomCSConfig& config) {
                              // The phonetic data path has to be in the configuration given to the
                              // server at its start, as corrections draw on that data.
                              config.NewCorrections()->SetMetaphoneDataFilePath(phonetics.c_str());
                            }),
              0);
    server = started.server;
    // Checks that the server took in both glossaries; otherwise later tests would fail for reasons
    // that have nothing to do with the requests.
    ASSERT_EQ(server->GetLookupFilesReference()->GetNumberOfEntries(), 2u);
  }
  static void TearDownTestSuite() {
    started.Stop();
    std::filesystem::remove_all(folder);
  }

  struct SServed : ServerTesting::SServedMessage {
    explicit SServed(const std::string& xml, const std::function<void(BDomMessage&)>& prepare = {})
        : SServedMessage(started, xml, prepare) {}
    // Gives an empty string when the item or its conjugation reply is absent, so a missing reply
    // shows up as a failed comparison and not as a null dereference.
    std::string Conjugation(const char* uri) {
      BDomGlossReply* item = Item(uri);
      BDomConjugationReply* conjugation = item != nullptr ? item->OpenConjugationReply() : nullptr;
      NString text;
      if (conjugation != nullptr) conjugation->OpenResultText()->GetText(text);
      return text;
    }
    // Returns 0 when the reply has no error element, so 0 means that no error was reported.
    int ErrorCode() {
      BDomErrorReply* error = reply.NewReplyGroup()->NewServerReply()->OpenErrorReply();
      return error != nullptr ? error->GetErrorCode(0) : 0;
    }
  };

  static std::string folder;
  static std::string secondURI;
  static CStoppingHost host;
  static ServerTesting::CStartedServer started;
  static BContentServer* server;
};

std::string CorrectionsRequests::folder;
std::string CorrectionsRequests::secondURI;
// The host is defined before the server that uses it. Statics of one file are destroyed in reverse
// order, so the host is still there when the server object goes.
CStoppingHost CorrectionsRequests::host;
ServerTesting::CStartedServer CorrectionsRequests::started;
BContentServer* CorrectionsRequests::server = nullptr;

std::string ReadGolden(const char* name) {
  // Opened in binary so that line ends are not translated: the golden text is compared byte for
  // byte.
  std::ifstream in(std::string(TVO_TEST_REPLIER_DATA "/") + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The message number defaults to 1, which the host lets through. Passing kStoppedMessage instead
// makes the host report the message as stopped.
std::string Requests(const std::string& requests, int messageNumber = 1) {
  return "<DOM_ServerMessage><CSI_MessageNumber>" + std::to_string(messageNumber) +
         "</CSI_MessageNumber><CSI_RequestGroup><CSI_Requests>" + requests +
         "</CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
}

// The glossaries argument is inserted as it is, so an empty string produces a request with no list
// element at all, which is not the same as an empty list.
std::string Correction(const std::string& word, const std::string& glossaries) {
  return "<CSI_TranslationRequest><CSI_RequestType>\"Correction\"</CSI_RequestType><CSI_ClickContext>"
         "<CSI_SourceText>\"" +
         word + "\"</CSI_SourceText><CSI_ClickIndexUTF>1</CSI_ClickIndexUTF></CSI_ClickContext>" + glossaries +
         "</CSI_TranslationRequest>";
}

std::string Listed(std::initializer_list<std::string> uris) {
  std::string xml = "<CSI_TransGlossInfoList>";
  for (const std::string& uri : uris) {
    // Each glossary gets the same relevancy of 50, so relevancy alone does not put one before
    // another.
    xml += std::string("<CSI_TransGlossInfo>\"") + uri + "\"<CSI_Relevancy>50</CSI_Relevancy></CSI_TransGlossInfo>";
  }
  return xml + "</CSI_TransGlossInfoList>";
}

std::string Conjugate(const char* uri, const std::string& word, const std::string& code) {
  return std::string("<CSI_ConjugationRequest><CSI_GlossInfo>\"") + uri + "\"</CSI_GlossInfo><CSI_WordText>\"" +
         word + "\"</CSI_WordText><CSI_Conjugator>\"" + code + "\"</CSI_Conjugator></CSI_ConjugationRequest>";
}

std::string Browse(const std::string& more) {
  return std::string("<CSI_BrowseRequest><CSI_GlossInfo>\"") + kCorrEnDe + "\"</CSI_GlossInfo>" + more +
         "</CSI_BrowseRequest>";
}

}  // namespace

TEST_F(CorrectionsRequests, AMisspellingGetsTheCorrectionsReplyOfTheListedGlossaries) {
  SServed s(Requests(Correction("hause", Listed({kCorrEnDe, secondURI.c_str()}))));
  ASSERT_EQ(s.answer, 0);
  EXPECT_EQ(s.replier->GetRequestType(), 15);
  BDomResultReply* result = s.Result("TVO!Corrections!");
  ASSERT_NE(result, nullptr) << s.Items();
  EXPECT_EQ(result->GetScore(0), 100);
  EXPECT_EQ(result->GetSelectFrom(-1), 0);
  EXPECT_EQ(result->GetSelectTo(-1), 0);
  EXPECT_EQ(result->GetOptCanID(0), -1);
  // The default of -9 comes back, which shows that the corrections item carries no relevancy of
  // its own.
  EXPECT_EQ(s.Item("TVO!Corrections!")->GetRelevancy(-9), -9);
  EXPECT_NE(s.Text("TVO!Corrections!").find("<tvo:Corrections>"), std::string::npos) << s.Text("TVO!Corrections!");
  // The corrections are one reply: the glossaries get none of their own.
  EXPECT_EQ(s.Items(), 1);
}

TEST_F(CorrectionsRequests, WithoutGlossariesTheReplyHoldsTheEmptyMarkerAndAStoppedRequestGetsNone) {
  SServed none(Requests(Correction("hause", "")));
  ASSERT_EQ(none.answer, 0);
  ASSERT_NE(none.Result("TVO!Corrections!"), nullptr);
  const std::string empty = none.Text("TVO!Corrections!");
  EXPECT_EQ(empty.find("house"), std::string::npos);
  // The request gained an empty list.
  EXPECT_NE(BDomTranslationRequest(none.request.NewRequestGroup()->OpenRequests()->GetChild(2), false)
                .OpenTransGlossInfoList(),
            nullptr);
  // A listed glossary that is not installed is left out of the walk.
  SServed missing(Requests(Correction("hause", Listed({"corr!none!a"}))));
  // An uninstalled glossary must lead to exactly the same text as no glossaries, so its failure
  // neither reaches the client nor suppresses the reply.
  EXPECT_EQ(missing.Text("TVO!Corrections!"), empty);

  SServed stopped(Requests(Correction("hause", Listed({kCorrEnDe, secondURI.c_str()})), kStoppedMessage));
  EXPECT_EQ(stopped.answer, 0);
  // The stop makes RequestCorrections return before it writes anything, yet the message itself
  // still answers 0.
  EXPECT_EQ(stopped.Items(), 0);
}

TEST_F(CorrectionsRequests, ConjugationRepliesUnderTheURIWhateverTheOutcome) {
  // The rules of structure 3 take no parameter: both codes give its table.
  const std::string golden = ReadGolden("carry_conjugation.xml");
  for (const char* code : {"3@m", "3@f"}) {
    SServed s(Requests(Conjugate(kCorrVerbs, "carry", code)));
    ASSERT_EQ(s.answer, 0) << code;
    EXPECT_EQ(s.replier->GetRequestType(), 5);
    EXPECT_EQ(s.Conjugation(kCorrVerbs), golden) << code;
  }

  const std::string empty = Utf8FromWide(WString(BContentReplier::kEmptyConjugationXML));
  struct SCase {
    const char* what;
    const char* uri;
    const char* word;
    int code;
  };
  const SCase failures[] = {
      {"not installed", "corr!none!a", "carry", static_cast<int>(0xC0BB0023u)},
      {"no rules", secondURI.c_str(), "carry", static_cast<int>(0xC0BB0044u)},
      // The glossary's code page has no Greek letter: no '?' in its place.
      {"word outside the code page", kCorrVerbs, "carr\xCE\xB1", static_cast<int>(0x80BB0036u)},
  };
  // Each failure must show in three places: the message's answer, the error reply, and an empty
  // table under the requested URI, even where that glossary is not installed.
  for (const SCase& c : failures) {
    SServed s(Requests(Conjugate(c.uri, c.word, "3")));
    EXPECT_EQ(s.answer, c.code) << c.what;
    EXPECT_EQ(s.ErrorCode(), c.code) << c.what;
    EXPECT_EQ(s.Conjugation(c.uri), empty) << c.what;
  }
}

TEST_F(CorrectionsRequests, BrowseDirectionsPositionsAndRefusedPositions) {
  // The position of "house" in the index, as its lookup reports it.
  SServed found(Requests(std::string("<CSI_TranslationRequest><CSI_RequestType>\"Translation\"</CSI_RequestType>"
                                     "<CSI_ClickContext><CSI_SourceText>\"house\"</CSI_SourceText><CSI_ClickIndexUTF>1"
                                     "</CSI_ClickIndexUTF></CSI_ClickContext>") +
                         Listed({kCorrEnDe}) + "</CSI_TranslationRequest>"));
  ASSERT_NE(found.Result(kCorrEnDe), nullptr);
  const long long house = found.Result(kCorrEnDe)->GetBrowseContextFirst(-1);
  ASSERT_GT(house, 0);
  // Only the first position is given, so the server uses it as the last one as well.
  const std::string at = "<CSI_BrowseContextFirst>" + std::to_string(house) + "</CSI_BrowseContextFirst><CSI_N>2</CSI_N>";
  struct SCase {
    const char* what;
    std::string more;
    const char* word;  // a word of the page; null: no reply
  };
  // The expected word tells the directions apart: a page before "house" holds "Garten" and one
  // after it holds "Maus". The first case omits the direction, and the server then goes backward.
  const SCase cases[] = {
      {"backward by default", at, "Garten"},
      {"forward", at + "<CSI_Forward>1</CSI_Forward>", "Maus"},
      {"a position past 32 bits", "<CSI_BrowseContextFirst>0</CSI_BrowseContextFirst><CSI_N>2</CSI_N>", nullptr},
      {"a negative position", "<CSI_BrowseContextFirst>-1</CSI_BrowseContextFirst><CSI_N>2</CSI_N>", nullptr},
  };
  for (const SCase& c : cases) {
    CLogLines log;
    // The low half of the large position is the position of "house": it
    // must not be browsed from.
    SServed s(Requests(Browse(c.more)), [&](BDomMessage& message) {
      // The XML of this case holds 0, and the real position is put in here. Were "house" at 100,
      // the value would be 4294967396, whose low 32 bits are 100 again. A server that cut it would
      // return a plausible page, and the test would catch that.
      if (std::string(c.what) != "a position past 32 bits") return;
      BDomBrowseRequest(message.NewRequestGroup()->OpenRequests()->GetChild(8), false)
          .SetBrowseContextFirst(house + (1LL << 32));
    });
    EXPECT_EQ(s.answer, 0) << c.what;
    EXPECT_EQ(s.replier->GetRequestType(), 1) << c.what;
    // Works both ways: a refused position must leave no reply, and an accepted one must have a
    // reply before it is read below.
    ASSERT_EQ(s.Result(kCorrEnDe) != nullptr, c.word != nullptr) << c.what;
    if (c.word == nullptr) {
      // The text is part of the refusal line that ProcessBrowseRequest logs, so this confirms that
      // the range check stopped the request and not some later failure.
      EXPECT_NE(log.Find(L"32-bit positions"), L"") << c.what;
      continue;
    }
    BDomResultReply* result = s.Result(kCorrEnDe);
    EXPECT_EQ(result->GetScore(0), 100) << c.what;
    EXPECT_NE(s.Text(kCorrEnDe).find(c.word), std::string::npos) << c.what << "\n" << s.Text(kCorrEnDe);
    const long long first = result->GetIntVal64(4, -9);
    // Element 5 is optional and falls back to the first position. For element 4 the fallback is
    // -9, so a reply that lacks it fails the check that follows.
    const long long last = result->GetIntVal64(5, first);
    EXPECT_GE(first, 0) << c.what;
    // Equal positions write the first one only.
    if (first == last) {
      EXPECT_FALSE(result->GetRoot(false)->open(5)->ok()) << c.what;
    }
  }
  // A browse that fails writes nothing and does not fail the message.
  SServed missing(Requests("<CSI_BrowseRequest><CSI_GlossInfo>\"corr!none!a\"</CSI_GlossInfo></CSI_BrowseRequest>"));
  EXPECT_EQ(missing.answer, 0);
  EXPECT_EQ(missing.Items(), 0);
}
