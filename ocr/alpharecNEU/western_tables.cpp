/*
 * Builds the constant tables of the Western European classes at compile time: code to class and
 * back, Unicode values, country letters, look-alike groups, layout attributes and rule flags. The
 * class order is made first, ASCII classes and then accented letters, and is held in kCodes; the
 * letter lists are written as codes and turned into classes through it. The valid characters and
 * the categories are written as class numbers instead, so they depend on that order directly. The
 * exported arrays at the end take these results, and kWesternRules gathers the byte tables by
 * position.
 */
#include "ocr/alpharecNEU/western_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

namespace t = alpharec_tables;

constexpr std::array<uint16_t, kWesternClasses> MakeIndex2Code() {
  std::array<uint16_t, kWesternClasses> codes{};
  // n is the first index after the ASCII classes. The 64 codes from 0xC0 less the two signs add 62
  // classes in rising order, so each code above a skipped sign moves down by one: 0xD6 and 0xD8
  // are neighbours.
  int32_t n = t::PutAsciiClasses(codes);
  for (uint16_t c = 0xC0; c <= 0xFF; ++c) {
    if (c != 0xD7 && c != 0xF7) codes[static_cast<size_t>(n++)] = c;  // no class for the two signs
  }
  return codes;
}

constexpr t::CClassCodes<kWesternClasses> kCodes{MakeIndex2Code()};

// Code page 1252 agrees with Unicode from 0xA0 on.
constexpr std::array<char32_t, kWesternClasses> MakeUnicode() {
  std::array<char32_t, kWesternClasses> u{};
  // Widening the code is enough because the classes hold no code from 0x80 to 0x9F, where the code
  // page and Unicode differ.
  for (size_t i = 0; i < u.size(); ++i) u[i] = kCodes.codes[i];
  return u;
}

constexpr std::array<uint16_t, kWesternClasses> MakeValidChars() {
  std::array<uint16_t, kWesternClasses> v{};
  // Letters, classes 0 to 51, get 1, digits 52 to 61 get 2 and the other ASCII classes 4. Accented
  // classes stay 0 here; their values are kept by country in kWesternCountryLetters.
  for (int32_t i = 0; i < kWesternFirstAccented; ++i) v[static_cast<size_t>(i)] = i <= 51 ? 1 : i <= 61 ? 2 : 4;
  return v;
}

// The letters of each country's language, 2 (France) to 11 (Finland).
constexpr uint16_t kFrance[] = {0xC0, 0xC1, 0xC2, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCE, 0xCF, 0xD4, 0xD9, 0xDB,
                                0xE0, 0xE2, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEE, 0xEF, 0xF4, 0xF9, 0xFB};
constexpr uint16_t kGermany[] = {0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC};
// Small letters only, so the row of country 4 has no accented capital.
constexpr uint16_t kHolland[] = {0xE0, 0xE1, 0xE2, 0xE4, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
                                 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC};
constexpr uint16_t kItaly[] = {0xC0, 0xC8, 0xC9, 0xCC, 0xCD, 0xCE, 0xD2, 0xD3, 0xD9, 0xDA,
                               0xE0, 0xE8, 0xE9, 0xEC, 0xED, 0xEE, 0xF2, 0xF3, 0xF9, 0xFA};
constexpr uint16_t kSpain[] = {0xC1, 0xC9, 0xCD, 0xD1, 0xD3, 0xDA, 0xDC, 0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0xFC};
constexpr uint16_t kSweden[] = {0xC4, 0xC5, 0xC9, 0xD6, 0xE4, 0xE5, 0xE9, 0xF6};
constexpr uint16_t kPortugal[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC7, 0xC9, 0xCA, 0xCD, 0xD2, 0xD3, 0xD4, 0xD5, 0xDA, 0xDC,
                                  0xE0, 0xE1, 0xE2, 0xE3, 0xE7, 0xE9, 0xEA, 0xED, 0xF2, 0xF3, 0xF4, 0xF5, 0xFA, 0xFC};
constexpr uint16_t kNorway[] = {0xC1, 0xC4, 0xC5, 0xC6, 0xC8, 0xC9, 0xD3, 0xD8,
                                0xE1, 0xE4, 0xE5, 0xE6, 0xE8, 0xE9, 0xF3, 0xF8};
