// Layout analysis: the line's major sizes and four reference lines, the
// layout attribute of every character, and the re-ordering of candidates that
// contradict where a character sits on the line.
#include "ocr/alpharec/free_deleter.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Marks a reference line not found yet. Each histogram block of GetBaseLinePos_grr sets at least
// one of its two lines and copies it to the other if that is still unset, so the mark never
// reaches the result.
constexpr int32_t kUnset = 0x7FFF;

// True when the attribute names one vertical zone: bit 0x0002, or exactly one of 0x0004 and
// 0x0008. 0x000C alone fails, as it reaches both ways. Nodes that pass can be references, because
// AdjustBaselinePos_grr chooses the lines to shift by these bits.
bool Definite(uint16_t attr) {
  return (attr & 0x0002) != 0 || (((attr & 0x0004) != 0) != ((attr & 0x0008) != 0));
}

// Second candidate's score, or the largest distance when there is none.
int32_t SecondScore(const _BNODE* n) { return n->result.count >= 2 ? n->result.scores[1] : 0xFFFF; }

// Histogram of the tops (or bottoms) of the qualifying nodes over the range
// that starts at the line's first node.
struct SHistogram {
  // Entry i stands for the coordinate low + i. n is the number of entries, count the nodes
  // tallied, p the lowest index holding the largest entry and peak its value. Build does not reset
  // count, so each object is for one Build.
  int32_t low = 0;
  int32_t n = 0;
  int32_t count = 0;
  int32_t p = 0;
  int32_t peak = 0;
  std::unique_ptr<int32_t, SFree> data;

  // The first pass finds the range, the second fills it. The line must have a first node, which
  // GetBaseLinePos_grr checks; that node sets the initial range even if it does not qualify for
  // the tally. Returns false when the allocation fails.
  bool Build(const _BNODE* line, uint16_t majorHeight, bool tops) {
    const _BNODE* first = line->child;
    auto value = [tops](const _BNODE* c) { return static_cast<int32_t>(tops ? c->box.top : c->box.bottom); };
    // Leaves out blanks and low shapes such as stops and marks, whose edges lie off the lines:
    // with a major height of 30 a box needs at least 16 rows.
    auto qualifies = [majorHeight](const _BNODE* c) { return c->blank == 0 && 2 * BoxHeight(c->box) > majorHeight; };
    int32_t lo = value(first), hi = lo;
    for (const _BNODE* c = first->next; c != nullptr; c = c->next) {
      if (!qualifies(c)) continue;
      const int32_t v = value(c);
      if (v > hi) {
        hi = v;
      } else if (v < lo) {
        lo = v;
      }
    }
    low = lo;
    n = hi - lo + 1;
    data.reset(static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t))));
    if (data == nullptr) return false;
    int32_t* h = data.get();
    for (const _BNODE* c = first; c != nullptr; c = c->next) {
      if (!qualifies(c)) continue;
      ++h[value(c) - lo];
      ++count;
    }
    p = 0;
    for (int32_t i = 1; i < n; ++i) {
      if (h[i] > h[p]) p = i;
    }
    peak = h[p];
    return true;
  }
  int32_t operator[](int32_t i) const { return data.get()[i]; }
  // Index of the largest entry scanning down from `from` to 0; on equal
  // values the first met wins.
  int32_t LargestDown(int32_t from, int32_t to) const {
    int32_t best = from;
    for (int32_t i = from; i >= to; --i) {
      if ((*this)[i] > (*this)[best]) best = i;
    }
    return best;
  }
  // Scans upward, so on equal values the lower index wins; LargestDown prefers the higher one.
  int32_t LargestUp(int32_t from, int32_t to) const {
    int32_t best = from;
    for (int32_t i = from; i <= to; ++i) {
      if ((*this)[i] > (*this)[best]) best = i;
    }
    return best;
  }
};

}  // namespace

