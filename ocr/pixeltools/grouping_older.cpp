// The older grouping path: chaining by nearness in one sweep, the location
// merge with its own vote, and the choice of the scanned line by a score.
// No export starts it; it is kept beside the current path.

#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/grouping_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace pixeltools {

namespace {

int64_t Area(const _BNODE* n) { return static_cast<int64_t>(H(n)) * W(n); }

// Edges are inclusive and top is the larger row, so boxes that share a single column and a single
// row overlap by 1, not 0. Boxes apart on either axis give 0.
int64_t IntersectionArea(const _BNODE* a, const _BNODE* b) {
  const int32_t w = std::min(a->rect.right, b->rect.right) - std::max(a->rect.left, b->rect.left) + 1;
  const int32_t h = std::min(a->rect.top, b->rect.top) - std::max(a->rect.bottom, b->rect.bottom) + 1;
  return w > 0 && h > 0 ? static_cast<int64_t>(w) * h : 0;
}

// Counts the direct children of any node, so FindRealGroup1 can also pass a group to count its
// lines.
uint32_t CountCharacters(const _BNODE* line) {
  uint32_t n = 0;
  for (const _BNODE* c = line->child; c; c = c->next) ++n;
  return n;
}

// Of two neighbours of one character, the one whose height is closer to h;
// the first on a tie.
_BNODE* CloserTo(_BNODE* first, _BNODE* second, int32_t h) {
  return std::abs(H(second) - h) < std::abs(H(first) - h) ? second : first;
}

}  // namespace

// Symmetric in a and b. The centres must be less than three times the taller height apart, and one
// centre row must lie strictly inside the other box, so a small mark beside a tall letter still
// qualifies.
bool CGroupingLumenta::Near_4_Lum(const _BNODE* a, const _BNODE* b) {
  if (std::abs(CentreX(a) - CentreX(b)) >= 3 * std::max(H(a), H(b))) return false;
  const int32_t ay = CentreY(a), by = CentreY(b);
  return (b->rect.bottom < ay && ay < b->rect.top) || (a->rect.bottom < by && by < a->rect.top);
}

// Compares c with its siblings and marks in seen the labels it touches, without relabelling
// anything. The caller must supply maxLabel + 1 cleared entries; larger labels are skipped so they
// can't index past the end.
uint32_t CGroupingLumenta::FindNearCharacter_4_Lum(_BNODE* c, uint8_t* seen, uint32_t maxLabel) {
  uint32_t smallest = c->dwCustom;
  if (c->dwCustom <= maxLabel) seen[c->dwCustom] = 1;
  for (_BNODE* o = c->parent ? c->parent->child : nullptr; o; o = o->next) {
    if (o == c || o->dwCustom > maxLabel || !Near_4_Lum(c, o)) continue;
    seen[o->dwCustom] = 1;
    smallest = std::min(smallest, o->dwCustom);
  }
  return smallest;
}

// Each character starts with its own label, and each sweep step joins the labels near one
// character. With A near B, B near C and A far from C, labels 1,2,3 become 1,1,3 at A and 1,1,1 at
// B. Returns 0 only when the allocation fails.
uint32_t CGroupingLumenta::Group_Near_Char_4_Lum(_BLIST& list, _BNODE* line) {
  if (!line || !line->child) return 1;
  uint32_t n = 0;
  for (_BNODE* c = line->child; c; c = c->next) c->dwCustom = ++n;
  // One mark per label 0..n.
  std::unique_ptr<uint8_t[]> seen(new (std::nothrow) uint8_t[n + 1]());
  if (!seen) return 0;
  for (_BNODE* c = line->child; c; c = c->next) {
    const uint32_t smallest = FindNearCharacter_4_Lum(c, seen.get(), n);
    // Relabels every holder of a marked label, not just the near characters, so runs chained
    // earlier move as a whole.
    for (_BNODE* x = line->child; x; x = x->next)
      if (x->dwCustom <= n && seen[x->dwCustom]) x->dwCustom = smallest;
    // Marks left over from this character would join unrelated runs at the next one.
    std::fill(seen.get(), seen.get() + n + 1, uint8_t{0});
  }
  RestructListBYdwCustom(list, line);
  return 1;
}

