// Choosing the scanned line among the lines the camera saw, and the final
// noise removal on the kept line.

#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/grouping_nodes.h"

#include <algorithm>
#include <cstdlib>

namespace pixeltools {

namespace {

// Reduces the first group to the one line taken as the scanned text, then strips characters from
// it that look like bars, dashes or foreign text. FindRealGroup measures each line with
// GetLineAttr and lets the lines compete one by one, handing each loser back to the list. It
// leaves the kept line's character count in dwCustom and its character height in dwCustom2.
// RemoveNoise takes its height scale from dwCustom2 and measures the line itself when that is 0.
// DeleteNoiseLine works apart from this on every group and drops lines by size alone.
constexpr int32_t kAttrChars = 300;   // characters of a line that the statistics look at
constexpr int32_t kAttrHeights = 300; // heights 0..299 in their histograms
constexpr int32_t kLineHeights = 500;

// min and max bound the filled part of counts, so Mode searches that range only. Heights outside
// 0..299 are ignored, and with nothing added max stays -1 and Mode gives 1, so callers that scale
// by it never get zero from an empty histogram.
struct SHistogram {
  uint16_t counts[kAttrHeights] = {};
  int32_t min = kAttrHeights, max = -1;
  void Add(int32_t h) {
    if (h < 0 || h >= kAttrHeights) return;
    ++counts[h];
    min = std::min(min, h);
    max = std::max(max, h);
  }
  uint16_t Mode() const { return max < 0 ? 1 : WindowedMode(counts, min, max); }
};

}  // namespace

// Counts all characters but takes the statistics from the first 300. The halves are measured apart
// only from ten characters on; a shorter line gets its overall mode for both sides, and its left
// and right counts stay 0. A character starting exactly at the middle column belongs to neither
// half.
void CGroupingLumenta::GetLineAttr(_BNODE* line, LINE_ATTR& attr) {
  attr = LINE_ATTR{};
  int32_t count = 0;
  for (_BNODE* c = line->child; c; c = c->next) ++count;
  attr.charCount = static_cast<uint16_t>(std::min(count, 65535));
  const bool halves = count > 9;
  const int32_t mid = line->rect.left + W(line) / 2;
  SHistogram all, left, right;
  int32_t tallestLeft = 0, seen = 0;
  for (_BNODE* c = line->child; c && seen < kAttrChars; c = c->next, ++seen) {
    const int32_t w = W(c), h = H(c);
    const bool inLeft = c->rect.left < mid, inRight = c->rect.left > mid;
    if (c->rect.bottom == 0 || c->rect.top == height - 1) {
      ++attr.borderCount;
      if (inLeft) ++attr.leftBorderCount;
      if (inRight) ++attr.rightBorderCount;
    }
    // Border contacts are counted before this test, so bars and dashes count there but stay out of
    // the height statistics.
    const bool ordinary = !(w > 2 * h) && !(10 * h > 25 * w);
    if (!ordinary) continue;
    all.Add(h);
    if (!halves) continue;
    if (inLeft) {
      ++attr.leftCount;
      left.Add(h);
      tallestLeft = std::max(tallestLeft, h);
      if (h < 15) ++attr.leftSmallCount;
    } else if (inRight) {
      ++attr.rightCount;
      right.Add(h);
      if (h < 15) ++attr.rightSmallCount;
    }
  }
  attr.modalHeight = all.Mode();
  if (halves) {
    attr.leftModalHeight = left.Mode();
    attr.rightModalHeight = right.Mode();
    // With an image height of 100, four left characters of mode 40 and a single right one of 80
    // meet this: 320 > 300 and 100 > 80.
    if (attr.rightCount == 1 && attr.leftCount >= 4 && 4 * attr.rightModalHeight > 3 * height &&
        height > 2 * attr.leftModalHeight)
      attr.rightModalHeight = 1;  // one tall intruder at the end
  } else {
    attr.leftModalHeight = attr.modalHeight;
    attr.rightModalHeight = attr.modalHeight;
  }
  attr.leftMaxHeight = static_cast<uint16_t>(std::max<int32_t>(tallestLeft, attr.rightModalHeight));
  attr.maxModalHeight = std::max({attr.modalHeight, attr.leftModalHeight, attr.rightModalHeight});
}

// Accepts a line whose end lies at least half a character height below its start, and then reports
// the end's mean centre row in position; otherwise position is left untouched. The small counts
// are filled only for lines of ten or more characters, so shorter lines pass that limit.
bool CGroupingLumenta::Is_Decent_Line(_BNODE* line, _BNODE* best, LINE_ATTR attr, LINE_ATTR, int32_t& position) {
  if (!(attr.modalHeight > 20 && attr.leftSmallCount + attr.rightSmallCount <= 5 && W(best) >= W(line) / 2))
    return false;
  const int32_t n = attr.charCount;
  if (n == 0) return false;
  // A tenth of the characters at each end is averaged, at least one: 25 characters give the first
  // two and the last two.
  const int32_t k = n > 10 ? n / 10 : 1;
  float first = 0, last = 0;
  int32_t i = 0;
  for (_BNODE* c = line->child; c; c = c->next, ++i) {
    if (i < k) first += static_cast<float>(CentreY(c));
    if (i >= n - k) last += static_cast<float>(CentreY(c));
  }
  first /= static_cast<float>(k);
  last /= static_cast<float>(k);
  if (first - last >= static_cast<float>(attr.modalHeight / 2)) {
    position = static_cast<int32_t>(last);
    return true;
  }
  return false;
}

uint32_t CGroupingLumenta::FindRealGroup(_BLIST& list) {
  _BNODE* group = list.pHead;
  if (!group) return 1;
  const uint32_t cs = charSetWord & 0x0F00;
  const bool alphabetic = cs >= 0x0600;
  const bool sideBySide = (settingsFlags & 0x4000) != 0;

  int64_t sumTall = 0, nTall = 0, sumAll = 0, nAll = 0;
  int32_t topAll = -32768, bottomAll = 32767;
  for (_BNODE* l = group->child; l; l = l->next) {
    topAll = std::max<int32_t>(topAll, l->rect.top);
    bottomAll = std::min<int32_t>(bottomAll, l->rect.bottom);
    for (_BNODE* c = l->child; c; c = c->next) {
      sumAll += H(c), ++nAll;
      if (H(c) > height / 6 && 10 * W(c) < 15 * H(c)) sumTall += H(c), ++nTall;
    }
  }
  // The average prefers characters taller than a sixth of the image and narrower than one and a
  // half times their height; only if there are none do all characters count.
  const int32_t hAvg = static_cast<int32_t>(nTall ? sumTall / nTall : (nAll ? sumAll / nAll : 0));

  if (sideBySide) {
    // a advances only when nothing was merged, so after a merge it is tested against its new
    // neighbour too.
    for (_BNODE* a = group->child; a && a->next;) {
      _BNODE* b = a->next;
      int32_t d = 0;
      if (a->rect.left >= b->rect.right) d = a->rect.left - b->rect.right;
      else if (b->rect.left - a->rect.right >= 0) d = b->rect.left - a->rect.right;
      const int32_t dy = std::abs((a->rect.top + a->rect.bottom) / 2 - (a->rect.bottom + b->rect.top) / 2);
      if (d > 0 && 10 * dy / d <= 2) {
        while (b->child) list.ChangeLine(b, b->child, a);
        list.ReturnLine(b);
      } else {
        a = b;
      }
    }
  }
  list.SortLine(group, true);

  _BNODE* first = group->child;
  if (settingsFlags & 0x8000) {
    // Every line stays; the first keeps its own count and height.
    if (first) {
      LINE_ATTR own;
      GetLineAttr(first, own);
      first->dwCustom = own.charCount;
      first->dwCustom2 = own.maxModalHeight;
    }
    return 1;
  }

  _BNODE* best = nullptr;
  LINE_ATTR bestAttr{};
  int32_t bestPos = 9999, bestWidth = 0;
  const int32_t t3 = 3 * hAvg;
  for (_BNODE* l = group->child; l;) {
    _BNODE* next = l->next;
    if (!l->child || H(l) < (hAvg >> 1)) {
      list.ReturnLine(l);
      l = next;
      continue;
    }
    // r is the outermost character on the side the layout picks, leftmost for 0x10 in the high
    // nibble and rightmost otherwise. Its centre row stands for the line's position.
    _BNODE* r = l->child;
    for (_BNODE* c = l->child; c; c = c->next) {
      if ((layout & 0xF0) == 0x10 ? c->rect.left < r->rect.left : c->rect.right > r->rect.right) r = c;
    }
    int32_t p;
    if (sideBySide) {
      // A tiny mark at the end says little about the row of the text, so its centre is averaged
      // with that of the following character.
      p = CentreY(r) - bottomAll;
    } else if (H(r) < H(l) / 10 && alphabetic) {
      p = r->next ? (CentreY(r) + CentreY(r->next)) / 2 : CentreY(r);
    } else {
      p = CentreY(r);
    }
    LINE_ATTR attr;
    GetLineAttr(l, attr);
    // 9999 means no line is held yet: the first line that passes the size test is taken without a
    // contest.
    if (bestPos == 9999) {
      best = l, bestAttr = attr, bestPos = p, bestWidth = W(l);
      l = next;
      continue;
    }
    const int32_t mid = sideBySide ? (topAll - bottomAll + 1) / 2 : height / 2;
    int32_t dP = std::abs(p - mid);
    const int32_t dB = std::abs(bestPos - mid);
    const int32_t x = l->rect.left, wL = W(l);
    // q and rc are both gates, and zero in either refuses the challenger. q looks at heights: with
    // hAvg 40, any mode of 31 passes, since 124 > 120.
    int32_t q;
    if (4 * attr.modalHeight > t3 || 4 * attr.leftModalHeight > t3 || 4 * attr.rightModalHeight > t3) q = 1;
    else if (6 * bestAttr.modalHeight >= height || attr.modalHeight <= bestAttr.modalHeight) q = 0;
    else q = 2;
    // rc looks at size: a line wider than half the image or than 250, or with ten or more
    // characters, passes at once; others must measure up to the held line.
    int32_t rc;
    if (2 * wL > width || attr.charCount > 9 || wL > 250) rc = 1;
    else if (bestWidth <= wL || (4 * wL >= 3 * bestWidth && attr.modalHeight > bestAttr.modalHeight)) rc = 2;
    else if (bestAttr.maxModalHeight > 19 || 4 * attr.modalHeight <= height) rc = 0;
    else if (height > 2 * attr.modalHeight) rc = 2;
    else rc = 0;
    bool wins = false;
    if (q != 0 && rc != 0) {
      if (alphabetic) {
        int32_t d = 0;
        if (Is_Decent_Line(l, best, attr, bestAttr, d)) {
          p = d;
          dP = std::abs(p - mid);
        }
        // On equal distance from the middle the later line wins, and a line wholly to the left of
        // the held one wins whatever its row.
        wins = dP <= dB || l->rect.right < best->rect.left;
      } else {
        // The rules below are tried in order and the first that matches decides, so moving one
        // changes the results of those after it.
        const int32_t a = bestAttr.leftModalHeight, b = attr.leftModalHeight;
        const int32_t W0 = width;
        if (bestAttr.maxModalHeight <= 19 && 4 * attr.modalHeight > height && W0 > 3 * x) {
          wins = true;  // K1
        } else if (W0 > 2 * bestWidth && bestAttr.charCount <= 9 && W0 > 3 * x &&
                   (4 * attr.modalHeight > 3 * bestAttr.modalHeight ||
                    std::abs(attr.leftModalHeight - bestAttr.modalHeight) <= 4 ||
                    (attr.charCount >= 10 && dP < std::abs(p - height) && p > dP))) {
          wins = true;  // K2
        } else if (l->rect.right < best->rect.left) {
          wins = true;  // K3
        } else if (x > best->rect.right && t3 < 4 * bestAttr.modalHeight) {
          wins = false;  // K4
        } else if (best->rect.left <= x && W0 <= 3 * x && dP > dB) {
          wins = false;  // K5
        } else if (b > a + 5) {
          wins = true;  // K6
        } else if (a > b + 5) {  // K7
          // With a = 40, b = 33 and right modes of 38 for the held line and 54 for this one, the
          // first test fails (54 > 53) and the second line wins by 54 >= 50.
          if (a >= b + 10 || attr.rightModalHeight <= bestAttr.rightModalHeight + 15) wins = false;
          else wins = dP <= dB || attr.rightModalHeight >= a + 10;
        } else if (attr.rightModalHeight > bestAttr.rightModalHeight + 5) {  // K8
          wins = attr.charCount > 9 || W0 >= 2 * x;
        } else if (bestAttr.rightModalHeight > attr.rightModalHeight + 5 || W0 <= 3 * x) {
          wins = false;
        } else {
          wins = dP <= dB;
        }
      }
    }
    if (wins) {
      list.ReturnLine(best);
      best = l, bestAttr = attr, bestPos = p, bestWidth = wL;
    } else {
      list.ReturnLine(l);
    }
    l = next;
  }
  if (list.pHead && list.pHead->child) {
    list.pHead->child->dwCustom = bestAttr.charCount;
    list.pHead->child->dwCustom2 = bestAttr.maxModalHeight;
  }
  return 1;
}

// Either side of 9 or less is enough to drop a line. The next pointers are read first because the
// node may be handed back.
uint32_t CGroupingLumenta::DeleteNoiseLine(_BLIST& list) {
  for (_BNODE* g = list.pHead; g;) {
    _BNODE* nextGroup = g->next;
    for (_BNODE* l = g->child; l;) {
      _BNODE* next = l->next;
      if (H(l) <= 9 || W(l) <= 9) list.ReturnLine(l);
      l = next;
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
  return 1;
}

// The shape test also forces h above zero, and the limit keeps it below 500, so the histogram
// index stays in range. A line without a fitting character gives 1.
uint16_t CGroupingLumenta::StaticLineCharHeight(_BNODE* line) {
  uint16_t hist[kLineHeights] = {};
  int32_t min = kLineHeights, max = -1;
  for (_BNODE* c = line->child; c; c = c->next) {
    const int32_t w = W(c), h = H(c);
    if (!(w < 2 * h && h < 3 * w) || h >= kLineHeights) continue;
    ++hist[h];
    min = std::min(min, h);
    max = std::max(max, h);
  }
  return max < 0 ? 1 : WindowedMode(hist, min, max);
}

void CGroupingLumenta::RemoveNoise(_BLIST& list) {
  _BNODE* group = list.pHead;
  if (!group) return;
  for (_BNODE* line = group->child; line; line = line->next) {
    int32_t h = static_cast<int32_t>(line->dwCustom2);
    if (h == 0) h = StaticLineCharHeight(line);
    // A line is left alone when its characters are at most a fifth of the image height and its box
    // is at most twice their height.
    if (!(5 * h > height || H(line) > 2 * h)) continue;
    const bool low = height < 3 * h;
    // Both limits are in tenths, compared with 10 * ht. For height 80 and h 30, low holds and
    // tallLimit is 450, so a narrow bar 46 high is noise.
    const int32_t k = low ? 3 : 4, tallLimit = low ? 15 * h : 18 * h, barLimit = low ? 13 * h : 15 * h;
    const int32_t gapA = h > 20 ? 3 * h / 2 : 9999, gapB = h > 20 ? 2 * h : 9999;
    int32_t maxGap = 0;
    _BNODE* prev = nullptr;
    for (_BNODE* c = line->child; c;) {
      _BNODE* n = c->next;
      const int32_t w = W(c), ht = H(c), x = c->rect.left;
      const int32_t gap = prev ? c->rect.left - prev->rect.right : 0;
      bool noise = (w >= 6 * ht && w > k * h) || (6 * w <= ht && 10 * ht > tallLimit);
      // Bars at the ends of the line meet the lower limit, but go only if they stand apart from
      // their neighbour, by distance or by rows.
      if (!noise && 6 * w <= ht && 10 * ht > barLimit) {
        auto apart = [&](const _BNODE* o, int32_t distance) {
          if (distance > h) return true;
          return 5 * H(o) > 4 * h && (2 * std::abs(c->rect.top - o->rect.top) > h ||
                                      2 * std::abs(c->rect.bottom - o->rect.bottom) > h);
        };
        if (!prev && n) noise = apart(n, n->rect.left - c->rect.right);
        else if (prev && (!n || !n->next)) noise = apart(prev, c->rect.left - prev->rect.right);
      }
      if (noise) {
        // prev is not moved, so the next gap is measured from the last kept character.
        list.ReturnCharacter(c);
        c = n;
        continue;
      }
      if (width < 5 * x && 2 * c->rect.right < width && gap > gapA && gap >= maxGap) maxGap = gap;
      int32_t kind = 0;
      if (prev && gap > gapA && x > 4 * width / 5) kind = 2;
      else if (prev && gap > gapB && x > 2 * width / 3) kind = 3;
      // The gap must be at least 1.2 times the widest one noted in the left half, so text that is
      // widely spaced throughout is not cut: after a gap of 50 it takes 60.
      if (kind != 0 && 10 * gap >= 12 * maxGap) {
        if (Japanese()) {
          // Text beyond a wide gap at the end of the stroke is not the scanned line.
          while (c->next) list.ReturnCharacter(c->next);
          // c goes last because the loop above reaches the later characters through it.
          list.ReturnCharacter(c);
          break;
        }
        prev = c;
        c = n;
        continue;
      }
      bool drop = false;
      // A narrow piece at the left edge is also dropped when more than 3 columns separate it from
      // the next: at h 30, a width of 23 still counts as narrow (299 < 300).
      if (x == 0) drop = 10 * ht > tallLimit || (n && 13 * w < 10 * h && n->rect.left - c->rect.right > 3);
      else if (c->rect.right == width - 1) drop = 10 * ht > tallLimit;
      else if (c->rect.bottom == 0 || c->rect.top == height - 1) drop = 10 * ht > tallLimit;
      if (drop) list.ReturnCharacter(c);
      else prev = c;
      c = n;
    }
  }
  list.AdjustGroupData(group);
  if (!group->child) list.ReturnGroup(group);
}

}  // namespace pixeltools
