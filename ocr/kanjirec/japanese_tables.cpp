// The class layout of the Japanese build, its code conversions and the code
// lists of the classifier.

#include "ocr/kanjirec/kanjirec.h"

#include <algorithm>
#include <array>

namespace kanjirec {

namespace {


// Takes the value with the lead byte high, unlike the result codes. Of the 22 codes listed, 9 are
// hiragana and 13 katakana, and MakeKana depends on those counts.
constexpr bool SmallOrExcludedKana(uint16_t s) {
  constexpr uint16_t kOut[] = {0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC,
                               0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387,
                               0x838E, 0x8377, 0x8378, 0x8379};
  for (uint16_t o : kOut)
    if (o == s) return true;
  return false;
}

// Fills the table in rising code order, which the binary search in CodeToSeq needs. 82A0 to 82F1
// gives 82 codes less 9, and 8340 to 8394 gives 85 less 837F and 13 more, so 73 + 71 = 144. With
// fewer codes the result is all zeros, which the assertion on the last entry catches at compile
// time.
constexpr std::array<uint16_t, 144> MakeKana() {
  std::array<uint16_t, 144> out{};
  size_t n = 0;
  for (uint16_t s = 0x82A0; s <= 0x82F1; ++s)
    if (!SmallOrExcludedKana(s)) out[n++] = s;
  for (uint16_t s = 0x8340; s <= 0x8394; ++s)
    if ((s & 0xFF) != 0x7F && !SmallOrExcludedKana(s)) out[n++] = s;
  return n == 144 ? out : std::array<uint16_t, 144>{};
}

// Position of a Shift-JIS value among the codes with 188 trail bytes a lead
// byte, counted from 88 40 (lead bytes E0 on follow 9F).
constexpr int32_t KanjiPosition(uint32_t lead, uint32_t trail) {
  // Lead bytes 88 to 9F take indexes 0 to 23, so E0 continues at 0x18. Trail byte 7F is not used
  // in Shift-JIS, and those above it move down by one. 88 9F gives 0x9F - 0x40 - 1 = 94, and 98 72
  // gives 16 * 188 + 50 = 3058.
  const int32_t leadIndex = lead >= 0xE0 ? static_cast<int32_t>(lead - 0xE0 + 0x18) : static_cast<int32_t>(lead - 0x88);
  return leadIndex * 188 + static_cast<int32_t>(trail - 0x40 - (trail > 0x7F ? 1 : 0));
}
constexpr int32_t kPos889F = KanjiPosition(0x88, 0x9F);
constexpr int32_t kPos9872 = KanjiPosition(0x98, 0x72);
constexpr int32_t kPos989F = KanjiPosition(0x98, 0x9F);
constexpr int32_t kPosEAA4 = KanjiPosition(0xEA, 0xA4);
// Ties the class layout to the code ranges: 3058 - 94 + 1 = 2965 first-level codes, and 6491 -
// 3102 + 1 = 3390 second-level codes. A wrong start constant stops the build here.
static_assert(kPos9872 - kPos889F + 1 == kLevel2Start - kLevel1Start);
static_assert(kPosEAA4 - kPos989F + 1 == kLevel2End - kLevel2Start);

// The position in this table is the class less kEngStart, so 'a' is class 6530 and 'A' is 6556.
// Reordering it would give classes other letters.
constexpr uint16_t kEngMap[52] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
                                  's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                  'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

constexpr uint16_t kHorChinaCodes[] = {J(0x82A2), J(0x82D6), J(0x8347), J(0x836A), J(0x836E), J(0x8386),
                                       J(0x9053), J(0x88EA), J(0x93F1), J(0x98B3), J(0x996B), J(0x9B7E)};
constexpr uint16_t kHorThinChinaCodes[] = {J(0x88EA), J(0x98B3), J(0x996B), J(0x9B7E)};
constexpr uint16_t kVerChinaCodes[] = {J(0x82A4), J(0x82AB), J(0x82AD), J(0x82B3), J(0x82B5), J(0x82C6), J(0x82DC), J(0x82E0),
                                       J(0x82E8), J(0x8343), J(0x8367), J(0x8368), J(0x837E), J(0x838A), J(0x966D), J(0x8356),
                                       J(0x8384), J(0x838B), J(0x8393), J(0x98A6), J(0x98AB), J(0x9971)};
constexpr uint16_t kFullHCodes[] = {J(0x81DC), J(0x81DD), J(0x81CA), J(0x81C7)};
constexpr uint16_t kFullVCodes[] = {J(0x8175), J(0x8176)};
constexpr uint16_t kHalfNCodes[] = {'~', '@', '#', '$', '%', '&', '*', '+', ',', '>', '.', '?', '/', '\\', 0x99, 0xA9, 0xAE};
constexpr uint16_t kHalfHCodes[] = {'~', '-', '_', '='};
constexpr uint16_t kHalfVCodes[] = {'!', '$', '%', '&', '(', ')', '[', '{', ']', '}', ';', ':', ',', '?', '/', '\\', '|'};
constexpr uint16_t kHalfPHCodes[] = {'~', '-'};
constexpr uint16_t kHalfPVCodes[] = {':', ','};
constexpr uint16_t kHalfPCodes[] = {'`', '~', '^', '&', '-', ';', ':', '\'', '"', ',', '.'};
constexpr uint16_t kEngVCodes[] = {'b', 'c', 'd', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'p', 'q', 'r',
                                   's', 't', 'y', 'A', 'E', 'F', 'G', 'I', 'J', 'L', 'S', 'T', 'X'};
constexpr uint16_t kEngThinCodes[] = {'i', 'l', 'I'};

// The kana classes in Shift-JIS order (HilaKataCode): hiragana, then
// katakana, without the small kana and without ヘ, ベ and ペ.
constexpr std::array<uint16_t, 144> kKana = MakeKana();
static_assert(kKana[143] == 0x8394, "the kana table lists 144 codes ending with ヴ");

template <size_t N>
constexpr SCodeList List(const uint16_t (&codes)[N]) {
  // The count comes from the array type, so these lists need no closing 0. The list only points at
  // the array, which must therefore outlive it, as the constants above do.
  return SCodeList{codes, static_cast<int32_t>(N)};
}

}  // namespace

bool SCodeList::Has(uint16_t code) const { return std::find(codes, codes + count, code) != codes + count; }


// Indexed by class less kFullSymStart: J(0x8142) at index 15 is class 6517. The 28 entries fill
// the classes exactly up to kEngStart.
const uint16_t kTradFullSymbolMap[28] = {J(0x81DC), J(0x81DD), J(0x81DE), J(0x878A), J(0x878C), J(0x815A), J(0x878B),
                                         J(0x8840), J(0x8841), J(0x8842), J(0x8843), J(0x8844), J(0x8845), J(0x8175),
                                         J(0x8176), J(0x8142), J(0x81CA), J(0x81C7), J(0x8740), J(0x8741), J(0x8742),
                                         J(0x8743), J(0x8744), J(0x8745), J(0x8746), J(0x8747), J(0x8748), J(0x8749)};
// The 35 entries cover the classes from kHalfSymStart up to kClassEnd, so both the length and the
// order belong to the class layout.
const uint16_t kHalfSymbolMap[35] = {'`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')',
                                     '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '\'', '"',
                                     '<', ',', '>', '.', '?', '/', '\\', '|', 0x99, 0xA9, 0xAE};