constexpr uint16_t kDenmark[] = {0xC5, 0xC6, 0xC8, 0xC9, 0xD8, 0xE5, 0xE6, 0xE8, 0xE9, 0xF8};
// The same letters as Sweden, but in a row of its own with its own value: 2 << 11 = 4096 against 2
// << 7 = 256.
constexpr uint16_t kFinland[] = {0xC4, 0xC5, 0xC9, 0xD6, 0xE4, 0xE5, 0xE9, 0xF6};

using CLetterTable = std::array<uint16_t, kWesternCountries * kWesternAccented>;

template <size_t K>
constexpr void PutCountry(CLetterTable& t, int16_t country, const uint16_t (&letters)[K]) {
  // One row per country, one column per accented class. 0xC4 is the fifth accented class, so for
  // Germany, country 3, it goes to row 1, column 4, with the value 2 << 3 = 16. The letters must
  // be accented ones: an ASCII class would give a negative column and miss its row.
  const size_t row = static_cast<size_t>(country - kWesternFirstCountry) * kWesternAccented;
  for (uint16_t c : letters) {
    t[row + static_cast<size_t>(kCodes.ClassOf(c) - kWesternFirstAccented)] = static_cast<uint16_t>(2 << country);
  }
}

constexpr CLetterTable MakeCountryLetters() {
  CLetterTable t{};
  PutCountry(t, 2, kFrance);
  PutCountry(t, 3, kGermany);
  PutCountry(t, 4, kHolland);
  PutCountry(t, 5, kItaly);
  PutCountry(t, 6, kSpain);
  PutCountry(t, 7, kSweden);
  PutCountry(t, 8, kPortugal);
  PutCountry(t, 9, kNorway);
  PutCountry(t, 10, kDenmark);
  PutCountry(t, 11, kFinland);
  // Country 12: every accented letter.
  const size_t last = static_cast<size_t>(kWesternLastCountry - kWesternFirstCountry) * kWesternAccented;
  // The value is 2 << 12 = 8192, which still fits 16 bits.
  for (size_t i = 0; i < kWesternAccented; ++i) t[last + i] = static_cast<uint16_t>(2 << kWesternLastCountry);
  return t;
}

// The look-alike groups by code, in their stored order.
constexpr uint16_t kLookAlikeCodes[] = {
    '-',  '_',                     // 1
    'c',  'C',                     // 2
    'l',  'I',  '1',  '|',         // 3
    'o',  'O',  '0',               // 4
    'p',  'P',  's',  'S',  'u', 'U', 'v', 'V', 'w', 'W', 'x', 'X', 'z', 'Z', 'k', 'K',  // 5-12
    'B',  0xDF,                    // 13 B sharp s
    0xC0, 0xC1, 0xC8, 0xC9,        // 14-15
    'i',  0xCC, 0xCD, 0xEC, 0xED,  // 16
    0xD2, 0xD3, 0xF2, 0xF3,        // 17
    0xD4, 0xF4, 0xD5, 0xF5, 0xD6, 0xF6, 0xD9, 0xDA, 0xE0, 0xE1, 0xE8, 0xE9, 0xF9, 0xFA,  // 18-24
    0xC7, 0xE7, 0xD8, 0xF8, 0xDE, 0xFE, 0xCE, 0xEE, 0xCF, 0xEF,                          // 25-29
};
// Groups are stored without separators, and only kWesternLookAlikeSizes tells where one ends. A
// change to a group needs the same change there; this check covers the number of codes, not the
// split.
static_assert(sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]) == kWesternLookAlikeMembers);

// Layout attribute rows of the accented letters, by value; the apostrophe
// sits high like the grave accent here, not with the double quote.
constexpr uint16_t kLayout002[] = {0xE6};
constexpr uint16_t kLayout003[] = {0xF8};
// An accent lifts a small letter to about the height of a capital, so both share this row.
constexpr uint16_t kLayout004[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC8, 0xC9, 0xCA, 0xCB, 0xD0, 0xD1,
                                   0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,
                                   0xE8, 0xE9, 0xEA, 0xEB, 0xF0, 0xF1, 0xF9, 0xFA, 0xFB, 0xFC};
