// The line driver of the Chinese recognizer: measures the character blocks
// of a line node, chooses their first segmentation, recognizes it, runs the
// final check and writes the characters back into the block tree.

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hanzirec/classifier.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace hanzirec {

namespace {

using pixeltools::_BNODE;

void SetEmpty(_RECOGRESULT* r) {
  *r = _RECOGRESULT{};
  r->wDistances[0] = 0xFFFF;
  r->dwReject = 1;
}

void WriteNode(_BNODE* node, const _RECOGRESULT& r) {
  const int32_t count = std::min<int32_t>(r.wCount, 10);
  node->wCandNum = static_cast<uint16_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    node->wCandCode[i] = r.wCodes[i];
    node->wCandAux[i] = r.wSecond[i];
    node->wCandScore[i] = r.wDistances[i];
  }
  // An empty result is written rejected.
  if (count == 0) node->wCandScore[0] = 0xFFFF;
  node->dwMark2 = count == 0 ? 1 : r.dwReject;
}

// One of the two first paths MergeLineBlock weighs: its records in line
// order and the character size it is recognized at.
struct SCandidatePath {
  const int16_t* records;
  int32_t count;
  int32_t size;
  size_t next = 0;  // the first record not yet weighed
};

// The cost of the records of a path that start before block end, from
// where the last call stopped: blocks x cost of each, recognized on demand.
// Whether that stretch is the single record same (then nothing is weighed).
int64_t WeighUpTo(ParamStruct* p, SCandidatePath* c, int32_t end, int16_t* single) {
  const size_t from = c->next;
  while (c->next < static_cast<size_t>(c->count) && c->records[c->next] % p->nBlock < end) ++c->next;
  *single = c->next == from + 1 ? c->records[from] : int16_t{-1};
  int64_t sum = 0;
  for (size_t i = from; i < c->next; ++i) {
    const int16_t record = c->records[i];
    if (p->pState[record] < 2) {
      RecogBlock(p, &p->pRecog[record], c->size, 0, 1);
      p->pState[record] = 2;
    }
    sum += static_cast<int64_t>(record / p->nBlock + 1) * p->pRecog[record].lCost;
  }
  return sum;
}

// Whether path b reads the line better than path a: the line is cut at the
// blocks where both start an entry; a stretch where they differ goes to the
// cheaper one, and the weighing stops once one leads by two stretches.
bool SecondPathWins(ParamStruct* p, SCandidatePath a, SCandidatePath b, int32_t* winsA, int32_t* winsB) {
  const int32_t n = p->nBlock;
  std::vector<uint8_t> starts(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 0; i < a.count; ++i) starts[a.records[i] % n] |= 1;
  for (int32_t i = 0; i < b.count; ++i) starts[b.records[i] % n] |= 2;
  starts[n] = 3;
  *winsA = *winsB = 0;
  for (int32_t cut = 1; cut <= n && std::abs(*winsA - *winsB) <= 1; ++cut) {
    if (starts[cut] != 3) continue;
    int16_t singleA = -1, singleB = -1;
    const int64_t costA = WeighUpTo(p, &a, cut, &singleA);
    if (singleA >= 0 && b.next < static_cast<size_t>(b.count) && b.records[b.next] == singleA) {
      ++b.next;  // the same record in both: nothing to weigh
      continue;
    }
    const int64_t costB = WeighUpTo(p, &b, cut, &singleB);
    ++*(costA < costB ? winsA : winsB);
  }
  return *winsB > *winsA;
}

// The line's four arrays, released together.
struct SLineArrays {
  std::vector<RECT_RECOG_RESULT> records;
  std::vector<uint16_t> states;
  std::vector<int16_t> path, out;
  void Release() {
    std::vector<RECT_RECOG_RESULT>().swap(records);
    std::vector<uint16_t>().swap(states);
    std::vector<int16_t>().swap(path);
    std::vector<int16_t>().swap(out);
  }
};
SLineArrays* g_arrays = nullptr;  // the arrays of the line being read

uint16_t PositionFlags(const pixeltools::_MYRECT& box, const pixeltools::_MYRECT& ref, uint16_t high, uint16_t middle,
                       uint16_t low) {
  const int32_t h = BoxHeight(ref), t = h / 3, q = h / 4;
  const int32_t top = std::max(box.top, box.bottom), bottom = std::min(box.top, box.bottom);
  const int32_t refTop = std::max(ref.top, ref.bottom), refBottom = std::min(ref.top, ref.bottom);
  uint16_t flags = 0;
  if (bottom > refTop - t) flags |= high;
  else if (top < refBottom + t) flags |= low;
  if (bottom > refBottom + q && top < refTop - q) flags |= middle;
  return flags;
}

}  // namespace

