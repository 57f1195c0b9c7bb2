// Kanji numerals of vertical lines: telephone, postal and bracketed
// numbers are found by the words and marks around them, their pieces split,
// joined, re-read as numerals and evened to one width.

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cstdlib>

namespace kanjirec {

namespace {

using cjkcore::CodeAt;
using cjkcore::FirstBlock;
using cjkcore::IsMember;
using cjkcore::IsSingle;
using cjkcore::LastBlock;
using cjkcore::Record;
using cjkcore::SRuleLine;
using cjkcore::WidthAt;

// The lists end with 0, so a zero code cannot be an ordinary member.
constexpr uint16_t kCancelBracket[] = {0xE391, 0x5C95, 0xBC92, 0xCA92, 0xE38D, 0xE491, 0x8C93, 0x9E8B, 'T', 0};
constexpr uint16_t kNeverReread[] = {0xA781, 0x8C93, 0x9E8B, 0x738E, 0xE491, 'x', 'X', 0};
constexpr uint16_t kNeverRun[] = {0xC78B, 0xD494, 0xC08D, 0xCA8B, 0};
constexpr uint16_t kTelWord = 0x6298, kTelFirst = 0x6493, kIchi = 0xEA88;

bool PostalMark(uint16_t c) { return c == 0xA781 || c == 0x4188; }
int32_t NumH(const SRuleLine& l, int32_t pos) { return BoxHeight(Record(l, pos).rect); }
int16_t L16(int32_t v) { return static_cast<int16_t>(v); }

// All modes split and re-read. Bracket and telephone runs are also joined, and all but single
// entries are evened to a common width.
enum class ERunMode { kBracket, kSingle, kPostal, kTelephone };

// Handles one run of path positions found by CheckChinaNum. Splits and merges move the end of the
// run, so every step hands back a new b, and the caller's scan index is passed along to be shifted
// where a step reports it.
class CNumeralRun {
 public:
  CNumeralRun(ParamStruct* p, uint16_t open, uint16_t close) : p_(p), l_(RuleLine(p)), open_(open), close_(close) {}

  // Processes positions a to b; how many entries were added before the
  // scan position (splits) and how far evening moved it back.
  int32_t Process(int32_t a, int32_t b, ERunMode mode, int32_t* scan) {
    b = SplitAndReread(a, b, scan);
    if (mode == ERunMode::kBracket || mode == ERunMode::kTelephone) b = Join(a, b, mode);
    if (mode == ERunMode::kSingle) return b;
    const int32_t width = NumeralWidth(a, b);
    // Without a usable numeral there is no width to even to, and the stored range in the line
    // state stays untouched.
    if (width < 1) return b;
    // CStrokes::Fragments joins only while this width is 0, so storing it also holds back that
    // pass from then on.
    p_->nChiNumWidth = L16(width);
    p_->nChiNumStart = L16(a);
    p_->nChiNumEnd = L16(b);
    Even(a, b, width, scan);
    return b;
  }

 private:
  void Reread(int32_t pos) { RecogFlatChiNum(p_, &Record(l_, pos)); }

  // A single-block entry has no inner gap and yields -1.
  int32_t LargestInnerGap(int32_t pos) const {
    int32_t g = -1;
    for (int32_t k = FirstBlock(l_, pos); k < LastBlock(l_, pos); ++k) g = std::max<int32_t>(g, p_->pBlkGap[k]);
    return g;
  }

