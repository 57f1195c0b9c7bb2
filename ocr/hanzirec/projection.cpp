// Projections, line statistics and re-grouping on the block tree.

#include "ocr/hanzirec/projection.h"

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/cjkcore/cjk_rotation.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace hanzirec {

namespace {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// Measures and regroups a tree in which a list holds groups, groups hold lines and lines hold
// character boxes, linked through child, prev and next. One set of functions reads gaps and sizes
// from the boxes, another counts ink in the bitmap, and a third joins characters or whole lines.
// Gap_Merge builds its limit from AVGGAP and AvMaxGap. Functions that remove nodes share the
// list's free pool and its counters, so a node's successor has to be read before the node is given
// back. Box edges are inclusive, and larger y means higher up.
int32_t Width(const _MYRECT& r) { return r.right - r.left + 1; }
// The absolute value lets a box have top and bottom in either order; Top and Bottom below sort
// them the same way.
int32_t Height(const _MYRECT& r) { return std::abs(r.top - r.bottom) + 1; }
int32_t Top(const _MYRECT& r) { return std::max(r.top, r.bottom); }
int32_t Bottom(const _MYRECT& r) { return std::min(r.top, r.bottom); }
// The result has top >= bottom even if the inputs were stored the other way round.
_MYRECT Union(_MYRECT a, const _MYRECT& b) {
  const int16_t top = static_cast<int16_t>(std::max(Top(a), Top(b)));
  const int16_t bottom = static_cast<int16_t>(std::min(Bottom(a), Bottom(b)));
  a.left = std::min(a.left, b.left), a.right = std::max(a.right, b.right);
  a.top = top, a.bottom = bottom;
  return a;
}

// x0..x1 clipped to the line's box; false when nothing is left.
bool Clip(const _BNODE* line, int32_t* x0, int32_t* x1) {
  *x0 = std::max<int32_t>(*x0, line->rect.left);
  *x1 = std::min<int32_t>(*x1, line->rect.right);
  return *x0 <= *x1;
}

template <typename Visit>
void EachChild(const _BNODE* node, Visit visit) {
  // The successor is read after the visit, so a visitor must not unlink or return the node it is
  // given.
  for (const _BNODE* c = node->child; c != nullptr; c = c->next) visit(c);
}

// The rectangle clipped to the image; false when nothing is left.
bool ClipToImage(const _BITMAPPTR& image, _MYRECT* r, int32_t* left, int32_t* right, int32_t* bottom, int32_t* top) {
  // Corners may come in either order, and the limits handed out are inclusive. The rectangle
  // itself is left unclipped, because the callers count their array index from its original edge.
  if (!cjkcore::IsLineBitmap(image)) return false;
  const int32_t w = cjkcore::BitmapWidth(image.header), h = cjkcore::BitmapHeight(image.header);
  *left = std::max<int32_t>(std::min(r->left, r->right), 0);
  *right = std::min<int32_t>(std::max(r->left, r->right), w - 1);
  *bottom = std::max(Bottom(*r), 0);
  *top = std::min(Top(*r), h - 1);
  return *left <= *right && *bottom <= *top;
}

// Gap_Merge and MergeByCharNo leave groups without this mark alone.
bool Marked(const _BNODE* group) { return group->dwCustom == 1002; }

// The counters are unsigned; one step below zero would wrap to a huge count.
void Decrease(uint32_t& counter) {
  if (counter > 0) --counter;
}

// Takes node out of its siblings (and its parent's or the list's first
// place) and gives it back to the pool.
void ReturnToPool(_BLIST* list, _BNODE* node) {
  // A node without a predecessor is the first of its parent or, for a group, the first of the
  // list, and that pointer must move on to the next node.
  if (node->prev != nullptr) node->prev->next = node->next;
  else if (node->parent != nullptr && node->parent->child == node) node->parent->child = node->next;
  else if (list->pHead == node) list->pHead = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  // The child link is simply dropped, so children have to be moved away or returned beforehand or
  // they are lost to the pool. next now links the free chain, so a loop over siblings must have
  // saved it.
  node->prev = node->parent = node->child = nullptr;
  node->next = list->pFree;
  list->pFree = node;
  Decrease(list->dwUsed);
}

// A line without characters, or a group without lines, leaves the tree.
void ReturnEmptyLine(_BLIST* list, _BNODE* line) {
  // ReturnToPool lowers the count of used nodes; the count of lines is kept here, so a line should
  // leave through this function.
  ReturnToPool(list, line);
  Decrease(list->dwLines);
}
void ReturnEmptyGroup(_BLIST* list, _BNODE* group) {
  ReturnToPool(list, group);
  Decrease(list->dwGroups);
}

// Moves a character from its line to the end of line to, which grows over it.
void MoveCharacter(_BNODE* node, _BNODE* to) {
  // The old line's box does not shrink when a character leaves, and no counter changes because the
  // node stays in use.
  if (node->prev != nullptr) node->prev->next = node->next;
  else if (node->parent != nullptr) node->parent->child = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  // The end is looked up after the node is unlinked, and last stays null when the target line is
  // empty.
  _BNODE* last = to->child;
  while (last != nullptr && last->next != nullptr) last = last->next;
  node->prev = last;
  node->next = nullptr;
  node->parent = to;
  if (last != nullptr) last->next = node;
  else to->child = node;
  to->rect = Union(to->rect, node->rect);
}

// The line's characters in the order of their right edges.
void SortByRight(_BNODE* line) {
  // The pointers are gathered before any link is changed, so running out of memory here leaves the
  // line intact. Characters with equal right edges keep their order.
  std::vector<_BNODE*> nodes;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
  std::stable_sort(nodes.begin(), nodes.end(), [](const _BNODE* a, const _BNODE* b) { return a->rect.right < b->rect.right; });
  _BNODE* prev = nullptr;
  for (_BNODE* c : nodes) {
    c->prev = prev;
    if (prev != nullptr) prev->next = c;
    prev = c;
  }
  // The new last node may still point to one that now stands before it; without this the line
  // would become a loop.
  if (prev != nullptr) prev->next = nullptr;
  line->child = nodes.empty() ? nullptr : nodes.front();
}

}  // namespace

// Average width of the empty runs between characters, from a column map of the range. Gives 0 when
// no character lies wholly inside.
int32_t AVGGAP(const _BNODE* line, int32_t x0, int32_t x1) {
  if (line == nullptr || !Clip(line, &x0, &x1)) return 0;
  std::vector<int32_t> marks;
  try {
    marks.assign(static_cast<size_t>(x1 - x0 + 1), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  bool any = false;
  EachChild(line, [&](const _BNODE* c) {
    // A character that sticks out of the range is skipped rather than cut, which also keeps the
    // index below within marks.
    if (c->rect.left < x0 || c->rect.right > x1) return;
    any = true;
    // The right edge column is not marked and counts as empty. Boxes 0 to 5 and 8 to 12 over
    // columns 0 to 12 leave 5 to 7 and 12 empty: 4 columns in 2 pairs, average 2.
    for (int32_t x = c->rect.left; x < c->rect.right; ++x) ++marks[static_cast<size_t>(x - x0)];
  });
  if (!any) return 0;
  // Runs of ink then of empty columns, each pair counted once.
  int32_t pairs = 0, total = 0;
  for (size_t k = 0; k < marks.size();) {
    while (k < marks.size() && marks[k] > 0) ++k;
    while (k < marks.size() && marks[k] == 0) ++k, ++total;
    ++pairs;
  }
  return pairs == 0 ? 0 : total / pairs;
}

// Returns the two edges of the widest gap: the right of one character and the left of its nearest
// follower. The children need not be sorted, since each is compared with all others. Without a gap
// both values are the line's left edge.
std::pair<int16_t, int16_t> MaxGap(const _BNODE* line, int32_t x0, int32_t x1) {
  if (line == nullptr) return {0, 0};
  std::pair<int16_t, int16_t> out{line->rect.left, line->rect.left};
  if (!Clip(line, &x0, &x1)) return out;
  const auto overlaps = [&](const _BNODE* c) { return c->rect.right >= x0 && c->rect.left <= x1; };
  int32_t widest = 0;
  EachChild(line, [&](const _BNODE* c) {
    if (!overlaps(c)) return;
    const _BNODE* choice = nullptr;
    int32_t g = 0;
    EachChild(line, [&](const _BNODE* d) {
      if (d == c || !overlaps(d) || d->rect.right < c->rect.right) return;
      const int32_t gap = d->rect.left - c->rect.right;
      // Keeps the follower with the smallest gap. Once an overlapping one is chosen, g is zero or
      // less and nothing replaces it, so that character offers no gap at all.
      if (choice == nullptr || g > std::max(gap, 0)) choice = d, g = gap;
    });
    if (choice != nullptr && g > 0 && g > widest) widest = g, out = {c->rect.right, choice->rect.left};
  });
  return out;
}

// Averages the gaps between neighbouring siblings, so the characters must be in reading order; 999
// means no usable average. With limit 10, gaps of 2, 3 and 12 leave out the 12 and give 5 / 2 = 2,
// while gaps of 6 and 8 average 7, not below 5, and give 999.
int32_t AvMaxGap(const _BNODE* line, int32_t limit) {
  if (line == nullptr) return 999;
  int32_t sum = 0, count = 0;
  for (const _BNODE* c = line->child; c != nullptr && c->next != nullptr; c = c->next) {
    const int32_t gap = std::max(c->next->rect.left - c->rect.right, 0);
    if (gap < limit) sum += gap, ++count;
  }
  if (count == 0) return 999;
  const int32_t average = sum / count;
  return average < limit / 2 ? average : 999;
}

namespace {

// Average capped width and height of the characters that pass keep, or
// none when no character does.
template <typename Keep>
std::pair<int32_t, int32_t> AverageSize(const _BNODE* line, Keep keep, std::pair<int32_t, int32_t> none) {
  const int32_t cap = Height(line->rect);
  int32_t w = 0, h = 0, n = 0;
  EachChild(line, [&](const _BNODE* c) {
    if (keep(c)) w += std::min(Width(c->rect), cap), h += Height(c->rect), ++n;
  });
  return n == 0 ? none : std::pair<int32_t, int32_t>{w / n, h / n};
}

}  // namespace

std::pair<int32_t, int32_t> AVGSIZE(const _BNODE* line) {
  // A missing or empty line gives 1 by 1 here, whereas AVGSIZER answers 0 by 0.
  if (line == nullptr) return {1, 1};
  return AverageSize(line, [](const _BNODE*) { return true; }, {1, 1});
}

std::pair<int32_t, int32_t> AVGSIZER(const _BNODE* line, int32_t x0, int32_t x1) {
  if (line == nullptr || !Clip(line, &x0, &x1)) return {0, 0};
  return AverageSize(line, [&](const _BNODE* c) { return c->rect.right >= x0 && c->rect.left <= x1; }, {0, 0});
}

std::pair<int32_t, int32_t> MaxWidthHeight(const _BNODE* line, int32_t x0, int32_t x1) {
  if (line == nullptr || !Clip(line, &x0, &x1)) return {0, 0};
  const int32_t cap = Height(line->rect);
  std::pair<int32_t, int32_t> out{0, 0};
  EachChild(line, [&](const _BNODE* c) {
    // A character belongs to the range by its centre, unlike in AVGSIZER, where any overlap is
    // enough: one from 10 to 30 is left out of a range that starts at 21.
    const int32_t centre = (c->rect.left + c->rect.right) / 2;
    if (centre < x0 || centre > x1) return;
    // Width and height are maximized separately and may come from different characters.
    out.first = std::max(out.first, std::min(Width(c->rect), cap));
    out.second = std::max(out.second, Height(c->rect));
  });
  return out;
}

// Adds the ink pixels of each column (mode 0) or each row (other modes) to counts. The array is
// not cleared first, so the caller must zero it unless several calls are to be summed.
void XY_Projection(const _BITMAPPTR& image, _MYRECT rect, int32_t* counts, size_t length, int32_t mode) {
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  if (counts == nullptr || !ClipToImage(image, &rect, &left, &right, &bottom, &top)) return;
  // The index starts at the unclipped edge: for a rectangle with left -3, image column 0 goes to
  // counts[3] and the first three counters stay as they are.
  const int32_t originX = std::min(rect.left, rect.right), originY = Bottom(rect);
  for (int32_t y = bottom; y <= top; ++y)
    for (int32_t x = left; x <= right; ++x) {
      if (!cjkcore::InkAt(image, x, y)) continue;
      const size_t k = static_cast<size_t>(mode == 0 ? x - originX : y - originY);
      if (k < length) ++counts[k];
    }
}

// Writes, for each column (mode 0) or row, the distance from the first to the last ink pixel, both
// included. Values are set rather than added, and slots for positions outside the image are not
// touched.
void Contour_Projection(const _BITMAPPTR& image, _MYRECT rect, int32_t* out, size_t length, int32_t mode) {
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  if (out == nullptr || !ClipToImage(image, &rect, &left, &right, &bottom, &top)) return;
  const int32_t originX = std::min(rect.left, rect.right), originY = Bottom(rect);
  if (mode == 0) {
    for (int32_t x = left; x <= right; ++x) {
      int32_t low = bottom, high = top;
      while (low < top && !cjkcore::InkAt(image, x, low)) ++low;
      while (high > bottom && !cjkcore::InkAt(image, x, high)) --high;
      // In a column without ink both searches run to the far end and are put back, so it gets the
      // full clipped height rather than 0: with rows 0 to 9 the value is 10, while a single ink
      // pixel gives 1.
      if (!cjkcore::InkAt(image, x, low)) low = bottom;
      if (!cjkcore::InkAt(image, x, high)) high = top;
      const size_t k = static_cast<size_t>(x - originX);
      if (k < length) out[k] = std::abs(high - low + 1);
    }
    return;
  }
  for (int32_t y = bottom; y <= top; ++y) {
    int32_t first = left, last = right;
    while (first < right && !cjkcore::InkAt(image, first, y)) ++first;
    while (last > left && !cjkcore::InkAt(image, last, y)) --last;
    if (!cjkcore::InkAt(image, first, y)) first = left;
    if (!cjkcore::InkAt(image, last, y)) last = right;
    const size_t k = static_cast<size_t>(y - originY);
    if (k < length) out[k] = std::abs(last - first + 1);
  }
}

// Joins the characters of each line whose columns overlap or meet into one box. Returns 1 on
// success or for a null list, and 0 when memory or a node runs out; in the latter case runs joined
// earlier stay joined.
int32_t ProjectLineAndMergeCharacter(_BLIST* list) {
  if (list == nullptr) return 1;
  // The profile of the widest line is had before any line changes.
  int32_t widest = 0;
  for (_BNODE* g = list->pHead; g != nullptr; g = g->next)
    for (_BNODE* l = g->child; l != nullptr; l = l->next) widest = std::max(widest, Width(l->rect));
  // Reserving for the widest line means the assign for each line needs no new memory, so an
  // allocation failure shows before the tree is touched.
  std::vector<int32_t> profile;
  try {
    profile.reserve(static_cast<size_t>(std::max(widest, 1)));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (_BNODE* g = list->pHead; g != nullptr; g = g->next)
    for (_BNODE* l = g->child; l != nullptr; l = l->next) {
      const int32_t base = l->rect.left, width = std::max(Width(l->rect), 0);
      profile.assign(static_cast<size_t>(width), 0);
      EachChild(l, [&](const _BNODE* c) {
        // The right edge column is left out, so boxes 0 to 10 and 10 to 20 form one run, while 0
        // to 10 and 11 to 20 are parted by the zero in column 10.
        const int32_t from = std::max(c->rect.left - base, 0), to = std::min(c->rect.right - base, width);
        for (int32_t x = from; x < to; ++x) profile[static_cast<size_t>(x)] += Height(c->rect);
      });
      for (int32_t s = 0; s < width;) {
        if (profile[static_cast<size_t>(s)] == 0) {
          ++s;
          continue;
        }
        int32_t e = s;
        while (e < width && profile[static_cast<size_t>(e)] != 0) ++e;
        // The union first, then its node, then the characters go: a node
        // that cannot be had leaves the line's characters in place.
        const auto inRun = [&](const _BNODE* c) {
          // A character goes with the run that holds its centre. A box one pixel wide marks no
          // column itself and is taken in only if its centre falls into a run made by others.
          const int32_t centre = (c->rect.left + c->rect.right) / 2 - base;
          return centre >= s && centre <= e;
        };
        bool any = false;
        _MYRECT whole{};
        EachChild(l, [&](const _BNODE* c) {
          if (!inRun(c)) return;
          whole = any ? Union(whole, c->rect) : c->rect;
          any = true;
        });
        if (any) {
          // Even a run with a single character gets a new node and loses the old one, so pointers
          // to characters do not survive this call.
          _BNODE* joined = cjkcore::RequestCharacter(list, l, nullptr, l->child, whole);
          if (joined == nullptr) return 0;
          for (_BNODE* c = l->child; c != nullptr;) {
            _BNODE* next = c->next;
            // The joined node has its centre in the run too and must be spared.
            if (c != joined && inRun(c)) cjkcore::ReturnCharacter(list, c);
            c = next;
          }
        }
        s = e;
      }
    }
  return 1;
}

// Joins neighbouring characters in marked groups when the gap is small and the result is roughly
// square. Modes 0 and 2 do nothing.
void Gap_Merge(_BLIST* list, int32_t mode) {
  if (list == nullptr || mode == 0 || mode == 2) return;
  for (_BNODE* g = list->pHead; g != nullptr; g = g->next) {
    if (!Marked(g)) continue;
    for (_BNODE* l = g->child; l != nullptr; l = l->next) {
      // The average gap serves as the cut-off for the second average, so unusually wide gaps do
      // not raise the limit. An answer of 999 fails the next test unless the line is about 2000
      // high.
      const int32_t limit = AvMaxGap(l, AVGGAP(l, l->rect.left, l->rect.right));
      if (limit >= Height(l->rect) / 2) continue;
      for (_BNODE* c = l->child; c != nullptr && c->next != nullptr;) {
        _BNODE* n = c->next;
        const int32_t gap = std::max(n->rect.left - c->rect.right, 0);
        const _MYRECT u = Union(c->rect, n->rect);
        const int32_t uw = u.right - u.left, uh = Top(u) - Bottom(u);
        // The longer side must stay below 1.3 times the shorter, in whole numbers: with a shorter
        // side of 30 the bound is 39, so 38 joins and 39 does not.
        if (gap <= limit && std::max(uw, uh) < 13 * std::min(uw, uh) / 10) {
          c->rect = u;
          cjkcore::ReturnCharacter(list, n);
          c = c->next;  // a grown character is not tested again
        } else {
          c = n;
        }
      }
    }
  }
}

// Lets each line of a marked group absorb lines of marked groups that lie level with it and close
// to its left or right. Line boxes grow with what they take in; group boxes are not updated.
bool MergeByCharNo(_BLIST* list, int32_t mode) {
  if (list == nullptr || mode == 0 || mode == 2) return false;
  bool gained = false;
  for (_BNODE* g = list->pHead; g != nullptr; g = g->next) {
    if (!Marked(g)) continue;
    for (_BNODE* L = g->child; L != nullptr; L = L->next) {
      gained = false;
      for (_BNODE* h = list->pHead; h != nullptr;) {
        _BNODE* nextGroup = h->next;
        if (Marked(h)) {
          for (_BNODE* M = h->child; M != nullptr;) {
            // The line may go back to the pool below, which overwrites its next link, so the
            // successor is saved first; the same holds for nextGroup.
            _BNODE* nextLine = M->next;
            // These sums are twice the centre height, so the band from 651 to 1049 means centres
            // between about 326 and 524, where the wider limit of 250 applies.
            const int32_t lc = Top(L->rect) + Bottom(L->rect), mc = Top(M->rect) + Bottom(M->rect);
            const int32_t hl = Height(L->rect), hm = Height(M->rect);
            const int32_t limit = lc >= 651 && lc <= 1049 ? 250 : 150;
            // Centres must be less than 20 apart and the lower line more than half as high as the
            // taller: heights 40 and 21 pass (38 < 40), 40 and 20 do not.
            const bool level = M != L && std::abs(mc - lc) / 2 < 20 && 2 * std::abs(hl - hm) < std::max(hl, hm);
            // Lines that overlap sideways are not near in this sense. L's box has already grown by
            // earlier merges, so a line out of reach at first can come within the limit later in
            // the same pass.
            const bool near = (M->rect.left > L->rect.right && M->rect.left - L->rect.right < limit) ||
                              (M->rect.right < L->rect.left && L->rect.left - M->rect.right < limit);
            if (level && near) {
              while (M->child != nullptr) MoveCharacter(M->child, L);
              // The characters must all have moved by now, because returning the line drops its
              // child link.
              ReturnEmptyLine(list, M);
              gained = true;
            }
            M = nextLine;
          }
          // The group g is still being walked by the outer loop and must stay in the list.
          if (h->child == nullptr && h != g) ReturnEmptyGroup(list, h);
        }
        h = nextGroup;
      }
      if (gained) {
        try {
          SortByRight(L);
        } catch (const std::bad_alloc&) {
          // The characters stay in the order they came.
        }
      }
    }
  }
  return gained;
}

// Chains an array of nodes through next into a free list and returns the last node, not the first;
// the head of the chain is nodes itself. Null or a count below 1 gives null.
_BNODE* InitFreeList(_BNODE* nodes, int32_t count) {
  if (nodes == nullptr || count <= 0) return nullptr;
  for (int32_t i = 0; i + 1 < count; ++i) nodes[i].next = &nodes[i + 1];
  nodes[count - 1].next = nullptr;
  return &nodes[count - 1];
}

// Sets the node's own links only; its neighbours and parent must be pointed at it by the caller.
// The candidate count is reset, so earlier readings no longer count.
void SetNode(_BNODE* node, _MYRECT box, pixeltools::_BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
             _BNODE* child) {
  if (node == nullptr) return;
  node->rect = box;
  node->type = kind;
  node->prev = prev, node->next = next, node->parent = parent, node->child = child;
  node->wCandNum = 0;
}

bool IsEmptyChild(const _BNODE* node) { return node == nullptr || node->child == nullptr; }

// Ends are inclusive and directly adjoining runs count as overlapping: 0 to 4 and 5 to 9 give
// true, 0 to 4 and 6 to 9 false.
bool RunOverlap(int32_t startA, int32_t endA, int32_t startB, int32_t endB) {
  return startA <= endB + 1 && startB <= endA + 1;
}

}  // namespace hanzirec
