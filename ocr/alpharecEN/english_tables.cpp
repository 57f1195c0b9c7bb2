/*
 * Builds, as constants, the character tables of the English recognizer: the code of each class and
 * the way back, its Unicode value, category, look-alikes, layout attribute and place in the rule
 * sets. Everything grows from the class order fixed in MakeIndex2Code. kCodes wraps that order,
 * and the lists further down name characters by code, which kCodes turns into class numbers or
 * into tables indexed by class. The lists and helpers stay in unnamed namespaces; the constants
 * outside them carry the results. A few index ranges are written as plain numbers, so a change of
 * the class order has to be carried into them by hand.
 */
#include "ocr/alpharecEN/english_tables.h"

#include "ocr/alpharec/class_tables.h"

#include <array>

namespace {

// PutAsciiClasses returns the first free index and the four signs follow from there: after 62
// letters and digits and 32 ASCII symbols they take 94 to 97. A write past the end does not
// compile in a constant expression, so kEnglishClasses cannot be too small; if it were too large,
// the last classes would keep code 0.
constexpr std::array<uint16_t, kEnglishClasses> MakeIndex2Code() {
  std::array<uint16_t, kEnglishClasses> t{};
  int32_t n = alpharec_tables::PutAsciiClasses(t);
  for (uint16_t c : {0x99, 0xA9, 0xAE, 0xA5}) t[n++] = c;
  return t;
}

// The lists below are resolved through this object, so they can be written as characters and need
// no edit when a class gets another index.
constexpr alpharec_tables::CClassCodes<kEnglishClasses> kCodes{MakeIndex2Code()};
constexpr std::array<uint16_t, kEnglishClasses> kIndex2Code = kCodes.codes;

// Code 0x99 is the trade mark sign in Windows-1252 but a control character in Latin-1, hence its
// own case. A new class with a code from 0x80 to 0x9F would need one too, because the default
// passes the code on unchanged.
constexpr char32_t UnicodeOf(uint16_t code) {
  switch (code) {
    case 0x99: return 0x2122;
    default: return code;  // 0xA5, 0xA9, 0xAE are the same in Latin-1
  }
}

constexpr std::array<char32_t, kEnglishClasses> MakeUnicode() {
  std::array<char32_t, kEnglishClasses> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = UnicodeOf(kIndex2Code[i]);
  return t;
}

// Classes 0 to 51 get 1, 52 to 61 get 2 and the rest 4, so class 61 is the last with 2 and class
// 62 the first with 4. The bounds repeat those of kEnglishCategories and have to move with them.
constexpr std::array<uint16_t, kEnglishClasses> MakeValidChars() {
  std::array<uint16_t, kEnglishClasses> t{};
  for (int32_t i = 0; i < kEnglishClasses; ++i) t[static_cast<size_t>(i)] = i <= 51 ? 1 : i <= 61 ? 2 : 4;
  return t;
}

// The groups stand one behind the other without a separator, and kSizes tells where each ends: 2
// takes - and _, 2 takes c and C, 4 takes l, I, 1 and |, 3 takes o, O and 0, and the rest are
// pairs. A code added to a group needs that group's size raised as well.
constexpr uint16_t kLookAlikeCodes[] = {'-', '_', 'c', 'C', 'l', 'I', '1', '|', 'o', 'O', '0', 'p',
                                        'P', 's', 'S', 'u', 'U', 'v', 'V', 'w', 'W', 'x', 'X', 'z', 'Z'};
// The sizes add up to 25, the length of the list above. The static_assert further down compares
// only the list's length with its constant, so this sum has to be kept by hand.
constexpr std::array<uint8_t, kEnglishLookAlikeGroups> kSizes = {2, 2, 4, 3, 2, 2, 2, 2, 2, 2, 2};


}  // namespace

// With constinit a table that needed initialising at run time would not compile, so static
// initialisers in other files can read these whatever order they run in.
constinit const std::array<uint16_t, kEnglishClasses> _EnglishIndex2Code = kIndex2Code;
// 176 entries reach up to code 0xAF, just past 0xAE, the highest class code. A larger code must
// not index this table; the 256-entry one below takes any byte.
constinit const std::array<uint16_t, 176> _EnglishCode2Index = kCodes.Code2Index<176>();
constinit const std::array<uint16_t, 256> kEnglishCode2Index256 = kCodes.Code2Index<256>();
constinit const std::array<uint16_t, kEnglishClasses> _pValidChars = MakeValidChars();
constinit const std::array<char32_t, kEnglishClasses> kEnglishClassUnicode = MakeUnicode();
constinit const std::array<uint8_t, kEnglishLookAlikeGroups> kEnglishLookAlikeSizes = kSizes;
static_assert(sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]) == kEnglishLookAlikeMembers);
// Each row holds the first class, the last class, itself included, and a value. The rows join
// without a gap, 25 to 26, 51 to 52 and 61 to 62, and end at class 97. The values 3 and 5 share
// the lowest bit, which 8 and 16 do not have.
constinit const std::array<SClassRange, 4> kEnglishCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 97, 16},
}};