const SCodeList kHorChina = List(kHorChinaCodes), kHorThinChina = List(kHorThinChinaCodes),
                kVerChina = List(kVerChinaCodes), kTradFullSymbolHlist = List(kFullHCodes),
                kTradFullSymbolVlist = List(kFullVCodes), kHalfSymbolNlist = List(kHalfNCodes),
                kHalfSymbolHlist = List(kHalfHCodes), kHalfSymbolVlist = List(kHalfVCodes),
                kHalfSymbolPHlist = List(kHalfPHCodes), kHalfSymbolPVlist = List(kHalfPVCodes),
                kHalfSymbolPlist = List(kHalfPCodes), kEngVlist = List(kEngVCodes), kEngThinList = List(kEngThinCodes);

// The inverse of ClassOfCode. The tests run through the class ranges from low to high, so each one
// needs to check only its upper end.
uint16_t ClassCode(int32_t cls) {
  if (cls < 0 || cls >= kClassEnd) return 0;
  if (cls < kKanaStart) {
    constexpr uint16_t kFirst[3] = {J(0x8157), J(0x8158), J(0x81A7)};
    return kFirst[cls];
  }
  if (cls < kLevel1Start) return J(kKana[cls - kKanaStart]);
  if (cls < kFullSymStart) {
    // Class 241 is first-level: 94 + (241 - 147) = 188, which is lead index 1 and trail position
    // 0, so the bytes are 89 40. The two levels have separate base positions because the codes 98
    // 73 to 98 9E between them have no class.
    int32_t pos = cls < kLevel2Start ? kPos889F + (cls - kLevel1Start) : kPos989F + (cls - kLevel2Start);
    int32_t leadIndex = pos / 188, t = pos % 188;
    const uint32_t lead = leadIndex >= 0x18 ? 0xE0 + (leadIndex - 0x18) : 0x88 + leadIndex;
    // Steps over the unused 7F: trail position 62 gives 7E and 63 gives 80.
    const uint32_t trail = 0x40 + t + (t >= 0x3F ? 1 : 0);
    return static_cast<uint16_t>(trail << 8 | lead);
  }
  if (cls < kEngStart) return kTradFullSymbolMap[cls - kFullSymStart];
  if (cls < kNumStart) return kEngMap[cls - kEngStart];
  if (cls < kHalfSymStart) return static_cast<uint16_t>('0' + (cls - kNumStart));
  return kHalfSymbolMap[cls - kHalfSymStart];
}

