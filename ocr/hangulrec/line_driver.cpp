// The line driver of the Korean recognizer: measures the blocks of a line
// node, recognizes slots (runs of one to six blocks), recognizes the chosen
// path, writes the final order back into the character nodes and corrects
// punctuation on them.

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace hangulrec {

using pixeltools::_BNODE;
using pixeltools::_MYRECT;

int32_t BoxW(const _MYRECT& r) { return r.right - r.left + 1; }
// Accepts top and bottom in either order. Both edges belong to the box, so top 39 and bottom 0
// give 40.
int32_t BoxH(const _MYRECT& r) { return std::abs(r.top - r.bottom) + 1; }

// Works in the line's frame, where y grows upward: the enclosing top is the larger value and the
// bottom the smaller. The remaining fields come from a.
_MYRECT Union(const _MYRECT& a, const _MYRECT& b) {
  _MYRECT u = a;
  u.left = std::min(a.left, b.left);
  u.right = std::max(a.right, b.right);
  u.top = std::max(a.top, b.top);
  u.bottom = std::min(a.bottom, b.bottom);
  return u;
}

bool IsKsc(uint16_t code) { return code >= 256; }
bool IsQuote(uint16_t c) {
  return c == kLeftSingleQuote || c == kRightSingleQuote || c == kLeftDoubleQuote || c == kRightDoubleQuote;
}
bool IsVerticalStroke(uint16_t c) { return c == 0x31 || c == 0x49 || c == 0x6C || c == 0x7C; }
uint16_t FirstCode(const RECT_RECOG_RESULT& r) { return r.result.wCount > 0 ? r.result.wCodes[0] : 0; }

// Leaves wCount at 0, so FirstCode gives 0 and DumpNode marks the node as rejected; the distance
// 0xFFFF keeps the empty result from passing as a good match.
void SetRejected(_RECOGRESULT* r) {
  std::memset(r, 0, sizeof *r);
  r->wDistances[0] = 0xFFFF;
  r->dwReject = 1;
}

// Moves code to rank 0, or adds it there, and shifts the entries ahead of its old rank down by
// one. The new first takes the distance of the old first, not its own: A, B, C at 100, 200, 300
// with C put in front become C, A, B at 100, 100, 200. In a full list of ten, a new code pushes
// the last one out.
void PutInFront(_RECOGRESULT* r, uint16_t code) {
  const int32_t count = std::min<int32_t>(r->wCount, 10);
  const uint16_t firstDistance = count > 0 ? r->wDistances[0] : 0;
  int32_t at = -1;
  for (int32_t i = 0; i < count; ++i)
    if (r->wCodes[i] == code) at = i;
  if (at < 0) {
    at = std::min(count, 9);
    r->wCount = static_cast<uint16_t>(std::min(count + 1, 10));
  }
  for (int32_t i = at; i > 0; --i) {
    r->wCodes[i] = r->wCodes[i - 1];
    r->wSecond[i] = r->wSecond[i - 1];
    r->wDistances[i] = r->wDistances[i - 1];
  }
  r->wCodes[0] = code;
  r->wSecond[0] = 0;
  r->wDistances[0] = firstDistance;
}

// A code already ranked at place or better stays where it is; one ranked lower trades places with
// the entry there, codes only, so the distances stay with their ranks. A place outside 0 to 9
// changes nothing.
void InsertCand(_RECOGRESULT* r, uint16_t code, int16_t place) {
  if (place < 0 || place > 9) return;
  const int32_t count = std::min<int32_t>(r->wCount, 10);
  for (int32_t i = 0; i < count; ++i)
    if (r->wCodes[i] == code) {
      if (i > place) std::swap(r->wCodes[i], r->wCodes[place]);
      return;
    }
  for (int32_t i = std::min(count, 9); i > place; --i) {
    r->wCodes[i] = r->wCodes[i - 1];
    r->wSecond[i] = r->wSecond[i - 1];
    r->wDistances[i] = r->wDistances[i - 1];
  }
  r->wCodes[place] = code;
  r->wCount = static_cast<uint16_t>(std::min(count + 1, 10));
}

bool isEng(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ChiNum(uint16_t c) {
  // 一 二 三 四 五 六 七 八 九
  static constexpr uint16_t kNumerals[9] = {0xE9EC, 0xA3EC, 0xB2DF, 0xCCDE, 0xE9E7, 0xBFD7, 0xD2F6, 0xA2F8, 0xFACE};
  return std::find(std::begin(kNumerals), std::end(kNumerals), c) != std::end(kNumerals);
}

// Hands out pointers into the arrays of this object and copies only the plain numbers, so the view
// holds only while those arrays are neither refilled nor resized.
cjkcore::SPathLine ParamStruct::PathLine() const {
  cjkcore::SPathLine line;
  line.n = n;
  line.sizes = sizes.data();
  line.gaps = gaps.data();
  line.shapes = shapes.data();
  line.records = pRecog;
  line.states = pState;
  line.orientation = nOrient;
  line.groupMark = pLine != nullptr && pLine->parent != nullptr ? pLine->parent->dwCustom : 0;
  return line;
}

// No previous code is passed, so a run's result does not depend on the neighbour a trial path
// gives it. The cost is adjusted, which makes runs comparable.
int32_t CKoreanPath::RecogRecord(int32_t index, int32_t size) {
  return RecogBlock(p_, &p_->pRecog[index], size, 0, 1, 0);
}
int32_t CKoreanPath::CodeType(uint16_t code) const { return GetType(code); }

// Fills sizes, gaps and shapes with one entry per block in list order, then derives two estimates
// each of width, height and gap. MergeLineBlock groups the line once with the cx values and, if
// there are any, once with the cy values.
int32_t GetLineInfo(ParamStruct* p) {
  std::vector<int16_t> widths, heights;
  int32_t n = 0;
  for (_BNODE* c = p->pLine->child; c != nullptr && n < kMaxBlocks; c = c->next, ++n) {
    const int32_t w = BoxW(c->rect), h = BoxH(c->rect);
    p->sizes.push_back({w, h});
    // The averages work on 16-bit values; clamping keeps an extreme box from wrapping to the
    // opposite sign.
    widths.push_back(static_cast<int16_t>(std::clamp(w, -32768, 32767)));
    heights.push_back(static_cast<int16_t>(std::clamp(h, -32768, 32767)));
    // Counts the empty columns between two boxes: a right edge at 10 and a next left edge at 14
    // give 3. Overlapping boxes give a negative gap.
    p->gaps.push_back(c->next != nullptr ? static_cast<int16_t>(c->next->rect.left - c->rect.right - 1) : 0);
    uint16_t shape = 0;
    // Tests the aspect ratios 2.5 and 1.5 in whole numbers, the extreme one first. A box 10 wide
    // and 25 high gives 50 >= 50 and is 1, one of 10 by 16 is 2, and a nearly square one stays 0.
    if (2 * h >= 5 * w) shape = 1;
    else if (2 * h >= 3 * w) shape = 2;
    else if (2 * w >= 5 * h) shape = 16;
    else if (2 * w >= 3 * h) shape = 32;
    const _BNODE* ref = p->nRotated == 1 ? c->next : c->prev;
    if (ref != nullptr) {
      const int32_t q = BoxH(ref->rect) / 4;
      // Marks a block that lies inside the height of its neighbour, clear of both ends by a
      // quarter. Beside a neighbour from 0 to 39, q is 10, so the bottom must be above 10 and the
      // top below 29.
      if (c->rect.bottom > ref->rect.bottom + q && c->rect.top < ref->rect.top - q) shape |= 0x100;
    }
    p->shapes.push_back(shape);
  }
  cjkcore::GetAvg(widths.data(), n, p->sfWidth.cx, p->sfWidth.cy, 0);
  cjkcore::GetAvg(heights.data(), n, p->sfHeight.cx, p->sfHeight.cy, 0);
  // Only the n - 1 real gaps count; the 0 stored for the last block would distort the average.
  cjkcore::GetAvg(p->gaps.data(), std::max(n - 1, 0), p->sfGap.cx, p->sfGap.cy, 1);
  return n;
}

namespace {

// MyRecognition: the byte image of the turned crop, the favoured pairs of
// the previous code, and the classifier (or the test seam).
bool MyRecognition(ParamStruct* p, const _BITMAPPTR& turned, const _MYRECT& lineBox, CharInfo& info,
                   _RECOGRESULT& result, uint16_t previous) {
  // The image to classify comes from this local object, so info.pImage is of use only until the
  // function returns.
  _NORMALIZE normalize(turned);
  const _MYRECT box{0, static_cast<int16_t>(cjkcore::BitmapHeight(turned.header) - 1),
                    static_cast<int16_t>(cjkcore::BitmapWidth(turned.header) - 1), 0, 0};
  if (!normalize.DoNormalize(box)) return false;
  info.width = static_cast<int16_t>(BoxW(box));
  info.height = static_cast<int16_t>(BoxH(box));
  info.pImage = normalize.Image();
  uint8_t favoured[2 * kMaxFavoured + 1] = {};
  const uint8_t* list = nullptr;
  if (previous != 0 && (info.wCharType & 0x0F00) == 0) {
    const int32_t seq = ChinaCodeToSeq(previous);
    const uint8_t* phrases = GetForeBackWords(previous);
    // Entry seq + 1 is read as well, as the end of the list, so the last offset cannot serve as a
    // start.
    if (seq >= 0 && seq < kPhraseOffsets - 1 && phrases != nullptr) {
      uint32_t from = 0, to = 0;
      std::memcpy(&from, phrases + 4 * seq, 4);
      std::memcpy(&to, phrases + 4 * (seq + 1), 4);
      // Offsets in descending order give an empty list, a long list is cut to the buffer, and
      // clearing the low bit keeps whole pairs, so 7 bytes become 6. The extra byte of the buffer
      // holds the terminator.
      const uint32_t bytes = std::min<uint32_t>(to > from ? to - from : 0, 2 * kMaxFavoured) & ~1u;
      std::memcpy(favoured, phrases + from, bytes);
      favoured[bytes] = 0;
      list = favoured;
    }
  }
  // The seam gets the box in the line's frame, not the one of the turned crop.
  if (p->classify) return p->classify(lineBox, info, result, list);
  return RecogCharKSC(&info, &result, list) == 0;
}

// A bare stroke (h at least 4w) fills the normalised image whatever its
// curvature, so the bracket and angle classes and the vertical strokes
// match it about equally; the model ranks the brackets first by a few
// points. When a vertical stroke is that close, it is taken: the stroke
// rules (a syllable completed by its vowel stroke, 이 from o and l) look
// for strokes, and a true bracket keeps its lead by far more.
void PreferStroke(_RECOGRESULT* r) {
  const uint16_t c = r->wCodes[0];
  if (c != 0x28 && c != 0x29 && c != 0x3C && c != 0x3E) return;
  // The margin is counted from the first candidate: with a bracket at 900, a stroke at up to 1050
  // is taken. The best ranked stroke within it wins.
  for (int32_t i = 1; i < std::min<int32_t>(r->wCount, 10); ++i)
    if (IsVerticalStroke(r->wCodes[i]) && r->wDistances[i] <= r->wDistances[0] + 150) {
      // The stroke moves up with its own distance.
      std::rotate(r->wCodes, r->wCodes + i, r->wCodes + i + 1);
      // Turning all three arrays by the same amount keeps each code with its values. The list need
      // not be sorted by distance afterwards.
      std::rotate(r->wSecond, r->wSecond + i, r->wSecond + i + 1);
      std::rotate(r->wDistances, r->wDistances + i, r->wDistances + i + 1);
      return;
    }
}

}  // namespace

// Reads one slot from its box and overwrites the result and cost in r. With adjust 0 it stops
// after the codes and sets the cost to 0. It does not touch pState, so callers that want the
// result reused must mark the slot themselves.
int32_t RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* r, int32_t size, uint16_t previous, int32_t adjust,
                   int32_t dropTall) {
  _MYRECT box = r->rect;
  // Only the copy is converted; r->rect stays in the line's frame, which the cost below and
  // DumpNode rely on.
  if (p->nRotated == 1)
    deRotationRECT_OCRKSC(static_cast<int16_t>(cjkcore::BitmapHeight(p->image.header)),
                          static_cast<int16_t>(cjkcore::BitmapWidth(p->image.header)), box, 1);
  // A slot that cannot be read holds no character: rejected, and the
  // dearest choice of every comparison.
  SetRejected(&r->result);
  r->lCost = kNoCharacterCost;
  _BITMAPPTR turned{};
  if (RotateImage_OCRKSC(p->image, box, p->nOrient, turned) < 0) return r->lCost;
  const int32_t w = cjkcore::BitmapWidth(turned.header), h = cjkcore::BitmapHeight(turned.header);
  _CHARINFO shape{};
  shape.Determine_wCharType(static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                            static_cast<uint16_t>(std::clamp(size, 0, 65535)));
  CharInfo info{};
  info.wFlag = static_cast<uint16_t>(p->wCharSet & 0xFF);
  info.wHanja = p->bHanja;
  info.wMergeTest = 0;
  // Clearing the type 0x200 also lets MyRecognition look up the favoured pairs, which it does only
  // when no bit of 0x0F00 is set.
  info.wCharType = dropTall != 0 && shape.wCharType == 0x200 ? 0 : shape.wCharType;
  _RECOGRESULT result{};
  const bool read = MyRecognition(p, turned, r->rect, info, result, previous);
  // Released before the result is examined, so the returns below need no cleanup of their own.
  cjkcore::FreeBitmap(turned);
  if (!read || result.wCount == 0) return r->lCost;
  r->result = result;
  r->result.wCount = std::min<uint16_t>(result.wCount, 10);
  if ((shape.wCharType & 0xF00) == 0xA00) PreferStroke(&r->result);
  if (adjust == 0) {
    r->lCost = 0;
    return 0;
  }
  const uint16_t c = r->result.wCodes[0];
  // A slot of the unrotated frame may come with its sides swapped.
  const int32_t bw = std::abs(r->rect.right - r->rect.left) + 1, bh = BoxH(r->rect);
  // A two-byte character narrower than 0.7 of its height pays more the narrower it is: 20 by 40
  // adds 150 * 40 / 20 = 300. Single quotes are narrow by nature and exempt.
  const int32_t penalty = IsKsc(c) && c != kLeftSingleQuote && c != kRightSingleQuote && 10 * bw < 7 * bh ? 150 * bh / bw : 0;
  int32_t cost = r->result.wDistances[0] + penalty;
  // The discount can take the cost below zero: a colon at distance 500 costs -200.
  if (c == 0x3A) cost -= 700;
  if (c == 0x2B) cost += 150;
  // An apostrophe or comma higher than half the character size, such as 21 at size 40, is read as
  // the digit 1. The cost is already computed from the mark and does not change.
  if ((c == 0x27 || c == 0x2C) && 2 * bh > size) {
    _RECOGRESULT& res = r->result;
    int32_t at = -1;
    for (int32_t i = 1; i < res.wCount; ++i)
      if (res.wCodes[i] == 0x31) at = i;
    if (at > 0) {
      // Only the codes trade places, so the front distance remains that of the mark.
      std::swap(res.wCodes[0], res.wCodes[at]);
    } else {
      const int32_t count = res.wCount;
      for (int32_t i = std::min(count, 9); i > 0; --i) {
        res.wCodes[i] = res.wCodes[i - 1];
        res.wSecond[i] = res.wSecond[i - 1];
        res.wDistances[i] = res.wDistances[i - 1];
      }
      res.wCodes[0] = 0x31;
      res.wCount = static_cast<uint16_t>(std::min(count + 1, 10));
    }
  }
  // Beyond 1850 the excess counts twice, with no jump at the limit: 1851 becomes 1852 and 2000
  // becomes 2150.
  if (cost >= 1851) cost = 2 * cost - 1850;
  r->lCost = cost;
  return cost;
}

// State 2 or 3 means pRecog already holds a reading; it is kept even when size or previous differ
// from those it was made with.
void RecogSlot(ParamStruct* p, int32_t slot, int32_t size, uint16_t previous, int32_t dropTall) {
  if (p->pState[slot] >= 2) return;
  RecogBlock(p, &p->pRecog[slot], size, previous, 1, dropTall);
  p->pState[slot] = 2;
}

// Replaces entries i to j, both included, by count slots: with five entries, putting three slots
// in place of 1 and 2 leaves six. The removed slots keep their state, so from here on pOut, not
// the states, tells which slots make up the line.
void ReplaceEntries(ParamStruct* p, int32_t i, int32_t j, const int16_t* slots, int32_t count) {
  std::vector<int16_t> order(p->pOut, p->pOut + i);
  order.insert(order.end(), slots, slots + count);
  order.insert(order.end(), p->pOut + j + 1, p->pOut + p->nOut);
  // pOut has room for one entry per block, so whatever exceeds n is cut.
  const int32_t limit = std::min<int32_t>(static_cast<int32_t>(order.size()), p->n);
  std::copy(order.begin(), order.begin() + limit, p->pOut);
  p->nOut = limit;
  for (int32_t k = 0; k < count; ++k) p->pState[slots[k]] = 3;
}

// Reads the slots in path order so that each can use the code before it, then lists them in pOut.
// A slot number holds both start and length: with n = 5, slot 7 has 7 % 5 = 2 and 7 / 5 = 1, a run
// of two blocks beginning at block 2.
void RecogLineBlock(ParamStruct* p) {
  const int32_t n = p->n;
  const int32_t size = static_cast<int32_t>(p->fCharSize);
  uint16_t previous = 0;
  bool colonSeen = false;
  for (int32_t e = 0; e < p->nPath; ++e) {
    const int16_t slot = p->pPath[e];
    // Slots already read while two groupings were compared keep that reading, which was made
    // without a previous code.
    if (p->pState[slot] < 2) {
      RecogBlock(p, &p->pRecog[slot], size, IsKsc(previous) ? previous : 0, 1, IsKsc(previous) && slot >= n ? 1 : 0);
      p->pState[slot] = 2;
    }
    const RECT_RECOG_RESULT& r = p->pRecog[slot];
    // Only a good reading serves as context; a doubtful one resets it to 0.
    previous = r.result.wCount > 0 && r.result.wDistances[0] < kGoodDistance ? r.result.wCodes[0] : 0;
    // Only the first colon counts. PostProcess raises the character size for entries left of it to
    // the largest two-byte character found here, leaving out those of twice the character size or
    // more.
    if (!colonSeen && FirstCode(r) == 0x3A) {
      colonSeen = true;
      p->nColonPos = static_cast<int16_t>(slot % n);
      for (int32_t k = 0; k < e; ++k) {
        const RECT_RECOG_RESULT& before = p->pRecog[p->pPath[k]];
        const int32_t side = std::max(BoxW(before.rect), BoxH(before.rect));
        if (IsKsc(FirstCode(before)) && side < 2 * p->fCharSize && side > p->nColonRefSize)
          p->nColonRefSize = static_cast<uint16_t>(side);
      }
    }
  }
  // State 3 sets the chosen slots apart from those merely tried, and the collection below looks
  // for it.
  for (int32_t e = 0; e < p->nPath; ++e) p->pState[p->pPath[e]] = 3;
  if (TraceOn()) {
    // Each path slot as its first block and its number of blocks.
    std::string text;
    for (int32_t e = 0; e < p->nPath; ++e)
      text += (e > 0 ? " " : "") + std::to_string(p->pPath[e] % n) + "+" + std::to_string(p->pPath[e] / n + 1);
    Trace("path: %s", text.c_str());
  }
  p->nOut = 0;
  // Scanning by start block puts the entries in block order, and the break takes one run per start
  // block.
  for (int32_t s = 0; s < n; ++s)
    for (int32_t k = 0; k < 6; ++k)
      if (p->pState[k * n + s] == 3) {
        p->pOut[p->nOut++] = static_cast<int16_t>(k * n + s);
        break;
      }
  Trace("recognize: %d entries, size %.1f", p->nOut, p->fCharSize);
}

// Copies the four edges only, so the node's extra box field survives. Ranks past the count are
// zeroed, which leaves nothing of an earlier reading.
void DumpNode(const RECT_RECOG_RESULT& r, _BNODE* node) {
  node->rect.left = r.rect.left;
  node->rect.top = r.rect.top;
  node->rect.right = r.rect.right;
  node->rect.bottom = r.rect.bottom;
  const int32_t count = std::min<int32_t>(r.result.wCount, 10);
  node->wCandNum = static_cast<uint16_t>(count);
  for (int32_t i = 0; i < 10; ++i) {
    node->wCandCode[i] = i < count ? r.result.wCodes[i] : 0;
    node->wCandAux[i] = i < count ? r.result.wSecond[i] : 0;
    node->wCandScore[i] = i < count ? r.result.wDistances[i] : 0;
  }
  if (count == 0) node->wCandScore[0] = 0xFFFF;
  node->dwMark2 = count == 0 ? 1 : r.result.dwReject;
}

// Reuses the line's nodes in order, requests more after the last one if they run out, and gives
// the surplus back to the pool.
void DumpResult(ParamStruct* p) {
  _BNODE* node = p->pLine->child;
  _BNODE* last = nullptr;
  int32_t written = 0;
  for (; written < p->nOut; ++written) {
    const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[written]];
    if (node == nullptr) {
      node = cjkcore::RequestCharacter(p->pBlist, p->pLine, last, nullptr, r.rect);
      if (node == nullptr) break;  // the pool is exhausted: the list stays as written
    }
    DumpNode(r, node);
    last = node;
    node = node->next;
  }
  if (written == p->nOut)
    while (node != nullptr) {
      // The successor is read first, because a returned node belongs to the pool.
      _BNODE* next = node->next;
      cjkcore::ReturnCharacter(p->pBlist, node);
      node = next;
    }
  Trace("dump: %d characters", written);
}