int16_t GetLineInfo(ParamStruct* p) {
  std::vector<int16_t> widths, heights, gaps;
  std::vector<_BNODE*> nodes;
  for (_BNODE* c = p->pLine->child; c != nullptr && nodes.size() < static_cast<size_t>(kMaxBlocks); c = c->next)
    nodes.push_back(c);
  const int16_t n = static_cast<int16_t>(nodes.size());
  for (int16_t i = 0; i < n; ++i) {
    const pixeltools::_MYRECT& box = nodes[i]->rect;
    const int32_t w = BoxWidth(box), h = BoxHeight(box);
    p->pBlkSize[i] = {w, h};
    widths.push_back(static_cast<int16_t>(w));
    heights.push_back(static_cast<int16_t>(h));
    p->pBlkGap[i] = 0;
    if (i + 1 < n) {
      p->pBlkGap[i] = static_cast<int16_t>(nodes[i + 1]->rect.left - box.right - 1);
      gaps.push_back(p->pBlkGap[i]);
    }
    uint16_t shape = 0;
    if (h >= 4 * w) shape = 1;
    else if (2 * h >= 5 * w) shape = 2;
    else if (2 * h >= 3 * w) shape = 4;
    else if (w >= 4 * h) shape = 16;
    else if (2 * w >= 5 * h) shape = 32;
    else if (2 * w >= 3 * h) shape = 64;
    // Against both neighbours; in a rotated line they trade places.
    const _BNODE* before = i > 0 ? nodes[i - 1] : nullptr;
    const _BNODE* after = i + 1 < n ? nodes[i + 1] : nullptr;
    if (p->nRotated == 1) std::swap(before, after);
    if (before != nullptr) shape |= PositionFlags(box, before->rect, 0x100, 0x200, 0x400);
    if (after != nullptr) shape |= PositionFlags(box, after->rect, 0x1000, 0x2000, 0x4000);
    p->pBlkShape[i] = shape;
  }
  GetAvg(widths.data(), p->pBlkShape, n, p->sfWidth.cx, p->sfWidth.cy, 0);
  GetAvg(heights.data(), p->pBlkShape, n, p->sfHeight.cx, p->sfHeight.cy, 1);
  GetAvg(gaps.data(), p->pBlkShape, static_cast<int16_t>(gaps.size()), p->sfGap.cx, p->sfGap.cy, 2);
  if (p->sfGap.cy >= 25 && n <= 9 && p->sfHeight.cx >= 50) p->sfGap = {p->sfGap.cy, 0};
  if (n < 7 && p->sfGap.cx > 30 && p->sfWidth.cy > p->sfWidth.cx && p->sfHeight.cy == 0)
    p->sfWidth = {p->sfWidth.cy, 0};
  return n;
}

int32_t MergeLineBlock(ParamStruct* p) {
  const int32_t n = p->nBlock;
  const cjkcore::SPathLine line = p->PathLine();
  const int16_t lengthA = hanzirec::SimpleMerge(line, p->sfWidth.cx, p->sfHeight.cx, p->sfGap.cx, p->pState, p->pPath);
  const float sizeA = std::max(p->sfWidth.cx, p->sfHeight.cx);
  if (p->sfGap.cy == 0 || p->sfWidth.cy == 0) {
    p->nPath = lengthA;
    p->fCharSize = sizeA;
    Trace("merge: one estimate, %d entries, size %.1f", lengthA, sizeA);
    return 1;
  }
  std::vector<uint16_t> scratchStates;
  std::vector<int16_t> pathB;
  try {
    if (p->failMergeScratch) throw std::bad_alloc();
    scratchStates.assign(static_cast<size_t>(6) * n, 0);
    pathB.assign(n, 0);
  } catch (const std::bad_alloc&) {
    // The line's arrays are released with the scratch: the driver stops.
    if (g_arrays != nullptr) g_arrays->Release();
    p->pRecog = nullptr;
    p->pState = nullptr;
    p->pPath = p->pOut = nullptr;
    Trace("merge: out of memory, line left as it was");
    return 0;
  }
  const float h = p->sfHeight.cy != 0 ? p->sfHeight.cy : p->sfHeight.cx;
  const int16_t lengthB = hanzirec::SimpleMerge(line, p->sfWidth.cy, h, p->sfGap.cy, scratchStates.data(), pathB.data());
  const float sizeB = std::max(p->sfWidth.cy, h);
  int32_t winsA = 0, winsB = 0;
  const bool second = SecondPathWins(p, {p->pPath, lengthA, static_cast<int32_t>(sizeA)},
                                     {pathB.data(), lengthB, static_cast<int32_t>(sizeB)}, &winsA, &winsB);
  if (second) {
    std::copy(pathB.begin(), pathB.begin() + lengthB, p->pPath);
    p->nPath = lengthB;
    p->fCharSize = sizeB;
  } else {
    p->nPath = lengthA;
    p->fCharSize = sizeA;
  }
  Trace("merge: two estimates, stretches won %d and %d; %d entries", winsA, winsB, p->nPath);
  return 1;
}