uint32_t CGroupingLumenta::Primary_Grouping_4_Lum(_BLIST& list) {
  for (_BNODE* group = list.pHead; group; group = group->next) {
    // The split lines go in front of the group's lines, so the walk goes on
    // from the line after the one being split.
    for (_BNODE* line = group->child; line;) {
      _BNODE* next = line->next;
      if (!Group_Near_Char_4_Lum(list, line)) return 0;
      line = next;
    }
  }
  ProjectLineAndMergeCharacter(list);
  for (_BNODE* group = list.pHead; group; group = group->next) {
    // DecideMergeLine stops at the first character too far right and treats prev and next as
    // neighbours, so the characters must be in left-to-right order before any merge.
    for (_BNODE* line = group->child; line; line = line->next) list.SortCharacter(line, true);
    // Every merge removes a line, so the passes end; the bound is a guard.
    for (uint32_t pass = 0; pass < 65536 && MergeByLocation(list, group) == 1; ++pass) {
    }
  }
  return 1;
}

// Tests every ordered pair of lines and moves b's characters into a. Returns 1 if anything merged,
// which makes the caller run another pass, since a grown box can now reach lines it missed.
int32_t CGroupingLumenta::MergeByLocation(_BLIST& list, _BNODE* group) {
  if (!group) return 0;
  int32_t merged = 0;
  for (_BNODE* a = group->child; a; a = a->next) {
    int64_t areaA = Area(a);
    const int32_t hA = StaticLineCharHeight(a);
    for (_BNODE* b = group->child; b;) {
      _BNODE* nextB = b->next;
      if (b == a) {
        b = nextB;
        continue;
      }
      const int32_t hB = StaticLineCharHeight(b);
      const int64_t areaB = Area(b), inter = IntersectionArea(a, b);
      // True when the overlap exceeds 80% of the smaller box: of an area of 100, 81 passes and 80
      // does not.
      bool vote = 8 * std::min(areaA, areaB) < 10 * inter;
      if (!vote && inter == 0) {
        const int32_t rows = std::min(a->rect.top, b->rect.top) - std::max(a->rect.bottom, b->rect.bottom) + 1;
        const int32_t gap = std::max(a->rect.left, b->rect.left) - std::min(a->rect.right, b->rect.right);
        // For lines side by side: shared rows above 80% of the shorter line and a gap below 1.5
        // character heights. With both at 20, 17 rows and a gap of 29 pass; 16 rows or a gap of 30
        // fail.
        vote = 10 * rows > 8 * std::min(H(a), H(b)) && 10 * gap < 15 * std::max(hA, hB);
      }
      if (!vote && 2 * inter >= std::min(areaA, areaB)) {
        const _BNODE* lower = hA <= hB ? a : b;
        const int32_t hLow = std::min(hA, hB), hHigh = std::max(hA, hB);
        // A lone character at least half covered qualifies if its height is under 0.4 of the
        // other's: 7 against 20 passes, 8 does not.
        vote = CountCharacters(lower) == 1 && 25 * hLow < 10 * hHigh;
      }
      if (vote && DecideMergeLine(a, b, hA, hB)) {
        while (b->child) list.ChangeLine(b, b->child, a);
        // Returning a line gives back its characters too, so b must be emptied first.
        list.ReturnLine(b);
        areaA = static_cast<int64_t>(a->rect.top - a->rect.bottom) * (a->rect.right - a->rect.left);
        merged = 1;
      }
      b = nextB;
    }
    if (merged) list.SortCharacter(a, true);
  }
  return merged;
}

