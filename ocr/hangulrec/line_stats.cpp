// Statistics of the characters of a line node and the merge of characters
// that share marked columns. Nothing in the line reader calls them; they
// keep to the boxes of the nodes they are given.

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace hangulrec {

namespace {

using pixeltools::_BNODE;

// The smaller of the two edge differences is the one across the gap, so the order of c and d
// doesn't matter. Edges are subtracted directly: right 29 and left 40 give 11, though ten columns
// lie between.
int32_t Distance(const _BNODE* c, const _BNODE* d) {
  return std::min(std::abs(d->rect.left - c->rect.right), std::abs(d->rect.right - c->rect.left));
}

// Over the characters in lo..hi (by their edges or their centre): the
// means (or largest) of min(line height, width) and of height.
template <typename Pick, typename Fold>
void SizeOver(const _BNODE* line, Pick pick, Fold fold, int32_t* width, int32_t* height, bool mean) {
  // Zero starts both a sum and a maximum, so with nothing picked both results are 0.
  int64_t w = 0, h = 0;
  int32_t n = 0;
  const int32_t lineHeight = line != nullptr ? BoxH(line->rect) : 0;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr; c = c->next) {
    if (!pick(c)) continue;
    w = fold(w, std::min(lineHeight, BoxW(c->rect)));
    h = fold(h, BoxH(c->rect));
    ++n;
  }
  *width = static_cast<int32_t>(mean && n > 0 ? w / n : w);
  *height = static_cast<int32_t>(mean && n > 0 ? h / n : h);
}

}  // namespace

int32_t AVGGAP(const _BNODE* line, int32_t lo, int32_t hi) {
  int64_t sum = 0;
  int32_t pairs = 0;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr && c->next != nullptr; c = c->next) {
    // Only the first of a pair must lie wholly inside lo..hi; its successor may reach beyond.
    if (c->rect.left < lo || c->rect.right > hi) continue;
    sum += Distance(c, c->next);
    ++pairs;
  }
  return pairs == 0 ? 0 : static_cast<int32_t>(sum / pairs);
}

void MaxGap(const _BNODE* line, int32_t lo, int32_t hi, int32_t* right, int32_t* left) {
  *right = *left = line != nullptr ? line->rect.left : 0;
  // Below any distance, so even a gap of 0 is recorded.
  int32_t widest = -1;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr; c = c->next) {
    if (c->rect.right < lo || c->rect.left > hi) continue;
    const _BNODE* nearest = nullptr;
    // The neighbour is sought among all siblings reaching at least as far right, so this doesn't
    // depend on list order. For 10..29, 40..59 and 100..139 the distances are 11 and 41, and the
    // answer is right 59, left 100.
    for (const _BNODE* d = line->child; d != nullptr; d = d->next)
      if (d != c && d->rect.right >= c->rect.right && d->rect.right >= lo && d->rect.left <= hi &&
          (nearest == nullptr || Distance(c, d) < Distance(c, nearest)))
        nearest = d;
    if (nearest != nullptr && Distance(c, nearest) > widest) {
      widest = Distance(c, nearest);
      *right = c->rect.right;
      *left = nearest->rect.left;
    }
  }
}

int32_t AvMaxGap(const _BNODE* line, int32_t minimum) {
  int64_t sum = 0;
  int32_t pairs = 0;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr && c->next != nullptr; c = c->next)
    if (Distance(c, c->next) > minimum) {
      // Signed, unlike Distance: a successor lying to the left lowers the sum. The result still
      // never falls below minimum.
      sum += c->next->rect.left - c->rect.right;
      ++pairs;
    }
  return pairs == 0 ? minimum : std::max(minimum, static_cast<int32_t>(sum / pairs));
}

void AVGSIZE(const _BNODE* line, int32_t* width, int32_t* height) {
  SizeOver(line, [](const _BNODE*) { return true; }, [](int64_t a, int64_t v) { return a + v; }, width, height, true);
  // An empty line reports 1 by 1 instead of zeros.
  if (line == nullptr || line->child == nullptr) *width = *height = 1;
}

