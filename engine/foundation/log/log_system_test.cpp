/*
 * Checks the log at three depths. The fixture tests give a private logger a fresh temporary folder
 * and an in-memory sink, so what reached the file and what reached the system log can be read back
 * separately. The filter tests pass codes and names straight to the level logic without any
 * logger. The facade tests go through the process-wide logger, the global level table and the
 * calling thread's collector; that state outlives a test, so they restore the level table and
 * detach the local sink before returning.
 */
#include "engine/foundation/log/log_system.h"

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Stands in for the system log. Both methods copy their text, so the checks don't depend on how
// long the logger keeps its buffers.
class CCapturingSink : public ISystemLogSink {
public:
  void Open(const char* identity) override { identity_ = identity; }
  void Write(const char* text) override { lines_.emplace_back(text); }
  std::string identity_;
  std::vector<std::string> lines_;
};

// The logger holds only a raw pointer to the sink. Members are destroyed in reverse order, so
// keeping sink_ declared before logger_ lets the sink outlive the logger.
class LogSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string
    // and holds the real folder name afterwards.
    std::string pattern = testing::TempDir() + "logXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Nothing here creates the "logs" folder, so every test that reads this file also relies on
    // InitLog to create it.
    path_ = folder_ + "/logs/engine.log";
    logger_.SetSystemLogSink(&sink_);
  }
  void TearDown() override {
    logger_.SetSystemLogSink(nullptr);
    BFile::RemoveDirectoryTree(WideFromBytes(folder_), true);
  }
  // Reads through a separate handle while the logger may still have the file open, so it sees only
  // text the logger has already handed to the system. Binary mode keeps the mark and line ends as
  // written; a missing file reads as "".
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string folder_;
  std::string path_;
  CCapturingSink sink_;
  CSimpleLogger logger_;
};

TEST_F(LogSystemTest, NewFileGetsMarkHeaderAndTimedLines) {
  ASSERT_EQ(logger_.InitLog(L"1.0.0.0", L"", L"engine", WideFromBytes(path_).c_str(), true), 0);
  EXPECT_EQ(sink_.identity_, "engine");
  EXPECT_EQ(logger_.IsValid(), 0);
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"first \u00E9");
  const std::string text = Contents();
  // regex_match must consume the whole file: the UTF-8 mark, one header whose day may be padded
  // with a space, and one timed line. The message format is "%ls.", hence the final dot, and
  // U+00E9 must arrive as the bytes C3 A9.
  const std::regex layout(
      "\xEF\xBB\xBF"
      "Starting log: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
      "\\d\\d:\\d\\d:\\d\\d first \xC3\xA9\\.\n");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_TRUE(sink_.lines_.empty());

  // A second run appends without a second mark.
  CSimpleLogger again;
  again.SetSystemLogSink(&sink_);
  again.InitLog(nullptr, nullptr, nullptr, WideFromBytes(path_).c_str(), true);
  const std::string appended = Contents();
  // The search starts at offset 3, just past the first mark in bytes 0 to 2, so any hit would be a
  // second one.
  EXPECT_EQ(appended.find("\xEF\xBB\xBF", 3), std::string::npos);
  // The last header must begin right after the newline that ends the "first" line, which shows
  // that the second run kept the old text and added its own header behind it.
  EXPECT_EQ(appended.rfind("Starting log: "), appended.find("\n", appended.find("first")) + 1);
}

TEST_F(LogSystemTest, WithoutAFileReportsGoToTheSystemLog) {
  logger_.InitLog(nullptr, nullptr, L"engine", L"", true);
  EXPECT_TRUE(logger_.IsMirrored());
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"abc");
  // Two lines: the failure to open, with the empty path as its argument, then the report itself.
  // Neither carries the time prefix that file lines have.
  ASSERT_EQ(sink_.lines_.size(), 2u);
  EXPECT_EQ(sink_.lines_[0], "Cannot open log file: ");
  EXPECT_EQ(sink_.lines_[1], "abc.");
}

