// Query-string requests end to end: a started engine over small glossaries,
// each request through the hosts' request context and the facade.

#include "engine/foundation/strings/code_page.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/web/get_file_processor.h"
#include "engine/server/web/url_check_settings.h"
#include "engine/server/web/url_translation_replier.h"
#include "engine/server/web/web_codes.h"
#include "engine/server/web/web_test_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

namespace web_pages_test {

using WebTesting::CRecordingSink;
using WebTesting::SWebEngine;

using WebTesting::ParsesAsXml;

// The terms of a page, in order.
std::vector<std::string> TermsOf(const std::string& body) {
  std::vector<std::string> terms;
  const std::string open = "<tvo:Term>";
  // The search resumes one character after the last match, so terms that follow each other
  // directly are all found.
  for (size_t at = body.find(open); at != std::string::npos; at = body.find(open, at + 1)) {
    const size_t start = at + open.size();
    // A term ends at the next "<", so "<tvo:Term>hat</tvo:Term>" gives "hat". Entities are
    // returned as they are written in the page.
    terms.push_back(body.substr(start, body.find('<', start) - start));
  }
  return terms;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t at = text.find(open);
  if (at == std::string::npos) return "(absent)";
  const size_t start = at + open.size();
  return text.substr(start, text.find(close, start) - start);
}

class WebPages : public ::testing::Test {
protected:
  // One engine serves the whole suite. A test that changes its templates, settings or counters has
  // to put them back or compare with a value taken beforehand.
  static void SetUpTestSuite() { engine = new SWebEngine("pages"); }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }
  // A fatal failure here keeps the test body from running, so no request is sent to an engine that
  // did not start.
  void SetUp() override { ASSERT_TRUE(engine->started); }
  static SWebEngine* engine;
};
SWebEngine* WebPages::engine = nullptr;

TEST_F(WebPages, FilesComeWithTheirContentType) {
  struct SCase {
    const char* what;
    std::string query;
    int result;
    std::string header;
    std::string body;
  };
  const std::string files = std::string("rt=GetFile&uri=") + WebTesting::kFilesURI;
  // Failed requests expect neither header nor body. The icon is the one row whose header starts
  // with the caching lines. A file without a dot leaves the subtype empty, and an extension that
  // has no type of its own is used as the subtype, as in application/bmp. The last row shows that
  // parameter names and the rt value match in any case.
  const SCase cases[] = {
      {"the icon", files + "&type=1&index=11", 0,
       std::string(kPropertyFileCachingLines) + "Content-type: image/x-icon\r\n\r\n", WebTesting::kIconBytes},
      {"an embedded file", files + "&type=0&index=2", 0, "Content-type: text/plain\r\n\r\n", "read me"},
      {"no dot", files + "&type=0&index=0", 0, "Content-type: application/\r\n\r\n", "plain notes"},
      {"an unknown extension", files + "&type=0&index=1", 0, "Content-type: application/bmp\r\n\r\n", "BMpicture"},
      {"type 2", files + "&type=2&index=0", WebCodes::kInternalFileNotFound, "", ""},
      {"no index", files + "&type=1", WebCodes::kInvalidClientRequest, "", ""},
      {"not installed", "rt=GetFile&uri=no!such!one&type=1&index=11", static_cast<int>(0xC0BB0023u), "", ""},
      {"rt in any case", "RT=getfile&URI=" + std::string(WebTesting::kFilesURI) + "&Type=0&Index=2", 0,
       "Content-type: text/plain\r\n\r\n", "read me"},
  };
  for (const SCase& c : cases) {
    CLogLines log;
    CRecordingSink sink;
    EXPECT_EQ(engine->Run(c.query, sink), c.result) << c.what;
    EXPECT_EQ(sink.Header(), c.header) << c.what;
    EXPECT_EQ(sink.Body(), c.body) << c.what;
    if (c.result == WebCodes::kInternalFileNotFound) {
      EXPECT_FALSE(log.Find(L"The requested glossary internal file was not found.").empty());
    }
  }
}

