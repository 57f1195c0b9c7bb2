// The line driver of the Japanese recognizer: measures the character blocks
// of a line node, chooses their first segmentation, recognizes it and
// writes the characters back into the block tree.

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/line.h"
#include "ocr/kanjirec/rules.h"
#include "ocr/kanjirec/understand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kanjirec {

namespace {

using pixeltools::_BNODE;

// Gives the unread state: no candidates, the worst distance and the reject flag. Zeroing alone
// would leave a distance of 0, which ranks as the best possible match.
void SetEmpty(_RECOGRESULT* r) {
  std::memset(r, 0, sizeof *r);
  r->wDistances[0] = 0xFFFF;
  r->dwReject = 1;
}

// Copies at most ten candidates into the node. A result without candidates still gets score 0xFFFF
// and mark 1, whatever its own reject flag says.
void WriteNode(_BNODE* node, const _RECOGRESULT& r) {
  const int32_t count = std::min<int32_t>(r.wCount, 10);
  node->wCandNum = static_cast<uint16_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    node->wCandCode[i] = r.wCodes[i];
    node->wCandAux[i] = r.wSecond[i];
    node->wCandScore[i] = r.wDistances[i];
  }
  if (count == 0) node->wCandScore[0] = 0xFFFF;
  node->dwMark2 = count == 0 ? 1 : r.dwReject;
  if (count > 0 && node->wCandCode[0] == 0x5A81) node->wCandCode[0] = '0';  // 〇 is read as the digit
}

// A record index is k * n + i: k + 1 joined blocks starting at block i. With n = 4, index 9 is
// three blocks from block 1, since 9 / 4 + 1 = 3 and 9 % 4 = 1.
int32_t BlocksOf(int32_t index, int32_t n) { return index / n + 1; }

// The block ranges of a path, (first block, record) in line order.
struct SStep {
  int32_t start;
  int16_t record;
};
std::vector<SStep> Steps(const int16_t* path, int32_t length, int32_t n) {
  std::vector<SStep> steps;
  for (int32_t i = 0; i < length; ++i) steps.push_back({path[i] % n, path[i]});
  return steps;
}

// Adds up the costs of entries from..to-1, each weighted by its number of blocks, so that joining
// does not win merely by having fewer terms: one pair at 600 adds 1200, as do two single blocks at
// 600. State 2 marks a record as recognized, so RecogLineBlock will not read it again.
int64_t Judge(ParamStruct* p, const std::vector<SStep>& steps, size_t from, size_t to, int32_t size) {
  int64_t sum = 0;
  for (size_t i = from; i < to; ++i) {
    const int16_t index = steps[i].record;
    if (p->pState[index] < 2) {
      RecogBlock(p, &p->pRecog[index], size, 0, 1);
      p->pState[index] = 2;
    }
    sum += static_cast<int64_t>(BlocksOf(index, p->nBlock)) * p->pRecog[index].lCost;
  }
  return sum;
}

// TVO_KANJIREC_FINAL_CHECK=0 leaves the first path as it is (for measuring
// what the final check brings).
bool FinalCheckWanted() {
  // Looked up on each call. Only the exact text "0" turns the check off; an unset variable or any
  // other value leaves it on.
  const char* v = std::getenv("TVO_KANJIREC_FINAL_CHECK");
  return v == nullptr || std::strcmp(v, "0") != 0;
}

}  // namespace

uint16_t BlockShape(const pixeltools::_MYRECT& box, const pixeltools::_MYRECT* ref) {
  const int32_t w = BoxWidth(box), h = BoxHeight(box);
  uint16_t shape = 0;
  // The ratios 4, 2.5 and 1.5 are multiplied out to stay in integers, and the most extreme is
  // tested first because the first match wins. A 30 x 5 box gives 16 (30 >= 20), a 16 x 40 box
  // gives 2 (80 >= 80).
  if (h >= 4 * w) shape = 1;
  else if (2 * h >= 5 * w) shape = 2;
  else if (2 * h >= 3 * w) shape = 4;
  else if (w >= 4 * h) shape = 16;
  else if (2 * w >= 5 * h) shape = 32;
  else if (2 * w >= 3 * h) shape = 64;
  if (ref != nullptr) {
    // Rows count upwards, so top is the larger value. Against a reference spanning rows 10 to 39,
    // q is 30 / 4 = 7, and a box whose bottom is 35 lies above 39 - 7 = 32 and gets 0x100. A box
    // that meets none of the three tests gets no position bit.
    const int32_t q = BoxHeight(*ref) / 4;
    if (box.bottom > ref->top - q) shape |= 0x100;
    else if (box.top < ref->bottom + q) shape |= 0x400;
    else if (box.bottom > ref->bottom + q && box.top < ref->top - q) shape |= 0x200;
  }
  return shape;
}