uint16_t NodeCode(const _BNODE* node) { return node != nullptr && node->wCandNum > 0 ? node->wCandCode[0] : 0; }

namespace {

// The node's first code becomes code (moved up, or put in front).
void SetNodeCode(_BNODE* node, uint16_t code) {
  // The candidates pass through a _RECOGRESULT so that PutInFront can reorder them; the node's
  // first score therefore stays as it was.
  _RECOGRESULT r{};
  r.wCount = node->wCandNum;
  std::copy(node->wCandCode, node->wCandCode + 10, r.wCodes);
  std::copy(node->wCandAux, node->wCandAux + 10, r.wSecond);
  std::copy(node->wCandScore, node->wCandScore + 10, r.wDistances);
  PutInFront(&r, code);
  node->wCandNum = r.wCount;
  std::copy(r.wCodes, r.wCodes + 10, node->wCandCode);
  std::copy(r.wSecond, r.wSecond + 10, node->wCandAux);
  std::copy(r.wDistances, r.wDistances + 10, node->wCandScore);
}

int32_t RankOf(const _BNODE* node, uint16_t code) {
  for (int32_t i = 0; i < std::min<int32_t>(node->wCandNum, 10); ++i)
    if (node->wCandCode[i] == code) return i;
  // Lies beyond every real rank, so an absent code loses against a present one.
  return 99;
}

}  // namespace