TEST(GetFileContentType, GlossaryExtensionsNeverWriteAHeaderLine) {
  // With every collaborator null, the type has to be worked out from the extension alone.
  CGetFileProcessor processor(nullptr, nullptr, nullptr, nullptr, nullptr);
  struct SCase {
    const char* extension;
    const char* type;
  };
  // Letters and "+" are carried over after the dot. A space, a line break or an overlong extension
  // gives application/octet-stream instead; a line break copied into the type would end the header
  // line and turn "Set-Cookie: x" into a header of its own.
  const SCase cases[] = {
      {"", "application/"},
      {".bmp", "application/bmp"},
      {".svg+xml", "application/svg+xml"},
      {".a\r\nSet-Cookie: x", "application/octet-stream"},
      {".a b", "application/octet-stream"},
      {".aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "application/octet-stream"},
  };
  for (const SCase& c : cases) EXPECT_EQ(processor.GetContentType(c.extension), c.type) << c.extension;
}

TEST_F(WebPages, AGlossaryPageListsTheTermsOfALetter) {
  CRecordingSink sink;
  const std::string query = std::string("rt=gp&uri=") + WebTesting::kFrenchURI +
                            "&cinitial=h&pagesize=20&gpurl=http://x/gp?a=1%26b=2&id=7";
  ASSERT_EQ(engine->Run(query, sink), 0);
  EXPECT_EQ(sink.Header(), s_szHttpXMLHeader);
  const std::string body = sink.Body();
  EXPECT_TRUE(ParsesAsXml(body)) << body;
  // Found at position 0, so the declaration, the root element and its first two children are fixed
  // in order and spacing.
  EXPECT_EQ(body.find("<?xml version='1.0' encoding='UTF-8'?>\n<tvo:GlossaryPageReply "
                      "xmlns:tvo='urn:schemas-talvero-com:tvo'>\n    <tvo:BaseTemplatesURL>http://127.0.0.1:8080/xsl/"
                      "</tvo:BaseTemplatesURL>\n    <tvo:GlossaryPageURL>http://x/gp?a=1&amp;b=2</tvo:GlossaryPageURL>"),
            0u)
      << body;
  EXPECT_EQ(TermsOf(body), (std::vector<std::string>{"hat", "house"}));
  EXPECT_NE(body.find("tvo:id"), std::string::npos);
}

TEST_F(WebPages, WordsPagesMergeSeveralGlossaries) {
  // The uris parameter takes several identifiers separated by commas.
  const std::string both = std::string("rt=gp&uris=") + WebTesting::kFrenchURI + "," + WebTesting::kGermanURI;
  struct SCase {
    const char* what;
    std::string query;
    std::vector<std::string> terms;
    std::string letter;
    std::string page;
    std::string pages;
  };
  // The two glossaries have five different terms under m, so a page size of 2 gives three pages of
  // 2, 2 and 1 terms. Page 3 holds only "mouse", and page 4 is empty but keeps its number. Pages
  // below 1 become page 1. The huge page number is the largest 32-bit one: multiplied by the page
  // size in 32 bits it would overflow. A page size of 0 or less means no pages, not a division by
  // zero.
  const SCase cases[] = {
      {"shared terms once, sorted", both + "&cinitial=m", {"map", "mat", "milk", "moon", "mouse"}, "m", "1", "1"},
      {"page 3 of 2 each", both + "&cinitial=m&pagesize=2&cpage=3", {"mouse"}, "m", "3", "3"},
      {"past the last page", both + "&cinitial=m&pagesize=2&cpage=4", {}, "m", "4", "3"},
      {"page 0 is page 1", both + "&cinitial=m&pagesize=2&cpage=0", {"map", "mat"}, "m", "1", "3"},
      {"negative page is page 1", both + "&cinitial=m&pagesize=2&cpage=-5", {"map", "mat"}, "m", "1", "3"},
      {"huge page", both + "&cinitial=m&pagesize=2&cpage=2147483647", {}, "m", "2147483647", "3"},
      {"page size 0", both + "&cinitial=m&pagesize=0", {}, "m", "1", "0"},
      {"negative page size", both + "&cinitial=m&pagesize=-3", {}, "m", "1", "0"},
      {"the first glossary's letter decides", both, {"hat", "hello", "house"}, "h", "1", "1"},
  };
  for (const SCase& c : cases) {
    CRecordingSink sink;
    ASSERT_EQ(engine->Run(c.query, sink), 0) << c.what;
    const std::string body = sink.Body();
    EXPECT_TRUE(ParsesAsXml(body)) << c.what << body;
    EXPECT_EQ(TermsOf(body), c.terms) << c.what << "\n" << body;
    // The three attributes are compared as one string, so their order and spacing count as well.
    EXPECT_NE(body.find("tvo:Letter=\"" + c.letter + "\" tvo:CurrentPageNumber=\"" + c.page +
                        "\" tvo:NumberOfPages=\"" + c.pages + "\""),
              std::string::npos)
        << c.what << "\n"
        << body;
  }
}

TEST_F(WebPages, GlossaryPageRequestsWithoutAGlossaryGetTheEmptyReply) {
  struct SCase {
    const char* what;
    std::string query;
    int result;
  };
  // One glossary that is not installed fails the whole list, even though the French one in front
  // of it is there.
  const SCase cases[] = {
      {"no uri and no uris", "rt=gp&cinitial=a", WebCodes::kInvalidClientRequest},
      {"not installed", "rt=gp&uri=no!such!one", static_cast<int>(0xC0BB0023u)},
      {"one of the list not installed", std::string("rt=gp&uris=") + WebTesting::kFrenchURI + ",no!such!one",
       static_cast<int>(0xC0BB0023u)},
  };
  for (const SCase& c : cases) {
    CRecordingSink sink;
    // The error code goes to the host, while the client still gets a well-formed empty page with a
    // header.
    EXPECT_EQ(engine->Run(c.query, sink), c.result) << c.what;
    EXPECT_EQ(sink.Header(), s_szHttpHtmlHeader) << c.what;
    EXPECT_EQ(sink.Body(), "<div></div>") << c.what;
  }
}

TEST_F(WebPages, ABareIdentifierIsLookedUpBehindTwoMarks) {
  CRecordingSink sink;
  // This identifier holds no "!" at all, unlike the three-part ones such as sample!eng-fra!web,
  // and still has to find its glossary.
  ASSERT_EQ(engine->Run("rt=gp&uri=bare-eng&cinitial=b", sink), 0);
  EXPECT_EQ(TermsOf(sink.Body()), (std::vector<std::string>{"bread"}));
}

TEST_F(WebPages, AutoCompleteOnlyForOne) {
  const std::string base = std::string("rt=gp&uri=") + WebTesting::kFrenchURI + "&cinitial=mo&auto=";
  // An auto-complete page has no place among the letter's pages.
  CRecordingSink on;
  ASSERT_EQ(engine->Run(base + "1", on), 0);
  EXPECT_NE(on.Body().find("tvo:CurrentPageNumber=\"0\" tvo:NumberOfPages=\"0\""), std::string::npos) << on.Body();
  CRecordingSink off;
  // Any value but "1" is meant to leave auto-complete off, and "true" is the likeliest mistake.
  // The result is then the ordinary page of the letter m, the first character of "mo", so "mat"
  // and "milk" are listed too.
  ASSERT_EQ(engine->Run(base + "true", off), 0);
  EXPECT_EQ(TermsOf(off.Body()), (std::vector<std::string>{"mat", "milk", "mouse"}));
}

// A template that fails: the raw document goes out with the XML header.
class CFailingTemplate : public IBCommonXSL {
public:
  bool Transform(const TVO::BaseString<char>&, TVO::BaseString<char>& output) override {
    // Text left behind by a failed transform; the page must not contain it.
    output = "<html>half</html>";
    return false;
  }
  // The one instance is static, so there is nothing to free.
  void Release() override {}
};

TEST_F(WebPages, AFailedTransformSendsTheDocument) {
  // Static storage keeps the template alive for as long as the server's map may hold its address.
  static CFailingTemplate failing;
  CDisplayTemplatesMap* templates = engine->facade.GetServer().GetDisplayTemplatesMap();
  ASSERT_NE(templates, nullptr);
  templates->RegisterTemplate("glosspage", &failing);
  CLogLines log;
  CRecordingSink sink;
  // No template is called "none", so the lookup logs kNoTemplateFound and falls back to the one
  // registered as "glosspage", which then fails and logs the second code.
  const int result = engine->Run(std::string("rt=gp&uri=") + WebTesting::kFrenchURI + "&cinitial=h&tid=none", sink);
  // Done before the assertion below: a fatal failure leaves the function, and the failing template
  // would stay registered for the tests that follow.
  templates->ReleaseTemplates();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(sink.Header(), s_szHttpXMLHeader);
  EXPECT_TRUE(ParsesAsXml(sink.Body()));
  EXPECT_EQ(log.Codes({WebCodes::kNoTemplateFound, WebCodes::kTransformFailure}),
            (std::vector<int>{WebCodes::kNoTemplateFound, WebCodes::kTransformFailure}));
}

TEST_F(WebPages, PageTranslationsAreChecked) {
  // The URL has an "=" of its own, so a parameter has to be split at its first "=" for the check
  // value to agree.
  const std::string url = "http://example.org/page?x=1";
  // Computed with the seed in force and written in decimal, the form in which lv is read. The
  // value is signed, so the text may start with a minus.
  const std::string lv = std::to_string(ComputeURLCheckValue(url));
  struct SCase {
    const char* what;
    std::string query;
    int result;
    std::string body;
  };
  // The rows cover the different exits of the replier. Equal languages end the request after the
  // header, with no body. A missing tl is not equal to "en", so that request gets as far as the
  // provider. An empty Url needs no lv. The file: URL carries a correct lv and is still refused
  // for its scheme, which shows that the two tests are independent.
  const SCase cases[] = {
      {"no lv", "rt=transurl&Url=" + url + "&sl=en&tl=fr", WebCodes::kRequestValidationFailed, kNotAuthorizedPage},
      {"a wrong lv", "rt=transurl&Url=" + url + "&sl=en&tl=fr&lv=1", WebCodes::kRequestValidationFailed,
       kNotAuthorizedPage},
      {"the right lv", "rt=transurl&Url=" + url + "&sl=en&tl=fr&lv=" + lv, WebCodes::kNoTranslationProvider,
       "<html><body>Error Translating URL - 0xc0b600ea</body></html>"},
      {"equal languages", "rt=transurl&Url=" + url + "&sl=en&tl=en&lv=" + lv, WebCodes::kSameLanguages, ""},
      {"tl absent", "rt=transurl&Url=" + url + "&sl=en&lv=" + lv, WebCodes::kNoTranslationProvider,
       "<html><body>Error Translating URL - 0xc0b600ea</body></html>"},
      {"empty Url", "rt=transurl&Url=&sl=en&tl=fr", WebCodes::kNoTranslationProvider,
       "<html><body>Error Translating URL - 0xc0b600ea</body></html>"},
      {"another scheme", "rt=transurl&Url=file:///etc/passwd&sl=en&tl=fr&lv=" +
                             std::to_string(ComputeURLCheckValue("file:///etc/passwd")),
       WebCodes::kInvalidClientRequest, "<html><body>Error Translating URL - 0xc0b60095</body></html>"},
  };
  for (const SCase& c : cases) {
    CLogLines log;
    CRecordingSink sink;
    EXPECT_EQ(engine->Run(c.query, sink), c.result) << c.what;
    EXPECT_EQ(sink.Header(), s_szHttpHtmlHeader) << c.what;
    EXPECT_EQ(sink.Body(), c.body) << c.what;
    if (c.result == WebCodes::kRequestValidationFailed) {
      // The parentheses hold the client's address and the second argument of the message, which
      // the check leaves empty.
      EXPECT_FALSE(log.Find(L"validation failed (192.0.2.7, )").empty()) << c.what;
    }
  }
}

TEST_F(WebPages, TheBypassIsAcceptedOnlyWhenTheHostSetsOne) {
  // 77 is not the check value of this URL, so it can pass only as the bypass.
  const std::string query = "rt=transurl&Url=http://example.org/&sl=en&tl=fr&lv=77";
  CRecordingSink without;
  EXPECT_EQ(engine->Run(query, without), WebCodes::kRequestValidationFailed);
  SetURLCheckSettings(kDefaultURLCheckSeed, 77);
  CRecordingSink with;
  const int result = engine->Run(query, with);
  // The settings are process-wide. Left in place, the bypass would let lv=77 through in later
  // tests too.
  SetURLCheckSettings(kDefaultURLCheckSeed, std::nullopt);
  EXPECT_EQ(result, WebCodes::kNoTranslationProvider);
}

TEST_F(WebPages, UnknownTypesAndRefusedAdministrationSendNothing) {
  struct SCase {
    const char* what;
    std::string query;
    bool logged;
  };
  // The administrative types are refused while the host has not turned
  // administration on.
  const SCase cases[] = {
      {"no rt", "uri=x", false},           {"unknown", "rt=nope", false},  {"ig", "rt=ig&path=/tmp/x", true},
      {"bcm", "rt=bcm", true},             {"lcm", "rt=lcm", true},       {"did", "rt=did", true},
      {"im", "rt=im", true},
  };
  // Unknown and refused types return the same code and send nothing, not even a header. The log
  // line is what tells them apart, so it must be present for the refused types and absent for the
  // others.
  for (const SCase& c : cases) {
    CLogLines log;
    CRecordingSink sink;
    EXPECT_EQ(engine->Run(c.query, sink), WebCodes::kInvalidClientRequest) << c.what;
    EXPECT_TRUE(sink.headers.empty() && sink.bodies.empty()) << c.what;
    EXPECT_EQ(log.Find(L"has not turned administration on").empty(), !c.logged) << c.what;
  }
}

TEST_F(WebPages, ServingTimesAreRecordedUnderTheRequestType) {
  CServingTimes* times = engine->facade.GetServer().GetServingTimes();
  ASSERT_NE(times, nullptr);
  // The engine is shared with the other tests, so the counts are compared with those from before
  // the two requests.
  const auto pagesBefore = times->GetRequest(kRequestWebGlossaryPageIndex).count;
  const auto unknownBefore = times->GetRequest(kRequestUnknown).count;
  CRecordingSink page;
  engine->Run(std::string("rt=gp&uri=") + WebTesting::kFrenchURI, page);
  CRecordingSink translation;
  // The handler of page translations sets no request type, which is why its time is expected under
  // kRequestUnknown.
  engine->Run("rt=transurl&Url=&sl=en&tl=fr", translation);
  EXPECT_EQ(times->GetRequest(kRequestWebGlossaryPageIndex).count, pagesBefore + 1);
  EXPECT_EQ(times->GetRequest(kRequestUnknown).count, unknownBefore + 1);
}

TEST(WebInstallationController, WritesParticularsAndOneDotPerPercent) {
  CRecordingSink sink;
  CQueryRequestContext context({}, &sink);
  ASSERT_TRUE(context.Init("", ""));
  CWebRequestGlossaryInstallationController controller(&context);
  // Without a total there is no percentage to work out; the call succeeds and writes nothing.
  EXPECT_EQ(controller.NotifyProgress(500), 0);  // no total yet
  EXPECT_EQ(controller.InitProgressBar(1000), 0);
  // Of 1000, the values 0 and 5 are 0 percent, 10 is 1 percent and writes a dot, and 15 is still 1
  // percent and writes none.
  for (int progress : {0, 5, 10, 15}) EXPECT_EQ(controller.NotifyProgress(progress), 0);
  EXPECT_EQ(sink.Body(), ".");
  // The jump from 1 to 100 percent adds a single dot: what counts is that the percentage has
  // changed, not by how much.
  EXPECT_EQ(controller.NotifyProgress(1000), 0);
  EXPECT_EQ(sink.Body(), "..");
  // From here on sends fail. The next progress call reports that as an abort, which is how a lost
  // client stops an installation.
  sink.failSends = true;
  EXPECT_EQ(controller.NotifyProgress(500), WebCodes::kInstallationAborted);
  EXPECT_EQ(controller.TerminateInstallation(-1), 0);
}

}  // namespace web_pages_test

