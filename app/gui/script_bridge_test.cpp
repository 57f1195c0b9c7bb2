/*
 * Takes the bridge from message text to answer without a browser or a network. The plain tests
 * call the decoding, page, value, log, script and host functions directly. The fixture tests pass
 * encoded messages to CScriptBridge::Receive; its requests wait in CHeldHttpClient until a test
 * finishes them, and its answers are read back as the calls recorded by the fake view. A refused
 * request is answered from the run loop and not inside Receive, so such tests call RunPosted
 * before they look. The pages are real files in the temporary folder, because the page check
 * compares real paths.
 */
#include "app/gui/script_bridge.h"

#include "platform/defaults/defaults.h"
#include "platform/runloop/run_loop.h"
#include "platform/webview/web_view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace talvero {
namespace {

TEST(BridgeMessages, AreDecodedOnlyWhenWhole) {
  struct SMessageCase {
    const char* name;
    std::string text;
    bool decoded;
  };
  // The order of fields counts, not just their presence: the same id and method are refused when
  // "m" comes first. 2147483648 is 2^31, one above the largest id. %FF is a well-formed escape,
  // but the byte it gives is not UTF-8, so the escape check alone would not catch it. "a=" is one
  // empty argument, while "a" without "=" is refused.
  const SMessageCase cases[] = {
      {"two arguments", "id=7&m=SetKey&a=a&a=1", true},
      {"escaped text", "id=0&m=TvoLog&a=caf%C3%A9%20%26%3D", true},
      {"an empty argument", "id=1&m=GetKey&a=", true},
      {"an unknown method", "id=1&m=ReadFile&a=%2Fetc%2Fpasswd", false},
      {"too few arguments", "id=1&m=SetKey&a=a", false},
      {"too many arguments", "id=1&m=TvoLog&a=x&a=y", false},
      {"no id", "m=TvoLog&a=x", false},
      {"the id after the method", "m=TvoLog&id=1&a=x", false},
      {"a negative id", "id=-1&m=TvoLog&a=x", false},
      {"an id above 31 bits", "id=2147483648&m=TvoLog&a=x", false},
      {"a broken escape", "id=1&m=TvoLog&a=%zz", false},
      {"an escape cut short", "id=1&m=TvoLog&a=%4", false},
      {"not UTF-8", "id=1&m=TvoLog&a=%FF", false},
      {"a field without =", "id=1&m=TvoLog&a", false},
      {"a trailing &", "id=1&m=TvoLog&a=x&", false},
      {"an argument too long", "id=1&m=TvoLog&a=" + std::string(kBridgeArgumentMaxBytes + 1, 'x'), false},
      {"a message too long", "id=1&m=TvoLog&a=" + std::string(kBridgeMessageMaxBytes, 'x'), false},
      {"empty", "", false},
  };
  for (const SMessageCase& item : cases) {
    SCOPED_TRACE(item.name);
    std::string error;
    const std::optional<SBridgeMessage> message = DecodeBridgeMessage(item.text, error);
    EXPECT_EQ(message.has_value(), item.decoded) << error;
    // A refusal has to carry its reason, since the error text is all the caller gets besides the
    // empty result.
    if (!item.decoded) {
      EXPECT_FALSE(error.empty());
    }
  }
  // The round trip uses the largest id and an argument holding "&", "=", "%" and a two-byte
  // character. Unescaped, the "&" would end the field early and the "%" would start a broken
  // escape.
  const SBridgeMessage full{2147483647, "DoFullTranslate", {"l'été & co=1%", "3", "1"}};
  std::string error;
  const std::optional<SBridgeMessage> again = DecodeBridgeMessage(EncodeBridgeMessage(full), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->id, full.id);
  EXPECT_EQ(again->method, full.method);
  EXPECT_EQ(again->arguments, full.arguments);
}

TEST(BridgePages, OnlyTheBundlesOwnPagesGetTheBridge) {
  const std::string root = ::testing::TempDir() + "/bridge_pages";
  const std::string resources = root + "/resources";
  ::mkdir(root.c_str(), 0700);
  ::mkdir(resources.c_str(), 0700);
  std::ofstream(resources + "/ResultTemplate.html") << "<html></html>";
  std::ofstream(root + "/secret.html") << "<html></html>";
  ::symlink((root + "/secret.html").c_str(), (resources + "/link.html").c_str());
  struct SPageCase {
    std::string address;
    bool bundle;
  };
  // The query and fragment are no part of the file's path, so "?x=1#y" still matches. "%2E%2E"
  // must be decoded before the path is resolved, or it would look like a plain folder name.
  // link.html lies inside the folder, but its real path is secret.html outside it. The folder
  // itself is not a page in it, a missing file has no real path, and a "file:" address that names
  // a host is refused even when its path is right.
  const SPageCase cases[] = {
      {"file://" + resources + "/ResultTemplate.html", true},
      {"file://" + resources + "/ResultTemplate.html?x=1#y", true},
      {"file://" + resources + "/../secret.html", false},
      {"file://" + resources + "/%2E%2E/secret.html", false},
      {"file://" + resources + "/link.html", false},
      {"file://" + root + "/secret.html", false},
      {"file://" + resources, false},
      {"file://" + resources + "/missing.html", false},
      {"file://elsewhere" + resources + "/ResultTemplate.html", false},
      {"http://127.0.0.1" + resources + "/ResultTemplate.html", false},
      {"https://example.org/", false},
      {"about:blank", false},
  };
  for (const SPageCase& item : cases) {
    EXPECT_EQ(IsBundlePage(item.address, resources), item.bundle) << item.address;
  }
  // A resource folder given through a link is compared by its real path.
  ::symlink(resources.c_str(), (root + "/bundle").c_str());
  // Here the folder is the link and the page address is the real one, so comparing the two as
  // written would fail.
  EXPECT_TRUE(IsBundlePage("file://" + resources + "/ResultTemplate.html", root + "/bundle"));
}

TEST(BridgeValues, AreKeptBoundedAndSurviveALaunch) {
  // Declared outside the inner block so that it outlives the first CPageValues. Leaving the block
  // stands for quitting the application, and only what reached the defaults is there for the
  // second object.
  platform::CMemoryDefaults defaults;
  {
    CPageValues values(defaults);
    EXPECT_TRUE(values.Set("a", "1"));
    EXPECT_EQ(values.Get("a"), "1");
    EXPECT_EQ(values.Get("never"), std::nullopt);
    // One byte over each limit: a key of 257 bytes, then a value of 4097 bytes. The refused value
    // must leave no entry behind, which the lookup of "b" confirms.
    EXPECT_FALSE(values.Set(std::string(kStoredKeyMaxBytes + 1, 'k'), "v"));
    EXPECT_FALSE(values.Set("b", std::string(kStoredValueMaxBytes + 1, 'v')));
    EXPECT_EQ(values.Get("b"), std::nullopt);
    // "a" already takes one place, so the loop starts at 1 and adds k1 to k255, which makes 256
    // keys. The next new key is then the first one over the limit.
    for (size_t i = 1; i < kStoredKeysMax; ++i) EXPECT_TRUE(values.Set("k" + std::to_string(i), "v"));
    EXPECT_FALSE(values.Set("one too many", "v"));
    EXPECT_TRUE(values.Set("a", "2"));  // a key already kept may change
  }
  CPageValues relaunched(defaults);
  EXPECT_EQ(relaunched.Get("a"), "2");
  EXPECT_EQ(relaunched.Get("one too many"), std::nullopt);
  // Keys and values alternate in the flat list, so 256 pairs give 512 strings.
  EXPECT_EQ(relaunched.Flattened().size(), 2 * kStoredKeysMax);
}

TEST(BridgeLog, LinesAreBoundedAndControlCharactersEscaped) {
  EXPECT_EQ(PageLogLine("hello"), "JS: hello");
  EXPECT_EQ(PageLogLine("two\nlines\x1b[31m"), "JS: two\\x0alines\\x1b[31m");
  const std::string longLine = PageLogLine(std::string(5000, 'x'));
  // The limit covers the prefix too: 4 bytes of "JS: " and 1020 of the 5000 x's make 1024.
  EXPECT_EQ(longLine.size(), kLogLineMaxBytes);
  // Cut on a character boundary.
  std::string accents;
  for (int i = 0; i < 1000; ++i) accents += "\u00e9";
  const std::string cut = PageLogLine(accents);
  EXPECT_LE(cut.size(), kLogLineMaxBytes);
  // Each accented letter is two bytes in UTF-8, so the text after the four-byte prefix must have
  // an even length; an odd one would mean half a letter at the end.
  EXPECT_EQ((cut.size() - 4) % 2, 0u);
}

// Requests kept for the test to answer; a cancelled one is marked.
class CHeldHttpClient final : public platform::IHttpClient {
public:
  // Shared between the client's list and the transfer given to the bridge, so a test can still
  // read the request and its cancelled mark after the bridge has dropped the transfer.
  struct SHeld {
    platform::SHttpRequest request;
    platform::HttpCompletion completion;
    bool cancelled = false;
  };
  class CTransfer final : public platform::IHttpTransfer {
  public:
    explicit CTransfer(std::shared_ptr<SHeld> held) : m_held(std::move(held)) {}
    // Only sets the mark. The completion stays stored, and Finish is what keeps it from being
    // called.
    void Cancel() override { m_held->cancelled = true; }

