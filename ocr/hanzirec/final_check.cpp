// The final check of the Chinese line reader: the policy the shared rules
// call back, the library's own merge of path positions, its merge rules and
// the fixed order they run in.

#include "ocr/cjkcore/cjk_rules.h"
#include "ocr/hanzirec/classifier.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace hanzirec {

namespace {

using pixeltools::_MYRECT;

// Repairs the segmentation of a line by merging and splitting neighbouring entries of its path.
// The path is pOut[0..nOut), whose entries index pRecog and pState; an index is (blocks - 1) *
// nBlock + first block, so % yields the first block and / the number of further ones. A merge
// reads the record of the whole span, or reuses it when pState is 2 or more, then puts it in place
// of the parts. FinalCheck runs the steps in a fixed order, each on the path the previous one
// left.
constexpr uint16_t kForced = 1500;

// Turns a shared rule into a function of ParamStruct alone, the form the step table needs. Policy
// and line are built anew on each run, so they take the current sizes and entry count.
template <void (*Rule)(const cjkcore::SRuleLine&, cjkcore::IRulePolicy&)>
void RunShared(ParamStruct* p) {
  CChineseRules policy(p);
  SChineseRuleLine l(p);
  Rule(l.line, policy);
}

struct SBoxOf {
  int32_t l, t, r, b, w, h;
};
// Rows grow upwards here: t is the larger row and b the smaller, whichever way round the record
// stores them.
SBoxOf BoxAt(const ParamStruct* p, int32_t pos) {
  const _MYRECT& r = p->pRecog[p->pOut[pos]].rect;
  return {r.left, std::max(r.top, r.bottom), r.right, std::min(r.top, r.bottom), BoxWidth(r), BoxHeight(r)};
}
// A position off the path and an entry without candidates both give 0, so callers may ask for i -
// 1 or i + 1 without a bounds check.
uint16_t CodeOf(const ParamStruct* p, int32_t pos) {
  if (pos < 0 || pos >= p->nOut) return 0;
  const _RECOGRESULT& r = p->pRecog[p->pOut[pos]].result;
  return r.wCount > 0 ? r.wCodes[0] : 0;
}

}  // namespace

SChineseRuleLine::SChineseRuleLine(ParamStruct* p) : p_(p), count_(p->nOut) {
  line.path = p->PathLine();
  line.out = p->pOut;
  // The count is reached through a pointer into this object, so the object has to outlive every
  // use of line.
  line.count = &count_;
  line.charSize = p->fCharSize;
  line.heightAverage = p->sfHeight.cx;
  line.rotated = p->nRotated;
  if (p->pLine != nullptr) line.lineBox = p->pLine->rect;
  line.kanjiWidth = p->nKanjiWidth;
  line.kanjiHeight = p->nKanjiHeight;
  line.numHeight = p->nNumHeight;
  line.engHeight = p->nEngHeight;
}

CChineseRules::CChineseRules(ParamStruct* p) : p_(p) {
  const bool gb = p->bGB != 0;
  // Codes are stored with the character's first byte low: 0xD0A1 stands for the bytes A1 D0.
  rows_.verticalOpen = gb ? 0xD0A1 : 0x5FA1;
  rows_.verticalClose = gb ? 0xE1A6 : 0x60A1;
  rows_.dash = '-';
  rows_.bar = gb ? 0xBBD2 : 0x40A4;
  rows_.numerals = Numerals(gb);
  rows_.rejectDistance = 2000;
  rows_.sizeSplitEveryLine = true;
  rows_.sizeSplitKeep = gb ? 0xC5C3 : 0;  // 门 (GB C3 C5) is one character however wide
}

int32_t CChineseRules::RecogRecord(int32_t index, int32_t size) {
  // The record is read in place, and pState is not updated here.
  RecogBlock(p_, &p_->pRecog[index], size, 0, 1);
  return p_->pRecog[index].lCost;
}
int32_t CChineseRules::CodeType(uint16_t code) const { return GetType(code, p_->bGB != 0); }
int32_t CChineseRules::Height(const _MYRECT& box) const { return BoxHeight(box); }
void CChineseRules::PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) {
  // With no candidate to rank against, the code becomes the whole result at distance 1500, which
  // is below the reject distance of 2000.
  if (result.wCount == 0 && place == 0) {
    result = _RECOGRESULT{};
    result.wCount = 1;
    result.wCodes[0] = code;
    result.wDistances[0] = kForced;
    return;
  }
  InsertCand(&result, code, place);
}
const cjkcore::SRuleRows& CChineseRules::Rows() const { return rows_; }

