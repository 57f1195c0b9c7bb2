// The second to fifth passes of the understanding stage: size and position
// look-alikes (UnDefSimilarChar), the ellipsis (Merge3Dot), katakana or
// kanji and letter case by context (CorrectSimChar), small kana
// (CheckSmallKana); and the kana tables they read.

#include "ocr/kanjirec/understand.h"

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

namespace kanjirec {

namespace {

using pixeltools::_MYRECT;

// Two stored codes used in two senses: a full-size kana and its small form in the small-kana
// tables, a katakana and its kanji in kSimilarChar.
struct SPair {
  uint16_t full, small;
};

// Small-kana groups 1 to 7 (codes as stored).
constexpr SPair kSmallHira1[] = {{0xE282, 0xE182}, {0xE482, 0xE382}, {0xE682, 0xE582}};  // やゃ ゆゅ よょ
constexpr SPair kSmallHira2[] = {{0xC282, 0xC182}};                                      // つっ
constexpr SPair kSmallKata1[] = {{0x4183, 0x4083}, {0x4383, 0x4283}, {0x4783, 0x4683}, {0x4983, 0x4883}};  // アァ イィ エェ オォ
constexpr SPair kSmallKata2[] = {{0x8483, 0x8383}, {0x8683, 0x8583}, {0x8883, 0x8783}};  // ヤャ ユュ ヨョ
constexpr SPair kSmallKata3[] = {{0x6383, 0x6283}, {0x5083, 0x9683}, {0x4A83, 0x9583}};  // ツッ ケヶ カヵ
constexpr SPair kSmallHira3[] = {{0xA082, 0x9F82}, {0xA482, 0xA382}, {0xA682, 0xA582}, {0xA882, 0xA782},
                                 {0xED82, 0xEC82}};  // あぁ うぅ えぇ おぉ わゎ
constexpr SPair kSmallKata4[] = {{0x4583, 0x4483}, {0x8F83, 0x8E83}};  // ウゥ ワヮ

struct SGroup {
  const SPair* pairs;
  int32_t count;
};
// A group's number is its place here plus one. CheckSmallKana tests groups 1, 3, 4 and 5 by
// number, so the order must stay. The count limits the lookup: a pair added to an array is found
// only when its count is raised here too.
constexpr SGroup kSmallGroups[] = {{kSmallHira1, 3}, {kSmallHira2, 1}, {kSmallKata1, 4}, {kSmallKata2, 3},
                                   {kSmallKata3, 3}, {kSmallHira3, 5}, {kSmallKata4, 2}};
static_assert(sizeof kSmallGroups / sizeof kSmallGroups[0] == 7, "seven small-kana groups");
static_assert(sizeof kSmallHira1 / sizeof(SPair) + sizeof kSmallHira2 / sizeof(SPair) +
                      sizeof kSmallKata1 / sizeof(SPair) + sizeof kSmallKata2 / sizeof(SPair) +
                      sizeof kSmallKata3 / sizeof(SPair) + sizeof kSmallHira3 / sizeof(SPair) +
                      sizeof kSmallKata4 / sizeof(SPair) ==
                  21,
              "21 small-kana pairs");

// The kana a small kana may follow: before ゃゅょ, ァィェォ and ャュョ.
constexpr uint16_t kPreSmallHira1[] = {0xAB82, 0xAC82, 0xB582, 0xB682, 0xBF82, 0xC982,
                                       0xD082, 0xD182, 0xD282, 0xDD82, 0xE882};  // きぎしじちにひびぴみり
constexpr uint16_t kPreSmallKata1[] = {0x4E83, 0x4F83, 0x5883, 0x6383, 0x6B83,
                                       0x7483, 0x7583, 0x7683, 0x8083, 0x5983};  // クグスツヌフブプムズ
constexpr uint16_t kPreSmallKata2[] = {0x4C83, 0x4D83, 0x5683, 0x5783, 0x6083, 0x6583, 0x6A83,
                                       0x7183, 0x7283, 0x7383, 0x7E83, 0x8A83, 0x9483};  // キギシジチテニヒビピミリヴ
static_assert(sizeof kPreSmallHira1 / 2 == 11 && sizeof kPreSmallKata1 / 2 == 10 && sizeof kPreSmallKata2 / 2 == 13,
              "the pre-small lists hold 11, 10 and 13 kana");

// Katakana and the kanji they resemble.
constexpr SPair kSimilarChar[] = {{0x4783, 0x488D}, {0x4983, 0xCB8D}, {0x4A83, 0xCD97}, {0x5A83, 0xB58E},
                                  {0x5E83, 0x5B97}, {0x6783, 0x6D96}, {0x6A83, 0xF193}, {0x6B83, 0x9496},
                                  {0x6E83, 0xAA94}, {0x7183, 0xB699}, {0x7A83, 0xD896}, {0x8D83, 0xFB8C}};
// エ工 オ才 カ力 セ七 タ夕 ト卜 ニ二 ヌ又 ハ八 ヒ匕 ホ木 ロ口
static_assert(sizeof kSimilarChar / sizeof kSimilarChar[0] == 12, "twelve look-alike pairs");

// The layout allowances that are not 0, by kana:
// ぁ4 ぃ6 い4 ぅ4 ぇ4 ぉ4 こ4 っ6 つ5 て3 で3 の3 へ7 べ5 ぺ5 ゃ4 ゅ4 ょ4 ゎ4 ァ4 ア3 ィ4 ゥ3 ェ7 エ5 ォ4
// コ5 ス3 セ3 ソ3 チ3 ッ4 ツ3 ニ5 ヌ3 ノ3 ハ5 ヒ3 フ3 ヘ7 ベ3 ペ3 マ3 ミ3 メ3 モ3 ャ3 ュ6 ユ5 ョ4 ヨ3 ル3
// レ3 ロ5 ワ3 ヱ5 ヲ3 ン3 ヵ3 ヶ3
struct SAllowance {
  uint16_t code;
  // Percentage points added to the size limit when this kana is the neighbour in CheckSmallKana:
  // beside へ (7) the usual limit of 81 becomes 88.
  int8_t percent;
};
constexpr SAllowance kAllowances[] = {
    {0x9F82, 4}, {0xA182, 6}, {0xA282, 4}, {0xA382, 4}, {0xA582, 4}, {0xA782, 4}, {0xB182, 4}, {0xC182, 6},
    {0xC282, 5}, {0xC482, 3}, {0xC582, 3}, {0xCC82, 3}, {0xD682, 7}, {0xD782, 5}, {0xD882, 5}, {0xE182, 4},
    {0xE382, 4}, {0xE582, 4}, {0xEC82, 4}, {0x4083, 4}, {0x4183, 3}, {0x4283, 4}, {0x4483, 3}, {0x4683, 7},
    {0x4783, 5}, {0x4883, 4}, {0x5283, 5}, {0x5883, 3}, {0x5A83, 3}, {0x5C83, 3}, {0x6083, 3}, {0x6283, 4},
    {0x6383, 3}, {0x6A83, 5}, {0x6B83, 3}, {0x6D83, 3}, {0x6E83, 5}, {0x7183, 3}, {0x7483, 3}, {0x7783, 7},
    {0x7883, 3}, {0x7983, 3}, {0x7D83, 3}, {0x7E83, 3}, {0x8183, 3}, {0x8283, 3}, {0x8383, 3}, {0x8583, 6},
    {0x8683, 5}, {0x8783, 4}, {0x8883, 3}, {0x8B83, 3}, {0x8C83, 3}, {0x8D83, 5}, {0x8F83, 3}, {0x9183, 5},
    {0x9283, 3}, {0x9383, 3}, {0x9583, 3}, {0x9683, 3}};
static_assert(sizeof kAllowances / sizeof kAllowances[0] == 60, "60 kana have an allowance");

// HiraKana2Seq numbers ヶ, the last kana, 180, so the table needs 181 entries.
constexpr int32_t kLayoutEntries = 181;
const std::array<int8_t, kLayoutEntries> kCharLayoutAttr = [] {
  std::array<int8_t, kLayoutEntries> a{};
  // The sequence number is used as an index with no check, so each listed code must be a kana
  // numbered 0 to 180. Kana that are not listed keep 0.
  for (const SAllowance& x : kAllowances) a[static_cast<size_t>(HiraKana2Seq(x.code))] = x.percent;
  return a;
}();

constexpr uint16_t kDot = '.';
constexpr uint16_t kNakaguro = 0x4581;  // ・
constexpr uint16_t kStopMark = 0x4281;  // 。
constexpr uint16_t kBar = 0xEA88;       // 一
constexpr uint16_t kLong = 0x5B81;      // ー

// Gives 0 for a single-byte code and for 0, so a test such as Lead(x) < 0x88 also holds for Latin
// neighbours and for a missing one.
uint16_t Lead(uint16_t c) { return c >= 0x100 ? (c & 0xFF) : 0; }
bool TwoByte(uint16_t c) { return c >= 0x100; }
bool Digit(uint16_t c) { return c >= '0' && c <= '9'; }
bool Latin(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Upper(uint16_t c) { return c >= 'A' && c <= 'Z'; }
// Excludes 0, so a missing neighbour is neither single-byte nor two-byte.
bool SingleByte(uint16_t c) { return c != 0 && c < 0x100; }
// Looks at the lead byte alone, so the full-width digits and letters under lead 0x82 pass as well.
bool Kana(uint16_t c) { return Lead(c) == 0x82 || Lead(c) == 0x83; }
bool In(uint16_t c, std::initializer_list<uint16_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }
int32_t Mid(const _MYRECT& r) { return (r.top + r.bottom) / 2; }

// Code 0 means "no decision" throughout these passes and leaves the record as it is; so does a
// code that is already first.
void Put(RECT_RECOG_RESULT* r, uint16_t code) {
  if (code != 0 && code != r->result.wCodes[0]) InsertCand(&r->result, code, 0);
}

// One path entry and its neighbours in path order.
struct SEntry {
  // The pointers refer to the live records, while the codes and sizes are copies taken when
  // EntryAt ran.
  RECT_RECOG_RESULT* record = nullptr;
  const _MYRECT* r = nullptr;
  const _MYRECT* prev = nullptr;
  const _MYRECT* next = nullptr;
  // 0 stands both for a neighbour that does not exist and for one without a code; only prev and
  // next tell the two apart.
  uint16_t c = 0, P = 0, N = 0;
  // a is the size along the line and t the size across it. hP and hN are heights in vertical lines
  // too.
  int32_t w = 0, h = 0, hP = 0, hN = 0, a = 0, t = 0;
};

SEntry EntryAt(ParamStruct* p, int32_t i, bool horizontal) {
  SEntry e;
  e.record = &p->pRecog[p->pOut[i]];
  e.r = &e.record->rect;
  e.c = e.record->result.wCodes[0];
  e.w = BoxWidth(*e.r), e.h = BoxHeight(*e.r);
  e.a = horizontal ? e.w : e.h;
  e.t = horizontal ? e.h : e.w;
  if (i > 0) {
    // The neighbours' codes are read afresh for each entry. In a forward loop P therefore already
    // holds the correction just made, while N is still uncorrected.
    const RECT_RECOG_RESULT& q = p->pRecog[p->pOut[i - 1]];
    e.prev = &q.rect, e.P = q.result.wCodes[0], e.hP = BoxHeight(q.rect);
  }
  if (i + 1 < p->nOut) {
    const RECT_RECOG_RESULT& q = p->pRecog[p->pOut[i + 1]];
    e.next = &q.rect, e.N = q.result.wCodes[0], e.hN = BoxHeight(q.rect);
  }
  return e;
}

// A nonzero nRotated moves the code to 4 or above, where IsHorizontal and the tests for 0 and 2 no
// longer match.
int32_t OrientationCode(const ParamStruct* p) { return p->nOrient + 4 * p->nRotated; }
bool IsHorizontal(int32_t o) { return o == 0 || o == 2; }

// The reference height of the size choices.
int32_t ReferenceHeight(const ParamStruct* p) {
  const int32_t r = std::max(p->nNumHeight, p->nKanjiHeight);
  // The Latin height counts only when the other two are both 0. The result can still be 0, and the
  // callers' comparisons must cope with that.
  return r != 0 ? r : p->nEngHeight;
}

uint16_t DotChoice(const _MYRECT& self, const _MYRECT& x, int32_t o) {
  // Whichever is nearer to the mark's bottom edge, the neighbour's middle or its bottom, decides.
  // With a neighbour from 5 to 35 (middle 20), a mark whose bottom is at 17 has d = 3 and e = 12
  // and becomes ・; at 6 it has 14 and 1 and stays a dot.
  const int32_t d = std::abs(self.bottom - Mid(x)), e = std::abs(self.bottom - x.bottom);
  // Orientation 2 reverses the comparison, and a tie gives the dot in both.
  return (o == 0 && d < e) || (o == 2 && d > e) ? kNakaguro : kDot;
}

// Rule 8 of UnDefSimilarChar in a horizontal line.
uint16_t MarkByPosition(const SEntry& e, int32_t R, int32_t o, float charSize, RECT_RECOG_RESULT* record) {
  const int32_t gapP = e.prev != nullptr ? e.r->left - e.prev->right : 0;
  const int32_t gapN = e.next != nullptr ? e.next->left - e.r->right : 0;
  // A neighbour counts only if it has a code and its gap is under 1.5 R (45 pixels for R = 30).
  // 999 marks one that does not count.
  const int32_t dP = e.P != 0 && gapP * 10 < 15 * R ? std::abs(e.hP - R) : 999;
  const int32_t dN = e.N != 0 && gapN * 10 < 15 * R ? std::abs(e.hN - R) : 999;
  // The reference is the neighbour whose height is closer to R. The previous one is preferred
  // unless the next is closer by more than 5 pixels.
  const _MYRECT* ref = e.P == 0 || dP - dN > 5 ? e.next : e.prev;
  // A neighbour under half of R is probably a mark itself and says nothing about where the line's
  // top and bottom are.
  if (ref != nullptr && 2 * BoxHeight(*ref) < R) ref = nullptr;
  const bool besideDot = e.P == kDot || e.N == kDot;
  if (ref != nullptr) {
    const int32_t rh = BoxHeight(*ref);
    // These tests take larger y as higher up. A wide mark whose top is below the lowest third of
    // the reference is an underscore.
    if (e.r->top < ref->bottom + rh / 3 && 10 * e.a > 15 * e.t) return '_';
    // From here the mark reaches into the top quarter of the reference or above it, so it is a
    // tilde, a quote or a dot.
    if (e.r->top > ref->top - rh / 4) {
      if (10 * e.a > 19 * e.t) return '~';
      // Small enough for a mark: under 21 pixels, or at most two thirds of R.
      if (e.t < 21 || 3 * e.t <= 2 * R) {
        if (e.t > e.a + 2) return 0x27;
        if (e.r->top >= ref->top - 5) return 0x22;
        if (besideDot) return kDot;
        return DotChoice(*e.r, *ref, o);
      }
      _RECOGRESULT& res = record->result;
      // Too tall for a mark, so the first two-byte candidate other than 一 and ー is promoted,
      // looking no further than the tenth candidate.
      for (int32_t k = 1; k < std::min<int32_t>(res.wCount, 10); ++k) {
        const uint16_t x = res.wCodes[k];
        if (TwoByte(x) && x != kBar && x != kLong) {
          // Read before InsertCand changes the list, then put back so the promoted code keeps its
          // own distance.
          const uint16_t distance = res.wDistances[k];
          InsertCand(&res, x, 0);
          res.wDistances[0] = distance;
          // The record is already updated; 0 keeps the caller's Put from replacing the code again.
          return 0;
        }
      }
    }
  }
  if (e.a > e.t + 2) return '-';
  if (e.c == 0x27 && e.next != nullptr) {
    // An apostrophe becomes a dot only if its top is nearer the next character's middle than its
    // top (the reverse for orientation 2); otherwise it stays.
    const int32_t toMid = std::abs(e.r->top - Mid(*e.next)), toTop = std::abs(e.r->top - e.next->top);
    if ((o == 0 && toMid < toTop) || (o == 2 && toTop < toMid)) return besideDot ? kDot : DotChoice(*e.r, *e.next, o);
    return 0;
  }
  // 。 needs a two-byte character before it that is taller than half the character size, no
  // single-byte code after it, and a place in that character's lowest third.
  if (TwoByte(e.P) && 2 * e.hP > charSize && !SingleByte(e.N) && o == 0 && e.prev != nullptr &&
      e.r->top < e.prev->bottom + e.hP / 3)
    return kStopMark;
  if (besideDot || ref == nullptr) return kDot;
  return DotChoice(*e.r, *ref, o);
}

}  // namespace

int32_t IS_SmallKana(uint16_t code, uint16_t* small) {
  for (int32_t g = 0; g < 7; ++g)
    for (int32_t k = 0; k < kSmallGroups[g].count; ++k)
      if (kSmallGroups[g].pairs[k].full == code) {
        if (small != nullptr) *small = kSmallGroups[g].pairs[k].small;
        return g + 1;
      }
  // The output is cleared on a miss as well, so the caller never reads an old value. A kana that
  // is already small is a miss, since only the full-size side is searched.
  if (small != nullptr) *small = 0;
  return 0;
}

int32_t IS_PreSmallKana(uint16_t code, int32_t group) {
  const auto has = [code](const uint16_t* b, const uint16_t* e) { return std::find(b, e, code) != e ? 1 : 0; };
  switch (group) {
    case 1: return has(std::begin(kPreSmallHira1), std::end(kPreSmallHira1));
    case 3: return has(std::begin(kPreSmallKata1), std::end(kPreSmallKata1));
    case 4: return has(std::begin(kPreSmallKata2), std::end(kPreSmallKata2));
    default: return 0;
  }
}

uint16_t IS_SimilarChar(uint16_t code, bool toKanji) {
  for (const SPair& x : kSimilarChar) {
    // In kSimilarChar the member full holds the katakana and small holds the kanji.
    if (toKanji && x.full == code) return x.small;
    if (!toKanji && x.small == code) return x.full;
  }
  return 0;
}

int32_t HiraKana2Seq(uint16_t code) {
  const int32_t lead = code & 0xFF, trail = code >> 8;
  // Lead 0x82 with a trail below 0x9F passes this test and comes out negative, so callers that
  // index with the result must check the range.
  if (lead != 0x82 && lead != 0x83) return -1;
  // There are 189 trail values, 0x40 to 0xFC, per lead byte, and 24729 is 0x82 * 189 + 0x9F, which
  // makes ぁ 0. ァ (0x83, 0x40) gives 24759 + 64 - 24729 = 94.
  return lead * 189 + trail - 24729;
}

uint16_t S2B(uint16_t code) {
  return In(code, {'c', 'k', 'o', 'p', 's', 'u', 'v', 'w', 'x', 'z'}) ? static_cast<uint16_t>(code - 0x20) : code;
}
uint16_t B2S(uint16_t code) {
  return In(code, {'C', 'K', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z'}) ? static_cast<uint16_t>(code + 0x20) : code;
}
bool isNum(uint16_t code) { return Digit(code); }

int32_t LayoutAllowance(uint16_t code) {
  const int32_t seq = HiraKana2Seq(code);
  return seq >= 0 && seq < kLayoutEntries ? kCharLayoutAttr[static_cast<size_t>(seq)] : 0;
}

void UnDefSimilarChar(ParamStruct* p) {
  const int32_t o = OrientationCode(p);
  const bool horizontal = IsHorizontal(o);
  const int32_t R = ReferenceHeight(p);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SEntry e = EntryAt(p, i, horizontal);
    const uint16_t c = e.c;
    const int32_t t = e.t, a = e.a;
    uint16_t code = 0;
    if (In(c, {'o', 'O', '0'})) {
      if (Digit(e.P) || Digit(e.N)) {
        // Beside a digit it is a zero only when larger than half of R; a smaller one keeps its
        // code.
        if (R < 2 * t) code = '0';
      } else if (TwoByte(e.P)) {
        // With R = 30 the sizes below split as follows: under 15 is 。, a shape over 1.5 times as
        // tall as wide is 0, under 25 is o, and the rest are O.
        if (SingleByte(e.N)) code = 0;
        else if (R == 0) code = 10 * t > 15 * a ? '0' : 'O';
        else if (2 * t < R) code = kStopMark;
        else if (10 * t > 15 * a) code = '0';
        else code = 12 * t < 10 * R ? 'o' : 'O';
      } else if (!TwoByte(e.N)) {
        code = 10 * R >= 12 * t ? 'o' : 'O';
      }
    } else if (c == 'g' || c == '9') {
      // No letter on either side gives 9, otherwise no digit on either side gives g. With a letter
      // on one side and a digit on the other the code stays.
      if (!Latin(e.P) && !Latin(e.N)) code = '9';
      else if (!Digit(e.P) && !Digit(e.N)) code = 'g';
    } else if (In(c, {'5', 's', 'S'})) {
      const uint16_t bySize = 10 * R < 12 * t ? 'S' : 's';
      const bool letterSide = Latin(e.P) || TwoByte(e.N) || Latin(e.N);
      // With a letter beside it and neither a digit nor a two-byte code on either side, even a 5
      // becomes s or S. In the next branch a 5 is kept and only the case of s is settled.
      if (!TwoByte(e.P) && letterSide && !Digit(e.P) && !TwoByte(e.N) && !Digit(e.N)) code = bySize;
      else if (TwoByte(e.P) || letterSide) code = c == '5' ? 0 : bySize;
      else if (12 * t > 10 * R) code = '5';
    } else if (In(c, {'C', 'c', 'Z', 'z', 'W', 'w', 'X', 'x', 'V', 'v'})) {
      // ASCII cases differ in bit 0x20. For R = 30, a size of 26 or more gives the capital; for R
      // = 0, any positive size does.
      code = 10 * R < 12 * t ? static_cast<uint16_t>(c & ~0x20) : static_cast<uint16_t>(c | 0x20);
    } else if (c == 'P' || c == 'p') {
      const int32_t lineTop = p->pLine != nullptr ? p->pLine->rect.top : e.r->top;
      // P when the gap from the line's top to the letter's top is at most a quarter of its size: 7
      // pixels for a size of 28. Without a line the gap is 0, which gives P.
      code = (lineTop - e.r->top) * 4 <= t ? 'P' : 'p';
    } else if (c == kBar || c == kLong) {
      const _MYRECT* ref = nullptr;
      // Only a stroke over 1.5 times as long as thick is tested for an underscore, against the
      // first neighbour taller than half of R.
      if (horizontal && 10 * a > 15 * t) {
        if (e.P != 0 && 2 * e.hP > R) ref = e.prev;
        else if (e.N != 0 && 2 * e.hN > R) ref = e.next;
      }
      if (ref != nullptr && e.r->top < ref->bottom + BoxHeight(*ref) / 4) code = '_';
      else if (!TwoByte(e.P) && !TwoByte(e.N)) code = 10 * a > 15 * t ? '-' : kDot;
    } else if (c == '|') {
      if (Digit(e.P) || Digit(e.N)) {
        code = '1';
      } else {
        const _RECOGRESULT& res = e.record->result;
        for (int32_t k = 0; k < std::min<int32_t>(res.wCount, 10) && code == 0; ++k)
          if (In(res.wCodes[k], {'I', 'l', '1'})) code = res.wCodes[k];
      }
    } else if (In(c, {'-', '_', kDot, '~', 0x27})) {
      // In a vertical line the position rules do not apply: only the dot changes, to ・.
      if (!horizontal) code = c == kDot ? kNakaguro : 0;
      else code = MarkByPosition(e, R, o, p->fCharSize, e.record);
    }
    Put(e.record, code);
  }
}

void Merge3Dot(ParamStruct* p) {
  const int32_t o = OrientationCode(p);
  if (o == 1 || o == 3) return;
  // nOut is read on each turn because MergeBlock shortens the path. After a merge the entry at i
  // is the ellipsis, so the search goes on with what follows, and six dots become two ellipses.
  for (int32_t i = 0; i + 2 < p->nOut; ++i) {
    const auto code = [p](int32_t k) { return p->pRecog[p->pOut[k]].result.wCodes[0]; };
    if (code(i) == kDot && code(i + 1) == kDot && code(i + 2) == kDot)
      MergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(i + 2), 0x6381);
  }
}

void CorrectSimChar(ParamStruct* p) {
  const bool horizontal = IsHorizontal(OrientationCode(p));
  int32_t tallestUpper = 0;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SEntry e = EntryAt(p, i, horizontal);
    const uint16_t c = e.c;
    uint16_t code = 0;
    // A missing neighbour has code 0 and passes as Latin, so a stroke alone in its line becomes a
    // hyphen.
    if (In(c, {'~', '-', kBar, kLong}) && e.P <= 0x7F && e.N <= 0x7F) {
      code = '-';
    } else if (c == '~' || c == '-') {
      // 一 needs a kanji after it and a kanji or nothing before it. At the end of a line Lead(0) is
      // 0, which gives ー.
      code = (e.P != 0 && Lead(e.P) < 0x88) || Lead(e.N) < 0x88 ? kLong : kBar;
    } else if (In(c, {'c', 's', 'o', 'p'}) && (Upper(e.P) || Upper(e.N))) {
      code = S2B(c);
    } else if (c == 0x6A83 && (e.P == 0xE691 || e.N == 0x9495 || e.N == 0xBA8E)) {
      code = 0xF193;
    } else if (In(c, {'l', '|', 'i'}) && e.P == 0xE691) {
      code = '1';
    } else if (Lead(c) > 0x87 && IS_SimilarChar(c, false) != 0) {
      const bool leadKana = [](uint16_t v) { return Lead(v) >= 0x81 && Lead(v) <= 0x83; }(e.P);
      const bool nextKana = Lead(e.N) >= 0x81 && Lead(e.N) <= 0x83;
      const bool between = (e.P == 0xD08E || leadKana) && (e.N == 0x948A || nextKana);
      // A missing previous entry counts as kana context. A look-alike kanji alone in its line,
      // such as 力, therefore becomes カ.
      const bool afterKana = Lead(e.P) == 0x83 || !TwoByte(e.P);
      // The next character blocks the change only if it is plainly not katakana: 一 and kanji that
      // have a katakana twin do not block it.
      const bool kanjiNext = TwoByte(e.N) && e.N != kBar && Lead(e.N) != 0x83 && IS_SimilarChar(e.N, false) == 0;
      if (between || (afterKana && !kanjiNext)) code = IS_SimilarChar(c, false);
    }
    Put(e.record, code);
    // Reads the record after Put, so a letter this pass has just made a capital counts too.
    if (Upper(e.record->result.wCodes[0])) tallestUpper = std::max(tallestUpper, e.h);
  }
  // The second loop needs the tallest capital of the whole line, hence two loops. Without a
  // capital, 80 % of the reference height stands in: 24 for 30, so letters of 22 pixels or more
  // become capitals.
  const int32_t U = tallestUpper != 0 ? tallestUpper : ReferenceHeight(p) * 8 / 10;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SEntry e = EntryAt(p, i, horizontal);
    const uint16_t c = e.c;
    // P is already corrected, so capitals spread rightwards within one pass: after A, z becomes Z
    // and then makes a following k a K.
    const bool upperBeside = Upper(e.P) || Upper(e.N);
    uint16_t code = 0;
    if (In(c, {'c', 's', 'o', 'p', 'z', 'w', 'k', 'v', 'u', 'x'}) && (10 * e.h > 9 * U || upperBeside))
      code = S2B(c);
    else if ((c == 'l' || c == '|') && upperBeside) code = 'I';
    else if (Lead(c) == 0x83 && Lead(e.P) > 0x87 && Lead(e.N) > 0x87) code = IS_SimilarChar(c, true);
    Put(e.record, code);
  }
}

