// The split tests of the final check: entries whose reading or shape says
// they hold more than one character are re-segmented, and the new pieces
// are kept when their readings pass the rule's test.

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kanjirec {

namespace {

using cjkcore::CodeAt;
using cjkcore::DistAt;
using cjkcore::FirstBlock;
using cjkcore::IsSingle;
using cjkcore::LastBlock;
using cjkcore::Record;
using cjkcore::RunRecord;
using cjkcore::SRuleLine;
using cjkcore::WidthAt;

// The closing 0 marks the end of the set, as RecogSpecWord is given no length.
constexpr uint16_t kEngPhoneSet[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};

bool VerticalLine(const ParamStruct* p) { return p->nRotated == 0 && (p->nOrient == 1 || p->nOrient == 3); }
bool HorizontalLine(const ParamStruct* p) { return p->nRotated == 0 && (p->nOrient == 0 || p->nOrient == 2); }
int32_t Tall(const SRuleLine& l, int32_t pos) { return BoxHeight(Record(l, pos).rect); }
int32_t BlockH(const ParamStruct* p, int32_t b) { return BoxHeight(p->pRecog[b].rect); }
int32_t BlockW(const ParamStruct* p, int32_t b) { return BoxWidth(p->pRecog[b].rect); }
int32_t CharSize(const ParamStruct* p) { return static_cast<int32_t>(std::trunc(p->fCharSize)); }

// Recognizes the record of blocks first to last when needed; whether it
// was recognized now.
bool Fresh(ParamStruct* p, CJapaneseRules& policy, int32_t record, uint16_t state) {
  // The state is read before the call because the call may change it. SplitTest4 relies on the
  // answer: its box shape tests count only for records recognized at this moment.
  const bool now = p->pState[record] < 2;
  cjkcore::RecogWhenNeeded(RuleLine(p), policy, record, state);
  return now;
}

// Gives r a digit as a candidate. A box less than four times as high as it is wide is read again
// against the digit set, in a copy, so that only the first code found is taken over. A slimmer box
// becomes '1' unread: 5 wide and 20 high gives 20 < 20, false.
void MakeDigit(ParamStruct* p, RECT_RECOG_RESULT& r) {
  const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect);
  if (h < 4 * w) {
    RECT_RECOG_RESULT copy = r;
    RecogSpecWord(p, &copy, kEngPhoneSet);
    if (copy.result.wCount > 0) InsertCand(&r.result, copy.result.wCodes[0], 0);
  } else {
    InsertCand(&r.result, '1', 0);
  }
}

// Repairs the digits of the zone first to last after a postal mark of
// height markHeight; the number of entries the zone grew by.
int32_t RepairDigits(ParamStruct* p, CJapaneseRules& policy, int32_t first, int32_t last, int32_t markHeight) {
  const SRuleLine l = RuleLine(p);
  int32_t grown = 0;
  // The bound moves with each split: grown shifts the zone's last entry to the right, and p->nOut
  // is read afresh.
  for (int32_t q = first; q <= last + grown && q < p->nOut; ++q) {
    const uint16_t c = CodeAt(l, q);
    if (IsEngNum(c)) continue;
    const int32_t w = WidthAt(l, q), h = Tall(l, q);
    if (IsSingle(l, q)) {
      if (2 * markHeight < 3 * h && c != '(' && c != ')' && 13 * w < 10 * h) MakeDigit(p, Record(l, q));
      continue;
    }
    const int32_t s = FirstBlock(l, q), e = LastBlock(l, q);
    std::vector<int16_t> pieces;
    try {
      int32_t start = s;
      for (int32_t b = s; b <= e; ++b) {
        const int32_t hb = BlockH(p, b), wb = BlockW(p, b);
        // A piece ends at a block taller than three quarters of the entry or at a low, flat one.
        // In an entry 40 high, a block 31 high ends a piece, as does one 12 high and 19 wide (36 <
        // 40, 180 < 190); one 20 high waits for the next block.
        const bool ends = hb > 3 * h / 4 || (3 * hb < h && 15 * hb < 10 * wb);
        if (!ends) continue;
        pieces.push_back(static_cast<int16_t>(RunRecord(l, start, b)));
        start = b + 1;
      }
      // Blocks still waiting at the end join the last piece: a piece list
      // that left them out would lose them from the line.
      if (start <= e && !pieces.empty())
        pieces.back() = static_cast<int16_t>(RunRecord(l, pieces.back() % p->nBlock, e));
    } catch (const std::bad_alloc&) {
      continue;
    }
    // Nothing in the line has changed yet, so leaving here keeps the entry whole. One piece is no
    // split, and -1 means that a run got no record.
    if (pieces.size() < 2 || std::find(pieces.begin(), pieces.end(), -1) != pieces.end()) continue;
    for (int16_t r : pieces) {
      Fresh(p, policy, r, 3);
      RECT_RECOG_RESULT& rec = p->pRecog[r];
      const uint16_t rc = rec.result.wCodes[0];
      if (rc != '(' && rc != ')' && !IsEngNum(rc) && 13 * BoxWidth(rec.rect) < 10 * BoxHeight(rec.rect))
        MakeDigit(p, rec);
    }
    cjkcore::Splice(l, q, q, pieces);
    const int32_t added = static_cast<int32_t>(pieces.size()) - 1;
    grown += added;
    // Steps past the pieces: three pieces at position 4 add 2, q becomes 6 and the loop goes on at
    // 7.
    q += added;
  }
  return grown;
}

}  // namespace

