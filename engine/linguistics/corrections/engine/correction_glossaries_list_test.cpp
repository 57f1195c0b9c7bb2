/*
 * Checks the ordering, pruning, tracing and walking of the corrections' glossary list against real
 * glossary files written to a temporary folder. CGlossariesFolder writes the files and opens a map
 * over them, and the list under test is built from a request and that map. Most tests put a
 * recording replier behind the list, so they see the order asked without running a search. The
 * last one runs real searches through CMapCorrectionsReplier and removes a glossary halfway.
 */
#include "engine/linguistics/corrections/engine/correction_glossaries_list.h"
#include "engine/linguistics/corrections/engine/corrections_test_support.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/w2u/folder_content_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace corrections_test;

namespace {

// The defaults describe a foreign glossary whose source is not English, so a test spells out just
// the fields it depends on. An empty word list selects the German fixture.
struct SGlossary {
  std::string uri;
  int sourceLanguage = 6;
  bool own = false;
  int entries = 10;
  std::vector<std::string> words = {};
};

// High byte first: 900 is 0x0384 and becomes the bytes 0x03, 0x84. Bits above the sixteenth are
// lost.
std::string BigEndian16(int value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// A folder of installed glossaries, each titled by its URI.
class CGlossariesFolder {
public:
  explicit CGlossariesFolder(const std::string& name, const std::vector<SGlossary>& glossaries)
      : m_folder(TempPath(name)) {
    ::mkdir(m_folder.c_str(), 0700);
    for (const SGlossary& g : glossaries) {
      STVDFixture f = g.words.empty() ? GermanFixture() : EnglishFixture(g.words);
      f.properties[1] = g.uri;
      f.properties[55] = g.uri;
      f.properties[7] = std::string(1, static_cast<char>(g.sourceLanguage));
      // The term count comes from the entries field and not from the words written, so a test can
      // have a glossary of 5000 entries without supplying them.
      f.properties[12] = BigEndian16(g.entries);
      f.properties[17] = BigEndian16(g.own ? 0x4 : 0);
      EXPECT_TRUE(WriteTVDFixtureFile(WideFromUtf8(m_folder + "/" + g.uri + ".tvd"), BuildTVDFixture(f)));
    }
    // The map is created after the loop so that the files are already in the folder, whenever it
    // reads them.
    m_map = std::make_unique<CFolderContentMap>(WideFromUtf8(m_folder));
  }
  CFolderContentMap& Map() { return *m_map; }

private:
  std::string m_folder;
  std::unique_ptr<CFolderContentMap> m_map;
};

// Answers each URI with a chosen code and remembers the order asked.
class CRecordingReplier : public ICorrectionsReplier {
public:
  int GetCorrections(const TVO::BaseString<char>& uri, const WString&, int, bool, BXMLResult&, int relevancy) override {
    // An entry such as "a@90" records the order and also the relevancy that reached the replier.
    asked.push_back(std::string(uri.data(), uri.size()) + "@" + std::to_string(relevancy));
    const auto code = codes.find(std::string(uri.data(), uri.size()));
    // A URI without a chosen code answers 0, so a case lists just the glossaries that should
    // behave differently.
    return code == codes.end() ? 0 : code->second;
  }
  std::map<std::string, int> codes;
  std::vector<std::string> asked;
};

std::vector<std::string> Order(const CorrectionsGlossariesList& list) {
  std::vector<std::string> uris;
  for (const GlossaryForCorrections& e : list.Entries()) uris.emplace_back(e.m_uri.data(), e.m_uri.size());
  return uris;
}

// The folder is filled in alphabetical order while several requests are not, so an order taken
// from the map instead of the request would show up in the ties.
TEST(CorrectionGlossariesList, OrderByResultAndRelevancy) {
  CGlossariesFolder folder("list_order", {{"a"}, {"b"}, {"c"}, {"d"}});
  struct Case {
    const char* what;
    std::vector<SCorrectionRequestGlossary> request;
    std::vector<std::string> order;
  };
  // In the third case the keys are a = (1, 10), b = (1, 30) and c = (0, 20). The unanswered c
  // leads although b is more relevant, then b precedes a. Fields left out of a request keep user
  // order -1 and no answer received.
  const Case cases[] = {
      {"the more relevant first", {{"a", 50}, {"b", 90}}, {"b", "a"}},
      {"one that answered the lookup goes last", {{"a", 50}, {"b", 90, -1, true}}, {"a", "b"}},
      {"answered ones by relevancy too", {{"a", 10, -1, true}, {"b", 30, -1, true}, {"c", 20}}, {"c", "b", "a"}},
      {"a negative relevancy is 0, ties keep the request's order", {{"a", -5}, {"b", 0}, {"c", 7}}, {"c", "a", "b"}},
      {"the same tie asked the other way", {{"b", 0}, {"a", -5}, {"c", 7}}, {"c", "b", "a"}},
      {"four equal keys", {{"d", 1}, {"b", 1}, {"c", 1}, {"a", 1}}, {"d", "b", "c", "a"}},
      {"a glossary not installed is left out", {{"x", 99}, {"a", 1}}, {"a"}},
  };
  for (const Case& c : cases) {
    CRecordingReplier replier;
    CorrectionsGlossariesList list(c.request, replier, folder.Map());
    list.SortByRelevancy();
    EXPECT_EQ(Order(list), c.order) << c.what;
  }
}

// "foreign" is English but not own, and "owngerman" is own but not English. Both have 5000
// entries, more than the own English ones, so a check that missed either condition would pick the
// wrong largest glossary.
TEST(CorrectionGlossariesList, OwnEnglishGlossariesPruned) {
  CGlossariesFolder folder("list_own", {{"e1", 0, true, 900},
                                        {"e5", 0, true, 100},
                                        {"e3", 0, true, 400},
                                        {"foreign", 0, false, 5000},
                                        {"owngerman", 6, true, 5000},
                                        {"both", 0, true, 700},
                                        {"small", 0, true, 10}});
  struct Case {
    const char* what;
    std::vector<SCorrectionRequestGlossary> request;
    std::vector<std::string> order;
  };
  // In the second case "both" has the highest user order, 5, and the most entries, 700 against 10,
  // so it is not moved to the end and "small" is removed. In the third, e1 and e5 tie on user
  // order 4; e1 comes first after sorting and is also the larger, so e5 goes.
  const Case cases[] = {
      {"highest user order stays, the largest goes last, the third is removed",
       {{"e1", 90, 1}, {"e5", 80, 5}, {"foreign", 70}, {"e3", 60, 3}, {"owngerman", 50}},
       {"e5", "foreign", "owngerman", "e1"}},
      {"one glossary with both is kept once in its place",
       {{"foreign", 90}, {"both", 80, 5}, {"small", 70, 2}, {"owngerman", 60}},
       {"foreign", "both", "owngerman"}},
      {"equal user orders: the first one stays", {{"e1", 90, 4}, {"e5", 80, 4}}, {"e1"}},
  };
  for (const Case& c : cases) {
    CRecordingReplier replier;
    CorrectionsGlossariesList list(c.request, replier, folder.Map());
    // Sorting comes first because the pruning settles ties by list position and keeps the
    // surviving entries in their places.
    list.SortByRelevancy();
    list.ApplySpecialTalveroEnglishLogic();
    EXPECT_EQ(Order(list), c.order) << c.what;
  }
}

// "german" has the higher relevancy but has already answered the lookup, so "own" is printed
// before it. The relevancy of -3 is printed as 0, and the user order left out of the request as
// -1.
TEST(CorrectionGlossariesList, DumpLines) {
  CGlossariesFolder folder("list_dump", {{"own", 0, true, 900}, {"german", 6, false, 12}});
  CRecordingReplier replier;
  CTraceLog trace;
  CorrectionsGlossariesList list({{"german", 40, 2, true}, {"own", -3}}, replier, folder.Map(), &trace);
  list.SortByRelevancy();
  list.Dump();
  // The prefix and the closing full stop are not part of the text Dump builds; they are added on
  // the way to the log. The whole list must arrive as a single message.
  EXPECT_EQ(trace.Of(0x80BA0013),
            std::vector<std::string>{
                "Spelling Alternatives Message: \nGlossaries list for corrections:\n-------------------------------\n"
                "own: Result? = 0, Relevancy = 0; User order = -1; Number of entries = 900; Is Talvero? = 1; "
                "Is source English? = 1\n"
                "german: Result? = 1, Relevancy = 40; User order = 2; Number of entries = 12; Is Talvero? = 0; "
                "Is source English? = 0\n"
                "----------------\n\n."});
}

TEST(CorrectionGlossariesList, WalkStopsOnAStoppedRequest) {
  CGlossariesFolder folder("list_walk", {{"a"}, {"b"}, {"c"}});
  const std::vector<SCorrectionRequestGlossary> request = {{"a", 90}, {"b", 80}, {"c", 70}};
  struct Case {
    const char* what;
    std::map<std::string, int> codes;
    int returned;
    std::vector<std::string> asked;
  };
  // The facility here is 0xBB, not the client-request 0xB5, so this code counts as an ordinary
  // failure and the walk continues.
  const int failed = static_cast<int>(0xC0BB0026u);
  // 0xC0BB004D has the same facility as the ordinary failure and stops the walk by matching the
  // abort code exactly. In the fifth case a fails, b answers 1 and c answers 0, so the walk
  // returns 0 and the earlier codes are lost.
  const Case cases[] = {
      {"every glossary asked", {}, 0, {"a@90", "b@80", "c@70"}},
      {"aborted by the client", {{"a", static_cast<int>(0xC0B50010u)}}, static_cast<int>(0xC0B50010u), {"a@90"}},
      {"expired", {{"b", static_cast<int>(0xC0B50012u)}}, static_cast<int>(0xC0B50012u), {"a@90", "b@80"}},
      {"the search's own stop", {{"a", static_cast<int>(0xC0BB004Du)}}, static_cast<int>(0xC0BB004Du), {"a@90"}},
      {"a failure goes on", {{"a", failed}, {"b", 1}}, 0, {"a@90", "b@80", "c@70"}},
      {"the last code is returned", {{"c", failed}}, failed, {"a@90", "b@80", "c@70"}},
  };
  for (const Case& c : cases) {
    CRecordingReplier replier;
    replier.codes = c.codes;
    CorrectionsGlossariesList list(request, replier, folder.Map());
    list.SortByRelevancy();
    BXMLResult result(nullptr, kResultCorrections);
    EXPECT_EQ(list.GetCorrections(L"word", 0, false, result), c.returned) << c.what;
    EXPECT_EQ(replier.asked, c.asked) << c.what;
  }
  CRecordingReplier replier;
  // The one requested glossary is not installed, so the list is empty: the walk returns its
  // initial 0 and the replier is not called.
  CorrectionsGlossariesList empty({{"missing", 1}}, replier, folder.Map());
  BXMLResult result(nullptr, kResultCorrections);
  EXPECT_EQ(empty.GetCorrections(L"word", 0, false, result), 0);
  EXPECT_TRUE(replier.asked.empty());
}

// Removes a glossary from the map after the first step: the next step
// answers the attach's code and the walk goes on to the third.
class CRemovingReplier : public ICorrectionsReplier {
public:
  CRemovingReplier(CFolderContentMap& map, ICorrectionsReplier& inner) : m_map(map), m_inner(inner) {}
  int GetCorrections(const TVO::BaseString<char>& uri, const WString& text, int click, bool all, BXMLResult& result,
                     int relevancy) override {
    // The inner step runs before the removal, so the first glossary is still searched with the map
    // complete.
    const int code = m_inner.GetCorrections(uri, text, click, all, result, relevancy);
    // The list returns just the last code, so each step's code is kept here for the test to
    // examine.
    codes.push_back(code);
    m_map.RemoveLookupFileFromMap("gone");
    return code;
  }
  std::vector<int> codes;

private:
  CFolderContentMap& m_map;
  ICorrectionsReplier& m_inner;
};

// "gone" is installed when the list is built and so gets an entry, but it disappears from the map
// before its turn. The walk must get past it and still bring in the corrections from "last".
TEST(CorrectionGlossariesList, FolderStepsIntoOneResult) {
  UsePhoneticData();
  UseMorphologyLanguageServices();
  CGlossariesFolder folder("list_folder", {{"first", 0, false, 3, {"house", "mouse"}},
                                           {"gone", 0, false, 3, {"horse"}},
                                           {"last", 0, false, 3, {"hose", "houses"}}});
  CSimpleTransContext context;
  // The minimum of 0 terms keeps these tiny glossaries from being ruled out by size.
  CMapCorrectionsReplier map(folder.Map(), &context, 0);
  CRemovingReplier replier(folder.Map(), map);
  CorrectionsGlossariesList list({{"first", 90}, {"gone", 80}, {"last", 70}}, replier, folder.Map());
  list.SortByRelevancy();
  BXMLResult result(&context, kResultCorrections);
  EXPECT_EQ(list.GetCorrections(L"hause", 0, false, result), 0);
  // The middle code is the failed attach to the removed glossary. Its facility is 0xBB and it is
  // not the abort code, so the third step still runs and its 0 becomes the result of the walk.
  EXPECT_EQ(replier.codes, (std::vector<int>{0, static_cast<int>(0xC0BB0023u), 0}));
  std::vector<std::string> terms;
  for (const ::Term& t : result.GetTerms()) terms.push_back(Utf8FromWide(t.m_text));
  // "house" is only in the first glossary and "hose" only in the last, so finding both shows that
  // the steps share one result. "horse" was only in the removed one and must be absent.
  EXPECT_NE(std::find(terms.begin(), terms.end(), "house"), terms.end()) << ::testing::PrintToString(terms);
  EXPECT_NE(std::find(terms.begin(), terms.end(), "hose"), terms.end()) << ::testing::PrintToString(terms);
  EXPECT_EQ(std::find(terms.begin(), terms.end(), "horse"), terms.end()) << ::testing::PrintToString(terms);

  // A stopped request asks nothing.
  context.RequestStop();
  BXMLResult stopped(&context, kResultCorrections);
  // This calls the map's replier directly, without the list, to show that the step itself reports
  // the code on which the walk stops.
  EXPECT_EQ(map.GetCorrections("first", L"hause", 0, false, stopped, 1), static_cast<int>(0xC0BB004Du));
}

}  // namespace