// Corrects marks from their position and neighbours in one pass. previousCode is the corrected
// code of the node before, while the next node is still as read. At the line start previousCode is
// 0, which passes the tests for a code below 256.
void Understand(ParamStruct* p) {
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  uint16_t previousCode = 0;
  for (_BNODE* node = p->pLine->child; node != nullptr; node = node->next) {
    const uint16_t c = NodeCode(node);
    const int32_t h = BoxH(node->rect), w = BoxW(node->rect);
    const _BNODE* prev = node->prev;
    const _BNODE* next = node->next;
    uint16_t decided = 0;
    if (c == 0x4A && w > h) {
      decided = 0xD7B1;  // 그
    } else if ((c == 0x2C || c == 0x2E || c == 0x27 || c == kRightSingleQuote) && R > 2 * h) {
      const _MYRECT* ref = nullptr;
      // The reference must be at least half the character size high; the previous node is
      // preferred. Without one the mark stays as read.
      if (previousCode != 0 && prev != nullptr && 2 * BoxH(prev->rect) >= R) ref = &prev->rect;
      else if (next != nullptr && 2 * BoxH(next->rect) >= R) ref = &next->rect;
      if (ref != nullptr) {
        const int32_t middle = (ref->top + ref->bottom) / 2;
        // Asks whether the mark's top is nearer to the reference's middle than to its top. For a
        // reference from 40 down to 0 the middle is 20: a top at 12 is low (28 >= 8), one at 32 is
        // high (8 < 12). A tie counts as low.
        if (std::abs(ref->top - node->rect.top) >= std::abs(node->rect.top - middle)) {
          if (c == 0x27 || c == kRightSingleQuote) decided = 0x2C;
        } else if (previousCode < 256 && (next == nullptr || NodeCode(next) < 256)) {
          decided = 0x27;
        } else {
          // If neither quote is a candidate, both rank 99 and the right one is taken.
          decided = RankOf(node, kLeftSingleQuote) < RankOf(node, kRightSingleQuote) ? kLeftSingleQuote : kRightSingleQuote;
        }
      }
    } else if (c == 0x22) {
      if (!(previousCode < 256 && next != nullptr && NodeCode(next) < 256)) decided = kRightDoubleQuote;
    } else if (c == 0x60 && R > 2 * h && prev != nullptr && 2 * BoxH(prev->rect) >= R) {
      const int32_t middle = (prev->rect.top + prev->rect.bottom) / 2;
      // A backtick is judged by its bottom edge: nearer to the previous node's bottom than to its
      // middle, it becomes a comma.
      if (std::abs(node->rect.bottom - prev->rect.bottom) < std::abs(node->rect.bottom - middle)) decided = 0x2C;
    } else if (c == 0x7D) {
      decided = 0x29;
    }
    if (decided != 0 && decided != c) SetNodeCode(node, decided);
    previousCode = decided != 0 ? decided : c;
  }
}

