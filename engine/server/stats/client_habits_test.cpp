/*
 * Records made-up habits into a CClientHabitsCollection and checks what its getters and HTML
 * reports give back. Report checks share one path: the tables are rendered to wide text, the text
 * becomes bytes, and ParseTables turns it into rows found by caption, so expectations name cells
 * and colours instead of markup. Application names have their own producer and therefore their own
 * helper. Tests build their own collections, so no count carries over from one to the next.
 */
#include "engine/server/stats/client_habits.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/server/stats/html_tables_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using HtmlTables::ParseTables;
using HtmlTables::SRow;

// The captions are the keys into what ParseTables returns and must match the report's text
// exactly. Indexing with a caption that is absent gives no rows, so absence itself is checked with
// count().
constexpr char kVersionsCaption[] = "Table of requests from different client versions";
constexpr char kClientTypesCaption[] = "Table of requests from different client types";
constexpr char kLanguagesCaption[] = "Table of glossary independent requests from different target languages";
constexpr char kSummaryCaption[] = "Table of translation request numbers";
constexpr char kUsageCaption[] = "Table of sentence translation usage count";
constexpr char kApplicationsCaption[] = "Table of click origin counts per click origin";

std::string Tables(const CClientHabitsCollection& habits) {
  TVO::BaseString<wchar_t> out;
  habits.ProduceHTMLTables(out);
  return BytesFromWide(out);
}

std::string ApplicationTable(const CClientHabitsCollection& habits) {
  TVO::BaseString<wchar_t> out;
  habits.ProduceApplicationNameTable(out);
  return BytesFromWide(out);
}

std::vector<std::string> FirstCells(const std::vector<SRow>& rows) {
  std::vector<std::string> cells;
  for (const SRow& row : rows) cells.push_back(row.cells.empty() ? "" : row.cells[0]);
  return cells;
}

}  // namespace

TEST(ClientHabits, AfterResetNothingIsWritten) {
  CClientHabitsCollection habits;
  EXPECT_EQ(Tables(habits), "");
  habits.RecordClickContextType(false);
  habits.RecordClientVersion("1.0");
  habits.RecordClientType(3);
  habits.RecordTargetLanguages({1});
  habits.RecordTranslationNumbers(12, 1, 2, 3, 4);
  habits.RecordSentenceTranslationUsageCount(1, 1);
  habits.RecordApplicationName(L"Mail");
  EXPECT_EQ(ParseTables(Tables(habits)).size(), 6u);
  habits.Reset();
  EXPECT_EQ(Tables(habits), "");
  EXPECT_EQ(ApplicationTable(habits), "");
}

TEST(ClientHabits, UsageSegments) {
  struct SCase {
    int value;
    int segment;
  };
  // A value equal to a boundary opens the next segment: 4 is still in segment 2, 5 starts segment
  // 3, and 1999 and 2000 fall on either side of the last boundary. Negative values share segment 0
  // with zero, and 13 boundaries make 14 segments, the last one without an upper end.
  const SCase cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {1999, 12}, {2000, 13}, {1 << 30, 13}};
  for (const SCase& c : cases) {
    EXPECT_EQ(CClientHabitsCollection::FindSegmentIndex(
                  c.value, CClientHabitsCollection::s_SentenceTranslationSegmentBoundaries, 13),
              c.segment)
        << c.value;
  }
  // 0 this month and 1500 overall: one person in each column.
  CClientHabitsCollection habits;
  habits.RecordSentenceTranslationUsageCount(0, 1500);
  const std::vector<SRow> rows = ParseTables(Tables(habits))[kUsageCaption];
  // Segments nobody fell into are listed too, hence 14 rows. The assertion ends the test before
  // the fixed indexes below could run past a shorter table.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Less than 1 translations", "1", "100.0%", "0", "0.0%"}));
  // The upper end shown is the next boundary minus one, so a segment that holds a single value
  // prints the same number twice.
  EXPECT_EQ(rows[1].cells[0], "Between 1 and 1 translations");
  EXPECT_EQ(rows[12].cells, (std::vector<std::string>{"Between 1000 and 1999 translations", "0", "0.0%", "1",
                                                      "100.0%"}));
  EXPECT_EQ(rows[13].cells[0], "2000 translations and above");
  EXPECT_EQ(rows[13].colour, "#ffeeee");
}