// Takes averages in stages, each dropping what lies far from the one before: heights, heights
// again, widths, widths again. Heights 30, 30, 30, 30 and 8 average 25; the 8 is not above 12 and
// drops out, which leaves 30. A line without nodes leaves both outputs untouched.
void GetMajorSize_grr(const _BNODE* line, uint16_t& majorWidth, uint16_t& majorHeight) {
  if (line == nullptr || line->child == nullptr) return;
  // Sums in 32 bits: a long line of tall characters overflows 16.
  uint32_t sum = 0, n = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    if (c->blank == 0 && BoxHeight(c->box) > 4) {
      sum += static_cast<uint32_t>(BoxHeight(c->box));
      ++n;
    }
  }
  const uint32_t a = n > 0 ? sum / n : 1;
  sum = n = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    const uint32_t h = static_cast<uint32_t>(BoxHeight(c->box));
    if (c->blank == 0 && h > a / 2 && h < 3 * a) {
      sum += h;
      ++n;
    }
  }
  const uint32_t height = n > 0 ? sum / n : a;
  sum = n = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    const uint32_t w = static_cast<uint32_t>(BoxWidth(c->box));
    if (c->blank == 0 && w > height / 4 && w < 2 * height) {
      sum += w;
      ++n;
    }
  }
  const uint32_t typical = n > 0 ? sum / n : 3 * height / 4;
  sum = n = 0;
  // The last pass takes widths near the typical one and also bounds them by the height. With
  // typical 24 and a first mean height of 30 the limit is min(48, 50), so widths 17 to 47 count.
  const uint32_t upper = std::min(2 * typical, 5 * a / 3);
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    const uint32_t w = static_cast<uint32_t>(BoxWidth(c->box));
    if (w > 2 * typical / 3 && w < upper) {
      sum += w;
      ++n;
    }
  }
  const uint32_t width = n > 0 ? sum / n : 3 * height / 4;
  majorWidth = static_cast<uint16_t>(std::min<uint32_t>(width, 0xFFFF));
  majorHeight = static_cast<uint16_t>(std::min<uint32_t>(height, 0xFFFF));
}

