/*
 * Builds, at compile time, the tables that describe the Greek build's 165 character classes. A
 * class is a dense index from 0 to 164, while the lists here are written as code page 1253 codes.
 * MakeIndex2Code fixes the class order, kCodes turns it into a mapping in both directions, and the
 * look-alike, rule, layout and set tables are translated through it. The category ranges and
 * MakeValidChars spell out class numbers by hand instead, so they must follow any change of that
 * order. The rule and layout tables have one entry per class and are indexed by class, not by
 * code.
 */
#include "ocr/alpharecGR/greek_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

// The position at which a code is written becomes its class number. ASCII takes 0 to 93, the
// accented capitals 94 to 100, codes 0xC0 to 0xFE 101 to 162, and the two quotation marks 163 and
// 164. Evaluation is constexpr, so writing past the end fails to compile, but a table left short
// would keep zeros in its last slots.
constexpr std::array<uint16_t, kGreekClasses> MakeIndex2Code() {
  std::array<uint16_t, kGreekClasses> t{};
  // The returned count is the next free class; the code below appends from there.
  int32_t n = alpharec_tables::PutAsciiClasses(t);
  for (uint16_t c : {0xA2, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF}) t[n++] = c;
  // Leaving out 0xD2 moves later codes down by one: 0xD1 is class 118 and 0xD3 is 119, so 0xF0
  // becomes 101 + 48 - 1 = 148.
  for (uint16_t c = 0xC0; c <= 0xFE; ++c) {
    if (c != 0xD2) t[n++] = c;  // 0xD2 has no character in code page 1253
  }
  // The quotation marks come after the letters, away from the ASCII symbols, which is why symbols
  // need two ranges in kCategories and two tests in MakeValidChars.
  t[n++] = 0xAB;
  t[n++] = 0xBB;
  return t;
}

constexpr alpharec_tables::CClassCodes<kGreekClasses> kCodes{MakeIndex2Code()};
constexpr std::array<uint16_t, kGreekClasses> kIndex2Code = kCodes.codes;

constexpr uint16_t ClassOf(uint16_t code) { return kCodes.ClassOf(code); }

// Expects a code that has a class. The default case does not check its input, so a code such as
// 0xA3 would still yield a number, but not its character.
constexpr char32_t UnicodeOf(uint16_t code) {
  if (code < 0x80 || code == 0xAB || code == 0xBB) return code;
  switch (code) {
    case 0xA2: return 0x386;
    case 0xB8: return 0x388;
    case 0xB9: return 0x389;
    case 0xBA: return 0x38A;
    case 0xBC: return 0x38C;
    case 0xBE: return 0x38E;
    case 0xBF: return 0x38F;
    // Page 1253 keeps the order of the Unicode Greek block here: 0xD0 gives 0x390 + 0x10 = 0x3A0,
    // capital pi, and 0xFE gives 0x3CE.
    default: return static_cast<char32_t>(0x390 + (code - 0xC0));
  }
}

// The look-alike groups by character code.
constexpr uint16_t kLookAlikeCodes[] = {
    'a', 0xE1, 'c', 'C', 'e', 0xC8, 0xE8, 'k', 'K', 0xCA, 0xEA,
    'l', 'I', '1', '\'', '|', 0xC9, 0xE9, 'n', 0xD0, 0xF0,
    'o', 'O', '0', 0xCF, 0xEF, 'p', 'P', 0xD1, 0xF1, 'r', 0xC3,
    's', 'S', 'u', 'U', 0xEC, 0xF5, 'v', 'V', 0xED, 'w', 'W',
    'x', 'X', 0xD7, 0xF7, 'z', 'Z', 0xC6, 'A', 0xC1, 'B', 0xC2,
    'E', 0xC5, 'H', 0xC7, 'M', 0xCC, 'N', 0xCD, 'T', 0xD4, 0xF4,
    'Y', 0xD5, 0xE3, '^', 0xCB, '-', '_', 0xD6, 0xF6, 0xD8, 0xF8, 0xDA, 0xFA,
};
constexpr size_t kLookAlikeCount = sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]);
// Checks the total number of members only. Moving a code from one group to another passes this
// test, so kGreekLookAlikeSizes must be corrected by hand.
static_assert(kLookAlikeCount == kGreekLookAlikeMembers);

// The classes keep the order of the codes, which the group sizes depend on.
constexpr std::array<uint16_t, kLookAlikeCount> kMembers = kCodes.Classes(kLookAlikeCodes);