  private:
    std::shared_ptr<SHeld> m_held;
  };
  std::unique_ptr<platform::IHttpTransfer> Post(const platform::SHttpRequest& request, platform::CRunLoop&,
                                                platform::HttpCompletion completion) override {
    // Nothing is sent and the completion is not called here, so a request stays running for as
    // long as the test wants. An index in held is the order in which the bridge posted.
    held.push_back(std::make_shared<SHeld>(SHeld{request, std::move(completion)}));
    return std::make_unique<CTransfer>(held.back());
  }
  // Answers the request as the client does: never once cancelled.
  void Finish(size_t index, const std::optional<std::string>& body) {
    if (!held[index]->cancelled) held[index]->completion(body);
  }
  std::vector<std::shared_ptr<SHeld>> held;
};

class ScriptBridgeFixture : public ::testing::Test {
protected:
  // Builds a folder with one page inside the resources and one outside, then a bridge wired to the
  // fakes. The process number in the path keeps test processes that run at the same time out of
  // each other's files.
  ScriptBridgeFixture() {
    root = ::testing::TempDir() + "/script_bridge_" + std::to_string(::getpid());
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/resources").c_str(), 0700);
    std::ofstream(root + "/resources/ResultTemplate.html") << "<html></html>";
    std::ofstream(root + "/outside.html") << "<html></html>";
    bundlePage = "file://" + root + "/resources/ResultTemplate.html";
    // correctSpelling, translateWord and loading are left empty. Calling an empty std::function
    // throws, so the requests in these tests also need the bridge to do without loading.
    SScriptBridgeSetup setup;
    setup.view = &view;
    setup.defaults = &defaults;
    setup.http = &http;
    setup.loop = loop.get();
    setup.resourceFolder = root + "/resources";
    setup.resourceHosts = {"127.0.0.1", "service.example"};
    // Writes text and both numbers into the body, as in "house/1/2", so a test can see that the
    // arguments arrived in order and were parsed. It leaves get at its default, which tells a
    // translation from a LoadResource request.
    setup.fullText = [](const std::string& text, int32_t source, int32_t target) {
      platform::SHttpRequest request;
      request.url = "https://service.example/lookup";
      request.body = text + "/" + std::to_string(source) + "/" + std::to_string(target);
      return std::optional<platform::SHttpRequest>(request);
    };
    setup.status = [this](const std::string& title, const std::string& address) { statuses.push_back(title + " " + address); };
    setup.purgeCaches = [this]() { ++purges; };
    setup.valuesChanged = [this]() { ++valuesChanged; };
    setup.log = [this](const std::string& line) { lines.push_back(line); };
    bridge = std::make_unique<CScriptBridge>(std::move(setup));
  }
  // Encodes and posts as the bundle page, so each call also passes through the page check and the
  // decoder.
  void Send(const std::string& method, const std::vector<std::string>& arguments, int64_t id = 1) {
    bridge->Receive(bundlePage, EncodeBridgeMessage(SBridgeMessage{id, method, arguments}));
  }
  void RunPosted() {
    // Repeats until a pass handles nothing, so work posted by other posted work is run as well.
    // The zero timeout keeps it from waiting on an empty loop.
    while (loop->RunOnce(0) > 0) {
    }
  }

