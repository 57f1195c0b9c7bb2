/*
 * Builds the constant tables that describe the Turkish character classes to the engine. The ASCII
 * classes come first and twelve Turkish letters follow; that class order is fixed once in kCodes,
 * and the sets below are written as character codes and turned into class tables through it. The
 * per-class tables are therefore indexed by class number, while kTurkishCode2Index leads from a
 * code to its class. Everything is computed at compile time, so no start-up order matters to the
 * code that reads it.
 */
#include "ocr/alpharecTKY/turkish_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

namespace t = alpharec_tables;

// The Turkish letters in class order and their Unicode characters.
constexpr uint16_t kLetterCodes[kTurkishLetters] = {0xC7, 0xD0, 0xD6, 0xDC, 0xDD, 0xDE,
                                                    0xE7, 0xF0, 0xF6, 0xFC, 0xFD, 0xFE};
// Runs parallel to kLetterCodes, so both lists must change together. Six letters differ from their
// code page value: 0xD0 is U+011E, 0xDD U+0130, 0xDE U+015E, and their partners 0xF0, 0xFD and
// 0xFE are U+011F, U+0131 and U+015F.
constexpr char32_t kLetterUnicode[kTurkishLetters] = {0xC7,  0x11E, 0xD6, 0xDC, 0x130, 0x15E,
                                                      0xE7,  0x11F, 0xF6, 0xFC, 0x131, 0x15F};

// The letters go in from the index PutAsciiClasses returns, which has to equal kTurkishFirstLetter
// because MakeUnicode and the category ranges count from there. With 94 ASCII classes, 0xC7
// becomes class 94 and 0xFE class 105.
constexpr std::array<uint16_t, kTurkishClasses> MakeIndex2Code() {
  std::array<uint16_t, kTurkishClasses> codes{};
  int32_t n = t::PutAsciiClasses(codes);
  for (uint16_t c : kLetterCodes) codes[static_cast<size_t>(n++)] = c;
  return codes;
}

constexpr t::CClassCodes<kTurkishClasses> kCodes{MakeIndex2Code()};

// ASCII codes are their own Unicode values; the letters are looked up by their distance from the
// first one. Class 98 is letter 4, code 0xDD, and gives U+0130.
constexpr std::array<char32_t, kTurkishClasses> MakeUnicode() {
  std::array<char32_t, kTurkishClasses> u{};
  for (size_t i = 0; i < u.size(); ++i) {
    u[i] = i < kTurkishFirstLetter ? kCodes.codes[i] : kLetterUnicode[i - kTurkishFirstLetter];
  }
  return u;
}

// One bit per kind: 1 for classes 0-51, 2 for 52-61 and 4 for 62-93. The Turkish letters stay 0,
// so no flag can match them until a subset supplies their bit from kTurkishSubsetLetters.
constexpr std::array<uint16_t, kTurkishClasses> MakeValidChars() {
  std::array<uint16_t, kTurkishClasses> v{};
  for (int32_t i = 0; i < kTurkishFirstLetter; ++i) v[static_cast<size_t>(i)] = i <= 51 ? 1 : i <= 61 ? 2 : 4;
  return v;
}

// The value is the bit the ASCII letters carry, so flags that leave out letters also leave out the
// Turkish ones, even with subset 2.
constexpr std::array<uint16_t, kTurkishLetters> MakeSubsetLetters() {
  std::array<uint16_t, kTurkishLetters> v{};
  for (uint16_t& w : v) w = 1;
  return v;
}

// The same-shape groups by code, in their stored order.
constexpr uint16_t kLookAlikeCodes[] = {
    '-', '_', 'c', 'C', 'l', 'I', '1', '|', 'o', 'O', '0',                          // 1-4
    'p', 'P', 's', 'S', 'u', 'U', 'v', 'V', 'w', 'W', 'x', 'X', 'z', 'Z', 'k', 'K',  // 5-12
    0xC7, 0xE7, 0xD6, 0xF6, 0xDE, 0xFE,                                              // Ç ç, Ö ö, Ş ş
};
// Guards the member total only. The sizes in kTurkishLookAlikeSizes must add up to the same
// number: 2 + 2 + 4 + 3 and eleven pairs make 33.
static_assert(sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]) == kTurkishLookAlikeMembers);