TEST_F(LogSystemTest, UnopenableFileFallsBackAndNamesThePath) {
  // A regular file takes the place of the parent folder, so opening fails whatever rights the test
  // runs with, which a permission bit would not ensure for root.
  const std::string blocked = folder_ + "/file";
  std::ofstream(blocked) << "x";
  const std::string bad = blocked + "/engine.log";
  logger_.InitLog(nullptr, nullptr, nullptr, WideFromBytes(bad).c_str(), true);
  ASSERT_FALSE(sink_.lines_.empty());
  EXPECT_EQ(sink_.lines_[0], "Cannot open log file: " + bad);
}

TEST_F(LogSystemTest, DisabledLoggerWritesNothing) {
  // A logger starts out disabled, so this report is dropped rather than kept until the file opens.
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"before init");
  logger_.InitLog(nullptr, nullptr, nullptr, WideFromBytes(path_).c_str(), true);
  logger_.Disable();
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"after disable");
  EXPECT_EQ(Contents().find("before"), std::string::npos);
  EXPECT_EQ(Contents().find("after"), std::string::npos);
}

TEST_F(LogSystemTest, LinesOfConcurrentThreadsNeverInterleave) {
  // Opened before the threads start, so they compete only for writing lines. They capture by
  // reference, which is sound because all are joined before payload goes out of scope.
  logger_.InitLog(nullptr, nullptr, nullptr, WideFromBytes(path_).c_str(), true);
  const std::wstring payload(300, L'q');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        logger_.Report(static_cast<int>(0xC0B17892u), 1, payload.c_str());
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  std::istringstream lines(Contents());
  std::string line;
  // Drops the "Starting log" header, which also carries the mark and would not match the line
  // pattern.
  std::getline(lines, line);
  const std::regex expected("\\d\\d:\\d\\d:\\d\\d q{300}\\.");
  int count = 0;
  while (std::getline(lines, line)) {
    ASSERT_TRUE(std::regex_match(line, expected)) << line;
    ++count;
  }
  // 4 threads times 200 reports. The pattern catches mixed lines; only the count catches lost
  // ones.
  EXPECT_EQ(count, 800);
}

// Needs no lock of its own because the logger makes its listener calls one at a time.
class CListeningLines : public IBLogSystemListener {
public:
  void OnLogReport(int code, const TVO::BaseString<wchar_t>& text) override {
    lines.emplace_back(code, std::wstring(text.data(), text.size()));
  }
  std::vector<std::pair<int, std::wstring>> lines;
};

TEST_F(LogSystemTest, AListenerHearsEveryLineWithOrWithoutAFileUntilItIsReplaced) {
  CListeningLines first;
  CListeningLines second;
  // Seeded with a non-null pointer, so the null check below proves that SetListener stored the old
  // listener.
  IBLogSystemListener* previous = &second;
  ASSERT_EQ(logger_.SetListener(&first, &previous), 0);
  EXPECT_EQ(previous, nullptr);
  // Before the file is open, the listener still hears the line.
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"before");
  logger_.InitLog(nullptr, nullptr, nullptr, WideFromBytes(path_).c_str(), true);
  logger_.Report(static_cast<int>(0xC0B1789Bu), 1, L"p");
  logger_.SetListener(&second, &previous);
  EXPECT_EQ(previous, &first);
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"after");
  // A null second argument is accepted when the caller doesn't want the old listener.
  logger_.SetListener(nullptr, nullptr);
  logger_.Report(static_cast<int>(0xC0B17892u), 1, L"unheard");

  // Compared as a whole, so first must hear neither "after" nor "unheard", nor any line from a
  // successful InitLog.
  const std::vector<std::pair<int, std::wstring>> heard = {{static_cast<int>(0xC0B17892u), L"before."},
                                                            {static_cast<int>(0xC0B1789Bu), L"Cannot open log file: p"}};
  EXPECT_EQ(first.lines, heard);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(second.lines[0].second, L"after.");
  // The file has only what was reported once it was open.
  EXPECT_EQ(Contents().find("before"), std::string::npos);
  EXPECT_NE(Contents().find("Cannot open log file: p"), std::string::npos);
  EXPECT_NE(Contents().find("unheard"), std::string::npos);
}

