/*
 * Checks the built-in character table and the answers the Unicode service draws from it. The table
 * tests compare the ranges with the character database read from disk, require strictly ascending
 * codes and look up every entry through FindUnicodeCharEntry, on which word breaking, direction
 * and base-letter extraction also depend. The service tests mostly run small lists of cases
 * through the object from GetUCP(). Code points above U+FFFF are passed as a single wchar_t, so
 * the cases need a 32-bit wchar_t.
 */
#include "engine/services/unicode/unicode_properties.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Indexed by the numeric value of BidiClass, so the order must match that enum: R is 3 there and
// "R" stands at index 3 here. The strings are the spellings used in the database's bidirectional
// field.
const char* const kBidiNames[] = {"L",  "LRE", "LRO", "R",  "AL", "RLE", "RLO", "PDF", "EN", "ES",
                                  "ET", "AN",  "CS",  "NSM", "BN", "B",   "S",   "WS",  "ON"};

// Every range kept as its two ends answers for its first, a middle and its
// last code point with the properties the character database gives the
// range: its bidirectional class, its word class, and no upper case.
TEST(UnicodeTable, RangesAnswerForEveryCodePointAsTheDatabaseSays) {
  // TVO_UCD_DIR has to be defined by the build as a string literal, since it is joined to the file
  // name below.
  std::ifstream in(std::string(TVO_UCD_DIR) + "/UnicodeData.txt");
  ASSERT_TRUE(in);
  struct Range {
    uint32_t first;
    uint32_t last;
    std::string category;
    std::string bidi;
  };
  std::vector<Range> database;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ';')) {
      f.push_back(field);
    }
    // The database writes a large range as two consecutive lines whose names end in ", First>" and
    // ", Last>". Fields 0, 2 and 4 are the code in hexadecimal, the general category and the
    // bidirectional class.
    if (f.size() > 4 && f[1].find(", First>") != std::string::npos) {
      database.push_back({static_cast<uint32_t>(std::stoul(f[0], nullptr, 16)), 0, f[2], f[4]});
    } else if (f.size() > 4 && f[1].find(", Last>") != std::string::npos) {
      // Completes the range opened by the line before; back() relies on a First line having come
      // earlier.
      database.back().last = static_cast<uint32_t>(std::stoul(f[0], nullptr, 16));
    }
  }
  // Without a lower bound, an empty range list would skip the loop and pass.
  ASSERT_GE(g_iTvoUnicodeRangesCount, 10);
  for (int i = 0; i < g_iTvoUnicodeRangesCount; ++i) {
    const STvoUnicodeRange& range = g_TvoUnicodeRanges[i];
    const Range* source = nullptr;
    for (const Range& r : database) {
      if (r.first == range.first) {
        source = &r;
      }
    }
    ASSERT_NE(source, nullptr) << std::hex << range.first;
    // The starts must be equal, but the table's range may end earlier than the database's, because
    // the table stops at what 4.1 assigned.
    ASSERT_LE(range.last, source->last);
    // Ideographs and syllables have category Lo and count as letters; surrogates and private use
    // have other categories and break words.
    const int32_t wordClass = source->category == "Lo" ? kUcLetterOrNumber : kUcWordBreaking;
    // The ends have entries of their own, while the middle is found through the range list. For
    // U+AC00 to U+D7A3 the middle is AC00 + 2BA3 / 2 = U+C1D1.
    for (uint32_t code : {range.first, range.first + (range.last - range.first) / 2, range.last}) {
      const STvoUnicodeCharacterEntry* entry = CUnicodeCharacterProperties::FindUnicodeCharEntry(static_cast<wchar_t>(code));
      ASSERT_NE(entry, nullptr) << std::hex << code;
      EXPECT_EQ(kBidiNames[static_cast<int>(entry->bidi)], source->bidi) << std::hex << code;
      EXPECT_EQ(entry->cls, wordClass) << std::hex << code;
      EXPECT_EQ(entry->composition, nullptr) << std::hex << code;
      // No upper case: base letters give the code point itself.
      const wchar_t ch = static_cast<wchar_t>(code);
      wchar_t out[2] = {};
      // Code points from U+3000 to U+9FFF are copied before the table is consulted; for the others
      // this shows that the shared entry's upper case is not written in place of the character.
      ASSERT_EQ(GetUCP()->ExtractBaseComposition(&ch, 1, false, 2, out, nullptr), 1);
      EXPECT_EQ(out[0], ch) << std::hex << code;
    }
  }
}

