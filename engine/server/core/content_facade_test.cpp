/*
 * Exercises the facade through its two request entries: parsed trees go in through SubmitSR, and
 * bytes go in through a fake request context and ProcessRequest, which leaves its headers and
 * blocks in the context for checking. The fixture writes a scratch folder, describes it in a
 * registry tree and starts the server only when a test calls Start, so a test can add files first
 * or send requests to a stopped facade. Two tests need no server and call the free functions for
 * processing times and template prefixes directly. Answers are compared as codes, reply trees, log
 * lines or counted clients.
 */
#include "engine/server/core/content_facade.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/testing/fake_request_context.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/testing/message_trees.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace facade_test {

namespace fs = std::filesystem;

// Whatever an earlier run left is removed first, or create_symlink in the templates test would
// throw on links that already exist. Because of that removal two tests must not share a name. The
// path ends in a slash, so callers append file names directly.
std::string MakeFolder(const std::string& name) {
  const std::string path = testing::TempDir() + "/content_facade_" + name + "/";
  fs::remove_all(path);
  fs::create_directories(path + "glossaries");
  fs::create_directories(path + "templates/sub");
  return path;
}

// A started facade over an empty glossaries folder, with the names file
// that XML requests through a request context are parsed against, a
// templates folder served under "/xsl/" and a MIME types file.
struct SFacade {
  explicit SFacade(const std::string& name) : folder(MakeFolder(name)) {
    // The streams are temporaries, closed at the end of their statements, so both files are
    // complete on disk before a test can call Start.
    std::ofstream(folder + "names.xml") << GetEmbeddedNamesSchema();
    std::ofstream(folder + "mime.types") << "text/xsl xsl\n";
    IBServerReg* root = GetSR()->new_node();
    // Node() opens this same id and element again, so the two places must change together.
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "glossaries/").c_str());
    config.SetCSINamesXMLFilePath((folder + "names.xml").c_str());
    BDomWebServices* web = config.NewWebServices();
    web->NewXSLTemplates()->SetXSLTemplatesDirectory((folder + "templates/").c_str());
    web->NewXSLTemplates()->SetXSLTemplatesURLPrefix("/xsl/");
    web->NewFileServer()->SetMimeTypesFileName((folder + "mime.types").c_str());
    // The fixture keeps the root until its destructor, because Start can be called several times
    // and opens the configuration node from it on each call.
    configuration = root;
  }
  ~SFacade() {
    // Stopping comes before the release of the configuration, so the facade is already down when
    // the tree goes. A test that stopped the facade itself is no problem, as a second stop returns
    // 0.
    facade.DeleteCS();
    configuration->Release();
  }
  IBServerReg* Node() const { return configuration->open(10006, BDomCSConfig::kElementId); }
  int Start() { return facade.InitCS(Node(), &host); }

  std::string folder;
  IBServerReg* configuration;
  // Declared before the facade on purpose: members are destroyed in reverse order, so the host
  // whose address InitCS received is still there while the facade is destroyed.
  BSimpleHost host;
  BContentImpl facade;
};

IBServerReg* ParseMessage(const std::string& xml) {
  return MessageTrees::Parse(xml);
}

// The two odd numbers keep failures apart: -100 means the text gave no usable tree, while -99 is
// handed to GetMessageNumber as its argument. Neither can be mistaken for the 4 that the tests
// expect.
int ReplyNumber(const std::string& xml) {
  IBServerReg* tree = ParseMessage(xml);
  if (tree == nullptr || !tree->ok()) return -100;
  const int number = BDomMessageMain(tree, true).GetMessageNumber(-99);
  return number;
}

constexpr char kMessage[] = "<DOM_ServerMessage><CSI_MessageNumber>4</CSI_MessageNumber></DOM_ServerMessage>";

}  // namespace facade_test

using namespace facade_test;

TEST(ContentFacade, ProcessingTimesAreLoggedInMillisecondsBelowOneSecond) {
  // Both sides of the change of unit are covered. 999999 microseconds give 999 and not 1000
  // milliseconds, so the fraction is cut off and not rounded, and 1000000 is the first value shown
  // in seconds, with one decimal.
  const std::pair<int64_t, const wchar_t*> cases[] = {
      {0, L"0 milliseconds"},
      {999999, L"999 milliseconds"},
      {1000000, L"1.0 seconds"},
      {12345678, L"12.3 seconds"},
  };
  for (const auto& [microseconds, text] : cases) {
    EXPECT_EQ(FormatProcessingTime(microseconds), TVO::BaseString<wchar_t>(text)) << microseconds;
  }
}

