/*
 * Drives the translator through whole lookups with fakes around it: a map of page resources,
 * defaults in memory, a web view that records what it is given, and an HTTP client whose replies
 * the test releases by hand. A test starts a lookup with TranslateText, then plays the two sources
 * itself, the offline one by calling ReceiveTranslations and the online one through Finish, so it
 * decides which arrives first. The outcome is read back from the view's "results" and "fullText"
 * elements and the translator's own state. The remaining tests decode the posted form, or call the
 * free functions that build identifiers, requests and search addresses.
 */
#include "app/core/translator.h"

#include "app/core/app_log.h"
#include "app/core/testing/map_resources.h"
#include "app/core/utilities.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace talvero {
namespace {

using platform::CPlistValue;

// Transfers the test completes by hand.
class CManualHttp : public platform::IHttpClient {
public:
  // The completion is kept instead of being run, so a lookup stays in its loading state until
  // Finish is called. Cancel only sets a flag, which Finish checks.
  struct STransfer : platform::IHttpTransfer {
    platform::HttpCompletion completion;
    bool cancelled = false;
    void Cancel() override { cancelled = true; }
  };
  // Grows by one with each Post and is never emptied, so back() is the newest query and the size
  // shows whether a lookup asked the service at all.
  std::vector<platform::SHttpRequest> requests;
  // Not owned: Post hands the transfer to its caller, so this pointer is good only as long as the
  // caller keeps that transfer.
  STransfer* last = nullptr;
  std::unique_ptr<platform::IHttpTransfer> Post(const platform::SHttpRequest& request, platform::CRunLoop&,
                                                platform::HttpCompletion completion) override {
    requests.push_back(request);
    auto transfer = std::make_unique<STransfer>();
    transfer->completion = std::move(completion);
    last = transfer.get();
    return transfer;
  }
  // Passes nullopt on as a query that brought no reply. A cancelled transfer stays silent, so a
  // reply cannot reach a lookup that has given its query up.
  void Finish(const std::optional<std::string>& body) {
    if (last != nullptr && !last->cancelled) last->completion(body);
  }
};

// The values are pasted in unescaped, so they must be free of quotes, "<" and "&". The "tvo"
// prefix is not declared here; the text parses only inside Offline or Online, whose root elements
// declare it. The meaning is "m-" and the URI, so one glossary can be told from another in the
// rendered page.
std::string Glossary(const std::string& uri, const std::string& term, int length, bool withDisplay) {
  std::string display = withDisplay ? "<tvo:DisplayText>" + term + "</tvo:DisplayText>" : "";
  return "<tvo:Glossary tvo:URI='" + uri + "'><tvo:GlossaryHeaders><tvo:Title>" + uri +
         "</tvo:Title></tvo:GlossaryHeaders><tvo:Terms><tvo:Term tvo:TermText='" + term + "'><tvo:Meaning>m-" + uri +
         "</tvo:Meaning>" + display + "<tvo:TermLength>" + std::to_string(length) +
         "</tvo:TermLength></tvo:Term></tvo:Terms></tvo:Glossary>";
}

std::string Offline(const std::string& glossaries) {
  return "<tvo:OfflineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>" + glossaries + "</tvo:OfflineReply>";
}

// The headers come before the glossaries in an element of their own; a full-text translation
// travels there, apart from the glossary results.
std::string Online(const std::string& glossaries, const std::string& headers = "") {
  return "<tvo:OnlineReply xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:OnlineReplyHeaders>" + headers +
         "</tvo:OnlineReplyHeaders>" + glossaries + "</tvo:OnlineReply>";
}

// Holds everything a translator points to. The setup carries raw pointers to these members, so a
// translator must not outlive the test body that made it.
class Translator : public ::testing::Test {
protected:
  void SetUp() override {
    // The sink captures this fixture, which is why TearDown has to put the previous one back
    // before the fixture is destroyed.
    m_previousLog = SetAppLogSink([this](const std::string& line) { log.push_back(line); });
    // The process number and the test's name go into the path, so tests running side by side do
    // not share one registry.
    registry = std::make_unique<CGlossaryRegistry>(::testing::TempDir() + "/translator_" + std::to_string(getpid()) +
                                                   "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    resources.texts = {
        {"TranslationReply.xsl",
         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:tvo='urn:schemas-talvero-com:tvo' exclude-result-prefixes='tvo'>"
         "<xsl:template match='/tvo:Glossary'><div class='g'><xsl:value-of select='@tvo:URI'/>:"
         "<xsl:value-of select='.//tvo:Meaning'/></div></xsl:template></xsl:stylesheet>"},
        {"CorrectionReply.xsl",
         "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:tvo='urn:schemas-talvero-com:tvo' exclude-result-prefixes='tvo'>"
         "<xsl:template match='/'><ul><xsl:for-each select='//tvo:Corrections/tvo:Term'><li>"
         "<xsl:value-of select='.'/></li></xsl:for-each></ul></xsl:template></xsl:stylesheet>"},
        {"ResultTemplate.html", "<html><body><div id=\"fullText\"></div><div id=\"results\"></div>"
                                "<img src=\"file:logo.png\"></body></html>"},
        {"CorrectionTemplate.html", "<div class=\"c\">%@</div>"},
        {"ShowSpelling.html", "<a href=\"x?t=%@\">spell</a>"},
        {"NoResults.html", "<p>none</p>"},
    };
    // The setup's server function is left unset, so no lookup here reaches an engine; offline
    // replies have to be supplied by the test.
    setup.registry = registry.get();
    setup.defaults = &defaults;
    setup.resources = &resources;
    setup.view = &view;
    setup.http = &http;
    setup.loop = loop.get();
    // Plain http is accepted here because the address is on this machine. Nothing is sent to it,
    // since the manual client only records requests.
    setup.serviceAddress = "http://127.0.0.1:1/lookup";
    setup.client.interfaceLanguage = "en";
    setup.client.systemVersion = "6.1.0";
    defaults.Set(kMaxResultsKey, CPlistValue::Integer(4));
  }
  void TearDown() override { SetAppLogSink(m_previousLog); }