// The logger is never initialised here: formatting needs no open file. The caller owns the
// returned text and frees it with SysFreeString.
TEST_F(LogSystemTest, GetReportReturnsTheFormattedText) {
  wchar_t* text = nullptr;
  logger_.GetReport(static_cast<int>(0xC0B1789Bu), &text, L"p");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, L"Cannot open log file: p");
  SysFreeString(text);
}

TEST(LogFilter, CategoryLevelsDecideWhatIsWritten) {
  uint16_t levels[kLogCategoryCount];
  for (auto& level : levels) {
    level = kLogLevelMaximal;
  }
  // Indexes count from 0xB0, so 0xBB is entry 11. Medium (2) passes warnings and errors there;
  // None (4) is above the highest severity, 3, and so blocks everything in 0xB1.
  levels[0xBB - kFirstLogCategory] = kLogLevelMedium;
  levels[0xB1 - kFirstLogCategory] = kLogLevelNone;
  BCatLevels filter;
  // For example, 0x40BB0001 has severity 1, below the 2 set for 0xBB, and is dropped; 0x40B60001
  // has the same severity but passes at level 1. 0x00B17891 and 0xC0B17895 pass although 0xB1 is
  // None. 0x80004005 has category 0, outside the table, so its severity 2 alone decides.
  const struct {
    unsigned code;
    bool withoutLevels;
    bool withLevels;
  } cases[] = {
      {0x80BB0001u, true, true},  {0xC0BB0001u, true, true},   {0x40BB0001u, false, false},
      {0x00BB0001u, false, false}, {0x00B17891u, true, true},  {0xC0B17895u, true, true},
      {0xC0B10001u, true, false},  {0x80004005u, true, true},  {0x40B60001u, false, true},
      {0x00FF0001u, false, false},
  };
  for (const auto& c : cases) {
    filter.levels = nullptr;
    EXPECT_EQ(filter.CatActive(c.code), c.withoutLevels) << std::hex << c.code;
    filter.levels = levels;
    EXPECT_EQ(filter.CatActive(c.code), c.withLevels) << std::hex << c.code;
  }
}

TEST(LogFilter, LevelNames) {
  const struct {
    const wchar_t* name;
    bool known;
    uint16_t level;
  } cases[] = {{L"none", true, 4}, {L"MINIMAL", true, 3}, {L"Medium", true, 2},
               {L"maximal", true, 1}, {L"", true, 1},     {L"verbose", false, 0}};
  for (const auto& c : cases) {
    // No name maps to 0, so a rejected name must leave a value that can't be taken for a level.
    uint16_t level = 0;
    EXPECT_EQ(LogLevelFromName(c.name, level), c.known) << c.name;
    EXPECT_EQ(level, c.level) << c.name;
  }
}

