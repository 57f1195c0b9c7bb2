/*
 * Builds at compile time the character tables that describe the Russian build to the shared
 * engine. One ordered list of code page 1251 codes gives each class its index, and the other
 * tables are either addressed by that index or hold such indexes. Most sets are written as
 * character codes and translated through kCodes, so they follow the class order by themselves. The
 * valid-character bits and the categories are written as index ranges and have to be changed by
 * hand with that order. The constants at the end publish the results, and none of them changes at
 * run time.
 */
#include "ocr/alpharecRus/russian_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

namespace t = alpharec_tables;

// The order of the writes is the class numbering: the ASCII classes take 0 to 93, the two Yo 94
// and 95, the letters 0xC0 to 0xFF 96 to 159, the guillemets and the numero 160 to 162. A class
// put in anywhere but at the end shifts the later ones and breaks the ranges in MakeValidChars and
// kRussianCategories.
constexpr std::array<uint16_t, kRussianClasses> MakeIndex2Code() {
  std::array<uint16_t, kRussianClasses> codes{};
  int32_t n = t::PutAsciiClasses(codes);
  codes[n++] = 0xA8;  // capital Yo
  codes[n++] = 0xB8;  // small yo
  // The counter is wider than a byte on purpose: a uint8_t would wrap from 0xFF to 0 and the loop
  // would not end.
  for (uint16_t c = 0xC0; c <= 0xFF; ++c) codes[n++] = c;
  codes[n++] = 0xAB;  // guillemets
  codes[n++] = 0xBB;
  codes[n++] = 0xB9;  // numero
  return codes;
}

constexpr t::CClassCodes<kRussianClasses> kCodes{MakeIndex2Code()};

// Handles just the codes that MakeIndex2Code hands out. A further code from 0x80 to 0xBF needs a
// line of its own, or it falls through to the letter formula and gets a wrong character.
constexpr char32_t UnicodeOf(uint16_t code) {
  // The guillemets have the same number in code page 1251 and in Unicode, as ASCII has.
  if (code < 0x80 || code == 0xAB || code == 0xBB) return code;
  if (code == 0xA8) return 0x401;
  if (code == 0xB8) return 0x451;
  if (code == 0xB9) return 0x2116;
  // Both alphabets run in the same order without gaps, so one offset serves capitals and small
  // letters: 0xE6 gives 0x410 + 0x26 = 0x436, small zhe.
  return static_cast<char32_t>(0x410 + (code - 0xC0));
}

constexpr std::array<char32_t, kRussianClasses> MakeUnicode() {
  std::array<char32_t, kRussianClasses> u{};
  for (size_t i = 0; i < u.size(); ++i) u[i] = UnicodeOf(kCodes.codes[i]);
  return u;
}

constexpr std::array<uint16_t, kRussianClasses> MakeValidChars() {
  std::array<uint16_t, kRussianClasses> v{};
  for (int32_t i = 0; i < kRussianClasses; ++i) {
    // One bit for each kind, to be tested against a mode mask: ASCII letters 1, digits 2, ASCII
    // symbols 4, the rest 8. The guillemets and the numero share bit 8 with the Cyrillic letters,
    // so they cannot be told apart from them by this bit.
    v[static_cast<size_t>(i)] = i <= 51 ? 1 : i <= 61 ? 2 : i <= 93 ? 4 : 8;
  }
  return v;
}

// The same-shape groups by code, in their stored order.
constexpr uint16_t kLookAlikeCodes[] = {
    'a', 0xE0,                          // a
    'b', 0xDC, 0xFC,                    // b soft signs
    'c', 'C', 0xD1, 0xF1,               // c es
    'e', 0xE5,                          // e
    'k', 'K', 0xCA, 0xEA,               // k ka
    'l', 'I', '1', '|',                 // strokes
    'n', 0xCF, 0xEF,                    // n pe
    'o', 'O', '0', 0xCE, 0xEE,          // o
    'p', 'P', 0xD0, 0xF0,               // p er
    's', 'S',                           //
    'u', 'U', 0xD6, 0xF6, 0xC8, 0xE8,   // u tse i
    'v', 'V',                           //
    'w', 'W', 0xD8, 0xD9, 0xF8, 0xF9,   // w sha shcha
    'x', 'X', 0xD5, 0xF5,               // x kha
    'y', 0xD3, 0xF3,                    // y u
    'z', 'Z',                           //
    'A', 0xC0,                          // A
    'B', 0xC2, 0xE2,                    // B ve
    'D', 0xC4, 0xE4,                    // D de
    'E', 0xC5,                          // E
    'H', 0xCD, 0xED,                    // H en
    'M', 0xCC, 0xEC,                    // M em
    'T', 0xD2, 0xF2, 'm',               // T te m
    '3', 0xC7, 0xE7, 0xDD, 0xFD,        // 3 ze e
    '-', '_',                           //
    0xC3, 0xE3, 0xC6, 0xE6, 0xC9, 0xE9, 0xCB, 0xEB, 0xD4, 0xF4,  // ge zhe short i el ef
    0xD7, 0xF7, 0xDA, 0xFA, 0xDB, 0xFB, 0xDE, 0xFE, 0xDF, 0xFF,  // che hard sign yeru yu ya
};
// Checks the number of codes only. The borders between the groups are in kRussianLookAlikeSizes,
// so a code added to or moved between groups needs its size changed there too.
static_assert(sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]) == kRussianLookAlikeMembers);

