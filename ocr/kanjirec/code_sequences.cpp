// Special-code sequences: the pieces of a broken kana, kanji or symbol that
// the classifier reads as small marks and simple shapes (a voicing mark as
// a dot, the halves of a kana as a dot and a letter) are merged back into
// one entry. The rules form two ordered tables tried at each position; the
// first rule that fires ends the position.

#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kanjirec {

namespace {

using cjkcore::Record;
using pixeltools::_MYRECT;

// Codes named by the rules, as stored (lead byte low).
enum : uint16_t {
  kKa = 0x4A83, kGa = 0xAA82, kDot = 0xA498, kStroke = 0xA698, kTa = 0x6393, kCho = 0x9A92, kMachi = 0xAC92,
  kSo = 0x5C83, kTsu = 0x6383, kNo = 0x6D83, kN = 0x9383, kNi = 0x6A83, kRi = 0xE882, kStop = 0x4281,
  kClose = 0x7681, kKu = 0xAD82, kH7097 = 0x7097, kMi = 0x7E83, kMu = 0x8083, kRo = 0x8D83, kKuchi = 0xFB8C,
  kDai = 0xE491, kIchi = 0xEA88, kFu = 0x7483, kRa = 0x8983, k4C8A = 0x4C8A, kF588 = 0xF588, kPost = 0xA781,
  kGou = 0x868D, kDA96 = 0xDA96, kNi2 = 0xF193, kHachi = 0xAA94, kHa = 0x6E83, kTo = 0x6783, kShi = 0xB582,
  kI = 0xA282, kKo = 0xB182, kNiH = 0xC982, kHaH = 0xCD82, kYo = 0xE682, k7993 = 0x7993, kRe = 0x8C83,
  kRu = 0x8B83, kPa = 0x7083, kBa = 0x6F83, k8C93 = 0x8C93, kA991 = 0xA991, kA68E = 0xA68E, kHo = 0x7A83,
  k9E8B = 0x9E8B, kVOpen = 0xDC81, kRiK = 0x8A83,
};

using SCodes = std::array<uint16_t, 5>;  // closed by 0; empty: any code

// One position of the walk: entries a, b and c (c only when present).
struct SSeqStep {
  // A position of the step's own line; tests reach back to it for block counts, kanji size and
  // trial recognition.
  ParamStruct* p;
  cjkcore::SRuleLine l;
  int32_t i;
  // hasC guards c and cc, hasBefore guards cbefore: without the neighbour the codes are 0 and the
  // box is empty, so a test must look at the flag first.
  bool hasC, hasBefore;
  _MYRECT a, b, c;
  uint16_t ca, cb, cc, cbefore;
  // What the rule merges (offsets from i) and the code it forces.
  int32_t from, to;
  // Loaded from the rule's row before its test runs; a test may overwrite it, and the value left
  // there is what MergeBlock receives.
  uint16_t code;
};

// Both edges belong to the box: left 10 and right 14 give 5.
int32_t Wd(const _MYRECT& r) { return r.right - r.left + 1; }
int32_t Ht(const _MYRECT& r) { return BoxHeight(r); }
int32_t Mid(const _MYRECT& r) { return (r.top + r.bottom) / 2; }
int32_t Wm(const SSeqStep& s) { return s.b.right - s.a.left + 1; }
// Rows grow upwards here, so top is the larger number. Boxes 10 to 40 and 20 to 50 give 50 - 10 +
// 1 = 41, the height of the two together.
int32_t Hm(const SSeqStep& s) { return std::max(s.a.top, s.b.top) - std::min(s.a.bottom, s.b.bottom) + 1; }
// A tie fails. With x from 0 to 40 its middle is 20: a y centred at 29 passes (9 against 11 to the
// top), one at 30 does not (10 against 10).
bool NearMiddle(const _MYRECT& x, const _MYRECT& y) {  // y near the middle of x
  const int32_t d = std::abs(Mid(y) - Mid(x));
  return d < std::abs(Mid(y) - x.top) && d < std::abs(Mid(y) - x.bottom);
}
// An entry packs its first block and its block count as first + nBlock * (count - 1). With nBlock
// 10, the value 13 means two blocks starting at block 3.
bool Blocks(const SSeqStep& s, int32_t offset, int32_t count) {
  return s.p->pOut[s.i + offset] / s.p->nBlock + 1 == count;
}

// Recognizes the pair a, b; its first code and distance (code 0 when the
// pair passes 6 blocks).
std::pair<uint16_t, int32_t> Pair(SSeqStep& s) {
  // A negative index means no reading. The pair {0, 0xFFFF} then fails the callers by itself: code
  // 0 is none of the codes they look for, and the distance is over their limits.
  const int32_t r = RecogMergeBlock(s.p, static_cast<int16_t>(s.i), static_cast<int16_t>(s.i + 1), 0);
  if (r < 0) return {0, 0xFFFF};
  const _RECOGRESULT& res = s.p->pRecog[r].result;
  return {res.wCodes[0], res.wDistances[0]};
}

// One row of a table. Rows that share a number are one rule spelled out per orientation or code
// pair and must stay next to each other, because CodeSequenceRuleCount counts changes of number.
struct SSeqRule {
  int32_t number;
  uint8_t orientations;  // bit o for each orientation code o it takes
  // The lists are matched by Takes against the entries at i, i + 1 and i + 2. An empty a or b
  // accepts any code, while an empty c does not even ask for a third entry.
  SCodes a, b, c;
  int32_t from, to;
  uint16_t code;
  // A plain function pointer, so the lambdas in the tables can capture nothing; whatever they need
  // or change goes through the step.
  bool (*test)(SSeqStep&);
};

// Bit masks, not orientation numbers: orientation 2 is bit value 4, so a row for 0 and 2 carries
// O0 | O2 = 5.
constexpr uint8_t O0 = 1, O1 = 2, O2 = 4, O3 = 8;
bool Any(SSeqStep&) { return true; }

// Order matters: the first row whose codes and test both pass wins, and the second group is
// reached only when none here fires.
const SSeqRule kFirstGroup[] = {
    {1, O0, {kKa, kGa}, {0x60, kDot}, {}, 0, 1, 0,
     [](SSeqStep& s) { return Ht(s.a) > 2 * Ht(s.b) && 2 * s.b.top > s.a.top + s.a.bottom && 12 * Hm(s) > 10 * Wm(s); }},
    {2, O0, {kTa}, {kCho}, {}, 0, 1, kMachi, [](SSeqStep& s) { return 14 * Hm(s) > 10 * Wm(s); }},
    {2, O2, {kCho}, {kTa}, {}, 0, 1, kMachi, [](SSeqStep& s) { return 14 * Hm(s) > 10 * Wm(s); }},
    {3, O0, {'.', ',', '~', 0x60, kDot}, {'y', kSo}, {}, 0, 1, kTsu,
     [](SSeqStep& s) {
       // The mark must be small, close and high beside b. For b 40 tall with its bottom at 100, a
       // may be 22 tall at most, must end above row 116, and the span must stay under 48.
       const int32_t hb = Ht(s.b);
       return Ht(s.a) <= hb / 2 + 2 && s.b.left <= s.a.right + 4 && 10 * (s.b.right - s.a.left) < 12 * hb &&
              s.a.bottom > s.b.bottom + 4 * hb / 10;
     }},
    {4, O0, {0x60, ',', kDot}, {',', 0x60, kDot}, {kNo, kStroke}, 0, 2, kTsu,
     [](SSeqStep& s) {
       // Both marks must be at most half as tall as c plus 2, and their tops must lie nearer to
       // c's top than to its middle. With c from 0 to 40, a top at 31 passes and one at 30 ties
       // and fails.
       const int32_t hc = Ht(s.c), mc = Mid(s.c);
       return Ht(s.a) <= hc / 2 + 2 && Ht(s.b) <= hc / 2 + 2 && s.b.left <= s.a.right + 4 &&
              s.c.left <= s.b.right + 4 && std::abs(s.a.top - s.c.top) < std::abs(s.a.top - mc) &&
              std::abs(s.b.top - s.c.top) < std::abs(s.b.top - mc);
     }},
    {5, O0, {0x60, '~', kDot}, {kNo, kStroke}, {}, 0, 1, kSo,
     [](SSeqStep& s) {
       // The same test as for the three-piece form, with a single mark: small, at most 4 columns
       // away and level with the upper part of the stroke.
       return Ht(s.a) <= Ht(s.b) / 2 + 2 && s.b.left <= s.a.right + 4 &&
              std::abs(s.a.top - s.b.top) < std::abs(s.a.top - Mid(s.b));
     }},
    {6, O0, {':'}, {kNo, kStroke}, {}, 0, 1, kN, [](SSeqStep& s) { return Ht(s.a) >= Ht(s.b) && s.b.left <= s.a.right + 1; }},
    {7, O0, {kNi}, {kNo, kStroke}, {}, 0, 1, kN, [](SSeqStep& s) { return s.a.right == s.b.left && s.a.top > s.b.top + 10; }},
    {8, O0, {'1', 'l', 'I'}, {kStroke}, {}, 0, 1, kRi,
     [](SSeqStep& s) { return s.b.bottom + 5 < s.a.bottom && Wm(s) < Hm(s); }},
    {9, O0, {kStop}, {}, {}, 0, 1, kClose,
     [](SSeqStep& s) {
       // b has to lie wholly above a and start no further right than a's right edge, be more than
       // twice as tall as wide, and make with a a shape over twice as tall as wide.
       return s.b.left <= s.a.right && s.b.bottom > s.a.top && 2 * Wd(s.b) < Ht(s.b) &&
              2 * (s.b.right - s.a.left) < s.b.top - s.a.bottom;
     }},
    {10, O1, {'-', '.'}, {'.'}, {}, 0, 1, ':', [](SSeqStep& s) { return Blocks(s, 0, 1) && Blocks(s, 1, 1); }},
    {10, O3, {'.'}, {'-', '.'}, {}, 0, 1, ':', [](SSeqStep& s) { return Blocks(s, 0, 1) && Blocks(s, 1, 1); }},
    {11, O1, {'\'', kStroke}, {kDot, 0x60}, {}, 0, 1, kKu, Any},
    {11, O3, {kDot, 0x60}, {'\'', kStroke}, {}, 0, 1, kKu, Any},
    {12, O0, {','}, {'H', 't'}, {}, 0, 1, kH7097,
     [](SSeqStep& s) {
       // For 't' the forced code is dropped to 0. Should the size test below then fail, nothing is
       // left over, since TryGroup reloads the code for the next row.
       if (s.cb == 't') s.code = 0;
       // The mark must exceed three quarters of b's height, and the pair must stay under 1.4 kanji
       // widths: under 56 for a width of 40.
       return 4 * Ht(s.a) > 3 * Ht(s.b) && 10 * Wm(s) < 14 * s.p->nKanjiWidth;
     }},
    {13, O0 | O2, {'V', 'v'}, {'V', 'v'}, {}, 0, 1, 'w', [](SSeqStep& s) { return s.b.left - s.a.right <= 1; }},
    {13, O0 | O2, {'r'}, {'n'}, {}, 0, 1, 'm', [](SSeqStep& s) { return s.b.left - s.a.right <= 1; }},
    {13, O0 | O2, {'[', '{'}, {'}', ']'}, {}, 0, 1, 0, Any},
    {14, O1 | O3, {}, {}, {}, 0, 1, kMi,
     [](SSeqStep& s) {
       // One side must be a colon and both must be low pieces, under 0.6 of the kanji height:
       // under 30 when that is 50.
       const int32_t kh = s.p->nKanjiHeight;
       return (s.ca == ':' || s.cb == ':') && 10 * Ht(s.a) < 6 * kh && 10 * Ht(s.b) < 6 * kh &&
              10 * Wm(s) < 14 * s.p->nKanjiWidth;
     }},
    {15, O1, {kMu}, {kRo, kKuchi}, {}, 0, 1, kDai, Any},
    {15, O3, {kRo, kKuchi}, {kMu}, {}, 0, 1, kDai, Any},
    {16, O1, {kIchi, '-'}, {kFu}, {}, 0, 1, kRa, [](SSeqStep& s) { return Ht(s.b) < 2 * Ht(s.a); }},
    {16, O3, {kFu}, {kIchi, '-'}, {}, 0, 1, kRa, [](SSeqStep& s) { return Ht(s.a) < 2 * Ht(s.b); }},
    {17, O1, {kRo, kKuchi}, {k4C8A}, {}, 0, 1, kF588, Any},
    {17, O3, {k4C8A}, {kRo, kKuchi}, {}, 0, 1, kF588, Any},
    {18, O1, {kIchi, '-'}, {'T'}, {}, 0, 1, kPost, [](SSeqStep& s) { return 15 * Hm(s) > 10 * Wm(s); }},
    {18, O3, {'T'}, {kIchi, '-'}, {}, 0, 1, kPost, [](SSeqStep& s) { return 15 * Hm(s) > 10 * Wm(s); }},
    {19, O1, {kIchi, '-', ','}, {kCho}, {}, 0, 1, kPost,
     [](SSeqStep& s) {
       // The entry after the pair is only consulted, not merged. A pair that ends the line, or is
       // followed by kDA96, is left alone.
       if (!s.hasC || s.cc == kDA96 || 10 * Wm(s) >= 15 * Hm(s)) return false;
       // A second piece more than 5 taller than the first turns the result from kPost into kGou.
       if (Ht(s.b) > Ht(s.a) + 5) s.code = kGou;
       return true;
     }},
    {19, O3, {kCho}, {kIchi, '-', ','}, {}, 0, 1, kPost,
     [](SSeqStep& s) {
       // In this orientation the neighbour consulted is the one before the pair, so a pair at the
       // start of the line does not fire.
       if (!s.hasBefore || s.cbefore == kDA96 || 10 * Wm(s) >= 15 * Hm(s)) return false;
       if (Ht(s.b) > Ht(s.a) + 5) s.code = kGou;
       return true;
     }},
    {20, O1, {kNi2, kNi}, {kHachi, kHa}, {}, 0, 1, 0,
     [](SSeqStep& s) { return !(!Blocks(s, 0, 1) && Ht(s.a) <= Ht(s.b) + 3) && 10 * Wm(s) < 14 * Hm(s); }},
    {20, O3, {kHachi, kHa}, {kNi2, kNi}, {}, 0, 1, 0,
     [](SSeqStep& s) { return !(!Blocks(s, 1, 1) && Ht(s.b) <= Ht(s.a) + 3) && 10 * Wm(s) < 14 * Hm(s); }},
    {21, O0, {'1', 'l', 'I'}, {0x60, kDot}, {}, 0, 1, kTo,
     [](SSeqStep& s) {
       return NearMiddle(s.a, s.b) && s.b.left - s.a.right < 5 && 2 * (s.b.right - s.a.left) < 10 * Ht(s.a);
     }},
};

// x is the thin upright stroke and y the body beside it; the two rows pass them swapped according
// to orientation. Only the geometry and the codes decide the merge, while the reading picks which
// code is forced.
bool Rule24(SSeqStep& s, const _MYRECT& x, const _MYRECT& y, uint16_t cx, bool strict) {
  const int32_t hx = Ht(x), hy = Ht(y);
  // The stroke is at least 2.5 times as tall as wide, and the body 0.8 to 1.5 times its height. A
  // stroke 40 tall may be 16 wide and takes a body 32 to 60 tall.
  if (!(25 * Wd(x) <= 10 * hx && 2 * hy <= 3 * hx && 4 * hx <= 5 * hy)) return false;
  // A bracket gets one more height check, which differs by orientation: strict caps the body at
  // under 5 more than the bracket, the other form caps the bracket at 5 more than the body.
  if (cx == '(' && !(strict ? hy < hx + 5 : hx <= hy + 5)) return false;
  if (10 * Wm(s) >= 15 * Hm(s)) return false;
  const int32_t r = RecogMergeBlock(s.p, static_cast<int16_t>(s.i), static_cast<int16_t>(s.i + 1), 0);
  if (r < 0) return false;
  const _RECOGRESULT& res = s.p->pRecog[r].result;
  // kNiH stands when the reading lists neither code, so the rule still fires. Otherwise the
  // earlier of kNiH and kHaH among the first ten candidates is taken.
  s.code = kNiH;
  for (int32_t k = 0; k < res.wCount && k < 10; ++k)
    if (res.wCodes[k] == kNiH || res.wCodes[k] == kHaH) {
      s.code = res.wCodes[k];
      break;
    }
  return true;
}

// swapped tells that the stroke is the second entry. A comma is judged by its own shape, the other
// strokes by how well the two heights agree; after either, the joint reading must confirm the
// merge.
bool Rule26(SSeqStep& s, bool swapped) {
  const _MYRECT& first = swapped ? s.b : s.a;
  const _MYRECT& other = swapped ? s.a : s.b;
  const uint16_t cFirst = swapped ? s.cb : s.ca;
  if (cFirst == ',') {
    // The comma may be at most 3 taller than its partner and at most two thirds as wide as it is
    // tall: 20 wide for 30 tall.
    if (!(Ht(first) <= Ht(other) + 3 && 15 * Wd(first) <= 10 * Ht(first))) return false;
  } else {
    const int32_t ha = Ht(s.a), hb = Ht(s.b), span = swapped ? s.a.right - s.b.left : s.b.right - s.a.left;
    // Heights must differ by less than a fifth of the smaller: 50 and 59 pass, 50 and 60 do not.
    if (!(5 * std::abs(ha - hb) < std::min(ha, hb) && 100 * span + 100 < 165 * Hm(s))) return false;
  }
  // Only the first candidate counts, and its distance is not limited here.
  return Pair(s).first == kRu;
}

// Looks for a small, raised pair. Both letters must be shorter than the line's character size and
// nearly touching, and the first must stand high against a neighbour.
bool Rule30(SSeqStep& s) {
  const float size = s.p->fCharSize;
  if (!(s.b.left - s.a.right < 4 && Ht(s.a) < size && Ht(s.b) < size)) return false;
  // A box can serve as reference when it is taller than half the character size and a's bottom is
  // nearer to its middle than to its bottom. For a box from 0 to 40, a bottom at 11 passes and one
  // at 10 ties and fails.
  const auto reference = [&](const _MYRECT& r) {
    return Ht(r) > size / 2 && std::abs(s.a.bottom - r.bottom) > std::abs(s.a.bottom - Mid(r));
  };
  // The entry before the pair is tried first; at the start of the line, or when it does not serve,
  // b itself is the reference.
  if (s.hasBefore && reference(Record(s.l, s.i - 1).rect)) return true;
  return reference(s.b);
}

// Many rows here call Pair or Rule24 and so recognize the joined pieces. They put the box
// comparisons first, so that recognition runs only for pairs of a fitting shape.
const SSeqRule kSecondGroup[] = {
    {22, O0, {kShi, kDot}, {0x60, 0x5C, kDot}, {}, 0, 1, kI, [](SSeqStep& s) { return NearMiddle(s.a, s.b); }},
    {23, O0, {'t', 'L', 0x5C}, {0x60, 0x5C, kDot}, {}, 0, 1, kI,
     [](SSeqStep& s) { return !(s.ca == 0x5C && s.cb == 0x5C) && Pair(s).first == kI; }},
    {24, O0, {}, {kKo, kNi2, kNi}, {}, 0, 1, kNiH, [](SSeqStep& s) { return Rule24(s, s.a, s.b, s.ca, false); }},
    {24, O2, {kKo, kNi2, kNi}, {}, {}, 0, 1, kNiH, [](SSeqStep& s) { return Rule24(s, s.b, s.a, s.cb, true); }},
    {25, O0, {}, {'3', kYo, k7993}, {}, 0, 1, kHaH,
     [](SSeqStep& s) {
       // a is a thin stroke at least two thirds as tall as b, and the pair may be at most 1.2
       // times as wide as tall: 60 for a height of 50.
       if (!(25 * Wd(s.a) <= 10 * Ht(s.a) && 3 * Ht(s.a) >= 2 * Ht(s.b) && 12 * Hm(s) >= 10 * Wm(s))) return false;
       const auto read = Pair(s);
       // Both the code and the distance have to agree; a failed reading carries 0xFFFF and drops
       // out here.
       return read.first == kHaH && read.second <= 1999;
     }},
    {26, O0, {kNo, kStroke, '/', ','}, {kRe, kShi}, {}, 0, 1, kRu, [](SSeqStep& s) { return Rule26(s, false); }},
    {26, O2, {kRe, kShi}, {kNo, kStroke, '/', ','}, {}, 0, 1, kRu, [](SSeqStep& s) { return Rule26(s, true); }},
    {27, O0, {',', '/'}, {}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       // a must be the shorter piece but at least half of b's height, and b must be taller than
       // wide.
       if (!(Ht(s.b) <= 2 * Ht(s.a) && Wd(s.b) < Ht(s.b) && Ht(s.a) < Ht(s.b))) return false;
       const auto read = Pair(s);
       // The code is taken over before it is checked. That is harmless when the check fails,
       // because the next row starts with its own code.
       s.code = read.first;
       return (read.first == kPa || read.first == kBa) && read.second < 2000;
     }},
    {28, O0, {kNo, kStroke}, {}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       // The joined shape must stay under 1.6 times its height. Unlike the comma rule above, this
       // one then accepts the reading by code alone, at any distance.
       if (!(Wd(s.b) < Ht(s.b) && 10 * Wm(s) < 16 * Hm(s))) return false;
       const uint16_t read = Pair(s).first;
       s.code = read;
       return read == kHachi || read == kHa || read == kBa || read == kPa;
     }},
    {29, O0, {kNo, kStroke, '/'}, {0x60, kDot, 0x5C}, {}, 0, 1, kHa, [](SSeqStep& s) { return NearMiddle(s.a, s.b); }},
    {30, O0 | O2, {'T'}, {'M'}, {}, 0, 1, 0x99, Rule30},
    {31, O1, {k8C93, kA991}, {kNi2, kNi}, {kA68E, kHo}, 1, 2, k9E8B,
     [](SSeqStep& s) { return 10 * (s.c.right - s.b.left + 1) < 12 * Ht(s.b); }},
    {31, O3, {kA68E, kHo}, {kNi2, kNi}, {k8C93, kA991}, 0, 1, k9E8B,
     [](SSeqStep& s) { return 10 * (s.b.right - s.a.left + 1) < 12 * Ht(s.b); }},
    {32, O1, {'.', ',', '-'}, {kIchi}, {kVOpen, kHachi, kHa}, 0, 2, 0,
     [](SSeqStep& s) {
       // The height is taken from b and c, the two large parts; the mark a adds to the width only.
       return 10 * (s.c.right - s.a.left + 1) < 12 * (std::max(s.b.top, s.c.top) - std::min(s.b.bottom, s.c.bottom) + 1);
     }},
    {32, O3, {kVOpen, kHachi, kHa}, {kIchi}, {'.', ',', '-'}, 0, 2, 0,
     [](SSeqStep& s) { return 10 * (s.c.right - s.a.left + 1) < 12 * Hm(s); }},
    {33, O1, {'.', ','}, {}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       // The mark must be under a third of b's height and half its width: beside a piece 31 tall
       // and 21 wide, at most 10 by 10. A kIchi partner is excluded.
       return s.cb != kIchi && s.b.left - s.a.right < 3 && 3 * Ht(s.a) < Ht(s.b) && 2 * Wd(s.a) < Wd(s.b);
     }},
    {33, O3, {}, {'.', ','}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       return s.ca != kIchi && s.b.left - s.a.right < 3 && 3 * Ht(s.b) < Ht(s.a) && 2 * Wd(s.b) < Wd(s.a);
     }},
    {34, O1 | O3, {}, {}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       // The colon comes first in orientation 1 and second in orientation 3, so the roles are
       // sorted out before any box is read.
       const bool colonFirst = s.p->nOrient == 1;
       const int32_t colon = colonFirst ? 0 : 1;
       const uint16_t cColon = colonFirst ? s.ca : s.cb, cBar = colonFirst ? s.cb : s.ca;
       // The colon must be made of exactly two blocks, because the loop below looks at its first
       // block and the one after it.
       if (cColon != ':' || !Blocks(s, colon, 2) || (cBar != kIchi && cBar != '-')) return false;
       const _MYRECT& bar = colonFirst ? s.b : s.a;
       const _MYRECT& dots = colonFirst ? s.a : s.b;
       if (10 * Ht(bar) <= 6 * s.p->nKanjiHeight) return false;
       // The remainder is the entry's first block, the other half of the packing that Blocks
       // reads.
       const int32_t first = s.p->pOut[s.i + colon] % s.p->nBlock;
       // Both dots must be at least twice as tall as wide; one wider dot ends the rule.
       for (int32_t k = first; k <= first + 1; ++k)
         if (2 * Wd(s.p->pRecog[k].rect) > Ht(s.p->pRecog[k].rect)) return false;
       return bar.right - dots.left + 1 < Ht(bar);
     }},
    {35, O0, {}, {}, {}, 0, 1, 0,
     [](SSeqStep& s) {
       // Two thin strokes, each over 2.5 times as tall as wide, with the left one ending more than
       // 5 above the right one's foot.
       if (!(10 * Ht(s.a) > 25 * Wd(s.a) && 10 * Ht(s.b) > 25 * Wd(s.b) && s.a.bottom > s.b.bottom + 5)) return false;
       const auto read = Pair(s);
       s.code = read.first;
       return (read.first == kRiK || read.first == kRi) && read.second <= 1999;
     }},
};

