// The C interface of libhanseg.so and libbig5seg.so with the dictionaries
// built beside them.
#include "segmentation/hanseg.h"

#include "segmentation/test_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using seg::test::Iconv;

// The entry points of one library with the iconv name of its text encoding. Helpers and tests take
// an SBuild and run the same steps on either library, and the reporter setter is part of it
// because each library has its own hook.
struct SBuild {
  const char* code_page;
  int (*open)(const char*);
  void (*close)();
  int (*trans)(const char*, LEXICAL*, int, int*);
  void (*release)(LEXICAL*);
  void (*set_reporter)(HansegFileFailureReporter);
};

const SBuild kGb{"GBK", OpenDict, CloseDict, TransHanseg, free_lexical, SetFileFailureReporter};
const SBuild kBig5{"BIG5", OpenDictB, CloseDictB, TransHansegB, free_lexicalB, SetFileFailureReporterB};

// Words of a UTF-8 line segmented by a build, in UTF-8 joined by '/'.
std::string Segment(const SBuild& b, const std::string& line, int max = 256, int* count_out = nullptr) {
  // Each entry starts as an end marker with a null word, so the release loop below, which visits
  // all max entries, never reads an indeterminate pointer.
  std::vector<LEXICAL> out(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = -1;
  EXPECT_EQ(b.trans(Iconv(line, b.code_page, "UTF-8").c_str(), out.data(), max, &count), 1);
  std::string joined;
  for (int i = 0; i < count; ++i) {
    joined += (i > 0 ? "/" : "") + Iconv(out[static_cast<size_t>(i)].word, "UTF-8", b.code_page);
  }
  // The end marker takes one entry, so at most max - 1 words fit and this index stays inside out:
  // with max 4 and three words it is out[3].
  EXPECT_EQ(out[static_cast<size_t>(count)].tag, '2');
  // The word buffers belong to the entries, not to the vector, so they go back to the library
  // here, after the words have been copied into joined.
  for (LEXICAL& e : out) {
    b.release(&e);
    e.word = nullptr;
  }
  if (count_out != nullptr) {
    *count_out = count;
  }
  return joined;
}

class HansegApiTest : public testing::Test {
 protected:
  // Opened once for the whole suite, so a test that closes a library has to open it again before
  // it ends.
  static void SetUpTestSuite() {
    // Each library finds the dictionaries in its own folder.
    ASSERT_EQ(OpenDict(nullptr), 1);
    ASSERT_EQ(OpenDictB(nullptr), 1);
  }
  static void TearDownTestSuite() {
    CloseDict();
    CloseDictB();
  }
};

TEST_F(HansegApiTest, SegmentsGbAndBig5Lines) {
  struct SCase {
    const char* gb_line;
    const char* gb_words;
    const char* big5_line;
    const char* big5_words;
  };
  // The expected words leave out punctuation and particles such as 的 and 了, and full-width forms
  // come back as ASCII: 12：30 gives 12:30. 研究生命科学 gives 研究生/命/科学, the longer word at the first
  // position winning over 研究.
  const SCase cases[] = {
      {"我们今天在北京大学研究生命科学。", "我们/今天/在/北京大学/研究生/命/科学",
       "我們今天在北京大學研究生命科學。", "我們/今天/在/北京大學/研究生/命/科學"},
      {"会议定在12：30开始，地点在3号楼。", "会议/定/在/12:30/开始/地点/在/3号/楼",
       "會議定在12：30開始，地點在3號樓。", "會議/定/在/12:30/開始/地點/在/3號/樓"},
      {"2008年12月起，价格上涨了3.5%。", "2008年12月/起/价格上涨/3.5%",
       "2008年12月起，價格上漲了3.5%。", "2008年12月/起/價格上漲/3.5%"},
      {"他用iPhone 15拍了100张照片，然后发给了Tom。", "他用/iPhone 15/拍/100张/照片/然后/发给/Tom",
       "他用iPhone 15拍了100張照片，然後發給了Tom。", "他用/iPhone 15/拍/100張/照片/然後/發給/Tom"},
      {"星期三下午三点，我们一起去图书馆。", "星期三/下午/三点/我们/一起/去/图书馆",
       "星期三下午三點，我們一起去圖書館。", "星期三/下午/三點/我們/一起/去/圖書館"},
      {"三分之一的学生参加了这次比赛。", "三分之一/学生/参加/这次/比赛",
       "三分之一的學生參加了這次比賽。", "三分之一/學生/參加/這次/比賽"},
      {"一个人在家里看书", "一个/人/在/家里/看书", "一個人在家裡看書", "一個/人/在/家裡/看書"},
      {"hello, world. 你好，世界！", "hello,/world./你好/世界", "hello, world. 你好，世界！",
       "hello,/world./你好/世界"},
      {"ＡＢＣ１２３中国", "ABC123/中国", "ＡＢＣ１２３中國", "ABC123/中國"},
      {"", "", "", ""},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Segment(kGb, c.gb_line), c.gb_words) << c.gb_line;
    EXPECT_EQ(Segment(kBig5, c.big5_line), c.big5_words) << c.big5_line;
  }
}