// Gives the records of the best path over blocks first to last, or an empty list if memory or the
// search fails. The buffer has one slot per block, enough because a record covers at least one.
// The path is turned round at the end, as SplitTest2 splices it in as it stands.
std::vector<int16_t> BestPathRecords(ParamStruct* p, CJapaneseRules& policy, int32_t first, int32_t last,
                                     uint16_t mask) {
  std::vector<int16_t> found;
  try {
    found.assign(static_cast<size_t>(last - first + 1), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  int16_t length = 0;
  if (cjkcore::ReCalBestPath(p->PathLine(), policy, CharSize(p), found.data(), length, static_cast<int16_t>(first),
                             static_cast<int16_t>(last), mask) < 0 ||
      length <= 0 || length > last - first + 1)
    return {};
  found.resize(static_cast<size_t>(length));
  std::reverse(found.begin(), found.end());
  return found;
}

// Splits a two-block entry with a two-byte code when the best path over its blocks reads as
// half-width characters throughout. After a splice i is not moved on: the second piece is a single
// block, which the record test below passes over.
void SplitTest2(ParamStruct* p) {
  if (p->nKanjiWidth == 0 || p->nOut < 5) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  const int32_t n = p->nBlock, lineHeight = BoxHeight(l.lineBox);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int16_t r = p->pOut[i];
    // A record number is (blocks - 1) * n + first block, so this range holds the runs of two. With
    // 40 blocks, record 47 is blocks 7 and 8.
    if (r < n || r >= 2 * n) continue;
    const uint16_t c = CodeAt(l, i);
    const int32_t w = WidthAt(l, i), h = Tall(l, i), s = r % n;
    if (c < 0x100 || c == 0x6B96 || lineHeight > 2 * h || 10 * h > 15 * w) continue;
    if (std::abs(BlockH(p, s) - BlockH(p, s + 1)) > 4) continue;
    const std::vector<int16_t> found = BestPathRecords(p, policy, s, s + 1, 0);
    if (found.size() < 2) continue;
    // One doubtful piece keeps the entry whole. Bare strokes count as doubtful, since parts of a
    // full-width character can look the same, and so do distances above 2000 and a comma more than
    // half the character size high.
    bool halfWidth = true;
    for (int16_t k : found) {
      const RECT_RECOG_RESULT& rec = p->pRecog[k];
      const uint16_t kc = rec.result.wCodes[0];
      halfWidth = halfWidth && kc != 0 && kc < 0x100 && kc != '1' && kc != 'l' && kc != 'I' &&
                  rec.result.wDistances[0] <= 2000 && !(kc == ',' && 2 * BoxHeight(rec.rect) > p->fCharSize);
    }
    if (halfWidth) cjkcore::Splice(l, i, i, found);
  }
}

void SplitTest3(ParamStruct* p) {
  if (!VerticalLine(p)) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  static constexpr uint16_t kKept[] = {0xEF89, 0x878D, 0x6995, 0x678B, 0xA781, 0x868D, 0x7E83, 0xE491, 0};
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (IsSingle(l, i)) continue;
    const uint16_t c = CodeAt(l, i);
    const int32_t s = FirstBlock(l, i), e = LastBlock(l, i);
    if ((c == 's' || c == '8') && e == s + 1) {
      if (p->pBlkGap[s] > 0) {
        // The record of a single block has the block's own number, so s and e serve as records.
        // The splice comes first because the next two calls address the pieces by their new
        // positions.
        cjkcore::Splice(l, i, i, {static_cast<int16_t>(s), static_cast<int16_t>(e)});
        RecogMergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(i), 0);
        RecogMergeBlock(p, static_cast<int16_t>(i + 1), static_cast<int16_t>(i + 1), 0);
      }
      continue;
    }
    const int32_t w = WidthAt(l, i), h = Tall(l, i);
    if (p->nKanjiWidth >= p->nKanjiHeight + 3 || cjkcore::IsMember(kKept, c) || w <= h || IsChiNum(c)) continue;
    int32_t j = s + 1;
    if (e > s + 1) {
      // With more than two blocks, the second part starts at the first block after s whose right
      // edge passes the middle. For left 100 and width 40 that is 120: a block ending at 115 stays
      // in the first part, one ending at 138 opens the second.
      const int32_t half = Record(l, i).rect.left + w / 2;
      while (j <= e && p->pRecog[j].rect.right <= half) ++j;
      if (j > e) continue;
    }
    if (j == s || p->pBlkGap[j - 1] < 2) continue;
    const int32_t a = RunRecord(l, s, j - 1), b = RunRecord(l, j, e);
    if (a < 0 || b < 0) continue;
    for (int32_t part : {a, b}) {
      Fresh(p, policy, part, 3);
      RecogFlatChiNum(p, &p->pRecog[part]);
    }
    // A numeral on one side is enough, but the bar 0xEA88 is not accepted as one. The loop above
    // must have recognized both parts before their readings are used here.
    const auto numeral = [&](int32_t part) {
      const _RECOGRESULT& rr = p->pRecog[part].result;
      return IsChiNum(rr.wCodes[0]) && rr.wCodes[0] != 0xEA88 && rr.wDistances[0] < 2000;
    };
    if (numeral(a) || numeral(b)) cjkcore::Splice(l, i, i, {static_cast<int16_t>(a), static_cast<int16_t>(b)});
  }
}

