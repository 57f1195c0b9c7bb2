// The internal information pages on a started engine over small
// glossaries: which query gives which page, the pages' text, both roads,
// and hostile glossary texts.

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_context.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/stats/html_tables_test_support.h"
#include "engine/server/web/internal_information.h"
#include "engine/server/web/web_test_support.h"
#include "engine/services/network/network_file_client.h"
#include "engine/services/network/network_file_protocol.h"
#include "engine/services/network/network_files_distribution.h"
#include "engine/services/network/testing/loopback_file_server.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace internal_pages_test {

// The HTML road's link prefix, with the query parameter left open at its end. Html() passes it by
// default, and the tests compare links with this exact text plus the query.
constexpr char kDidPrefix[] = "http://127.0.0.1/tvo?rt=did&query=";
// Holds both quotes, an ampersand and angle brackets, so a link, an attribute or a cell that
// forgot one kind of escaping shows up when the page is parsed.
constexpr char kHostileURI[] = "evil!<b>&\"'!x";
constexpr char kHostileTitle[] = "<script>alert('&')</script> \"T\"";

// Four bytes, most significant first: 6110 is 0x17DE and gives 00 00 17 DE. The braced list fixes
// the length at four, so leading zero bytes stay in the string instead of ending it.
std::string BigEndian(uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

// A started engine over twelve glossaries "kit!g01!x" ... "kit!g12!x" (the
// first with minimal client version 6110 and an update time), one
// without a minimal client version, and one whose URI and title are
// markup.
struct SPagesEngine {
  // Writes the glossary files, then the configuration, then starts the engine over both. A
  // constructor cannot hold a fatal assertion, so the outcome is kept in ok and started, and the
  // fixture's SetUp asserts on started before each test.
  explicit SPagesEngine(const std::string& name) : folder(::testing::TempDir() + "/internal_pages_" + name + "/") {
    namespace fs = std::filesystem;
    // Files left by an earlier run would be installed too and would change the 13 rows that the
    // query test counts.
    fs::remove_all(folder);
    fs::create_directories(folder + "glossaries");
    const std::string g = folder + "glossaries/";
    ok = true;
    for (int i = 1; i <= 12; ++i) {
      STVDFixture f = ServerTesting::SmallGlossaryFixture(Uri(i).c_str(), WebTesting::LanguageNumber(L"fr"),
                                                          WebTesting::Terms({"house", "milk"}));
      if (i == 1) {
        // Property 37 is what the glossary page shows as 6.1.10 (6110) for this first glossary;
        // the other eleven leave it out and show zeros.
        f.properties[37] = BigEndian(6110);
        f.properties[51] = BigEndian(29000000);  // minutes since 1970
      }
      // Once one file fails, the short circuit stops further writing and ok stays false, so the
      // engine is not started over a partial set.
      ok = ok && ServerTesting::WriteFixtureGlossary(g + "g" + std::to_string(i) + ".tvd", f);
    }
    STVDFixture hostile = ServerTesting::SmallGlossaryFixture(kHostileURI, WebTesting::LanguageNumber(L"de"),
                                                              WebTesting::Terms({"evil"}));
    // Replaces the fixture's own title; property 1 is the text that the popularity table and the
    // glossary page must show unchanged.
    hostile.properties[1] = kHostileTitle;
    ok = ok && ServerTesting::WriteFixtureGlossary(g + "hostile.tvd", hostile);
    configuration = GetSR()->new_node();
    // The settings are written into the node created here and read back through the open() call
    // below, so both calls must use the same number and element id.
    BDomCSConfig config(configuration->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder(g.c_str());
    config.SetInitialVersion("8.0.1");
    // Markup in the server name lets the server page test see that the name comes back as plain
    // text.
    config.SetServerName("pages <test> & co");
    fs::create_directories(folder + "templates");
    // The folder stays empty, so the templates page starts with its heading alone; names are
    // registered by the test that needs them.
    config.NewWebServices()->NewXSLTemplates()->SetXSLTemplatesDirectory((folder + "templates/").c_str());
    // InitCS gives 0 for success. It is not called when a glossary file could not be written.
    started = ok && facade.InitCS(configuration->open(10006, BDomCSConfig::kElementId), &host) == 0;
  }
  // The engine goes down first, while its host and configuration node still exist; the node is
  // released after it.
  ~SPagesEngine() {
    facade.DeleteCS();
    configuration->Release();
  }
  // Pads to two digits: 4 gives "kit!g04!x" and 12 gives "kit!g12!x".
  static std::string Uri(int i) { return std::string("kit!g") + (i < 10 ? "0" : "") + std::to_string(i) + "!x"; }

  BContentServer& Server() { return facade.GetServer(); }
  // Counts lookups of the glossary as requests do.
  void LookUp(const std::string& uri, int times) {
    for (int i = 0; i < times; ++i) {
      // A fresh search for each round makes each one a separate opening of the glossary. A failed
      // assertion leaves this helper, not the calling test.
      CGlossarySearch search;
      ASSERT_EQ(Server().GetLookupFilesReference()->InitGlossaryLookup(search, uri.c_str(), &context), 0);
    }
  }
  // Makes a new provider for each query, so no state passes between pages except through the
  // engine itself. The page is overwritten even when the query is not found, which lets callers
  // see that a refused query wrote nothing.
  bool Html(const std::string& query, std::string& page, const char* prefix = kDidPrefix) {
    CInternalInformationProvider pages(&context, &Server(), prefix);
    TVO::BaseString<wchar_t> wide;
    const bool found = pages.RunQueryHTML(WideFromUtf8(query), wide);
    page = UtfString(wide);
    return found;
  }
  bool Xml(const std::string& query, std::string& reply) {
    CInternalInformationProvider pages(&context, &Server(), kInternalPagesXMLLinkPrefix);
    TVO::BaseString<wchar_t> wide;
    const bool found = pages.RunQueryXML(WideFromUtf8(query), wide);
    reply = UtfString(wide);
    return found;
  }

  std::string folder;
  bool ok = false;
  bool started = false;
  IBServerReg* configuration = nullptr;
  BSimpleHost host;
  BContentImpl facade;
  CSimpleTransContext context{nullptr, &host};
};

// Walks a node and its following siblings and descends into the children of each element. An
// element's text is added before its children are visited, which gives document order. With no
// attribute name it collects text, otherwise the attribute's value.
void CollectHtmlElements(xmlNode* node, const char* name, const char* attribute, std::vector<std::string>& texts) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcasecmp(node->name, BAD_CAST name) == 0) {
      if (attribute == nullptr) {
        texts.push_back(HtmlTables::TextOf(node));
      } else {
        xmlChar* value = xmlGetProp(node, BAD_CAST attribute);
        // An element without the attribute adds an empty string, so the result still has one entry
        // for each matching element.
        texts.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
        // xmlGetProp returns a copy that the caller owns.
        xmlFree(value);
      }
    }
    CollectHtmlElements(node->children, name, attribute, texts);
  }
}

