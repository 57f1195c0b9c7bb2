#include "engine/services/unicode/unicode_properties.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// Hebrew alef, bet, gimel and Arabic alef, beh, in logical order.
#define HA L"\x05D0"
#define HB L"\x05D1"
#define HG L"\x05D2"
#define AA L"\x0627"
#define AB L"\x0628"

struct Reordered {
  std::wstring text;
  std::vector<int> positions;
};

Reordered Reorder(const std::wstring& text, TextCharacterDirection direction) {
  Reordered r{std::wstring(text.size(), L'#'), std::vector<int>(text.size(), -1)};
  GetUCP()->ParagraphBidi(text.c_str(), static_cast<int>(text.size()), direction, r.text.data(),
                          r.positions.data());
  return r;
}

TEST(ParagraphBidi, ReordersMixedParagraphs) {
  struct Case {
    std::wstring text;
    TextCharacterDirection direction;
    std::wstring visual;
  };
  const std::vector<Case> cases = {
      {HA HB L" 12", kTextRightToLeft, L"12 " HB HA},
      {L"abc def", kTextLeftToRight, L"abc def"},
      {L"abc " HA HB HG L" def", kTextLeftToRight, L"abc " HG HB HA L" def"},
      {HA L" abc " HB, kTextRightToLeft, HB L" abc " HA},
      // Numbers keep their order inside right-to-left text, with separators
      // and terminators between and beside digits.
      {HA L" 1,000.50 " HB, kTextRightToLeft, HB L" 1,000.50 " HA},
      {HA L" 5% " HB, kTextRightToLeft, HB L" 5% " HA},
      // European digits after Arabic letters are Arabic numbers; still kept in order.
      {AA AB L" 12", kTextRightToLeft, L"12 " AB AA},
      // A neutral between different directions takes the embedding direction.
      {L"ab " HA HB, kTextLeftToRight, L"ab " HB HA},
      {L"ab " HA HB, kTextRightToLeft, HB HA L" ab"},
      // A combining mark follows its base letter.
      {HA L"\x05B4" HB, kTextRightToLeft, HB L"\x05B4" HA},
      // Left-to-right override inside a right-to-left paragraph keeps the
      // Hebrew letters in logical order; the codes stay in place.
      {L"\x202D" HA HB L"\x202C", kTextRightToLeft, L"\x202D" HA HB L"\x202C"},
      {L"x\x202E" L"ab\x202C", kTextLeftToRight, L"x\x202E" L"ba\x202C"},
      // The first run starts on the higher of the paragraph's level and its
      // own: the hyphen before the embedded Latin text is right-to-left.
      {L"\x202B-ab\x202C" L"c", kTextLeftToRight, L"\x202B" L"ab-\x202C" L"c"},
      {L"\x202B-ab\x202C", kTextLeftToRight, L"\x202B" L"ab-\x202C"},
      // Ideographs are left-to-right letters.
      {L"\x4E2D \x6587", kTextRightToLeft, L"\x4E2D \x6587"},
      {L"", kTextLeftToRight, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reorder(c.text, c.direction).text, c.visual) << c.text.size();
  }
}

TEST(ParagraphBidi, PositionsGiveTheLogicalIndexOfEachShownCharacter) {
  Reordered r = Reorder(HA HB L" 12", kTextRightToLeft);
  EXPECT_EQ(r.positions, (std::vector<int>{3, 4, 2, 1, 0}));

  std::wstring latin = L"plain text, 42.";
  r = Reorder(latin, kTextLeftToRight);
  std::vector<int> identity(latin.size());
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(r.text, latin);
  EXPECT_EQ(r.positions, identity);

  // Null positions are allowed.
  std::wstring out(2, L'#');
  GetUCP()->ParagraphBidi(HA HB, 2, kTextRightToLeft, out.data(), nullptr);
  EXPECT_EQ(out, HB HA);
}

TEST(ParagraphBidi, EmbeddingsBeyondTheDepthLimitAreIgnoredWithoutCounting) {
  // 29 left-to-right embeddings reach level 58, then right-to-left 59,
  // left-to-right 60, right-to-left 61. The next left-to-right embedding is
  // beyond the limit and ignored, so the PDF closes level 61 and the text
  // sits on level 60: the Latin letter keeps its place before the reversed
  // Hebrew pair. (Had the ignored code been counted, the text would stay on
  // level 61 and the whole span would be reversed.)
  std::wstring codes = std::wstring(29, L'\x202A') + L"\x202B\x202A\x202B\x202A\x202C";
  Reordered r = Reorder(codes + L"a" HA HB, kTextLeftToRight);
  EXPECT_EQ(r.text, codes + L"a" HB HA);
  EXPECT_EQ(r.positions.back(), static_cast<int>(codes.size()) + 1);
}

TEST(ParagraphBidi, OutputStopsCopyingAtAZeroCharacter) {
  std::wstring text = std::wstring(L"ab") + L'\0' + L"cd";
  Reordered r = Reorder(text, kTextLeftToRight);
  EXPECT_EQ(r.text, std::wstring(L"ab") + std::wstring(3, L'\0'));
}

}  // namespace
