// The first pass of the understanding stage: context rules by the current
// code (a table of rows, first match wins), the general rules for every
// other code, and the katakana or kanji choice; and the stage's driver.

#include "ocr/kanjirec/understand.h"

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>

namespace kanjirec {

namespace {

using pixeltools::_MYRECT;

// Codes as stored (lead byte low).
constexpr uint16_t kLongMark = 0x5B81;  // ー
constexpr uint16_t kOneBar = 0xEA88;    // 一
constexpr uint16_t kMaru = 0x4281;      // 。
constexpr uint16_t kTouten = 0x4181;    // 、
constexpr uint16_t kOpenCorner = 0x7581;  // 「
constexpr uint16_t kCloseCorner = 0x7681; // 」
constexpr uint16_t kBanWord = 0xD494;   // 番
constexpr uint16_t kGouWord = 0x868D;   // 号
constexpr uint16_t kTen = 0x5C8F;       // 十
constexpr uint16_t kSeven = 0xB58E;     // 七
constexpr uint16_t kThree = 0x4F8E;     // 三
constexpr uint16_t kShiKana = 0xB582;   // し
constexpr uint16_t kDe = 0xC582;        // で
constexpr uint16_t kSu = 0xB782;        // す
constexpr uint16_t kKataA = 0x4183, kKataVu = 0x9483;  // ア, ヴ (stored)

constexpr uint16_t kNotThisRow = 0xFFFE;   // the row's condition fails: next row
constexpr uint16_t kGeneralRules = 0xFFFF; // the code goes on to the general rules

// What the rules know about one entry, filled by Context. P and N are the codes before and after
// it in the line; B and A are the same two in reading order, swapped for o 2 and 3. A code of 0
// stands for no neighbour, and the heights and pointers that belong to it are then 0 and null.
struct SCtx {
  ParamStruct* p;
  int32_t i, n, o;
  bool horizontal, vertical;
  uint16_t c, P, N, B, A;
  const _MYRECT* r;
  const _MYRECT* prev;  // null at the first entry
  const _MYRECT* next;  // null at the last
  int32_t w, h, hP, hN;
  float size, firstHeight;
  RECT_RECOG_RESULT* record;
};

// One-byte codes and an absent neighbour give 0, so a test such as Lead(x.P) < 0x84 also holds for
// Latin text and at the ends of the line.
uint16_t Lead(uint16_t c) { return c >= 0x100 ? (c & 0xFF) : 0; }
bool TwoByte(uint16_t c) { return c >= 0x100; }
bool Digit(uint16_t c) { return c >= '0' && c <= '9'; }
bool Latin(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool LetterOrDigit(uint16_t c) { return Latin(c) || Digit(c); }
bool KatakanaLike(uint16_t c) { return GetJapCodeType(c) == 2; }
// Narrower than KatakanaLike, which also takes the long mark and two other codes. The comparison
// goes through J because codes stored with the lead byte low do not sort in code order.
bool Katakana(uint16_t c) {
  const uint16_t s = J(c);
  return s >= J(kKataA) && s <= J(kKataVu);
}
bool In(uint16_t c, std::initializer_list<uint16_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }
int32_t Mid(const _MYRECT& r) { return (r.top + r.bottom) / 2; }
// Looks through the candidates from index from on, but not past the tenth, whatever wCount says.
bool WithSecond(const SCtx& x, uint16_t code, int32_t from) {
  const _RECOGRESULT& res = x.record->result;
  for (int32_t k = from; k < std::min<int32_t>(res.wCount, 10); ++k)
    if (res.wCodes[k] == code) return true;
  return false;
}

// "Below the middle of X" for o 0 (its bottom), "above" for o 2 (its top).
bool LowAgainst(const SCtx& x, const _MYRECT& ref) {
  // The y values grow upwards: for o 0 a box is low when its bottom is less than the middle of
  // ref. With ref between 100 and 130 the middle is 115, so a bottom of 110 passes and one of 115
  // does not. Orientations other than 0 and 2 fail.
  return (x.o == 0 && x.r->bottom < Mid(ref)) || (x.o == 2 && x.r->top > Mid(ref));
}
// The reference of the grave accent and the colon: a neighbour at least
// half the first height average tall, the previous one first.
const _MYRECT* TallNeighbour(const SCtx& x) {
  // Context sets P and prev together, so a nonzero P means that prev can be used. The same goes
  // for N and next.
  if (x.P != 0 && 2 * x.hP > x.firstHeight) return x.prev;
  if (x.N != 0 && 2 * x.hN > x.firstHeight) return x.next;
  return nullptr;
}

// Tells whether a bar can be a long mark, in reading order: at the start of the line before a code
// with lead byte 0x82 or more, or after a katakana or one of three other kana unless a digit
// follows. At the end of the line A is 0, which is no digit, so the second case holds there.
bool LongMarkCondition(const SCtx& x) {
  const bool lowKana = In(x.B, {0xD682, 0xD782, 0xD882}) || Lead(x.B) == 0x83;
  return (x.B == 0 && Lead(x.A) >= 0x82) || (lowKana && !Digit(x.A));
}
// The vertical ']' choices after the long-mark test.
uint16_t VerticalBarChoice(const SCtx& x, uint16_t last) {
  // One digit is enough for '1', and it wins over a letter on the other side; 'l' needs letters on
  // both sides.
  if (Digit(x.B) || Digit(x.A)) return '1';
  if (Latin(x.B) && Latin(x.A)) return 'l';
  return last;
}

uint16_t StopOrDot(const SCtx& x) {
  // The mark must sit at the foot of a two-byte neighbour of fair height. If that one has its
  // bottom at 100 and is 30 high, a top of 109 gives the full stop and one of 110 a plain dot.
  if (x.size < 2 * x.hP && TwoByte(x.P) && x.o == 0 && x.prev != nullptr && x.r->top < x.prev->bottom + x.hP / 3)
    return kMaru;
  return '.';
}

// Decides what a comma really is, in three steps. A box higher than two thirds of the character
// size is too big for one, so its other candidates are searched. Next, a small mark near the top
// of a tall neighbour becomes an apostrophe. Last, a small, squarish box becomes a full stop or
// dot; 0 keeps the comma.
uint16_t CommaRule(const SCtx& x) {
  const _RECOGRESULT& res = x.record->result;
  if (3 * x.h > 2 * x.size) {
    bool sawGou = false, sawNine = false;
    uint16_t found = 0;
    for (int32_t k = 1; k < std::min<int32_t>(res.wCount, 10) && found == 0; ++k)
      if (In(res.wCodes[k], {kGouWord, '9', kCloseCorner})) found = res.wCodes[k];
    const bool o025 = x.o == 0 || x.o == 2 || x.o == 5;
    const auto roundish = [](uint16_t v) { return Digit(v) || v == 'l' || v == 'o' || v == 'O'; };
    if (found == kGouWord) {
      const uint16_t b = x.o == 0 ? x.P : x.N;
      sawGou = true;
      // 号 needs a house number before it. For o 0 the character before is P; the other
      // orientations let in by o025 take N.
      if ((o025 && (b == kBanWord || roundish(b))) ||
          (x.vertical && (x.B == kBanWord || IsChiNum(x.B) || In(x.B, {'-', 'o', 'O'}))))
        return kGouWord;
    } else if (found == '9') {
      if (o025 && 15 * x.w < 10 * x.h) {
        sawNine = true;
        if (roundish(x.P) || roundish(x.N)) return '9';
      }
    } else if (found == kCloseCorner) {
      if (x.horizontal && ((2 * x.w < x.h && (TwoByte(x.P) || TwoByte(x.N))) || (x.h > 20 && 3 * x.size <= 4 * x.h)))
        return kCloseCorner;
    }
    // The second candidate is the last resort for a box higher than four fifths of the character
    // size. It is barred once 号 was found, or a narrow '9', because the neighbours have then
    // already spoken against that reading. A refused closing corner, or a '9' that is too wide,
    // does not bar it.
    if (!sawGou && !sawNine && res.wCount >= 2 && res.wCodes[1] != 0 && 4 * x.size < 5 * x.h) return res.wCodes[1];
  }
  if (x.N != 0 && x.next != nullptr && 2 * x.size < 3 * x.hN && 10 * x.h < 6 * x.hN) {
    const int32_t toTop = std::abs(x.r->top - x.next->top), toMid = std::abs(x.r->top - Mid(*x.next));
    // If the next box has its top at 130 and its middle at 115, a mark with its top at 125 is 5
    // from the one and 10 from the other, so at o 0 it is an apostrophe. At o 2 the comparison is
    // reversed.
    if ((x.o == 0 && toTop < toMid) || (x.o == 2 && toMid < toTop)) return 0x27;
  }
  // A tail makes a comma higher than wide. With a character size of 30, a box 9 wide and 10 high
  // goes on to StopOrDot (30 <= 20 and 11 < 10 both fail), while one 7 wide stays a comma.
  if (x.size <= 2 * x.h || x.w + 2 < x.h) return 0;
  return StopOrDot(x);
}

// Turns 'r' into the opening corner bracket when it stands clear of the entry before it and close
// to a tall enough next one. A bracket reaches higher than the character after it, so a top at
// least 5 above the next one settles it; with the tops nearly level, the shape and the expected
// letter height decide.
uint16_t RRule(const SCtx& x) {
  if (!x.horizontal || x.N == 0 || x.next == nullptr) return 0;
  if (x.prev != nullptr && x.r->left - x.prev->right <= 1) return 0;
  if (!(x.size < 2 * x.hN && (x.next->left - x.r->right) * 10 < 15 * x.size)) return 0;
  if (x.next->top <= x.r->top - 5) return kOpenCorner;
  if (x.next->top <= x.r->top + 3 && 15 * x.w < 10 * x.h) {
    const ParamStruct* p = x.p;
    // ref is the height expected of a full letter. Without a Latin height it is estimated from the
    // character size: 1.3 times the size if no other height is known either, otherwise the size
    // plus 3.
    int32_t ref = p->nEngHeight;
    if (ref == 0)
      ref = p->nNumHeight == 0 && p->nKanjiHeight == 0 && p->nKanaHeight == 0 ? static_cast<int32_t>(13 * x.size / 10)
                                                                               : static_cast<int32_t>(x.size + 3);
    if (ref <= x.h || (!In(x.N, {'g', 'p', 'j', 'q', 'P', 'y'}) && x.r->bottom >= x.next->bottom + 5))
      return kOpenCorner;
  }
  return 0;
}

// The reverse of RRule: turns an opening corner bracket into 'r' when its height and the neighbour
// it most likely belongs to suggest Latin text. 0 keeps the bracket.
uint16_t CornerRule(const SCtx& x) {
  if (!x.horizontal) return 0;
  const ParamStruct* p = x.p;
  // With nothing or a two-byte code before it, the next entry has the say: a two-byte one settles
  // the matter here, none at all keeps the bracket, and a one-byte code goes on to the height
  // tests below.
  if (x.P == 0 || TwoByte(x.P)) {
    if (TwoByte(x.N)) {
      if (4 * x.h < 3 * x.hN && (x.next->left - x.r->right) * 10 < 15 * x.size && x.next->top > x.r->top + 5)
        return 'r';
      return 0;
    }
    if (x.N == 0) return 0;
  }
  int32_t ref = p->nEngHeight;
  // A kanji height below the Latin one lowers the limit to four fifths of it: with 30 for Latin
  // and 25 for kanji, ref is 20, and a box 21 high stays a bracket.
  if (ref > 0 && p->nKanjiHeight > 0 && p->nKanjiHeight < ref) ref = p->nKanjiHeight * 8 / 10;
  if (p->nEngHeight == 0) {
    if (p->nNumHeight != 0 || p->nKanjiHeight != 0 || p->nKanaHeight != 0) ref = static_cast<int32_t>(x.size);
    else if (!TwoByte(x.P) && !TwoByte(x.N)) ref = static_cast<int32_t>(13 * x.size / 10);
    else return 0;
  }
  if (x.h > ref) return 0;
  const bool nextFar = x.next != nullptr && (x.next->left - x.r->right) * 10 > 15 * x.size;
  const bool prevFar = x.prev != nullptr && (x.r->left - x.prev->right) * 10 > 15 * x.size;
  bool usePrev;
  // The order sets the priority: distance first, then the side that is not two-byte, then an 'a'
  // or 'e', whose heights make a good measure. Failing all that, a lower case letter before is
  // used unless it is 'p' or 'g', which reach below the line.
  if (nextFar) usePrev = true;
  else if (prevFar) usePrev = false;
  else if (TwoByte(x.P)) usePrev = false;
  else if (TwoByte(x.N)) usePrev = true;
  else if (x.P == 'a' || x.P == 'e') usePrev = true;
  else if (x.N == 'a' || x.N == 'e') usePrev = false;
  else usePrev = x.P >= 'a' && x.P <= 'z' && x.P != 'p' && x.P != 'g';
  const _MYRECT* side = usePrev ? x.prev : x.next;
  const uint16_t X = usePrev ? x.P : x.N;
  if (side == nullptr || x.r->bottom > side->bottom + 3) return 0;
  if (In(X, {'0', 'O', 'C', 'S', 'V', 'W', 'X', 'Z'}) || (X >= 'a' && X <= 'z')) return 'r';
  if (X >= 'A' && X <= 'Z' && side->top > x.r->top + 3) return 'r';
  return 0;
}

// Rows of stage 1: the codes a row is for (up to four, 0 closes) and its
// rule, giving a code, 0 (none), kNotThisRow or kGeneralRules.
struct SContextRow {
  uint16_t codes[4];
  uint16_t (*rule)(const SCtx&);
};

// The order of rows for the same code matters. kNotThisRow passes the entry to the next row with
// its code, while 0 ends the search with the reading unchanged. For ']' the first row takes a
// horizontal line after 番, the second a vertical long mark, and the third must come last because
// it answers for whatever is left.
const SContextRow kContextRows[] = {
    {{']'}, [](const SCtx& x) -> uint16_t { return x.horizontal && x.B == kBanWord ? '1' : kNotThisRow; }},
    {{']'}, [](const SCtx& x) -> uint16_t { return x.vertical && LongMarkCondition(x) ? kLongMark : kNotThisRow; }},
    {{']'}, [](const SCtx& x) -> uint16_t { return x.vertical ? VerticalBarChoice(x, '-') : 0; }},
    {{'-', '_'}, [](const SCtx& x) -> uint16_t { return x.vertical && 2 * x.w < x.h ? kOneBar : kNotThisRow; }},
    {{'-', '_'},
     [](const SCtx& x) -> uint16_t { return x.horizontal && KatakanaLike(x.P) && KatakanaLike(x.N) ? kLongMark : 0; }},
    {{'1', 'l', 'I', '|'},
     [](const SCtx& x) -> uint16_t {
       if (!x.horizontal) return kNotThisRow;
       if (x.N == 0 || x.next == nullptr || !(3 * x.h < 2 * x.size)) return 0;
       // A short bar whose foot hangs more than 5 above that of the next box is an apostrophe.
       // With a size of 30 and a next height of 28, a bar 18 high passes (54 < 60, 54 < 56), but
       // one 19 high does not (57 < 56).
       return x.o == 0 && 2 * x.size < 3 * x.hN && 3 * x.h < 2 * x.hN && x.r->bottom > x.next->bottom + 5 ? 0x27 : 0;
     }},
    {{'1', 'l', 'I', '|'}, [](const SCtx& x) -> uint16_t { return x.vertical && LongMarkCondition(x) ? kLongMark : 0; }},
    {{','},
     [](const SCtx& x) -> uint16_t {
       if (!(x.vertical && x.w >= 2 * x.h)) return kNotThisRow;
       return LongMarkCondition(x) ? kLongMark : VerticalBarChoice(x, '|');
     }},
    {{','}, [](const SCtx& x) -> uint16_t { return CommaRule(x); }},
    {{0x27}, [](const SCtx& x) -> uint16_t { return x.vertical ? ',' : kNotThisRow; }},
    {{0x27},
     [](const SCtx& x) -> uint16_t {
       if (!x.horizontal || x.prev == nullptr || !LowAgainst(x, *x.prev)) return 0;
       return x.w + 2 < x.h ? ',' : StopOrDot(x);
     }},
    {{';'}, [](const SCtx& x) -> uint16_t { return x.horizontal && x.h <= x.w + 2 && 2 * x.h < x.size ? kMaru : 0; }},
    {{'?'}, [](const SCtx& x) -> uint16_t { return x.horizontal && 12 * x.h < 10 * x.w ? 0x7D83 : 0; }},
    {{0x22, '^'},
     [](const SCtx& x) -> uint16_t {
       return x.vertical || (x.horizontal && x.prev != nullptr && LowAgainst(x, *x.prev)) ? kMaru : 0;
     }},
    {{0x60}, [](const SCtx& x) -> uint16_t { return x.vertical ? kTouten : kNotThisRow; }},
    {{0x60},
     [](const SCtx& x) -> uint16_t {
       const _MYRECT* ref = x.horizontal ? TallNeighbour(x) : nullptr;
       return ref != nullptr && LowAgainst(x, *ref) ? kTouten : 0;
     }},
    {{'j', 'J'},
     [](const SCtx& x) -> uint16_t { return !Latin(x.P) && !Latin(x.N) && 15 * x.w < 10 * x.h ? kCloseCorner : 0; }},
    {{'r'}, [](const SCtx& x) -> uint16_t { return RRule(x); }},
    {{':'},
     [](const SCtx& x) -> uint16_t {
       const _MYRECT* ref = x.horizontal && 10 * x.h <= 25 * x.w ? TallNeighbour(x) : nullptr;
       if (ref == nullptr) return 0;
       return (x.o == 0 && x.r->top < Mid(*ref)) || (x.o == 2 && x.r->bottom > Mid(*ref)) ? kMaru : 0;
     }},
    {{'>'},
     [](const SCtx& x) -> uint16_t {
       // This row changes an earlier entry, not its own: walking back, it gives the nearest 0xAD82
       // the candidate '<' to pair with this '>'. Another '>' on the way ends the search, since an
       // opening sign before that one belongs to it.
       for (int32_t k = x.i - 1; k >= 0; --k) {
         RECT_RECOG_RESULT& r = x.p->pRecog[x.p->pOut[k]];
         const uint16_t code = r.result.wCodes[0];
         if (code == '>') break;
         if (code == 0xAD82) {
           InsertCand(&r.result, '<', 0);
           break;
         }
       }
       return 0;
     }},
    {{0xDC81}, [](const SCtx&) -> uint16_t { return '('; }},
    {{0xDD81}, [](const SCtx&) -> uint16_t { return ')'; }},
    {{0xCA81}, [](const SCtx&) -> uint16_t { return kOpenCorner; }},
    {{0xC781},
     [](const SCtx& x) -> uint16_t {
       // Upright, the vertical corner bracket is a flat hook about a third
       // of the em high; a box a quarter as deep as it is long is the bar
       // of 一 that the classifier took for it. The boxes of a vertical line
       // are those of the turned image, so depth is the width.
       if (x.vertical) return 4 * x.w < x.h ? kOneBar : kCloseCorner;
       return 15 * x.h <= 10 * x.w ? kLongMark : kShiKana;
     }},
    {{'H'}, [](const SCtx& x) -> uint16_t { return x.N == 0x7B96 ? 0xFA93 : kGeneralRules; }},
    {{'7'},
     [](const SCtx& x) -> uint16_t {
       // Next to katakana the width decides. At 26 high, a box 31 wide or more gives 0x7D83, one
       // from 21 to 30 gives 0x7483, and a narrower one stays '7'.
       if (!KatakanaLike(x.P) && !KatakanaLike(x.N)) return kGeneralRules;
       if (x.w >= x.h + 5) return 0x7D83;
       return 13 * x.w > 10 * x.h ? 0x7483 : 0;
     }},
    {{kOpenCorner}, [](const SCtx& x) -> uint16_t { return CornerRule(x); }},
    {{'L'}, [](const SCtx& x) -> uint16_t { return x.vertical && 12 * x.w < 10 * x.h ? kCloseCorner : kNotThisRow; }},
    {{'L'}, [](const SCtx& x) -> uint16_t { return !Latin(x.P) && !Latin(x.N) ? kShiKana : 0; }},
    {{'+'},
     [](const SCtx& x) -> uint16_t {
       if (!x.vertical) return kGeneralRules;
       return 10 * x.h <= 15 * x.w ? kTen : kSeven;
     }},
    {{kMaru},
     [](const SCtx& x) -> uint16_t {
       if (!x.horizontal) return kGeneralRules;
       const _MYRECT* ref = x.o == 0 && x.P != 0 ? x.prev : (x.o == 2 && x.N != 0 ? x.next : nullptr);
       if (ref == nullptr || !(2 * BoxHeight(*ref) > x.firstHeight)) return 0;
       return (x.o == 0 && x.r->bottom > Mid(*ref)) || (x.o == 2 && x.r->top < Mid(*ref)) ? 0x22 : 0;
     }},
    {{0xE882}, [](const SCtx& x) -> uint16_t { return Katakana(x.P) || Katakana(x.N) ? 0x8A83 : 0; }},
    {{0xA190}, [](const SCtx& x) -> uint16_t { return x.P == kDe || x.P == 0xDC82 ? kSu : kGeneralRules; }},
    {{kSeven},
     [](const SCtx& x) -> uint16_t {
       if (!x.vertical) return kGeneralRules;
       return Katakana(x.A) && !In(x.A, {0x6A83, 0x7E83, 0x6D83}) && x.B != kTen ? 0x5A83 : 0;
     }},
    {{0x7E83}, [](const SCtx& x) -> uint16_t { return x.vertical && x.h >= x.w ? kThree : kGeneralRules; }},
    {{0x5E83},
     [](const SCtx& x) -> uint16_t {
       if (!(x.horizontal && 2 * x.w <= x.h && !TwoByte(x.P) && !TwoByte(x.N))) return kGeneralRules;
       // The third candidate is taken as it is, so the count must be above 2 before index 2 is
       // read.
       return x.record->result.wCount > 2 ? x.record->result.wCodes[2] : 0;
     }},
};
static_assert(sizeof kContextRows / sizeof kContextRows[0] == 36, "stage 1 has 36 rows");

// closeOrientation names the orientation in which 0xDD81 counts. The caller passes 1 for P and 3
// for N, so the sign counts only where it stands before the bar in reading order.
bool NumeralLike(uint16_t c, int32_t o, int32_t closeOrientation) {
  return IsChiNum(c) || c == kTen || c == '-' || c == 0xCA93 || (c == 0xDD81 && o == closeOrientation);
}
bool LatinOrKanji(uint16_t c) { return Latin(c) || Lead(c) > 0x83; }

// The general rules: each gives a code, 0 (matched, none) or kNotThisRow.
using GeneralRule = uint16_t (*)(const SCtx&);
// The first rule that matches ends the search, even if it gives 0. Most rules start from a code;
// the sixth and seventh also act on shape and neighbours, so their places matter: a wide bar in a
// vertical line is settled there and does not reach the rules below.
const GeneralRule kGeneral[] = {
    [](const SCtx& x) -> uint16_t {
      if (!In(x.c, {0x6294, 0xC88C}) || !(Lead(x.P) < 0x84 || Lead(x.N) < 0x84)) return kNotThisRow;
      return WithSecond(x, 0xE082, 1) ? 0xE082 : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0x9A92) return kNotThisRow;
      return Latin(x.P) || Latin(x.N) ? 'T' : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0x7B99 || !x.vertical) return kNotThisRow;
      return IsChiNum(x.P) || IsChiNum(x.N) ? 0xAA94 : 0xB38C;
    },
    [](const SCtx& x) -> uint16_t {
      if (!In(x.c, {0xF193, 0x6A83}) || !x.vertical) return kNotThisRow;
      const int32_t n = x.p->nBlock, record = x.p->pOut[x.i];
      const int32_t first = record % n, count = record / n + 1;
      if (count < 3) return 0;
      int32_t tall = 0;
      // Counts the blocks at least a quarter as high as the entry, so that specks do not pass for
      // strokes: in an entry 40 high, a block needs 10. Three such blocks make 三.
      for (int32_t b = first; b < first + count; ++b) tall += 4 * x.p->pBlkSize[b].cy >= x.h ? 1 : 0;
      return tall > 2 ? kThree : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0xDC8C || !x.vertical) return kNotThisRow;
      const int32_t n = x.p->nBlock, record = x.p->pOut[x.i];
      const int32_t b = record % n;
      if (record / n + 1 != 3) return 0;
      const cjkcore::SBlockSize* s = x.p->pBlkSize + b;
      const bool narrow = 20 * s[0].cx < 10 * s[0].cy && 15 * s[1].cx < 10 * s[1].cy && 20 * s[2].cx < 10 * s[2].cy;
      return narrow && x.p->pBlkGap[b] > 0 && x.p->pBlkGap[b + 1] > 0 ? kThree : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (!x.vertical) return kNotThisRow;
      // Between numerals a bar counts from just over twice as wide as high. Without them it must
      // be over four times as wide and have no Latin letter or kanji beside it; there an absent
      // neighbour is no obstacle, while here it fails the test.
      if (x.w > 2 * x.h && NumeralLike(x.P, x.o, 1) && NumeralLike(x.N, x.o, 3)) return 0x6281;
      if (x.w > 4 * x.h && !LatinOrKanji(x.P) && !LatinOrKanji(x.N)) return 0x6281;
      return kNotThisRow;
    },
    [](const SCtx& x) -> uint16_t {
      const _RECOGRESULT& res = x.record->result;
      if (x.c == 0x40 || res.wCount < 2 || res.wCodes[1] != kGouWord) return kNotThisRow;
      const auto roundish = [](uint16_t v) { return v == kBanWord || Digit(v) || v == 'l' || v == 'o' || v == 'O'; };
      if (x.horizontal && x.h > x.w && roundish(x.o == 0 ? x.P : x.N)) return kGouWord;
      if (x.vertical && x.h < x.w && (x.B == kBanWord || IsChiNum(x.B) || In(x.B, {'-', 'o', 'O'}))) return kGouWord;
      return 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0x7483) return kNotThisRow;
      const bool seven = (LetterOrDigit(x.P) && LetterOrDigit(x.N)) || (isSymbol(x.P) && Digit(x.N)) ||
                         (Digit(x.P) && isSymbol(x.N));
      return seven ? '7' : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0xE296) return kNotThisRow;
      return x.P == 0x9E8E || x.P == 0xF38B ? 0xD48A : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0x9383) return kNotThisRow;
      const auto plain = [](uint16_t v) { return TwoByte(v) && GetJapCodeType(v) != 1 && GetJapCodeType(v) != 2; };
      return plain(x.P) && plain(x.N) ? 0x7199 : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0x6D90) return kNotThisRow;
      const auto soft = [](uint16_t v) {
        const int32_t t = GetJapCodeType(v);
        return v != 0 && (t == 0 || t == 1 || t == 2);
      };
      return soft(x.P) || soft(x.N) ? 0xC982 : 0;
    },
    [](const SCtx& x) -> uint16_t {
      if (x.c != 0xB882) return kNotThisRow;
      return x.P == kDe ? kSu : 0;
    },
};
static_assert(sizeof kGeneral / sizeof kGeneral[0] == 12, "twelve general rules");