// The text (or the attribute) of every element of the page with the name,
// in document order, as an HTML reader sees them.
std::vector<std::string> HtmlElementTexts(const std::string& page, const char* name, const char* attribute = nullptr) {
  std::vector<std::string> texts;
  if (page.empty()) return texts;
  // The pages are fragments rather than complete documents. The HTML parser repairs them as a
  // browser would, and the two flags keep its complaints out of the test output.
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (doc == nullptr) return texts;
  CollectHtmlElements(xmlDocGetRootElement(doc), name, attribute, texts);
  xmlFreeDoc(doc);
  return texts;
}

// The popularity table's URIs (second column), in row order.
std::vector<std::string> ListedURIs(const std::string& page) {
  std::vector<std::string> uris;
  if (page.empty()) return uris;
  auto tables = HtmlTables::ParseTables(page);
  // A page without this table gives no rows, so the result is empty, as the query test expects of
  // the server and templates pages.
  for (const auto& row : tables["Table of Glossary Lookup Popularity"]) {
    // A short row adds an empty entry instead of being dropped, so the size of the result remains
    // the row count.
    uris.push_back(row.cells.size() > 1 ? row.cells[1] : "");
  }
  return uris;
}

// A request thread's context with its own thread variables, where the
// file servers' readers live.
class CThreadedPagesContext final : public CSimpleTransContext {
public:
  explicit CThreadedPagesContext(ITVSHost* host) : CSimpleTransContext(nullptr, host) {}
  // The method is const but callers need to change the variables, hence the mutable member below.
  CThreadCSVariables* GetThreadVariables() const override { return &variables; }
  mutable CThreadCSVariables variables;
};