// Unused places of a list are 0, so a search for code 0 would hit the padding; the last condition
// keeps an entry without a code from matching a filled list.
bool Takes(const SCodes& codes, uint16_t code) {
  if (codes[0] == 0) return true;
  return std::find(codes.begin(), codes.end(), code) != codes.end() && code != 0;
}

// Tries the rules of one group at position i; whether one fired.
bool TryGroup(const SSeqRule* rules, size_t count, SSeqStep& s, int32_t o, bool* stopAfter) {
  for (size_t k = 0; k < count; ++k) {
    const SSeqRule& rule = rules[k];
    // Values above 3 come from rotated lines and match no row. Testing them first also keeps the
    // shift within the mask.
    if (o > 3 || (rule.orientations & (1u << o)) == 0) continue;
    if (!Takes(rule.a, s.ca) || !Takes(rule.b, s.cb)) continue;
    if (rule.c[0] != 0 && (!s.hasC || !Takes(rule.c, s.cc))) continue;
    if (rule.to == 2 && !s.hasC) continue;
    // Once the codes of rule 30 match, its verdict is final: if its test fails, the rows after it
    // are not tried at this position.
    if (rule.number == 30) *stopAfter = true;
    // Set anew for each row, since a test that failed may already have changed the code.
    s.from = rule.from, s.to = rule.to, s.code = rule.code;
    if (!rule.test(s)) {
      if (*stopAfter) return false;
      continue;
    }
    // from and to are offsets from i, so a row with 1 and 2 leaves entry a standing and merges
    // only the two after it.
    MergeBlock(s.p, static_cast<int16_t>(s.i + s.from), static_cast<int16_t>(s.i + s.to), s.code);
    return true;
  }
  return false;
}

}  // namespace

