// Damaged dictionary images: every prefix and single-byte flips of a small
// valid pair are either refused with exactly one reported error or accepted
// and used without any; segmenting with them never crashes (the sanitizers
// of the dev build watch every read).
#include "segmentation/dict_format.h"
#include "segmentation/dictionary.h"
#include "segmentation/line_split.h"
#include "segmentation/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace seg::HANSEG_NS {
namespace {

int g_reports = 0;
void CountReport(const char*, uint32_t, const char*) {
  ++g_reports;
}

class DictCorruptionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new format::SDictImage(test::BuildTestDictionary(test::FixtureWords(), test::FixtureSpecials()));
    lines_ = new std::vector<std::string>{
        test::T("中华人民共和国的北京大学研究生在家里实现了科学研究"),
        test::T("今天是星期3，我们11年11月开会，价格12元，第11个"),
    };
    format::SetFailureReporter(CountReport);
  }
  static void TearDownTestSuite() {
    format::SetFailureReporter(nullptr);
    CloseDictFiles();
    delete image_;
    delete lines_;
  }

  // Opens the pair and, with segment, segments the lines; the failure, if
  // any, is reported.
  static void Check(std::string_view main, std::string_view special, const std::string& what, bool segment = true) {
    g_reports = 0;
    const int open = InstallDictionaries(format::CDictFile::FromView(main, "main"),
                                         format::CDictFile::FromView(special, "special"));
    for (const std::string& line : segment ? *lines_ : std::vector<std::string>()) {
      std::vector<LEXICAL> out(32, LEXICAL{'2', nullptr});
      int count = 0;
      EXPECT_EQ(HANSEG_NS::TransHanseg(line.c_str(), out.data(), static_cast<int>(out.size()), &count), 1) << what;
      for (LEXICAL& e : out) {
        HANSEG_NS::free_lexical(&e);
      }
    }
    if (open == 1) {
      EXPECT_EQ(g_reports, 0) << what << ": accepted, yet an error was reported";
    } else {
      EXPECT_EQ(g_reports, 1) << what << ": refused without exactly one reported error";
    }
    if (testing::Test::HasFailure()) {
      GTEST_FAIL() << "stopping at the first damaged image that fails";
    }
  }

  static format::SDictImage* image_;
  static std::vector<std::string>* lines_;
};
format::SDictImage* DictCorruptionTest::image_ = nullptr;
std::vector<std::string>* DictCorruptionTest::lines_ = nullptr;

TEST_F(DictCorruptionTest, TheValidPairIsAcceptedWithoutReports) {
  Check(image_->main, image_->special, "valid pair");
}

TEST_F(DictCorruptionTest, EveryPrefixIsRefusedOrUsable) {
  const std::string& main = image_->main;
  // A main dictionary shorter than its tables is refused before anything is
  // read from it; segmenting with each of those would only repeat the same.
  for (size_t n = 0; n < main.size() && !HasFatalFailure(); ++n) {
    Check(std::string_view(main).substr(0, n), image_->special, "main prefix of " + std::to_string(n),
          n >= format::kTablesEnd || n % 4096 == 0);
  }
  for (size_t n = 0; n < image_->special.size() && !HasFatalFailure(); ++n) {
    Check(main, std::string_view(image_->special).substr(0, n), "special prefix of " + std::to_string(n));
  }
}

// Every byte of the word and meaning records, of the occupied slots and of
// the special-word list is flipped; of the empty slots (all read alike, and
// each flip costs a full check of the tables) every 997th.
TEST_F(DictCorruptionTest, SingleByteFlipsAreRefusedOrUsable) {
  std::string main = image_->main;
  for (size_t at = 0; at < main.size() && !HasFatalFailure(); ++at) {
    const bool empty_slot = at < format::kTablesEnd && static_cast<unsigned char>(main[at & ~size_t{3}]) == 0xFF &&
                            main.compare(at & ~size_t{3}, 4, "\xFF\xFF\xFF\xFF") == 0;
    if (empty_slot && (at / 4) % 997 != 0) {
      continue;
    }
    main[at] = static_cast<char>(main[at] ^ 0xFF);
    Check(main, image_->special, "main byte " + std::to_string(at) + " flipped");
    main[at] = static_cast<char>(main[at] ^ 0xFF);
  }
  std::string special = image_->special;
  for (size_t at = 0; at < special.size() && !HasFatalFailure(); ++at) {
    special[at] = static_cast<char>(special[at] ^ 0xFF);
    Check(image_->main, special, "special byte " + std::to_string(at) + " flipped");
    special[at] = static_cast<char>(special[at] ^ 0xFF);
  }
}

}  // namespace
}  // namespace seg::HANSEG_NS
