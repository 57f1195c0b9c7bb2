// The grouping driver, the character height estimate with the tail removal,
// and the merging of the pieces of characters.

#include "ocr/pixeltools/grouping.h"

#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping_nodes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace pixeltools {

namespace {

constexpr int32_t kHeightBins = 500;

void Union(_MYRECT& a, const _MYRECT& b) {
  a.left = std::min(a.left, b.left);
  a.bottom = std::min(a.bottom, b.bottom);
  a.right = std::max(a.right, b.right);
  a.top = std::max(a.top, b.top);
}

// Returns the line when it is left empty, and then the group.
void DropEmpty(_BLIST& list, _BNODE* line) {
  _BNODE* group = line->parent;
  if (!line->child) list.ReturnLine(line);
  if (group && !group->child) list.ReturnGroup(group);
}

}  // namespace

uint16_t WindowedMode(const uint16_t* hist, int32_t min, int32_t max) {
  int32_t result = min;
  if (max - min + 1 > 4) {
    int32_t bestSum = -1;
    for (int32_t start = min; start <= max - 4; ++start) {
      int32_t sum = 0, peak = start;
      for (int32_t i = start; i < start + 5; ++i) {
        sum += hist[i];
        if (hist[i] > hist[peak]) peak = i;
      }
      if (sum >= bestSum) {
        bestSum = sum;
        result = peak;
      }
    }
  } else {
    for (int32_t i = min; i <= max; ++i)
      if (hist[i] > hist[result]) result = i;
  }
  return static_cast<uint16_t>(result + 1);
}

uint16_t Static_Majority(const uint16_t* hist, uint16_t n, uint16_t window) {
  if (n == 0) return 0;
  if (window == 0 || n < window) {
    uint16_t best = 0;
    for (uint16_t i = 1; i < n; ++i)
      if (hist[i] > hist[best]) best = i;
    return best;
  }
  int32_t bestSum = -1;
  uint16_t result = 0;
  for (uint16_t start = 0; start + window <= n; ++start) {
    uint16_t sum = 0, peak = start;
    for (uint16_t i = start; i < start + window; ++i) {
      sum = static_cast<uint16_t>(sum + hist[i]);
      if (hist[i] > hist[peak]) peak = i;
    }
    if (sum >= bestSum) {
      bestSum = sum;
      result = peak;
    }
  }
  return result;
}

CGroupingLumenta::CGroupingLumenta(CHDBitmap* image)
    : bitmap(image),
      width(image->pHeader->biWidth),
      stride(static_cast<int32_t>(RowBytes(image->pHeader->biBitCount, image->pHeader->biWidth))),
      height(image->pHeader->biHeight),
      bitCount(image->pHeader->biBitCount) {}

uint32_t CGroupingLumenta::DoGrouping(_BLIST& list) {
  settingsFlags = settings ? settings->wFlags : 0;
  charSetWord = settings ? settings->wCharSet : 0;
  CRemoveNoiseFilter filter(bitmap);
  filter.DeleteNoiseLine(list);
  if (list.IsEmpty()) return 0;
  RemoveTailNoiseBlock(list);
  if (list.IsEmpty()) return 0;
  Primary_Merge(list);
  if (list.IsEmpty()) return 0;
  Primary_Grouping_4_Lum1(list);
  if (list.IsEmpty()) return 0;
  ProjectLineAndMergeCharacter(list);
  if (list.IsEmpty()) return 0;
  if (charSetWord & ~0xC0u) Cut_Connect_Char(list, bitmap);
  if (list.IsEmpty()) return 0;
  DeleteNoiseLine(list);
  if (list.IsEmpty()) return 0;
  FindRealGroup(list);
  RemoveNoise(list);
  return list.IsEmpty() ? 0 : 1;
}