// One engine serves the whole suite, because starting it over its glossaries is the costly part.
// Access counts and registered templates therefore carry over from test to test: a test must not
// rely on exact counts, and must undo what it registers.
class InternalPages : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The glossary page prints its update time as local time. The zone is fixed before the engine
    // starts, so that the expected text is the same on each machine.
    setenv("TZ", "UTC", 1);
    tzset();
    s_engine = new SPagesEngine("suite");
  }
  static void TearDownTestSuite() {
    delete s_engine;
    s_engine = nullptr;
  }
  // A fatal failure here makes the framework skip the test body, so no test touches an engine that
  // did not start.
  void SetUp() override { ASSERT_TRUE(s_engine->started); }
  static SPagesEngine* s_engine;
};

SPagesEngine* InternalPages::s_engine = nullptr;

}  // namespace internal_pages_test

using namespace internal_pages_test;

// Names are matched whatever their case but must be complete: "server " with a trailing space is
// refused. A missing, zero or negative number after "top " lists the whole table, and so does 500:
// twelve kit glossaries and the markup one make 13 rows. Trailing letters, as in "3x", refuse the
// query.
TEST_F(InternalPages, EachQueryFindsItsPageAndNoOther) {
  struct SCase {
    const char* query;
    bool found;
    size_t listed;  // rows of the popularity table
  } cases[] = {
      {"SERVER", true, 0},        {"server ", false, 0},  {"Clients", true, 0},     {"TOP 3", true, 3},
      {"top 3x", false, 0},       {"top three", false, 0}, {"top ", true, 13},      {"top 0", true, 13},
      {"top 500", true, 13},      {"top -2", true, 13},   {"top  4", true, 4},      {"display usage", true, 13},
      {"display usage ", false, 0}, {"fileservers", false, 0}, {"templates", true, 0}, {"kit!g02!x", true, 0},
      {"kit!g99!x", false, 0},    {"", false, 0},         {"dump kit!g02!x", false, 0},
  };
  for (const SCase& c : cases) {
    std::string page;
    // Expectations rather than assertions, so one wrong case does not hide those after it.
    EXPECT_EQ(s_engine->Html(c.query, page), c.found) << c.query;
    if (!c.found) {
      EXPECT_EQ(page, "") << c.query;
    }
    EXPECT_EQ(ListedURIs(page).size(), c.listed) << c.query;
  }
}

TEST_F(InternalPages, TheServerPageHasItsTenRowsAndMachineReadableElements) {
  std::string page;
  ASSERT_TRUE(s_engine->Html("server", page));
  // Keeps the text up to and including the first closing tag, which is 8 characters long. Were the
  // tag missing, npos + 8 would wrap to 7 and the row count below would fail, with no exception
  // thrown.
  const auto rows = HtmlElementTexts(page.substr(0, page.find("</table>") + 8), "tr");
  ASSERT_EQ(rows.size(), 10u) << page;
  // Label and value come joined because the row's text is taken across both cells. The parser has
  // already turned the escaped name back into its characters.
  EXPECT_EQ(rows[0], "Identifierpages <test> & co");
  EXPECT_EQ(rows[1], "Version7.5.0.10");
  // Each search text stops at the opening quote of the value, since the figures themselves change
  // from run to run.
  for (const char* element : {"<REQ_PER_SEC value=\"", "<SRV_ACTIVITY value=\"", "<REQ_COUNT value=\"",
                              "<SRV_ALIVE value=\""}) {
    EXPECT_NE(page.find(element), std::string::npos) << element;
  }
  // The reset link goes through the road's prefix.
  EXPECT_NE(page.find("<a href=\"http://127.0.0.1/tvo?rt=did&query=reset_server_measurements\">Reset</a>"),
            std::string::npos);
  // Just after a reset the statistics span is 0 seconds: no rate.
  std::string reset;
  // Asking for this page performs the reset, so the server page requested next starts a new span.
  ASSERT_TRUE(s_engine->Html("reset_server_measurements", reset));
  ASSERT_TRUE(s_engine->Html("server", page));
  // The clock may pass to the next second between the reset and this line. The span would then no
  // longer be 0 and a rate could be printed, so the two checks apply only within the same second.
  if (s_engine->Server().GetServerStatStartTime() == std::time(nullptr)) {
    EXPECT_NE(page.find("Avg. req/sec</td><td align='right' style='border:1px solid black' >-</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<REQ_PER_SEC value=\"0.0\" />"), std::string::npos);
  }
}