namespace {

// Whether a class, or a class of the same shape, has small and capital
// forms that differ only in size.
bool SizeOnlyCase(uint16_t cls) {
  // The class's own bit 0x0001 decides first; otherwise one class of the same shape with that bit
  // is enough.
  if ((LayoutOfClass(cls) & 0x0001) != 0) return true;
  if (cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return false;
  const uint8_t n = SameShapeCharCount()[cls];
  for (int32_t k = 0; k < n && k < 10; ++k) {
    if ((LayoutOfClass(SameShapeChars()[cls][k]) & 0x0001) != 0) return true;
  }
  return false;
}

}  // namespace

// Fills lines from top to bottom: ascender tops, small-letter tops, baseline, descender bottoms.
// Larger coordinates are higher. The histogram of tops yields the first two, that of bottoms the
// last two, and recognized classes help when the tops show a single level. On a return of 0 the
// lines are not written.
int32_t GetBaseLinePos_grr(const _BNODE* line, int16_t lines[4], uint16_t majorHeight) {
  if (line == nullptr || line->child == nullptr) return 0;
  const int32_t H = majorHeight;
  int32_t l0 = kUnset, l1 = kUnset, l2 = kUnset, l3 = kUnset;
  {
    SHistogram t;
    if (!t.Build(line, majorHeight, true)) return 0;
    const int32_t hi = t.low + t.n - 1;
    // A peak less than a quarter of the major height below the highest top is taken as the
    // ascender line, and the small-letter line is sought beneath it. With H 40, a highest top of
    // 130 and the peak at 125, 4 * 5 is below 40.
    if (4 * (hi - t.low - t.p) < H) {
      l0 = t.low + t.p;
      // Starts H / 8 + 1 entries away, so the scatter round the peak is not taken for a second
      // line. The first sparse entry next to a low one ends the peak, and the largest entry from
      // there down becomes the line if it holds enough nodes.
      for (int32_t k = t.p - H / 8 - 1; k >= 0; --k) {
        if (t[k] <= t.count / 10 && t[k + 1] <= t.peak / 4 + 1) {
          const int32_t i = t.LargestDown(k, 0);
          if (t[i] != 0 && t[i] >= t.count / 20) l1 = t.low + i;
          break;
        }
      }
    } else {
      l1 = t.low + t.p;
      // The same search upward from a small-letter peak. It also stops without a valley once it is
      // past half the entries above the peak, so that a thin spread of ascender tops can still
      // give a line.
      for (int32_t s = 0, k = t.p + H / 8 + 1; k < t.n; ++s, ++k) {
        const bool valley = t[k] <= t.count / 10 && t[k - 1] <= t.peak / 4 + 1;
        if (valley || 2 * (H / 8 + 1 + s) > t.n - t.p) {
          if (k + 1 <= t.n - 1) {
            const int32_t i = t.LargestDown(t.n - 1, k + 1);
            if (t[i] != 0 && t[i] >= t.count / 20) l0 = t.low + i;
          }
          break;
        }
      }
    }
    // Equal lines are the sign that no separate level was found. The tally below,
    // AdjustBaselinePos_grr and the asc == 0 cases of DetermineLayoutAttr_grr rely on it.
    if (l1 == kUnset) l1 = l0;
    if (l0 == kUnset) l0 = l1;
  }
  {
    SHistogram b;
    if (!b.Build(line, majorHeight, false)) return 0;
    // Here p is the height of the peak above the lowest bottom. Above a quarter of H the peak is
    // the baseline and descenders are sought below it: with H 40, p 11 takes this branch and p 10
    // the other.
    if (4 * b.p > H) {
      l2 = b.low + b.p;
      for (int32_t k = b.p - H / 6 - 1; k >= 0; --k) {
        if (b[k] <= b.count / 10 && b[k + 1] <= b.peak / 4 + 1) {
          const int32_t i = b.LargestDown(k, 0);
          if (b[i] != 0) l3 = b.low + i;
          break;
        }
      }
    } else {
      l3 = b.low + b.p;
      for (int32_t k = b.p + H / 6 + 1; k < b.n; ++k) {
        if (b[k] <= b.count / 8 && b[k - 1] <= b.peak / 4 + 1) {
          const int32_t i = b.LargestUp(k, b.n - 1);
          if (b[i] > b.count / 10) l2 = b.low + i;
          break;
        }
      }
    }
    if (l3 == kUnset) l3 = l2;
    if (l2 == kUnset) l2 = l3;
  }
  if (l0 == l1) {
    // No separate top line: raise it when small-letter shapes outnumber
    // ascenders among the recognized characters.
    const bool shapesOnly = Steps().layout.caseFromShapesOnly;
    // Counts ascender and small-letter classes among the heads. The confident round wants the
    // second candidate more than 1.2 times as far as the head (1000 against 1201 passes, 1200 does
    // not) and skips classes whose case shows only in size. The other round takes heads up to
    // 1699.
    auto tally = [line, shapesOnly](bool confidentOnly, int32_t& ascenders, int32_t& smalls) {
      ascenders = smalls = 0;
      for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
        if (c->blank != 0 || c->result.count == 0) continue;
        const uint16_t attr = LayoutOfClass(TopClass(c));
        if (shapesOnly && SizeOnlyCase(TopClass(c))) continue;
        if (confidentOnly) {
          if (!(12 * static_cast<int32_t>(TopScore(c)) < 10 * SecondScore(c)) || (attr & 0x0001) != 0) continue;
        } else if (TopScore(c) > 1699) {
          continue;
        }
        if ((attr & 0x0004) != 0) ++ascenders;
        if ((attr & 0x000A) != 0) ++smalls;
      }
    };
    int32_t b = 0, s = 0;
    tally(true, b, s);
    if (s > 3 * b) l0 = l0 + (l0 - l2) / 3;
    // With so little evidence the looser tally is tried as well. It starts from l1, which still
    // has the unraised value, so the line is not raised twice: with l1 200 and l2 170 both
    // formulas give 210.
    if (s <= 3 && b <= 2) {
      tally(false, b, s);
      if (s > 3 * b || (shapesOnly && b == 0)) l0 = l1 + (l1 - l2) / 3;
    }
  }
  lines[0] = static_cast<int16_t>(l0);
  lines[1] = static_cast<int16_t>(l1);
  lines[2] = static_cast<int16_t>(l2);
  lines[3] = static_cast<int16_t>(l3);
  return 1;
}