// Moves one block across the border between two neighbours of a horizontal line. Four branches
// choose the block by the codes read and by shape. The number of entries stays the same, so two
// writes at the end replace a splice.
void SplitTest4(ParamStruct* p) {
  if (!HorizontalLine(p)) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  const auto wide = [&](int32_t record) {
    const pixeltools::_MYRECT& r = p->pRecog[record].rect;
    return 12 * BoxHeight(r) < 10 * BoxWidth(r);
  };
  const auto reads = [&](int32_t record) { return p->pRecog[record].result.wCodes[0]; };
  const auto dist = [&](int32_t record) { return static_cast<int32_t>(p->pRecog[record].result.wDistances[0]); };
  for (int32_t i = 0; i + 1 < p->nOut; ++i) {
    const int32_t s = FirstBlock(l, i), e = LastBlock(l, i), f0 = FirstBlock(l, i + 1), f1 = LastBlock(l, i + 1);
    const uint16_t c = CodeAt(l, i), next = CodeAt(l, i + 1);
    const int32_t oldSum = DistAt(l, i) + DistAt(l, i + 1);
    int32_t first = -1, second = -1;
    if (next == 0x6A83 && e > s) {
      if (!(BlockH(p, e) > 3 * BlockW(p, e) && p->pBlkGap[e - 1] >= 2 && f1 - e + 1 <= 5)) continue;
      second = RunRecord(l, e, f1);
      // The test for a missing record must come first, as Fresh uses the number as an index.
      if (second < 0 || (Fresh(p, policy, second, 2) && wide(second))) continue;
      first = RunRecord(l, s, e - 1);
      Fresh(p, policy, first, 2);
      if (dist(first) + dist(second) >= oldSum) continue;
    } else if (c == 0x4A83 && f1 > f0 && f0 - s + 1 <= 5 &&
               p->pRecog[s].rect.bottom < p->pRecog[f0].rect.bottom - 5) {
      first = RunRecord(l, s, f0);
      if (first < 0 || (Fresh(p, policy, first, 2) && wide(first))) continue;
      second = RunRecord(l, f0 + 1, f1);
      Fresh(p, policy, second, 2);
      if (dist(first) + dist(second) >= oldSum) continue;
    } else if (next == 0x60 && f0 == f1 &&
               ((p->nKanjiWidth >= 1 && 10 * WidthAt(l, i) > 12 * p->nKanjiWidth) ||
                (c == 0xA282 && Tall(l, i) < 3 * Tall(l, i + 1)))) {
      // A single-block current entry leaves no blocks for the new first:
      // the rule is skipped.
      if (e == s) continue;
      const pixeltools::_MYRECT& be = p->pRecog[e].rect;
      if (Record(l, i + 1).rect.top < be.top - BoxHeight(be) / 4) continue;
      second = RunRecord(l, e, f0);
      if (second < 0) continue;
      if (Fresh(p, policy, second, 2) &&
          100 * BoxWidth(p->pRecog[second].rect) > 165 * BoxHeight(p->pRecog[second].rect))
        continue;
      if (reads(second) != 0xA282) continue;
      first = RunRecord(l, s, e - 1);
      Fresh(p, policy, first, 2);
    } else if ((next == 0xE682 || next == 0xB182) && e > s && f0 == f1 && 2 * BlockW(p, e) <= BlockH(p, e)) {
      second = RunRecord(l, e, f0);
      if (second < 0 || (Fresh(p, policy, second, 2) && wide(second))) continue;
      const uint16_t wanted = next == 0xE682 ? 0xCD82 : 0xC982;
      if (reads(second) != wanted || dist(second) >= 2000) continue;
      first = RunRecord(l, s, e - 1);
      Fresh(p, policy, first, 2);
    } else {
      continue;
    }
    // The two runs still cover blocks s to f1 exactly once. The next round starts at i + 1, so the
    // second run may in turn trade a block with the entry after it.
    p->pOut[i] = static_cast<int16_t>(first);
    p->pOut[i + 1] = static_cast<int16_t>(second);
  }
}

