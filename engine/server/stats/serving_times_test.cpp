/*
 * Checks the names, the recording and the HTML report of CServingTimes. The report tests pass in
 * their own clock, which fixes the time span, turn the wide output into bytes and read the tables
 * back through ParseTables. The scripted test picks amounts close to the listing limits, so a
 * changed limit or rounding shows up as a missing, extra or different row. The last test records
 * from several threads at once to show that no update gets lost.
 */
#include "engine/server/stats/serving_times.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/server/stats/html_tables_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using HtmlTables::ParseTables;

// 8 and 23 lie inside the table but have no enumerator, while -1 and 33 fall just outside it; both
// ways lead to the same text.
TEST(ServingTimesNames, RequestTypeNamesCoverUnassignedAndOutOfRangeNumbers) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{-1, "undefined"}, {0, "unknown"},  {8, "undefined"},         {12, "lookup by list"},
               {23, "undefined"}, {33, "undefined"}, {32, "URL Translations"}, {31, "analyze context"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(GetServerRequestTypeName(c.type), c.name) << c.type;
  }
  // Neighbouring slots are checked, which catches a name table shifted by one.
  EXPECT_STREQ(GetFileReadCallerName(20), "Read Translation Pointer");
  EXPECT_STREQ(GetFileReadCallerName(19), "Read Translation Index");
  EXPECT_STREQ(GetFileReadCallerName(45), "");
  EXPECT_STREQ(GetStreamTypeName(7), "sr to buffer");
}

TEST(ServingTimesReport, EmptyStatisticsGiveOnlyTheTimeSpan) {
  int64_t now = 5'000'000;
  // The clock captures now by reference, so the test moves time on by changing the variable.
  CServingTimes times([&] { return now; });
  TVO::BaseString<wchar_t> out;
  times.ProduceHTMLTable(out);
  EXPECT_EQ(BytesFromWide(out), "Statistics time span: 0 seconds<br>");

  // 93,784 s is 86,400 + 7,200 + 180 + 4; the extra 999,999 microseconds must be dropped, not
  // rounded up.
  now += 93'784'000'000LL + 999'999;  // 1 day, 2 h, 3 min, 4 s and a fraction
  out.clear();
  times.ProduceHTMLTable(out);
  EXPECT_EQ(BytesFromWide(out), "Statistics time span: 1 day, 2 hours, 3 minutes and 4 seconds<br>");

  // Reset reads the same clock, so the span is 0 again although now has not gone back.
  times.Reset();
  out.clear();
  times.ProduceHTMLTable(out);
  EXPECT_EQ(BytesFromWide(out), "Statistics time span: 0 seconds<br>");
}

TEST(ServingTimesReport, RequestsShorterThanAMillisecondAddNoTime) {
  CServingTimes times([] { return int64_t{0}; });
  // 999 / 1000 is 0 in each recording, so the ten add up to 0 ms and not to 9.
  for (int i = 0; i < 10; ++i) times.RecordRequestTime(kRequestLookupByList, 999);
  times.RecordStreamTime(IServingTimes::kStreamWebReply, 100, 2000);
  times.RecordFileRead(21, 64);
  EXPECT_EQ(times.GetRequest(kRequestLookupByList).count, 10);
  EXPECT_EQ(times.GetTotalRequestsProcessingTime(), 0);
  TVO::BaseString<wchar_t> out;
  times.ProduceHTMLTable(out);
  const auto tables = ParseTables(BytesFromWide(out));
  // A request time of 0 leaves out the request table and also the stream table, whose shares
  // divide by it; only the file reads remain.
  EXPECT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables.count("Table of file reads per caller type"), 1u);
}