// Returns 1 when p is ready, 0 when there is nothing to read, 2 when the line is too long and its
// nodes are already marked unread, and -1 when memory runs out. p keeps raw pointers into the
// vectors of this object, so they must not be resized while p is in use.
int32_t SLineCall::Open(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, _BNODE* line, int32_t orientation,
                        int32_t rotated, uint16_t charSet, uint8_t hanja, const ClassifyFn& classify,
                        const SSharedRules* shared) {
  if (blocks == nullptr || line == nullptr || !cjkcore::IsLineBitmap(image)) return 0;
  int32_t children = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++children;
  if (children == 0) return 0;
  if (children > kMaxBlocks) {
    // Beyond the reader's arrays: the blocks keep their nodes and boxes,
    // unread.
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      RECT_RECOG_RESULT r{};
      r.rect = c->rect;
      SetRejected(&r.result);
      DumpNode(r, c);
    }
    std::fprintf(stderr, "hangulrec: a line of %d blocks is over %d, left unread\n", children, kMaxBlocks);
    return 2;
  }
  try {
    // Six levels of one slot per block: a run of count blocks from first lies at (count - 1) * n +
    // first, so the single blocks come first.
    slots.assign(static_cast<size_t>(6) * children, RECT_RECOG_RESULT{});
    states.assign(static_cast<size_t>(6) * children, 0);
    path.assign(children, 0);
    order.assign(children, 0);
    // Reserved inside the try, so that GetLineInfo can append to these three without asking for
    // memory.
    p.sizes.reserve(children), p.gaps.reserve(children), p.shapes.reserve(children);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  p.classify = classify;
  p.shared = shared;
  p.pLine = line;
  p.pBlist = blocks;
  p.image = image;
  p.nOrient = orientation;
  p.nRotated = rotated;
  p.wCharSet = charSet;
  p.bHanja = hanja;
  p.n = GetLineInfo(&p);
  p.pRecog = slots.data();
  p.pState = states.data();
  p.pPath = path.data();
  p.pOut = order.data();
  for (RECT_RECOG_RESULT& r : slots) SetRejected(&r.result);
  int32_t i = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) slots[i++].rect = c->rect;
  Trace("line: %d blocks, width %.1f/%.1f, height %.1f/%.1f, gap %.1f/%.1f, orientation %d", p.n, p.sfWidth.cx,
        p.sfWidth.cy, p.sfHeight.cx, p.sfHeight.cy, p.sfGap.cx, p.sfGap.cy, orientation);
  return 1;
}