// Follows a postal mark along the line and repairs the digits after it: the first three places as
// they are met, the rest once the end of the zone is found. mark is -1 while no zone is open.
void SplitByPostMark(ParamStruct* p) {
  if (p->nOrient != 0 || p->nRotated != 0) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  int32_t mark = -1, half = 0, markHeight = 0;
  static constexpr uint16_t kEnds[] = {0x6493, 0xDE81, 0x828D, 0x8C93, 0xE591, 0};
  for (int32_t pos = 0; pos <= p->nOut; ++pos) {
    const bool end = pos == p->nOut;
    const uint16_t c = end ? 0 : CodeAt(l, pos);
    if (c == 0xA781 || c == 0x4188) {
      mark = pos, half = WidthAt(l, pos) / 2 + 1, markHeight = Tall(l, pos);
      continue;
    }
    if (mark < 0) continue;
    // mark + 3 stays put when an entry is split, so the pieces count towards the three places: if
    // the first entry becomes two, one place is left.
    if (!end && pos <= mark + 3 && !IsEngNum(c)) {
      pos += RepairDigits(p, policy, pos, pos, markHeight);
      continue;
    }
    if (pos == mark + 4 && pos < p->nOut - 1 && (c == '-' || c == 0xEA88) && 10 * WidthAt(l, pos) > 15 * Tall(l, pos) &&
        3 * Tall(l, pos) < markHeight) {
      RepairDigits(p, policy, pos + 1, pos + 1, markHeight);
      continue;
    }
    if (IsEngNum(c) || mark + 1 >= pos) continue;
    const uint16_t next = CodeAt(l, pos + 1);
    const bool ends = end || Record(l, pos).rect.left - Record(l, pos - 1).rect.right >= half || c == '/' ||
                      (c == 'T' && (next == 'E' || next == 'H')) || cjkcore::IsMember(kEnds, c);
    if (!ends) continue;
    // mark is cleared so that entries after this end are left alone until another mark. A zone of
    // more than eight entries is not repaired: with the mark at 2 and the end at 12, 12 - 3 = 9 is
    // too many.
    const int32_t from = mark + 1;
    mark = -1;
    if (pos - from <= 8) pos += RepairDigits(p, policy, from, pos - 1, markHeight);
  }
}