  int32_t SplitAndReread(int32_t a, int32_t b, int32_t* scan) {
    for (int32_t k = a; k <= b && k < p_->nOut; ++k) {
      const uint16_t c = CodeAt(l_, k);
      if (IsChiNum(c) || IsMember(kNeverReread, c)) continue;
      const bool digit = (c >= '0' && c <= '9') || c == 'l' || c == 'I';
      // A digit stands if it is one block or its blocks have no gap. With a gap it may be several
      // strokes and goes on to the split.
      if (digit && (IsSingle(l_, k) || LargestInnerGap(k) < 1)) continue;
      int32_t added = 0;
      if (!IsSingle(l_, k)) {
        const int32_t before = p_->nOut;
        // A multi-block entry that cannot be split is left with its old reading.
        if (SplitBlockTest(p_, L16(k), 0xFFFF, 0) == 0) continue;
        added = p_->nOut - before;
      }
      // Every part is re-read and then passed over. If entry 4 becomes three entries, added is 2,
      // entries 4 to 6 are re-read, b grows by 2 and the loop resumes at 7.
      for (int32_t q = k; q <= k + added; ++q) Reread(q);
      b += added;
      *scan += added;
      k += added;
    }
    return b;
  }

  // Slack counts from edge to edge, so with slack 1 directly adjacent columns touch: right 20 and
  // left 21. Entry k + 1 must exist.
  bool Touch(int32_t k, int32_t slack) const {
    return Record(l_, k).rect.right + slack >= Record(l_, k + 1).rect.left;
  }

  // Returns how many entries disappeared, so callers can subtract it from b; a failed merge costs
  // nothing.
  int32_t MergeAndReread(int32_t k) {
    if (MergeBlock(p_, L16(k), L16(k + 1), 0) < 0) return 0;
    Reread(k);
    return 1;
  }

  int32_t Join(int32_t a, int32_t b, ERunMode mode) {
    // The stroke 一 does not count as a sure numeral here, since it may be a piece of another one.
    int32_t f = -1;
    for (int32_t k = a; k <= b && f < 0; ++k)
      if (IsChiNum(CodeAt(l_, k)) && CodeAt(l_, k) != kIchi) f = k;
    if (mode == ERunMode::kBracket && f >= 0) {
      if (p_->nOrient == 1 && b > a) {
        const uint16_t c0 = CodeAt(l_, a), c1 = CodeAt(l_, a + 1);
        const int32_t union_ = Record(l_, a + 1).rect.right - Record(l_, a).rect.left + 1;
        const bool pair = c0 == open_ && c1 == close_;
        // One bracket reading is enough if both pieces touch and the taller is over 1.5 times
        // their joint width: 40 rows allow up to 26 columns.
        const bool half = (c0 == open_ || c1 == close_) && Touch(a, 1) &&
                          10 * std::max(NumH(l_, a), NumH(l_, a + 1)) > 15 * union_;
        if (pair || half) b -= MergeAndReread(a);
      }
      for (int32_t k = a; k < b;) {
        // Specks under 6 by 6 go to the entry behind them. k stays after a merge because the
        // result may still be a speck.
        if (WidthAt(l_, k) < 6 && NumH(l_, k) < 6 && Touch(k, 3) && MergeAndReread(k) == 1) {
          --b;
          continue;
        }
        ++k;
      }
      return b;
    }
    // In a telephone run with a sure numeral, joining stops there: the pieces ahead of it are
    // gathered and the numerals behind it keep their own entries.
    const int32_t until = mode == ERunMode::kTelephone ? (f >= 0 ? f : std::min(b + 1, p_->nOut - 1)) : b;
    for (int32_t k = a; k < until && k + 1 < p_->nOut;) {
      if (Touch(k, 1) && MergeAndReread(k) == 1) {
        --b;
        continue;
      }
      ++k;
    }
    return b;
  }