uint16_t CGroupingLumenta::GetGroupCharHeight(_BLIST& list) {
  _BNODE* line = FirstLine(list);
  if (!line) return 0;
  uint16_t hist[kHeightBins] = {};
  int32_t min = kHeightBins, max = -1;
  for (_BNODE* c = line->child; c; c = c->next) {
    const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
    if (w >= 2 * h || h >= kHeightBins) continue;  // taller ones are ignored
    ++hist[h];
    min = std::min(min, h);
    max = std::max(max, h);
  }
  if (max < 0) return static_cast<uint16_t>(BoxHeight(line->rect));
  int32_t running = 0;
  for (int32_t h = max; h >= min; --h) {
    running += hist[h];
    if (running > 10) {
      min = h;
      break;
    }
  }
  return WindowedMode(hist, min, max);
}

namespace {

// True when ink covers at least half of the box's pixels. Bars, border
// pieces and blots are solid; a letter is drawn with strokes and leaves most
// of its box empty. Without a readable 1-bpp image every box counts as solid.
bool MostlyInk(const CHDBitmap* image, const _MYRECT& r) {
  if (!image || !UsableBW(*image)) return true;
  const int32_t W = image->pHeader->biWidth, H = image->pHeader->biHeight;
  const int32_t left = std::max<int32_t>(r.left, 0), right = std::min<int32_t>(r.right, W - 1);
  const int32_t bottom = std::max<int32_t>(r.bottom, 0), top = std::min<int32_t>(r.top, H - 1);
  if (left > right || bottom > top) return true;
  const uint32_t stride = RowBytes(1, W);
  int64_t ink = 0;
  for (int32_t y = bottom; y <= top; ++y) {
    const uint8_t* row = image->pBits + static_cast<size_t>(y) * stride;
    for (int32_t x = left; x <= right; ++x) ink += (row[x >> 3] & (0x80u >> (x & 7))) == 0;
  }
  return 2 * ink >= static_cast<int64_t>(right - left + 1) * (top - bottom + 1);
}

// The tail rules: in the last fifth, pieces far too tall, or wide and flat;
// in the last eighth, solid pieces too tall and narrow for the line. A tall
// narrow letter (one with both an ascender and a descender, or a descender
// and an accent, such as a closing bracket or a final xi or eta with tonos)
// is taller than the tallest ordinary letters but is not solid, so it stays.
bool FarTooLarge(const _BNODE* c, int32_t h, int32_t W) {
  const int32_t x = c->rect.left, ch = BoxHeight(c->rect), cw = BoxWidth(c->rect);
  return 5 * x > 4 * W && (ch > 2 * h || (cw > 2 * h && 10 * ch < 6 * h));
}

bool SolidTallNarrow(const _BNODE* c, int32_t h, int32_t W, const CHDBitmap* image) {
  const int32_t x = c->rect.left, ch = BoxHeight(c->rect), cw = BoxWidth(c->rect);
  return 8 * x > 7 * W && 100 * ch > 125 * h && 10 * ch > 14 * cw && MostlyInk(image, c->rect);
}

// The height estimate follows the small letters of a line, so a capital, an
// l, a g or a digit of a bold face at the end is taller than 1.25 h and
// solid as well. Such a letter reaches at most h/2 above and below the
// letters before it (the pieces within h to its left that share its rows,
// which a broken letter leaves several of); a bar or a piece of a
// neighbouring line cut off by the image's edge reaches further. A solid
// tall piece counts among the letters before the next one once it is known
// to be a letter itself, so that a number of bold digits stays whole.
std::vector<const _BNODE*> TallLetters(const _BNODE* line, int32_t h, int32_t W, const CHDBitmap* image) {
  std::vector<const _BNODE*> tall, letters;
  for (const _BNODE* c = line->child; c; c = c->next)
    if (!FarTooLarge(c, h, W) && SolidTallNarrow(c, h, W, image)) tall.push_back(c);
  auto isLetter = [&](const _BNODE* o) { return std::find(letters.begin(), letters.end(), o) != letters.end(); };
  auto inRows = [&](const _BNODE* c) {
    int32_t bottom = INT32_MAX, top = INT32_MIN;
    for (const _BNODE* o = line->child; o; o = o->next) {
      if (o == c || o->rect.right >= c->rect.left || c->rect.left - o->rect.right > h) continue;
      if (o->rect.bottom > c->rect.top || o->rect.top < c->rect.bottom) continue;
      if (std::find(tall.begin(), tall.end(), o) != tall.end() && !isLetter(o)) continue;
      bottom = std::min<int32_t>(bottom, o->rect.bottom);
      top = std::max<int32_t>(top, o->rect.top);
    }
    return bottom <= top && bottom - c->rect.bottom <= h / 2 && c->rect.top - top <= h / 2;
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (const _BNODE* c : tall)
      if (!isLetter(c) && inRows(c)) {
        letters.push_back(c);
        grew = true;
      }
  }
  return letters;
}

bool TailNoise(const _BNODE* c, int32_t h, int32_t W, const CHDBitmap* image, const std::vector<const _BNODE*>& letters) {
  if (FarTooLarge(c, h, W)) return true;
  return SolidTallNarrow(c, h, W, image) && std::find(letters.begin(), letters.end(), c) == letters.end();
}

}  // namespace