constexpr uint16_t kLayout005[] = {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6};
constexpr uint16_t kLayout008[] = {0xE7};
constexpr uint16_t kLayout00C[] = {0xC7, 0xFD, 0xFE, 0xFF};
constexpr uint16_t kLayout044[] = {0xCC, 0xCD, 0xCE, 0xCF, 0xEC, 0xED, 0xEE, 0xEF};
constexpr uint16_t kLayout0D0[] = {'\''};

constexpr std::array<uint16_t, kWesternClasses> MakeLayout() {
  std::array<uint16_t, kWesternClasses> a{};
  // The apostrophe is an ASCII character, so its own row has to be set after the ASCII layout.
  // Each of the 62 accented codes stands in exactly one of the other lists, so their order does
  // not matter.
  t::SetAsciiLayout(kCodes, a);
  kCodes.SetLayout(a, 0x002, kLayout002);
  kCodes.SetLayout(a, 0x003, kLayout003);
  kCodes.SetLayout(a, 0x004, kLayout004);
  kCodes.SetLayout(a, 0x005, kLayout005);
  kCodes.SetLayout(a, 0x008, kLayout008);
  kCodes.SetLayout(a, 0x00C, kLayout00C);
  kCodes.SetLayout(a, 0x044, kLayout044);
  kCodes.SetLayout(a, 0x0D0, kLayout0D0);
  return a;
}

// The rows of this build that differ from the engine's.
constexpr uint16_t kAccentedLetterCodes[] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5,
    0xD6, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFF};
constexpr uint16_t kLayoutEasyWrongCodes[] = {'c', 'g', 'o', 'p', 'r', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'O',
                                              'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '9', '-', '_', '\'', ',', '.',
                                              0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0xDE, 0xF2, 0xF3, 0xF4, 0xF5,
                                              0xF6, 0xF8, 0xFE};
constexpr uint16_t kOwnLayoutRef[] = {0xC6, 0xD0, 0xDF, 0xE6, 0xF0};
constexpr uint16_t kMayBeLeftPartCodes[] = {'c', 'l', 'r', 'v', 'I', 'L', 'V', '1',
                                            '`', '^', '(', '[', ']', '\'', '.', '|'};

constexpr std::array<uint8_t, kWesternClasses> kWordSeparate = kCodes.Members(t::kAsciiWordSeparate);
constexpr std::array<uint8_t, kWesternClasses> kMayLetter2Symbol =
    kCodes.Members(t::kAsciiMayLetter2Symbol, t::kAsciiMayLetter2SymbolTwos);
constexpr std::array<uint8_t, kWesternClasses> kSimilarUpLower = kCodes.Members(t::kAsciiSimilarUpLower);
// All zero, but it must keep its place in kWesternRules, or the tables after it would move up one.
constexpr std::array<uint8_t, kWesternClasses> kEmpty{};  // the Greek-only style table
constexpr std::array<uint8_t, kWesternClasses> kEuropeijStyle = kCodes.Members(kAccentedLetterCodes);
constexpr std::array<uint8_t, kWesternClasses> kMayNotLetter =
    kCodes.Members(t::kAsciiMayNotLetter, t::kAsciiMayNotLetterTwos);
constexpr std::array<uint8_t, kWesternClasses> kLayoutEasyWrong = kCodes.Members(kLayoutEasyWrongCodes);
constexpr std::array<uint8_t, kWesternClasses> kCanBeLayoutRef = kCodes.Union(t::kAsciiCanBeLayoutRef, kOwnLayoutRef);
constexpr std::array<uint8_t, kWesternClasses> kCanBeLayoutRefWeak =
    kCodes.Union(t::kAsciiCanBeLayoutRefWeak, kOwnLayoutRef);