  std::string root, bundlePage;
  platform::CFakeWebView view;
  platform::CMemoryDefaults defaults;
  CHeldHttpClient http;
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  std::vector<std::string> statuses, lines;
  int purges = 0, valuesChanged = 0;
  // Declared last and so destroyed first: the bridge holds pointers to view, defaults, http and
  // loop, and its callbacks write to the members above.
  std::unique_ptr<CScriptBridge> bridge;
};

TEST_F(ScriptBridgeFixture, OnlyTheRunningRequestAnswers) {
  Send("LoadResource", {"http://127.0.0.1:8080/one"}, 1);
  Send("LoadResource", {"http://127.0.0.1:8080/two"}, 2);
  ASSERT_EQ(http.held.size(), 2u);
  // Starting the second request cancels the first, so finishing request 0 below reaches no
  // completion and only id 2 is answered.
  EXPECT_TRUE(http.held[0]->cancelled);
  EXPECT_TRUE(http.held[0]->request.get);
  EXPECT_EQ(http.held[1]->request.url, "http://127.0.0.1:8080/two");
  http.Finish(0, std::string("one"));
  http.Finish(1, std::string("two"));
  ASSERT_EQ(view.Calls().size(), 1u);
  // The arguments are the id, whether the request completed, whether there is text, the text
  // itself, and a last number that is 0 after success and -1 after failure. A failed request
  // carries its description as the text.
  EXPECT_EQ(view.Calls()[0], std::string(kBridgeAnswerFunction) + "(2,1,1,'two',0)");

  // A resource asked for during a translation cancels it.
  Send("DoFullTranslate", {"house", "1", "2"}, 3);
  ASSERT_EQ(http.held.size(), 3u);
  EXPECT_FALSE(http.held[2]->request.get);
  EXPECT_EQ(http.held[2]->request.body, "house/1/2");
  Send("LoadResource", {"https://service.example/three"}, 4);
  http.Finish(2, std::string("maison"));
  // No body stands for a failed request. The answer still comes, under id 4, and leaves the bridge
  // idle.
  http.Finish(3, std::nullopt);
  ASSERT_EQ(view.Calls().size(), 2u);
  EXPECT_EQ(view.Calls()[1], std::string(kBridgeAnswerFunction) + "(4,0,1,'The request failed',-1)");
  EXPECT_FALSE(bridge->Running());

  // Text that is not UTF-8 arrives as no text.
  Send("DoFullTranslate", {"house", "1", "2"}, 5);
  http.Finish(4, std::string("\xff\xfe"));
  // The request itself completed, so the second argument stays 1; the 0 after it tells the page
  // that the empty string is not a real reply.
  EXPECT_EQ(view.Calls().back(), std::string(kBridgeAnswerFunction) + "(5,1,0,'',0)");
}

TEST_F(ScriptBridgeFixture, RefusedRequestsFailWithoutReachingTheNetwork) {
  // The third address names an allowed host and is refused for its user name alone. The second has
  // a good scheme but a host outside the list, and the others fail by scheme.
  for (const char* address : {"file:///etc/passwd", "http://elsewhere.example/", "http://user@127.0.0.1/",
                              "ftp://127.0.0.1/x", "javascript:alert(1)"}) {
    SCOPED_TRACE(address);
    Send("LoadResource", {address}, 7);
    RunPosted();
    EXPECT_EQ(view.Calls().back(), std::string(kBridgeAnswerFunction) +
                                       "(7,0,1,'The address is not one this application loads',-1)");
  }
  EXPECT_TRUE(http.held.empty());
  // A refusal replaced by a later request answers nothing.
  const size_t answered = view.Calls().size();
  Send("LoadResource", {"file:///etc/passwd"}, 8);
  Send("LoadResource", {"http://127.0.0.1/ok"}, 9);
  RunPosted();
  EXPECT_EQ(view.Calls().size(), answered);
  // A translation with language numbers that are not numbers.
  Send("DoFullTranslate", {"house", "one", "2"}, 10);
  RunPosted();
  EXPECT_EQ(view.Calls().back(), std::string(kBridgeAnswerFunction) + "(10,0,1,'No translation service',-1)");
}

TEST_F(ScriptBridgeFixture, PagesOutsideTheResourcesChangeNothing) {
  // The empty address is what the bridge sees while a new page is loading, before its address is
  // committed. It has to be refused like a foreign page.
  for (const std::string& page : {"file://" + root + "/outside.html", std::string("http://127.0.0.1:8080/page.html"),
                                  std::string("https://example.org/"), std::string()}) {
    for (const auto& [method, arguments] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"SetKey", {"stolen", "1"}},
                                                                       {"TvoVersion", {"9"}},
                                                                       {"TvoCookie", {"c"}},
                                                                       {"Status", {"t", "https://example.org/"}},
                                                                       {"LoadResource", {"http://127.0.0.1/x"}}}) {
      bridge->Receive(page, EncodeBridgeMessage(SBridgeMessage{1, method, arguments}));
    }
  }
  // Runs anything the refused messages might have posted, so that the checks below would see a
  // late answer.
  RunPosted();
  EXPECT_EQ(defaults.Get("Javascript"), nullptr);
  EXPECT_EQ(defaults.Get(kPageVersionKey), nullptr);
  EXPECT_EQ(defaults.Get("Cookie"), nullptr);
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(http.held.empty());
  EXPECT_TRUE(view.Calls().empty());
  // Four pages times five methods: each refused message writes exactly one line.
  EXPECT_EQ(lines.size(), 20u);
}