// Reads the entries first..last as one character without changing the path, and returns the record
// or -1. This lets a rule look at the outcome before it commits with MergeBlock.
int32_t RecogMergeBlock(ParamStruct* p, int32_t first, int32_t last, uint16_t code) {
  if (first < 0 || last >= p->nOut || last < first) return -1;
  const int32_t n = p->nBlock;
  // With n = 10, entry 3 is block 3 and entry 14 is blocks 4 and 5, so s = 3, e = 4 + 1 = 5 and
  // the record is 2 * 10 + 3 = 23.
  const int32_t s = p->pOut[first] % n, e = p->pOut[last] % n + p->pOut[last] / n;
  // A record spans at most six blocks; longer merges are refused before the index is formed.
  if (e - s + 1 > 6) return -1;
  const int32_t record = (e - s) * n + s;
  RECT_RECOG_RESULT& r = p->pRecog[record];
  if (p->pState[record] < 2) {
    CChineseRules policy(p);
    SChineseRuleLine l(p);
    r.rect = cjkcore::BlocksBox(l.line, s, e);
    if (code == 0) {
      RecogBlock(p, &r, static_cast<int32_t>(std::trunc(p->fCharSize)), 0, 1);
      p->pState[record] = 3;
    } else {
      // Forced on a record never recognized: the code alone, the record
      // still unrecognized.
      r.result = _RECOGRESULT{};
      r.result.wCount = 1;
      r.result.wCodes[0] = code;
      r.result.wDistances[0] = kForced;
      r.lCost = kForced;
    }
    return record;
  }
  // A record already read keeps its other candidates and its lCost; the forced code only goes in
  // front.
  if (code != 0) InsertCand(&r.result, code, 0);
  return record;
}

// On -1 the path is unchanged. On success entry numbers after first shift down, so a caller that
// is walking the path has to adjust its index.
int32_t MergeBlock(ParamStruct* p, int32_t first, int32_t last, uint16_t code) {
  const int32_t record = RecogMergeBlock(p, first, last, code);
  if (record < 0) return -1;
  // For first 2, last 4 and nOut 7, entries 5 and 6 move to 3 and 4, and nOut becomes 5.
  std::move(p->pOut + last + 1, p->pOut + p->nOut, p->pOut + first + 1);
  p->pOut[first] = static_cast<int16_t>(record);
  p->nOut = static_cast<int16_t>(p->nOut - (last - first));
  return record;
}

int32_t SplitBlockTest(ParamStruct* p, int32_t pos, uint16_t code, uint16_t mask) {
  // Only blocks of the shapes asked for qualify, and only by their code.
  if (mask == 0 || code == 0 || code == 0xFFFF) return 0;
  CChineseRules policy(p);
  SChineseRuleLine l(p);
  return cjkcore::SplitBlockTest(l.line, policy, pos, code, mask);
}

void MergeOneChar(ParamStruct* p) {
  if (p->pLine == nullptr || p->nOut <= 1) return;
  const _MYRECT& box = p->pLine->rect;
  // A line at most 1.2 times as wide as high is taken for one character: 46x40 merges, 50x40 does
  // not. If it spans more than six blocks, MergeBlock refuses and the path stays.
  if (10 * BoxWidth(box) <= 12 * BoxHeight(box)) MergeBlock(p, 0, p->nOut - 1, 0);
}