TEST_F(InternalPages, TheResetPageAndTheTemplateLinksFollowTheRoad) {
  std::string page;
  ASSERT_TRUE(s_engine->Html("reset_server_measurements", page));
  EXPECT_EQ(page,
            "<br>Reset server measurements - Done.<br>Wait 3 seconds...<br><script>setTimeout('window.location=\""
            "http://127.0.0.1/tvo?rt=did&query=server\"', 3000)</script>");
  // The same query with the other prefix must return to the server page by that road's own link.
  ASSERT_TRUE(s_engine->Html("reset_server_measurements", page, kInternalPagesXMLLinkPrefix));
  EXPECT_NE(page.find("window.location=\"tvword://server\""), std::string::npos);
  // After the reset the client page holds the pool's lines only.
  ASSERT_TRUE(s_engine->Html("clients", page));
  EXPECT_EQ(page, "<br>Familiar client requests pool feature is disabled.<br>");

  ASSERT_TRUE(s_engine->Html("templates", page));
  EXPECT_EQ(page, "<br><h1>List of Available Templates.</h1><br>");
  CDisplayTemplatesMap* templates = s_engine->Server().GetDisplayTemplatesMap();
  ASSERT_NE(templates, nullptr);
  // The page needs the names alone, so null stands in for the template objects.
  templates->RegisterTemplate("std", nullptr);
  templates->RegisterTemplate("a b'<", nullptr);
  ASSERT_TRUE(s_engine->Html("templates", page));
  EXPECT_NE(page.find("<br><a href='http://127.0.0.1/tvo?rt=ol&term=dog&tl=en&tid=std'>std</a>"), std::string::npos);
  // One name is written in two ways: percent-encoded in the link, where the space, apostrophe and
  // less-than sign become %20, %27 and %3C, and as character references in the visible text.
  EXPECT_NE(page.find("<a href='http://127.0.0.1/tvo?rt=ol&term=dog&tl=en&tid=a%20b%27%3C'>a b&#39;&lt;</a>"),
            std::string::npos)
      << page;
  ASSERT_TRUE(s_engine->Html("templates", page, kInternalPagesXMLLinkPrefix));
  EXPECT_NE(page.find("<br><a href='rt=ol&term=dog&tl=en&tid=std'>std</a>"), std::string::npos);
  // The map belongs to the shared engine; without this the two names would stay for tests that run
  // later.
  templates->ReleaseTemplates();
}

// Nine lookups against five put g07 ahead of g04, although its file and number come later, so the
// order must come from the counts.
TEST_F(InternalPages, PopularityTableOrdersByAccessesAndSumsTheListedRows) {
  s_engine->LookUp(SPagesEngine::Uri(4), 5);
  s_engine->LookUp(SPagesEngine::Uri(7), 9);
  std::string page;
  ASSERT_TRUE(s_engine->Html("top 2", page));
  const auto rows = HtmlTables::ParseTables(page)["Table of Glossary Lookup Popularity"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cells[0], "1");
  EXPECT_EQ(rows[0].cells[1], SPagesEngine::Uri(7));
  EXPECT_EQ(rows[0].colour, "#ffeeee");
  EXPECT_EQ(rows[1].cells[1], SPagesEngine::Uri(4));
  EXPECT_EQ(rows[1].colour, "#ffffdd");
  const std::string accesses = rows[0].cells[4];
  // A lower bound, because the count runs for the whole life of the shared engine and may hold
  // accesses from other tests.
  EXPECT_GE(std::stoi(accesses), 9);
  // A benign URI's link is the prefix and the URI as they are.
  EXPECT_NE(page.find("<a href='" + std::string(kDidPrefix) + SPagesEngine::Uri(7) + "'>" + SPagesEngine::Uri(7) +
                      "</a>"),
            std::string::npos);
  ASSERT_TRUE(s_engine->Html("top 1", page));
  const auto first = HtmlTables::ParseTables(page)["Table of Glossary Lookup Popularity"];
  ASSERT_EQ(first.size(), 1u);
  // With one row listed, both totals must equal that row's own cells. A total over all glossaries
  // would also include the five accesses of g04 made above.
  EXPECT_NE(page.find("Total number of TVD accesses = " + first[0].cells[4] + "\n<br>\nTotal TVD cache used = " +
                      first[0].cells[6] + "\n<br>\n"),
            std::string::npos)
      << page;
}

