// The class layout of the two template sets: hanzi by formula, the symbol,
// letter and digit maps, and the additional classes named by the file.

#include "ocr/hanzirec/chinese_tables.h"

#include <algorithm>

namespace hanzirec {

namespace {

// Full-width symbols of the traditional set, in class order (lead byte
// first).
constexpr uint16_t kTradFullLeadFirst[] = {
    0xA142, 0xA143, 0xA14B, 0xA1A5, 0xA1A6, 0xA1A7, 0xA1A8, 0xA1A9, 0xA1AA, 0xA1AB, 0xA1AC,
    0xA15F, 0xA160, 0xA167, 0xA168, 0xA169, 0xA16A, 0xA16B, 0xA16C, 0xA16D, 0xA16E, 0xA16F, 0xA170, 0xA171, 0xA172,
    0xA173, 0xA174,
    0xA175, 0xA176, 0xA177, 0xA178, 0xA179, 0xA17A, 0xA17B, 0xA17C,
    0xA1D1, 0xA1D2, 0xA1D3, 0xA1D8, 0xA1D9, 0xA1DA, 0xA1AF, 0xA1B0, 0xA1B1, 0xA1C0,
    0xC6A1, 0xC6A2, 0xC6A3, 0xC6A4, 0xC6A5, 0xC6A6, 0xC6A7, 0xC6A8, 0xC6A9, 0xC6AA, 0xC6AB, 0xC6AC, 0xC6AD, 0xC6AE,
    0xC6AF, 0xC6B0, 0xC6B1, 0xC6B2, 0xC6B3, 0xC6B4,
    0xA2B9, 0xA2BA, 0xA2BB, 0xA2BC, 0xA2BD, 0xA2BE, 0xA2BF, 0xA2C0, 0xA2C1, 0xA2C2,
    0xC6B5, 0xC6B6, 0xC6B7, 0xC6B8, 0xC6B9, 0xC6BA, 0xC6BB, 0xC6BC, 0xC6BD, 0xC6BE,
    0xA1B3, 0xA1B4, 0xA1B5, 0xA1B6, 0xA1B7, 0xA1B8, 0xA1B9, 0xA1BA, 0xA1BB, 0xA1BC, 0xA1BD, 0xA1BE, 0xA1BF,
    0xC6D1, 0xC6D2, 0x85D0, 0xC8E0};
// FixedClassCode indexes this map by the distance of the class from fullStart, without a check of
// its own. The number and order of the entries must therefore agree with the class layout.
static_assert(std::size(kTradFullLeadFirst) == 102);

constexpr uint16_t kSimFullLeadFirst[] = {
    0xA1A2, 0xA1A3, 0xA1AD, 0xA1AE, 0xA1AF, 0xA1B0, 0xA1B1, 0xA1E5, 0xA3E0, 0xA3A7,
    0xA1BE, 0xA1BF, 0xA1BC, 0xA1BD, 0xA1B6, 0xA1B7, 0xA1B4, 0xA1B5, 0xA1B8, 0xA1B9, 0xA1BA, 0xA1BB,
    0xA1C1, 0xA1C2, 0xA1C0, 0xA1DC, 0xA1DD, 0xA1D9, 0xA1F9, 0xA1EC,
    0xA2D9, 0xA2DA, 0xA2DB, 0xA2DC, 0xA2DD, 0xA2DE, 0xA2DF, 0xA2E0, 0xA2E1, 0xA2E2,
    0xA2C5, 0xA2C6, 0xA2C7, 0xA2C8, 0xA2C9, 0xA2CA, 0xA2CB, 0xA2CC, 0xA2CD, 0xA2CE,
    0xA2E5, 0xA2E6, 0xA2E7, 0xA2E8, 0xA2E9, 0xA2EA, 0xA2EB, 0xA2EC, 0xA2ED, 0xA2EE,
    0xA2F1, 0xA2F2, 0xA2F3, 0xA2F4, 0xA2F5, 0xA2F6, 0xA2F7, 0xA2F8, 0xA2F9, 0xA2FA,
    0xA1F0, 0xA1F1, 0xA1F7, 0xA1F8, 0xA1F2, 0xA1EE, 0xA1EF, 0xA1F3, 0xA1F4, 0xA1F5, 0xA1F6,
    0xA1D0, 0xA6E1};
static_assert(std::size(kSimFullLeadFirst) == 83);

constexpr char kHalfSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";
// The size includes the closing null, hence the 1 taken off. HalfSymbol relies on the 32, and the
// position of a character is its class offset from halfStart.
static_assert(sizeof kHalfSymbols - 1 == 32);

// The tables above are written lead byte first for reading; result codes carry the lead byte in
// the low half. The turn is done once, at compile time.
template <size_t N>
constexpr std::array<uint16_t, N> Swapped(const uint16_t (&leadFirst)[N]) {
  std::array<uint16_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = B(leadFirst[i]);
  return out;
}

constexpr auto kTradFull = Swapped(kTradFullLeadFirst);
constexpr auto kSimFull = Swapped(kSimFullLeadFirst);

// The mapped files' additional codes, set by the reader once a file is
// checked (null before).
const uint16_t* g_additional[2] = {nullptr, nullptr};

}  // namespace

std::span<const uint16_t> FullSymbolMap(ESet set) {
  return set == ESet::kGb ? std::span<const uint16_t>(kSimFull) : std::span<const uint16_t>(kTradFull);
}

uint16_t HalfSymbol(int32_t index) {
  return index >= 0 && index < 32 ? static_cast<uint16_t>(static_cast<uint8_t>(kHalfSymbols[index])) : 0;
}

// Gives the class of a hanzi by arithmetic, or -1 for a code outside the hanzi ranges or with an
// impossible second byte. FixedClassCode does the reverse, so the two must change together.
int32_t HanziClass(ESet set, uint16_t code) {
  const uint32_t lead = code & 0xFF, second = code >> 8, be = lead << 8 | second;
  if (set == ESet::kBig5) {
    if (be < 0xA440 || be > 0xF9DC || (be >= 0xC67F && be <= 0xC93F)) return -1;
    if (second < 0x40 || (second > 0x7E && second < 0xA1) || second > 0xFE) return -1;
    // A Big5 lead byte has 157 places: 63 for second bytes 40 to 7E and 94 for A1 to FE, which is
    // why A1 - 62 gives 63.
    int32_t cls = static_cast<int32_t>((lead - 0xA4) * 157 + (second < 0x7F ? second - 0x40 : second - 0x62));
    // The 408 places between C67E and C940 hold no class. C67E is 5400, and C940 comes out as 5809
    // and becomes 5401.
    if (cls > 5400) cls -= 408;
    return cls;
  }
  if (be < 0xB0A1 || be > 0xF7FE || (be >= 0xD7FA && be <= 0xD8A0)) return -1;
  if (second < 0xA1 || second > 0xFE) return -1;
  int32_t cls = static_cast<int32_t>((lead - 0xB0) * 94 + (second - 0xA1));
  // Row D7 ends at F9, five places early. D7F9 is 3754, and D8A1 comes out as 3760 and becomes
  // 3755.
  if (be > 0xD7F9) cls -= 5;
  return cls;
}

// Numbers the phrase rows, which is not the same as the class. In the GB set the five empty places
// after D7F9 are kept, so D8A1 is row 3760 but class 3755. In the Big5 set the numbers agree, but
// the range ends at F9D5 instead of F9DC.
int32_t PhraseIndex(ESet set, uint16_t code) {
  const uint32_t lead = code & 0xFF, second = code >> 8, be = lead << 8 | second;
  if (set == ESet::kBig5) {
    if (be < 0xA440 || be > 0xF9D5 || (be >= 0xC67F && be <= 0xC93F)) return -1;
    if (second < 0x40 || (second > 0x7E && second < 0xA1) || second > 0xFE) return -1;
    int32_t index = static_cast<int32_t>((lead - 0xA4) * 157 + (second < 0x7F ? second - 0x40 : second - 0x62));
    if (index > 5400) index -= 408;
    return index;
  }
  if (be < 0xB0A1 || be > 0xF7FE || second < 0xA1 || second > 0xFE) return -1;
  return static_cast<int32_t>((lead - 0xB0) * 94 + (second - 0xA1));
}

// Set 1 is Big5, and any other number is taken as GB.
int32_t ChinaCodeToSeq(uint16_t code, int32_t set) { return PhraseIndex(set == 1 ? ESet::kBig5 : ESet::kGb, code); }

// The additional classes have no fixed code and give 0 here; ClassCode looks them up in the mapped
// file.
uint16_t FixedClassCode(ESet set, int32_t cls) {
  const SLayout& l = Layout(set);
  if (cls < 0 || cls >= l.classEnd) return 0;
  if (cls < l.additionalStart) {
    if (set == ESet::kBig5) {
      // Puts the gap back before dividing: class 5401 becomes place 5809, which is 37 * 157 + 0,
      // so the lead byte is C9 and the second byte 40.
      const int32_t index = cls > 5400 ? cls + 408 : cls;
      const int32_t lead = 0xA4 + index / 157, r = index % 157;
      const int32_t second = r < 63 ? 0x40 + r : 0x62 + r;
      return static_cast<uint16_t>(second << 8 | lead);
    }
    const int32_t index = cls >= 3755 ? cls + 5 : cls;
    return static_cast<uint16_t>((0xA1 + index % 94) << 8 | (0xB0 + index / 94));
  }
  if (cls < l.fullStart) return 0;
  if (cls < l.engStart) return FullSymbolMap(set)[static_cast<size_t>(cls - l.fullStart)];
  if (cls < l.numStart) {
    const int32_t i = cls - l.engStart;
    return static_cast<uint16_t>(i < 26 ? 'a' + i : 'A' + i - 26);
  }
  if (cls < l.halfStart) return static_cast<uint16_t>('0' + cls - l.numStart);
  return HalfSymbol(cls - l.halfStart);
}

// Only the hanzi classes are answered; symbols, letters, digits and additional classes give 0.
uint16_t SeqToChinaCode(int32_t seq, uint16_t dataSet) {
  const ESet set = SetOfWord(dataSet);
  return seq >= 0 && seq < Layout(set).additionalStart ? FixedClassCode(set, seq) : 0;
}

// The pointer is kept, not the codes, so the array must stay readable until another one or null is
// set here.
void SetAdditionalCodes(ESet set, const uint16_t* codes) { g_additional[set == ESet::kGb ? 0 : 1] = codes; }

uint16_t ClassCode(ESet set, int32_t cls) {
  const SLayout& l = Layout(set);
  if (cls >= l.additionalStart && cls < l.fullStart) {
    // Before a file has been checked the additional classes have no codes, and 0 says so.
    const uint16_t* extra = g_additional[set == ESet::kGb ? 0 : 1];
    return extra == nullptr ? 0 : extra[cls - l.additionalStart];
  }
  return FixedClassCode(set, cls);
}

// The hanzi formula goes first, so a GB code that an additional class repeats is answered with its
// formula class. Symbols are found by a linear search, and an unknown code gives -1, which
// AddClass ignores.
int32_t ClassOfCode(ESet set, uint16_t code) {
  const SLayout& l = Layout(set);
  if (const int32_t c = HanziClass(set, code); c >= 0) return c;
  if (code >= 'a' && code <= 'z') return l.engStart + code - 'a';
  if (code >= 'A' && code <= 'Z') return l.engStart + 26 + code - 'A';
  if (code >= '0' && code <= '9') return l.numStart + code - '0';
  for (int32_t i = 0; i < 32; ++i)
    if (HalfSymbol(i) == code) return l.halfStart + i;
  const auto full = FullSymbolMap(set);
  for (size_t i = 0; i < full.size(); ++i)
    if (full[i] == code) return l.fullStart + static_cast<int32_t>(i);
  // A zero entry in the additional codes is no character, so code 0 must not match it.
  if (const uint16_t* extra = g_additional[set == ESet::kGb ? 0 : 1]; extra != nullptr)
    for (int32_t c = l.additionalStart; c < l.fullStart; ++c)
      if (code != 0 && extra[c - l.additionalStart] == code) return c;
  return -1;
}

// The sets have opposite rules: an additional GB code must be a hanzi of the formula, a Big5 one
// must not be.
bool AdditionalCodeAllowed(ESet set, uint16_t code) {
  if (set == ESet::kGb) return HanziClass(ESet::kGb, code) >= 0;
  const uint32_t lead = code & 0xFF, second = code >> 8;
  if (lead < 0x89 || lead > 0xFE || second < 0x40 || second > 0xFE || (second > 0x7E && second < 0xA1)) return false;
  // ClassOfCode may give -1 for a new code or an additional class for one already set; both lie
  // below fullStart. A full-width symbol does not, and is refused.
  return HanziClass(ESet::kBig5, code) < 0 && ClassOfCode(ESet::kBig5, code) < Layout(ESet::kBig5).fullStart;
}

}  // namespace hanzirec