// First class, last class and category value; the ranges join without gaps from 0 to 164. Value 3
// covers small letters, 5 capitals, 8 digits and 16 symbols. Class 101 stands alone because 0xC0
// is a small letter placed just before the capitals 0xC1 to 0xDB.
constexpr std::array<SClassRange, 9> kCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 100, 5},
    {101, 101, 3}, {102, 127, 5}, {128, 162, 3}, {163, 164, 16},
}};

constexpr std::array<char32_t, kGreekClasses> MakeUnicode() {
  std::array<char32_t, kGreekClasses> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = UnicodeOf(kIndex2Code[i]);
  return t;
}

// Gives each class one bit by kind: 1 for letters, 2 for digits, 4 for symbols. For example class
// 55 gives 2, class 70 gives 4, and class 101 fails both tests and gives 1.
constexpr std::array<uint16_t, kGreekClasses> MakeValidChars() {
  std::array<uint16_t, kGreekClasses> t{};
  for (int32_t i = 0; i < kGreekClasses; ++i) {
    t[static_cast<size_t>(i)] = (i >= 52 && i <= 61) ? 2 : ((i >= 62 && i <= 93) || i >= 163) ? 4 : 1;
  }
  return t;
}

}  // namespace

// Cuts kGreekLookAlikes into consecutive groups: the first 2 members are a and 0xE1, the next 2
// are c and C, then 3 for e, 0xC8 and 0xE8. The 28 sizes must add up to the 78 members, or the
// groups after a wrong size shift.
constinit const std::array<uint8_t, kGreekLookAlikeGroups> kGreekLookAlikeSizes = {
    2, 2, 3, 4, 7, 3, 5, 4, 2, 2, 4, 3, 2, 4, 3, 2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2};
constinit const std::array<uint16_t, kGreekLookAlikeMembers> kGreekLookAlikes = kMembers;
constinit const std::array<SClassRange, 9> kGreekCategories = kCategories;
constinit const uint16_t kGreekCapitalPi = ClassOf(0xD0);
constinit const uint16_t kGreekSmallPi = ClassOf(0xF0);

constinit const std::array<uint16_t, kGreekClasses> _EnglishIndex2Code_grr = kIndex2Code;
// Has room for every single-byte code; a larger value would index past the end.
constinit const std::array<uint16_t, 256> _EnglishCode2Index_grr = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kGreekClasses> _pValidChars_grr = MakeValidChars();
// Runs parallel to _EnglishIndex2Code_grr, so one class number reads both the code and the Unicode
// character.
constinit const std::array<char32_t, kGreekClasses> kGreekClassUnicode = MakeUnicode();


// ---- rule tables ------------------------------------------------------------