TEST(ServingTimesReport, ScriptedRecordingsGiveTheExpectedTables) {
  CServingTimes times([] { return int64_t{0}; });
  // 1000 requests taking 997 ms: type 1 has 0.3 % of the count (listed),
  // type 5 0.2 % of the count and no time (left out), type 10 0.2 % of the
  // count but 0.4 % of the time (listed).
  for (int i = 0; i < 993; ++i) times.RecordRequestTime(kRequestLookupByList, 1000);
  // 500 microseconds add no time, so this type is listed by its count alone.
  for (int i = 0; i < 3; ++i) times.RecordRequestTime(kRequestBrowseDefinition, 500);
  for (int i = 0; i < 2; ++i) times.RecordRequestTime(kRequestConjugateWord, 10);
  for (int i = 0; i < 2; ++i) times.RecordRequestTime(kRequestInstallGlossary, 2000);
  // Out-of-range numbers are ignored.
  times.RecordRequestTime(33, 5000);
  times.RecordRequestTime(-1, 5000);
  // Streams: 1.5 s of file reads against 997 ms of requests.
  times.RecordStreamTime(IServingTimes::kStreamFileRead, 400, 700'000);
  times.RecordStreamTime(IServingTimes::kStreamFileRead, 600, 800'000);
  // Shown as 1 ms; one microsecond more would round to 2.
  times.RecordStreamTime(IServingTimes::kStreamWebReply, 2048, 1'499);
  times.RecordStreamTime(IServingTimes::kStreamSrToXml, 0, 10);  // no bytes: not listed
  // File reads: 1000 reads; kind 15 has exactly 0.5 % (left out), kind 19
  // 0.1 % of the reads but about 1 % of the bytes (listed).
  for (int i = 0; i < 994; ++i) times.RecordFileRead(21, 100);
  for (int i = 0; i < 5; ++i) times.RecordFileRead(15, 10);
  // All bytes together are 99,400 + 50 + 1,000 = 100,450, so this read holds 0.9955 % of them,
  // printed as 1.0%.
  times.RecordFileRead(19, 1000);
  // 47 is one past the last caller kind, so neither total changes.
  times.RecordFileRead(47, 1000);

  TVO::BaseString<wchar_t> report;
  times.ProduceHTMLTable(report);
  const std::string html = BytesFromWide(report);
  // The average is 997 / 1000 in integers, hence 0.
  EXPECT_EQ(html.rfind("Statistics time span: 0 seconds<br>Average request processing time: 0 milliseconds.<br><br>", 0),
            0u)
      << html;
  const auto tables = ParseTables(html);
  ASSERT_EQ(tables.size(), 3u) << html;

  // Rows come in order of type number, not of recording. The time shares divide by 997, so 993 ms
  // give 99.6%.
  const std::vector<std::vector<std::string>> requests = {
      {"browse definition", "3", "0.3%", "0", "0.0%", "0"},
      {"install glossary", "2", "0.2%", "4", "0.4%", "2"},
      {"lookup by list", "993", "99.3%", "993", "99.6%", "1"},
  };
  const auto& requestRows = tables.at("Table of Request Times per Request Type");
  ASSERT_EQ(requestRows.size(), requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requestRows[i].cells, requests[i]) << i;
    EXPECT_EQ(requestRows[i].colour, i % 2 == 0 ? "#ffffdd" : "#ffeeee") << i;
  }

  // The speed is rounded down: 1,000 bytes * 1,000,000 / 1,500,000 microseconds gives 666.
  const std::vector<std::vector<std::string>> streams = {
      {"web reply", "1", "2,048", "1", "0.2%", "2,048 bytes", "1,366,244"},
      {"file read", "2", "1,000", "1,500", "150.5%", "500 bytes", "666"},
  };
  const auto& streamRows = tables.at("Table of Stream Times per Stream Type");
  ASSERT_EQ(streamRows.size(), streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(streamRows[i].cells, streams[i]) << i;
    EXPECT_EQ(streamRows[i].colour, i % 2 == 0 ? "#ffffdd" : "#ffeeee") << i;
  }

  const std::vector<std::vector<std::string>> reads = {
      {"Read Translation Index", "1", "1,000", "1,000", "0.1%", "1.0%"},
      {"Read Word Record", "994", "99,400", "100", "99.4%", "99.0%"},
  };
  const auto& readRows = tables.at("Table of file reads per caller type");
  ASSERT_EQ(readRows.size(), reads.size());
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(readRows[i].cells, reads[i]) << i;
  }
}

TEST(ServingTimesRecording, EightThreadsRecordingGiveExactTotals) {
  CServingTimes times;
  constexpr int kThreads = 8;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // 2500 microseconds are kept as 2 ms, hence the 2 * n expected below.
        times.RecordRequestTime(kRequestLookupByList, 2500);
        times.RecordStreamTime(IServingTimes::kStreamWebReply, 3, 7);
        times.RecordFileRead(21, 5);
      }
    });
  }
  // Joining before any read makes the totals final: 8 * 20,000 = 160,000 recordings in each table.
  for (auto& t : threads) t.join();
  const int64_t n = int64_t{kThreads} * kEach;
  EXPECT_EQ(times.GetRequest(kRequestLookupByList).count, n);
  EXPECT_EQ(times.GetRequest(kRequestLookupByList).milliseconds, 2 * n);
  const auto stream = times.GetStream(IServingTimes::kStreamWebReply);
  EXPECT_EQ(stream.count, n);
  EXPECT_EQ(stream.bytes, 3 * n);
  EXPECT_EQ(stream.microseconds, 7 * n);
  EXPECT_EQ(times.GetFileRead(21).count, n);
  EXPECT_EQ(times.GetTotalNumberOfBytesRead(), 5 * n);
}

}  // namespace
