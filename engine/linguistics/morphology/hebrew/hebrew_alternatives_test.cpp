#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace HebrewTesting;

namespace {

// A form that takes no particle (restriction codes 32 to 38), so that the
// alternatives are the edits alone.
std::string Bare() { return Record(1, {kNoSuffix, 32, 33, 34, 35, 36, 37, 38}); }

std::vector<std::string> Fix(IHebrewWordSource& source, const std::string& cp1255) {
  nivra a(&source);
  std::vector<std::string> out;
  const int count = a.NvHebrewFix(cp1255, 1, out);
  EXPECT_EQ(count, static_cast<int>(out.size()));
  return out;
}

TEST(HebrewAlternatives, RefusedWords) {
  CMemoryHebrewDictionary d;
  d.Add("ספר", "ספר", Bare());
  EXPECT_TRUE(Fix(d, "").empty());
  EXPECT_TRUE(Fix(d, Cp1255("ספa")).empty());
  EXPECT_TRUE(Fix(d, Cp1255("ס1ר")).empty());
  EXPECT_TRUE(Fix(d, Cp1255("ס-ר")).empty());
  EXPECT_EQ(d.m_lookups, 0);
}

TEST(HebrewAlternatives, EditsInScheduleOrderOnce) {
  CMemoryHebrewDictionary d;
  d.Add("ספר", "ספר", Bare());
  d.Add("ספרי", "ספרי", Bare());
  // A missing yod is added; the swap and the removal both reach the
  // dictionary word, which is kept once.
  EXPECT_EQ(Fix(d, Cp1255("ספרי")), (std::vector<std::string>{Cp1255("ספר"), Cp1255("ספרי")}));
  EXPECT_EQ(Fix(d, Cp1255("ספ")), (std::vector<std::string>{Cp1255("ספר")}));
  EXPECT_EQ(Fix(d, Cp1255("סרפ")), (std::vector<std::string>{Cp1255("ספר")}));
}

TEST(HebrewAlternatives, LongWordsGetNoInsertions) {
  CMemoryHebrewDictionary d;
  const std::string seventeen = "אבגדהוזחטיכלסעקרש";
  d.Add(seventeen + "ת", "x", Bare());
  d.Add(seventeen.substr(2), "x", Bare());
  EXPECT_EQ(Fix(d, Cp1255(seventeen)), (std::vector<std::string>{Cp1255(seventeen.substr(2)), Cp1255(seventeen + "ת")}));
  // 18 bytes: the removal still comes, the insertion not.
  const std::string eighteen = seventeen + "ג";
  d.Add(eighteen + "ת", "x", Bare());
  d.Add(eighteen.substr(2), "x", Bare());
  EXPECT_EQ(Fix(d, Cp1255(eighteen)), (std::vector<std::string>{Cp1255(eighteen.substr(2))}));
}

TEST(HebrewAlternatives, TwentyAtMost) {
  // Every one-letter insertion after the first letter of a two-letter word
  // is a word: 21 are acceptable, 20 are kept and nothing more is checked.
  CMemoryHebrewDictionary d;
  const std::string letters = "יוגדהזחטכלמנסעפצקרשת";
  for (size_t i = 0; i < letters.size(); i += 2) {
    d.Add("א" + letters.substr(i, 2) + "ב", "x", Bare());
  }
  d.Add("אאב", "x", Bare());
  d.Add("אבב", "x", Bare());
  const std::vector<std::string> out = Fix(d, Cp1255("אב"));
  EXPECT_EQ(out.size(), 20u);
}

TEST(HebrewAlternatives, AValidWordThroughItsFinalLetter) {
  CMemoryHebrewDictionary d;
  d.Add("ספר", "ספר", Bare());
  // Only ktiv_special's final-letter step gives the word itself back.
  const std::vector<std::string> out = Fix(d, Cp1255("ספר"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), Cp1255("ספר"));
}

TEST(HebrewAlternatives, TwoThreadsAnalysingAndFixing) {
  CMemoryHebrewDictionary d;
  d.Add("ספר", "ספר", Bare());
  d.Add("ספרי", "ספרי", Bare());
  std::vector<std::string> first, second;
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) {
      first = Fix(d, Cp1255("ספ"));
    }
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) {
      second = Fix(d, Cp1255("סרפ"));
    }
  });
  a.join();
  b.join();
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
}

}  // namespace