constexpr std::array<uint8_t, kWesternClasses> kMayBeRightPart = kCodes.Members(t::kAsciiMayBeRightPartOfChar);
constexpr std::array<uint8_t, kWesternClasses> kMayBeLeftPart = kCodes.Members(kMayBeLeftPartCodes);
constexpr std::array<uint8_t, kWesternClasses> kMergeEasyWrong = kCodes.Members(t::kAsciiMergeEasyWrong);
constexpr std::array<uint8_t, kWesternClasses> kWordNonExistSymbol = kCodes.Members(t::kAsciiWordNonExistSymbol);
constexpr std::array<uint8_t, kWesternClasses> kSymbolImportant = kCodes.Members(t::kAsciiSymbolImportant);
constexpr std::array<uint8_t, kWesternClasses> kHighErrorRate = kCodes.Members(t::kAsciiHighErrorRate);
constexpr std::array<uint8_t, kWesternClasses> kItalicRef = kCodes.Members(t::kAsciiItalicRef);
constexpr std::array<uint8_t, kWesternClasses> kNoLexicalAnalyze = kCodes.Members(t::kAsciiNoLexicalAnalyze);
constexpr std::array<uint8_t, kWesternClasses> kLexicalAnalyzeConfused =
    kCodes.Members(t::kAsciiLexicalAnalyzeConfused);
constexpr std::array<uint8_t, kWesternClasses> kLexicalSkimSymbol = kCodes.Members(t::kAsciiLexicalSkimSymbol);
constexpr std::array<uint8_t, kWesternClasses> kLexicalSeparateSymbol =
    kCodes.Members(t::kAsciiLexicalSeparateSymbol);
constexpr std::array<uint8_t, kWesternClasses> kWordHeadl2I = kCodes.Members(t::kAsciiWordHeadl2I);

constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~'};
// Unlike the flat set, this one has the full stop and leaves out the underscore, the equals sign
// and the tilde.
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.'};

}  // namespace

constinit const std::array<uint16_t, kWesternClasses> kWesternIndex2Code = kCodes.codes;
constinit const std::array<uint16_t, 256> kWesternCode2Index = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kWesternClasses> kWesternValidChars = MakeValidChars();
constinit const std::array<uint16_t, kWesternCountries * kWesternAccented> kWesternCountryLetters =
    MakeCountryLetters();
constinit const std::array<char32_t, kWesternClasses> kWesternClassUnicode = MakeUnicode();
// Sizes in the order of kLookAlikeCodes, adding up to its 66 codes. The third group starts after 2
// + 2 = 4 codes and takes the next four: l, I, 1 and the bar.
constinit const std::array<uint8_t, kWesternLookAlikeGroups> kWesternLookAlikeSizes = {
    2, 2, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constinit const std::array<uint16_t, kWesternLookAlikeMembers> kWesternLookAlikes = kCodes.Classes(kLookAlikeCodes);
// First class, last class, value; the ranges join without gaps from 0 to 155. Accented letters
// repeat the values of the plain ones, 5 for capitals and 3 for small letters. The codes 0xC0 to
// 0xDF less one sign make 31 classes, 94 to 124, so the sharp s, 0xDF, ends the range with the
// capitals' value.
constinit const std::array<SClassRange, 6> kWesternCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 124, 5}, {125, 155, 3},
}};

// The position in this list is the only link between a table and its rule, so the order must be
// kept. A pointer left out at the end would become null without a compile error.
const uint8_t* const kWesternRules[kRuleTableCount] = {
    kWordSeparate.data(),       kMayLetter2Symbol.data(),       kSimilarUpLower.data(),
    kEmpty.data(),              kEuropeijStyle.data(),          kMayNotLetter.data(),
    kLayoutEasyWrong.data(),    kCanBeLayoutRef.data(),         kCanBeLayoutRefWeak.data(),
    kMayBeRightPart.data(),     kMayBeLeftPart.data(),          kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(), kSymbolImportant.data(),        kHighErrorRate.data(),
    kItalicRef.data(),          kNoLexicalAnalyze.data(),       kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),  kLexicalSeparateSymbol.data(),  kWordHeadl2I.data(),
};

constinit const std::array<uint16_t, kWesternClasses> kWesternLayoutAttr = MakeLayout();
// The size is written out here, so adding a code to kFlatCodes means changing the 10 as well;
// kWesternSmallSet and its 8 work the same way.
constinit const std::array<uint16_t, 10> kWesternFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 8> kWesternSmallSet = kCodes.Classes(kSmallCodes);
