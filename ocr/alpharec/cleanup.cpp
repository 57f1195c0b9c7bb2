// Cleanup of the components before recognition: fragments of the lines above
// and below, an early italic decision from the label image, and the merging
// of components that form one character (dots, accents, broken strokes,
// stacked bars) with the removal of very wide strokes and small leftovers.
#include "ocr/alpharec/free_deleter.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

inline bool Labelled(const CC_Label& label, int32_t width, int32_t row, int32_t col) {
  return label.labels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] != 0;
}

// Slant counts over a box: labelled pixels strictly between its bottom and
// top row, columns left to right - 1, and those whose up-right and
// down-right neighbours are labelled.
struct SSlant {
  int64_t t = 0, u = 0, d = 0;
};

void AddSlant(const CC_Label& label, int32_t width, const MYRECT& b, SSlant& s) {
  for (int32_t r = b.bottom + 1; r < b.top; ++r) {
    for (int32_t x = b.left; x < b.right; ++x) {
      if (!Labelled(label, width, r, x)) continue;
      ++s.t;
      if (Labelled(label, width, r + 1, x + 1)) ++s.u;
      if (Labelled(label, width, r - 1, x + 1)) ++s.d;
    }
  }
}

// Moves X's pixels and box into F and returns X to the pool.
void MergeInto(_BLIST_GRR& list, _BNODE* f, _BNODE* x, CC_Label& label, int32_t width) {
  const MYRECT b = x->box;
  for (int32_t r = b.bottom; r <= b.top; ++r) {
    uint32_t* row = label.labels + static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int32_t c = b.left; c <= b.right; ++c) {
      if (row[c] == x->label) row[c] = f->label;
    }
  }
  f->box.left = std::min(f->box.left, b.left);
  f->box.right = std::max(f->box.right, b.right);
  f->box.top = std::max(f->box.top, b.top);
  f->box.bottom = std::min(f->box.bottom, b.bottom);
  f->pixelCount += x->pixelCount;
  list.ReturnCharacter(x);
}

}  // namespace

int32_t EraseNoiseOfOtherLine(_BLIST_GRR& list, _BNODE* line, int32_t gapLimit, uint16_t majorHeight) {
  if (line == nullptr || line->child == nullptr) return 0;
  // The Latin builds keep an isolated flat stroke just at the bottom band's
  // top (an underscore between letters, up to a third of the major height
  // below them as in wide sans faces), which the Greek build erases.
  const bool keepMarks = Steps().cleanup.keepUnderscoresAndDots;
  auto flatStroke = [majorHeight](const _BNODE* x, int32_t k, int32_t top) {
    const _BNODE* p = x->prev;
    const _BNODE* n = x->next;
    const int32_t b = majorHeight;
    return k - top <= 1 && BoxWidth(x->box) > 5 * BoxHeight(x->box) && p != nullptr && n != nullptr &&
           p->box.right < x->box.left && x->box.right < n->box.left && 3 * (p->box.bottom - x->box.top) < b &&
           3 * (n->box.bottom - x->box.top) < b;
  };
  // Nor do they erase the dot of an i or j over a line of x-height letters,
  // whose gap to the letters passes it for a speck of the line above: a
  // small mark whose middle stands over a narrow stem of the line's band
  // (a bold face's stem with its serifs is up to two thirds of the height).
  auto dotOverStem = [&line, majorHeight](const _BNODE* x, int32_t f) {
    const int32_t w = BoxWidth(x->box);
    if (2 * w > majorHeight || 2 * BoxHeight(x->box) > majorHeight) return false;
    const int32_t middle = (x->box.left + x->box.right) / 2;
    for (const _BNODE* y = line->child; y != nullptr; y = y->next) {
      if (y == x || y->blank != 0 || y->box.top - line->box.bottom >= f) continue;
      if (y->box.left <= middle && middle <= y->box.right && 3 * BoxWidth(y->box) <= 2 * majorHeight &&
          y->box.top < x->box.bottom) {
        return true;
      }
    }
    return false;
  };
  const int32_t height = BoxHeight(line->box);
  const int32_t width = BoxWidth(line->box);
  const int32_t strips = std::max(2, width >> 7);
  std::unique_ptr<int32_t, SFree> histogram(static_cast<int32_t*>(std::calloc(static_cast<size_t>(height), sizeof(int32_t))));
  if (histogram == nullptr) return 0;
  int32_t* hist = histogram.get();
  auto rowOf = [&](int32_t row) { return std::clamp(row - line->box.bottom, 0, height - 1); };

  _BNODE* start = line->child;
  for (int32_t s = 0; s < strips && start != nullptr; ++s) {
    const int32_t end = line->box.left + width * (s + 1) / strips;
    std::fill(hist, hist + height, 0);
    for (_BNODE* x = start; x != nullptr && x->box.right <= end; x = x->next) {
      if (x->blank != 0 || x->box.Area() <= 6) continue;
      for (int32_t r = rowOf(x->box.bottom); r <= rowOf(x->box.top); ++r) hist[r] += BoxWidth(x->box);
    }
    int32_t j = 0;
    while (j < height && hist[j] == 0) ++j;
    int32_t k = j;
    while (k < height && hist[k] != 0) ++k;
    int32_t l = k;
    while (l < height && hist[l] == 0) ++l;
    int32_t m = height - 1;
    while (m > 0 && hist[m] == 0) --m;
    int32_t f = m;
    while (f > 0 && hist[f] != 0) --f;
    int32_t g = f;
    while (g > 0 && hist[g] == 0) --g;

    const _BNODE* before = start->prev;
    const bool bottomPart = k - j < height - l && j < height / 8 && l - k > gapLimit / 2 && k - j < 4 * height / 10;
    const bool topPart = !bottomPart && m - f < g && height - m < height / 8 && f - g > gapLimit &&
                         m - f < 4 * height / 10;
    if (bottomPart || topPart) {
      for (_BNODE* x = start; x != nullptr && x->box.right <= end;) {
        _BNODE* next = x->next;
        const int32_t top = x->box.top - line->box.bottom;
        const bool keep = keepMarks && (bottomPart ? top <= k && flatStroke(x, k, top) : top >= f && dotOverStem(x, f));
        if ((bottomPart ? top <= k : top >= f) && !keep) list.ReturnCharacter(x);
        x = next;
      }
    }
    start = before != nullptr ? before->next : line->child;
    while (start != nullptr && start->box.right <= end) start = start->next;
  }
  return 1;
}