// Counts of the tables as the rules are numbered: 21 in the first group,
// 14 in the second (a rule may hold one row per orientation).
int32_t CodeSequenceRuleCount(int32_t group) {
  const SSeqRule* rules = group == 1 ? kFirstGroup : kSecondGroup;
  const size_t count = group == 1 ? std::size(kFirstGroup) : std::size(kSecondGroup);
  // Counts runs of equal numbers, starting from -1, which no rule uses. The three rows of rule 13
  // add one.
  int32_t distinct = 0, last = -1;
  for (size_t k = 0; k < count; ++k)
    if (rules[k].number != last) ++distinct, last = rules[k].number;
  return distinct;
}

void MergeBySpcCodeSeq(ParamStruct* p) {
  // A rotated line gets 4 or more, for example 2 + 4 * 1 = 6, which switches off every rule.
  const int32_t o = p->nOrient + 4 * p->nRotated;
  // nOut is read again at each step because merging changes the line. After a merge the walk goes
  // on to i + 1 and does not try the merged entry again as a.
  for (int32_t i = 0; i < p->nOut - 1; ++i) {
    // The step is rebuilt for each position, so boxes and codes reflect earlier merges.
    SSeqStep s{p, RuleLine(p), i, i + 2 < p->nOut, i > 0, {}, {}, {}, 0, 0, 0, 0, 0, 1, 0};
    s.a = Record(s.l, i).rect;
    s.b = Record(s.l, i + 1).rect;
    if (s.hasC) s.c = Record(s.l, i + 2).rect;
    s.ca = cjkcore::CodeAt(s.l, i);
    s.cb = cjkcore::CodeAt(s.l, i + 1);
    s.cc = s.hasC ? cjkcore::CodeAt(s.l, i + 2) : 0;
    s.cbefore = s.hasBefore ? cjkcore::CodeAt(s.l, i - 1) : 0;
    bool stop = false;
    // The second group runs only when the first neither fired nor asked to stop.
    if (!TryGroup(kFirstGroup, std::size(kFirstGroup), s, o, &stop) && !stop)
      TryGroup(kSecondGroup, std::size(kSecondGroup), s, o, &stop);
  }
}

}  // namespace kanjirec