TEST(ContentFacade, StartsOnceStopsTwiceAndRefusesRequestsWhileStopped) {
  SFacade s("start");
  FakeRequestContext context;
  context.input = kMessage;
  IBServerReg* reply = nullptr;
  IBServerReg* request = ParseMessage(kMessage);
  // Both entries must refuse with the same code before the first start, whether the request is a
  // tree or a context.
  EXPECT_EQ(s.facade.SubmitSR(request, &reply, nullptr, nullptr), kContentServerNotInitializedCode);
  EXPECT_EQ(s.facade.ProcessRequest(&context, nullptr, nullptr), kContentServerNotInitializedCode);

  ASSERT_EQ(s.Start(), 0);
  // The second start reports its own code and leaves the running server as it was, which the next
  // check and the submission below confirm.
  EXPECT_EQ(s.Start(), ContentServerCodes::kAlreadyInitialized);
  EXPECT_TRUE(s.facade.IsStarted());

  CThreadCSVariables* variables = nullptr;
  ASSERT_EQ(s.facade.SubmitSR(request, &reply, nullptr, &variables), 0);
  EXPECT_NE(variables, nullptr);
  // The variables come back through the last argument of SubmitSR and are handed back to the
  // facade, not deleted by the test.
  s.facade.DeleteThreadVariables(variables);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(BDomMessageMain(reply, true).GetMessageNumber(0), 4);
  // The two requests refused before the start are not in this count.
  EXPECT_EQ(s.facade.GetServer().GetNumberOfRequests(), 1);

  EXPECT_EQ(s.facade.DeleteCS(), 0);
  EXPECT_EQ(s.facade.DeleteCS(), 0);
  EXPECT_EQ(s.facade.SubmitSR(request, &reply, nullptr, nullptr), kContentServerNotInitializedCode);
  // Started again after a stop.
  EXPECT_EQ(s.Start(), 0);
  request->Release();
}

