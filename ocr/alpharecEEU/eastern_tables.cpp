/*
 * Builds, at compile time, the tables that describe a 176-class alphabet to the recognizer: 94
 * ASCII classes, then 82 accented letters of code page 1250. The class order comes first, and
 * nearly everything else follows from it: character lists are written as codes, and kCodes turns
 * them into class numbers or per-class flags. The working tables stay private, while the kEastern
 * constants at the end are what other code reads. A change to the class order therefore also has
 * to be carried into the Unicode string and the category ranges, which are written out by hand.
 */
#include "ocr/alpharecEEU/eastern_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

namespace t = alpharec_tables;

// The accented letters of code page 1250 in class order, and their Unicode
// characters.
constexpr uint16_t kFirstAccentedCodes[] = {0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xA3,
                                            0xA5, 0xAA, 0xAF, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF};
constexpr char32_t kAccentedUnicode[] = U"ŠŚŤŽŹšśťžźŁĄŞŻłµąşĽľżŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőöřůúűüýţ";
// The extra one is the string's terminating zero. This checks only the count, so two letters
// swapped in the string would still compile and give both classes the wrong character.
static_assert(sizeof(kAccentedUnicode) / sizeof(kAccentedUnicode[0]) == kEasternAccented + 1);

// A class number is a position in this array. PutAsciiClasses returns the next free position, 94,
// so 0x8A gets class 94 and the 21 codes listed above end at 114. An index past the last class
// would stop compilation, because the array is filled in a constant expression.
constexpr std::array<uint16_t, kEasternClasses> MakeIndex2Code() {
  std::array<uint16_t, kEasternClasses> codes{};
  int32_t n = t::PutAsciiClasses(codes);
  for (uint16_t c : kFirstAccentedCodes) codes[static_cast<size_t>(n++)] = c;
  // 0xC0 starts at class 115. Leaving out 0xD7 and 0xF7 without advancing n keeps the numbering
  // free of gaps: 0xD6 is 137, 0xD8 is 138, 0xDF is 145, 0xE0 is 146 and 0xFE is 175, the last
  // class.
  for (uint16_t c = 0xC0; c <= 0xFE; ++c) {
    if (c != 0xD7 && c != 0xF7) codes[static_cast<size_t>(n++)] = c;  // no class for the two signs
  }
  return codes;
}

// Must come before the builders below, since they look classes up in it while being evaluated at
// compile time.
constexpr t::CClassCodes<kEasternClasses> kCodes{MakeIndex2Code()};

constexpr std::array<char32_t, kEasternClasses> MakeUnicode() {
  std::array<char32_t, kEasternClasses> u{};
  for (size_t i = 0; i < u.size(); ++i) {
    // An ASCII code is its own Unicode value, but most accented codes are not: class 94 has code
    // 0x8A and character U+0160, so these come from the string at i - 94.
    u[i] = i < kEasternFirstAccented ? kCodes.codes[i] : kAccentedUnicode[i - kEasternFirstAccented];
  }
  return u;
}

// Gives letters (classes 0-51) 1, digits (52-61) 2 and the remaining ASCII symbols (62-93) 4.
// Accented letters keep the 0 from the initializer; their bits are in the country table, where the
// lowest is 2 << 2 = 8 and so does not collide with these three.
constexpr std::array<uint16_t, kEasternClasses> MakeValidChars() {
  std::array<uint16_t, kEasternClasses> v{};
  for (int32_t i = 0; i < kEasternFirstAccented; ++i) v[static_cast<size_t>(i)] = i <= 51 ? 1 : i <= 61 ? 2 : 4;
  return v;
}

// The letters of each country's language, 2 (Poland) to 8 (Croatia).
constexpr uint16_t kPoland[] = {0x8C, 0x8F, 0x9C, 0x9F, 0xA3, 0xA5, 0xAF, 0xB3, 0xB9,
                                0xBF, 0xC6, 0xCA, 0xD1, 0xD3, 0xE6, 0xEA, 0xF1, 0xF3};
constexpr uint16_t kHungary[] = {0xC1, 0xC9, 0xCD, 0xD3, 0xD5, 0xD6, 0xDA, 0xDB, 0xDC,
                                 0xE1, 0xE9, 0xED, 0xF3, 0xF5, 0xF6, 0xFA, 0xFB, 0xFC};
