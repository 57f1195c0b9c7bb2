// The front door: its gate and header rules as tables, then requests over
// a real loopback socket to an engine over small glossaries.

#include "engine/server/http/front_door.h"
#include "engine/server/web/lite_client_replier.h"
#include "engine/server/web/web_request_handler.h"
#include "engine/server/web/web_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace front_door_test {

using WebTesting::SWebEngine;

// Calls the rule functions directly, without a socket. The last three authorities must give an
// empty host, which the door answers with 421.
TEST(FrontDoorRules, HostsAndLoopback) {
  struct SCase {
    const char* authority;
    const char* host;
  };
  for (const SCase c : {SCase{"Example.COM:8080", "example.com"}, SCase{"[::1]:80", "::1"}, SCase{"127.0.0.1", "127.0.0.1"},
                        SCase{"a:b:c", ""}, SCase{"[::1", ""}, SCase{"", ""}}) {
    EXPECT_EQ(HostOfAuthority(c.authority), c.host) << c.authority;
  }
  EXPECT_TRUE(IsLoopbackAddress("127.3.4.5"));
  EXPECT_TRUE(IsLoopbackAddress("::1"));
  EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
  EXPECT_FALSE(IsLoopbackAddress("::ffff:10.0.0.1"));
  EXPECT_FALSE(IsLoopbackAddress("localhost"));
}

TEST(FrontDoorRules, TheAdministrationGate) {
  SFrontDoorSettings withToken;
  withToken.adminToken = "s3cret";
  // Default settings have an empty token, so even the right header must be refused with them.
  const SFrontDoorSettings withoutToken;
  const std::string right = "Bearer s3cret";
  // The wrong token differs only in its last character and the longer one starts with the right
  // token, so a comparison that stops early or checks only a prefix would fail here.
  const std::string wrong = "Bearer s3cres";
  const std::string longer = "Bearer s3cret2";
  const std::string basic = "Basic s3cret";
  struct SCase {
    const char* name;
    const SFrontDoorSettings* settings;
    const char* peer;
    // A pointer, so that null can stand for a request without the header.
    const std::string* authorization;
    bool allowed;
  };
  const SCase cases[] = {
      {"token from loopback", &withToken, "127.0.0.1", &right, true},
      {"token from ::1", &withToken, "::1", &right, true},
      {"no token configured", &withoutToken, "127.0.0.1", &right, false},
      {"no header", &withToken, "127.0.0.1", nullptr, false},
      {"wrong token", &withToken, "127.0.0.1", &wrong, false},
      {"longer token", &withToken, "127.0.0.1", &longer, false},
      {"another scheme", &withToken, "127.0.0.1", &basic, false},
      {"not loopback", &withToken, "192.0.2.7", &right, false},
  };
  for (const SCase& c : cases) EXPECT_EQ(IsAdministrator(*c.settings, c.peer, c.authorization), c.allowed) << c.name;
}

TEST(FrontDoorRules, EngineHeaderBlocks) {
  std::vector<std::pair<std::string, std::string>> headers;
  ASSERT_TRUE(ParseEngineHeaders("Cache-Control: public\r\nContent-type: text/xml\r\n\r\n", headers));
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[1].first, "Content-type");
  EXPECT_EQ(headers[1].second, "text/xml");
  ASSERT_TRUE(ParseEngineHeaders("Content-type: text/plain\n\n", headers));
  // One header, not three: the parser clears the vector that still held the two from the call
  // before.
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_FALSE(ParseEngineHeaders("Content-type: text/plain\x01\r\n\r\n", headers));
  EXPECT_FALSE(ParseEngineHeaders("no colon here\r\n\r\n", headers));
}

struct SAnswer {
  // Stays 0 when no answer came, which matches no expected status, so a failed connection shows up
  // as a failed comparison.
  int status = 0;
  std::string head;
  std::string body;
};