TEST_F(ScriptBridgeFixture, KeepsValuesVersionCookieAndStatus) {
  Send("SetKey", {"a", "1"});
  EXPECT_EQ(bridge->Values().Get("a"), "1");
  EXPECT_EQ(valuesChanged, 1);
  Send("SetKey", {"b", std::string(kStoredValueMaxBytes + 1, 'v')});
  // A refused value must not announce a change, so the count stays at 1.
  EXPECT_EQ(valuesChanged, 1);

  Send("TvoVersion", {"7"});
  Send("TvoVersion", {"7"});
  Send("TvoVersion", {"7x"});
  // Only a change of version empties the caches. The second "7" equals the stored number and "7x"
  // is not a whole number, so three messages give one purge; "8" then gives the second.
  EXPECT_EQ(purges, 1);
  EXPECT_EQ(defaults.GetInteger(kPageVersionKey), 7);
  Send("TvoVersion", {"8"});
  EXPECT_EQ(purges, 2);

  Send("TvoCookie", {"c1"});
  EXPECT_EQ(defaults.GetString("Cookie"), "c1");
  Send("TvoCookie", {std::string(kStoredValueMaxBytes + 1, 'c')});
  // A cookie over the limit is dropped whole, not cut, and the earlier one stays.
  EXPECT_EQ(defaults.GetString("Cookie"), "c1");

  Send("Status", {"Read more", "https://example.org/more"});
  Send("Status", {"Mail", "mailto:someone@example.org"});
  Send("Status", {"Bad", "javascript:alert(1)"});
  Send("Status", {"Bad", "file:///etc/passwd"});
  // The link button accepts mailto, which LoadResource does not, and is not bound to the host
  // list.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Read more https://example.org/more", "Mail mailto:someone@example.org"}));

  // Drops whatever the messages above logged, so the comparison sees this one line alone.
  lines.clear();
  Send("TvoLog", {"one\ntwo"});
  EXPECT_EQ(lines, std::vector<std::string>{"JS: one\\x0atwo"});
}