int16_t GetLineInfo(ParamStruct* p) {
  std::vector<int16_t> widths, heights, gaps;
  int16_t i = 0;
  for (_BNODE* c = p->pLine->child; c != nullptr && i < kMaxBlocks; c = c->next, ++i) {
    const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
    p->pBlkSize[i] = {w, h};
    widths.push_back(static_cast<int16_t>(w));
    heights.push_back(static_cast<int16_t>(h));
    p->pBlkGap[i] = 0;
    if (c->next != nullptr) {
      // Box edges are inclusive, hence the extra 1: right edge 39 and next left edge 45 leave a
      // gap of 5. Overlapping boxes give a negative gap.
      p->pBlkGap[i] = static_cast<int16_t>(c->next->rect.left - c->rect.right - 1);
      gaps.push_back(p->pBlkGap[i]);
    }
    // The neighbour that serves as reference changes sides with nRotated. The block at the open
    // end has none and so carries only its aspect bits.
    const _BNODE* ref = p->nRotated == 1 ? c->next : c->prev;
    p->pBlkShape[i] = BlockShape(c->rect, ref != nullptr ? &ref->rect : nullptr);
  }
  // When the walk stops at kMaxBlocks, the last measured block still has a successor, so there are
  // as many gaps as widths. The gap leading out of the measured range is dropped.
  if (gaps.size() + 1 > widths.size() && !gaps.empty()) gaps.pop_back();
  cjkcore::GetAvg(widths.data(), static_cast<int32_t>(widths.size()), p->sfWidth.cx, p->sfWidth.cy, 0);
  cjkcore::GetAvg(heights.data(), static_cast<int32_t>(heights.size()), p->sfHeight.cx, p->sfHeight.cy, 0);
  cjkcore::GetAvg(gaps.data(), static_cast<int32_t>(gaps.size()), p->sfGap.cx, p->sfGap.cy, 1);
  return i;
}

// Leaves the chosen segmentation in pPath, nPath and fCharSize. Path A is built from the cx
// averages and path B from the cy averages. A return of 0 means the memory for B was not
// available; path A is then in place and usable.
int32_t MergeLineBlock(ParamStruct* p) {
  const int32_t n = p->nBlock;
  const cjkcore::SPathLine line = p->PathLine();
  const int16_t lengthA = cjkcore::SimpleMerge(line, p->sfWidth.cx, p->sfHeight.cx, p->sfGap.cx, p->pState, p->pPath);
  const float sizeA = std::max(p->sfWidth.cx, p->sfHeight.cx);
  // Without a second value for both gap and width there is nothing to compare, and no block is
  // recognized here.
  if (p->sfGap.cy == 0 || p->sfWidth.cy == 0) {
    p->nPath = lengthA;
    p->fCharSize = sizeA;
    Trace("merge: one estimate, %d entries, size %.1f", lengthA, sizeA);
    return 1;
  }
  std::vector<uint16_t> scratchStates;
  std::vector<int16_t> pathB;
  try {
    // Path B gets its own states and path, because pState and pPath already hold the result for A.
    scratchStates.assign(static_cast<size_t>(6) * n, 0);
    pathB.assign(n, 0);
  } catch (const std::bad_alloc&) {
    // Path A stands.
    p->nPath = lengthA;
    p->fCharSize = sizeA;
    return 0;
  }
  const float h = p->sfHeight.cy != 0 ? p->sfHeight.cy : p->sfHeight.cx;
  const int16_t lengthB = cjkcore::SimpleMerge(line, p->sfWidth.cy, h, p->sfGap.cy, scratchStates.data(), pathB.data());
  const float sizeB = std::max(p->sfWidth.cy, h);
  const std::vector<SStep> a = Steps(p->pPath, lengthA, n), b = Steps(pathB.data(), lengthB, n);
  int32_t winsA = 0, winsB = 0;
  size_t ia = 0, ib = 0;
  // Stretches are judged from the start of the line until one side leads by two. After 0:2 the
  // rest of the line is not recognized for the comparison.
  while (ia < a.size() && ib < b.size() && std::abs(winsA - winsB) <= 1) {
    if (a[ia].record == b[ib].record) {
      ++ia, ++ib;
      continue;
    }
    // The stretch runs to the next block at which both start a record.
    size_t ea = ia + 1, eb = ib + 1;
    // Whichever side starts earlier moves on until the starts meet. If A starts at blocks 0, 1, 2
    // and B at 0, 2, A advances once and the stretch covers two entries of A against one of B.
    while (ea < a.size() && eb < b.size() && a[ea].start != b[eb].start) {
      if (a[ea].start < b[eb].start) ++ea;
      else ++eb;
    }
    // If either path runs out before the starts meet, both stretches extend to the end, so that
    // both sums cover the remainder of the line.
    if (ea >= a.size() || eb >= b.size()) ea = a.size(), eb = b.size();
    const int64_t sumA = Judge(p, a, ia, ea, static_cast<int32_t>(sizeA));
    const int64_t sumB = Judge(p, b, ib, eb, static_cast<int32_t>(sizeB));
    // An equal sum counts for B, while an equal number of wins below keeps A.
    if (sumA < sumB) ++winsA;
    else ++winsB;
    ia = ea, ib = eb;
  }
  if (winsB > winsA) {
    std::copy(pathB.begin(), pathB.begin() + lengthB, p->pPath);
    p->nPath = lengthB;
    p->fCharSize = sizeB;
  } else {
    p->nPath = lengthA;
    p->fCharSize = sizeA;
  }
  Trace("merge: two estimates, stretches won %d (size %.1f) and %d (size %.1f); %d entries", winsA, sizeA, winsB,
        sizeB, p->nPath);
  return 1;
}