  // Averages the widths of well-formed numerals in the run. 一, 二 and 三 are left out, as are
  // entries that are too short or not clearly taller than wide: at character size 30 and height
  // 20, a width of 11 counts and 12 does not.
  int32_t NumeralWidth(int32_t a, int32_t b) const {
    int64_t plain = 0, wide = 0;
    int32_t plainN = 0, wideN = 0;
    for (int32_t k = a; k <= b && k < p_->nOut; ++k) {
      const uint16_t c = CodeAt(l_, k);
      if (!IsChiNum(c) || c == kIchi || c == 0xF193 || c == 0x6A83 || c == 0x4F8E) continue;
      const int32_t w = WidthAt(l_, k), h = NumH(l_, k);
      if (!(10 * h > 17 * w && 2 * p_->fCharSize <= 3 * h)) continue;
      // Three codes are averaged apart and used only if no other numeral gives a width.
      if (c == 0xDC8C || c == 0xAA94 || c == 0x6E83) wide += w, ++wideN;
      else plain += w, ++plainN;
    }
    // An empty group counts as 0: the other group, then nothing.
    const int64_t first = plainN > 0 ? plain / plainN : 0;
    if (first != 0) return static_cast<int32_t>(first);
    return wideN > 0 ? static_cast<int32_t>(wide / wideN) : 0;
  }

  void Even(int32_t a, int32_t& b, int32_t width, int32_t* scan) {
    for (int32_t k = a; k <= b && k < p_->nOut; ++k) {
      const uint16_t c = CodeAt(l_, k);
      const int32_t w = WidthAt(l_, k);
      // The first entry is skipped because each correction works with the entry before it. A
      // deviation of up to 3 columns counts as even.
      if (c == '-' || c == kIchi || 2 * NumH(l_, k) <= p_->fCharSize || std::abs(w - width) <= 3 || k == a) continue;
      const int32_t span = Record(l_, k).rect.right - Record(l_, k - 1).rect.left;
      if (w < width) {
        if (span >= width - 4 && span <= width + 2 && MergeAndReread(k - 1) == 1) {
          // The merged entry takes position k - 1, so k, b and the scan step back by one and the
          // next entry is not missed.
          --b, --k;
          *scan -= 1;
        }
        continue;
      }
      if (IsSingle(l_, k)) continue;
      const int32_t fb = FirstBlock(l_, k), prevFirst = FirstBlock(l_, k - 1);
      // An entry that is too wide may hold a stroke of its predecessor. Its first block moves over
      // if that brings the predecessor to within -4 and +2 of the width, at 20 columns a span of
      // 16 to 22.
      const int32_t moved = p_->pRecog[fb].rect.right - Record(l_, k - 1).rect.left;
      if (moved < width - 4 || moved > width + 2 || fb - prevFirst + 1 > 6) continue;
      // Both positions get new records and the count stays the same, so neither b nor the scan
      // changes here.
      p_->pOut[k - 1] = L16(cjkcore::RunRecord(l_, prevFirst, fb));
      p_->pOut[k] = L16(cjkcore::RunRecord(l_, fb + 1, LastBlock(l_, k)));
      for (int32_t q : {k - 1, k}) {
        RecogMergeBlock(p_, L16(q), L16(q), 0);
        Reread(q);
      }
    }
  }