constexpr uint16_t kSlovenia[] = {0x8A, 0x8E, 0x9A, 0x9E, 0xC8, 0xE8};
constexpr uint16_t kRomania[] = {0xAA, 0xBA, 0xC2, 0xC3, 0xCE, 0xDE, 0xE2, 0xE3, 0xEE, 0xFE};
constexpr uint16_t kCzech[] = {0x8A, 0x8D, 0x8E, 0x9A, 0x9D, 0x9E, 0xC1, 0xC8, 0xC9, 0xCC, 0xCD, 0xCF, 0xD2, 0xD3, 0xD8,
                               0xD9, 0xDA, 0xDD, 0xE1, 0xE8, 0xE9, 0xEC, 0xED, 0xEF, 0xF2, 0xF3, 0xF8, 0xF9, 0xFA, 0xFD};
constexpr uint16_t kSlovakia[] = {0x8A, 0x8D, 0x8E, 0x9A, 0x9D, 0x9E, 0xBC, 0xBE, 0xC0, 0xC1, 0xC4, 0xC5,
                                  0xC8, 0xC9, 0xCD, 0xCF, 0xD2, 0xD3, 0xD4, 0xDA, 0xDD, 0xE0, 0xE1, 0xE4,
                                  0xE5, 0xE8, 0xE9, 0xED, 0xEF, 0xF2, 0xF3, 0xF4, 0xFA, 0xFD};
constexpr uint16_t kCroatia[] = {0x8A, 0x8E, 0x9A, 0x9E, 0xC6, 0xC8, 0xD0, 0xE6, 0xE8, 0xF0};
// Every country list holds both cases of each letter, so the counts are even: 15 Czech letters
// give 30 codes. The division by 2 is the size of a uint16_t.
static_assert(sizeof(kPoland) / 2 == 18 && sizeof(kHungary) / 2 == 18 && sizeof(kCzech) / 2 == 30 &&
              sizeof(kSlovakia) / 2 == 34 && sizeof(kRomania) / 2 == 10 && sizeof(kCroatia) / 2 == 10);

using CLetterTable = std::array<uint16_t, kEasternCountries * kEasternAccented>;

// Marks one country's letters in its row of 82 entries, one for each accented class. Each code
// must belong to an accented letter: an ASCII one would give a negative offset and, in any row but
// the first, could land in the row before it without an error.
template <size_t K>
constexpr void PutCountry(CLetterTable& t, int16_t country, const uint16_t (&letters)[K]) {
  // Rows start at country 2, so Slovakia (7) begins at 5 x 82 = 410.
  const size_t row = static_cast<size_t>(country - kEasternFirstCountry) * kEasternAccented;
  for (uint16_t c : letters) {
    // The value is a single bit that depends on the country: 8 for Poland, 512 for Croatia. Slovak
    // 0x8A, class 94, therefore sets entry 410 to 256.
    t[row + static_cast<size_t>(kCodes.ClassOf(c) - kEasternFirstAccented)] = static_cast<uint16_t>(2 << country);
  }
}

// The numbers passed here choose both the row and the bit, so each must stay with its list.
// Letters that a country does not use remain 0.
constexpr CLetterTable MakeCountryLetters() {
  CLetterTable t{};
  PutCountry(t, 2, kPoland);
  PutCountry(t, 3, kHungary);
  PutCountry(t, 4, kSlovenia);
  PutCountry(t, 5, kRomania);
  PutCountry(t, 6, kCzech);
  PutCountry(t, 7, kSlovakia);
  PutCountry(t, 8, kCroatia);
  // Country 9: every accented letter, the six of no single country included.
  const size_t last = static_cast<size_t>(kEasternLastCountry - kEasternFirstCountry) * kEasternAccented;
  // Row 7 starts at 574 and gets 2 << 9 = 1024 in all 82 entries, without a list of its own.
  for (size_t i = 0; i < kEasternAccented; ++i) t[last + i] = static_cast<uint16_t>(2 << kEasternLastCountry);
  return t;
}