TEST(BridgePageScript, DefinesTheGlobalsAsWrittenAndEmbedsValuesAsText) {
  const std::string script = BridgePageScript({"a", "1", "quote", "\"];alert(1);//\u2028</script>"});
  // Matched as exact text, including the space after each opening bracket and the line end.
  // DoFullTranslate takes a fourth parameter here, although a message for it carries three
  // arguments.
  for (const char* global : {"var TvoLog=function( a){return window.objc.TvoLog( a)}\n",
                             "var SetKey=function( a,b){return window.objc.SetKey( a,b)}\n",
                             "var DoFullTranslate=function( a,b,c,d){return window.objc.DoFullTranslate( a,b,c,d)}\n"}) {
    EXPECT_NE(script.find(global), std::string::npos) << global;
  }
  // The quote in the value must come out escaped, or it would end the string and let alert(1) run
  // as code. U+2028 is written as an escape because older JavaScript treats it as a line end
  // inside a string.
  EXPECT_NE(script.find("[\"a\",\"1\",\"quote\",\"\\\"];alert(1);//\\u2028</script>\"]"), std::string::npos);
  EXPECT_EQ(script.find("@"), std::string::npos);
}

TEST(BridgeResourceHosts, AreTheWebHostsOfTheAddressTable) {
  platform::CPlistValue table = platform::CPlistValue::Dict();
  table.Set("BIS", platform::CPlistValue::String("http://127.0.0.1:5000/lookup"));
  table.Set("UPDATE", platform::CPlistValue::String("https://Updates.Example/check"));
  table.Set("GLOSSARIES", platform::CPlistValue::String("https://updates.example/list"));
  table.Set("WELCOME", platform::CPlistValue::String(""));
  table.Set("SUPPORT", platform::CPlistValue::String("mailto:help@support.example"));
  table.Set("SEARCH_WEB", platform::CPlistValue::String("file:///etc/"));
  const std::vector<std::string> hosts = ResourceHosts(table);
  // Ports and paths are dropped and hosts put in lower case, so the UPDATE and GLOSSARIES
  // addresses become one entry. The empty, mailto and file addresses add none.
  EXPECT_EQ(hosts, (std::vector<std::string>{"127.0.0.1", "updates.example"}));
  EXPECT_TRUE(AllowedResourceAddress("HTTPS://UPDATES.EXAMPLE:443/page?q=1", hosts));
  // The whole host is compared, not its beginning, so a longer name that starts with an allowed
  // one is refused.
  EXPECT_FALSE(AllowedResourceAddress("https://updates.example.evil/page", hosts));
  EXPECT_FALSE(AllowedResourceAddress("https://evil@updates.example/", hosts));
}

}  // namespace
}  // namespace talvero