// Takes each tall entry as a seed, grows it to the left and to the right, and merges on the
// squarer side if the union reads cheaper than its parts do on average.
void MergeByRatio(ParamStruct* p) {
  const int32_t W = p->nKanjiWidth, H = p->nKanjiHeight;
  // The shape tests below presume roughly square characters, so sizes more than 1.2 apart end the
  // rule.
  if (W <= 0 || H <= 0 || 10 * H > 12 * W || 10 * W > 12 * H) return;
  const bool gb = p->bGB != 0, vertical = p->Vertical();
  const uint16_t verticalClose = gb ? 0xE1A6 : 0x60A1;
  // Takes max for top and min for bottom, which needs boxes stored with top as the larger row.
  const auto unite = [](_MYRECT a, const _MYRECT& b) {
    a.left = std::min(a.left, b.left), a.right = std::max(a.right, b.right);
    a.top = std::max(a.top, b.top), a.bottom = std::min(a.bottom, b.bottom);
    return a;
  };
  const auto boxOf = [&](int32_t pos) { return p->pRecog[p->pOut[pos]].rect; };
  // Limits the width only, so a narrow union passes and growth can go on.
  const auto squareEnough = [](const _MYRECT& b) { return 10 * BoxWidth(b) < 12 * BoxHeight(b); };
  // Percent away from square: 18x20 gives 100 - 90 = 10.
  const auto score = [](const _MYRECT& b) { return std::abs(100 - 100 * BoxWidth(b) / BoxHeight(b)); };
  const auto doubleOrNone = [gb](uint16_t c) { return GetType(c, gb) < 512; };
  for (int32_t i = 0; i < p->nOut; ++i) {
    const uint16_t c = CodeOf(p, i);
    // In vertical text these entries are no seeds, but a neighbour's growth may still take them
    // in.
    if (vertical && (c == '-' || ChiNum(c, gb) != 0 || c == verticalClose)) continue;
    const SBoxOf e = BoxAt(p, i);
    // A speck is considered only with a neighbour at most 3 away in these coordinates.
    if (e.h < 5 && e.w < 5) {
      const bool nearBefore = i > 0 && e.l - BoxAt(p, i - 1).r < 4;
      const bool nearAfter = i + 1 < p->nOut && BoxAt(p, i + 1).l - e.r <= 3;
      if (!nearBefore && !nearAfter) continue;
    }
    // The seed has to be more than 1.2 times as high as wide, and an ASCII read with a cost under
    // 2000 is kept as it is.
    if (10 * e.h <= 12 * e.w || (c < 0x100 && p->pRecog[p->pOut[i]].lCost < 2000)) continue;
    // Growing to the left and to the right from the entry's own box.
    _MYRECT leftBox = boxOf(i), rightBox = leftBox;
    int32_t leftEnd = i, rightEnd = i;
    for (int32_t k = i - 1; k >= 0 && squareEnough(unite(leftBox, boxOf(k))); --k) leftBox = unite(leftBox, boxOf(k)), leftEnd = k;
    for (int32_t k = i + 1; k < p->nOut && squareEnough(unite(rightBox, boxOf(k))); ++k)
      rightBox = unite(rightBox, boxOf(k)), rightEnd = k;
    // The width limit keeps a real score at 100 or less, so 1000 marks a side that did not grow
    // and always loses to one that did.
    const int32_t leftScore = leftEnd < i ? score(leftBox) : 1000, rightScore = rightEnd > i ? score(rightBox) : 1000;
    if (leftScore == rightScore) continue;
    const bool left = leftScore < rightScore;
    const int32_t first = left ? leftEnd : i, last = left ? i : rightEnd;
    const int32_t n = p->nBlock, s = p->pOut[first] % n, end = p->pOut[last] % n + p->pOut[last] / n;
    if (end - s + 1 > 6) continue;
    int64_t sum = 0, counted = 0;
    for (int32_t k = first; k <= last; ++k) {
      const uint16_t ck = CodeOf(p, k);
      // Thin strokes read as l or 1 are left out of both sum and count. If nothing else remains, 0
      // > 0 fails below and no merge happens.
      if (ck == 'l' || ck == '1') continue;
      const SBoxOf b = BoxAt(p, k);
      // An unusually tall part makes the separate reading dearer: 10 wide and 14 high adds 300 *
      // 14 / 10 = 420.
      const int64_t pen = doubleOrNone(ck) && 10 * b.h > 13 * b.w ? 300 * b.h / std::max(b.w, 1) : 0;
      sum += p->pRecog[p->pOut[k]].lCost + pen;
      ++counted;
    }
    const int32_t record = (end - s) * n + s;
    RECT_RECOG_RESULT& m = p->pRecog[record];
    if (p->pState[record] < 2) {
      _MYRECT grown = left ? leftBox : rightBox;
      grown.wRectExtra = boxOf(i).wRectExtra;
      m.rect = grown;
      RecogBlock(p, &m, static_cast<int32_t>(std::trunc(p->fCharSize)), 0, 1);
      // Marked as read so that the MergeBlock below reuses this result, and so that later steps do
      // too.
      p->pState[record] = 2;
    }
    const int32_t mw = BoxWidth(m.rect), mh = BoxHeight(m.rect);
    int64_t pen = 0;
    if (doubleOrNone(m.result.wCount > 0 ? m.result.wCodes[0] : 0)) {
      if (10 * mh > 15 * mw) pen = 300 * mh / std::max(mw, 1);
      else if (10 * mw > 12 * W) pen = 300 * mw / std::max(mh, 1);
    }
    // Compares averages without dividing: parts costing 900 and 1100 sum to 2000, which beats a
    // merged cost of 950 * 2 = 1900.
    if (sum > (m.lCost + pen) * counted) MergeBlock(p, first, last, 0);
  }
}