// Reads the chosen path from front to back, since each entry may use the result of the one before
// it. Entries already judged in MergeLineBlock keep that result. Finally pOut is rebuilt from the
// states.
void RecogLineBlock(ParamStruct* p) {
  const int32_t n = p->nBlock;
  const bool armed = p->bVertical == 1 && p->nPath > 5;
  const int32_t size = static_cast<int32_t>(std::trunc(p->fCharSize));
  for (int32_t e = 0; e < p->nPath; ++e) {
    const int16_t index = p->pPath[e];
    RECT_RECOG_RESULT* r = &p->pRecog[index];
    if (p->pState[index] != 2) {
      uint16_t previous = 0;
      if (e > 0) {
        const _RECOGRESULT& before = p->pRecog[p->pPath[e - 1]].result;
        // The preceding character is passed on only if it was read with a distance under 2000 and
        // has a two-byte code; otherwise 0 is passed.
        if (before.wCount > 0 && before.wDistances[0] < 2000 && before.wCodes[0] >= 0x100) previous = before.wCodes[0];
      }
      RecogBlock(p, r, size, previous, 1);
    }
    const int32_t w = BoxWidth(r->rect), h = BoxHeight(r->rect);
    const uint16_t first = r->result.wCount > 0 ? r->result.wCodes[0] : 0;
    // Applies to boxes from 2 up to but not including 3 times as tall as wide and taller than half
    // the character size: 16 x 40 qualifies at size 30, as 40 >= 32, 40 < 48 and 80 > 30. Four
    // first codes are exempt.
    if (armed && h >= 2 * w && h < 3 * w && 2 * h > p->fCharSize && first != 0xDC81 && first != 0xCA81 &&
        first != 0xDD81 && first != 0xC781) {
      // A second opinion from the numerals alone.
      RECT_RECOG_RESULT copy = *r;
      // The restricted reading works on a copy, so the first result survives unless the numeral is
      // strictly closer or there was no candidate at all. Only its best code is taken over.
      RecogSpecWord(p, &copy, kChiPhoneSet);
      if (copy.result.wCount > 0 && (r->result.wCount == 0 || copy.result.wDistances[0] < r->result.wDistances[0]))
        InsertCand(&r->result, copy.result.wCodes[0], 0);
    }
    // Only the first colon is recorded, by its starting block. The reference size is the largest
    // side among the two-byte characters before it, leaving out those of twice the character size
    // or more: 28 x 30 and 30 x 30 at size 30 give 30.
    if (p->nColonPos < 0 && r->result.wCount > 0 && r->result.wCodes[0] == ':') {
      p->nColonPos = static_cast<int16_t>(index % n);
      for (int32_t k = 0; k < e; ++k) {
        const RECT_RECOG_RESULT& before = p->pRecog[p->pPath[k]];
        const int32_t extent = std::max(BoxWidth(before.rect), BoxHeight(before.rect));
        if (before.result.wCount > 0 && before.result.wCodes[0] >= 0x100 && extent < 2 * p->fCharSize &&
            extent > p->nColonRefSize)
          p->nColonRefSize = static_cast<uint16_t>(extent);
      }
    }
    p->pState[index] = 3;
  }
  // State 3 marks the records on the final path; records that were merely judged stay at 2. Going
  // by starting block puts pOut in line order, with at most one record per block, so n slots
  // suffice.
  p->nOut = 0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < 6; ++k)
      if (p->pState[k * n + i] == 3) {
        p->pOut[p->nOut++] = static_cast<int16_t>(k * n + i);
        break;
      }
  Trace("recognize: %d entries, size %.1f", p->nOut, p->fCharSize);
}