// These characters lie inside ranges and have no entry of their own. If the lookup gave null for
// them, FindParagraphDirection would skip them and the Hebrew letter that follows would make the
// answer right-to-left.
TEST(UnicodeProperties, IdeographsAndSyllablesAreLeftToRight) {
  // "中文 אב" and a syllable in the middle of its range.
  EXPECT_EQ(GetUCP()->FindParagraphDirection(L"\x4E2D\x6587 \x05D0\x05D1", 5), kTextLeftToRight);
  EXPECT_EQ(GetUCP()->FindParagraphDirection(L"\xD55C \x05D0", 3), kTextLeftToRight);
  EXPECT_EQ(GetUCP()->FindParagraphDirection(L"\x20001 \x05D0", 3), kTextLeftToRight);
}

// The interpolation search and the per-page index both need ascending codes; the strict comparison
// also rules out duplicates.
TEST(UnicodeTable, IsSortedAndEndsAtTheLastPrivateUseCharacter) {
  ASSERT_GT(g_iTvoUnicodeCharactersCount, 10000);
  for (int i = 1; i < g_iTvoUnicodeCharactersCount; ++i) {
    ASSERT_LT(g_uctTvoUnicodeCharactersTable[i - 1].code, g_uctTvoUnicodeCharactersTable[i].code) << i;
  }
  EXPECT_EQ(g_uctTvoUnicodeCharactersTable[0].code, 0u);
  EXPECT_EQ(g_uctTvoUnicodeCharactersTable[g_iTvoUnicodeCharactersCount - 1].code, 0x10FFFDu);
}

// Compares addresses, not contents, so landing on a neighbour or on a range's first entry fails
// even if the properties agree.
TEST(UnicodeTable, FindsEveryEntryByInterpolation) {
  for (int i = 0; i < g_iTvoUnicodeCharactersCount; ++i) {
    const STvoUnicodeCharacterEntry& entry = g_uctTvoUnicodeCharactersTable[i];
    ASSERT_EQ(CUnicodeCharacterProperties::FindUnicodeCharEntry(static_cast<wchar_t>(entry.code)), &entry)
        << std::hex << entry.code;
  }
}

// The last cases test the upper bound: -1 becomes 0xFFFFFFFF as unsigned and, like 0x110000, must
// be turned away before the page index is read, which has no pages beyond 0x10FFFF.
TEST(UnicodeTable, KeepsOnlyWhatVersion41Assigned) {
  struct Case {
    wchar_t ch;
    bool found;
  };
  const Case cases[] = {
      {0x0000, true},   {0x0041, true},   {0x4E00, true},  {0x9FBB, true},
      {0x4E01, true},   {0x9FBC, false},  // CJK added after 4.1
      {0xAC00, true},   {0xD7A3, true},   {0xAC01, true},  {0xD7A4, false},
      {0x2A6D6, true},  {0x2A6D7, false}, {0x2A700, false},
      {0x0370, false},  // Greek letter added in 5.1
      {0x20B5, true},   // added in 4.1
      {0x10FFFD, true}, {0x10FFFE, false}, {0x110000, false}, {-1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CUnicodeCharacterProperties::FindUnicodeCharEntry(c.ch) != nullptr, c.found) << std::hex << static_cast<int>(c.ch);
  }
}

// Marks and modifier letters have a class of their own and do not break words. A code point
// without an entry would answer false, so the private-use case also proves that its range is
// found.
TEST(UnicodeProperties, TellsWordBreakingCharacters) {
  struct Case {
    wchar_t ch;
    bool breaks;
  };
  const Case cases[] = {
      {L' ', true},   {L',', true},    {L'-', true},    {0x00A0, true},  {0x3002, true},
      {L'a', false},  {L'7', false},   {0x05D0, false}, {0x0301, false}, {0x02B0, false},
      {0x4E01, false},  {0xAC01, false},  // inside the ideograph and syllable ranges: letters
      {0xE001, true},  // private use
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetUCP()->IsWordBreakingCharacter(c.ch), c.breaks) << std::hex << static_cast<int>(c.ch);
  }
}

// The embedding and override codes U+202B and U+202E count as right-to-left content here, although
// FindParagraphDirection passes over them.
TEST(UnicodeProperties, FindsRightToLeftCharacters) {
  struct Case {
    std::wstring text;
    bool rtl;
  };
  const std::vector<Case> cases = {
      {L"abc \x05D0", true}, {L"\x0627", true},  {L"x\x200F", true}, {L"\x202B", true},
      {L"\x202E", true},     {L"abc 123", false}, {L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetUCP()->HasRTLCharacters(c.text.c_str(), static_cast<int>(c.text.size())), c.rtl);
  }
  // Only the given length is looked at.
  EXPECT_FALSE(GetUCP()->HasRTLCharacters(L"ab\x05D0", 2));
}

// Digits, spaces and punctuation are not strong, so "12 " before alef is skipped, and text with
// nothing else has no direction.
TEST(UnicodeProperties, FindsParagraphDirectionFromTheFirstStrongCharacter) {
  struct Case {
    std::wstring text;
    TextCharacterDirection direction;
  };
  const std::vector<Case> cases = {
      {L"12 \x05D0", kTextRightToLeft}, {L"a\x05D0", kTextLeftToRight}, {L"12, (3)!", kTextNoDirection},
      {L"- \x0627", kTextRightToLeft},  {L"", kTextNoDirection},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetUCP()->FindParagraphDirection(c.text.c_str(), static_cast<int>(c.text.size())), c.direction);
  }
}