uint16_t GeneralCode(const SCtx& x) {
  for (const GeneralRule rule : kGeneral) {
    const uint16_t got = rule(x);
    if (got != kNotThisRow) return got;
  }
  return 0;
}

// The kanji of the look-alike pairs (the kanji side).
bool SimilarKanji(uint16_t c) { return IS_SimilarChar(c, false) != 0; }

// A long mark of a horizontal line by its neighbours: 一 after a kanji
// or a hiragana, or before 緒 or 番; 0 keeps the mark.
uint16_t HorizontalLongMark(const SCtx& x) {
  // This test comes first, so a following 0xF182 keeps the long mark even after a kanji.
  if (x.A == 0xF182) return 0;
  if (x.A == 0x8F8F || x.A == kBanWord) return kOneBar;
  // A kanji from a look-alike pair is no proof of kanji text, as it may itself be a misread
  // katakana.
  if (Lead(x.B) > 0x83 && !SimilarKanji(x.B)) return kOneBar;
  if (Lead(x.B) == 0x82 && !In(x.B, {0xD682, 0xD782, 0xD882})) return kOneBar;
  return 0;
}

// Stage 2: the katakana or kanji choice; 0 when it decides nothing.
uint16_t KanaOrKanji(const SCtx& x) {
  const uint16_t c = x.c;
  if (c == kLongMark) {
    if (x.vertical) return kOneBar;
    if (x.horizontal && x.A == 0xF182) return 0;
    if (x.horizontal) {
      if (const uint16_t bar = HorizontalLongMark(x); bar != 0) return bar;
    }
  }
  if (c == 0x4783 && x.horizontal) {
    if (13 * x.w < 10 * x.h && Latin(x.N)) return 'I';
    if (x.p->nKanaHeight > 0 && x.h > x.p->nKanaHeight) return 0x488D;
  }
  int32_t kp = GetJapCodeType(x.P), kn = GetJapCodeType(x.N);
  if (kp == 2 || kn == 2) return 0;
  // A neighbour less than half as high as the entry gets type 4, which matches none of the tests
  // below, so its code does not count as evidence. This must follow the katakana test above, which
  // holds for small neighbours too.
  if (x.next != nullptr && x.hN * 2 < x.h) kn = 4;
  bool decide;
  if (x.P == 0) {
    decide = kn == 3;
  } else {
    if (x.hP * 2 < x.h) kp = 4;
    const bool dashP = x.horizontal && (x.P == '-' || x.P == '_');
    const bool dashN = x.N == '-' || x.N == '_';
    const bool barP = x.vertical && In(x.P, {'1', 'I', 'l'});
    const bool barN = In(x.N, {'1', 'I', 'l'});
    decide = !dashP && !dashN && !barP && !barN &&
             (kp == 3 || kn == 3 || (kp == 1 && kn == 1) || (x.P == '(' && x.N == ')'));
  }
  if (!decide) return 0;
  switch (c) {
    case kLongMark: return kOneBar;
    case 0x6A83: return 0xF193;
    case 0x6E83: return 0xAA94;
    case 0x4A83: return 0xCD97;
    case 0x6783: return kp == 3 ? 0x6D96 : 0;
    case 0x5E83: return 0x5B97;
    case 0x8D83: return 0xFB8C;
    case 0x4783: return 0x488D;
    case 0x7A83: return 0xD896;
    default: return 0;
  }
}