// Layout attribute rows of the Cyrillic letters and signs, by value.
constexpr uint16_t kLayout2[] = {0xE0, 0xE5, 0xAB, 0xBB};
// In these row values bit 4 goes with shapes that reach the capital line, bit 2 with x-height
// ones, and bit 8 with letters that have a part below the base line, such as 0xF0 in row 0xB (8 +
// 2 + 1).
constexpr uint16_t kLayout3[] = {0xE2, 0xE3, 0xE6, 0xE7, 0xE8, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF1,
                                 0xF2, 0xF5, 0xF7, 0xF8, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
constexpr uint16_t kLayout4[] = {0xA8, 0xC0, 0xC1, 0xC5, 0xE1, 0xB9};
constexpr uint16_t kLayout5[] = {0xC2, 0xC3, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1,
                                 0xD2, 0xD3, 0xD4, 0xD5, 0xD7, 0xD8, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE9};
constexpr uint16_t kLayout6[] = {0xB8};
constexpr uint16_t kLayout9[] = {0xE4, 0xF3};
constexpr uint16_t kLayoutB[] = {0xF0, 0xF6, 0xF9};
constexpr uint16_t kLayoutD[] = {0xC4, 0xD6, 0xD9, 0xF4};

// Each of the 69 classes behind the ASCII ones stands in exactly one of the eight lists; keep it
// so, since a code in two lists would have two competing values.
constexpr std::array<uint16_t, kRussianClasses> MakeLayout() {
  std::array<uint16_t, kRussianClasses> a{};
  t::SetAsciiLayout(kCodes, a);
  kCodes.SetLayout(a, 0x2, kLayout2);
  kCodes.SetLayout(a, 0x3, kLayout3);
  kCodes.SetLayout(a, 0x4, kLayout4);
  kCodes.SetLayout(a, 0x5, kLayout5);
  kCodes.SetLayout(a, 0x6, kLayout6);
  kCodes.SetLayout(a, 0x9, kLayout9);
  kCodes.SetLayout(a, 0xB, kLayoutB);
  kCodes.SetLayout(a, 0xD, kLayoutD);
  return a;
}

// The rows of this build that differ from the engine's.
constexpr uint16_t kOwnWordSeparate[] = {0xAB, 0xBB, 0xB9};
// These are the same 58 codes whose layout value is odd. A, Be and Ye are left out in both sizes,
// and so is Yo; a change here should be weighed against the layout rows.
constexpr uint16_t kOwnSimilarUpLower[] = {
    0xC2, 0xC3, 0xC4, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3,
    0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE2, 0xE3, 0xE4, 0xE6, 0xE7,
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
constexpr uint16_t kLayoutEasyWrongCodes[] = {'c', 'g', 'o', 'p', 'r', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G',
                                              'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '9', '-', '_', '\'',
                                              ',', '.', 0xC7, 0xD6, 0xDA, 0xDE, 0xE7, 0xF6, 0xFA, 0xFE};
// The soft signs are here because a soft sign followed by a stroke makes up yeru: 0xFC and a
// stroke can be the two pieces of 0xFB.
constexpr uint16_t kMayBeLeftPartCodes[] = {'b', 'c', 'l', 'r', 'v', 'I', 'L', 'V', '1', '`', '^',
                                            '(', '[', ']', '\'', '.', '|', 0xDC, 0xF1, 0xFC};

// Joins the engine's ASCII codes with this build's own, so a change to the shared list reaches
// this table as well.
constexpr std::array<uint8_t, kRussianClasses> kWordSeparate = kCodes.Union(t::kAsciiWordSeparate, kOwnWordSeparate);
constexpr std::array<uint8_t, kRussianClasses> kMayLetter2Symbol =
    kCodes.Members(t::kAsciiMayLetter2Symbol, t::kAsciiMayLetter2SymbolTwos);
constexpr std::array<uint8_t, kRussianClasses> kSimilarUpLower =
    kCodes.Union(t::kAsciiSimilarUpLower, kOwnSimilarUpLower);
constexpr std::array<uint8_t, kRussianClasses> kEmpty{};  // the Greek-only style table
// Letters whose marks are their own: the vertical split leaves them whole.
constexpr uint16_t kMarkedLetterCodes[] = {0xA8, 0xB8, 0xC9, 0xE9};
constexpr std::array<uint8_t, kRussianClasses> kEuropeijStyle = kCodes.Members(kMarkedLetterCodes);
constexpr std::array<uint8_t, kRussianClasses> kMayNotLetter =
    kCodes.Members(t::kAsciiMayNotLetter, t::kAsciiMayNotLetterTwos);
constexpr std::array<uint8_t, kRussianClasses> kLayoutEasyWrong = kCodes.Members(kLayoutEasyWrongCodes);
constexpr std::array<uint8_t, kRussianClasses> kCanBeLayoutRef = kCodes.Members(t::kAsciiCanBeLayoutRef);
constexpr std::array<uint8_t, kRussianClasses> kCanBeLayoutRefWeak = kCodes.Members(t::kAsciiCanBeLayoutRefWeak);
constexpr std::array<uint8_t, kRussianClasses> kMayBeRightPart = kCodes.Members(t::kAsciiMayBeRightPartOfChar);
constexpr std::array<uint8_t, kRussianClasses> kMayBeLeftPart = kCodes.Members(kMayBeLeftPartCodes);
constexpr std::array<uint8_t, kRussianClasses> kMergeEasyWrong = kCodes.Members(t::kAsciiMergeEasyWrong);
constexpr std::array<uint8_t, kRussianClasses> kWordNonExistSymbol = kCodes.Members(t::kAsciiWordNonExistSymbol);
constexpr std::array<uint8_t, kRussianClasses> kSymbolImportant = kCodes.Members(t::kAsciiSymbolImportant);
constexpr std::array<uint8_t, kRussianClasses> kHighErrorRate = kCodes.Members(t::kAsciiHighErrorRate);
constexpr std::array<uint8_t, kRussianClasses> kItalicRef = kCodes.Members(t::kAsciiItalicRef);
constexpr std::array<uint8_t, kRussianClasses> kNoLexicalAnalyze = kCodes.Members(t::kAsciiNoLexicalAnalyze);
constexpr std::array<uint8_t, kRussianClasses> kLexicalAnalyzeConfused =
    kCodes.Members(t::kAsciiLexicalAnalyzeConfused);
constexpr std::array<uint8_t, kRussianClasses> kLexicalSkimSymbol = kCodes.Members(t::kAsciiLexicalSkimSymbol);
constexpr std::array<uint8_t, kRussianClasses> kLexicalSeparateSymbol =
    kCodes.Members(t::kAsciiLexicalSeparateSymbol);
constexpr std::array<uint8_t, kRussianClasses> kWordHeadl2I = kCodes.Members(t::kAsciiWordHeadl2I);

// Shares its first seven codes with kSmallCodes; the full stop is small but not flat, while the
// underscore, equals sign and tilde are flat but not small.
constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~'};
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.'};

}  // namespace

constinit const std::array<uint16_t, kRussianClasses> kRussianIndex2Code = kCodes.codes;
// The inverse of kRussianIndex2Code: small zhe, 0xE6, gives 96 + 0x26 = 134.
constinit const std::array<uint16_t, 256> kRussianCode2Index = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kRussianClasses> kRussianValidChars = MakeValidChars();
constinit const std::array<char32_t, kRussianClasses> kRussianClassUnicode = MakeUnicode();
// Cuts the flat member list into 35 groups in the same order: the first 2 codes are the a group,
// the next 3 the b group, so the c group starts at position 5. The sizes have to add up to the 103
// members.
constinit const std::array<uint8_t, kRussianLookAlikeGroups> kRussianLookAlikeSizes = {
    2, 3, 4, 2, 4, 4, 3, 5, 4, 2, 6, 2, 6, 4, 3, 2, 2, 3, 3, 2, 3, 3, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constinit const std::array<uint16_t, kRussianLookAlikeMembers> kRussianLookAlikes = kCodes.Classes(kLookAlikeCodes);
// First and last class, both included, then the category value: 3 for small letters, 5 for
// capitals, 8 for digits, 16 for symbols. The two Yo need ranges of their own because they stand
// before the other Cyrillic letters, capital first. The ranges cover 0 to 162 without a gap or
// overlap.
constinit const std::array<SClassRange, 9> kRussianCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 94, 5}, {95, 95, 3}, {96, 127, 5}, {128, 159, 3},
    {160, 162, 16},
}};

// A table is known by its position alone, so the order is fixed and kEmpty has to keep its place
// although it marks no class. With fewer entries than kRuleTableCount the last pointers would
// silently be null.
const uint8_t* const kRussianRules[kRuleTableCount] = {
    kWordSeparate.data(),       kMayLetter2Symbol.data(),       kSimilarUpLower.data(),
    kEmpty.data(),              kEuropeijStyle.data(),          kMayNotLetter.data(),
    kLayoutEasyWrong.data(),    kCanBeLayoutRef.data(),         kCanBeLayoutRefWeak.data(),
    kMayBeRightPart.data(),     kMayBeLeftPart.data(),          kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(), kSymbolImportant.data(),        kHighErrorRate.data(),
    kItalicRef.data(),          kNoLexicalAnalyze.data(),       kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),  kLexicalSeparateSymbol.data(),  kWordHeadl2I.data(),
};

constinit const std::array<uint16_t, kRussianClasses> kRussianLayoutAttr = MakeLayout();
// The length is written out here and for the small set, so it has to change together with the code
// list.
constinit const std::array<uint16_t, 10> kRussianFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 8> kRussianSmallSet = kCodes.Classes(kSmallCodes);