namespace {

// The default for twos is a single code 0, because an array parameter cannot have length zero; it
// lets tables with one list leave the second out.
template <size_t N1, size_t N2 = 1>
constexpr std::array<uint8_t, kGreekClasses> Members(const uint16_t (&ones)[N1], const uint16_t (&twos)[N2] = {0}) {
  return kCodes.Members(ones, twos);
}

// Holds all 32 ASCII symbols and both quotation marks, the same classes that kCategories gives the
// value 16.
constexpr uint16_t kWordSeparateCodes[] = {'`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '\'', '"', '<', ',', '>', '.', '?', '/', '\\', '|', 0xAB, 0xBB};
constexpr uint16_t kMayLetter2SymbolCodes[] = {'`', '~', '!', '$', '%', '^', '*', '=', '[', '{', ']', '}', ';', '\'', '"', ',', '?', '\\', '|'};
constexpr uint16_t kMayLetter2SymbolTwos[] = {'/'};
constexpr uint16_t kSimilarUpLowerCodes[] = {'c', 'k', 'o', 'p', 's', 'v', 'w', 'x', 'z', 'C', 'K', 'O', 'P', 'S', 'V', 'W', 'X', 'Z', 0xC8, 0xC9, 0xCA, 0xCF, 0xD0, 0xD1, 0xD4, 0xD6, 0xD7, 0xD8, 0xDA, 0xE8, 0xE9, 0xEA, 0xEF, 0xF0, 0xF1, 0xF4, 0xF6, 0xF7, 0xF8, 0xFA};
constexpr uint16_t kGrijStyleCodes[] = {0xA2, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF, 0xC0, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
// The same codes as kGrijStyleCodes without the seven accented capitals 0xA2 to 0xBF.
constexpr uint16_t kEuropeijStyleCodes[] = {0xC0, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
constexpr uint16_t kMayNotLetterCodes[] = {'o', 'O', '0', '2', '3', '4', '5', '6', '7', '8', '9', '`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '\'', '"', '<', ',', '>', '.', '?', '/', '\\', 0xCF, 0xEF};
// Shares no code with kMayNotLetterCodes; the upright strokes are kept here, apart from the round
// shapes, digits and other symbols there.
constexpr uint16_t kMayNotLetterTwos[] = {'l', 'I', '1', '|', 0xC9, 0xE9};
// Not the complement of kCanBeLayoutRefCodes: g, k, u, Y and 9, among others, are in both.
constexpr uint16_t kLayoutEasyWrongCodes[] = {'c', 'g', 'i', 'k', 'o', 'p', 'r', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'I', 'K', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '9', '^', '-', '_', '\'', ',', '.', 0xC3, 0xC6, 0xC9, 0xCA, 0xCB, 0xCF, 0xD0, 0xD1, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xE3, 0xE9, 0xEA, 0xEC, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
constexpr uint16_t kCanBeLayoutRefCodes[] = {'a', 'b', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'q', 'u', 'y', 'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'M', 'N', 'Q', 'R', 'T', 'U', 'Y', '2', '3', '4', '5', '6', '8', '9', 0xA2, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC4, 0xC5, 0xC7, 0xCC, 0xCD, 0xCE, 0xD3, 0xD9, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE4, 0xE5, 0xE6, 0xE7, 0xEB, 0xEC, 0xEE, 0xF2, 0xF3, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
// Contains everything in kCanBeLayoutRefCodes and adds letters such as c, o and s, the digit 0,
// the ampersand and the remaining Greek letters. A code added to the strict list belongs here too
// if that relation is to hold.
constexpr uint16_t kCanBeLayoutRefWeakCodes[] = {'a', 'b', 'c', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'o', 'q', 'r', 's', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'K', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '2', '3', '4', '5', '6', '8', '9', '&', 0xA2, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
constexpr uint16_t kMayBeRightPartOfCharCodes[] = {'l', 'n', 'v', 'I', 'V', '1', '`', '^', ')', '[', ']', '\'', '<', '|', 0xC3, 0xC9, 0xD0, 0xE9, 0xED, 0xF0};
constexpr uint16_t kMayBeLeftPartOfCharCodes[] = {'c', 'l', 'r', 'v', 'I', 'L', 'T', 'V', '1', '`', '^', '(', '[', ']', '\'', '.', '|', 0xC3, 0xC9, 0xD4, 0xE9, 0xED, 0xF4};
constexpr uint16_t kMergeEasyWrongCodes[] = {'c', 'g', 'i', 'j', 'l', 'o', 'p', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'I', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '1', '7', '9', '`', '(', ')', '-', '_', '[', ']', '\'', ',', '.', '/', '\\', '|'};
constexpr uint16_t kWordNonExistSymbolCodes[] = {'!', '@', '#', '$', '%', '&', '*', '=', '+', ';', '"', '?'};
constexpr uint16_t kSymbolImportantCodes[] = {'@', '&', '(', ')', '+', ':'};
constexpr uint16_t kHighErrorRateCodes[] = {'c', 'h', 'j', 'l', 'n', 'r', 'u', 'v', 'x', 'A', 'B', 'G', 'H', 'I', 'U', 'X', '7', '~', '$', '%', '^', '=', '{', '}', ';', '?', '/', '\\', '|'};
constexpr uint16_t kItalicRefCodes[] = {'b', 'd', 'f', 'h', 'i', 'j', 'm', 'n', 'o', 'p', 'q', 'r', 't', 'u', 'B', 'D', 'E', 'F', 'H', 'I', 'J', 'L', 'O', 'P', 'T', 'U', '0', '1', '8', '!', '(', ')', '-', '_', '=', '+', '[', ']', ':', '|', 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC5, 0xC7, 0xC9, 0xD0, 0xD1, 0xD4, 0xD6, 0xD8, 0xE9, 0xF0, 0xF1, 0xF4, 0xF6, 0xF8};
constexpr uint16_t kNoLexicalAnalyzeCodes[] = {'@', '#', '&', '(', ')', '-', '_', '+', ';', ':', '\'', ',', '.', '/', 0xAB, 0xBB};
constexpr uint16_t kLexicalAnalyzeConfusedCodes[] = {'b', 'h', 'j', 'l', 'o', 'B', 'I', 'J', 'O', 'S', 'Z', '0', '1', '5', '|', 0xC2, 0xC6, 0xC9, 0xCF, 0xE9, 0xEF};
constexpr uint16_t kLexicalSkimSymbolCodes[] = {'h', 'l', 'o', 'I', 'O', 'Z', '0', '1', '`', '~', '\'', '|', 0xC9, 0xCF, 0xE9, 0xEF};
// Leaves out the grave accent, tilde, apostrophe and vertical bar, which are in
// kLexicalSkimSymbolCodes; between them the two lists name each symbol class once.
constexpr uint16_t kLexicalSeparateSymbolCodes[] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '"', '<', ',', '>', '.', '?', '/', '\\', 0xAB, 0xBB};
// ASCII letters and digits without the small vowels a, e, i, o and u; no Greek letter is included.
constexpr uint16_t kWordHeadl2ICodes[] = {'b', 'c', 'd', 'f', 'g', 'h', 'j', 'k', 'l', 'm', 'n', 'p', 'q', 'r', 's', 't', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Layout attribute of each class, by value.
constexpr uint16_t kLayout002[] = {'a', 'e', 'm', 'n', '=', 0xE1, 0xE5, 0xED, 0xF3, 0xF5, 0xF9};
// The odd layout values nearly match kSimilarUpLowerCodes but not quite: u and U have odd values
// without being in that list, while k, K and 0xFA are in it with the value 0x004. Neither can be
// derived from the other.
constexpr uint16_t kLayout003[] = {'c', 'o', 's', 'u', 'v', 'w', 'x', 'z', 0xEA, 0xEF, 0xF0, 0xF4};
constexpr uint16_t kLayout004[] = {'b', 'd', 'h', 'k', 'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'L', 'M', 'N', 'Q', 'R', 'T', 'Y', '0', '2', '3', '4', '5', '6', '7', '8', '9', '#', '$', '%', '&', '<', '>', '?', 0xA2, 0xB8, 0xB9, 0xBC, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xCB, 0xCC, 0xCD, 0xCE, 0xD3, 0xD5, 0xD9, 0xDB, 0xDC, 0xDD, 0xE0, 0xE4, 0xEB, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
constexpr uint16_t kLayout005[] = {'C', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z', 0xC8, 0xCA, 0xCF, 0xD0, 0xD1, 0xD4, 0xD6, 0xD7, 0xD8, 0xE8};
constexpr uint16_t kLayout006[] = {'*', '+'};
constexpr uint16_t kLayout008[] = {'g', 'q', 'y', 0xE3, 0xE7, 0xEC, 0xF2};
constexpr uint16_t kLayout009[] = {0xF1, 0xF6, 0xF7};
constexpr uint16_t kLayout00B[] = {'p'};
constexpr uint16_t kLayout00C[] = {'J', '@', 0xDE, 0xE2, 0xE6, 0xEE};
constexpr uint16_t kLayout00D[] = {0xF8};
constexpr uint16_t kLayout042[] = {'r', ';', ':'};
constexpr uint16_t kLayout043[] = {0xE9};
constexpr uint16_t kLayout044[] = {'i', 'l', 'I', '1', '!', '{', '}', '|', 0xBA, 0xDF};
constexpr uint16_t kLayout045[] = {0xC9, 0xDA};
constexpr uint16_t kLayout046[] = {'t'};
constexpr uint16_t kLayout04C[] = {'f', 'j', '(', ')', '[', ']', '/', '\\'};
constexpr uint16_t kLayout090[] = {'\'', '"'};
constexpr uint16_t kLayout0A0[] = {'~'};
constexpr uint16_t kLayout0D0[] = {'`', '^'};
constexpr uint16_t kLayout120[] = {'_'};
constexpr uint16_t kLayout170[] = {',', '.'};
constexpr uint16_t kLayout232[] = {'-', 0xAB, 0xBB};

// Each of the 165 classes is in exactly one layout list, so the order of the calls does not
// matter. A class dropped from its list would silently keep 0, and one named twice would make the
// order count.
constexpr std::array<uint16_t, kGreekClasses> MakeLayout() {
  std::array<uint16_t, kGreekClasses> t{};
  kCodes.SetLayout(t, 0x002, kLayout002);
  kCodes.SetLayout(t, 0x003, kLayout003);
  kCodes.SetLayout(t, 0x004, kLayout004);
  kCodes.SetLayout(t, 0x005, kLayout005);
  kCodes.SetLayout(t, 0x006, kLayout006);
  kCodes.SetLayout(t, 0x008, kLayout008);
  kCodes.SetLayout(t, 0x009, kLayout009);
  kCodes.SetLayout(t, 0x00B, kLayout00B);
  kCodes.SetLayout(t, 0x00C, kLayout00C);
  kCodes.SetLayout(t, 0x00D, kLayout00D);
  kCodes.SetLayout(t, 0x042, kLayout042);
  kCodes.SetLayout(t, 0x043, kLayout043);
  kCodes.SetLayout(t, 0x044, kLayout044);
  kCodes.SetLayout(t, 0x045, kLayout045);
  kCodes.SetLayout(t, 0x046, kLayout046);
  kCodes.SetLayout(t, 0x04C, kLayout04C);
  kCodes.SetLayout(t, 0x090, kLayout090);
  kCodes.SetLayout(t, 0x0A0, kLayout0A0);
  kCodes.SetLayout(t, 0x0D0, kLayout0D0);
  kCodes.SetLayout(t, 0x120, kLayout120);
  kCodes.SetLayout(t, 0x170, kLayout170);
  kCodes.SetLayout(t, 0x232, kLayout232);
  return t;
}

constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~', 0xAB, 0xBB};
// Differs from kFlatCodes by having the full stop and lacking the underscore, equals sign and
// tilde.
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.', 0xAB, 0xBB};

}  // namespace

// These definitions are constinit, so they are ready before any dynamic initialization and other
// static objects may read them while starting up.
constinit const std::array<uint8_t, kGreekClasses> kWordSeparate = Members(kWordSeparateCodes);
constinit const std::array<uint8_t, kGreekClasses> kMayLetter2Symbol = Members(kMayLetter2SymbolCodes, kMayLetter2SymbolTwos);
constinit const std::array<uint8_t, kGreekClasses> kSimilarUpLower = Members(kSimilarUpLowerCodes);
constinit const std::array<uint8_t, kGreekClasses> kGrijStyle = Members(kGrijStyleCodes);
constinit const std::array<uint8_t, kGreekClasses> kEuropeijStyle = Members(kEuropeijStyleCodes);
constinit const std::array<uint8_t, kGreekClasses> kMayNotLetter = Members(kMayNotLetterCodes, kMayNotLetterTwos);
constinit const std::array<uint8_t, kGreekClasses> kLayoutEasyWrong = Members(kLayoutEasyWrongCodes);
constinit const std::array<uint8_t, kGreekClasses> kCanBeLayoutRef = Members(kCanBeLayoutRefCodes);
constinit const std::array<uint8_t, kGreekClasses> kCanBeLayoutRefWeak = Members(kCanBeLayoutRefWeakCodes);
constinit const std::array<uint8_t, kGreekClasses> kMayBeRightPartOfChar = Members(kMayBeRightPartOfCharCodes);
constinit const std::array<uint8_t, kGreekClasses> kMayBeLeftPartOfChar = Members(kMayBeLeftPartOfCharCodes);
constinit const std::array<uint8_t, kGreekClasses> kMergeEasyWrong = Members(kMergeEasyWrongCodes);
constinit const std::array<uint8_t, kGreekClasses> kWordNonExistSymbol = Members(kWordNonExistSymbolCodes);
constinit const std::array<uint8_t, kGreekClasses> kSymbolImportant = Members(kSymbolImportantCodes);
constinit const std::array<uint8_t, kGreekClasses> kHighErrorRate = Members(kHighErrorRateCodes);
constinit const std::array<uint8_t, kGreekClasses> kItalicRef = Members(kItalicRefCodes);
constinit const std::array<uint8_t, kGreekClasses> kNoLexicalAnalyze = Members(kNoLexicalAnalyzeCodes);
constinit const std::array<uint8_t, kGreekClasses> kLexicalAnalyzeConfused = Members(kLexicalAnalyzeConfusedCodes);
constinit const std::array<uint8_t, kGreekClasses> kLexicalSkimSymbol = Members(kLexicalSkimSymbolCodes);
constinit const std::array<uint8_t, kGreekClasses> kLexicalSeparateSymbol = Members(kLexicalSeparateSymbolCodes);
constinit const std::array<uint8_t, kGreekClasses> kWordHeadl2I = Members(kWordHeadl2ICodes);
constinit const std::array<uint16_t, kGreekClasses> kGreekLayoutAttr = MakeLayout();
// The lengths 12 and 10 are the element counts of the two code lists and must change with them.
constinit const std::array<uint16_t, 12> kGreekFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 10> kGreekSmallSet = kCodes.Classes(kSmallCodes);