// Layout attribute rows of the Turkish letters, by value.
constexpr uint16_t kLayout004[] = {0xD0};
constexpr uint16_t kLayout005[] = {0xD6, 0xDC, 0xF6, 0xFC};
constexpr uint16_t kLayout009[] = {0xE7, 0xFE};
constexpr uint16_t kLayout00C[] = {0xF0};
constexpr uint16_t kLayout00D[] = {0xC7, 0xDE};
constexpr uint16_t kLayout042[] = {0xFD};
constexpr uint16_t kLayout044[] = {0xDD};

// Each Turkish letter stands in exactly one of the seven rows, so the order of the SetLayout calls
// does not matter. A letter dropped from its row would keep attribute 0.
constexpr std::array<uint16_t, kTurkishClasses> MakeLayout() {
  std::array<uint16_t, kTurkishClasses> a{};
  t::SetAsciiLayout(kCodes, a);
  kCodes.SetLayout(a, 0x004, kLayout004);
  kCodes.SetLayout(a, 0x005, kLayout005);
  kCodes.SetLayout(a, 0x009, kLayout009);
  kCodes.SetLayout(a, 0x00C, kLayout00C);
  kCodes.SetLayout(a, 0x00D, kLayout00D);
  kCodes.SetLayout(a, 0x042, kLayout042);
  kCodes.SetLayout(a, 0x044, kLayout044);
  return a;
}

// The rows of this build that differ from the engine's.
constexpr uint16_t kOwnSimilarUpLower[] = {0xC7, 0xD6, 0xDE, 0xE7, 0xF6, 0xFE};
// A complete set, ASCII members included, and not an addition to a shared list as
// kOwnSimilarUpLower is. A change to the engine's common ASCII lists does not reach it; the same
// holds for kMayBeLeftPartCodes.
constexpr uint16_t kLayoutEasyWrongCodes[] = {'c', 'g', 'o', 'p', 'r', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'O',
                                              'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '9', '-', '_', '\'', ',', '.',
                                              0xC7, 0xD6, 0xDC, 0xDE, 0xE7, 0xF6, 0xFC, 0xFE};
// Letters whose marks stand apart: the vertical split leaves them whole.
constexpr uint16_t kMarkedLetterCodes[] = {0xD0, 0xD6, 0xDC, 0xDD, 0xF0, 0xF6, 0xFC, 0xFD};
constexpr uint16_t kOwnItalicRef[] = {0xDD, 0xFD};
constexpr uint16_t kMayBeLeftPartCodes[] = {'c', 'l', 'r', 'v', 'I', 'L', 'V', '1',
                                            '`', '^', '(', '[', ']', '\'', '.', '|'};

constexpr std::array<uint8_t, kTurkishClasses> kWordSeparate = kCodes.Members(t::kAsciiWordSeparate);
constexpr std::array<uint8_t, kTurkishClasses> kMayLetter2Symbol =
    kCodes.Members(t::kAsciiMayLetter2Symbol, t::kAsciiMayLetter2SymbolTwos);
// The ASCII pairs are shared with the engine's tables; only the six cedilla and umlaut letters are
// added here. 0xD0 and 0xF0 are left out, so ğ between capitals keeps its case.
constexpr std::array<uint8_t, kTurkishClasses> kSimilarUpLower =
    kCodes.Union(t::kAsciiSimilarUpLower, kOwnSimilarUpLower);
constexpr std::array<uint8_t, kTurkishClasses> kEmpty{};  // the Greek-only style table
// Ç, Ş and their small forms are not members, as their cedillas hang below the body and not above
// it.
constexpr std::array<uint8_t, kTurkishClasses> kEuropeijStyle = kCodes.Members(kMarkedLetterCodes);
constexpr std::array<uint8_t, kTurkishClasses> kMayNotLetter =
    kCodes.Members(t::kAsciiMayNotLetter, t::kAsciiMayNotLetterTwos);