TEST_F(HansegApiTest, LongRunsComeBackWhole) {
  for (const auto& [build, unit] : {std::pair{&kGb, "中华人民共和国"}, std::pair{&kBig5, "中華人民共和國"}}) {
    std::string run;
    for (int i = 0; i < 29; ++i) {
      run += unit;  // 203 characters without a terminator
    }
    int count = 0;
    std::string words = Segment(*build, run + "abc", 256, &count);
    // At most 206 characters go in, so even one word per character fits the 255 word entries of
    // the list and nothing can be cut off for lack of room.
    EXPECT_GE(count, 29);
    // The input has no slash of its own, so removing the separators must give back the exact line.
    // This finds lost or doubled characters wherever the run was cut.
    std::erase(words, '/');
    EXPECT_EQ(words, run + "abc");
  }
}

TEST_F(HansegApiTest, ResultListsStayWithinTheirSize) {
  for (const SBuild* b : {&kGb, &kBig5}) {
    int count = 0;
    // Six letters are offered to a list of four entries: three words and the end marker fill it.
    Segment(*b, "a, b, c, d, e, f", 4, &count);
    EXPECT_EQ(count, 3);
  }
  EXPECT_EQ(Max_Word_Len, 100);
  EXPECT_EQ(MaxSpecWordNum, 200);
  char word[48] = "x";
  // One entry with a buffer and one without cover both cases of init_lex. The buffer is a writable
  // array because init_lex empties it in place.
  LEXICAL list[2] = {{'0', word}, {'0', nullptr}};
  init_lex(list, 2);
  EXPECT_EQ(list[0].tag, '2');
  EXPECT_EQ(list[0].word[0], '\0');
  EXPECT_EQ(list[1].tag, '2');
}

// The segmenter keeps working storage and recent lookups from call to call;
// a call's words must not depend on the calls before it or on a reopening.
TEST_F(HansegApiTest, WordsDoNotDependOnEarlierCalls) {
  struct SCase {
    const SBuild* build;
    const char* short_line;
    const char* long_line;
  };
  const SCase cases[] = {
      {&kGb, "看书", "一个人在家里看书星期三下午三点三分之一的学生参加了比赛"},
      {&kBig5, "看書", "一個人在家裡看書星期三下午三點三分之一的學生參加了比賽"}};
  for (const SCase& c : cases) {
    const std::string short_words = Segment(*c.build, c.short_line);
    const std::string long_words = Segment(*c.build, c.long_line);
    // The short line is repeated after the long one, so anything the long line left in the working
    // storage would show up here.
    EXPECT_EQ(Segment(*c.build, c.short_line), short_words);
    c.build->close();
    ASSERT_EQ(c.build->open(nullptr), 1);
    EXPECT_EQ(Segment(*c.build, c.long_line), long_words);
    // A list of three entries has room for two words, enough for this short line, so the smaller
    // limit must not change the result.
    EXPECT_EQ(Segment(*c.build, c.short_line, 3), short_words);
  }
}

// The words of lines already in the build's code page, '/'-joined, without
// assertions (for threads).
std::vector<std::string> RawWords(const SBuild& b, const std::vector<std::string>& lines) {
  std::vector<std::string> all;
  std::vector<LEXICAL> out(256, LEXICAL{'2', nullptr});
  for (const std::string& line : lines) {
    int count = 0;
    // The return value leads the string, as in "1/看书", so a failing call shows up as a difference
    // although nothing is asserted here.
    std::string joined = std::to_string(b.trans(line.c_str(), out.data(), 256, &count));
    for (int i = 0; i < count; ++i) {
      joined += "/";
      joined += out[static_cast<size_t>(i)].word;
      // The same list serves every line, so each word is released and its pointer cleared before
      // the next call fills the entry again.
      b.release(&out[static_cast<size_t>(i)]);
      out[static_cast<size_t>(i)].word = nullptr;
    }
    all.push_back(joined);
  }
  return all;
}