TEST_F(InternalPages, HostileGlossaryTextsStayText) {
  std::string page;
  ASSERT_TRUE(s_engine->Html("display usage", page));
  // The page is parsed, not searched as text: markup that got through unescaped would appear as an
  // element here.
  EXPECT_TRUE(HtmlElementTexts(page, "script").empty());
  EXPECT_TRUE(HtmlElementTexts(page, "b").empty());
  const auto rows = HtmlTables::ParseTables(page)["Table of Glossary Lookup Popularity"];
  bool seen = false;
  for (const auto& row : rows) {
    if (row.cells[1] != kHostileURI) continue;
    seen = true;
    // The parser decodes the cell, so equality with the original title shows that it was escaped
    // once and not twice.
    EXPECT_EQ(row.cells[2], kHostileTitle);
  }
  EXPECT_TRUE(seen) << page;
  // The link leads to the glossary's own page.
  const std::string encoded = "evil!%3Cb%3E%26%22%27!x";
  bool linked = false;
  // The href is compared after HTML decoding, which leaves the percent-encoding in place. The
  // exclamation marks stay as they are, and the five markup characters must be encoded.
  for (const std::string& href : HtmlElementTexts(page, "a", "href")) linked = linked || href == kDidPrefix + encoded;
  EXPECT_TRUE(linked);
  // The glossary's own page is asked for with the raw URI, as the query reads once the link has
  // been decoded.
  ASSERT_TRUE(s_engine->Html(kHostileURI, page));
  EXPECT_TRUE(HtmlElementTexts(page, "script").empty());
  const auto cells = HtmlElementTexts(page, "td");
  ASSERT_GE(cells.size(), 4u);
  EXPECT_EQ(cells[3], kHostileTitle);
}

TEST_F(InternalPages, TheGlossaryPageShowsVersionsAndUpdateTime) {
  std::string page;
  ASSERT_TRUE(s_engine->Html(SPagesEngine::Uri(1), page));
  const auto cells = HtmlElementTexts(page, "td");
  // Eleven rows of label and value. Labels have even indexes and values odd ones, so cells[17] is
  // the value of the ninth row.
  ASSERT_EQ(cells.size(), 22u) << page;
  EXPECT_EQ(cells[5], "English");
  EXPECT_EQ(cells[7], "Western European (B)");
  // 6110 splits into 6 thousands, 1 hundred and 10, shown as 6.1.10, with the stored number after
  // it.
  EXPECT_EQ(cells[17], "6.1.10 (6110)");
  EXPECT_EQ(cells[19], "6.0.0 (6000)");
  // The stored 29,000,000 minutes are 1,740,000,000 seconds, printed in the zone set by the suite.
  // The closing newline is part of the text.
  EXPECT_EQ(cells[21], "Wed Feb 19 21:20:00 2025\n");
  ASSERT_TRUE(s_engine->Html(SPagesEngine::Uri(2), page));
  const auto second = HtmlElementTexts(page, "td");
  ASSERT_EQ(second.size(), 22u);
  // Without the two properties the version falls back to zeros and the time to a dash, but both
  // rows remain.
  EXPECT_EQ(second[17], "0.0.0 (0)");
  EXPECT_EQ(second[21], "-");

  TVO::BaseString<wchar_t> escaped;
  // Escaping comes first and the line breaks second; the other way round, the inserted <br> would
  // be escaped as well. The pair \r\n must give one break, not two.
  AppendXML(escaped, TVO::BaseString<wchar_t>(L"<a>\r\n<b/>"));
  TVO::BaseString<wchar_t> lines;
  ConvertTextLineBreaksToHTMLLineBreaks(escaped, lines);
  EXPECT_EQ(UtfString(lines), "&lt;a&gt;<br>&lt;b/&gt;");
}