// Turns a box's size and position into layout bits. Small or flat shapes get 0x0010 or 0x0020 with
// at most one position bit and return early, so the zone bits and the narrow bit 0x0040 never join
// them. A result of 0 means undecided, and IsLayoutFit_grr then accepts any class.
uint16_t DetermineLayoutAttr_grr(const MYRECT* box, const int16_t lines[4], uint16_t majorWidth,
                                 uint16_t majorHeight, bool italic) {
  const int32_t w = BoxWidth(*box), h = BoxHeight(*box), top = box->top, bottom = box->bottom;
  const int32_t W = majorWidth, H = majorHeight;
  const int32_t L0 = lines[0], L1 = lines[1], L2 = lines[2], L3 = lines[3];
  const int32_t asc = L0 - L1, xh = L1 - L2, desc = L2 - L3;
  // Keeps a dash out of the small marks: with W 24 a width of 16 is wide, so a height of 4 in a
  // line of H 30 gives 0x0020 and not 0x0010.
  const bool wide = 2 * w > W && (8 * w > 5 * W || w >= 2 * h);
  uint16_t attr = 0;
  if (!wide && h <= (H + 1) / 2 + Steps().layout.smallMarkSlack) {
    attr = 0x0010;
  } else if (h < H / 2) {
    attr = 0x0020;
  }
  if (attr != 0) {
    // Without a separate ascender line L0 is the only top line, so the mark may hang up to H / 8
    // below it and still count as high.
    if (asc != 0 ? top >= L1 : top >= L0 - H / 8) {
      attr |= 0x0080;
    } else if (top <= L2 + xh / 3 || (bottom <= L2 + xh / 4 && top <= L2 + xh / 2)) {
      attr |= 0x0100;
    } else if (top <= L1 && (w >= h || xh > 5 * w)) {
      attr |= 0x0200;
    }
    return attr;
  }
  // An ascender must be tall enough and also reach up: with asc 10 and xh 20 its height must
  // exceed 24 and its top must lie more than 5 above L1. The descender test is separate, so both
  // bits can be set.
  if ((h > xh + (asc + 2) / 3 || (asc == 0 && h > 7 * (L0 - L2) / 8)) &&
      (top > L1 + (asc + 1) / 2 || (asc == 0 && top >= L0 - h / 6))) {
    attr |= 0x0004;
  }
  if (h >= xh + (desc + 2) / 3 && ((desc != 0 && bottom < L2 - desc / 2) || bottom < L2 - H / 3)) attr |= 0x0008;
  // Neither test held, so the box is sorted by where its edges lie. A box first taken for a small
  // letter still turns tall when it is too high for that zone.
  if (attr == 0) {
    bool tall;
    if (top >= L0 - (asc + 1) / 2) {
      tall = true;
    } else if (bottom > L2 - desc / 2) {
      tall = false;
    } else if (desc != 0) {
      tall = true;
    } else {
      tall = !(bottom > L2 - xh / 5);
    }
    if (!tall) {
      if ((asc != 0 && h < xh + asc / 2) || h < 7 * xh / 8) {
        attr = 0x0002;
      } else {
        tall = true;
      }
    }
    // With asc and desc both 0 neither bit can be set and the attribute can stay 0: a line with
    // one level cannot tell these boxes apart.
    if (tall) {
      if ((asc != 0 && h >= asc + xh) || (desc != 0 && h >= xh + desc)) {
        attr = 0x0400;
      } else if (h <= xh && asc > 0) {
        attr = 0x0800;
      }
    }
  }
  // Slanted letters have wider boxes, so italic text gets a looser limit: with W 24 and h 40 a
  // width of 14 is narrow in italic only.
  if ((w <= W / 2 && w <= h / 2) || w <= h / 4 || (italic && 5 * w <= 3 * W && 8 * w <= 3 * h)) attr |= 0x0040;
  return attr;
}

// Makes a copy of the line's four levels shifted to run through a reference character's box, which
// follows a line that slants or bends. Its attribute tells which lines its top and bottom lie on.
// The result goes to out, and the new baseline is also returned.
int16_t AdjustBaselinePos_grr(int16_t out[4], const _BNODE* reference, const int16_t lines[4],
                              uint16_t majorHeight) {
  int32_t L0 = lines[0], L1 = lines[1], L2 = lines[2], L3 = lines[3];
  const uint16_t a = reference->layoutAttr;
  const int32_t hR = BoxHeight(reference->box), H = majorHeight;
  const int32_t top = reference->box.top, bottom = reference->box.bottom;
  if ((a & 0x0006) != 0) {
    const int32_t down = bottom - L2;
    L2 += down;
    L3 += down;
    const int32_t up = (a & 0x0004) != 0 ? top - L0 : top - L1;
    L0 += up;
    L1 += up;
    // Limits the ascender gap by the reference's own height: for a letter 40 high a gap of 14 is
    // too much, as 42 exceeds 40, and L1 goes to 10 below L0. A small letter with too large a gap
    // lowers L0 instead.
    if ((a & 0x0004) != 0 && 3 * (L0 - L1) > hR) {
      L1 = L0 - hR / 4;
    } else if ((a & 0x0002) != 0 && 2 * (L0 - L1) > hR) {
      L0 = L1 + 2 * hR / 5;
    }
    // Keeps the descender line at least a third of the small-letter height below the baseline,
    // also when the line had no descenders and L3 equalled L2.
    if (L3 > L2 - (L1 - L2) / 3) L3 = L2 - (L1 - L2) / 3;
  } else if ((a & 0x0008) != 0) {
    const int32_t up = top - L1, down = bottom - L3;
    L0 += up;
    L1 += up;
    L2 += down;
    L3 += down;
    if (3 * (L0 - L1) > hR) L0 = L1 + hR / 3;
  }
  // The line showed one top level, but the reference tells which one it is, so the other is placed
  // a quarter of H away. The attribute step then works with a real ascender gap.
  if (L0 == L1) {
    if ((a & 0x000A) != 0) {
      L0 += H / 4;
    } else if ((a & 0x0004) != 0) {
      L1 = L0 - H / 4;
    }
  }
  // Both lines have just moved to the descender's bottom, so the baseline has to go back up from
  // there.
  if (L2 == L3 && (a & 0x0008) != 0) L2 += H / 4;
  out[0] = static_cast<int16_t>(L0);
  out[1] = static_cast<int16_t>(L1);
  out[2] = static_cast<int16_t>(L2);
  out[3] = static_cast<int16_t>(L3);
  return static_cast<int16_t>(L2);
}