TEST(UnicodeProperties, ExtractsBaseLetters) {
  struct Case {
    std::wstring text;
    bool keepCase;
    std::wstring base;
    std::vector<int> map;
  };
  // The map holds the output length reached before each input character: the ligature yields two
  // letters, so x maps to 2, and a dropped mark shares index 0 with the letter after it. Some
  // literals are split because a hexadecimal escape would swallow a following a or b.
  const std::vector<Case> cases = {
      {L"\x00E9", false, L"\x00E9", {0}},         // basic-language range: untouched
      {L"\xFB01x", false, L"FIx", {0, 2}},        // ligature; x is basic too
      {L"\x2160", false, L"I", {0}},              // Roman numeral one
      {L"\x2170", true, L"I", {0}},               // composition ignores keep case
      {L"\x20D0" L"a", false, L"a", {0, 0}},      // combining mark without composition dropped
      {L"\xFB1D", false, L"\x05D9", {0}},         // yod with hiriq
      {L"\x24D0", false, L"A", {0}},              // circled small a
      {L"\x2C00", false, L"\x2C00", {0}},         // no entry (assigned after 4.1)
      {L"\x3042\xFF21", false, L"\x3042" L"A", {0, 1}},  // fullwidth A
      // Compatibility ideographs and radicals decompose into the inside of
      // the ideograph range.
      {L"\xF900\xFA10", false, L"\x8C48\x585A", {0, 1}},
      {L"\x2F01\x2FD5", false, L"\x4E28\x9FA0", {0, 1}},
      {L"\x2F00", false, L"\x4E00", {0}},
      {L"\xAC01", false, L"\xAC01", {0}},  // a syllable: itself, not its range's first
  };
  for (const Case& c : cases) {
    std::wstring out(16, L'#');
    // The method stores only counts from 0 upwards, so a leftover -7 reveals an entry it did not
    // fill.
    std::vector<int> map(c.text.size(), -7);
    int n = GetUCP()->ExtractBaseComposition(c.text.c_str(), static_cast<int>(c.text.size()), c.keepCase, 16,
                                             out.data(), map.data());
    ASSERT_EQ(n, static_cast<int>(c.base.size()));
    EXPECT_EQ(out.substr(0, n), c.base);
    EXPECT_EQ(map, c.map);
  }
}

TEST(UnicodeProperties, ExtractBaseLettersReportsTheNeededLengthAndNeverWritesPastCapacity) {
  wchar_t out[4] = {L'#', L'#', L'#', L'#'};
  // A composition is written whole or not at all: FI needs two places and one is free, so the
  // buffer stays untouched while the returned length still counts both.
  EXPECT_EQ(GetUCP()->ExtractBaseComposition(L"\xFB01", 1, false, 1, out, nullptr), 2);
  EXPECT_EQ(out[0], L'#');
  // Once a composition did not fit nothing more is written.
  EXPECT_EQ(GetUCP()->ExtractBaseComposition(L"a\xFB01" L"b", 3, false, 2, out, nullptr), 4);
  EXPECT_EQ(out[0], L'a');
  EXPECT_EQ(out[1], L'#');
  // A null output with no capacity just measures the text.
  EXPECT_EQ(GetUCP()->ExtractBaseComposition(L"abc", 3, false, 0, nullptr, nullptr), 3);
}

// Both ends of each range are inclusive, and U+1D00 to U+1DFF is a gap between the two basic
// ranges. ExtractBaseComposition copies characters in these ranges unchanged, so moving a bound
// changes which ones get decomposed.
TEST(UnicodeProperties, RangeClassifiers) {
  EXPECT_TRUE(IsChineseOrJapaneseCharacter(0x3000));
  EXPECT_TRUE(IsChineseOrJapaneseCharacter(0x9FFF));
  EXPECT_FALSE(IsChineseOrJapaneseCharacter(0x2FFF));
  EXPECT_FALSE(IsChineseOrJapaneseCharacter(0xA000));
  EXPECT_TRUE(IsBasicLanguageCharacter(0x1CFF));
  EXPECT_FALSE(IsBasicLanguageCharacter(0x1D00));
  EXPECT_TRUE(IsBasicLanguageCharacter(0x1E00));
  EXPECT_TRUE(IsBasicLanguageCharacter(0x1FFF));
  EXPECT_FALSE(IsBasicLanguageCharacter(0x2000));
}

TEST(UnicodeProperties, ServiceIsOneObject) { EXPECT_EQ(GetUCP(), GetUCP()); }

}  // namespace