TEST(LogFacade, StartUpPassesEverythingAndReportLogReturnsItsCode) {
  std::string pattern = testing::TempDir() + "facadeXXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/facade.log";
  CCapturingSink sink;
  // SetSystemLogSink is not part of IBLogSystem, hence the cast. The sink is local while the
  // logger lives on, so it has to be detached before the test returns.
  static_cast<CSimpleLogger*>(GetLog())->SetSystemLogSink(&sink);
  InitLog(L"1.0.0.0", L"", L"", std::wstring(path.begin(), path.end()).c_str(), true);
  // Severity 0 is below even kLogLevelMaximal (1), so this holds only if start-up sets levels
  // lower than any named one.
  EXPECT_TRUE(LogIsActive(0x00BB0001));

  EXPECT_EQ(ReportLog(static_cast<int>(0xC0B17892u), "n\xC3\xA9"), static_cast<int>(0xC0B17892u));
  // A message without arguments ignores what the overloads pass.
  const int code = static_cast<int>(0xC0BD0002u);
  EXPECT_EQ(ReportLog(code), code);
  EXPECT_EQ(ReportLog(code, 1), code);
  EXPECT_EQ(ReportLog(code, "n"), code);
  EXPECT_EQ(ReportLog(code, L"w"), code);
  EXPECT_EQ(ReportLog(code, 1, 2), code);
  EXPECT_EQ(ReportLog(code, 1, "s"), code);
  EXPECT_EQ(ReportLog(code, "a", "b"), code);
  EXPECT_EQ(ReportLog(code, L"a", "b"), code);
  EXPECT_EQ(ReportLog(code, L"a", 1), code);
  EXPECT_EQ(ReportLog(code, L"a", L"b"), code);
  EXPECT_EQ(ReportLog(code, L"a", 1, 2), code);
  EXPECT_EQ(ReportLog(code, L"a", L"b", 1), code);
  EXPECT_EQ(ReportLog(code, "a", 1, 2), code);
  EXPECT_EQ(ReportLog(code, 1, 2, 3, L"d"), code);
  EXPECT_EQ(ReportLog(code, L"a", L"b", "c", 1), code);

  uint16_t none[kLogCategoryCount];
  for (auto& level : none) {
    level = kLogLevelNone;
  }
  // The global will point at a local array, so the saved pointer must go back before that array
  // dies.
  uint16_t* saved = G_CatLevels.levels;
  G_CatLevels.levels = none;
  EXPECT_EQ(ReportLog(static_cast<int>(0xC0BB0001u), L"dropped"), static_cast<int>(0xC0BB0001u));
  G_CatLevels.levels = saved;

  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find(" n\xC3\xA9.\n"), std::string::npos);
  EXPECT_EQ(s.str().find("dropped"), std::string::npos);
  GetLog()->Disable();
  static_cast<CSimpleLogger*>(GetLog())->SetSystemLogSink(nullptr);
  BFile::RemoveDirectoryTree(std::wstring(pattern.begin(), pattern.end()), true);
}

TEST(LogFacade, ACollectorKeepsTheFormattedTextsOfItsThreadWithoutALog) {
  const int notInstalled = static_cast<int>(0xC0BB0023u);  // "Failed to access ... (URI: %ls)"
  const int trace = static_cast<int>(0xC0B17892u);         // "%ls."
  CReportedMessages outer;
  EXPECT_EQ(CReportedMessages::Current(), &outer);
  // Nothing reported yet: a text with arguments has no stand-in, one without does.
  EXPECT_EQ(outer.Text(notInstalled), "");
  EXPECT_EQ(outer.Text(static_cast<int>(0xC0BD0002u)), std::string(UtfString(FindLogMessage(0xC0BD0002u)->text).c_str()));

  // With every category blocked the report is written nowhere, yet the collector must still record
  // its text.
  uint16_t none[kLogCategoryCount];
  for (auto& level : none) {
    level = kLogLevelNone;
  }
  uint16_t* saved = G_CatLevels.levels;
  G_CatLevels.levels = none;
  ReportLog(notInstalled, L"w2u!index");
  G_CatLevels.levels = saved;
  EXPECT_EQ(outer.Text(notInstalled), "Failed to access non-persistent glossary. (URI: w2u!index)");
  // A second report of the same code replaces the stored text.
  ReportLog(notInstalled, L"second");
  EXPECT_EQ(outer.Text(notInstalled), "Failed to access non-persistent glossary. (URI: second)");

  // The new thread has no collector of its own, and its report must not reach the one on this
  // thread.
  std::thread([&] { ReportLog(trace, L"elsewhere"); }).join();
  EXPECT_EQ(outer.Find(trace), nullptr);
  {
    CReportedMessages inner;
    ReportLog(trace, "n\xC3\xA9");
    EXPECT_EQ(inner.Text(trace), "n\xC3\xA9.");
    // Lookups in the inner collector don't fall through to the outer one.
    EXPECT_EQ(inner.Find(notInstalled), nullptr);
  }
  // Ending the inner collector makes the outer current again, without handing over the texts it
  // gathered.
  EXPECT_EQ(CReportedMessages::Current(), &outer);
  EXPECT_EQ(outer.Find(trace), nullptr);
}

}  // namespace