uint16_t CGroupingLumenta::RemoveTailNoiseBlock(_BLIST& list) {
  const uint16_t h = GetGroupCharHeight(list);
  _BNODE* line = FirstLine(list);
  if (!line || 10 * h <= 3 * height) return h;
  const std::vector<const _BNODE*> letters = TallLetters(line, h, width, bitmap);
  for (_BNODE* c = line->child; c;) {
    _BNODE* next = c->next;
    if (TailNoise(c, h, width, bitmap, letters)) list.ReturnCharacter(c);
    c = next;
  }
  DropEmpty(list, line);
  return h;
}

uint16_t CGroupingLumenta::RemoveTailNoiseBlockJap(_BLIST& list) {
  const uint16_t h = GetGroupCharHeight(list);
  _BNODE* line = FirstLine(list);
  if (!line || 10 * h <= 3 * height) return h;
  const std::vector<const _BNODE*> letters = TallLetters(line, h, width, bitmap);
  for (_BNODE* c = line->child; c;) {
    _BNODE* n = c->next;
    if (n && n->rect.left > static_cast<int16_t>(4 * width / 5) && h >= 21 &&
        static_cast<int16_t>(n->rect.left - c->rect.right) > static_cast<int16_t>(3 * h / 2)) {
      while (c->next) list.ReturnCharacter(c->next);
      break;
    }
    if (TailNoise(c, h, width, bitmap, letters)) list.ReturnCharacter(c);
    c = n;
  }
  DropEmpty(list, line);
  return h;
}

uint32_t CGroupingLumenta::Primary_Merge(_BLIST& list) {
  const bool korean = charSetGroup == kKorean;
  // The boxes of a line in list order, so that the quadratic search reads a
  // compact array; merged characters drop out of it as they leave the list.
  struct SItem {
    _MYRECT box;
    _BNODE* node;
    bool alive;
  };
  std::vector<SItem> items;
  for (_BNODE* g = list.pHead; g; g = g->next) {
    g->dwCustom = 1002;
    for (_BNODE* line = g->child; line; line = line->next) {
      items.clear();
      for (_BNODE* c = line->child; c; c = c->next) items.push_back({c->rect, c, true});
      for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].alive) continue;
        for (size_t j = i + 1; j < items.size(); ++j) {
          if (!items[j].alive) continue;
          const _MYRECT& a = items[i].box;
          const _MYRECT& b = items[j].box;
          const int16_t l = std::max(a.left, b.left), r = std::min(a.right, b.right);
          if (!(static_cast<uint16_t>(l) < static_cast<uint16_t>(r))) continue;
          const int16_t t = std::min(a.top, b.top), bo = std::max(a.bottom, b.bottom);
          if (!(static_cast<uint16_t>(t) > static_cast<uint16_t>(bo))) continue;
          const int32_t overlap = (r - l + 1) * (t - bo + 1);
          if (overlap == 0) continue;
          if (korean) {
            const int32_t areaA = BoxWidth(a) * BoxHeight(a), areaB = BoxWidth(b) * BoxHeight(b);
            if (std::min(areaA, areaB) > 5 * overlap) continue;
          }
          // Merge, and search again from the character after c with its grown box.
          _BNODE* c = items[i].node;
          Union(c->rect, items[j].node->rect);
          c->dwCustom += items[j].node->dwCustom;
          list.ReturnCharacter(items[j].node);
          items[j].alive = false;
          items[i].box = c->rect;
          j = i;
        }
      }
    }
  }
  return 0;
}