// Built anew for each entry, so P already carries the corrections made earlier in the pass, while
// N is still as it was recognized. The pointers lead into pRecog and are not copies.
SCtx Context(ParamStruct* p, int32_t i) {
  SCtx x{};
  x.p = p;
  x.i = i;
  x.n = p->nOut;
  // A rotated line gets 4 or more and is neither horizontal nor vertical, so rules that require
  // one of the two do not apply.
  x.o = p->nOrient + 4 * p->nRotated;
  x.horizontal = x.o == 0 || x.o == 2;
  x.vertical = x.o == 1 || x.o == 3;
  x.record = &p->pRecog[p->pOut[i]];
  x.c = x.record->result.wCodes[0];
  x.r = &x.record->rect;
  x.w = BoxWidth(*x.r);
  x.h = BoxHeight(*x.r);
  if (i > 0) {
    const RECT_RECOG_RESULT& q = p->pRecog[p->pOut[i - 1]];
    x.P = q.result.wCodes[0], x.prev = &q.rect, x.hP = BoxHeight(q.rect);
  }
  if (i + 1 < p->nOut) {
    const RECT_RECOG_RESULT& q = p->pRecog[p->pOut[i + 1]];
    x.N = q.result.wCodes[0], x.next = &q.rect, x.hN = BoxHeight(q.rect);
  }
  const bool reversed = x.o == 2 || x.o == 3;
  x.B = reversed ? x.N : x.P;
  x.A = reversed ? x.P : x.N;
  x.size = p->fCharSize;
  x.firstHeight = p->sfHeight.cx;
  return x;
}

}  // namespace