  ParamStruct* p_;
  SRuleLine l_;
  uint16_t open_, close_;
};

}  // namespace

int32_t GetFlatChiNumRange(ParamStruct*) { return 0; }

// Scans the path once, remembering the last bracket, telephone word and postal mark as start
// points. When an end mark arrives, the entries between go to CNumeralRun. Process receives the
// address of i, because its splits and merges change the positions behind the run.
void CheckChinaNum(ParamStruct* p) {
  if (p->nRotated != 0 || (p->nOrient != 1 && p->nOrient != 3) || p->nOut < 5 || p->pLine == nullptr) return;
  const uint16_t open = p->nOrient == 1 ? 0xDC81 : 0xDD81, close = p->nOrient == 1 ? 0xDD81 : 0xDC81;
  const pixeltools::_MYRECT& line = p->pLine->rect;
  // Only the two thirds of the line where reading begins are searched. For columns 0 to 299 that
  // is 0 to 200 in orientation 1 and 99 to 299 in orientation 3.
  const int32_t band = 2 * BoxWidth(line) / 3;
  const int32_t from = p->nOrient == 1 ? line.left : line.right - band, to = p->nOrient == 1 ? line.left + band : line.right;
  CNumeralRun run(p, open, close);
  const SRuleLine l = RuleLine(p);
  int32_t bracket = -1, tel = -1, post = -1, postGap = 0;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const pixeltools::_MYRECT& box = Record(l, i).rect;
    if (box.left < from || box.right > to) continue;
    const uint16_t c = CodeAt(l, i), cp = CodeAt(l, i - 1), cn = CodeAt(l, i + 1);
    if (IsMember(kCancelBracket, c)) bracket = -1;
    if (c == kTelWord) {
      tel = i;
      continue;
    }
    if (PostalMark(c)) {
      // A blank of more than half the mark's width will later count as the end of the postal
      // number.
      post = i, postGap = WidthAt(l, i) / 2 + 1;
      continue;
    }
    if (post >= 0) {
      const bool ends = c == kTelFirst || (i > 0 && box.left - Record(l, i - 1).rect.right >= postGap);
      // The entry right after the mark and all numerals continue the number even across a wide
      // gap; only kTelFirst ends it at once.
      if (c != kTelFirst && (i == post + 1 || IsChiNum(c))) continue;
      if (ends) {
        const int32_t a = post + 1, b = i - 1;
        post = -1;
        bool fits = b - a + 1 >= 2;
        for (int32_t k = a; k <= b && fits; ++k) {
          const uint16_t ck = CodeAt(l, k);
          // A digit wider than high cannot be a numeral lying in this line direction, so one such
          // entry rejects the whole group.
          fits = !(WidthAt(l, k) > NumH(l, k) && ((ck >= '2' && ck <= '7') || ck == '9'));
        }
        if (fits) run.Process(a, b, ERunMode::kPostal, &i);
        continue;
      }
    }
    if (c == open) {
      if (tel < 0) {
        if (post >= 0 && i - post - 1 >= 2) run.Process(post + 1, i - 1, ERunMode::kPostal, &i);
        post = -1;
      } else {
        int32_t a = tel + 1;
        // A colon after the telephone word is not part of the number.
        if (CodeAt(l, a) == ':') ++a;
        bool numeral = false;
        for (int32_t k = a; k < i && !numeral; ++k) numeral = IsChiNum(CodeAt(l, k));
        if (numeral && a <= i - 1) run.Process(a, i - 1, ERunMode::kTelephone, &i);
        tel = -1;
      }
      // Set after Process, so it holds the bracket's shifted position.
      bracket = i;
      continue;
    }
    // V and v are accepted as misread closing brackets. Only one to six entries between the
    // brackets are treated as a number.
    if (c == close || c == 'V' || c == 'v') {
      if (bracket >= 0 && i - bracket - 1 >= 1 && i - bracket - 1 <= 6)
        run.Process(bracket + 1, i - 1, ERunMode::kBracket, &i);
      bracket = -1;
      continue;
    }
    if (IsSingle(l, i) || IsChiNum(c) || PostalMark(c) || IsMember(kNeverRun, c) || WidthAt(l, i) > 2 * NumH(l, i))
      continue;
    // A lone entry needs a numeral-like neighbour on both sides, and at least one must be more
    // than 'l' or '1'. A postal mark counts only on the side read before the entry.
    const bool pn = IsChiNum(cp) || cp == 'l' || cp == '1' || (p->nOrient == 1 && PostalMark(cp));
    const bool nn = IsChiNum(cn) || cn == 'l' || cn == '1' || (p->nOrient == 3 && PostalMark(cn));
    const bool anchor = IsChiNum(cp) || PostalMark(cp) || IsChiNum(cn) || PostalMark(cn);
    if (pn && nn && anchor) run.Process(i, i, ERunMode::kSingle, &i);
  }
}

}  // namespace kanjirec