// The same-shape groups by code, in their stored order.
constexpr uint16_t kLookAlikeCodes[] = {
    '-',  '_',  'c',  'C',  'l',  'I',  '1',  '|',  'o',  'O',  '0',                 // 1-4
    'p',  'P',  's',  'S',  'u',  'U',  'v',  'V',  'w',  'W',  'x',  'X',  'z', 'Z', 'k', 'K',  // 5-12
    'B',  0xDF,                                                                      // 13 B sharp s
    0x8A, 0x9A, 0x8C, 0x9C, 0x8E, 0x9E,                                              // 14-16 Š š, Ś ś, Ž ž
    0x8F, 0x9F, 0xAF, 0xBF,                                                          // 17 Ź ź Ż ż
    0xAA, 0xBA, 0xC6, 0xE6, 0xC7, 0xE7, 0xC8, 0xE8,                                  // 18-21 Ş ş, Ć ć, Ç ç, Č č
    'i',  0xCD, 0xE5, 0xED,                                                          // 22 i Í ĺ í
    0xD3, 0xF3, 0xD4, 0xF4,                                                          // 23-24 Ó ó, Ô ô
    0xD5, 0xD6, 0xF5, 0xF6,                                                          // 25 Ő Ö ő ö
};
// The groups have no separators; only kEasternLookAlikeSizes tells where one ends. A code added or
// removed here needs the matching size changed too, or every later group shifts.
static_assert(sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]) == kEasternLookAlikeMembers);

// Layout attribute rows of the accented letters, by value.
constexpr uint16_t kLayout004[] = {0x8D, 0xA3, 0xBC, 0xBE, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC9, 0xCB, 0xCC,
                                   0xCF, 0xD0, 0xD1, 0xD2, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDF, 0xE0, 0xE1,
                                   0xE2, 0xE3, 0xE4, 0xE9, 0xEB, 0xEC, 0xEF, 0xF0, 0xF1, 0xF2, 0xF8, 0xF9, 0xFA,
                                   0xFB, 0xFC};
// The lists whose value has the lowest bit set (0x005, 0x009 and 0x00D) hold both cases of their
// letters between them, such as Š and š here, or Ş under 0x00D and ş under 0x009. All of these
// letters appear in kOwnSimilarUpLower as well.
constexpr uint16_t kLayout005[] = {0x8A, 0x8C, 0x8E, 0x8F, 0x9A, 0x9C, 0x9E, 0x9F, 0xAF, 0xBF, 0xC6,
                                   0xC8, 0xD3, 0xD4, 0xD5, 0xD6, 0xE6, 0xE8, 0xF3, 0xF4, 0xF5, 0xF6};
constexpr uint16_t kLayout006[] = {0x9D};
constexpr uint16_t kLayout008[] = {0xB5, 0xB9, 0xEA, 0xFE};
constexpr uint16_t kLayout009[] = {0xBA, 0xE7};
constexpr uint16_t kLayout00C[] = {0xA5, 0xCA, 0xDE, 0xFD};
constexpr uint16_t kLayout00D[] = {0xAA, 0xC7};
constexpr uint16_t kLayout044[] = {0xB3, 0xCD, 0xCE, 0xE5, 0xED, 0xEE};

// The eight lists together name each of the 82 accented letters exactly once, so the order of the
// SetLayout calls does not matter. Keep it that way when moving a letter: take it out of its old
// list as well.
constexpr std::array<uint16_t, kEasternClasses> MakeLayout() {
  std::array<uint16_t, kEasternClasses> a{};
  t::SetAsciiLayout(kCodes, a);
  kCodes.SetLayout(a, 0x004, kLayout004);
  kCodes.SetLayout(a, 0x005, kLayout005);
  kCodes.SetLayout(a, 0x006, kLayout006);
  kCodes.SetLayout(a, 0x008, kLayout008);
  kCodes.SetLayout(a, 0x009, kLayout009);
  kCodes.SetLayout(a, 0x00C, kLayout00C);
  kCodes.SetLayout(a, 0x00D, kLayout00D);
  kCodes.SetLayout(a, 0x044, kLayout044);
  return a;
}

// The rows of this build that differ from the engine's; the ASCII rows are
// those of the Turkish build.
constexpr uint16_t kOwnSimilarUpLower[] = {0x8A, 0x8C, 0x8E, 0x8F, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xAF, 0xBA, 0xBF,
                                           0xC6, 0xC7, 0xC8, 0xD3, 0xD4, 0xD5, 0xD6, 0xD9, 0xDA, 0xDB, 0xDC, 0xE6,
                                           0xE7, 0xE8, 0xF3, 0xF4, 0xF5, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC};