int32_t ContextRowCount() { return static_cast<int32_t>(sizeof kContextRows / sizeof kContextRows[0]); }
int32_t GeneralRuleCount() { return static_cast<int32_t>(sizeof kGeneral / sizeof kGeneral[0]); }

// Sorts a code into -1 for none, 0 for one byte, 1 for hiragana, 2 for katakana and 3 for other
// two-byte codes, symbols included. The three codes named first must be tested before the ranges:
// the long mark 0x5B81 compares as 0x815B, which lies below both ranges and would come out as 3.
int32_t GetJapCodeType(uint16_t code) {
  if (code == 0) return -1;
  if (code == 0x5881 || code == 0xA781 || code == kLongMark) return 2;
  if (code < 0x100) return 0;
  const uint16_t s = J(code);
  if (s >= 0x829F && s <= 0x82F1) return 1;
  if (s > 0x82F1 && s <= 0x8394) return 2;
  return 3;
}

// Corrects each entry from left to right: first the rows for its code, then the general rules if
// no row names the code or a row passes it on, then the katakana or kanji choice. The code that
// remains is added as a candidate; with 0 the entry keeps its reading.
void CorrectByContext(ParamStruct* p) {
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SCtx x = Context(p, i);
    uint16_t code = kNotThisRow;
    bool named = false;
    for (const SContextRow& row : kContextRows) {
      // A reading of 0 would match the unused slots of the rows, which are 0 too, so it is kept
      // out here and goes to GeneralCode.
      if (std::find(std::begin(row.codes), std::end(row.codes), x.c) == std::end(row.codes) || x.c == 0) continue;
      named = true;
      code = row.rule(x);
      if (code != kNotThisRow) break;
    }
    if (!named || code == kGeneralRules) code = GeneralCode(x);
    // If all rows for a code decline, the reading stays; the general rules are not asked, since
    // the code was named.
    if (code == kNotThisRow) code = 0;
    // A long mark gets here only when nothing has replaced it yet. The eight kana get here in any
    // case, and a nonzero answer then overrides the code found before.
    if ((x.c == kLongMark && code == 0) || In(x.c, {0x6A83, 0x6E83, 0x4A83, 0x6783, 0x5E83, 0x8D83, 0x4783, 0x7A83}))
      if (const uint16_t kana = KanaOrKanji(x); kana != 0) code = kana;
    // A flat stroke that stage 1 made a long mark is weighed against its
    // neighbours as a long mark read as such would be: between kanji it is
    // the numeral.
    if (code == kLongMark && x.c != kLongMark && x.horizontal)
      if (const uint16_t bar = HorizontalLongMark(x); bar != 0) code = bar;
    if (code != 0) InsertCand(&x.record->result, code, 0);
  }
}