TEST(ClientHabits, RowsBelowTheShareLimitAreLeftOut) {
  // Client versions: 1.0% is not listed, 1.1% is.
  CClientHabitsCollection habits;
  // The three versions add up to 1000 requests, so one request is 0.1%: 10 make exactly 1.0% and
  // 11 make 1.1%.
  for (int i = 0; i < 10; ++i) habits.RecordClientVersion("exactly-one-percent");
  for (int i = 0; i < 11; ++i) habits.RecordClientVersion("just-above");
  for (int i = 0; i < 979; ++i) habits.RecordClientVersion("main");
  // Target languages: exactly 1% is listed, the walk stops below it.
  habits.RecordTargetLanguages(std::list<int>(970, 1));
  habits.RecordTargetLanguages(std::list<int>(20, 6));
  habits.RecordTargetLanguages({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  habits.RecordTargetLanguages({});
  // Client types outside 0..19 count nothing.
  habits.RecordClientType(-1);
  habits.RecordClientType(20);
  auto tables = ParseTables(Tables(habits));
  // Eleven requests come before 979, so this table isn't ordered by count; the language rows below
  // are, with 970 first.
  EXPECT_EQ(FirstCells(tables[kVersionsCaption]), (std::vector<std::string>{"just-above", "main"}));
  EXPECT_EQ(tables[kVersionsCaption][0].cells[2], "1.1%");
  const std::vector<SRow>& languages = tables[kLanguagesCaption];
  ASSERT_EQ(languages.size(), 3u);
  EXPECT_EQ(languages[2].cells[1], "10");
  EXPECT_EQ(languages[2].cells[2], "1.0%");
  EXPECT_EQ(languages[0].cells[1], "970");
  // Neither client type was counted, so the whole table is missing, not just its rows.
  EXPECT_EQ(tables.count(kClientTypesCaption), 0u);
  // Indexes outside the language table count nothing.
  habits.RecordTargetLanguages({-1, 69});
  // The sum stays 10 + 970 + 20. Had -1 been clamped to index 0, it would be 1001.
  EXPECT_EQ(habits.GetTargetLanguageCount(0) + habits.GetTargetLanguageCount(1) + habits.GetTargetLanguageCount(6),
            1000u);
}

TEST(ClientHabits, ApplicationNames) {
  CClientHabitsCollection habits;
  // A 51-character name has the most clicks: never shown, but it keeps
  // its position and its colour slot.
  const std::wstring longName(51, L'x');
  for (int i = 0; i < 5; ++i) habits.RecordApplicationName(longName);
  for (int i = 0; i < 3; ++i) habits.RecordApplicationName(L"<Mail & \"News\">");
  for (int i = 0; i < 98; ++i) habits.RecordApplicationName(L"app" + std::to_wstring(i));
  // The map is full: a click from a 101st application is only counted.
  habits.RecordApplicationName(L"late");
  const std::string html = ApplicationTable(habits);
  EXPECT_EQ(html.find("<Mail"), std::string::npos) << "client text is escaped";
  const std::vector<SRow> rows = ParseTables(html)[kApplicationsCaption];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].cells[0], "<Mail & \"News\">");
  // This is the second row colour: the hidden long name used up the first.
  EXPECT_EQ(rows[0].colour, "#ffeeee");
  // 3 of 107 clicks, the late one included.
  EXPECT_EQ(rows[0].cells[2], "2.8%");
  for (const SRow& row : rows) {
    EXPECT_NE(row.cells[0], "late");
    EXPECT_NE(row.cells[0].size(), 51u);
  }
  // Single clicks are below 1%: the walk stops at the first.
  EXPECT_EQ(rows.size(), 1u);
}