// Collects runs of slim entries, reads a run as one character, and keeps the merge only when the
// read is one of the few codes named here.
void MergeSpecVerCode(ParamStruct* p) {
  const int32_t W = p->nKanjiWidth, H = p->nKanjiHeight;
  if (W <= 0) return;
  const bool gb = p->bGB != 0;
  const uint16_t zhen = gb ? 0xDADB : 0x60A6, zhou = gb ? 0xDDD6 : 0x7BA6, zhou2 = gb ? 0xDED6 : 0x77AC;
  // Not the bracket code of the policy: 0xA1D0 is the bytes D0 A1, while 0xD0A1 there is A1 D0.
  const uint16_t xiao = gb ? 0xA1D0 : 0x70A4;
  int32_t start = -1;
  for (int32_t i = 1; i < p->nOut; ++i) {
    const SBoxOf e = BoxAt(p, i);
    if (e.h > 2 * e.w) {
      if (start >= 0) continue;
      start = i;
      // A run may not open with a colon or with an entry no higher than half a character.
      if (CodeOf(p, i) == ':' || 2 * e.h <= H) start = -1;
      continue;
    }
    const bool isLast = i == p->nOut - 1;
    const bool isShort = 3 * e.h <= 2 * H;
    // A short piece inside the path neither ends nor starts a run; at the end of the path it
    // counts as the run's last piece.
    if (isShort && !isLast) continue;
    if (start < 0) continue;
    const int32_t end = isShort ? i : i - 1;
    const bool examine = end - start + 1 >= 2 && (CodeOf(p, i) >= 0x100 || end == p->nOut - 1);
    const int32_t s = start;
    start = -1;
    if (!examine) continue;
    const SBoxOf last = BoxAt(p, end);
    const uint16_t lastCode = CodeOf(p, end);
    if (last.h > 3 * last.w && lastCode != '(' && lastCode != ')') {
      int32_t from = s;
      while (from > 0 && last.r - BoxAt(p, from - 1).l <= W) --from;
      if (from > 0 || last.r - BoxAt(p, 0).l > W) {
        // from is the first entry within the limit.
      }
      // The walk back may have reached a neighbour wider than half a character, which is more
      // likely a character of its own.
      if (2 * BoxAt(p, from).w > W && from < end) ++from;
      if (end - from + 1 > 5) continue;
      const int32_t record = RecogMergeBlock(p, from, end, 0);
      const uint16_t read = record >= 0 && p->pRecog[record].result.wCount > 0 ? p->pRecog[record].result.wCodes[0] : 0;
      if (read == zhen || read == zhou || read == zhou2) {
        // The record was read just above, so this only puts the code first and shortens the path;
        // the walk then resumes after the merged entry.
        MergeBlock(p, from, end, read);
        i = from;
      }
    } else if (end - s + 1 == 2 && s > 0) {
      const SBoxOf first = BoxAt(p, s), second = BoxAt(p, s + 1), before = BoxAt(p, s - 1);
      // Looks for a tall stroke between two short ones of like height: 20, 30, 18 passes, since 54
      // < 60 and the outer two differ by 2.
      if (3 * second.h < 2 * first.h && std::abs(before.h - second.h) <= 4) {
        const int32_t record = RecogMergeBlock(p, s - 1, s + 1, 0);
        if (record >= 0 && p->pRecog[record].result.wCount > 0 && p->pRecog[record].result.wCodes[0] == xiao) {
          MergeBlock(p, s - 1, s + 1, xiao);
          i = s - 1;
        }
      }
    }
  }
}