constexpr std::array<uint8_t, kTurkishClasses> kLayoutEasyWrong = kCodes.Members(kLayoutEasyWrongCodes);
constexpr std::array<uint8_t, kTurkishClasses> kCanBeLayoutRef = kCodes.Members(t::kAsciiCanBeLayoutRef);
constexpr std::array<uint8_t, kTurkishClasses> kCanBeLayoutRefWeak = kCodes.Members(t::kAsciiCanBeLayoutRefWeak);
constexpr std::array<uint8_t, kTurkishClasses> kMayBeRightPart = kCodes.Members(t::kAsciiMayBeRightPartOfChar);
constexpr std::array<uint8_t, kTurkishClasses> kMayBeLeftPart = kCodes.Members(kMayBeLeftPartCodes);
constexpr std::array<uint8_t, kTurkishClasses> kMergeEasyWrong = kCodes.Members(t::kAsciiMergeEasyWrong);
constexpr std::array<uint8_t, kTurkishClasses> kWordNonExistSymbol = kCodes.Members(t::kAsciiWordNonExistSymbol);
constexpr std::array<uint8_t, kTurkishClasses> kSymbolImportant = kCodes.Members(t::kAsciiSymbolImportant);
constexpr std::array<uint8_t, kTurkishClasses> kHighErrorRate = kCodes.Members(t::kAsciiHighErrorRate);
constexpr std::array<uint8_t, kTurkishClasses> kItalicRef = kCodes.Union(t::kAsciiItalicRef, kOwnItalicRef);
constexpr std::array<uint8_t, kTurkishClasses> kNoLexicalAnalyze = kCodes.Members(t::kAsciiNoLexicalAnalyze);
constexpr std::array<uint8_t, kTurkishClasses> kLexicalAnalyzeConfused =
    kCodes.Members(t::kAsciiLexicalAnalyzeConfused);
constexpr std::array<uint8_t, kTurkishClasses> kLexicalSkimSymbol = kCodes.Members(t::kAsciiLexicalSkimSymbol);
constexpr std::array<uint8_t, kTurkishClasses> kLexicalSeparateSymbol =
    kCodes.Members(t::kAsciiLexicalSeparateSymbol);
constexpr std::array<uint8_t, kTurkishClasses> kWordHeadl2I = kCodes.Members(t::kAsciiWordHeadl2I);

constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~'};
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.'};

}  // namespace

constinit const std::array<uint16_t, kTurkishClasses> kTurkishIndex2Code = kCodes.codes;
constinit const std::array<uint16_t, 256> kTurkishCode2Index = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kTurkishClasses> kTurkishValidChars = MakeValidChars();
constinit const std::array<uint16_t, kTurkishLetters> kTurkishSubsetLetters = MakeSubsetLetters();
constinit const std::array<char32_t, kTurkishClasses> kTurkishClassUnicode = MakeUnicode();
// Cuts the flat member list into groups by running sum: the first two groups use members 0-3, so
// the third, of size 4, is members 4-7: l, I, 1 and the bar.
constinit const std::array<uint8_t, kTurkishLookAlikeGroups> kTurkishLookAlikeSizes = {
    2, 2, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
constinit const std::array<uint16_t, kTurkishLookAlikeMembers> kTurkishLookAlikes = kCodes.Classes(kLookAlikeCodes);
// First class, last class and category, without gaps from 0 to 105. The Turkish capitals (94-99)
// share value 5 with classes 26-51, and the small letters (100-105) share 3 with classes 0-25.
constinit const std::array<SClassRange, 6> kTurkishCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 99, 5}, {100, 105, 3},
}};

// The engine receives bare pointers, so a table is known by its position alone and the order is
// part of the contract. An entry left out would shift the later ones and leave a null pointer at
// the end.
const uint8_t* const kTurkishRules[kRuleTableCount] = {
    kWordSeparate.data(),       kMayLetter2Symbol.data(),       kSimilarUpLower.data(),
    kEmpty.data(),              kEuropeijStyle.data(),          kMayNotLetter.data(),
    kLayoutEasyWrong.data(),    kCanBeLayoutRef.data(),         kCanBeLayoutRefWeak.data(),
    kMayBeRightPart.data(),     kMayBeLeftPart.data(),          kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(), kSymbolImportant.data(),        kHighErrorRate.data(),
    kItalicRef.data(),          kNoLexicalAnalyze.data(),       kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),  kLexicalSeparateSymbol.data(),  kWordHeadl2I.data(),
};

constinit const std::array<uint16_t, kTurkishClasses> kTurkishLayoutAttr = MakeLayout();
// The declared lengths, 10 here and 8 below, must follow the code lists when a character is added
// or removed.
constinit const std::array<uint16_t, 10> kTurkishFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 8> kTurkishSmallSet = kCodes.Classes(kSmallCodes);