// Measures the box against lines fitted to a nearby reference character. Candidates are the
// nearest good one before it, a weaker class before it, and a firmly recognized one after it;
// distances are counted in nodes, blanks included. With no usable reference the line's own levels
// apply.
uint16_t DetermineLayoutAttr_grr(const MYRECT& box, const _BNODE* prev, const _BNODE* next, const int16_t lines[4],
                                 uint16_t majorWidth, uint16_t majorHeight, bool italic) {
  const _BNODE* backward = nullptr;
  const _BNODE* weak = nullptr;
  int32_t b = 0, v = 100, step = 0;
  for (const _BNODE* c = prev; c != nullptr && backward == nullptr; c = c->prev) {
    ++step;
    if (c->blank != 0 || c->result.count == 0 || c->layoutLevel <= 32 || !Definite(c->layoutAttr)) continue;
    if (!(TopScore(c) <= 1599 || c->layoutLevel > 128)) continue;
    if (RuleOf(kRuleCanBeLayoutRef, TopClass(c)) != 0) {
      backward = c;
      b = step;
    } else if (weak == nullptr && RuleOf(kRuleCanBeLayoutRefWeak, TopClass(c)) != 0) {
      weak = c;
      v = step;
    }
  }
  const _BNODE* forward = nullptr;
  int32_t f = 0;
  step = 0;
  for (const _BNODE* c = next; c != nullptr; c = c->next) {
    ++step;
    if (c->blank != 0 || c->result.count == 0 || c->layoutLevel != 255 || !Definite(c->layoutAttr)) continue;
    if (TopScore(c) <= 1699 && RuleOf(kRuleCanBeLayoutRef, TopClass(c)) != 0) {
      forward = c;
      f = step;
      break;
    }
  }
  // A weak reference replaces a strong one that is more than 3 nodes away and at least three times
  // as far, and then counts with triple distance. Weak at 2 and strong at 6 picks the weak one
  // with b 6: a forward reference at 5 still beats it, one at 7 does not.
  if (weak != nullptr && (backward == nullptr || b > 3) && (backward == nullptr || b >= 3 * v)) {
    backward = weak;
    b = 3 * v;
  }
  int16_t local[4];
  if (backward != nullptr && (forward == nullptr || b < f)) {
    AdjustBaselinePos_grr(local, backward, lines, majorHeight);
    return DetermineLayoutAttr_grr(&box, local, majorWidth, majorHeight, italic);
  }
  // Reached when nothing usable lies before the box or the forward reference is at least as near.
  // This scan has looser terms than the forward search and may stop at an earlier node. The first
  // match decides: if it starts ten major heights or more to the right, the line's own levels are
  // used.
  for (const _BNODE* c = next; c != nullptr; c = c->next) {
    if (c->blank != 0 || c->result.count == 0 || c->layoutLevel <= 32 || !Definite(c->layoutAttr)) continue;
    if (!((TopScore(c) <= 1599 && RuleOf(kRuleCanBeLayoutRef, TopClass(c)) != 0) || c->layoutLevel > 128)) continue;
    if (c->box.left - box.left < 10 * static_cast<int32_t>(majorHeight)) {
      AdjustBaselinePos_grr(local, c, lines, majorHeight);
      return DetermineLayoutAttr_grr(&box, local, majorWidth, majorHeight, italic);
    }
    break;
  }
  return DetermineLayoutAttr_grr(&box, lines, majorWidth, majorHeight, italic);
}