// Rejoins a horizontal stroke that broke into low pieces, reading it as a dash or, where width or
// neighbours suggest it, as the character in one.
void MergeBreakedOne(ParamStruct* p) {
  if (p->nRotated != 0 || (p->nOrient != 0 && p->nOrient != 2) || p->pLine == nullptr) return;
  const _MYRECT& lineBox = p->pLine->rect;
  const int32_t lineBottom = std::min(lineBox.top, lineBox.bottom);
  const int32_t middle = (lineBox.top + lineBox.bottom) / 2;
  // Half the average height, at most 10: an average of 16 allows 8, an average of 30 allows 10.
  const int32_t lowest = std::min(static_cast<int32_t>(std::trunc(0.5F * p->sfHeight.cx)), 10);
  const int32_t reach = std::max(static_cast<int32_t>(std::trunc(13 * p->fCharSize / 10)), p->nKanjiWidth + 3);
  // A low piece near the middle row of the line.
  const auto piece = [&](int32_t i) {
    const SBoxOf b = BoxAt(p, i);
    const int32_t mid = (b.t + b.b) / 2;
    // With the line from 0 to 40 a piece's centre must lie above row 10, which keeps out marks
    // that sit at the bottom.
    return b.h <= lowest && std::abs(mid - middle) < std::abs(mid - lineBottom);
  };
  const uint16_t one = p->G(0xD2BB, 0xA440);
  int32_t start = -1;
  bool joined = false;
  SBoxOf run{};
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (piece(i)) {
      const SBoxOf b = BoxAt(p, i);
      if (start >= 0 && b.r - run.l <= reach) {
        // The height stays 0 until the next line, because it needs the merged top and bottom.
        run = {run.l, std::max(run.t, b.t), b.r, std::min(run.b, b.b), b.r - run.l + 1, 0};
        run.h = run.t - run.b + 1;
        joined = true;
      } else {
        // A new run: what the old one joined is forgotten.
        start = i, run = b, joined = false;
      }
      continue;
    }
    // The run ends before a piece that is no part of it; one that reaches
    // the end of the line is left alone.
    if (start >= 0 && joined && 10 * run.w >= 15 * run.h) {
      const int32_t record = MergeBlock(p, start, i - 1, '-');
      if (record >= 0) {
        RECT_RECOG_RESULT& r = p->pRecog[record];
        const int32_t w = BoxWidth(r.rect);
        // After the merge start + 1 is the entry that follows, and CodeOf gives 0 at either end of
        // the path.
        if (w >= 16 && (std::abs(w - p->nKanjiWidth) <= 3 || CodeOf(p, start - 1) >= 0x100 ||
                        CodeOf(p, start + 1) >= 0x100))
          InsertCand(&r.result, one, 0);
        i = start + 1;  // the walk goes on two positions after the merged entry
      }
    }
    start = -1, joined = false;
  }
}