// The order of the steps is binding: the grouping fills pPath, RecogLineBlock turns it into pOut,
// DumpResult writes pOut to the nodes, and Understand works on the nodes alone. A failed grouping
// returns before the nodes are written.
void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, _BNODE* line, int32_t orientation, int32_t rotated,
              uint16_t charSet, uint8_t hanja, const ClassifyFn& classify, const SSharedRules* shared) {
  std::unique_ptr<SLineCall> call(new (std::nothrow) SLineCall);
  if (!call || call->Open(image, blocks, line, orientation, rotated, charSet, hanja, classify, shared) != 1) return;
  ParamStruct* p = &call->p;
  if (MergeLineBlock(p) == 0) {
    Trace("merge: out of memory, line left as it was");
    return;
  }
  RecogLineBlock(p);
  PostProcess(p);
  FinalCheck(p);
  DumpResult(p);
  CutConnectChar(p);
  Understand(p);
}

}  // namespace hangulrec

// The empty ClassifyFn makes MyRecognition use the built-in classifier; extSet is passed on as the
// hanja setting.
extern "C" __attribute__((visibility("default"))) void RecogLineKSC(const uint8_t* header, const uint8_t* palette,
                                                                     uint8_t* bits, pixeltools::_BLIST* blocks,
                                                                     pixeltools::_BNODE* line, int32_t orientation,
                                                                     int32_t rotated, uint16_t charSet, uint8_t extSet) {
  hangulrec::ReadLine(_BITMAPPTR{header, palette, bits}, blocks, line, orientation, rotated, charSet, extSet,
                      hangulrec::ClassifyFn(), &hangulrec::SharedRules());
}