TEST_F(InternalPages, TheXmlRoadWrapsThePageInAnInternalResult) {
  std::string reply;
  // This query succeeds in the file server test, whose context carries readers; the suite's
  // context sets none.
  EXPECT_FALSE(s_engine->Xml("fileservers", reply));
  EXPECT_EQ(reply, "");
  ASSERT_TRUE(s_engine->Xml("templates", reply));
  // A strict parser this time: the reply as a whole has to be well-formed XML.
  xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), "reply.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(doc, nullptr) << reply;
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlChar* uri = xmlGetNsProp(root, BAD_CAST "URI", BAD_CAST "urn:schemas-talvero-com:tvo");
  EXPECT_STREQ(reinterpret_cast<const char*>(uri), "TVO!Internal!");
  xmlFree(uri);
  const std::string text = HtmlTables::TextOf(root);
  xmlFreeDoc(doc);
  std::string page;
  ASSERT_TRUE(s_engine->Html("templates", page, kInternalPagesXMLLinkPrefix));
  // The root's decoded text must contain the page with its tags intact, so the page travels as
  // text and not as child elements. The comparison page is made with the same prefix, because the
  // links depend on it.
  EXPECT_NE(text.find(page), std::string::npos) << text;
}

// The prefix is matched whatever its case but needs its space, and the glossary must exist. The
// page query "server" is refused here, just as the page road refuses "dump kit!g02!x" in the query
// test.
TEST_F(InternalPages, TheDumpGivesTheWholeGlossaryOnlyToItsOwnQuery) {
  CInternalInformationProvider pages(&s_engine->context, &s_engine->Server(), kDidPrefix);
  struct SCase {
    const wchar_t* query;
    bool found;
  } cases[] = {{L"dump kit!g03!x", true}, {L"DUMP kit!g03!x", true}, {L"dumpkit!g03!x", false},
               {L"dump kit!g99!x", false}, {L"dump", false},          {L"server", false}};
  for (const SCase& c : cases) {
    // A new result for each case, so that IsEmpty judges this query and not what an earlier one
    // left behind.
    BXMLResult result(&s_engine->context, kResultTranslation);
    EXPECT_EQ(pages.GetAllGlossaryDefinitions(c.query, result), c.found) << UtfString(TVO::BaseString<wchar_t>(c.query));
    EXPECT_EQ(!result.IsEmpty(), c.found);
  }
}

TEST_F(InternalPages, TheFileServersPageShowsEachServersStatisticsAsText) {
  const std::string root = ::testing::TempDir() + "/internal_pages_files/";
  std::filesystem::create_directories(root);
  // The second server answers its statistics with markup.
  const std::string hostile = "<script>x</script> & 'q'\r\n";
  SServerScript script;
  // The announced size is 26 bytes and counts the closing line end, while the text handed over is
  // the first 24; the page check below still expects the line end after the text.
  script.faults.push_back({NetworkFileMessages::kGetStatistics, EServerFault::reply,
                           std::string(NetworkFileMessages::kSending) + std::to_string(hostile.size()) + "\r\n" +
                               hostile.substr(0, hostile.size() - 2)});
  CLoopbackFileServer plain(root);
  CLoopbackFileServer marked(root, script);
  // Both servers must be running before their ports are read for the clients.
  ASSERT_TRUE(plain.Start());
  ASSERT_TRUE(marked.Start());
  CThreadedPagesContext context(&s_engine->host);
  auto* readers = new CNetworkFileReadersVector();
  // The order of adding is the order on the page: the plain server's figures open it and the
  // markup follows.
  for (const int port : {plain.GetPort(), marked.GetPort()}) readers->Add(new CNetworkFileClient("127.0.0.1", port));
  context.variables.SetNetworkFileReadersVector(readers);
  CInternalInformationProvider pages(&context, &s_engine->Server(), kDidPrefix);
  TVO::BaseString<wchar_t> wide;
  ASSERT_TRUE(pages.RunQueryHTML(L"fileservers", wide));
  const std::string page = UtfString(wide);
  // Searching backwards from position 0 can match only at the start, so this asks whether the page
  // begins with the text.
  ASSERT_EQ(page.rfind("<br>Connections: ", 0), 0u) << page;
  EXPECT_NE(page.find("<br>&lt;script&gt;x&lt;/script&gt; &amp; &#39;q&#39;\r\n"), std::string::npos) << page;
  EXPECT_TRUE(HtmlElementTexts(page, "script").empty());
}