// Fits the number of child nodes to nOut: missing ones are requested in front, surplus ones at the
// end go back to the block list. Where a new node is inserted does not matter, because every node
// written below gets its box and candidates anew.
void DumpResult(ParamStruct* p) {
  int32_t children = 0;
  for (_BNODE* c = p->pLine->child; c != nullptr; c = c->next) ++children;
  for (int32_t missing = p->nOut - children; missing > 0; --missing) {
    _BNODE* first = p->pLine->child;
    if (cjkcore::RequestCharacter(p->pBlist, p->pLine, nullptr, first, first != nullptr ? first->rect : p->pLine->rect) ==
        nullptr)
      break;
  }
  _BNODE* c = p->pLine->child;
  for (int32_t j = 0; j < p->nOut && c != nullptr; ++j, c = c->next) {
    const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[j]];
    // The sides are assigned one by one, which leaves the remaining field of the node's rectangle
    // as it was.
    c->rect.left = r.rect.left;
    c->rect.top = r.rect.top;
    c->rect.right = r.rect.right;
    c->rect.bottom = r.rect.bottom;
    WriteNode(c, r.result);
  }
  while (c != nullptr) {
    // The successor is fetched first, because the node is given up by the next call.
    _BNODE* next = c->next;
    cjkcore::ReturnCharacter(p->pBlist, c);
    c = next;
  }
  Trace("dump: %d characters", p->nOut);
}

void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet) {
  ReadLine(_BITMAPPTR{header, palette, bits}, blocks, line, orientation, rotated, charSet, extSet, ClassifyFn());
}

// Runs the stages in a fixed order on working arrays that live only for this call. Null arguments,
// an unsuitable bitmap, a line without blocks or a failed allocation leave the tree unchanged.
void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
              int32_t rotated, uint16_t charSet, uint8_t extSet, const ClassifyFn& classify, uint32_t stagesOff) {
  if (blocks == nullptr || line == nullptr || !cjkcore::IsLineBitmap(image)) return;
  int32_t children = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++children;
  if (children == 0) return;
  if (children > kMaxBlocks) {
    // Beyond the reader's arrays: every block stays as it is, unread.
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      _RECOGRESULT empty;
      SetEmpty(&empty);
      WriteNode(c, empty);
    }
    Trace("line of %d blocks: over %d, left unread", children, kMaxBlocks);
    return;
  }
  std::unique_ptr<ParamStruct> p;
  std::vector<RECT_RECOG_RESULT> records;
  std::vector<int16_t> words;
  try {
    p = std::make_unique<ParamStruct>();
    records.resize(static_cast<size_t>(6) * children);
    // One buffer holds 6n states, then n path entries, then n output entries. Six states per block
    // match the six records per block, for joins of one to six blocks.
    words.assign(static_cast<size_t>(8) * children, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  p->classify = classify;
  p->pLine = line;
  p->pBlist = blocks;
  p->image = image;
  p->nOrient = orientation;
  p->nRotated = rotated;
  p->wCharSet = charSet;
  p->bExtSet = extSet;
  p->bExtSet2 = 0;
  // A line counts as vertical only in orientation 1 or 3 and when it has not been rotated already.
  p->bVertical = rotated == 0 && (orientation == 1 || orientation == 3) ? 1 : 0;
  p->nBlock = GetLineInfo(p.get());
  const int32_t n = p->nBlock;
  p->pRecog = records.data();
  p->pState = reinterpret_cast<uint16_t*>(words.data());
  p->pPath = words.data() + 6 * n;
  p->pOut = words.data() + 7 * n;
  // Records start rejected: one never classified reads as unreadable, not
  // as a perfect match.
  for (RECT_RECOG_RESULT& r : records) {
    SetEmpty(&r.result);
    // This is the cost for distance 0xFFFF under the rule that the part beyond 2000 counts double,
    // 2 * d - 2000, giving 129070.
    r.lCost = 2 * 0xFFFF - 2000;
  }
  int32_t i = 0;
  // Fills the single-block records, indexes 0 to n - 1. This has to precede MergeLineBlock, which
  // may already recognize some of them.
  for (_BNODE* c = line->child; c != nullptr; c = c->next) records[i++].rect = c->rect;
  Trace("line: %d blocks, width %.1f/%.1f, height %.1f/%.1f, gap %.1f/%.1f, orientation %d", n, p->sfWidth.cx,
        p->sfWidth.cy, p->sfHeight.cx, p->sfHeight.cy, p->sfGap.cx, p->sfGap.cy, orientation);
  MergeLineBlock(p.get());
  RecogLineBlock(p.get());
  if ((stagesOff & kStagePostProcess) == 0) {
    PostProcess(p.get());
    if (TraceOn()) Trace("post-process:%s", PathText(p.get()).c_str());
  }
  if ((stagesOff & kStageFinalCheck) == 0 && FinalCheckWanted()) FinalCheck(p.get());
  else Trace("final check: off");
  if ((stagesOff & kStageUnderstand) == 0) Understand(p.get());
  DumpResult(p.get());
}

}  // namespace kanjirec