void SplitChinaBtwEng(ParamStruct* p) {
  const SRuleLine l = RuleLine(p);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const auto halfOrAbsent = [&](int32_t pos) { return pos < 0 || pos >= p->nOut || CodeAt(l, pos) < 0x100; };
    if (IsSingle(l, i) || CodeAt(l, i) < 0x100 || !halfOrAbsent(i - 1) || !halfOrAbsent(i + 1)) continue;
    const int32_t before = p->nOut;
    // Skips the pieces and the right neighbour, which is half-width or absent and would be passed
    // over anyway. One added entry at position 3 gives i = 5, and the loop goes on at 6.
    if (SplitBlockTest(p, static_cast<int16_t>(i), 0, 0) != 0) i += p->nOut - before + 1;
  }
}

void SplitIllegalChiNum(ParamStruct* p) {
  if (!VerticalLine(p)) return;
  const SRuleLine l = RuleLine(p);
  const bool down = p->nOrient == 1;
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (IsSingle(l, i)) continue;
    const int32_t s = FirstBlock(l, i), e = LastBlock(l, i);
    int32_t k = 0;
    for (int32_t b = s; b <= e; ++b) k += BlockH(p, b) > 10 ? 1 : 0;
    const uint16_t c = CodeAt(l, i);
    // x is the block read first and y the one read last, so one set of comparisons serves both
    // directions.
    const int32_t x = down ? s : e, y = down ? e : s;
    const auto h = [&](int32_t b) { return BlockH(p, b); };
    bool split = false;
    if (c == 0x4F8E) {
      if (k > 3) {
        split = true;
      } else if (k == 2) {
        split = !(h(x) + 2 < h(y));
      } else if (!(h(x) < h(y) + 2 && h(s + 1) + 2 < h(y))) {
        split = true;
      } else if (!(h(x) + 2 < h(y))) {
        const int32_t z = down ? i - 1 : i + 1;
        const uint16_t zc = CodeAt(l, z);
        if ((zc == 0xEA88 || zc == '-') && Tall(l, z) + 2 < Tall(l, i)) split = true;
        else if (e > s + 1) split = down ? p->pBlkGap[s] >= p->pBlkGap[s + 1] + 3 : p->pBlkGap[s + 1] >= p->pBlkGap[s] + 3;
      }
    } else if (c == 0xF193 || c == 0x6A83) {
      // If the block read first is 12 high, a last block of 13 is too close and splits the entry
      // (13 >= 13), while one of 14 does not.
      split = WidthAt(l, i) > Tall(l, i) || k >= 3 || (down ? h(s) + 1 >= h(e) : h(e) + 1 >= h(s));
    } else if (c == 0xDC8C) {
      split = k > 3;
    }
    if (split) SplitBlockTest(p, static_cast<int16_t>(i), 0xFFFF, 0);
  }
}

}  // namespace kanjirec