// 63 of the 82 accented letters. Left out are ť, Ľ, ľ and ď, the stroked Ł, ł, Đ and đ, the
// letters Ą, ą, Ş, ş, Ç, ç, ę, Ţ and ţ with a mark below, and µ and ß. The cases are listed
// separately: Ę is in, ę is not.
constexpr uint16_t kMarkedLetterCodes[] = {
    0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x9A, 0x9C, 0x9E, 0x9F, 0xAF, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4,
    0xC5, 0xC6, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE8, 0xE9, 0xEB,
    0xEC, 0xED, 0xEE, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD};
static_assert(sizeof(kMarkedLetterCodes) / sizeof(kMarkedLetterCodes[0]) == 63);
// Holds the ASCII characters and the accented letters in one list, so its table is built with
// Members, not with Union and a shared ASCII list.
constexpr uint16_t kLayoutEasyWrongCodes[] = {
    'c',  'g',  'o',  'p',  'r',  's',  'u',  'v',  'w',  'x',  'z',  'C',  'G',  'O',  'P',  'S',  'U',
    'V',  'W',  'X',  'Z',  '0',  '9',  '-',  '_',  '\'', ',',  '.',  0x8A, 0x8C, 0x8E, 0x8F, 0x9A, 0x9C,
    0x9E, 0x9F, 0xAA, 0xAF, 0xBA, 0xC6, 0xC7, 0xC8, 0xD3, 0xD4, 0xD5, 0xD6, 0xE6, 0xE7, 0xE8, 0xF3, 0xF4,
    0xF5, 0xF6};
constexpr uint16_t kSharpS[] = {0xDF};
constexpr uint16_t kOwnLexicalConfused[] = {0xB5, 0xDF};
constexpr uint16_t kMayBeLeftPartCodes[] = {'c', 'l', 'r', 'v', 'I', 'L', 'V', '1',
                                            '`', '^', '(', '[', ']', '\'', '.', '|'};

constexpr std::array<uint8_t, kEasternClasses> kWordSeparate = kCodes.Members(t::kAsciiWordSeparate);
constexpr std::array<uint8_t, kEasternClasses> kMayLetter2Symbol =
    kCodes.Members(t::kAsciiMayLetter2Symbol, t::kAsciiMayLetter2SymbolTwos);
// Union joins an ASCII list shared between builds with the accented codes of this one; tables
// built by Members from a shared list alone flag no accented letter of their own.
constexpr std::array<uint8_t, kEasternClasses> kSimilarUpLower =
    kCodes.Union(t::kAsciiSimilarUpLower, kOwnSimilarUpLower);
constexpr std::array<uint8_t, kEasternClasses> kEmpty{};  // the Greek-only style table
constexpr std::array<uint8_t, kEasternClasses> kEuropeijStyle = kCodes.Members(kMarkedLetterCodes);
constexpr std::array<uint8_t, kEasternClasses> kMayNotLetter =
    kCodes.Members(t::kAsciiMayNotLetter, t::kAsciiMayNotLetterTwos);
constexpr std::array<uint8_t, kEasternClasses> kLayoutEasyWrong = kCodes.Members(kLayoutEasyWrongCodes);
constexpr std::array<uint8_t, kEasternClasses> kCanBeLayoutRef = kCodes.Union(t::kAsciiCanBeLayoutRef, kSharpS);
constexpr std::array<uint8_t, kEasternClasses> kCanBeLayoutRefWeak =
    kCodes.Union(t::kAsciiCanBeLayoutRefWeak, kSharpS);