// Joins a slim entry with a close neighbour of like height that reads as a hanzi, when the pair
// together is nearly square.
void MergeFullVPart(ParamStruct* p) {
  const bool gb = p->bGB != 0;
  const bool upright = p->nOrient == 1 && p->nRotated == 0;
  // Unused places hold 0, which is also the code of an unread entry; the c != 0 test below keeps
  // the two apart.
  const uint16_t brackets[4] = {upright ? p->G(0xA1D0, 0xA15F) : uint16_t{'('},
                                upright ? p->G(0xA6E1, 0xA160) : uint16_t{')'},
                                !upright && gb ? B(0xA1B6) : uint16_t{0}, !upright && gb ? B(0xA1B7) : uint16_t{0}};
  // Comes down to vertical text or Big5: only horizontal GB lines try entries without a read.
  const bool skipUnread = p->Vertical() || (!gb && !p->Vertical());
  // The union's width against its top - bottom: a union one row high fails.
  const auto evenPair = [&](int32_t a) {
    const SBoxOf x = BoxAt(p, a), y = BoxAt(p, a + 1);
    const int32_t rows = std::max(x.t, y.t) - std::min(x.b, y.b);
    // Allows 19 percent from square: 21 wide over 20 rows gives 105, a difference of 5.
    return rows != 0 && std::abs(100 - 100 * (std::max(x.r, y.r) - std::min(x.l, y.l) + 1) / rows) <= 19;
  };
  uint16_t previous = 0;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const uint16_t c = CodeOf(p, i), next = CodeOf(p, i + 1);
    const SBoxOf e = BoxAt(p, i);
    const bool bracket = c != 0 && std::find(std::begin(brackets), std::end(brackets), c) != std::end(brackets);
    // A candidate has a hanzi on some side, is at least two thirds of the character size high and
    // more than twice as high as wide.
    if ((previous < 0x100 && next < 0x100) || 2 * p->fCharSize > 3 * e.h || e.h <= 2 * e.w || bracket ||
        (skipUnread && c == 0)) {
      previous = c;
      continue;
    }
    // The nearer half-height neighbour of the same height that reads a
    // hanzi, closer than 5 pixels.
    const int32_t toLeft = previous >= 0x100 && std::abs(BoxAt(p, i - 1).h - e.h) <= 4 ? e.l - BoxAt(p, i - 1).r : 1000;
    const int32_t toRight = next >= 0x100 && std::abs(BoxAt(p, i + 1).h - e.h) <= 4 ? BoxAt(p, i + 1).l - e.r : 1000;
    int32_t record = -1;
    // Equal distances merge neither way, as nothing tells which side the piece belongs to.
    if (toLeft < 5 && toLeft < toRight) {
      // The merged entry now sits at i - 1, so stepping back makes the loop go on with the entry
      // right after it.
      if (evenPair(i - 1) && (record = MergeBlock(p, i - 1, i, 0)) >= 0) --i;
    } else if (toRight < 5 && toLeft > toRight && evenPair(i)) {
      record = MergeBlock(p, i, i + 1, 0);
    }
    // Carries the merged read forward, because the next entry looks at it as its left neighbour.
    previous = record >= 0 && p->pRecog[record].result.wCount > 0 ? p->pRecog[record].result.wCodes[0] : c;
  }
}

// Splits a hanzi made of two blocks when both blocks, read separately, are convincing ASCII
// characters.
void SplitTest2(ParamStruct* p) {
  if (p->nKanjiWidth == 0 || p->nOut < 5 || p->pLine == nullptr) return;
  const int32_t n = p->nBlock, lineHeight = BoxHeight(p->pLine->rect);
  const uint16_t bei = p->G(0xB1B1, 0xA55F);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int16_t record = p->pOut[i];
    const uint16_t c = CodeOf(p, i);
    const SBoxOf e = BoxAt(p, i);
    // A quotient of exactly 1 means two blocks, so s + 1 is a valid block below.
    if (record / n != 1 || c < 0x100 || c == bei) continue;
    const int32_t s = record % n;
    if (lineHeight > 2 * e.h || 10 * e.h > 15 * e.w || std::abs(p->pBlkSize[s].cy - p->pBlkSize[s + 1].cy) > 4) continue;
    CChineseRules policy(p);
    SChineseRuleLine l(p);
    int16_t path[2] = {};
    int16_t length = 0;
    if (cjkcore::ReCalBestPath(l.line.path, policy, static_cast<int32_t>(std::trunc(p->fCharSize)), path, length,
                               static_cast<int16_t>(s), static_cast<int16_t>(s + 1), 0) < 0 ||
        length < 2)
      continue;
    bool pieces = true;
    for (int32_t k = 0; k < length; ++k) {
      const _RECOGRESULT& r = p->pRecog[path[k]].result;
      const uint16_t code = r.wCount > 0 ? r.wCodes[0] : 0;
      pieces = pieces && code != 0 && code < 0x100 && code != '1' && code != 'l' && code != 'I' &&
               r.wDistances[0] <= 2000;
    }
    if (!pieces) continue;
    // The path comes last record first.
    cjkcore::Splice(l.line, i, i, {path[1], path[0]});
    // Marked as read so that later merges reuse these results.
    for (const int16_t k : path) p->pState[k] = 3;
    // Steps over the second piece, which the splice has just inserted.
    ++i;
  }
}