// ---- rule tables ------------------------------------------------------------

namespace {

template <size_t N1, size_t N2 = 1>
constexpr std::array<uint8_t, kEnglishClasses> Members(const uint16_t (&ones)[N1], const uint16_t (&twos)[N2] = {0}) {
  return kCodes.Members(ones, twos);
}

// All 32 ASCII symbols and the four signs: 36 codes, as many as there are classes from 62 to 97.
constexpr uint16_t kWordSeparateCodes[] = {'`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                           '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '\'', '"',
                                           '<', ',', '>', '.', '?', '/', '\\', '|', 0x99, 0xA9, 0xAE, 0xA5};
constexpr uint16_t kMayLetter2SymbolCodes[] = {'`', '~', '!', '$', '%', '^', '*', '=', '[', '{',
                                               ']', '}', ';', '\'', '"', ',', '?', '\\', '|'};
constexpr uint16_t kMayLetter2SymbolTwos[] = {'/'};
// Nine letters, each in both cases. The set differs from the look-alike pairs: k is only here, u
// only there.
constexpr uint16_t kSimilarUpLowerCodes[] = {'c', 'k', 'o', 'p', 's', 'v', 'w', 'x', 'z',
                                             'C', 'K', 'O', 'P', 'S', 'V', 'W', 'X', 'Z'};
constexpr uint16_t kMayNotLetterCodes[] = {'o', 'O', '0', '2', '3', '4', '5', '6', '7', '8', '9', '`', '~', '!', '@',
                                           '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']',
                                           '}', ';', ':', '\'', '"', '<', ',', '>', '.', '?', '/', '\\'};
// The upright strokes go through the second list and are left out of the first, so they stay
// distinguishable from its codes.
constexpr uint16_t kMayNotLetterTwos[] = {'l', 'I', '1', '|'};
constexpr uint16_t kLayoutEasyWrongCodes[] = {'c', 'g', 'o', 'p', 'r', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'O',
                                              'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '9', '-', '_', '\'', ',', '.'};
constexpr uint16_t kCanBeLayoutRefCodes[] = {'a', 'b', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'q', 'u', 'y',
                                             'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'M', 'N', 'Q', 'R',
                                             'T', 'U', 'Y', '2', '3', '4', '5', '6', '8', '9'};
// Holds everything in kCanBeLayoutRefCodes and adds the letters c, o, r, s, v, w, x, z, the
// capitals C, I, O, P, S, V, W, X, Z, the digit 0 and &. A code added to the stricter list belongs
// here too if that is to remain so.
constexpr uint16_t kCanBeLayoutRefWeakCodes[] = {
    'a', 'b', 'c', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'o', 'q', 'r', 's', 'u', 'v', 'w', 'x',
    'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'K', 'M', 'N', 'O', 'P', 'Q', 'R',
    'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '2', '3', '4', '5', '6', '8', '9', '&'};
constexpr uint16_t kMayBeRightPartOfCharCodes[] = {'l', 'n', 'v', 'I', 'V', '1', '`', '^', ')', '[', ']', '\'', '<', '|'};
// Strokes such as l, I, 1 and | are in both this list and the one above, while ( is only a left
// part and ) only a right part.
constexpr uint16_t kMayBeLeftPartOfCharCodes[] = {'c', 'l', 'r', 'v', 'I', 'L', 'V', '1',
                                                  '`', '^', '(', '[', ']', '\'', '.', '|'};
// Compared with kLayoutEasyWrongCodes this drops r and adds narrow shapes such as i, j, l, I, 1
// and |, so the two cannot be merged.
constexpr uint16_t kMergeEasyWrongCodes[] = {'c', 'g', 'i', 'j', 'l', 'o', 'p', 's', 'u', 'v', 'w', 'x', 'z', 'C',
                                             'G', 'I', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z', '0', '1', '7', '9',
                                             '`', '(', ')', '-', '_', '[', ']', '\'', ',', '.', '/', '\\', '|'};
constexpr uint16_t kWordNonExistSymbolCodes[] = {'!', '@', '#', '$', '%', '&', '*', '=', '+', ';', '"', '?'};
constexpr uint16_t kSymbolImportantCodes[] = {'@', '&', '(', ')', '+', ':'};
constexpr uint16_t kHighErrorRateCodes[] = {'c', 'h', 'j', 'l', 'n', 'r', 'u', 'v', 'x', 'A', 'B', 'G', 'H', 'I', 'U',
                                            'X', '7', '~', '$', '%', '^', '=', '{', '}', ';', '?', '/', '\\', '|'};
constexpr uint16_t kItalicRefCodes[] = {'b', 'd', 'f', 'h', 'i', 'j', 'm', 'n', 'p', 'q', 'r', 't', 'u',
                                        'B', 'D', 'E', 'F', 'H', 'I', 'J', 'L', 'P', 'T', 'U', '0', '1',
                                        '8', '!', '(', ')', '-', '_', '=', '+', '[', ']', ':', '|'};
constexpr uint16_t kNoLexicalAnalyzeCodes[] = {'@', '#', '&', '(', ')', '-', '_', '+', ':', '\'', ',', '.', '/'};
constexpr uint16_t kLexicalAnalyzeConfusedCodes[] = {'b', 'h', 'j', 'l', 'o', 'B', 'I', 'J',
                                                     'O', 'S', 'Z', '0', '1', '5', '|'};
constexpr uint16_t kLexicalSkimSymbolCodes[] = {'h', 'l', 'o', 'I', 'O', 'Z', '0', '1', '`', '~', '\'', '|'};
// The ASCII symbols left out here, `, ~, ' and |, are exactly those in kLexicalSkimSymbolCodes.
// Together the two lists cover all 32 without overlap; the four signs are in neither.
constexpr uint16_t kLexicalSeparateSymbolCodes[] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                                    '-', '_', '=', '+', '[', '{', ']', '}', ';', ':',
                                                    '"', '<', ',', '>', '.', '?', '/', '\\'};