// First marks nodes whose recognition is clear as references, with level 255 and the attribute of
// their class. The others are then measured against them. The re-sort comes later, so the
// references rest on the order the recognizer gave.
void DetermineLineLayoutAttr_grr(_BNODE* line, const int16_t lines[4], uint16_t majorWidth, uint16_t majorHeight,
                                 bool italic) {
  if (line == nullptr) return;
  int32_t all = 0, capitals = 0, solid = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    ++all;
    if (c->blank != 0) continue;
    ++solid;
    if (c->result.count > 0 && CategoryOf(TopClass(c)) == 5) ++capitals;
  }
  const uint16_t classN = ClassOfCode('n');
  auto mark = [&](int32_t factor, bool nException) {
    int32_t marked = 0;
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->blank != 0) continue;
      // Factor 14 asks that the second candidate be more than 1.4 times as far as the head: 1000
      // against 1401. In a line where capitals exceed four fifths of all nodes, blanks included,
      // an n is not taken as a reference in the first round.
      const bool reference = c->result.count >= 2 &&
                             factor * static_cast<int32_t>(TopScore(c)) < 10 * SecondScore(c) &&
                             RuleOf(kRuleCanBeLayoutRef, TopClass(c)) != 0 && 2 * BoxHeight(c->box) > majorHeight &&
                             !(nException && TopClass(c) == classN && 10 * capitals > 8 * all);
      if (reference) {
        c->layoutLevel = 255;
        c->layoutAttr = LayoutOfClass(TopClass(c));
        ++marked;
      } else if (nException) {
        // Clears old levels in the first round only; the second round adds references to those
        // already marked.
        c->layoutLevel = 0;
      }
    }
    return marked;
  };
  // When fewer than a tenth of the solid nodes became references, a second round with factor 13
  // and no exception for n looks for more.
  if (10 * mark(14, true) < solid) mark(13, false);
  // The first pass runs left to right, so a node measured early can serve later ones but saw few
  // measured nodes to its right. The second pass measures everything except the level 255 nodes
  // again, now that all have been through once.
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->blank != 0 || (pass == 0 ? c->layoutLevel != 0 : c->layoutLevel == 255)) continue;
      c->layoutAttr = DetermineLayoutAttr_grr(c->box, c->prev, c->next, lines, majorWidth, majorHeight, italic);
      // Level 128 permits use as a reference but does not exceed 128, so such a node must also
      // have a head distance of at most 1599.
      c->layoutLevel = c->layoutAttr != 0 ? 128 : 0;
    }
  }
}

// Compares a class's layout with a measured attribute t. For small shapes the size bit must match,
// and a measured position must match too; for the rest the zone bits are checked before the narrow
// bit.
int32_t IsLayoutFit_grr(uint16_t cls, uint16_t t) {
  if (t == 0) return 1;
  const uint16_t a = LayoutOfClass(cls);
  if ((t & 0x0030) != 0) {
    const uint16_t shape = (t & 0x0020) != 0 ? 0x0020 : 0x0010;
    if ((a & shape) == 0) return 0;
    if ((t & 0x0080) != 0) return (a & 0x0080) != 0 ? 1 : 0;
    if ((t & 0x0100) != 0) return (a & 0x0100) != 0 ? 1 : 0;
    if ((t & 0x0200) != 0) return (a & 0x0200) != 0 ? 1 : 0;
    return 1;
  }
  // Each measured zone must be in the class, while the class may have more: measured 0x0004 fits
  // class 0x000C, measured 0x000C does not fit class 0x0004.
  if ((t & 0x000E & ~a) != 0) return 0;
  if ((t & 0x0040) != 0) return (a & 0x0040) != 0 ? 1 : 0;
  // These bits stand for boxes of uncertain zone, so they rule out little: 0x0400 wants a class
  // that goes up or down, 0x0800 a small letter or a class that does neither.
  if ((t & 0x0400) != 0) return (a & 0x000C) != 0 ? 1 : 0;
  if ((t & 0x0800) != 0) return (a & 0x0002) != 0 || (a & 0x000C) == 0 ? 1 : 0;
  return 1;
}