namespace {

// What the classifier gets as the character before entry e: the previous
// entry's first code when it is a hanzi read well.
uint16_t PreviousHanzi(const ParamStruct* p, int32_t e) {
  if (e == 0) return 0;
  const _RECOGRESULT& r = p->pRecog[p->pPath[e - 1]].result;
  return r.wCount > 0 && r.wDistances[0] < 2000 && r.wCodes[0] >= 0x100 ? r.wCodes[0] : 0;
}

// The line's first colon: its block, and the largest extent of the hanzi
// before it that are not twice the character size.
void NoteColon(ParamStruct* p, int32_t e) {
  const RECT_RECOG_RESULT& colon = p->pRecog[p->pPath[e]];
  if (p->nColonPos >= 0 || colon.result.wCount == 0 || colon.result.wCodes[0] != ':') return;
  p->nColonPos = static_cast<int16_t>(p->pPath[e] % p->nBlock);
  for (int32_t k = 0; k < e; ++k) {
    const RECT_RECOG_RESULT& r = p->pRecog[p->pPath[k]];
    if (r.result.wCount == 0 || r.result.wCodes[0] < 0x100) continue;
    const int32_t extent = std::max(BoxWidth(r.rect), BoxHeight(r.rect));
    if (extent < 2 * p->fCharSize) p->nColonRefSize = static_cast<uint16_t>(std::max<int32_t>(p->nColonRefSize, extent));
  }
}

}  // namespace

void RecogLineBlock(ParamStruct* p) {
  const int32_t size = static_cast<int32_t>(std::trunc(p->fCharSize));
  for (int32_t e = 0; e < p->nPath; ++e) {
    const int16_t index = p->pPath[e];
    if (p->pState[index] != 2) RecogBlock(p, &p->pRecog[index], size, PreviousHanzi(p, e), 1);
    NoteColon(p, e);
    p->pState[index] = 3;
  }
  // The path is in line order and its records are the only ones taken.
  std::copy(p->pPath, p->pPath + p->nPath, p->pOut);
  p->nOut = p->nPath;
  Trace("recognize: %d entries, size %.1f", p->nOut, p->fCharSize);
}

void DumpResult(ParamStruct* p) {
  std::vector<_BNODE*> nodes;
  for (_BNODE* c = p->pLine->child; c != nullptr; c = c->next) nodes.push_back(c);
  // No node is requested: every entry covers a block of its own, so there
  // are never more entries than children.
  if (static_cast<size_t>(p->nOut) > nodes.size()) {
    std::fprintf(stderr, "hanzirec: %d characters for %zu blocks: only %zu written\n", p->nOut, nodes.size(),
                 nodes.size());
    p->nOut = static_cast<int16_t>(nodes.size());
  }
  const int16_t x = static_cast<int16_t>(cjkcore::BitmapHeight(p->image.header));
  const int16_t y = static_cast<int16_t>(cjkcore::BitmapWidth(p->image.header));
  for (size_t j = 0; j < nodes.size(); ++j) {
    if (j >= static_cast<size_t>(p->nOut)) {
      cjkcore::ReturnCharacter(p->pBlist, nodes[j]);
      continue;
    }
    const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[j]];
    pixeltools::_MYRECT box = r.rect;
    if (p->nRotated == 1) deRotationRECT(x, y, box, 1);
    box.wRectExtra = nodes[j]->rect.wRectExtra;
    nodes[j]->rect = box;
    WriteNode(nodes[j], r.result);
  }
  Trace("dump: %d characters", p->nOut);
}

