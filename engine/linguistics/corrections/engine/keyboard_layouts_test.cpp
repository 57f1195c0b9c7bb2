/*
 * Checks the layout codes, the neighbour test built on them and the two edit distances that use
 * it. Expected codes and costs are written out by hand, so a change to the code formula, the rows
 * or the neighbour limit shows up here.
 */
#include "engine/linguistics/corrections/engine/edit_distance.h"
#include "engine/linguistics/corrections/engine/keyboard_layouts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

// Indices into the engine's language table, which must match its order.
constexpr int kEnglish = 0;
constexpr int kGerman = 6;
constexpr int kRussian = 7;
constexpr int kTurkish = 13;
constexpr int kHebrew = 14;

TEST(KeyboardLayouts, CodesOfKeysAndLanguagesWithout) {
  struct Case {
    int language;
    wchar_t c;
    uint16_t code;
  };
  // The codes follow from row and position: the slash, at position 9 of the bottom row, gives 0x80
  // + 64 + 2 + 18 = 0xD4. Digits are on none of the three rows and read 0.
  const Case cases[] = {
      {kEnglish, L'q', 0x80}, {kEnglish, L'w', 0x82}, {kEnglish, L'a', 0xA1}, {kEnglish, L's', 0xA3},
      {kEnglish, L'z', 0xC2}, {kEnglish, L'Q', 0x80}, {kEnglish, L'/', 0xD4}, {kEnglish, L'1', 0},
      // German, like Dutch and English, is QWERTY here: y on the top row.
      {kGerman, L'y', 0x8A}, {kGerman, L'z', 0xC2},
      {kRussian, L'\x0439', 0x80}, {kRussian, L'\x0419', 0x80}, {kRussian, L'\x044D', 0}, {kRussian, L'\x044E', 0},
      {kHebrew, L'\x05E7', 0x84}, {kHebrew, static_cast<wchar_t>(0xFB2A), 0},
  };
  for (const Case& c : cases) {
    const uint16_t* codes = GetQwertyCharacterLayoutCodes(c.language);
    ASSERT_NE(codes, nullptr) << c.language;
    EXPECT_EQ(codes[static_cast<uint16_t>(c.c)], c.code) << c.language << " U+" << std::hex << int(c.c);
  }
  // A valid language without a layout gives null, and -1 must be refused before it can index the
  // cached tables.
  EXPECT_EQ(GetQwertyCharacterLayoutCodes(kTurkish), nullptr);
  EXPECT_EQ(GetQwertyCharacterLayoutCodes(-1), nullptr);
  EXPECT_EQ(GetQwertyCharacterLayoutCodes(69), nullptr);
}

TEST(KeyboardLayouts, NeighboursOnTheStaggeredRows) {
  const uint16_t* codes = GetQwertyCharacterLayoutCodes(kEnglish);
  struct Case {
    char a;
    char b;
    bool neighbours;
  };
  // The limit is two steps, columns plus rows. From s (row 1, column 3), z at row 2, column 2 is 1
  // + 1 away and counts; q at row 0, column 0 is 3 + 1 away and does not. The pair e and x shows
  // that keys two rows apart in the same column still count.
  const Case cases[] = {
      {'s', 'a', true}, {'s', 'd', true}, {'s', 'w', true}, {'s', 'e', true}, {'s', 'z', true}, {'s', 'x', true},
      {'e', 'x', true}, {'s', 'S', true}, {'s', 'q', false}, {'s', 'c', false}, {'s', 'f', false},
      {'h', 'e', false}, {'s', '1', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editdistance::AreKeyboardNeighbours(static_cast<uint16_t>(c.a), static_cast<uint16_t>(c.b), codes),
              c.neighbours)
        << c.a << c.b;
  }
  EXPECT_FALSE(editdistance::AreKeyboardNeighbours('s', 'a', nullptr));
}

// Upper case comes from the engine's table: the Turkish locale, whose C
// library upper-cases i to a dotted capital, changes nothing.
TEST(KeyboardLayouts, TheSameUnderAnyLocale) {
  const uint16_t* codes = GetQwertyCharacterLayoutCodes(kEnglish);
  // Built through a new map because the shared table is made only once and could not show an
  // effect of the locale.
  const std::unique_ptr<uint16_t[]> before = CQwertyKeyboardsMap().GetCharacterLayoutCodes(kEnglish);
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old != nullptr ? old : "C";
  // Falls back where the Turkish locale is not installed; the comparison then runs without the
  // special case for i.
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  const std::unique_ptr<uint16_t[]> after = CQwertyKeyboardsMap().GetCharacterLayoutCodes(kEnglish);
  // Restored before the assertions, since a failing ASSERT leaves the function and would pass the
  // changed locale on to later tests.
  std::setlocale(LC_ALL, saved.c_str());
  for (uint32_t u = 0; u < kLayoutCodesCount; ++u) {
    ASSERT_EQ(before[u], after[u]) << u;
    ASSERT_EQ(codes[u], after[u]) << u;
  }
  EXPECT_EQ(after[L'I'], after[L'i']);
  // The dotted capital is on no key, so a nonzero entry would mean that i had been mapped to it.
  EXPECT_EQ(after[0x0130], 0);
}

TEST(EditDistance, TypingAndKeyboardDistances) {
  const uint16_t* codes = GetQwertyCharacterLayoutCodes(kEnglish);
  struct Case {
    const char16_t* s;
    const char16_t* t;
    int plain;
    int keyboard;  // near 2, far 4
  };
  const Case cases[] = {
      {u"the", u"teh", 1, 4},       // swap: one far edit, the second half free
      {u"house", u"hause", 1, 4},   // a-o far
      {u"house", u"housw", 1, 2},   // w next to e
      {u"house", u"houses", 1, 2},  // an extra s after its neighbour e
      {u"house", u"hous", 1, 2},    // dropped e after s (neighbours)
      {u"", u"abc", 3, 12},
      {u"abc", u"abc", 0, 0},
  };
  // Reused without clearing, because each call writes a cell before reading it. The largest case,
  // house/houses, needs 6 x 7 entries.
  std::vector<int32_t> matrix(64 * 64);
  for (const Case& c : cases) {
    const std::u16string s(c.s);
    const std::u16string t(c.t);
    const auto* sp = reinterpret_cast<const uint16_t*>(s.data());
    const auto* tp = reinterpret_cast<const uint16_t*>(t.data());
    const int a = static_cast<int>(s.size());
    const int b = static_cast<int>(t.size());
    EXPECT_EQ(editdistance::TypingEditDistance(sp, a, tp, b, matrix.data()), c.plain);
    EXPECT_EQ(editdistance::TypingEditDistanceWithKeyboard(sp, a, tp, b, 2, 4, codes, matrix.data()), c.keyboard)
        << std::string(s.begin(), s.end()) << "/" << std::string(t.begin(), t.end());
  }
}

}  // namespace