constexpr std::array<uint8_t, kEasternClasses> kMayBeRightPart = kCodes.Members(t::kAsciiMayBeRightPartOfChar);
constexpr std::array<uint8_t, kEasternClasses> kMayBeLeftPart = kCodes.Members(kMayBeLeftPartCodes);
constexpr std::array<uint8_t, kEasternClasses> kMergeEasyWrong = kCodes.Members(t::kAsciiMergeEasyWrong);
constexpr std::array<uint8_t, kEasternClasses> kWordNonExistSymbol = kCodes.Members(t::kAsciiWordNonExistSymbol);
constexpr std::array<uint8_t, kEasternClasses> kSymbolImportant = kCodes.Members(t::kAsciiSymbolImportant);
constexpr std::array<uint8_t, kEasternClasses> kHighErrorRate = kCodes.Members(t::kAsciiHighErrorRate);
constexpr std::array<uint8_t, kEasternClasses> kItalicRef = kCodes.Members(t::kAsciiItalicRef);
constexpr std::array<uint8_t, kEasternClasses> kNoLexicalAnalyze = kCodes.Members(t::kAsciiNoLexicalAnalyze);
constexpr std::array<uint8_t, kEasternClasses> kLexicalAnalyzeConfused =
    kCodes.Union(t::kAsciiLexicalAnalyzeConfused, kOwnLexicalConfused);
constexpr std::array<uint8_t, kEasternClasses> kLexicalSkimSymbol = kCodes.Members(t::kAsciiLexicalSkimSymbol);
constexpr std::array<uint8_t, kEasternClasses> kLexicalSeparateSymbol =
    kCodes.Members(t::kAsciiLexicalSeparateSymbol);
constexpr std::array<uint8_t, kEasternClasses> kWordHeadl2I = kCodes.Members(t::kAsciiWordHeadl2I);

// The two sets overlap in seven characters. Only this one has the underscore, equals sign and
// tilde; only the small set has the period. Their lengths, 10 and 8, are repeated in the
// definitions at the end and must change with them.
constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~'};
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.'};

}  // namespace

// constinit makes the compiler reject any initializer that would have to run at start-up, so these
// tables are already filled when static constructors elsewhere read them.
constinit const std::array<uint16_t, kEasternClasses> kEasternIndex2Code = kCodes.codes;
// The reverse of the table above, with an entry for every one-byte code: 0xFE leads back to class
// 175.
constinit const std::array<uint16_t, 256> kEasternCode2Index = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kEasternClasses> kEasternValidChars = MakeValidChars();
constinit const std::array<uint16_t, kEasternCountries * kEasternAccented> kEasternCountryLetters =
    MakeCountryLetters();
constinit const std::array<char32_t, kEasternClasses> kEasternClassUnicode = MakeUnicode();
// Read together with kEasternLookAlikes by adding up the sizes: the fourth group starts at 2 + 2 +
// 4 = 8 and takes three members, o, O and 0. The 25 sizes must add up to the 59 members.
constinit const std::array<uint8_t, kEasternLookAlikeGroups> kEasternLookAlikeSizes = {
    2, 2, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 2, 2, 2, 2, 4, 2, 2, 4};
constinit const std::array<uint16_t, kEasternLookAlikeMembers> kEasternLookAlikes = kCodes.Classes(kLookAlikeCodes);
// Ŕ to ß (0xC0-0xDF) are capitals, ß included; µ is small.
constinit const std::array<SClassRange, 12> kEasternCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 98, 5}, {99, 103, 3}, {104, 107, 5}, {108, 111, 3},
    {112, 112, 5}, {113, 114, 3}, {115, 145, 5}, {146, 175, 3},
}};

// A table is known only by its position here. All 21 pointers have the same type, so a swapped
// pair would compile and quietly exchange two rules; kEmpty must keep its place although it flags
// nothing. The pointers stay valid for the whole run because the tables have static storage.
const uint8_t* const kEasternRules[kRuleTableCount] = {
    kWordSeparate.data(),       kMayLetter2Symbol.data(),       kSimilarUpLower.data(),
    kEmpty.data(),              kEuropeijStyle.data(),          kMayNotLetter.data(),
    kLayoutEasyWrong.data(),    kCanBeLayoutRef.data(),         kCanBeLayoutRefWeak.data(),
    kMayBeRightPart.data(),     kMayBeLeftPart.data(),          kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(), kSymbolImportant.data(),        kHighErrorRate.data(),
    kItalicRef.data(),          kNoLexicalAnalyze.data(),       kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),  kLexicalSeparateSymbol.data(),  kWordHeadl2I.data(),
};

constinit const std::array<uint16_t, kEasternClasses> kEasternLayoutAttr = MakeLayout();
constinit const std::array<uint16_t, 10> kEasternFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 8> kEasternSmallSet = kCodes.Classes(kSmallCodes);