TEST(ContentFacade, RequestTextsTakeTheirRoadByTheirFirstCharacter) {
  SFacade s("roads");
  ASSERT_EQ(s.Start(), 0);
  struct SCase {
    const char* name;
    std::string input;
    int answer;
    // Whether the request must leave a query-string line in the log. The answer alone cannot show
    // the road taken, since four of the cases end in the same refusal code.
    bool queryLine;
  };
  // "rt=bcm" is refused but logged as a query string. The XML case also holds an = sign, in its
  // URL, yet its leading < decides and it is answered. "Exyz" has neither mark and is refused
  // without that line.
  const SCase cases[] = {
      {"empty", "", kInvalidClientRequestCode, false},
      {"query string", "rt=bcm", kInvalidClientRequestCode, true},
      {"XML with an = inside", "<DOM_ServerMessage><CSI_MessageNumber>4</CSI_MessageNumber>"
                               "<CSI_RequestedURL>\"u?a=b\"</CSI_RequestedURL></DOM_ServerMessage>",
       0, false},
      {"a letter after D", "Exyz", kInvalidClientRequestCode, false},
      {"XML that does not parse", "<DOM_ServerMessage><CSI_", kInvalidClientRequestCode, false},
  };
  for (const SCase& c : cases) {
    CLogLines log;
    FakeRequestContext context;
    context.input = c.input;
    EXPECT_EQ(s.facade.ProcessRequest(&context, nullptr, nullptr), c.answer) << c.name;
    // Find gives an empty text when no line matches, so this demands the line when queryLine is
    // set and its absence otherwise.
    EXPECT_EQ(log.Find(L"query-string").empty(), !c.queryLine) << c.name;
    // The count must be back at 1 on the refused roads too: a reference taken while processing has
    // to be given up on early returns as well.
    EXPECT_EQ(context.references, 1) << c.name;
    if (c.answer != 0) {
      EXPECT_TRUE(context.headers.empty() && context.blocks.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(context.headers.size(), 1u) << c.name;
    EXPECT_EQ(context.headers[0], s_szClientHttpHeader);
    ASSERT_EQ(context.blocks.size(), 1u) << c.name;
    EXPECT_EQ(ReplyNumber(context.blocks[0]), 4) << c.name;
    EXPECT_NE(log.Find(L"Request from Talvero Client version unknown."), L"");
    EXPECT_NE(log.Find(L"Processing request number"), L"");
  }
}

namespace facade_test {

// Input text of its own, and raw input that stands in for it.
class CRawContext : public FakeRequestContext {
public:
  // A std::string holds the bytes because its size counts embedded and trailing NULs, which binary
  // messages and two of the cases below depend on. The pointer handed out stays valid only while
  // this string is unchanged.
  std::string raw;
  const unsigned char* GetRawInputBuffer() const override {
    return reinterpret_cast<const unsigned char*>(raw.data());
  }
  int GetRawInputLength() const override { return static_cast<int>(raw.size()); }
};

}  // namespace facade_test

TEST(ContentFacade, RawInputStandsInForTheTextWithOrWithoutItsNul) {
  SFacade s("raw");
  ASSERT_EQ(s.Start(), 0);
  IBServerReg* message = ParseMessage("<DOM_ServerMessage><CSI_MessageNumber>9</CSI_MessageNumber></DOM_ServerMessage>");
  unsigned char* bytes = nullptr;
  int length = 0;
  ASSERT_EQ(message->to_buffer(&bytes, &length, 'A', nullptr, 0), 0);
  // Copied by length, since the binary form may contain NUL bytes, and copied before sr_free gives
  // the buffer back to the registry that allocated it.
  const std::string binary(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  GetSR()->sr_free(bytes);
  message->Release();

  // The NUL is appended as a character, so it counts in the size: a message of n bytes is passed
  // with length n + 1. Written inside a literal it would be lost in the conversion to std::string.
  const std::pair<const char*, std::string> cases[] = {
      {"XML", std::string(kMessage)},
      {"XML and its NUL", std::string(kMessage) + '\0'},
      {"binary", binary},
      {"binary and a NUL", binary + '\0'},
  };
  for (const auto& [name, raw] : cases) {
    CRawContext context;
    // The text alone would be refused.
    context.input = "x";
    context.raw = raw;
    ASSERT_EQ(s.facade.ProcessRequest(&context, nullptr, nullptr), 0) << name;
    ASSERT_EQ(context.blocks.size(), 1u) << name;
    const std::string& reply = context.blocks[0];
    // The text message carries number 4 and the binary one 9, so the number in the reply also
    // shows which input was read.
    if (raw[0] == '<') {
      EXPECT_EQ(ReplyNumber(reply), 4) << name;
    } else {
      // A binary request gets a binary reply of the same form.
      ASSERT_EQ(reply[0], 'A') << name;
      IBServerReg* tree = GetSR()->from_buffer(reinterpret_cast<const unsigned char*>(reply.data()),
                                               static_cast<int>(reply.size()), nullptr);
      ASSERT_TRUE(tree != nullptr && tree->ok()) << name;
      EXPECT_EQ(BDomMessageMain(tree, true).GetMessageNumber(0), 9) << name;
    }
  }
}

TEST(ContentFacade, ChunkModeSendsTheReplyAsTheFinalBlockOfAStream) {
  SFacade s("chunks");
  ASSERT_EQ(s.Start(), 0);
  for (const bool chunks : {false, true}) {
    FakeRequestContext context;
    context.input = std::string("<DOM_ServerMessage><CSI_MessageNumber>4</CSI_MessageNumber>") +
                    (chunks ? "<CSI_OnlineChunkEnabled>1</CSI_OnlineChunkEnabled>" : "") + "</DOM_ServerMessage>";
    ASSERT_EQ(s.facade.ProcessRequest(&context, nullptr, nullptr), 0) << chunks;
    ASSERT_EQ(context.headers.size(), 1u) << chunks;
    EXPECT_EQ(context.headers[0], s_szClientHttpHeader);
    ASSERT_EQ(context.blocks.size(), 1u) << chunks;
    const std::string& block = context.blocks[0];
    if (!chunks) {
      EXPECT_EQ(ReplyNumber(block), 4);
      continue;
    }
    // The first block of a stream carries the stream prefix.
    ASSERT_EQ(block.compare(0, 4, "TVO:"), 0) << block.substr(0, 16);
    // Searched for and not parsed, because the prefix stands in front of the XML.
    EXPECT_NE(block.find("<DOM_ServerMessage>"), std::string::npos);
  }
}

TEST(ContentFacade, TemplatesFilesAreServedOnlyFromInsideTheTemplatesFolder) {
  SFacade s("templates");
  const std::string& folder = s.folder;
  std::ofstream(folder + "templates/main.xsl") << "<xsl/>";
  std::ofstream(folder + "templates/sub/page.xsl") << "<page/>";
  std::ofstream(folder + "secret.txt") << "secret";
  // Both links lead to things that exist, so a refusal of the paths through them cannot be
  // explained by a missing file.
  fs::create_symlink(folder, folder + "templates/outside");
  fs::create_symlink(folder + "secret.txt", folder + "templates/secret.xsl");
  ASSERT_EQ(s.Start(), 0);
  struct SCase {
    const char* path;
    const char* body;
  };
  // An encoded slash is decoded and served like a plain one. "sub/../main.xsl" would end at a file
  // inside the folder and is still refused, so the dots themselves decide there. "main.xsl%00.png"
  // would shrink to main.xsl if the decoded NUL ended the name. "sub" and the empty path name
  // folders, not files.
  const SCase cases[] = {
      {"main.xsl", "<xsl/>"},
      {"sub/page.xsl", "<page/>"},
      {"sub%2fpage.xsl", "<page/>"},
      {"../secret.txt", nullptr},
      {"%2e%2e/secret.txt", nullptr},
      {"sub/%2E%2E/../secret.txt", nullptr},
      {"sub/../main.xsl", nullptr},
      {"/etc/passwd", nullptr},
      {"%2fetc%2fpasswd", nullptr},
      {"main.xsl%00.png", nullptr},
      {"outside/secret.txt", nullptr},
      {"secret.xsl", nullptr},
      {"sub", nullptr},
      {"", nullptr},
      {"missing.xsl", nullptr},
  };
  for (const SCase& c : cases) {
    FakeRequestContext context;
    context.applicationURL = std::string("http://127.0.0.1:8080/xsl/") + c.path;
    const int answer = s.facade.ProcessRequest(&context, nullptr, nullptr);
    if (c.body == nullptr) {
      // Not served: the request goes on as an ordinary one, which has no text.
      EXPECT_EQ(answer, kInvalidClientRequestCode) << c.path;
      EXPECT_TRUE(context.blocks.empty()) << c.path;
      continue;
    }
    EXPECT_EQ(answer, 0) << c.path;
    ASSERT_EQ(context.headers.size(), 1u) << c.path;
    // The type comes from the line "text/xsl xsl" that the fixture wrote to its MIME types file.
    EXPECT_EQ(context.headers[0], "Content-type: text/xsl\r\n\r\n");
    ASSERT_EQ(context.blocks.size(), 1u) << c.path;
    EXPECT_EQ(context.blocks[0], c.body);
  }
  // A URL outside the prefix is an ordinary request.
  FakeRequestContext other;
  // A main.xsl does exist in the templates folder, so only the different URL path explains the
  // refusal.
  other.applicationURL = "http://127.0.0.1:8080/tvo/main.xsl";
  EXPECT_EQ(s.facade.ProcessRequest(&other, nullptr, nullptr), kInvalidClientRequestCode);
}

TEST(ContentFacade, TheTemplatesPrefixTakesTheSchemeAndHostOfTheApplicationURL) {
  using W = TVO::BaseString<wchar_t>;
  const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*> cases[] = {
      {L"/xsl/", L"http://h:8080/tvo?x", L"http://h:8080/xsl/"},
      {L"http://cdn/xsl/", L"http://h/tvo", L"http://cdn/xsl/"},
      {L"/xsl/", L"http://h", L"/xsl/"},
  };
  for (const auto& [prefix, url, full] : cases) {
    EXPECT_EQ(GetFullTemplatesURLPrefix(W(prefix), W(url)), W(full)) << url;
  }
}

TEST(ContentFacade, ClientVersionsAndTypesOfRequestGroupsAreCounted) {
  SFacade s("clients");
  ASSERT_EQ(s.Start(), 0);
  struct SCase {
    const char* name;
    std::string group;  // the message's request group, "" none
  };
  // Type and version are counted separately: the third case adds to type 19 but to no version, and
  // the second adds the version "unknown". The last adds nothing, although its request is answered
  // like the others.
  const SCase cases[] = {
      {"version and type", "<CSI_RequestGroup><CSI_ClientInfo><CSI_ClientType>3</CSI_ClientType>"
                           "<CSI_ClientVersion>\"5.1\"</CSI_ClientVersion></CSI_ClientInfo></CSI_RequestGroup>"},
      {"no client info: unknown, type -1", "<CSI_RequestGroup></CSI_RequestGroup>"},
      {"client info without a version: not counted", "<CSI_RequestGroup><CSI_ClientInfo><CSI_ClientType>19"
                                                     "</CSI_ClientType></CSI_ClientInfo></CSI_RequestGroup>"},
      {"no request group: nothing", ""},
  };
  for (const SCase& c : cases) {
    FakeRequestContext context;
    context.input = "<DOM_ServerMessage><CSI_MessageNumber>4</CSI_MessageNumber>" + c.group + "</DOM_ServerMessage>";
    EXPECT_EQ(s.facade.ProcessRequest(&context, nullptr, nullptr), 0) << c.name;
  }
  CClientHabitsCollection* habits = s.facade.GetServer().GetClientHabitsCollection();
  ASSERT_NE(habits, nullptr);
  EXPECT_EQ(habits->GetClientTypeCount(3), 1u);
  EXPECT_EQ(habits->GetClientTypeCount(19), 1u);
  TVO::BaseString<wchar_t> tables;
  habits->ProduceHTMLTables(tables);
  const std::string html = BytesFromWide(tables);
  // Two versions counted, one each.
  EXPECT_NE(html.find("<td align='left'>5.1</td><td align='right'>1</td><td align='right'>50.0%</td>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<td align='left'>unknown</td><td align='right'>1</td>"), std::string::npos) << html;
}