// Runs the five passes in table order on the same line, so each one works on the readings the pass
// before it left. A pass that runs out of memory loses only the rest of its own work: what it
// changed so far stays, and the next one starts.
void Understand(ParamStruct* p, const PassObserver& after) {
  struct SPass {
    const char* name;
    void (*run)(ParamStruct*);
  };
  static const SPass kPasses[] = {{"CorrectByContext", CorrectByContext}, {"UnDefSimilarChar", UnDefSimilarChar},
                                  {"Merge3Dot", Merge3Dot}, {"CorrectSimChar", CorrectSimChar},
                                  {"CheckSmallKana", CheckSmallKana}};
  const bool tracing = TraceOn();
  for (const SPass& pass : kPasses) {
    try {
      pass.run(p);
    } catch (const std::bad_alloc&) {
      Trace("understand %s: out of memory", pass.name);
    }
    if (tracing) {
      // Building the text can run out of memory as well; a lost trace line must not stop the
      // passes that follow.
      try {
        Trace("understand %s:%s", pass.name, PathText(p).c_str());
      } catch (const std::bad_alloc&) {
      }
    }
    // Called even after a pass that ran out of memory. It stands outside the try blocks, so an
    // exception from the observer reaches the caller and ends the stage.
    if (after) after(pass.name);
  }
}

}  // namespace kanjirec