void CheckSmallKana(ParamStruct* p) {
  const int32_t o = OrientationCode(p);
  const bool horizontal = IsHorizontal(o);
  // Reading order: a reversed line is read from its last path entry, so
  // the entry before is the next one in the path.
  const bool reversed = o == 2 || o == 3;
  const int32_t n = p->nOut;
  const auto at = [p](int32_t k) -> RECT_RECOG_RESULT& { return p->pRecog[p->pOut[k]]; };
  const auto across = [horizontal](const _MYRECT& r) { return horizontal ? BoxHeight(r) : BoxWidth(r); };
  bool beforeSmall = false;
  for (int32_t step = 0; step < n; ++step) {
    // Going in reading order matters because beforeSmall and the code of B carry the decision just
    // made for the entry before.
    const int32_t i = reversed ? n - 1 - step : step;
    const int32_t bi = reversed ? i + 1 : i - 1, ai = reversed ? i - 1 : i + 1;
    const bool hasB = bi >= 0 && bi < n, hasA = ai >= 0 && ai < n;
    RECT_RECOG_RESULT& cur = at(i);
    const uint16_t c = cur.result.wCodes[0];
    uint16_t small = 0;
    const int32_t group = IS_SmallKana(c, &small);
    if (group == 0) {
      // A kana that was already small also lands here, so followsSmall holds only after a kana
      // that this pass made small.
      beforeSmall = false;
      continue;
    }
    const uint16_t B = hasB ? at(bi).result.wCodes[0] : 0, A = hasA ? at(ai).result.wCodes[0] : 0;
    const int32_t s = across(cur.rect), sB = hasB ? across(at(bi).rect) : 0, sA = hasA ? across(at(ai).rect) : 0;
    // Percent limits on this kana's size against a neighbour's: t1 beside kana on either side, t2
    // for groups 3 and 5 after lead 0x83. Some kana get their own limits below, partly by what
    // precedes them.
    int32_t t1 = 81, t2 = 83;
    if (c == 0xC282) t1 = 70, t2 = 75;
    else if (c == 0x4783 || c == 0x8683) {
      if (In(B, {0x4583, 0x5683, 0x5783})) t1 = 70, t2 = 75;
      else t1 = 65, t2 = 70;
    } else if (c == 0x4383) {
      if (B == 0x6583 || B == 0x6683) t1 = 85, t2 = 95;
      else if (B == 0x4583 || B == 0x9483) t1 = 85, t2 = 90;
    } else if (c == 0x4183) {
      t1 = 73, t2 = 75;
    }
    // The cap of 99 keeps a kana of its neighbour's full size from passing, whatever the
    // allowance.
    const int32_t LB = std::min(t1 + LayoutAllowance(B), 99), LA = std::min(t1 + LayoutAllowance(A), 99);
    const int32_t LK = std::min(t2 + LayoutAllowance(B), 99);
    const bool notA = c != 0x4183;
    // After a kana just made small, about the same size (up to 105 %) is enough, as in ファ-like
    // runs; ア (0x4183) is left out of this rule.
    const bool followsSmall = beforeSmall && notA && 100 * s <= 105 * sB;
    const bool kanaAfter = Kana(A) && 100 * s < LA * sA;
    bool makeSmall = (Kana(B) && 100 * s <= LB * sB) || kanaAfter || followsSmall;
    makeSmall = makeSmall || ((group == 3 || group == 5) && Lead(B) == 0x83 && (100 * s <= LK * sB || followsSmall));
    // After a kana that commonly takes a small one, any size below it is enough: よ at 29 after し
    // at 30.
    makeSmall = makeSmall || ((group == 1 || group == 3 || group == 4) && IS_PreSmallKana(B, group) != 0 && s < sB);
    makeSmall = makeSmall || (!hasB && kanaAfter);
    // っ after a kanji gets limits of its own: under 60 % of the kanji at the end of a line, and
    // before て under 80 % of て instead of 73 %.
    if (!makeSmall && c == 0xC282 && Lead(B) >= 0x84) {
      if (A == 0) makeSmall = 100 * s < 60 * sB;
      else if (Kana(A)) makeSmall = 100 * s < LA * sA || (A == 0xC482 && 100 * s < 80 * sA);
    }
    if (!makeSmall && o == 0 && Kana(B) && Kana(A)) {
      const _MYRECT& b = at(bi).rect;
      const _MYRECT& a = at(ai).rect;
      // Decides by position, not size: the top must be at least 3 pixels and the bottom at least 1
      // pixel lower than on both neighbours.
      makeSmall = cur.rect.top <= std::min(b.top, a.top) - 3 && cur.rect.bottom <= std::min(b.bottom, a.bottom) - 1;
    }
    if (makeSmall) InsertCand(&cur.result, small, 0);
    beforeSmall = makeSmall;
  }
}

}  // namespace kanjirec