TEST(ClientHabits, SummaryAndBoundedVersions) {
  CClientHabitsCollection habits;
  habits.RecordURLTranslation();
  habits.RecordURLTranslation();
  habits.RecordTranslationNumbers(33, 1, 1, 1, 1);
  habits.RecordTranslationNumbers(-1, 1, 1, 1, 1);
  auto tables = ParseTables(Tables(habits));
  ASSERT_EQ(tables[kSummaryCaption].size(), 1u);
  EXPECT_EQ(tables[kSummaryCaption][0].cells,
            (std::vector<std::string>{"URL Translations", "2", "0.0", "0.0", "0.0", "0.0"}));
  habits.RecordTranslationNumbers(12, -3, 2, 5, 1);
  habits.RecordTranslationNumbers(12, 1, 2, 2, 0);
  tables = ParseTables(Tables(habits));
  ASSERT_EQ(tables[kSummaryCaption].size(), 2u);
  // The cells after the count are averages over the two requests, with negative values taken as
  // they are: (-3 + 1) / 2 = -1.0, (2 + 2) / 2 = 2.0, (5 + 2) / 2 = 3.5 and (1 + 0) / 2 = 0.5.
  EXPECT_EQ(tables[kSummaryCaption][0].cells,
            (std::vector<std::string>{"lookup by list", "2", "-1.0", "2.0", "3.5", "0.5"}));

  // A client that invents versions fills the map once; later new versions
  // only count in the total.
  CClientHabitsCollection versions;
  for (int i = 0; i < 1000; ++i) versions.RecordClientVersion("v" + std::to_string(i));
  for (int i = 0; i < 100; ++i) versions.RecordClientVersion("late");
  for (int i = 0; i < 100; ++i) versions.RecordClientVersion("v7");
  const std::vector<SRow> rows = ParseTables(Tables(versions))[kVersionsCaption];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells[0], "v7");
  EXPECT_EQ(rows[0].cells[1], "101");
  // 101 of 1200 is 8.4%, which shows that the 100 late requests are in the total; without them it
  // would be 9.2%. The other versions held have one request each, under 0.1%, and aren't listed.
  EXPECT_EQ(rows[0].cells[2], "8.4%");
}

// Every recorder from eight request threads at once: no count is lost.
TEST(ClientHabits, EightThreadsCountExactly) {
  CClientHabitsCollection habits;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The collection is shared by reference, but t is captured by value since the loop changes it
    // while earlier threads are running.
    threads.emplace_back([&habits, t] {
      for (int i = 0; i < kRounds; ++i) {
        habits.RecordClickContextType(i % 2 == 0);
        habits.RecordClientType(t);
        habits.RecordTargetLanguages({1, 6});
        habits.RecordTranslationNumbers(12, 1, 2, 3, -1);
        habits.RecordSentenceTranslationUsageCount(i % 3, 1500);
        habits.RecordClientVersion(t % 2 == 0 ? "even" : "odd");
        habits.RecordApplicationName(L"Mail");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const uint32_t all = kThreads * kRounds;
  EXPECT_EQ(habits.GetClickContextCount(0) + habits.GetClickContextCount(1), all);
  EXPECT_EQ(habits.GetClickContextCount(1), all / 2);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(habits.GetClientTypeCount(t), static_cast<uint32_t>(kRounds));
  EXPECT_EQ(habits.GetTargetLanguageCount(1), all);
  EXPECT_EQ(habits.GetTargetLanguageCount(6), all);
  EXPECT_EQ(habits.GetRequestCount(12), all);
  EXPECT_EQ(habits.GetRequestSum(12, 2), 3 * static_cast<int64_t>(all));
  // The cast comes before the minus sign because negating the unsigned total would wrap to a large
  // positive number.
  EXPECT_EQ(habits.GetRequestSum(12, 3), -static_cast<int64_t>(all));
  // Each round records 1500 as the second value, and false selects that column; the first value, i
  // % 3, stays within segments 0 to 2.
  EXPECT_EQ(habits.GetSentenceUsageCount(false, 12), all);
  auto tables = ParseTables(Tables(habits));
  EXPECT_EQ(tables[kVersionsCaption][0].cells[1], "8,000");
  const std::vector<SRow> applications = ParseTables(ApplicationTable(habits))[kApplicationsCaption];
  ASSERT_EQ(applications.size(), 1u);
  EXPECT_EQ(applications[0].cells[1], "16,000");
}