int32_t Estimate_Italic(_BLIST_GRR& list, const CC_Label& label, const _BITMAPPTR* image) {
  int32_t width = 0, height = 0;
  if (image == nullptr || label.labels == nullptr || !ImageSize(*image, &width, &height)) return 0;
  const _BNODE* line = list.head != nullptr ? list.head->child : nullptr;
  if (line == nullptr) return 0;
  SSlant s;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) AddSlant(label, width, c->box, s);
  return s.t > 0 && (s.u - s.d) * 1000 / s.t > 31 ? 1 : 0;
}

int32_t TrueDistOfTwo_grr(const _BNODE* a, const _BNODE* b, const CC_Label& label, int32_t width) {
  auto scan = [&](int32_t row) {
    if (row < a->box.bottom || row > a->box.top) return 0;
    for (int32_t x = b->box.left - 1; x >= a->box.left && x >= 0; --x) {
      if (Labelled(label, width, row, x)) return x;
    }
    return 0;
  };
  return b->box.left - 1 - std::max(scan(b->box.bottom), scan(b->box.top));
}

int32_t Merge_Inside_Block2(_BNODE* line, _BLIST_GRR& list, bool italic, CC_Label& label, int32_t width,
                            uint16_t majorWidth, uint16_t majorHeight, int32_t componentCount) {
  if (line == nullptr) return 1;
  const int32_t w = majorWidth, h = majorHeight;
  const SCleanupPolicy& policy = Steps().cleanup;
  // Very wide strokes: rules and underlines, not characters.
  if (componentCount > 2) {
    for (_BNODE* c = line->child; c != nullptr;) {
      _BNODE* next = c->next;
      const int32_t cw = BoxWidth(c->box);
      if (cw > 7 * w || (cw > 2 * w && 10 * BoxHeight(c->box) < cw)) list.ReturnCharacter(c);
      c = next;
    }
  }
  const int64_t small = std::max<int64_t>(3, static_cast<int64_t>(w) * h / 100);

  enum class EStep { kSkip, kMerge, kMergeMarked, kThree };
  for (_BNODE* f = line->child; f != nullptr; f = f->next) {
    _BNODE* g = f->next;
    while (g != nullptr) {
      const MYRECT& F = f->box;
      const MYRECT& G = g->box;
      const int32_t p = std::max(F.left, G.left), q = std::min(F.right, G.right);
      const int32_t r = BoxWidth(F), s = BoxWidth(G);
      if (p > q + w) break;
      const bool vertical = std::max(F.bottom, G.bottom) <= std::min(F.top, G.top);
      EStep step = EStep::kSkip;
      _BNODE* z = nullptr;
      if (vertical && p <= q + 1) {
        const int32_t o = q - p + 1, sm = std::min(r, s), bg = std::max(r, s);
        bool shapeTest = false, decided = false;
        if (4 * o < 3 * sm && (bg >= 4 * sm || 3 * o < 2 * sm) && sm > 2) {
          if (7 * o < 3 * sm || italic) {
            decided = true;
          } else if (r < 3 * s) {
            shapeTest = true;
          } else if (h >= 2 * BoxHeight(G) && h >= 4 * (G.bottom - F.bottom)) {
            decided = true;
          }
        }
        if (!decided && !shapeTest && 10 * r > policy.wideOverNarrowTenths * s && 3 * BoxHeight(G) < h && 4 * std::abs(G.bottom - F.bottom) < h &&
            G.left > F.left + (w >> 1) && G.right > F.right - (w >> 2) && 4 * TrueDistOfTwo_grr(f, g, label, width) >= w) {
          decided = true;
        }
        if (!decided) {
          step = EStep::kMerge;
          const int32_t hf = BoxHeight(F), hg = BoxHeight(G);
          if (hf >= h && hg >= h && 7 * std::abs(hf - hg) < h && 6 * std::abs(r - s) < w) {
            SSlant sf;
            AddSlant(label, width, F, sf);
            if (sf.t == 0) return 0;
            if ((sf.u - sf.d) * 1000 / sf.t > 150) {
              SSlant sg;
              AddSlant(label, width, G, sg);
              if (sg.t == 0) return 0;
              if ((sg.u - sg.d) * 1000 / sg.t > 150) step = EStep::kSkip;
            }
          }
        }
      } else if (vertical && p == q + 2) {
        if (3 * (std::max(F.top, G.top) - std::min(F.bottom, G.bottom)) <= h) step = EStep::kMerge;
      } else if (!vertical) {
        const bool gAbove = G.top > F.top;
        const MYRECT& U = gAbove ? G : F;
        const MYRECT& D = gAbove ? F : G;
        const int64_t pf = f->pixelCount, pg = g->pixelCount;
        bool go = !(pf <= small || (pg <= small && (2 * pg <= small || 2 * s < r || F.right < G.right)));
        if (go) {
          const int32_t gap = p - q;
          go = gap < 0 || (gap == 0 && (U.right >= D.right || U.left >= D.left)) ||
               (italic && 5 * gap < w && D.right < U.right && 2 * BoxWidth(D) < w);
        }
        if (go) {
          go = (G.left >= F.left && F.right >= G.right) ||
               (D.left - U.left < w / 3 && std::abs(G.right - F.right) < (w >> 1));
        }
        if (go) {
          const int32_t t = 3 * std::max(r, s);
          int32_t v = t <= 2 * w ? h / 2 : (U.top == line->box.top || D.bottom == line->box.bottom ? h / 4 : h / 3);
          // The Latin builds join the dot of an i or j a quarter of the major
          // height over its stem, as on a line of the one word "is": a small
          // mark whose middle stands over a narrow stem (in a bold face the
          // dot is half the height across, the stem with its serifs two thirds).
          const int32_t middle = (U.left + U.right) / 2;
          const bool markOver = 2 * BoxHeight(U) <= h && D.left <= middle && middle <= D.right;
          if (markOver && ((policy.joinDotOverStem && 2 * BoxWidth(U) <= h && 3 * BoxWidth(D) <= 2 * h) ||
                           (policy.joinMarkOverBody && BoxWidth(U) <= h))) {
            v = std::max(v, h / 3);
          }
          const int64_t wh = static_cast<int64_t>(w) * h;
          const int64_t areaF = F.Area(), areaG = G.Area();
          if (U.bottom - D.top < v || (wh / 8 > std::abs(areaG - areaF) && h >= std::abs(F.top - G.top) &&
                                       areaF < wh / 4 && t < 2 * w)) {
            const bool skip = U.Area() >= 6 * static_cast<int64_t>(D.Area()) && 3 * (U.bottom - D.bottom) >= h;
            step = skip ? EStep::kSkip : EStep::kMergeMarked;
          } else if (policy.joinThreeFlatStrokes) {
            z = g->next;
            if (z != nullptr && 2 * BoxHeight(F) < r && 2 * BoxHeight(G) < s && 2 * BoxHeight(z->box) < BoxWidth(z->box) &&
                3 * s > 2 * w && 2 * (q - p) > s &&
                2 * (std::min(G.right, z->box.right) - std::max(G.left, z->box.left)) > s &&
                2 * (std::max(z->box.top, U.top) - std::min(z->box.bottom, U.bottom)) < 3 * w) {
              step = EStep::kThree;
            }
          }
        }
      }
      switch (step) {
        case EStep::kSkip:
          g = g->next;
          break;
        case EStep::kMergeMarked:
          f->mergedInside = 1;
          [[fallthrough]];
        case EStep::kMerge:
          MergeInto(list, f, g, label, width);
          g = f->next;
          break;
        case EStep::kThree:
          MergeInto(list, f, z, label, width);
          MergeInto(list, f, g, label, width);
          g = f->next;
          break;
      }
    }
  }
  // Small leftovers: specks, and pieces at the line's top with no neighbour
  // beside them.
  for (_BNODE* c = line->child; c != nullptr;) {
    _BNODE* next = c->next;
    const int64_t pixels = c->pixelCount;
    bool drop = false;
    if (pixels <= small) {
      drop = true;
    } else if (pixels <= 3 * small) {
      if (c->box.top == line->box.top) {
        drop = true;
      } else {
        auto overlaps = [c](const _BNODE* n) {
          return n != nullptr && n->box.bottom < c->box.top && c->box.bottom < n->box.top;
        };
        drop = !overlaps(c->prev) && !overlaps(c->next);
      }
    }
    if (drop) list.ReturnCharacter(c);
    c = next;
  }
  return 1;
}