int32_t ClassOfCode(uint16_t code) {
  // A one-byte code has trail 0, so CodeToSeq refuses it even when its value could be a kanji lead
  // byte. 0x99 passes through this way to the half symbol map.
  const int32_t seq = CodeToSeq(code);
  if (seq >= 0) return seq;
  if (const uint16_t* at = std::find(std::begin(kEngMap), std::end(kEngMap), code); at != std::end(kEngMap))
    return kEngStart + static_cast<int32_t>(at - kEngMap);
  if (code >= '0' && code <= '9') return kNumStart + (code - '0');
  if (const uint16_t* at = std::find(std::begin(kHalfSymbolMap), std::end(kHalfSymbolMap), code);
      at != std::end(kHalfSymbolMap))
    return kHalfSymStart + static_cast<int32_t>(at - kHalfSymbolMap);
  if (const uint16_t* at = std::find(std::begin(kTradFullSymbolMap), std::end(kTradFullSymbolMap), code);
      at != std::end(kTradFullSymbolMap))
    return kFullSymStart + static_cast<int32_t>(at - kTradFullSymbolMap);
  return -1;
}

int32_t PhraseRowOfCode(uint16_t code) {
  const uint32_t lead = code & 0xFF, trail = code >> 8;
  // Rows are 189 to a lead byte because 7F keeps its place here, unlike in KanjiPosition. Codes
  // after 98 71 still give numbers from kPhraseRows (4397) up, so the caller must check the row
  // against that limit.
  if (lead < 0x81 || lead > 0x98 || trail < 0x40 || trail > 0xFC) return -1;
  return static_cast<int32_t>((lead - 0x81) * 189 + (trail - 0x40));
}

int16_t CodeToSeq(uint16_t code) {
  const uint32_t lead = code & 0xFF, trail = code >> 8;
  if (lead == 0x81) {
    if (code == J(0x8157)) return 0;
    if (code == J(0x8158)) return 1;
    if (code == J(0x81A7)) return 2;
    return -1;
  }
  if (lead >= 0x82 && lead <= 0x87) {
    // The kana table is sorted: halve the range each step.
    const uint16_t big = static_cast<uint16_t>(lead << 8 | trail);
    int32_t lo = 0, hi = 143;
    while (lo <= hi) {
      const int32_t mid = (lo + hi) / 2;
      if (kKana[mid] == big) return static_cast<int16_t>(mid + kKanaStart);
      if (kKana[mid] < big) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }
  const bool leadOk = (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
  // 7F must be refused before the position is taken, since KanjiPosition would give it the same
  // place as 80.
  if (!leadOk || trail < 0x40 || trail > 0xFC || trail == 0x7F) return -1;
  const int32_t pos = KanjiPosition(lead, trail);
  // Positions below 88 9F or between the two levels match neither range and end in -1.
  if (pos >= kPos889F && pos <= kPos9872) return static_cast<int16_t>(kLevel1Start + pos - kPos889F);
  if (pos >= kPos989F && pos <= kPosEAA4) return static_cast<int16_t>(kLevel2Start + pos - kPos989F);
  return -1;
}

}  // namespace kanjirec