  // An empty dictionary under one key is enough to count as an installed glossary, and the key
  // returns as "egl" in the query form. A failed assertion leaves only this helper, not the test
  // that called it.
  void InstallOne() {
    CPlistValue value = CPlistValue::Dict();
    value.Set("a!1!x", CPlistValue::Dict());
    ASSERT_TRUE(registry->Write(value));
  }

  // The setup is passed by value, so a change to it, such as another service address, affects only
  // translators made afterwards. What it points to, such as the defaults, stays shared.
  std::shared_ptr<CTranslator> Make() { return CTranslator::Make(setup); }

  std::vector<std::string> log;
  CMapResources resources;
  std::unique_ptr<CGlossaryRegistry> registry;
  platform::CMemoryDefaults defaults;
  platform::CFakeWebView view;
  CManualHttp http;
  // No test runs this loop; replies are delivered by direct calls, and their effects are checked
  // right after the call.
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  STranslatorSetup setup;

private:
  LogSink m_previousLog;
};

TEST_F(Translator, OfflineBeforeOnlineAtEqualLengthAndTheLongestFirst) {
  InstallOne();
  auto translator = Make();
  // Index 8 falls on the "a" of "garden" (the word starts at 7), so that word is looked up and the
  // "!" is left out of the field.
  translator->TranslateText("house, garden!", 8);
  EXPECT_EQ(translator->FieldText(), "garden");
  EXPECT_EQ(view.Loads(), 1);
  EXPECT_EQ(view.LoadedBase(), "file:///res/ResultTemplate.html");
  EXPECT_NE(view.LoadedHtml().find("file:///res/logo.png"), std::string::npos);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_TRUE(translator->Loading());
  // The online reply first: shown at once.
  http.Finish(Online(Glossary("on5", "garden", 5, true) + Glossary("on7", "gardens", 7, true)));
  // Loading follows the online query alone: it ends here although the offline reply is still to
  // come.
  EXPECT_FALSE(translator->Loading());
  EXPECT_NE(view.InnerHtml("results").find("on7"), std::string::npos);
  // Then the offline one, the lookup's last.
  translator->ReceiveTranslations(Offline(Glossary("off5", "garden", 5, true)));
  const std::string html = view.InnerHtml("results");
  const size_t on7 = html.find("on7:m-on7"), off5 = html.find("off5:m-off5"), on5 = html.find("on5:m-on5");
  ASSERT_NE(on7, std::string::npos) << html;
  ASSERT_NE(off5, std::string::npos) << html;
  ASSERT_NE(on5, std::string::npos) << html;
  // Length decides first, 7 before 5. At equal length the offline result leads, even though the
  // online one arrived earlier, so arrival order must not show in the page.
  EXPECT_LT(on7, off5);
  EXPECT_LT(off5, on5);
  // The corrections offer follows, with the field's text escaped.
  EXPECT_NE(html.find("<a href=\"x?t=gardens\">spell</a>"), std::string::npos) << html;
  // The first result's display text took the newest recent search's place.
  EXPECT_EQ(translator->FieldText(), "gardens");
  EXPECT_EQ(translator->RecentSearches(), std::vector<std::string>{"gardens"});
  EXPECT_EQ(view.Title(), "gardens");
  EXPECT_FALSE(view.IsHidden());
}

// A maximum of 2 cuts five fragments to two and 0 leaves none, while 9 exceeds what is there and
// -1 sets no limit, so both show five. The spelling offer is not counted and stays even at 0.
TEST_F(Translator, MaxResultsCutsTheFragments) {
  InstallOne();
  const struct {
    int64_t maximum;
    size_t shown;
  } cases[] = {{2, 2}, {0, 0}, {9, 5}, {-1, 5}};
  for (const auto& c : cases) {
    defaults.Set(kMaxResultsKey, CPlistValue::Integer(c.maximum));
    // With offline only, a single reply completes the lookup, so the page can be checked without
    // finishing a transfer.
    defaults.Set(kOfflineOnlyKey, CPlistValue::Boolean(true));
    // The view is shared by the rounds, so finding 0 fragments after a round with 2 also shows
    // that old results do not linger.
    auto translator = Make();
    translator->TranslateText("mot", 0);
    std::string glossaries;
    for (int i = 0; i < 5; ++i) glossaries += Glossary("g" + std::to_string(i), "mot", 3, true);
    translator->ReceiveTranslations(Offline(glossaries));
    const std::string html = view.InnerHtml("results");
    size_t count = 0;
    for (size_t at = html.find("class=\"g\""); at != std::string::npos; at = html.find("class=\"g\"", at + 1)) ++count;
    EXPECT_EQ(count, c.shown) << c.maximum;
    EXPECT_NE(html.find("spell"), std::string::npos) << c.maximum;
  }
  EXPECT_TRUE(http.requests.empty()) << "an offline-only lookup made a connection";
}

TEST_F(Translator, NothingFoundShowsTheNoResultsPageOrAsksForCorrections) {
  // Nothing installed: the no-results page at once.
  auto translator = Make();
  translator->TranslateText("zzz", 0);
  // One absent reply does not settle the lookup, because the online one may still find something;
  // only the second brings up the no-results page.
  translator->ReceiveTranslations(std::nullopt);
  EXPECT_EQ(view.InnerHtml("results"), "");  // the first reply changes nothing
  http.Finish(std::nullopt);
  EXPECT_EQ(view.InnerHtml("results"), "<p>none</p>");
  // Installed but no engine: corrections cannot be asked, the no-results
  // page shows.
  InstallOne();
  translator->TranslateText("zzz", 0);
  translator->ReceiveTranslations(std::nullopt);
  // A well-formed reply without glossaries counts as nothing found, just like an absent one.
  translator->ReceiveTranslations(Offline(""));
  EXPECT_EQ(view.InnerHtml("results"), "<p>none</p>");
  // Corrections with suggestions, and without.
  translator->ReceiveCorrections(
      "<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Corrections><tvo:Term>garden</tvo:Term>"
      "</tvo:Corrections></tvo:Glossary>");
  // The sheet turns the one suggested term into a list item, and the list then replaces "%@" in
  // the corrections template.
  EXPECT_EQ(view.InnerHtml("results"), "<div class=\"c\"><ul><li>garden</li></ul></div>");
  translator->ReceiveCorrections(std::nullopt);
  EXPECT_EQ(view.InnerHtml("results"), "<p>none</p>");
}

// The meaning holds its tags as escaped text, which the translator turns back into markup for the
// page. The bold tag survives that step, while the event attribute and the script element must be
// gone afterwards.
TEST_F(Translator, EscapedMarkupOfAReplyNeverBecomesScript) {
  defaults.Set(kOfflineOnlyKey, CPlistValue::Boolean(true));
  auto translator = Make();
  translator->TranslateText("x", 0);
  translator->ReceiveTranslations(Offline(
      "<tvo:Glossary tvo:URI='u'><tvo:Terms><tvo:Term><tvo:Meaning>&lt;b&gt;bold&lt;/b&gt;&lt;img src=x "
      "onerror=alert(1)&gt;&lt;script&gt;alert(2)&lt;/script&gt;</tvo:Meaning><tvo:TermLength>1</tvo:TermLength>"
      "</tvo:Term></tvo:Terms></tvo:Glossary>"));
  const std::string html = view.InnerHtml("results");
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  EXPECT_EQ(html.find("onerror"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
}

TEST_F(Translator, AFullTextTranslationFillsItsElementAndCallsThePage) {
  auto translator = Make();
  translator->TranslateText("two words", 0);
  http.Finish(Online(Glossary("on", "two", 3, true),
                     "<tvo:DisplayText>two</tvo:DisplayText><tvo:FreeTextTranslation><tvo:SourceText>deux mots"
                     "</tvo:SourceText><tvo:SourceLanguage>0</tvo:SourceLanguage></tvo:FreeTextTranslation>"));
  // The translated text is taken from the reply's SourceText element, not from a glossary's
  // meaning.
  EXPECT_EQ(view.InnerHtml("fullText"), "deux mots");
  ASSERT_EQ(view.Calls().size(), 1u);
  // The arguments after the element's name are the source and target languages. The reply names
  // only the source, 0, so the target stays at its initial -1.
  EXPECT_EQ(view.Calls()[0], "FTT_InsertFullTextFrame('fullText',0,-1)");
  // The next lookup cancels the running query and empties the page.
  translator->TranslateText("other", 0);
  EXPECT_EQ(view.InnerHtml("results"), "");
  EXPECT_EQ(view.InnerHtml("fullText"), "");
  // The page is emptied in place: the second lookup clears both elements without loading the
  // template again.
  EXPECT_EQ(view.Loads(), 1);
}

TEST_F(Translator, TheOnlineQueryForm) {
  InstallOne();
  CPlistValue languages = CPlistValue::Array();
  // Language 6 is off and must be missing from "tlngs". The other two keep their stored order,
  // giving "1,0" rather than a sorted list.
  for (auto [value, on] : std::vector<std::pair<int, bool>>{{1, true}, {6, false}, {0, true}}) {
    CPlistValue language = CPlistValue::Dict();
    language.Set(kLanguageValue, CPlistValue::Integer(value));
    language.Set(kLanguageOn, CPlistValue::Boolean(on));
    languages.Items().push_back(language);
  }
  defaults.Set(kLanguagesKey, languages);
  // A stored maximum of 0 is sent as "mxr=4", although the same 0 shows no fragments when results
  // are cut for the page.
  defaults.Set(kMaxResultsKey, CPlistValue::Integer(0));
  auto translator = Make();
  translator->TranslateText("house, garden & co+", 8);
  ASSERT_EQ(http.requests.size(), 1u);
  const std::string body = http.requests[0].body;
  ASSERT_EQ(body.rfind("rt=inside&query=", 0), 0u);
  // Skips the 16 characters of "rt=inside&query=", leaving the Base64 text.
  const std::string query = body.substr(16);
  TVO::BaseString<char> decoded;
  // Decoded by the engine's own codec, as a server would.
  ASSERT_GT(Base64Decode(query.c_str(), decoded), 0);
  const std::string pairs = decoded;
  const std::string line = "house, garden & co+";
  // The click index 8 is the starting value, and the length of 19 plus 1 takes in the closing zero
  // byte. Through the signed cast below, a value of 2^31 or more appears as a negative number.
  const uLong crc = crc32(8, reinterpret_cast<const Bytef*>(line.c_str()), static_cast<uInt>(line.size() + 1));
  for (const std::string& expected :
       {std::string("cg=TALVERO"), std::string("tid=xml"), std::string("line=house,%20garden%20%26%20co%2B"),
        std::string("ci=8"), "lv=" + std::to_string(static_cast<int32_t>(crc)), std::string("mxr=4"),
        std::string("egl=a!1!x"), std::string("uil=en"), std::string("osver=6.1.0"), std::string("tlngs=1,0"),
        std::string("ftt=ui")}) {
    // Ampersands around both sides make the match cover a whole pair, so "ci=8" is not found in
    // "ci=80", and the order of the pairs does not matter. The line's own "&" cannot split a pair
    // because it is sent as %26.
    EXPECT_NE(("&" + pairs + "&").find("&" + expected + "&"), std::string::npos) << expected << " in " << pairs;
  }
  // One word: no "ftt"; index 0: "lv" is the plain CRC-32 of line and NUL.
  translator->TranslateText("garden", 0);
  TVO::BaseString<char> single;
  ASSERT_GT(Base64Decode(http.requests.back().body.substr(16).c_str(), single), 0);
  EXPECT_EQ(std::string(single).find("ftt="), std::string::npos);
  // Seven bytes are the six letters of "garden" and the zero byte.
  const uLong plain = crc32(0, reinterpret_cast<const Bytef*>("garden"), 7);
  EXPECT_NE(std::string(single).find("lv=" + std::to_string(static_cast<int32_t>(plain))), std::string::npos);
  // An address that is neither https nor on this machine is never asked.
  setup.serviceAddress = "http://example.org/lookup";
  auto other = Make();
  other->TranslateText("garden", 0);
  // The count stays at the two queries of the first translator.
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(Translator, TheOnlineIdentifierIsRandomAndKept) {
  const uint64_t first = OnlineIdentifier(defaults);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, uint64_t{1} << 48);
  // The second call has to return the stored number; a fresh draw would give the service a new
  // identifier each time.
  EXPECT_EQ(OnlineIdentifier(defaults), first);
  platform::CMemoryDefaults other;
  // Separate defaults draw separately. Equal numbers are possible in principle, with a chance of
  // about one in 2^48.
  EXPECT_NE(OnlineIdentifier(other), first);
}

TEST_F(Translator, TheFullTextRequestAndTheWebSearch) {
  const platform::SHttpRequest request = RequestForFullText("https://s/x", "deux mots", 1, 0, setup.client);
  EXPECT_FALSE(request.useCache);
  TVO::BaseString<char> decoded;
  ASSERT_GT(Base64Decode(request.body.substr(16).c_str(), decoded), 0);
  const std::string pairs = "&" + std::string(decoded) + "&";
  for (const char* expected : {"&tid=xml&", "&ftt=translate&", "&sftt=1&", "&tftt=0&", "&line=deux%20mots&"}) {
    EXPECT_NE(pairs.find(expected), std::string::npos) << expected << " in " << pairs;
  }
  // The window's full-text page: the form of the settings alone, as the
  // service's own page ("mac"), whatever the last line was.
  setup.client.interfaceLanguage = "fr";
  const platform::SHttpRequest page = RequestForFullTextPage("https://s/x", setup.client);
  EXPECT_EQ(page.url, "https://s/x");
  EXPECT_FALSE(page.useCache);
  TVO::BaseString<char> pageForm;
  ASSERT_GT(Base64Decode(page.body.substr(16).c_str(), pageForm), 0);
  const std::string pagePairs = "&" + std::string(pageForm) + "&";
  for (const char* expected : {"&tid=mac&", "&ftt=translate&", "&uil=fr&", "&cg=TALVERO&"}) {
    EXPECT_NE(pagePairs.find(expected), std::string::npos) << expected << " in " << pagePairs;
  }
  // With no line given, the pairs derived from it, the click index and the check value, must be
  // absent as well, not sent empty.
  for (const char* absent : {"&line=", "&ci=", "&lv=", "&tid=xml&", "&sftt="}) {
    EXPECT_EQ(pagePairs.find(absent), std::string::npos) << absent << " in " << pagePairs;
  }
  ASSERT_TRUE(Make()->FullTextPageRequest().has_value());
  // Without a service address there is nowhere to send the page request, so none is made.
  setup.serviceAddress.clear();
  EXPECT_FALSE(Make()->FullTextPageRequest().has_value());
  // The text is trimmed before it is escaped, so outer spaces, tabs and line breaks never appear
  // as %20 or the like. Escaping works on UTF-8 bytes, which turns one accented letter into two
  // codes (%C3%A9) and the curly apostrophe into three. The plain apostrophe is escaped too, as
  // %27.
  for (const auto& [prefix, text, address] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"https://search/?a=1", " jardin d'hiver ", "https://search/?a=1&q=jardin%20d%27hiver"},
           {"https://search/?a=1", "caf\u00e9 & cr\u00e8me+", "https://search/?a=1&q=caf%C3%A9%20%26%20cr%C3%A8me%2B"},
           {"https://search/?a=1", "\tl\u2019\u00e9t\u00e9\n", "https://search/?a=1&q=l%E2%80%99%C3%A9t%C3%A9"},
       }) {
    EXPECT_EQ(SearchWebAddress(prefix, text), address) << text;
  }
  EXPECT_EQ(SearchWebAddress("https://search/?a=1", " jardin d'hiver "), "https://search/?a=1&q=jardin%20d%27hiver");
  // Text that is empty after trimming adds no "&q=" at all, so the prefix comes back unchanged.
  EXPECT_EQ(SearchWebAddress("https://search/?a=1", "  "), "https://search/?a=1");
  EXPECT_EQ(SearchWebAddress("", "x"), "");
}

TEST_F(Translator, RecentSearchesMoveToTheFront) {
  auto translator = Make();
  translator->SetTextFieldValue("a", false);
  translator->SetTextFieldValue("b", false);
  // Searching "a" again moves it from behind "b" to the front instead of listing it twice.
  translator->SetTextFieldValue("a", false);
  EXPECT_EQ(translator->RecentSearches(), (std::vector<std::string>{"a", "b"}));
  // Replacing puts "c" in the newest entry's place, so "a" disappears and "b" keeps its position.
  // This is how a result's display text takes over from the word that was typed.
  translator->SetTextFieldValue("c", true);
  EXPECT_EQ(translator->RecentSearches(), (std::vector<std::string>{"c", "b"}));
  // Blank characters alone do not count as something to look up.
  translator->SetFieldText(" \n ");
  EXPECT_FALSE(translator->CanTranslate());
}

}  // namespace
}  // namespace talvero