void RecogLine(const uint8_t* header, const uint8_t* palette, uint8_t* bits, pixeltools::_BLIST* blocks,
               pixeltools::_BNODE* line, int32_t orientation, int32_t rotated, uint16_t charSet, uint8_t extSet,
               uint8_t extSet2, uint8_t gb, uint8_t spare) {
  ReadLine(_BITMAPPTR{header, palette, bits}, blocks, line, orientation, rotated, charSet, extSet, extSet2, gb, spare,
           ClassifyFn());
}

void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
              int32_t rotated, uint16_t charSet, uint8_t extSet, uint8_t extSet2, uint8_t gb, uint8_t spare,
              const ClassifyFn& classify, bool failMergeScratch, uint32_t stagesOff) {
  if (blocks == nullptr || line == nullptr || !cjkcore::IsLineBitmap(image)) return;
  int32_t children = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++children;
  if (children == 0) return;
  if (children > kMaxBlocks) {
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      _RECOGRESULT empty;
      SetEmpty(&empty);
      WriteNode(c, empty);
    }
    Trace("line of %d blocks: over %d, left unread", children, kMaxBlocks);
    return;
  }
  std::unique_ptr<ParamStruct> p;
  SLineArrays arrays;
  try {
    p = std::make_unique<ParamStruct>();
    arrays.records.resize(static_cast<size_t>(6) * children);
    arrays.states.assign(static_cast<size_t>(6) * children, 0);
    arrays.path.assign(children, 0);
    arrays.out.assign(children, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The boxes of a turned line are measured in the turned frame; the tree
  // keeps its own until the dump.
  std::vector<pixeltools::_MYRECT> saved;
  if (rotated == 1) {
    const int16_t x = static_cast<int16_t>(cjkcore::BitmapWidth(image.header));
    const int16_t y = static_cast<int16_t>(cjkcore::BitmapHeight(image.header));
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      saved.push_back(c->rect);
      deRotationRECT(x, y, c->rect, 3);
    }
  }
  const auto restore = [&] {
    size_t i = 0;
    for (_BNODE* c = line->child; c != nullptr && i < saved.size(); c = c->next) c->rect = saved[i++];
  };
  p->classify = classify;
  p->failMergeScratch = failMergeScratch;
  p->pLine = line;
  p->pBlist = blocks;
  p->image = image;
  p->nOrient = orientation;
  p->nRotated = rotated;
  p->wCharSet = charSet;
  p->bExtSet = extSet;
  p->bExtSet2 = extSet2;
  p->bGB = gb;
  p->bSpare = spare;
  p->nBlock = GetLineInfo(p.get());
  const int32_t n = p->nBlock;
  p->pRecog = arrays.records.data();
  p->pState = arrays.states.data();
  p->pPath = arrays.path.data();
  p->pOut = arrays.out.data();
  for (RECT_RECOG_RESULT& r : arrays.records) {
    SetEmpty(&r.result);
    r.lCost = 0xFFFF;
  }
  int32_t i = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) arrays.records[i++].rect = c->rect;
  Trace("line: %d blocks, width %.1f/%.1f, height %.1f/%.1f, gap %.1f/%.1f, orientation %d, %s", n, p->sfWidth.cx,
        p->sfWidth.cy, p->sfHeight.cx, p->sfHeight.cy, p->sfGap.cx, p->sfGap.cy, orientation, gb ? "GB" : "Big5");
  g_arrays = &arrays;
  const int32_t merged = MergeLineBlock(p.get());
  g_arrays = nullptr;
  if (merged == 0) {
    restore();
    return;
  }
  RecogLineBlock(p.get());
  if ((stagesOff & kOffPostProcess) == 0) RunStep("PostProcess", PostProcess, p.get());
  if ((stagesOff & kOffFinalCheck) == 0) FinalCheck(p.get());
  if ((stagesOff & kOffUnderstand) == 0) RunStep("Understand", Understand, p.get());
  if (gb == 0 && (stagesOff & kOffPhraseCheck) == 0) RunStep("CheckByForePhrase", CheckByForePhrase, p.get());
  if (rotated == 1) restore();
  DumpResult(p.get());
}

}  // namespace hanzirec