namespace {

// The rows between a letter and a mark above it at most half its height
// grow with the size of the type, and blur takes the thin foot off a tonos:
// over a 14-row bold omega it stands 4 paper rows up, over a 22-row vowel of
// a 48-pixel line 6. Such a mark is let through to the mark rules while the
// gap stays under two fifths of the letter's height, counted at most as the
// line's typical piece height (the fixed limit of 5 holds up to 12 rows).
// Only a letter of at most one and a half typical heights takes a mark from
// that far: a tonos stands over a small letter, and the pieces of the line
// above that stand a few rows over a letter with both an ascender and a
// descender stay apart.
bool MarkWithinReach(const _BNODE* x, const _BNODE* y, int32_t gap, int32_t typical) {
  const _BNODE* upper = x->rect.bottom > y->rect.bottom ? x : y;
  const _BNODE* lower = upper == x ? y : x;
  const int32_t hu = BoxHeight(upper->rect), hl = BoxHeight(lower->rect);
  return 2 * hu <= hl && 2 * hl <= 3 * typical && 5 * gap < 2 * std::min(hl, typical);
}

// The median height of the line's pieces, letters and marks alike; in
// running text most of them are small letters.
int32_t TypicalHeight(const _BNODE* line, bool (*small)(const _BNODE*)) {
  std::vector<int32_t> heights;
  for (const _BNODE* c = line->child; c; c = c->next)
    if (!small(c)) heights.push_back(BoxHeight(c->rect));
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

}  // namespace

int32_t CGroupingLumenta::MergeSmallVerGapBlock(_BLIST& list) {
  _BNODE* line = FirstLine(list);
  if (!line) {
    m_marked.clear();
    return 0;
  }
  int32_t result = 0;
  auto small = [](const _BNODE* n) { return BoxWidth(n->rect) < 5 && BoxHeight(n->rect) < 5; };
  // In alphabetic text a piece stacked on a letter is a mark above it (a dot,
  // an accent), at most half the letter's height, one to a letter, or the
  // broken-off end of one of its strokes below it: flat, at most a quarter
  // of the letter's height, and within its columns. Two pieces of more even
  // height are letters of two lines, a descender over an ascender or a tonos
  // under the line above; a piece over a letter's mark is a descender's end
  // of the line above; and a piece at the top or bottom row is part of a
  // neighbouring line that the image cuts off. CJK characters are built of
  // stacked strokes of any height, so for the CJK groups (0x0200 to 0x0500),
  // and without a char-set group, any stacked pieces join.
  const bool alphabetic = charSetGroup >= 0x0600;
  const int32_t typical = alphabetic ? TypicalHeight(line, small) : 0;
  const int32_t lastRow = height - 1;
  auto marked = [this](const _BNODE* n) { return std::find(m_marked.begin(), m_marked.end(), n) != m_marked.end(); };
  // 0: apart; 1: one letter; 2: a letter and its mark above.
  auto onePiece = [&](const _BNODE* x, const _BNODE* y) {
    for (const _BNODE* n : {x, y})
      if (n->rect.bottom <= 0 || n->rect.top >= lastRow) return 0;
    const _BNODE* upper = x->rect.bottom > y->rect.bottom ? x : y;
    const _BNODE* lower = upper == x ? y : x;
    const int32_t hu = BoxHeight(upper->rect), hl = BoxHeight(lower->rect);
    if (2 * hu <= hl) return marked(upper) || marked(lower) ? 0 : 2;
    return 4 * hl <= hu && BoxWidth(lower->rect) >= 2 * hl && lower->rect.left >= upper->rect.left &&
                   lower->rect.right <= upper->rect.right
               ? 1
               : 0;
  };
  for (_BNODE* a = line->child; a; a = a->next) {
    if (small(a)) continue;
    for (_BNODE* b = a->next; b;) {
      if (small(b)) {
        b = b->next;
        continue;
      }
      if (b->rect.left > a->rect.right) break;
      _BNODE* after = b->next;
      const int32_t ov = std::min(a->rect.right, b->rect.right) - std::max(a->rect.left, b->rect.left);
      const int32_t gap = std::max(a->rect.bottom, b->rect.bottom) - std::min(a->rect.top, b->rect.top);
      if (ov > 0 && (gap < 5 || (alphabetic && MarkWithinReach(a, b, gap, typical)))) {
        const int32_t aw = BoxWidth(a->rect), bw = BoxWidth(b->rect);
        int32_t half = aw < bw ? aw / 2 : bw >> 1;
        if (half < 5) half = 0;
        const int32_t kind = half <= ov ? (alphabetic ? onePiece(a, b) : 1) : 0;
        if (kind != 0) {
          if (kind == 2 || (alphabetic && marked(b))) m_marked.push_back(a);  // a holds the mark now
          Union(a->rect, b->rect);
          list.ReturnCharacter(b);
          result = 1;
        }
      }
      b = after;
    }
  }
  if (!result) m_marked.clear();
  return result;
}

uint32_t CGroupingLumenta::ProjectLineAndMergeCharacter(_BLIST& list) {
  for (_BNODE* g = list.pHead; g; g = g->next)
    for (_BNODE* line = g->child; line; line = line->next) ProjectLineAndMergeCharacter1(list, line);
  return 1;
}

uint32_t CGroupingLumenta::ProjectLineAndMergeCharacter1(_BLIST& list, _BNODE* line) {
  if (!line || !line->child) return 1;
  const int32_t l0 = line->rect.left, n = BoxWidth(line->rect);
  std::vector<int32_t> profile(static_cast<size_t>(n), 0);
  // The characters by centre column, so that each run finds its members by
  // walking forward once.
  struct SMember {
    int32_t centre;
    _BNODE* node;
  };
  std::vector<SMember> members;
  for (_BNODE* c = line->child; c; c = c->next) {
    members.push_back({(c->rect.left + c->rect.right) / 2 - l0, c});
    const int32_t m = BoxWidth(c->rect) < 6 ? 0 : 2;
    const int32_t ch = BoxHeight(c->rect);
    const int32_t from = std::max(c->rect.left + m, l0), to = std::min(c->rect.right - m, l0 + n);
    for (int32_t x = from; x < to; ++x) profile[static_cast<size_t>(x - l0)] += ch;
  }
  std::stable_sort(members.begin(), members.end(), [](const SMember& a, const SMember& b) { return a.centre < b.centre; });
  size_t next = 0;
  int32_t x = 0;
  while (x < n) {
    while (x < n && profile[static_cast<size_t>(x)] == 0) ++x;
    if (x >= n) break;
    const int32_t s = x;
    while (x < n && profile[static_cast<size_t>(x)] != 0) ++x;
    const int32_t e = x;
    while (next < members.size() && members[next].centre < s) ++next;
    size_t end = next;
    while (end < members.size() && members[end].centre <= e) ++end;
    if (end == next) continue;
    _MYRECT box = members[next].node->rect;
    for (size_t i = next + 1; i < end; ++i) Union(box, members[i].node->rect);
    box.wRectExtra = 0;
    // The merged node is requested first, so that a full pool keeps the pieces.
    if (list.RequestCharacter(line, nullptr, line->child, box)) {
      for (size_t i = next; i < end; ++i) list.ReturnCharacter(members[i].node);
    }
    next = end;
  }
  return 1;
}

}  // namespace pixeltools