void SplitTestBySize(ParamStruct* p) { RunShared<cjkcore::SplitTestBySize>(p); }

namespace {

// The path as text for the trace: each entry as its first code (ASCII as
// itself, others in code-set order) and, past one block, "*" and the count.
std::string PathText(const ParamStruct* p) {
  std::string text;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[i]];
    const uint16_t c = r.result.wCount > 0 ? r.result.wCodes[0] : 0;
    char code[8];
    if (c > 0x20 && c < 0x7F) code[0] = static_cast<char>(c), code[1] = '\0';
    else std::snprintf(code, sizeof code, "%04X", B(c));
    const int32_t blocks = p->pOut[i] / p->nBlock + 1;
    text += ' ';
    text += code;
    if (blocks > 1) text += '*' + std::to_string(blocks);
  }
  return text;
}

bool Tracing() {
  const char* v = std::getenv("TVO_OCR_TRACE");
  return v != nullptr && *v != '\0';
}

}  // namespace

// Runs the step exactly once, with or without tracing. Running out of memory while building the
// text is swallowed, so tracing cannot stop the recognition, but an exception from the step itself
// still passes through.
void RunStep(const char* name, void (*step)(ParamStruct*), ParamStruct* p) {
  if (!Tracing()) {
    step(p);
    return;
  }
  std::string before;
  try {
    before = PathText(p);
  } catch (const std::bad_alloc&) {
  }
  step(p);
  try {
    const std::string after = PathText(p);
    // Only a change in first codes or block counts is reported; altered distances or lower
    // candidates do not show.
    if (after != before) Trace("%s:%s ->%s", name, before.c_str(), after.c_str());
  } catch (const std::bad_alloc&) {
  }
}

void FinalCheck(ParamStruct* p) {
  struct SStep {
    const char* name;
    void (*run)(ParamStruct*);
  };
  // The order is part of the behaviour: merges change the entries, first codes and records that
  // later rows test, so moving a row can change the final text.
  static constexpr SStep kSteps[] = {
      {"BraceCheck", BraceCheck},
      {"EstAvgSizeByRecogResult", EstAvgSizeByRecogResult},
      {"MergeFullVPart", MergeFullVPart},
      {"SplitTestBySize", SplitTestBySize},
      {"MergeSpecVerCode", MergeSpecVerCode},
      {"MergeSmallBlock", RunShared<cjkcore::MergeSmallBlock>},
      {"MergeByRatio", MergeByRatio},
      {"MergeBySpcCodeSeq", MergeBySpcCodeSeq},
      {"MergeBreakedOne", MergeBreakedOne},
      {"MergeTouchBlock", RunShared<cjkcore::MergeTouchBlock>},
      {"MergeEngBtwCBlock", RunShared<cjkcore::MergeEngBtwCBlock>},
      {"MergeOneChar", MergeOneChar},
      {"MergeContinueVerBlock", MergeContinueVerBlock},
  };
  // Adding or removing a row has to be matched here, or the build stops.
  static_assert(sizeof kSteps / sizeof kSteps[0] == 13, "the final check has 13 steps");
  for (const SStep& step : kSteps) RunStep(step.name, step.run, p);
  Trace("final check: %d entries, character %dx%d", p->nOut, p->nKanjiWidth, p->nKanjiHeight);
}

}  // namespace hanzirec
