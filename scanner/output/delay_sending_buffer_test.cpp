/*
 * Drives the buffer through tables of piece lengths and reads back both strings. One test covers
 * joining and moving out around the 50-unit limit, the other covers refused input, which must
 * leave the collected text as it was.
 */
#include "scanner/output/delay_sending_buffer.h"

#include <gtest/gtest.h>

namespace Lumenta {
namespace {

// The result points into units without copying, so the string must outlive it; a temporary would
// leave a dangling pointer.
TSendString Of(const std::u16string& units) { return TSendString{static_cast<int16_t>(units.size()), units.data()}; }

TEST(DelaySendingBuffer, PiecesJoinBelowTheLimitAndAPieceReachingItMovesTheStringOut) {
  struct {
    std::vector<size_t> pieces;  // lengths, each piece of its own letter
    std::u16string current, out;
  } cases[] = {
      {{}, u"", u""},
      {{3, 4}, u"aaabbbb", u""},
      {{49}, std::u16string(49, u'a'), u""},
      // 49 + 1 reaches 50: not below the limit.
      {{49, 1}, u"b", std::u16string(49, u'a')},
      {{50}, std::u16string(50, u'a'), u""},
      {{20, 20, 20}, std::u16string(20, u'c'), std::u16string(20, u'a') + std::u16string(20, u'b')},
      // The out string is replaced, not added to.
      {{30, 30, 30}, std::u16string(30, u'c'), std::u16string(30, u'b')},
      {{0, 0}, u"", u""},
  };
  for (const auto& c : cases) {
    CDelaySendingBuffer buffer;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      // A letter per piece shows which pieces ended up in which string: lengths 20, 20, 20 give
      // a's and b's moved out and c's kept.
      const std::u16string piece(c.pieces[i], static_cast<char16_t>(u'a' + i));
      const TSendString s = Of(piece);
      EXPECT_TRUE(buffer.Push(&s));
    }
    const std::string what = ::testing::PrintToString(c.pieces);
    // Emptiness is checked before the getters, because taking a string empties it.
    EXPECT_EQ(buffer.IsStringEmpty(), c.current.empty()) << what;
    EXPECT_EQ(buffer.IsOutStringEmpty(), c.out.empty()) << what;
    EXPECT_EQ(buffer.GetString().value_or(u""), c.current) << what;
    EXPECT_EQ(buffer.GetOutString().value_or(u""), c.out) << what;
    EXPECT_FALSE(buffer.GetString()) << what << ": taking empties it";
    EXPECT_FALSE(buffer.GetOutString()) << what;
    EXPECT_TRUE(buffer.IsStringEmpty() && buffer.IsOutStringEmpty()) << what;
  }
}

TEST(DelaySendingBuffer, RefusesWhatItCannotHoldAndKeepsWhatItHas) {
  CDelaySendingBuffer buffer;
  const std::u16string held = u"kept";
  const TSendString first = Of(held);
  ASSERT_TRUE(buffer.Push(&first));
  // One unit over the limit; a piece of exactly 50 is accepted.
  const std::u16string tooLong(51, u'x');
  // The null units are refused because the length is 3; with length 0 they would be allowed.
  const TSendString refused[] = {Of(tooLong), TSendString{-1, held.data()}, TSendString{3, nullptr}};
  EXPECT_FALSE(buffer.Push(nullptr));
  for (const TSendString& s : refused) EXPECT_FALSE(buffer.Push(&s)) << s.length;
  EXPECT_EQ(buffer.GetString().value_or(u""), u"kept");
  EXPECT_TRUE(buffer.IsOutStringEmpty());
}

}  // namespace
}  // namespace Lumenta