// Each character of the line with the smaller character height can cast one vote by fitting the
// taller line's characters in its columns. A strict majority merges; a single small mark gets a
// second chance below. On equal heights a counts as the tall line.
int32_t CGroupingLumenta::DecideMergeLine(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb) {
  _BNODE* tall = ha >= hb ? a : b;
  _BNODE* other = tall == a ? b : a;
  const int32_t h = std::max(ha, hb), hS = std::min(ha, hb);
  const uint32_t count = CountCharacters(other);
  if (count == 0) return 0;
  uint32_t votes = 0;
  bool tallUnion = false;
  for (_BNODE* s = other->child; s; s = s->next) {
    for (_BNODE* t = tall->child; t && t->rect.left <= s->rect.right; t = t->next) {
      const int32_t ov = std::min(s->rect.right, t->rect.right) - std::max(s->rect.left, t->rect.left) + 1;
      // Pairs sharing less than half the narrower width are not treated as stacked.
      if (2 * ov < std::min(W(s), W(t))) continue;
      const int32_t uTop = std::max(s->rect.top, t->rect.top), uBottom = std::min(s->rect.bottom, t->rect.bottom);
      // With h 20, a stem in rows 0..19 and a dot in 26..28 span 29 rows, over the limit of 26.
      // That gives no vote and also rules out the single-mark fallback.
      if (10 * (uTop - uBottom + 1) >= 13 * h) {
        tallUnion = true;
        continue;
      }
      // The reference beside t: of two neighbours the one closer to h, which
      // must be at least two thirds of h; a lone previous one likewise; a
      // lone next one without the height test.
      _BNODE* ref = nullptr;
      bool heightOk = true;
      if (t->prev && t->next) {
        ref = CloserTo(t->prev, t->next, h);
        heightOk = 3 * H(ref) >= 2 * h;
      } else if (t->prev) {
        ref = t->prev;
        heightOk = 3 * H(ref) >= 2 * h;
      } else if (t->next) {
        ref = t->next;
      }
      // The joined box may pass the reference by up to five rows at either end. With no reference,
      // or one too short, nothing speaks against the pair and it votes.
      const bool outside = ref && heightOk && (uTop > ref->rect.top + 5 || uBottom < ref->rect.bottom - 5);
      if (!outside) {
        ++votes;
        break;  // one vote per character
      }
    }
  }
  if (2 * votes > count) return 1;
  if (count != 1 || tallUnion) return 0;
  const _BNODE* s = other->child;
  // The mark must be under a third of h: 4 against 20 passes, 7 does not.
  if (!(h > 3 * hS && h > 3 * H(s))) return 0;
  _BNODE* right = tall->child;
  while (right && right->rect.left <= s->rect.right) right = right->next;
  // Nothing follows the mark, so it joins whatever its rows.
  if (!right) return 1;
  const _BNODE* ref = right->prev ? CloserTo(right->prev, right, h) : right;
  if (3 * H(ref) < 2 * h) return 1;
  // The mark must lie within the reference's rows, give or take five. For a reference in 10..29, a
  // mark with bottom 10 joins and one with bottom 0 does not.
  return ref->rect.top >= s->rect.top - 5 && ref->rect.bottom <= s->rect.bottom + 5 ? 1 : 0;
}

// Works on the first group only and returns all its lines but the best scored. A failed allocation
// returns 0 before the list is changed.
uint32_t CGroupingLumenta::FindRealGroup1(_BLIST& list) {
  _BNODE* group = list.pHead;
  if (!group || !group->child) return 1;
  struct SLine {
    _BNODE* node;
    int32_t centreRow, height, count, rank;
  };
  const uint32_t n = CountCharacters(group);  // the group's lines
  std::unique_ptr<SLine[]> lines(new (std::nothrow) SLine[n]);
  if (!lines) return 0;
  uint32_t i = 0;
  for (_BNODE* line = group->child; line && i < n; line = line->next, ++i) {
    lines[i] = {line, 0, 0, 0, 1};
    GetLineInfo(line, lines[i].centreRow, lines[i].height, lines[i].count);
  }
  float sumCount = 0, sumHeight = 0, sumRow = 0, sumRank = 0;
  for (uint32_t k = 0; k < n; ++k) {
    // Rank 1 is the highest centre row; lines with equal rows share a rank.
    for (uint32_t j = 0; j < n; ++j)
      if (j != k && lines[j].centreRow > lines[k].centreRow) ++lines[k].rank;
    sumCount += static_cast<float>(lines[k].count);
    sumHeight += static_cast<float>(lines[k].height);
    sumRow += static_cast<float>(lines[k].centreRow);
    sumRank += static_cast<float>(lines[k].rank);
  }
  // A sum of zero makes its term zero (every line alike in that respect).
  auto share = [n](float value, float sum) { return sum != 0 ? static_cast<float>(n) * value / sum : 0.0f; };
  const float middle = static_cast<float>(height) / 2, half = static_cast<float>(n) / 2;
  _BNODE* keep = lines[0].node;
  float best = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const SLine& l = lines[k];
    const float score = share(static_cast<float>(l.count), sumCount) + share(static_cast<float>(l.height), sumHeight) -
                        share(std::fabs(middle - static_cast<float>(l.centreRow)), sumRow) -
                        share(std::fabs(static_cast<float>(l.rank) - half), sumRank);
    // If no score is above zero the first line stays; on a tie the earlier line wins.
    if (score > best) {
      best = score;
      keep = l.node;
    }
  }
  for (_BNODE* line = group->child; line;) {
    _BNODE* next = line->next;
    if (line != keep) list.ReturnLine(line);
    line = next;
  }
  return 1;
}

}  // namespace pixeltools
