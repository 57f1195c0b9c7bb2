// Cutting touching Hangul syllables on the written character nodes: cut
// columns from the ink profiles of a node, the pieces re-solved with the
// covering search, and a second pass of node repairs (a stroke or dash
// joining its syllable, three dots, a boundary moved).

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace hangulrec {

namespace {

using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// Column profiles of a box: ink counts, and extent / highest / lowest ink
// row per column.
struct SProfile {
  // contour holds three blocks of W values back to back: extent, then highest, then lowest row.
  // GetCpArray and GetCutXArray reach them by offset from the same pointer, so size and order must
  // stay as they are.
  std::vector<uint16_t> counts, contour;
  int32_t W = 0, H = 0;
  bool Make(const _BITMAPPTR& image, const _MYRECT& box) {
    W = BoxW(box), H = BoxH(box);
    // Rows grow upward in these boxes, so top is the larger number. A box whose top lies under its
    // bottom is refused like one without width or height.
    if (W <= 0 || H <= 0 || box.top < box.bottom) return false;
    try {
      counts.assign(W, 0);
      contour.assign(static_cast<size_t>(3) * W, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    XY_Projection(image, box, counts.data(), false);
    Conture_Projection(image, box, contour.data());
    return true;
  }
};

// A box wholly inside the image, in order and not empty.
bool InImage(const ParamStruct* p, const _MYRECT& r) {
  // Clipping a copy and comparing all four edges turns down a box that sticks out of the image,
  // where clipping alone would go on with the part inside.
  _MYRECT in = r;
  return ClipToImage(p->image, in) && in.left == r.left && in.right == r.right && in.top == r.top &&
         in.bottom == r.bottom;
}

bool Small(const _MYRECT& r) { return BoxW(r) <= 9 && BoxH(r) <= 9; }
// Lower means a better reading. A node without candidates gets the largest value, so it passes
// every "badly read" threshold in this file.
uint16_t NodeDistance(const _BNODE* node) { return node->wCandNum > 0 ? node->wCandScore[0] : 0xFFFF; }
bool QuoteLike(uint16_t c) { return IsQuote(c) || c == 0x22 || c == 0x2C; }
// Number of columns two boxes share. It is 0 when one starts right after the other (a.right 10,
// b.left 11: 10 - 11 + 1) and negative when there are columns between them.
int32_t Overlap(const _MYRECT& a, const _MYRECT& b) { return std::min(a.right, b.right) - std::max(a.left, b.left) + 1; }

// Reads a box as one character and writes it into the node.
void Rewrite(ParamStruct* p, _BNODE* node, const _MYRECT& box) {
  RECT_RECOG_RESULT r{};
  r.rect = box;
  RecogBlock(p, &r, static_cast<int32_t>(p->fCharSize), 0, 1, 0);
  DumpNode(r, node);
}

}  // namespace

// Marks columns from..to of the box as places to cut. A 2 is a jump in the outline, which
// GetCutXArray takes as it stands when it meets it first; a 1 is a thin column, from which it
// picks the best of a stretch. Marks already set outside the tests' hits are kept, so callers
// clear the array between attempts or add marks of their own. Mode 0 may mark nothing; mode 1
// falls back to the thinnest columns or the middle.
void GetCpArray(const uint16_t* counts, const uint16_t* contour, int32_t from, int32_t to, const _MYRECT& box,
                uint8_t* marks, int32_t mode) {
  const int32_t W = BoxW(box), H = BoxH(box);
  from = std::max(from, 0);
  to = std::min(to, W - 1);
  if (from > to) return;
  const uint16_t* extent = contour;
  const uint16_t* high = contour + W;
  const uint16_t* low = contour + 2 * W;
  bool cut = false;
  for (int32_t c = from; c <= to; ++c) {
    // The last column has no right neighbour to compare with, and extent[c + 1] would read into
    // the next block of the contour.
    if (c + 1 >= W) continue;
    const int32_t delta = std::abs(extent[c] - extent[c + 1]);
    if (mode == 0) {
      // With H = 40, an extent that changes by 21 rows gives 84 > 80 and marks a jump. A thin
      // column needs at most 10 ink pixels, an extent under 14 and little white between them:
      // count 8 with extent 10 passes (4 < 8), with extent 12 it fails (8 < 8). A column without
      // ink fails too.
      if (4 * delta > 2 * H) marks[c] = 2;
      else if (4 * counts[c] <= H && 3 * extent[c] < H && 2 * std::abs(extent[c] - counts[c]) < counts[c]) marks[c] = 1;
    } else if (10 * delta > 3 * H || 10 * (std::abs(high[c] - high[c + 1]) + std::abs(low[c] - low[c + 1])) > 3 * H) {
      marks[c] = 2;
      cut = true;
    }
  }
  if (mode != 1) return;
  int32_t thinnest = from;
  for (int32_t c = from; c <= to; ++c)
    if (counts[c] < counts[thinnest]) thinnest = c;
  // At a quarter of the height or less, each column as thin as the thinnest is marked, unless it
  // is a jump already. Otherwise, if no jump was found either, the middle of the range is cut by
  // force, so mode 1 leaves at least one mark in a range that is not empty.
  if (4 * counts[thinnest] <= H) {
    for (int32_t c = from; c <= to; ++c)
      if (counts[c] == counts[thinnest] && marks[c] == 0) marks[c] = 1;
  } else if (!cut) {
    marks[(from + to) / 2] = 2;
  }
}

// Turns the marks into at most maxCuts image columns, in rising order, and returns how many.
// Candidates are gathered first, then sorted and thinned so that two cuts stay at least 4 columns
// apart.
int32_t GetCutXArray(const uint8_t* marks, const uint16_t* counts, const uint16_t* contour, const _MYRECT& box,
                     int16_t* cuts, int32_t maxCuts) {
  const int32_t W = BoxW(box), H = BoxH(box);
  const uint16_t* extent = contour;
  const uint16_t* high = contour + W;
  const uint16_t* low = contour + 2 * W;
  std::vector<int32_t> found;
  for (int32_t c = 0; c < W; ++c) {
    if (marks[c] == 0) continue;
    if (marks[c] == 2) {
      found.push_back(c);
      continue;
    }
    // A stretch that starts with a 1 runs on over any marks that follow, jumps included, and is
    // judged as one valley.
    int32_t end = c;
    while (end + 1 < W && marks[end + 1] != 0) ++end;
    int32_t thin = c, most = c;
    for (int32_t k = c; k <= end; ++k) {
      if (counts[k] < counts[thin]) thin = k;
      if (counts[k] > counts[most]) most = k;
    }
    if (thin != 0 && thin != W) found.push_back(thin);
    const int32_t spread = counts[most] - counts[thin], length = end - c + 1, middle = (c + end) / 2;
    // On a nearly level stretch the thickness says little about the right place, so both ends and
    // the middle are offered as well. Columns 10..20 with 6 ink pixels each and 5 at column 12
    // give 10, 12, 15 and 20; the thinning below leaves 12 and 20.
    if (length > 1 && spread <= 3) {
      found.insert(found.end(), {c, end, middle});
    } else if (length > 4 && spread >= 4) {
      // In a long uneven stretch the right half is searched for the place where the ink thickens
      // again or rises above the highest row of the thinnest column. The column just before it
      // becomes one more cut.
      for (int32_t k = middle; k < end; ++k)
        if (counts[k + 1] > counts[k] + 3 || (counts[k + 1] > counts[thin] + 3 && low[end] <= low[thin]) ||
            high[k + 1] < high[thin]) {
          found.push_back(k);
          break;
        }
    }
    c = end;
  }
  // Stretches add their columns out of order and may repeat one; the thinning below compares
  // neighbours and needs them sorted.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<int32_t> kept;
  for (int32_t c : found) {
    if (!kept.empty() && c - kept.back() < 4) {
      const int32_t earlier = kept.back();
      // Of two cuts less than 4 columns apart the thinner one stays, but a cut at a jump of half
      // the height or more is not moved: the outline marks that place more sharply than the ink
      // count does.
      const bool jump = earlier + 1 < W && 2 * std::abs(extent[earlier] - extent[earlier + 1]) >= H;
      if (counts[c] < counts[earlier] && !jump) kept.back() = c;
      continue;
    }
    kept.push_back(c);
  }
  int32_t n = 0;
  for (int32_t c : kept) {
    // When there are too many cuts the leftmost ones are kept.
    if (n >= maxCuts) break;
    cuts[n++] = static_cast<int16_t>(box.left + c);
  }
  return n;
}

// Splits the box of a node and returns the number of pieces written from left to right, or -1 when
// the profiles could not be made. The node itself is left unchanged. The first attempt is made for
// every node; the costlier ones follow when deep is set and the first left a single piece.
int32_t FindCutPoint(ParamStruct* p, _BNODE* node, _MYRECT* pieces, int32_t max, bool deep) {
  const _MYRECT box = node->rect;
  SProfile f;
  if (!f.Make(p->image, box)) return -1;
  const int32_t W = f.W, H = f.H, wK = p->nHangulWidth;
  std::vector<uint8_t> marks(W, 0);
  int16_t cuts[16];
  int32_t count = 0;
  // 1. A stroke standing at the left.
  int32_t start = 1;
  while (start < W / 2 && 4 * f.counts[start] <= 3 * H) ++start;
  // start is the first column of the left half with ink over more than three quarters of the
  // height, at least 31 of 40 rows. Marks are set from there to the middle, so nothing is cut to
  // the left of the stroke. Without such a column no mark is set and n becomes 0.
  if (start < W / 2) GetCpArray(f.counts.data(), f.contour.data(), start, W / 2 - 1, box, marks.data(), 0);
  int32_t n = GetCutXArray(marks.data(), f.counts.data(), f.contour.data(), box, cuts, 16);
  count = GetCutRect(p->image, box, cuts, n, pieces, max);
  if (count != 1 || !deep) return count;
  // 2. A component standing apart at a corner.
  if (10 * W < 14 * wK) {
    _BLOCK_HT list;
    EightCC(p->image, box, &list);
    for (SComponent* c = list.count >= 2 ? list.first : nullptr; c != nullptr; c = c->next) {
      int32_t kind = 0;
      // The component must touch the right or left edge and be narrower than about a third of the
      // box. Kind 1 lies in the lowest third at the right, kind 2 in the highest third at the
      // right, kind 3 in the highest third at the left.
      if (c->right == box.right && c->left > box.right - W / 3) {
        if (c->top < box.bottom + H / 3) kind = 1;
        else if (c->bottom > box.top - H / 3) kind = 2;
      } else if (c->left == box.left && c->right < box.left + W / 3 && c->bottom > box.top - H / 3) {
        kind = 3;
      }
      if (kind == 0) continue;
      const int32_t from = c->left - box.left, to = kind == 3 ? c->right - box.left : W - 1;
      // If a column of the component holds ink over half the height, other strokes stand above or
      // below it, and a vertical cut would tear them; the next component is tried.
      bool thick = false;
      for (int32_t k = from; k <= to && !thick; ++k) thick = 2 * f.counts[k] >= H;
      if (thick) continue;
      _MYRECT rest = box, part{c->left, c->top, c->right, c->bottom, box.wRectExtra};
      if (kind == 3) rest.left = static_cast<int16_t>(c->right + 1);
      else rest.right = static_cast<int16_t>(c->left - 1);
      if (rest.left > rest.right) break;
      Extract_Char(p->image, rest);
      if (rest.left > rest.right || rest.bottom > rest.top) break;
      // Refuses a part at the lower right that is no more than the bottom row of the box.
      if (kind == 1 && !(c->top > std::min(box.bottom, c->bottom))) break;
      // The part becomes a node of its own, so it has to end before the next node begins; kind 3
      // checks the same against the node before.
      if (kind != 3 && max > 1 && (node->next == nullptr || c->right < node->next->rect.left)) {
        pieces[0] = rest, pieces[1] = part;
        // Returning from inside the loop skips the release below it, so the list is freed here
        // first.
        FreeBlockList(&list);
        return 2;
      }
      if (kind == 3 && max > 1 && (node->prev == nullptr || c->left > node->prev->rect.right)) {
        pieces[0] = part, pieces[1] = rest;
        FreeBlockList(&list);
        return 2;
      }
      // The first component that passes the thickness test decides; later ones are not tried once
      // it has failed a check.
      break;
    }
    FreeBlockList(&list);
  }
  // 3. About two syllables wide.
  if (wK > 0 && wK < W && (W + wK / 2) / wK <= 2) {
    // Marks of the first attempt would add cuts near the left edge; this one looks at the middle
    // half of the box.
    std::fill(marks.begin(), marks.end(), 0);
    GetCpArray(f.counts.data(), f.contour.data(), W / 4, 3 * W / 4, box, marks.data(), 0);
    const _BNODE* nx = node->next;
    // A narrow, tall neighbour may be the rest of the second syllable. If box and neighbour
    // together are 1.8 to 2.2 syllables wide, their common middle is offered as the boundary. With
    // wK = 40, box.left = 100 and a right edge of 179, d is 79, 800 lies between 720 and 880, and
    // column 39 is marked. max keeps a jump already found there.
    if (nx != nullptr && 10 * BoxW(nx->rect) < 7 * wK && 2 * BoxH(nx->rect) > wK) {
      const int32_t d = nx->rect.right - box.left;
      if (10 * d + 10 > 18 * wK && 10 * d + 10 < 22 * wK && d / 2 < W) marks[d / 2] = std::max<uint8_t>(marks[d / 2], 1);
    }
    const _BNODE* pv = node->prev;
    // The same from the other side: d now starts at the left edge of the node before, so the
    // middle has to be brought back to a column of this box and may fall outside it.
    if (pv != nullptr && 10 * BoxW(pv->rect) < 7 * wK && 2 * BoxH(pv->rect) > wK) {
      const int32_t d = box.right - pv->rect.left, col = pv->rect.left + d / 2 - box.left;
      if (10 * d + 10 > 18 * wK && 10 * d + 10 < 22 * wK && col >= 0 && col < W)
        marks[col] = std::max<uint8_t>(marks[col], 1);
    }
    n = GetCutXArray(marks.data(), f.counts.data(), f.contour.data(), box, cuts, 16);
    // Wider than one and a half syllables, the node is cut even without a clear place: mode 1
    // forces a mark in the middle quarter.
    if (n == 0 && 10 * W > 15 * wK) {
      GetCpArray(f.counts.data(), f.contour.data(), 3 * W / 8, 5 * W / 8, box, marks.data(), 1);
      n = GetCutXArray(marks.data(), f.counts.data(), f.contour.data(), box, cuts, 16);
    }
    count = GetCutRect(p->image, box, cuts, n, pieces, max);
    if (n > 0) return count;
  }
  // 4. A narrow node between narrow neighbours that span two syllables.
  const _BNODE* pv = node->prev;
  const _BNODE* nx = node->next;
  // The middle column of the three nodes together is marked, on the assumption that the middle
  // node holds the end of one syllable and the start of the next.
  if (wK > W && pv != nullptr && nx != nullptr && 4 * BoxW(pv->rect) < 3 * wK && 2 * BoxW(nx->rect) < wK) {
    const int32_t span = nx->rect.right - pv->rect.left + 1;
    if (10 * span > 18 * wK && 10 * span < 22 * wK) {
      std::fill(marks.begin(), marks.end(), 0);
      GetCpArray(f.counts.data(), f.contour.data(), 3 * W / 8, 5 * W / 8, box, marks.data(), 0);
      const int32_t col = pv->rect.left + span / 2 - box.left;
      if (col >= 0 && col < W) marks[col] = std::max<uint8_t>(marks[col], 1);
      n = GetCutXArray(marks.data(), f.counts.data(), f.contour.data(), box, cuts, 16);
      count = GetCutRect(p->image, box, cuts, n, pieces, max);
    }
  }
  return count;
}

namespace {

// A line state whose level-0 slots are the pieces.
struct SLocal {
  // q points into slots and states below, so this object has to outlive the search, and a copy of
  // it would still point into the original's vectors.
  ParamStruct q;
  std::vector<RECT_RECOG_RESULT> slots;
  std::vector<uint16_t> states;
  bool Make(const ParamStruct* p, const std::vector<_MYRECT>& pieces) {
    const int32_t m = static_cast<int32_t>(pieces.size());
    try {
      // Slots 0 to m - 1 hold the single pieces; the others start with an empty box. The indices
      // BestPath returns address this array directly.
      slots.assign(static_cast<size_t>(6) * m, RECT_RECOG_RESULT{});
      states.assign(static_cast<size_t>(6) * m, 0);
      q.sizes.assign(m, cjkcore::SBlockSize{0, 0});
      q.gaps.assign(m, 0);
      q.shapes.assign(m, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Each slot starts as rejected, so that an entry not yet filled in does not pass for a
    // reading.
    for (RECT_RECOG_RESULT& r : slots) SetRejected(&r.result);
    for (int32_t i = 0; i < m; ++i) slots[i].rect = pieces[i];
    q.n = m;
    q.pRecog = slots.data();
    q.pState = states.data();
    // The pieces are read with the size, image and settings of the real line, so their results can
    // be compared with and copied into its nodes.
    q.fCharSize = p->fCharSize;
    q.image = p->image;
    q.pBlist = p->pBlist;
    q.pLine = p->pLine;
    q.nOrient = p->nOrient;
    q.nRotated = p->nRotated;
    q.wCharSet = p->wCharSet;
    q.bHanja = p->bHanja;
    q.classify = p->classify;
    return true;
  }
};

// Small pieces folded into their neighbours.
void FoldSmallPieces(const ParamStruct* p, std::vector<_MYRECT>* pieces) {
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  for (size_t i = 0; i < pieces->size() && pieces->size() > 2;) {
    _MYRECT& s = (*pieces)[i];
    if (!Small(s)) {
      ++i;
      continue;
    }
    if (i > 0) {
      _MYRECT& prev = (*pieces)[i - 1];
      // The piece must touch prev and keep the whole under 1.2 character sizes. The last test
      // keeps out a low mark just above the base line: with prev 40 rows high from row 0, a piece
      // on rows 4..8 stays apart (32 < 40), one on rows 4..12 is joined (48 >= 40).
      if (s.left <= prev.right + 1 && 2 * BoxH(prev) > R && 10 * BoxW(Union(prev, s)) < 12 * R &&
          TrueGapOfTwo(p->image, prev, s) == 0 &&
          (s.bottom - prev.bottom < 3 || 4 * (s.top - prev.bottom) >= BoxH(prev))) {
        prev = Union(prev, s);
        pieces->erase(pieces->begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    if (i + 1 < pieces->size()) {
      _MYRECT& next = (*pieces)[i + 1];
      if (next.left <= s.right + 1 && 10 * BoxW(Union(s, next)) < 12 * R && TrueGapOfTwo(p->image, s, next) < 1) {
        // next takes over the left edge and keeps its own rows, so a speck above or below does not
        // make the box taller.
        _MYRECT merged = next;
        merged.left = s.left;
        next = merged;
        pieces->erase(pieces->begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
}

// The nodes first..last get the runs' boxes and results; new nodes come
// before the node after the run, surplus ones go back. False when a node
// could not be had (the nodes written so far stay); else the last node.
_BNODE* WriteRun(ParamStruct* p, std::vector<_BNODE*>& run, const SLocal& local, const std::vector<int16_t>& runs) {
  // Taken before any node changes, since new nodes are linked between last and this one. Two nodes
  // re-cut into three keep their places for the first two results, and the third goes in before
  // after.
  _BNODE* after = run.back()->next;
  _BNODE* last = nullptr;
  for (size_t k = 0; k < runs.size(); ++k) {
    const RECT_RECOG_RESULT& r = local.slots[runs[k]];
    _BNODE* node = k < run.size() ? run[k] : cjkcore::RequestCharacter(p->pBlist, p->pLine, last, after, r.rect);
    if (node == nullptr) return nullptr;
    DumpNode(r, node);
    last = node;
  }
  for (size_t k = runs.size(); k < run.size(); ++k) cjkcore::ReturnCharacter(p->pBlist, run[k]);
  return last;
}

// The first pass; false when it had to stop.
bool CutRuns(ParamStruct* p) {
  const int32_t wK = p->nHangulWidth, hK = p->nHangulHeight;
  const int32_t halfW = wK / 2, w08 = 8 * wK / 10, halfH = hK / 2, h085 = 85 * hK / 100;
  for (_BNODE* node = p->pLine->child; node != nullptr; node = node->next) {
    const int32_t h = BoxH(node->rect), w = BoxW(node->rect);
    if (h <= halfH || !InImage(p, node->rect)) continue;
    const uint16_t d = NodeDistance(node);
    _BNODE* start = node;
    // A very bad reading brings in the node before as well. A merely doubtful one (1501 to 1849)
    // is looked at when it is wider than a syllable is high, and takes in the node before if that
    // one is narrow, overlaps it or the reading is worse than 1700.
    if (d > 1849) {
      if (node->prev != nullptr) start = node->prev;
    } else {
      if (w <= hK || d < 1501) continue;
      _BNODE* pv = node->prev;
      if (d > 1700 || (pv != nullptr && BoxH(pv->rect) > halfH &&
                       (10 * BoxW(pv->rect) < 7 * wK || Overlap(pv->rect, node->rect) >= 2)))
        if (pv != nullptr) start = pv;
    }
    std::vector<_BNODE*> run;
    bool firstExamined = true;
    // Walks to the left from start and puts each node in front, so the run stays in line order.
    for (_BNODE* x = start; x != nullptr; x = x->prev, firstExamined = false) {
      if (x != node) {
        const int32_t xw = BoxW(x->rect), xh = BoxH(x->rect);
        const bool gapWide = x->next != nullptr && x->next->rect.left - x->rect.right - 1 > halfW;
        // A node about as wide as a syllable ends the walk, because it is likely whole. It is let
        // through when it overlaps its right neighbour by two columns or more, or when it is no
        // wider than 0.8 syllables and is either the first looked at or not tall.
        const bool wideStop = xw > halfW && xw <= hK &&
                              !(xw <= wK && x->next != nullptr && Overlap(x->rect, x->next->rect) > 1) &&
                              (xw > w08 || (!firstExamined && xh > h085));
        if (Small(x->rect) || QuoteLike(NodeCode(x)) || gapWide || wideStop || !InImage(p, x->rect)) break;
      }
      run.insert(run.begin(), x);
      if (run.size() > 10) break;
    }
    // When the walk began at the node before, the node itself has not been added yet; it belongs
    // at the right end.
    if (std::find(run.begin(), run.end(), node) == run.end()) run.push_back(node);
    for (_BNODE* x = node->next; x != nullptr && run.size() <= 10; x = x->next) {
      const int32_t xw = BoxW(x->rect), xh = BoxH(x->rect);
      if (Small(x->rect) || QuoteLike(NodeCode(x)) || x->rect.left - x->prev->rect.right - 1 > halfW ||
          !InImage(p, x->rect) ||
          (NodeDistance(x) < kGoodDistance && xh <= 2 * xw && xw > w08 && xw <= hK))
        break;
      run.push_back(x);
    }
    if (run.size() > 10) continue;
    std::vector<_MYRECT> pieces;
    for (_BNODE* x : run) {
      _MYRECT cut[10];
      // The forced cuts are kept for nodes that are badly read, tall and nearly a syllable wide.
      const bool deep = NodeDistance(x) > 1699 && BoxH(x->rect) > halfH && BoxW(x->rect) > w08;
      const int32_t got = FindCutPoint(p, x, cut, 10, deep);
      // A failure here stops the whole pass, and the caller then leaves out the repairs too.
      if (got < 0) return false;
      for (int32_t k = 0; k < got && pieces.size() < 30; ++k) pieces.push_back(cut[k]);
    }
    if (TraceOn()) {
      std::string columns;
      for (const _MYRECT& piece : pieces) columns += " " + std::to_string(piece.left) + "-" + std::to_string(piece.right);
      Trace("cut: %zu nodes from column %d, pieces%s", run.size(), run.front()->rect.left, columns.c_str());
    }
    // As many pieces as nodes is taken to mean that nothing was cut. At 30 the list may have been
    // cut short, and writing it back could lose the end of the run.
    if (pieces.size() == run.size() || pieces.size() >= 30) continue;
    FoldSmallPieces(p, &pieces);
    if (pieces.size() < 2) continue;
    SLocal local;
    if (!local.Make(p, pieces)) return false;
    std::vector<int16_t> runs;
    if (BestPath(&local.q, static_cast<int32_t>(p->fCharSize), 0, static_cast<int16_t>(pieces.size() - 1), &runs) < 0)
      continue;
    // If the best path gives back the same column borders, the nodes keep the results they have.
    bool same = runs.size() == run.size();
    for (size_t k = 0; same && k < runs.size(); ++k)
      same = local.slots[runs[k]].rect.left == run[k]->rect.left && local.slots[runs[k]].rect.right == run[k]->rect.right;
    if (same) continue;
    Trace("cut: %zu nodes from column %d re-cut into %zu", run.size(), run.front()->rect.left, runs.size());
    node = WriteRun(p, run, local, runs);
    if (node == nullptr) return false;  // go on after the run
  }
  return true;
}

// Tries the repairs on each node in a fixed order. After a merge node is set to P, because the
// loop goes on through node->next and the merged node has been given back.
void RepairNodes(ParamStruct* p) {
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  const int32_t wK = p->nHangulWidth, hK = p->nHangulHeight;
  for (_BNODE* node = p->pLine->child; node != nullptr; node = node->next) {
    _BNODE* P = node->prev;
    _BNODE* Q = node->next;
    if (!InImage(p, node->rect)) continue;
    // A neighbour that reaches outside the image is treated as missing, since its box could not be
    // read again.
    if (P != nullptr && !InImage(p, P->rect)) P = nullptr;
    if (Q != nullptr && !InImage(p, Q->rect)) Q = nullptr;
    const uint16_t c = NodeCode(node);
    const _MYRECT& b = node->rect;
    const int32_t h = BoxH(b);
    const int32_t gap = P != nullptr ? b.left - P->rect.right - 1 : 0;
    // The node was read as I, 1, l, | or }, a single upright stroke. If it fits with P into 1.2
    // character sizes, it may be the vowel stem of P.
    if (P != nullptr && (c == 0x49 || c == 0x31 || c == 0x6C || c == 0x7C || c == 0x7D) &&
        10 * BoxW(Union(P->rect, b)) < 12 * R) {
      const uint16_t pc = NodeCode(P);
      const _MYRECT& a = P->rect;
      if (pc < 256) {
        // An o, O or 0 must lie within the rows of the stroke and be lower than 0.8 of it; a 7 may
        // also reach its ends. The joined box takes the rows of the stroke, the taller of the two.
        const bool inside = a.top < b.top && a.bottom > b.bottom + 2 && 10 * BoxH(a) < 8 * h;
        const bool inside7 = a.top <= b.top && a.bottom >= b.bottom && 10 * BoxH(a) < 8 * h;
        if (((pc == 0x6F || pc == 0x4F || pc == 0x30) && inside) || (pc == 0x37 && inside7)) {
          Rewrite(p, P, _MYRECT{a.left, b.top, b.right, b.bottom, a.wRectExtra});
          cjkcore::ReturnCharacter(p->pBlist, node);
          node = P;
          Trace("repair: stroke joined the character before it");
        }
      } else {
        uint16_t result = 0;
        // The first set is tried when fewer than 6 columns lie between the two, the second at any
        // distance the width test allows. The lookup works on swapped bytes, so the code is
        // swapped on the way in and out. The syllable is not read again.
        if (gap < 6) result = IsV1MergeSet(Swap(pc), V1MergeSet1, 74);
        if (result == 0) result = IsV1MergeSet(Swap(pc), V1MergeSet2, 89);
        if (result != 0) {
          P->wCandCode[0] = Swap(result);
          P->rect = Union(P->rect, b);
          cjkcore::ReturnCharacter(p->pBlist, node);
          node = P;
          Trace("repair: stroke completed the syllable before it");
        }
      }
      continue;
    }
    const auto insideP = [&](int32_t part) {
      // Keeps the mark clear of P's ends by 1/part of its height: with P on rows 0..39 and part 4,
      // the mark must lie within rows 11..28. A colon is taller and is allowed to within a tenth.
      const int32_t shrink = BoxH(P->rect) / part;
      return b.bottom > P->rect.bottom + shrink && b.top < P->rect.top - shrink;
    };
    if (P != nullptr && gap < 2 && (((c == 0x2D || c == 0x2E || c == 0x60) && insideP(4)) || (c == 0x3A && insideP(10)))) {
      Rewrite(p, P, Union(P->rect, b));
      cjkcore::ReturnCharacter(p->pBlist, node);
      node = P;
      Trace("repair: mark inside the character before it");
      continue;
    }
    if (P != nullptr && gap < 2 && IsKsc(NodeCode(P)) &&
        (c == 0x7B || c == 0x3C || ((c == 0x63 || c == 0x43) && NodeDistance(node) >= 1851))) {
      SProfile f;
      if (!f.Make(p->image, b)) return;
      // The first column after which the ink grows by more than 3 pixels is taken as the start of
      // the real character. What lies before it goes to P.
      for (int32_t k = 0; k + 1 < f.W; ++k)
        if (f.counts[k + 1] > f.counts[k] + 3) {
          // Both boxes are worked out before either node is rewritten, because b refers to the box
          // inside node.
          _MYRECT left = P->rect, right = b;
          left.right = static_cast<int16_t>(b.left + k);
          right.left = static_cast<int16_t>(b.left + k + 1);
          left = Union(left, _MYRECT{b.left, b.top, left.right, b.bottom, 0});
          Rewrite(p, P, left);
          Rewrite(p, node, right);
          Trace("repair: boundary moved to column %d", b.left + k);
          break;
        }
      continue;
    }
    if (c == 0x2E && Q != nullptr && Q->next != nullptr && NodeCode(Q) == 0x2E && NodeCode(Q->next) == 0x2E &&
        std::abs(Q->rect.bottom - b.bottom) <= 4 && std::abs(Q->next->rect.bottom - b.bottom) <= 4) {
      // Fetched before Q is given back, since it is reached through Q.
      _BNODE* third = Q->next;
      node->rect = Union(Union(b, Q->rect), third->rect);
      node->wCandNum = 1;
      node->wCandCode[0] = kEllipsis;
      node->dwMark2 = 0;
      cjkcore::ReturnCharacter(p->pBlist, Q);
      cjkcore::ReturnCharacter(p->pBlist, third);
      Trace("repair: three dots");
      continue;
    }
    const uint16_t minus = IsKsc(c) ? IsMinusMergeSet(Swap(c)) : 0;
    // The dash may be stuck to the front of the next syllable, so Q has to be wide, tall and right
    // beside this node.
    if (minus != 0 && Q != nullptr && 10 * BoxW(Q->rect) > 9 * wK && 2 * BoxH(Q->rect) > hK &&
        Q->rect.left - b.right - 1 < 2) {
      SProfile f;
      if (!f.Make(p->image, Q->rect)) return;
      std::vector<uint8_t> marks(f.W, 0);
      int16_t cuts[10];
      _MYRECT pieces[10];
      GetCpArray(f.counts.data(), f.contour.data(), 2, 3 * f.W / 8, Q->rect, marks.data(), 1);
      const int32_t n = GetCutXArray(marks.data(), f.counts.data(), f.contour.data(), Q->rect, cuts, 10);
      const int32_t m = GetCutRect(p->image, Q->rect, cuts, n, pieces, 10);
      // The box of this node grows by one piece at a time until it reads as the syllable the table
      // expects. Until then neither node is changed, so a failed attempt leaves no trace.
      for (int32_t k = 0; k < m; ++k) {
        const _MYRECT& piece = pieces[k];
        // A dash piece is small, at most 14 by 14, and lies above the lowest third and below the
        // top tenth of this node. The first piece that does not fit ends the search.
        if (BoxW(piece) > 14 || BoxH(piece) > 14 || piece.bottom <= b.bottom + h / 3 || piece.top > b.top - h / 10 ||
            (k == 0 && piece.left - b.right - 1 >= 2))
          break;
        RECT_RECOG_RESULT r{};
        r.rect = b;
        r.rect.right = piece.right;
        RecogBlock(p, &r, R, 0, 1, 0);
        if (FirstCode(r) == Swap(minus)) {
          DumpNode(r, node);
          _MYRECT rest = Q->rect;
          rest.left = static_cast<int16_t>(piece.right + 1);
          if (rest.left <= rest.right) Rewrite(p, Q, rest);
          Trace("repair: syllable and dash");
          break;
        }
      }
    }
  }
}

}  // namespace

// The thresholds of both passes are fractions of the syllable width, so a line without one is left
// alone. RepairNodes runs after CutRuns because it judges the nodes that pass has written.
void CutConnectChar(ParamStruct* p) {
  if (p->nOrient != 0 && p->nOrient != 2) return;
  if (p->nHangulWidth == 0) return;
  if (CutRuns(p)) RepairNodes(p);
}

}  // namespace hangulrec