// One request on its own connection; the whole answer once the server
// closes it.
SAnswer Exchange(uint16_t port, const std::string& request) {
  SAnswer answer;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    return answer;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    // The server may refuse and close before it has read a long body. MSG_NOSIGNAL turns the
    // SIGPIPE that would end the test program into an error return, and the loop then goes on to
    // read the answer.
    const ssize_t n = send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string all;
  char buffer[8192];
  // Reads until the server closes, which is why the requests built here ask for "Connection:
  // close"; on a kept connection this loop would wait.
  for (ssize_t n; (n = recv(socket, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(socket);
  const size_t end = all.find("\r\n\r\n");
  answer.head = all.substr(0, end);
  // The body is kept as it came over the wire, so a chunked reply still holds its chunk size lines
  // and is only searched for text, not compared whole.
  answer.body = end == std::string::npos ? std::string() : all.substr(end + 4);
  // "HTTP/1.1 " is nine characters long, so the status digits start at offset 9.
  if (all.size() > 12) answer.status = std::atoi(all.c_str() + 9);
  return answer;
}

// The extra text goes in front of the empty line that ends the head, so it must be whole header
// lines, each ending in CR LF.
std::string Get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

// The length is taken from the body itself, so the 1 MiB case announces exactly what it sends.
std::string Post(const std::string& target, const std::string& body, const std::string& extra = "") {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// One engine, door and listener serve the whole suite. The ready flag is therefore shared, and
// each test sets it for itself instead of relying on the test before it.
class FrontDoor : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    engine = new SWebEngine("front_door", TVO_TEST_METAPHONE_DAT);
    SFrontDoorSettings settings;
    settings.adminToken = "t0ken";
    door = new CHttpFrontDoor(&engine->facade, settings);
    // The handler reads the static door pointer at each request, so the door has to exist before
    // the listener starts and until it is deleted.
    listener = new platform::CHttpListener([](const platform::SHttpRequestView& request) { return door->Handle(request); });
    std::string error;
    started = listener->Start(platform::SHttpListenerOptions{}, error);
    // This setting is global to the process, not part of the door; the teardown puts the default
    // back for the suites that follow.
    SetWebAdministration({true, ""});
  }
  static void TearDownTestSuite() {
    SetWebAdministration({});
    // The order matters: a streamed reply waits in the door until the engine lets go of its
    // context, so streams are abandoned and the engine freed before the listener goes. The door is
    // last because the listener calls it.
    listener->AbandonStreams();
    delete engine;  // frees the request monitors
    delete listener;
    delete door;
    engine = nullptr;
  }
  void SetUp() override {
    // The start results are checked here because a fatal failure in SetUp keeps the test body from
    // running against a missing server.
    ASSERT_TRUE(engine->started);
    ASSERT_TRUE(started);
  }
  static uint16_t Port() { return listener->Port(); }

  static SWebEngine* engine;
  static CHttpFrontDoor* door;
  static platform::CHttpListener* listener;
  static bool started;
};
SWebEngine* FrontDoor::engine = nullptr;
CHttpFrontDoor* FrontDoor::door = nullptr;
platform::CHttpListener* FrontDoor::listener = nullptr;
bool FrontDoor::started = false;

TEST_F(FrontDoor, RefusalsAndTheirCodes) {
  door->SetReady(false);
  // The request is well formed and passes the earlier refusals, so 503 can only come from the
  // ready flag.
  EXPECT_EQ(Exchange(Port(), Get("/tvo?rt=gp&uri=x")).status, 503);
  door->SetReady(true);
  struct SCase {
    const char* name;
    std::string request;
    int status;
  };
  const std::string token = "Authorization: Bearer t0ken\r\n";
  // Each request is acceptable up to the check it is meant for: "ig" carries the right token, so
  // its 403 comes from the missing folder. The sizes lie just above their limits, 1,048,577 bytes
  // against 1,048,576 and a target of more than 17,408 against 16,384. The door has no 414 of its
  // own; that one comes from the listener.
  const SCase cases[] = {
      {"PUT", "PUT /tvo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 405},
      {"body over 1 MiB", Post("/tvo", std::string((1u << 20) + 1, 'a')), 413},
      {"target over 16 KiB", Get("/tvo?rt=gp&uri=" + std::string(17 * 1024, 'a')), 414},
      {"bad %", Get("/tvo?rt=gp&uri=%zz"), 400},
      {"unknown type", Get("/tvo?rt=nope"), 400},
      {"another host", "GET /tvo?rt=gp HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n", 421},
      {"bcm without token", Get("/tvo?rt=bcm"), 403},
      {"did with a wrong token", Get("/tvo?rt=did", "Authorization: Bearer t0kem\r\n"), 403},
      {"ig without an installation folder", Get("/tvo?rt=ig&path=/x", token), 403},
      {"an XML message", Post("/tvo", "<DOM_ServerMessage/>"), 403},
  };
  for (const SCase& c : cases) EXPECT_EQ(Exchange(Port(), c.request).status, c.status) << c.name;
}

TEST_F(FrontDoor, RepliesKeepTheEnginesHeadersAndLength) {
  door->SetReady(true);
  // "%21" is "!", so the glossary asked for is "sample!eng-fra!web"; the door hands the query on
  // still escaped.
  const SAnswer page = Exchange(Port(), Get("/tvo?rt=gp&uri=sample%21eng-fra%21web&cinitial=m"));
  EXPECT_EQ(page.status, 200);
  // The search respects case, so it also shows that the name keeps the engine's spelling,
  // "Content-type".
  EXPECT_NE(page.head.find("Content-type: text/xml"), std::string::npos) << page.head;
  EXPECT_NE(page.head.find("Content-Length: " + std::to_string(page.body.size())), std::string::npos) << page.head;
  EXPECT_NE(page.body.find("milk"), std::string::npos);
  // The application URL is the public one and the path, whatever Host says.
  const SAnswer ol = Exchange(Port(), "GET /x/tvo?rt=OL&term=milk HTTP/1.1\r\nHost: localhost:9\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ol.status, 200);
  EXPECT_NE(ol.body.find("<tvo:CgiUrl>http://127.0.0.1/x/tvo?rt=OL</tvo:CgiUrl>"), std::string::npos) << ol.body;
}

TEST_F(FrontDoor, TheAdministratorGetsAStreamedPage) {
  door->SetReady(true);
  const SAnswer did = Exchange(Port(), Get("/tvo?rt=did&query=server", "Authorization: Bearer t0ken\r\n"));
  EXPECT_EQ(did.status, 200);
  // A streamed page has no known length when its head is sent, hence chunks instead of
  // Content-Length.
  EXPECT_NE(did.head.find("chunked"), std::string::npos) << did.head;
  // The 200 was sent before the engine ran, so this line in the body is what shows that the
  // request succeeded.
  EXPECT_NE(did.body.find("Request finished. Status = 00000000."), std::string::npos) << did.body;
}

// A lite-client lookup by GET and by POST: each form its Base64 text may
// take reaches the engine alike, and finds the glossary.
TEST_F(FrontDoor, InsideByGetAndByPostAlike) {
  door->SetReady(true);
  // The lookup below names no glossary, so the term has to be found across the installed ones.
  engine->facade.BuildGlobalTermIndex();
  const std::string french = std::to_string(TargetLanguage::GetIndexByIsoName(L"fr"));
  for (const WebTesting::SBase64Form& form : WebTesting::Base64Forms()) {
    const std::string packed = WebTesting::PackedInBase64Form(
        "Line=milk&Ci=0&lv=" + std::to_string(LiteClientCheckValue(TVO::BaseString<char>("milk"), 0)) +
            "&Tlngs=" + french,
        form);
    ASSERT_FALSE(packed.empty()) << form.name;
    const std::string pairs = "rt=inside&query=" + WebTesting::LiteClientBase64(packed);
    const SAnswer get = Exchange(Port(), Get("/tvo?" + pairs));
    // The same pairs travel as the body. They start with "r", so the door does not take them for a
    // message.
    const SAnswer post = Exchange(Port(), Post("/tvo", pairs));
    EXPECT_EQ(get.status, 200) << form.name;
    EXPECT_NE(get.body.find("tvo:URI='sample!eng-fra!web'"), std::string::npos) << form.name << ": " << get.body;
    EXPECT_EQ(get.body, post.body) << form.name;
  }
}

// Requests from several connections at once get the reply a lone request
// gets.
TEST_F(FrontDoor, ConnectionsAtOnceGetTheLoneReply) {
  door->SetReady(true);
  const std::string request = Get("/tvo?rt=OL&term=milk");
  const SAnswer lone = Exchange(Port(), request);
  ASSERT_EQ(lone.status, 200);
  std::vector<std::thread> threads;
  // The threads only count differences, 6 times 5 exchanges in all, and the main thread judges the
  // total after joining them.
  std::atomic<int> differing{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (Exchange(Port(), request).body != lone.body) ++differing;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0);
}

// The streamed reply of an install request, run here on a stream whose
// client is gone from the start or stays: what the engine answered, what
// the client got, and the glossaries installed afterwards.
struct SInstallThroughDoor {
  std::string body;
  std::vector<TVO::BaseString<char>> installed;
};

// Calls the door without a listener, so the peer address and headers that a socket would supply
// are filled in by hand to pass the administrator check.
SInstallThroughDoor InstallThroughDoor(SWebEngine& engine, CHttpFrontDoor& door, const std::string& path,
                                       bool clientGone) {
  platform::SHttpRequestView request;
  request.method = "GET";
  request.target = "/tvo?rt=ig&path=" + path;
  request.peer = "127.0.0.1";
  request.headers = {{"Host", "127.0.0.1"}, {"Authorization", "Bearer t0ken"}};
  // Nothing is installed yet at this point: the reply only carries the function that will run the
  // request.
  platform::SHttpReply reply = door.Handle(request);
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(static_cast<bool>(reply.stream));
  platform::CHttpStream stream(platform::CHttpListener::kMaxStreamQueue);
  // Marked before the run, so the sink answers false to the engine's very first header block.
  if (clientGone) stream.MarkGone();
  if (reply.stream) reply.stream(stream);
  // Closed before it is read, since writing and reading happen one after the other on this thread.
  stream.Close();
  SInstallThroughDoor run;
  char buffer[4096];
  for (long n; (n = stream.Read(buffer, sizeof buffer, 0)) > 0;) run.body.append(buffer, static_cast<size_t>(n));
  run.installed = engine.facade.GetServer().GetLookupFilesReference()->GetInstalledURIs();
  return run;
}

TEST(FrontDoorInstallation, AClientGoneMidInstallationLosesNothing) {
  // Has an engine of its own, because an installation changes the set of glossaries that other
  // tests look at.
  SWebEngine engine("front_door_install");
  ASSERT_TRUE(engine.started);
  const std::string inbox = engine.folder + "inbox/";
  std::filesystem::create_directories(inbox);
  ASSERT_TRUE(ServerTesting::WriteSmallGlossary(inbox + "new.tvd", "sample!new!web", WebTesting::LanguageNumber(L"fr"),
                                                WebTesting::Terms({"new"})));
  SFrontDoorSettings settings;
  settings.adminToken = "t0ken";
  // Without this the door would answer "ig" with 403 and never reach the engine.
  settings.installAllowed = true;
  CHttpFrontDoor door(&engine.facade, settings);
  door.SetReady(true);
  SetWebAdministration({true, inbox});
  const auto before = engine.facade.GetServer().GetLookupFilesReference()->GetInstalledURIs();

  const SInstallThroughDoor gone = InstallThroughDoor(engine, door, inbox + "new.tvd", true);
  EXPECT_EQ(gone.installed, before);
  // The same file is installed again with the client present. That the count rises by exactly one
  // shows the broken-off run left the file usable and nothing half installed.
  const SInstallThroughDoor present = InstallThroughDoor(engine, door, inbox + "new.tvd", false);
  EXPECT_EQ(present.installed.size(), before.size() + 1);
  EXPECT_NE(present.body.find("Request finished. Status = 00000000."), std::string::npos) << present.body;
  SetWebAdministration({});
}

}  // namespace front_door_test
