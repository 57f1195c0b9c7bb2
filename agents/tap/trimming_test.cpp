#include "agents/tap/trimming.h"

#include <gtest/gtest.h>

#include <random>

namespace talvero::agents {
namespace {

std::u32string Repeat(char32_t c, size_t n) {
  return std::u32string(n, c);
}

TEST(TrimToLengthTest, TextUpToTheLimitIsSentWhole) {
  const std::u32string text = Repeat(U'a', 500);
  EXPECT_EQ(TrimToLength(text, 500, 0), (STextRange{0, 500, true}));
  EXPECT_EQ(TrimToLength(text, 500, 499), (STextRange{0, 500, true}));
  EXPECT_EQ(TrimToLength(U"", 500, 0), (STextRange{0, 0, true}));
}

// 501 characters: two sentences; the one farther from the index goes, the
// first keeping its full stop, the second its leading blank.
TEST(TrimToLengthTest, SentencePassDropsTheFartherSentence) {
  const std::u32string first = Repeat(U'a', 299);   // [0, 299), "." at 299
  const std::u32string second = Repeat(U'b', 200);  // [301, 501)
  const std::u32string text = first + U". " + second;
  ASSERT_EQ(text.size(), 501u);
  EXPECT_EQ(TrimToLength(text, 500, 10), (STextRange{0, 300, true}));
  EXPECT_EQ(TrimToLength(text, 500, 400), (STextRange{300, 201, true}));
}

// Without sentences, words are dropped from the far side until the rest
// fits: the cut lies at a blank on each side it was made.
TEST(TrimToLengthTest, WordPassCutsAtBlanks) {
  std::u32string text;
  while (text.size() < 900) {
    text += U"word ";
  }
  for (size_t index : {size_t{3}, size_t{240}, size_t{450}, size_t{880}}) {
    const STextRange r = TrimToLength(text, 500, index);
    ASSERT_TRUE(r.found);
    EXPECT_LE(r.length, 500u) << index;
    EXPECT_GE(r.length, 490u) << index;  // one word at most too few
    EXPECT_LE(r.start, index);
    EXPECT_GT(r.End(), index);
    if (r.start > 0) {
      EXPECT_EQ(text[r.start - 1], U' ') << index;
    }
    if (r.End() < text.size()) {
      EXPECT_EQ(text[r.End()], U' ') << index;
    }
  }
}

// One long word: the last step's window, kept inside the text at both ends.
TEST(TrimToLengthTest, FixedWindowStaysInsideTheText) {
  const std::u32string text = Repeat(U'x', 1000);
  struct SCase {
    size_t index;
    size_t start;
  } cases[] = {{0, 0}, {249, 0}, {250, 0}, {251, 1}, {600, 350}, {749, 499}, {750, 500}, {999, 500}, {5000, 500}};
  for (const SCase& c : cases) {
    EXPECT_EQ(TrimToLength(text, 500, c.index), (STextRange{c.start, 500, true})) << c.index;
  }
}

// Whatever the text, the range lies inside it, holds the index and is
// short enough.
TEST(TrimToLengthTest, RangeAlwaysHoldsTheIndex) {
  std::mt19937 random(7);
  const char32_t alphabet[] = {U'a', U'b', U'.', U' ', U'\t', U'\n', U'\u00e9', U'\U0001F600'};
  for (int round = 0; round < 12; ++round) {
    std::u32string text;
    const size_t n = std::uniform_int_distribution<size_t>(0, 1400)(random);
    for (size_t i = 0; i < n; ++i) {
      text += alphabet[std::uniform_int_distribution<size_t>(0, round % 2 ? 7 : 3)(random)];
    }
    for (size_t index = 0; index < n; index += 13) {
      const STextRange r = TrimToLength(text, 500, index);
      ASSERT_TRUE(r.found);
      ASSERT_LE(r.End(), text.size());
      ASSERT_LE(r.length, 500u);
      ASSERT_LE(r.start, index);
      ASSERT_GT(r.End(), index);
      if (n <= 500) {
        ASSERT_EQ(r.length, n);
      }
    }
  }
}

TEST(TrimToDelimitersTest, CutsTheSideFartherFromTheIndex) {
  const std::vector<std::u32string> sentences = {U". ", U".\t", U".\n"};
  const std::u32string text = U"aa. bb. cc";
  const STextRange whole{0, text.size(), true};
  struct SCase {
    size_t index;
    STextRange result;
  } cases[] = {
      // No room before the index: only the tail can go.
      {0, {0, 7, true}},
      // Nothing before the index either; the last ". " before the end goes
      // with all that follows it, its full stop kept.
      {1, {0, 7, true}},
      // Equally far (". " at 2 and ends at 8 around 5): the head goes.
      {5, {3, 7, true}},
      // Nothing after the index: the head goes up to the first full stop.
      {9, {3, 7, true}},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(TrimToDelimiters(text, sentences, whole, c.index), c.result) << c.index;
  }
  EXPECT_FALSE(TrimToDelimiters(U"aabbcc", sentences, STextRange{0, 6, true}, 3).found);
  // Empty and reversed search ranges find nothing.
  EXPECT_FALSE(TrimToDelimiters(text, sentences, STextRange{0, 1, true}, 0).found);
  EXPECT_FALSE(TrimToDelimiters(text, sentences, STextRange{2, 2, true}, 2).found);
}

}  // namespace
}  // namespace talvero::agents