// Returns the index of the first fitting candidate from start on, or count when none fits, so
// callers compare the result with count before using it as an index.
uint8_t FindLayoutFit_grr(const uint16_t* classes, uint16_t count, uint16_t layout, int32_t start) {
  const int32_t n = std::min<int32_t>(count, kMaxCandidates);
  for (int32_t i = std::max(start, 0); i < n; ++i) {
    if (IsLayoutFit_grr(classes[i], layout) != 0) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(count);
}

int32_t IsSameShape_grr(uint16_t a, uint16_t b) {
  if (a >= static_cast<uint32_t>(AlphaBuild().classCount)) return 0;
  const uint8_t n = SameShapeCharCount()[a];
  for (int32_t k = 0; k < n && k < 10; ++k) {
    if (SameShapeChars()[a][k] == b) return 1;
  }
  return 0;
}

int32_t IsLayoutFit_neu(uint16_t cls, uint16_t layout, int16_t country, int32_t index) {
  const int16_t vowelCountry = Steps().layout.raisedVowelCountry;
  const uint16_t code = CodeOfClass(cls);
  // For the configured country a small raised box with a or o at the head counts as fitting, so a
  // raised vowel is not re-sorted away. Further down the list the same letters get the ordinary
  // test.
  if (vowelCountry != 0 && country == vowelCountry && (layout & 0x0030) != 0 && (layout & 0x0080) != 0 && index == 0 &&
      (code == 'a' || code == 'o')) {
    return 1;
  }
  return IsLayoutFit_grr(cls, layout);
}

int32_t FindLayoutFit_neu(const uint16_t* classes, uint16_t count, uint16_t layout, int32_t start, int16_t country) {
  const int32_t n = std::min<int32_t>(count, kMaxCandidates);
  for (int32_t i = std::max(start, 0); i < n; ++i) {
    if (IsLayoutFit_neu(classes[i], layout, country, i) != 0) return i;
  }
  return count;
}

// Moves the first candidate that fits the measured layout to the head, unless its distance is too
// far beyond the head's. Level 1 records that the layout contradicts the head and nothing was
// moved; a head that fits leaves the node as it was.
void ReSortByLayoutInfo_neu(_OCRENGINE* engine, _BNODE* node) {
  if (node == nullptr || node->blank != 0 || node->result.count == 0) return;
  _RESULT& r = node->result;
  const int32_t count = std::min<int32_t>(r.count, kMaxCandidates);
  const uint16_t t = node->layoutAttr;
  const int16_t country = engine != nullptr ? engine->country : 0;
  int32_t k = FindLayoutFit_neu(r.codes, static_cast<uint16_t>(count), t, 0, country);
  if (k == 0) return;
  if (k >= count) {
    node->layoutLevel = 1;
    return;
  }
  const uint16_t c0 = r.codes[0], ck = r.codes[k];
  const int32_t d0 = r.scores[0], dk = r.scores[k];
  const uint16_t code0 = CodeOfClass(c0), codeK = CodeOfClass(ck);
  int32_t base = RuleOf(kRuleLayoutEasyWrong, c0) != 0 ? 13 : 11;
  if (k > 6 && dk > 2500) --base;
  int32_t ratio = 11;
  if (node->layoutLevel != 0) {
    // The factor is in tenths of the head's distance, and a closer head gives a wider margin. A
    // head at 1200 from an easily confused class gets 14, so a fitting candidate up to 1679 can
    // pass it.
    ratio = d0 < 1000 ? 15 : d0 < 1400 ? base + 1 : base;
    if ((t & 0x0010) != 0 || ((t & 0x0020) != 0 && code0 != '~')) {
      ratio = 18;
    } else if ((t & 0x0002) != 0 && (LayoutOfClass(c0) & 0x0008) != 0) {
      ratio = 11;
    }
    const int16_t vowelCountry = Steps().layout.raisedVowelCountry;
    if (vowelCountry != 0 && country == vowelCountry && (t & 0x0090) == 0x0090 && (codeK == 'a' || codeK == 'o')) {
      ratio = 11;
    }
  }
  // A mark class is a poor choice for a box that is not small, so this overrides the wider factors
  // above. The same-shape test comes last because it overrides this one too.
  if ((LayoutOfClass(ck) & 0x0010) != 0 && (t & 0x0010) == 0 && codeK != '-') ratio = codeK == ',' ? 12 : 11;
  if (IsSameShape_grr(c0, ck) != 0) ratio = 20;
  if (d0 * ratio <= dk * 10) {
    node->layoutLevel = 1;  // the fitting candidate is too far behind
    return;
  }
  if (code0 == 'c' && codeK == 'G') {
    // The C behind a G takes the place with the G's distance less one.
    for (int32_t j = k + 1; j < count; ++j) {
      if (CodeOfClass(r.codes[j]) != 'C' || !(dk * 12 > 10 * static_cast<int32_t>(r.scores[j]))) continue;
      r.scores[j] = static_cast<uint16_t>(dk > 0 ? dk - 1 : 0);
      k = j;
      break;
    }
  }
  MoveToHead_grr(&r, static_cast<uint16_t>(k));
}

void ReSortByLayoutInfo_grr(_OCRENGINE* engine, _BNODE* node) {
  if (Steps().layout.westernResort) {
    ReSortByLayoutInfo_neu(engine, node);
    return;
  }
  if (node == nullptr || node->blank != 0 || node->result.count == 0) return;
  _RESULT& r = node->result;
  const int32_t count = std::min<int32_t>(r.count, kMaxCandidates);
  const uint16_t t = node->layoutAttr;
  const uint16_t a = r.codes[0];
  int32_t i = FindLayoutFit_grr(r.codes, static_cast<uint16_t>(count), t, 0);
  if (i == 0) return;
  // The Latin builds have no c-G-C step, and a flat double quote, like a
  // tilde, keeps the ordinary factor.
  const SLayoutPolicy& policy = Steps().layout;
  // The test of i + 1 also covers the case where nothing fitted and i equals count. G at 1000
  // gives way to a C right behind it up to 1111; the C keeps its own distance.
  if (policy.cToCOverG && CodeOfClass(a) == 'c' && i + 1 < count && CodeOfClass(r.codes[i]) == 'G' && CodeOfClass(r.codes[i + 1]) == 'C' &&
      10 * static_cast<int32_t>(r.scores[i]) > 9 * static_cast<int32_t>(r.scores[i + 1])) {
    ++i;
  }
  if (i >= count) {
    node->layoutLevel = 1;
    return;
  }
  const int32_t s0 = r.scores[0];
  int32_t f = RuleOf(kRuleLayoutEasyWrong, a) != 0 ? 13 : 11;
  if (node->layoutLevel == 0) {
    f = 11;
  } else {
    if (s0 <= 999) {
      f = 15;
    } else if (s0 < 1400) {
      f = f + 1;
    }
    const bool flatExempt = CodeOfClass(a) == '~' || (policy.flatDoubleQuote && CodeOfClass(a) == '"');
    if ((t & 0x0010) != 0 || ((t & 0x0020) != 0 && !flatExempt)) {
      f = 18;
    } else if ((t & 0x0002) != 0) {
      if ((t & 0x0040) != 0 && CodeOfClass(a) == 0xBA) {
        f = 16;
      } else if ((LayoutOfClass(a) & 0x0008) != 0) {
        f = 11;
      } else if (policy.wornSmallLetters && node->layoutLevel == 128 && (LayoutOfClass(a) & 0x000E) == 0x0004) {
        // A small letter worn or blurred loses the shape that tells it
        // from its tall look-alike (a from d, n from h) and keeps its
        // height: the box's definite x-height outweighs a lead of up to two
        // fifths in distance.
        f = std::max(f, 14);
      }
    }
  }
  const uint16_t b = r.codes[i];
  // Order matters from here on: this narrows any factor chosen above for a mark class on a larger
  // box, and the same-shape factor then replaces either.
  if ((LayoutOfClass(b) & 0x0010) != 0 && (t & 0x0010) == 0 && CodeOfClass(b) != '-') {
    f = CodeOfClass(b) == ',' ? 12 : 11;
  }
  if (IsSameShape_grr(a, b) != 0) f = 20;
  // With f 11 and a head at 1500 a candidate at 1649 moves up and one at 1650 does not.
  if (f * s0 > 10 * static_cast<int32_t>(r.scores[i])) {
    MoveToHead_grr(&r, static_cast<uint16_t>(i));
  } else {
    node->layoutLevel = 1;
  }
}

// Sizes, reference lines and attributes build on each other in that order and are kept in the
// engine and the nodes. Without recompute the re-sort uses what an earlier call left there. If the
// reference lines cannot be found it returns 0 before any candidate is moved.
int32_t OCR_Layout_Analyze_grr(_OCRENGINE* engine, _BNODE* line, bool resort, bool recompute, bool italic) {
  if (engine == nullptr || line == nullptr) return 0;
  if (recompute) {
    GetMajorSize_grr(line, engine->majorWidth, engine->majorHeight);
    if (GetBaseLinePos_grr(line, engine->refLines, engine->majorHeight) == 0) return 0;
    DetermineLineLayoutAttr_grr(line, engine->refLines, engine->majorWidth, engine->majorHeight, italic);
  }
  if (resort) {
    for (_BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->blank == 0) ReSortByLayoutInfo_grr(engine, c);
    }
  }
  return 1;
}