// Each library keeps its dictionaries and lookup results in its own record:
// the GB and the Big5 library used at once from two threads give the words
// each gives alone.
TEST_F(HansegApiTest, TwoLibrariesInTwoThreadsGiveTheSameWords) {
  const char* const lines[][2] = {
      {"我们今天在北京大学研究生命科学。", "我們今天在北京大學研究生命科學。"},
      {"会议定在12：30开始，地点在3号楼。", "會議定在12：30開始，地點在3號樓。"},
      {"2008年12月起，价格上涨了3.5%。", "2008年12月起，價格上漲了3.5%。"},
      {"三分之一的学生参加了这次比赛。", "三分之一的學生參加了這次比賽。"},
      {"星期三下午三点，我们一起去图书馆。", "星期三下午三點，我們一起去圖書館。"},
      {"一个人在家里看书，他用iPhone 15拍了100张照片", "一個人在家裡看書，他用iPhone 15拍了100張照片"},
  };
  std::vector<std::string> gb;
  std::vector<std::string> big5;
  // 100 rounds of 6 lines give each library 600 calls, so that the two threads have time to
  // overlap. The conversion is done beforehand, leaving only library calls in the threads.
  for (int round = 0; round < 100; ++round) {
    for (const auto& line : lines) {
      gb.push_back(Iconv(line[0], "GBK", "UTF-8"));
      big5.push_back(Iconv(line[1], "BIG5", "UTF-8"));
    }
  }
  const std::vector<std::string> gb_alone = RawWords(kGb, gb);
  const std::vector<std::string> big5_alone = RawWords(kBig5, big5);
  std::vector<std::string> gb_threaded;
  std::vector<std::string> big5_threaded;
  // Each thread writes only its own vector, and the results are read after both joins, so no lock
  // is needed.
  std::thread a([&] { gb_threaded = RawWords(kGb, gb); });
  std::thread b([&] { big5_threaded = RawWords(kBig5, big5); });
  a.join();
  b.join();
  EXPECT_EQ(gb_threaded, gb_alone);
  EXPECT_EQ(big5_threaded, big5_alone);
}

// Global because the hook is a plain function pointer without a context argument, so a capturing
// lambda could not be installed.
std::vector<std::string> g_reports;
void RecordReport(const char* file, uint32_t offset, const char* reason) {
  g_reports.push_back(std::string(file) + "@" + std::to_string(offset) + ": " + reason);
}

// A damaged dictionary is refused with one report through the library's
// hook, naming the file, the offset and the reason.
TEST(HansegOpenTest, DamagedDictionaryIsReportedThroughTheHook) {
  // The process id keeps simultaneous runs apart. The closing slash is required, since the library
  // appends the file names directly to the folder.
  const std::string folder = testing::TempDir() + "hanseg_report_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(folder);
  // 1000 bytes are too few for the hash tables, so the refusal comes at offset 0, before any
  // content matters.
  for (const char* name : {"hanseg.dat", "hansegb.dat"}) {
    std::ofstream(folder + name, std::ios::binary) << std::string(1000, '\xFF');
  }
  for (const char* name : {"scut.dat", "scutb.dat"}) {
    std::ofstream(folder + name, std::ios::binary) << std::string(4, '\0');
  }
  for (const SBuild* b : {&kGb, &kBig5}) {
    g_reports.clear();
    b->set_reporter(RecordReport);
    EXPECT_EQ(b->open(folder.c_str()), 0);
    b->close();
    // Restores the default reporter, so that later tests do not add to g_reports.
    b->set_reporter(nullptr);
    // Fatal, because the next check reads g_reports[0].
    ASSERT_EQ(g_reports.size(), 1u);
    const std::string main = folder + (b == &kGb ? "hanseg.dat" : "hansegb.dat");
    EXPECT_EQ(g_reports[0], main + "@0: file shorter than its hash tables");
  }
  std::filesystem::remove_all(folder);
}

TEST(HansegOpenTest, MissingFolderMeansNoDictionaries) {
  EXPECT_EQ(OpenDict("/nonexistent/"), 0);
  CloseDict();
  // 300 characters do not fit the 128 bytes of a path buffer (kPathBytes), so this open is refused
  // for its length, unlike the missing folder above. Closing after a failed open is exercised in
  // both cases.
  EXPECT_EQ(OpenDictB(std::string(300, 'x').c_str()), 0);
  CloseDictB();
}

}  // namespace