namespace web_install_test {

using WebTesting::CRecordingSink;
using WebTesting::SWebEngine;

struct SInstallRun {
  int result = 0;
  std::string page;
  std::vector<TVO::BaseString<char>> installed;
};

// Installs a compiled glossary from outside the glossaries folder with the
// controller writing into the page, the way an "ig" request does.
SInstallRun InstallThroughPage(SWebEngine& engine, const std::string& path, bool failSends) {
  CRecordingSink sink;
  // Set before the installation starts, so the controller's first write already fails.
  sink.failSends = failSends;
  CQueryRequestContext context({}, &sink);
  EXPECT_TRUE(context.Init("", ""));
  CWebRequestGlossaryInstallationController controller(&context);
  CLookupFilesReference* map = engine.facade.GetServer().GetLookupFilesReference();
  CSimpleTransContext transaction;
  TVO::BaseString<char> uri;
  TVO::BaseString<wchar_t> title, headers, installedPath;
  bool online = false, update = false;
  SInstallRun run;
  // 260 is the option value that the handler of "ig" requests passes as well.
  run.result = map->InstallGlossary(&transaction, WideFromUtf8(path), uri, title, headers, installedPath, online,
                                    update, 260, &controller);
  run.page = sink.Body();
  run.installed = map->GetInstalledURIs();
  return run;
}

TEST(WebInstallation, AFailingSendStopsTheInstallationAndNothingIsLost) {
  // This test has an engine of its own, because the installation adds a glossary for good.
  SWebEngine engine("install");
  ASSERT_TRUE(engine.started);
  // The angle brackets in the file name and the ampersand in the URI show up in the page, where
  // they have to be escaped.
  const std::string input = engine.folder + "new <glossary>.tvd";
  ASSERT_TRUE(ServerTesting::WriteSmallGlossary(input, "sample!new&<one>!web", WebTesting::LanguageNumber(L"fr"),
                                                WebTesting::Terms({"new"})));
  const auto before = engine.facade.GetServer().GetLookupFilesReference()->GetInstalledURIs();

  // The same input is installed twice. The second run can succeed only if the aborted one left the
  // input file in place and registered nothing.
  const SInstallRun refused = InstallThroughPage(engine, input, true);
  EXPECT_EQ(refused.result, WebCodes::kInstallationAborted);
  EXPECT_EQ(refused.installed, before);

  const SInstallRun done = InstallThroughPage(engine, input, false);
  ASSERT_EQ(done.result, 0);
  EXPECT_EQ(done.installed.size(), before.size() + 1);
  // The particulars are page text: what the glossary says is escaped.
  EXPECT_NE(done.page.find("<br><b>File path:</b> "), std::string::npos) << done.page;
  EXPECT_NE(done.page.find("new &lt;glossary&gt;.tvd<br><b>URI:</b> sample!new&amp;&lt;one&gt;!web<br><b>Title:</b> "
                           "Small glossary<br><b>Source Language:</b> English<br><b>Target Language:</b> French<br>"),
            std::string::npos)
      << done.page;
  // The dots follow the last "<br>", whose 4 characters are taken off. A page of 30 characters
  // with that tag at 20 has 30 - 20 - 4 = 6 dots.
  const size_t dots = done.page.size() - done.page.rfind("<br>") - 4;
  EXPECT_GT(dots, 0u);
  EXPECT_LE(dots, 100u);
  // Nothing but dots may follow the particulars.
  EXPECT_EQ(done.page.substr(done.page.size() - dots), std::string(dots, '.'));
}

}  // namespace web_install_test