// Every letter and digit except the small vowels a, e, i, o and u; y counts as a consonant here.
constexpr uint16_t kWordHeadl2ICodes[] = {'b', 'c', 'd', 'f', 'g', 'h', 'j', 'k', 'l', 'm', 'n', 'p', 'q', 'r', 's',
                                          't', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                                          'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X',
                                          'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// These tables need static storage, because kEnglishRules keeps pointers into them and not copies.
constexpr std::array<uint8_t, kEnglishClasses> kWordSeparate = Members(kWordSeparateCodes);
constexpr std::array<uint8_t, kEnglishClasses> kMayLetter2Symbol = Members(kMayLetter2SymbolCodes, kMayLetter2SymbolTwos);
constexpr std::array<uint8_t, kEnglishClasses> kSimilarUpLower = Members(kSimilarUpLowerCodes);
constexpr std::array<uint8_t, kEnglishClasses> kEmpty{};  // the Greek-only style tables
constexpr std::array<uint8_t, kEnglishClasses> kMayNotLetter = Members(kMayNotLetterCodes, kMayNotLetterTwos);
constexpr std::array<uint8_t, kEnglishClasses> kLayoutEasyWrong = Members(kLayoutEasyWrongCodes);
constexpr std::array<uint8_t, kEnglishClasses> kCanBeLayoutRef = Members(kCanBeLayoutRefCodes);
constexpr std::array<uint8_t, kEnglishClasses> kCanBeLayoutRefWeak = Members(kCanBeLayoutRefWeakCodes);
constexpr std::array<uint8_t, kEnglishClasses> kMayBeRightPartOfChar = Members(kMayBeRightPartOfCharCodes);
constexpr std::array<uint8_t, kEnglishClasses> kMayBeLeftPartOfChar = Members(kMayBeLeftPartOfCharCodes);
constexpr std::array<uint8_t, kEnglishClasses> kMergeEasyWrong = Members(kMergeEasyWrongCodes);
constexpr std::array<uint8_t, kEnglishClasses> kWordNonExistSymbol = Members(kWordNonExistSymbolCodes);
constexpr std::array<uint8_t, kEnglishClasses> kSymbolImportant = Members(kSymbolImportantCodes);
constexpr std::array<uint8_t, kEnglishClasses> kHighErrorRate = Members(kHighErrorRateCodes);
constexpr std::array<uint8_t, kEnglishClasses> kItalicRef = Members(kItalicRefCodes);
constexpr std::array<uint8_t, kEnglishClasses> kNoLexicalAnalyze = Members(kNoLexicalAnalyzeCodes);
constexpr std::array<uint8_t, kEnglishClasses> kLexicalAnalyzeConfused = Members(kLexicalAnalyzeConfusedCodes);
constexpr std::array<uint8_t, kEnglishClasses> kLexicalSkimSymbol = Members(kLexicalSkimSymbolCodes);
constexpr std::array<uint8_t, kEnglishClasses> kLexicalSeparateSymbol = Members(kLexicalSeparateSymbolCodes);
constexpr std::array<uint8_t, kEnglishClasses> kWordHeadl2I = Members(kWordHeadl2ICodes);

// Layout attribute of each class, by value (the Latin classes as in the
// engine's other builds, then the four signs of this build).
constexpr uint16_t kLayout002[] = {'a', 'e', 'm', 'n', '=', 0xA9, 0xAE};
// The attribute separates o, O and 0, which get 0x003, 0x005 and 0x004, but not l, I, 1 and |,
// which all share 0x044.
constexpr uint16_t kLayout003[] = {'c', 'o', 's', 'u', 'v', 'w', 'x', 'z'};
constexpr uint16_t kLayout004[] = {'b', 'd', 'h', 'k', 'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'L', 'M', 'N', 'Q', 'R',
                                   'T', 'Y', '0', '2', '3', '4', '5', '6', '7', '8', '9', '#', '$', '%', '&', '<', '>',
                                   '?', 0xA5};
constexpr uint16_t kLayout005[] = {'C', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z'};
constexpr uint16_t kLayout006[] = {'*', '+'};
constexpr uint16_t kLayout008[] = {'g', 'q', 'y'};
constexpr uint16_t kLayout00B[] = {'p'};
constexpr uint16_t kLayout00C[] = {'J', '@'};
constexpr uint16_t kLayout042[] = {'r', ';', ':'};
constexpr uint16_t kLayout044[] = {'i', 'l', 'I', '1', '!', '{', '}', '|'};
constexpr uint16_t kLayout046[] = {'t'};
constexpr uint16_t kLayout04C[] = {'f', 'j', '(', ')', '[', ']', '/', '\\'};
constexpr uint16_t kLayout090[] = {'\'', '"', 0x99};
constexpr uint16_t kLayout0A0[] = {'~'};
constexpr uint16_t kLayout0D0[] = {'`', '^'};
constexpr uint16_t kLayout120[] = {'_'};
constexpr uint16_t kLayout170[] = {',', '.'};
constexpr uint16_t kLayout232[] = {'-'};

// The lists name each of the 98 classes once, so the order of the calls does not matter. A new
// class has to be added to one of them; a code put in two would make the result depend on that
// order.
constexpr std::array<uint16_t, kEnglishClasses> MakeLayout() {
  std::array<uint16_t, kEnglishClasses> t{};
  kCodes.SetLayout(t, 0x002, kLayout002);
  kCodes.SetLayout(t, 0x003, kLayout003);
  kCodes.SetLayout(t, 0x004, kLayout004);
  kCodes.SetLayout(t, 0x005, kLayout005);
  kCodes.SetLayout(t, 0x006, kLayout006);
  kCodes.SetLayout(t, 0x008, kLayout008);
  kCodes.SetLayout(t, 0x00B, kLayout00B);
  kCodes.SetLayout(t, 0x00C, kLayout00C);
  kCodes.SetLayout(t, 0x042, kLayout042);
  kCodes.SetLayout(t, 0x044, kLayout044);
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

constexpr uint16_t kFlatCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '_', '=', '~', 0x99};
// Unlike the flat set this has the full stop but not _, = or ~, which are low but wide.
constexpr uint16_t kSmallCodes[] = {'`', '^', '*', '-', '\'', '"', ',', '.', 0x99};

}  // namespace

constinit const std::array<uint16_t, kEnglishLookAlikeMembers> kEnglishLookAlikes = kCodes.Classes(kLookAlikeCodes);

// Tables are told apart by position alone, so the order is part of the contract with whoever
// indexes the array. The two kEmpty entries hold slots 3 and 4 so that the later tables keep their
// places. A list shorter than kRuleTableCount would compile and leave null pointers at the end.
const uint8_t* const kEnglishRules[kRuleTableCount] = {
    kWordSeparate.data(),         kMayLetter2Symbol.data(),     kSimilarUpLower.data(),
    kEmpty.data(),                kEmpty.data(),                kMayNotLetter.data(),
    kLayoutEasyWrong.data(),      kCanBeLayoutRef.data(),       kCanBeLayoutRefWeak.data(),
    kMayBeRightPartOfChar.data(), kMayBeLeftPartOfChar.data(),  kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(),   kSymbolImportant.data(),      kHighErrorRate.data(),
    kItalicRef.data(),            kNoLexicalAnalyze.data(),     kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),    kLexicalSeparateSymbol.data(), kWordHeadl2I.data(),
};

constinit const std::array<uint16_t, kEnglishClasses> kEnglishLayoutAttr = MakeLayout();
// The lengths 11 and 9 are those of the code lists and have to change with them.
constinit const std::array<uint16_t, 11> kEnglishFlatSet = kCodes.Classes(kFlatCodes);
constinit const std::array<uint16_t, 9> kEnglishSmallSet = kCodes.Classes(kSmallCodes);