void AVGSIZER(const _BNODE* line, int32_t lo, int32_t hi, int32_t* width, int32_t* height) {
  SizeOver(
      line, [&](const _BNODE* c) { return c->rect.right >= lo && c->rect.left <= hi; },
      [](int64_t a, int64_t v) { return a + v; }, width, height, true);
}

void MaxWidthHeight(const _BNODE* line, int32_t lo, int32_t hi, int32_t* width, int32_t* height) {
  // The maxima are folded separately, so width and height may come from different characters.
  SizeOver(
      line,
      [&](const _BNODE* c) {
        const int32_t centre = (c->rect.left + c->rect.right) / 2;
        return centre >= lo && centre <= hi;
      },
      [](int64_t a, int64_t v) { return std::max(a, v); }, width, height, false);
}

int32_t ProjectLineAndMergeCharacter(pixeltools::_BLIST* list) {
  if (list == nullptr) return 0;
  for (_BNODE* group = list->pHead; group != nullptr; group = group->next)
    for (_BNODE* line = group->child; line != nullptr; line = line->next) {
      if (line->child == nullptr) continue;
      int32_t from = line->child->rect.left, to = line->child->rect.right;
      // The span comes from the characters, not the line's box, so x - from below always stays
      // inside marks.
      for (const _BNODE* c = line->child; c != nullptr; c = c->next)
        from = std::min<int32_t>(from, c->rect.left), to = std::max<int32_t>(to, c->rect.right);
      if (to - from + 1 > 65536) continue;
      // 0 free, 1 border, 2 body.
      std::vector<uint8_t> marks;
      try {
        marks.assign(static_cast<size_t>(to - from + 1), 0);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
        const int32_t w = BoxW(c->rect);
        for (int32_t x = c->rect.left; x <= c->rect.right; ++x) {
          // Two columns at each side are border. A character under 6 wide is all body, or almost
          // nothing of it would be left.
          const bool border = w >= 6 && (x < c->rect.left + 2 || x > c->rect.right - 2);
          uint8_t& m = marks[x - from];
          // Body outranks border, whichever character is drawn first.
          m = std::max<uint8_t>(m, border ? 1 : 2);
        }
      }
      // Border runs longer than one column part characters.
      for (size_t x = 0; x < marks.size();) {
        if (marks[x] != 1) {
          ++x;
          continue;
        }
        size_t end = x;
        while (end + 1 < marks.size() && marks[end + 1] == 1) ++end;
        // A single border column stays and still joins. Boxes 10..21 and 19..30 leave only column
        // 20 as border, so they merge; starting at 20 instead, columns 20 and 21 are cleared and
        // they stay apart.
        if (end > x) std::fill(marks.begin() + static_cast<std::ptrdiff_t>(x), marks.begin() + static_cast<std::ptrdiff_t>(end) + 1, 0);
        x = end + 1;
      }
      // Characters whose centres lie in one run become one.
      for (size_t x = 0; x < marks.size();) {
        if (marks[x] == 0) {
          ++x;
          continue;
        }
        size_t end = x;
        while (end + 1 < marks.size() && marks[end + 1] != 0) ++end;
        std::vector<_BNODE*> inside;
        for (_BNODE* c = line->child; c != nullptr; c = c->next) {
          // Shifted by from, to compare with indices into marks.
          const int32_t centre = (c->rect.left + c->rect.right) / 2 - from;
          if (centre >= static_cast<int32_t>(x) && centre <= static_cast<int32_t>(end)) inside.push_back(c);
        }
        if (inside.size() > 1) {
          // The union is taken before the fragments are given back, while their boxes can still be
          // read.
          pixeltools::_MYRECT box = inside[0]->rect;
          for (const _BNODE* c : inside) box = Union(box, c->rect);
          for (_BNODE* c : inside) cjkcore::ReturnCharacter(list, c);
          // The merged character goes in front of the remaining ones, so the list may no longer
          // run left to right.
          if (cjkcore::RequestCharacter(list, line, nullptr, line->child, box) == nullptr) return 0;
        }
        x = end + 1;
      }
    }
  return 1;
}

}  // namespace hangulrec
