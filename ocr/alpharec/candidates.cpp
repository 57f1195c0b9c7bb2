// The rules that look at a character image again to settle look-alikes, and
// the per-line services around the candidates: confidence, layout cost,
// the italic decision, the removal of spurious spaces, and the second
// classifier pass and noise-line check that builds with a second template
// set or a following line use.
#include "ocr/alpharec/features.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

inline bool CharInk(const CharInfo* info, int32_t row, int32_t col) {
  return info->image[static_cast<size_t>(row) * info->width + static_cast<size_t>(col)] == 0;
}

// Position of a class in the result, -1 when absent or when its distance is
// more than 1.3 times the top distance.
// The English build's second pass narrows the ratio to 1.1 for 'e'.
int32_t Alternative(const _RECOGRESULT* r, uint16_t cls, int32_t from = 1, int32_t to = kMaxCandidates,
                    int32_t tenths = 13) {
  const int32_t n = std::min<int32_t>(r->count, to);
  for (int32_t i = from; i < n; ++i) {
    if (r->classes[i] != cls) continue;
    return tenths * static_cast<int32_t>(r->distances[0]) >= 10 * static_cast<int32_t>(r->distances[i]) ? i : -1;
  }
  return -1;
}

void Promote(_RECOGRESULT* r, int32_t i) { MoveToHead_grr(r, static_cast<uint16_t>(i)); }

int32_t RowRuns(const CharInfo* info, int32_t row) {
  int32_t runs = 0;
  bool inside = false;
  for (int32_t x = 0; x < info->width; ++x) {
    const bool ink = CharInk(info, row, x);
    if (ink && !inside) ++runs;
    inside = ink;
  }
  return runs;
}

// The first row without ink scanning down from the top row to just above
// 2h/3; -1 when there is none.
int32_t GapBelowTop(const CharInfo* info) {
  const int32_t h = info->height;
  for (int32_t r = h - 1; r > 2 * h / 3; --r) {
    if (RowRuns(info, r) == 0) return r;
  }
  return -1;
}

void RuleCE(const uint8_t* norm, _RECOGRESULT* r, int32_t tenths = 13) {
  const int32_t i = Alternative(r, ClassOfCode('e'), 1, kMaxCandidates, tenths);
  if (i < 0) return;
  int32_t columns = 0;
  for (int32_t x = 5; x <= 58; ++x) {
    int32_t runs = 0, prevEnd = -100;
    bool inside = false;
    for (int32_t y = 0; y <= 32; ++y) {
      const bool ink = norm[y * kNormSize + x] != 0;
      if (ink && !inside) {
        const bool continues = runs > 0 && y - prevEnd - 1 <= 2 && prevEnd != 0;
        if (!continues) ++runs;
      } else if (!ink && inside) {
        prevEnd = y - 1;
      }
      inside = ink;
    }
    if (runs >= 2) ++columns;
  }
  if (columns > 10) Promote(r, i);
}

// The lower right quarter's surplus d over the upper right's ink A must stay
// below 10/51 of A, or 2/9 of it in the Western European form.
void RuleGC(const uint8_t* norm, _RECOGRESULT* r, bool westernShare = false) {
  if (r->count < 2) return;
  const uint16_t capital = ClassOfCode('C'), small = ClassOfCode('c');
  int32_t nearest = -1;
  for (int32_t i = 1; i < r->count; ++i) {
    if (r->classes[i] == capital || r->classes[i] == small) {
      nearest = i;
      break;
    }
  }
  if (nearest != 1 || 13 * static_cast<int32_t>(r->distances[0]) < 10 * static_cast<int32_t>(r->distances[1])) return;
  int32_t upper = 0, lower = 0;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 32; x < 64; ++x) {
      if (norm[y * kNormSize + x] == 0) continue;
      (y < 32 ? upper : lower) += 1;
    }
  }
  const int32_t d = lower - upper;
  if (!(0 < d && (westernShare ? 9 * d < 2 * upper : 51 * d < 10 * upper))) return;
  for (int32_t i = 1; i < r->count; ++i) {
    if (r->classes[i] != capital) continue;
    const uint16_t top = r->distances[0];
    Promote(r, i);
    r->distances[0] = static_cast<uint16_t>(top > 0 ? top - 1 : 0);
    return;
  }
}

// latin: the English form, whose 'R' needs a row of more than 4w/5 ink
// pixels and which, when the top sixth has no such row, tries 'H'.
// An 'A' whose upper quarter is open over many columns is an 'H'.
void RuleAH(const uint8_t* norm, _RECOGRESULT* r) {
  const uint16_t h = ClassOfCode('H');
  int32_t i = -1;
  for (int32_t k = 1; k < std::min<int32_t>(r->count, kMaxCandidates); ++k) {
    if (r->classes[k] == h) {
      i = k;
      break;
    }
  }
  if (i < 0 || 12 * static_cast<int32_t>(r->distances[0]) < 10 * static_cast<int32_t>(r->distances[i])) return;
  int32_t open = 0;
  for (int32_t x = 8; x <= 55; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < 16 && !ink; ++y) ink = norm[y * kNormSize + x] != 0;
    open += ink ? 0 : 1;
  }
  if (open > 12) Promote(r, i);
}

void RuleAR(const CharInfo* info, _RECOGRESULT* r, const uint8_t* norm = nullptr, bool latin = false) {
  const int32_t i = Alternative(r, ClassOfCode('R'));
  if (i < 0) return;
  const int32_t w = info->width, h = info->height;
  std::vector<uint16_t> extent(static_cast<size_t>(h)), ink(static_cast<size_t>(h), 0);
  HContourProfile_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), extent.data());
  HProjection_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), ink.data());
  int32_t direction = 0, changes = 0;
  for (int32_t y = 0; y <= h - 3; ++y) {
    int32_t d = direction;
    if (y == 0 || extent[static_cast<size_t>(y)] > extent[static_cast<size_t>(y - 1)]) {
      d = 1;
    } else if (extent[static_cast<size_t>(y)] < extent[static_cast<size_t>(y - 1)]) {
      d = -1;
    }
    if (y > 0 && d != direction) ++changes;
    direction = d;
  }
  if (changes < 2) return;
  for (int32_t y = h - 1; y > 5 * h / 6; --y) {
    const bool full = latin ? 5 * ink[static_cast<size_t>(y)] > 4 * w : 5 * ink[static_cast<size_t>(y)] >= 4 * w;
    if (full) {
      Promote(r, i);
      return;
    }
  }
  if (latin && norm != nullptr) RuleAH(norm, r);
}

// Advances over a profile while no drop of more than 2 to a value above 2,
// then while no rise of more than 2 from a value above 2; true when it
// reaches the last entry (no notch and no tail).
bool Smooth(const std::vector<uint16_t>& v) {
  const size_t n = v.size();
  size_t i = 0;
  while (i + 1 < n && !(v[i] > v[i + 1] + 2 && v[i + 1] > 2)) ++i;
  while (i + 1 < n && !(v[i + 1] > v[i] + 2 && v[i] > 2)) ++i;
  return i + 1 >= n;
}

void RuleQO(const CharInfo* info, _RECOGRESULT* r) {
  const int32_t w = info->width, h = info->height;
  // The balance tests divide by w/2 and h/3: narrower or lower images are no Q.
  if (w < 2 || h < 3) return;
  const int32_t i = Alternative(r, ClassOfCode('O'));
  if (i < 0) return;
  std::vector<uint16_t> rows(static_cast<size_t>(h), 0), cols(static_cast<size_t>(w), 0);
  HProjection_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), rows.data());
  VProjection_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), cols.data());
  int32_t lc = 0, rc = 0, bt = 0, tp = 0;
  for (int32_t x = 0; x < w / 2; ++x) lc += cols[static_cast<size_t>(x)];
  for (int32_t x = (w + 1) / 2; x < w; ++x) rc += cols[static_cast<size_t>(x)];
  for (int32_t y = 0; y < h / 2; ++y) bt += rows[static_cast<size_t>(y)];
  for (int32_t y = (h + 1) / 2; y < h; ++y) tp += rows[static_cast<size_t>(y)];
  if (std::abs(rc - lc) > lc / (w / 2) || std::abs(tp - bt) > tp / (h / 3)) return;
  std::vector<uint16_t> colExtent(static_cast<size_t>(w)), rowExtent(static_cast<size_t>(h));
  VContourProfile_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), colExtent.data());
  HContourProfile_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), rowExtent.data());
  if (Smooth(colExtent) && Smooth(rowExtent)) Promote(r, i);
}

void RuleFE(const CharInfo* info, _RECOGRESULT* r) {
  const int32_t w = info->width, h = info->height;
  const int32_t span = 2 * w / 3;
  if (span == 0) return;  // nothing to average on an image under 2 pixels wide
  const int32_t i = Alternative(r, ClassOfCode('E'), 1, 3);
  if (i < 0 || r->distances[i] > 2100) return;
  std::vector<uint16_t> down(static_cast<size_t>(w));
  DownProfileProjection_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), down.data());
  int32_t sum = 0;
  for (int32_t x = 0; x < span; ++x) sum += down[static_cast<size_t>(x)];
  if (sum / span < h / 6) Promote(r, i);
}

// A poorly read H whose top is closed between its stems (little paper above
// the first ink in the upper half of its inner columns) is an R.
void RuleHR(const CharInfo* info, _RECOGRESULT* r) {
  const int32_t i = Alternative(r, ClassOfCode('R'));
  if (i < 0 || r->distances[0] < 1900 || r->distances[i] > 3000) return;
  const int32_t w = info->width, h = info->height;
  int32_t paper = 0;
  for (int32_t x = w / 8; x < w - w / 8; ++x) {
    for (int32_t y = h - 1; y > h / 2 && !CharInk(info, y, x); --y) ++paper;
  }
  if (paper < 2 * w) Promote(r, i);
}

void RuleDialytika(const CharInfo* info, _RECOGRESULT* r, uint16_t alternative, int32_t runsNeeded, bool promoteWhenFound) {
  const int32_t i = Alternative(r, ClassOfCode(alternative));
  if (i < 0) return;
  const int32_t gap = GapBelowTop(info);
  if (gap < 0) return;
  bool found = false;
  for (int32_t y = gap + 1; y < info->height && !found; ++y) found = RowRuns(info, y) >= runsNeeded;
  if (found == promoteWhenFound) Promote(r, i);
}

void RuleOmicronAlpha(const CharInfo* info, _RECOGRESULT* r) {
  const int32_t i = Alternative(r, ClassOfCode(0xDC));
  if (i < 0) return;
  const int32_t w = info->width, h = info->height;
  std::vector<uint16_t> extent(static_cast<size_t>(h));
  HContourProfile_grr(info->image, static_cast<int16_t>(w), static_cast<int16_t>(h), extent.data());
  int32_t wide = -1, widest = -1;
  for (int32_t y = h - 2; y >= 1; --y) {
    if (wide < 0 && 2 * extent[static_cast<size_t>(y)] >= w) wide = y;
    if (widest < 0 || extent[static_cast<size_t>(y)] > extent[static_cast<size_t>(widest)]) widest = y;
  }
  if (wide < 0) return;
  auto leftOf = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      if (CharInk(info, y, x)) return x;
    }
    return w;
  };
  auto rightOf = [&](int32_t y) {
    for (int32_t x = w - 1; x >= 0; --x) {
      if (CharInk(info, y, x)) return x;
    }
    return -1;
  };
  if (leftOf(wide) - leftOf(widest) >= 2 * (rightOf(widest) - rightOf(wide))) Promote(r, i);
}

}  // namespace

namespace {

// The forms of the look-alike rules: the engine's (that of the Greek build),
// the English and the Western European build's.
enum class ELookAlikeForm { kEngine, kEnglish, kWestern };

bool DiscriminateLookAlikes(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result, bool secondPass,
                            ELookAlikeForm form) {
  if (result == nullptr || result->count < 2 || info == nullptr || info->image == nullptr || info->width == 0 ||
      info->height == 0) {
    return true;
  }
  const bool english = form == ELookAlikeForm::kEnglish, engine = form == ELookAlikeForm::kEngine;
  const bool greek = engine && Steps().rules.greekLetterRules;
  switch (CodeOfClass(result->classes[0])) {
    case 'c':
    case 'C':
      RuleCE(norm, result, english && secondPass ? 11 : 13);
      break;
    case 'G':
      RuleGC(norm, result, form == ELookAlikeForm::kWestern);
      break;
    case 'A':
      RuleAR(info, result, english ? norm : nullptr, english);
      break;
    case 'H':
      if (form == ELookAlikeForm::kWestern) RuleHR(info, result);
      break;
    case 'Q':
      RuleQO(info, result);
      break;
    case 'F':
      RuleFE(info, result);
      break;
    case '.': {
      if (!english) break;
      // A worn comma keeps the height of its tail and loses its hook: a dot
      // half again as tall as wide is a comma when one reads nearly as well.
      const int32_t i = Alternative(result, ClassOfCode(','), 1, kMaxCandidates, 12);
      if (i > 0 && 2 * info->height >= 3 * info->width) Promote(result, i);
      break;
    }
    case 0xFB:
      if (greek) RuleDialytika(info, result, 0xFD, 2, false);
      break;
    case 0xFA:
      if (greek) RuleDialytika(info, result, 0xC0, 3, true);
      break;
    case 0xFC:
      if (greek) RuleOmicronAlpha(info, result);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void SimilarCharDiscriminate_grr(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result) {
  DiscriminateLookAlikes(norm, info, result, false, ELookAlikeForm::kEngine);
}

bool SimilarCharDiscriminateEnglish(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result,
                                    bool secondPass) {
  return DiscriminateLookAlikes(norm, info, result, secondPass, ELookAlikeForm::kEnglish);
}

bool SimilarCharDiscriminateWestern(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result,
                                    bool secondPass) {
  return DiscriminateLookAlikes(norm, info, result, secondPass, ELookAlikeForm::kWestern);
}

uint16_t GetTopConfidence_grr(const _RESULT* result, const uint16_t (*sameShape)[10], const uint8_t* counts) {
  const int32_t n = std::min<int32_t>(result->count, kMaxCandidates);
  if (n <= 1) return 255;
  const uint16_t top = result->codes[0];
  const bool known = top < static_cast<uint32_t>(AlphaBuild().classCount);
  for (int32_t i = 1; i < n; ++i) {
    bool lookAlike = false;
    for (int32_t k = 0; known && k < counts[top] && k < 10; ++k) lookAlike |= sameShape[top][k] == result->codes[i];
    if (lookAlike) continue;
    // A perfect top (distance 0) is as confident as can be, unless the
    // other candidate is perfect too.
    if (result->scores[0] == 0) return result->scores[i] == 0 ? 100 : 255;
    return static_cast<uint16_t>(static_cast<uint32_t>(result->scores[i]) * 100 / result->scores[0]);
  }
  return 255;
}

uint16_t GetCostLayoutFit_grr(const uint16_t* codes, const uint16_t* scores, uint16_t count, uint16_t layout) {
  if (count == 0) return 0xFFFF;
  const uint8_t i = FindLayoutFit_grr(codes, count, layout, 0);
  if (i < count) return scores[i];
  return static_cast<uint16_t>(std::min<uint32_t>(2u * scores[0], 0xFFFF));
}

int32_t DetermineItalicOrNot_grr(const _BNODE* line) {
  if (line == nullptr) return 0;
  auto count = [line](bool referencesOnly, int64_t& e, int64_t& p, int64_t& n) {
    for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->blank != 0 || c->image == nullptr || c->result.count == 0) continue;
      if (referencesOnly && (RuleOf(kRuleItalicRef, TopClass(c)) == 0 || TopScore(c) > AlphaBuild().italicRefLimit)) {
        continue;
      }
      const int32_t w = BoxWidth(c->box), h = BoxHeight(c->box);
      auto ink = [&](int32_t y, int32_t x) {
        return x >= 0 && x < w && y >= 0 && y < h && c->image[static_cast<size_t>(y) * w + static_cast<size_t>(x)] == 0;
      };
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          if (!ink(y, x)) continue;
          if (x == 0 || x == w - 1) {
            ++e;
            continue;
          }
          bool surrounded = y > 0 && y < h - 1;
          for (int32_t dy = -1; dy <= 1 && surrounded; ++dy) {
            for (int32_t dx = -1; dx <= 1 && surrounded; ++dx) surrounded = ink(y + dy, x + dx);
          }
          if (surrounded) continue;
          ++e;
          if (y > 0 && ink(y - 1, x + 1)) ++p;
          if (y < h - 1 && ink(y + 1, x + 1)) ++n;
        }
      }
    }
  };
  int64_t e = 0, p = 0, n = 0;
  count(true, e, p, n);
  if (e > 0) {
    const int64_t slant = (n - p) * 1000 / e;
    return slant > 70 || (slant > 50 && n > 100) ? 1 : 0;
  }
  count(false, e, p, n);
  return e > 0 && (n - p) * 1000 / e > 100 ? 1 : 0;
}

void RemoveNonChar(_BLIST_GRR& list, _BNODE* line, uint16_t /*majorWidth*/, uint16_t majorHeight) {
  if (line == nullptr) return;
  const int32_t h = majorHeight;
  for (_BNODE* s = line->child; s != nullptr;) {
    _BNODE* next = s->next;
    _BNODE* p = s->prev;
    if (s->blank == 0 || p == nullptr || next == nullptr) {
      s = next;
      continue;
    }
    const int32_t w = BoxWidth(s->box);
    const uint16_t pc = TopCode(p), nc = TopCode(next);
    const bool bothSolid = p->blank == 0 && next->blank == 0;
    bool remove = false;
    if (bothSolid && CategoryOf(TopClass(p)) == 8 && CategoryOf(TopClass(next)) == 8) {
      remove = (pc == '1' || nc == '1') && 2 * w < h;
    } else if (bothSolid && CategoryOf(TopClass(p)) == 16 && CategoryOf(TopClass(next)) == 16 && nc == '(' &&
               pc != ')') {
      if (pc == '.' || pc == ',') {
        remove = !(10 * BoxHeight(next->box) > 23 * BoxHeight(p->box)) && 2 * w < h;
      } else {
        remove = 2 * w < h;
      }
    } else {
      remove = nc == '.' || nc == ',' || nc == '-' || pc == '-';
    }
    if (remove) list.ReturnCharacter(s);
    s = next;
  }
}

void TakeSecondOpinion(_BNODE* node, const _RECOGRESULT& fresh) {
  if (node->result.count == 0 || fresh.count == 0) return;
  const uint16_t top = TopClass(node), newTop = fresh.classes[0];
  if (newTop == top || (RuleOf(kRuleHighErrorRate, top) == 0 && RuleOf(kRuleSymbolImportant, newTop) == 0)) return;
  const int32_t n = std::min<int32_t>(fresh.count, kMaxCandidates);
  node->result.count = static_cast<uint16_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    node->result.codes[i] = fresh.classes[i];
    node->result.scores[i] = fresh.distances[i];
  }
}

int32_t OCR_Line_MultiClassifier(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const uint16_t* valid,
                                 bool slash, int16_t flags) {
  if (engine == nullptr || line == nullptr) return 0;
  const CTemplateSet* second = TemplateSet2();
  if (engine->classifier2 == nullptr || second == nullptr) return 1;  // a build with one template set
  const SAlphaBuild& build = AlphaBuild();
  // The walk visits every node of the line in order, separators before the
  // first word and after the last included; on reaching the node after the
  // current word it takes the next word and searches it, and each node is
  // judged with the search result of the word it belongs to or precedes.
  char word[32];
  int32_t found = -2;
  _BNODE* wordEnd = line->child;  // the node at which the next word is taken
  for (_BNODE* c = line->child; c != nullptr;) {
    _BNODE* next = c->next;
    if (c == wordEnd) {
      _BNODE* first = nullptr;
      bool cutShort = false;
      GetWord_grr(c, first, wordEnd, word, slash, &cutShort);
      found = first == nullptr ? -2 : cutShort ? -1 : WordSearch_grr(word, 0);
    }
    if (c->blank != 0 || c->result.count == 0 || c->image == nullptr) {
      c = next;
      continue;
    }
    const uint16_t top = TopClass(c);
    const bool symbol = CategoryOf(top) == 16 && TopCode(c) != '/';
    const uint16_t threshold = found < 0 || symbol ? 120 : 100;
    if (GetTopConfidence_grr(&c->result, SameShapeChars(), SameShapeCharCount()) >= threshold) {
      c = next;
      continue;
    }
    uint16_t classes[kMaxClasses];
    int32_t n = 0;
    const int32_t count = std::min<int32_t>(c->result.count, kMaxCandidates);
    auto keep = [&](uint16_t cls) { return c->layoutLevel <= 1 || IsLayoutFit_grr(cls, c->layoutAttr) != 0; };
    if (12 * static_cast<int32_t>(c->result.scores[0]) < 10 * static_cast<int32_t>(c->result.scores[count - 1])) {
      for (int32_t i = 0; i < count; ++i) {
        if (keep(c->result.codes[i])) classes[n++] = c->result.codes[i];
      }
    } else {
      for (int32_t cls = 0; cls < build.classCount; ++cls) {
        if ((valid[cls] & static_cast<uint16_t>(flags)) != 0 && keep(static_cast<uint16_t>(cls))) {
          classes[n++] = static_cast<uint16_t>(cls);
        }
      }
    }
    if (n == 0) {
      list.ReturnCharacter(c);
      c = next;
      continue;
    }
    if (n == 1) {  // one class leaves the second set nothing to choose
      c = next;
      continue;
    }
    uint8_t norm[kNormSize * kNormSize];
    uint8_t features[kFeatureCount];
    const int32_t w = BoxWidth(c->box), h = BoxHeight(c->box);
    if (Normalization_grr(w, h, c->image, norm) == 0) {
      c = next;  // a node that cannot be normalised stays as it was
      continue;
    }
    ExtracFeatures_grr(norm, w, h, features);
    const int32_t got = MatchCBDist_grr(engine->classifier2, *second, features, classes, n, 1);
    if (got < 0) return 0;
    if (got > 0) {
      // The second opinion, with the look-alike rules of its pass.
      _RECOGRESULT fresh{};
      fresh.count = static_cast<uint16_t>(got);
      for (int32_t i = 0; i < got; ++i) {
        fresh.classes[i] = engine->classifier2->candidates[i].classIndex;
        fresh.distances[i] =
            static_cast<uint16_t>(std::min<uint32_t>(engine->classifier2->candidates[i].distance, 0xFFFF));
      }
      const CharInfo info{static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, c->image};
      const SAlphaVariants* variants = build.variants;
      if (variants != nullptr && variants->similarChars != nullptr) variants->similarChars(norm, &info, &fresh, true);
      TakeSecondOpinion(c, fresh);
    }
    c = next;
  }
  return 1;
}

int32_t OCR_CheckNoiseLine(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* line, uint16_t majorHeight,
                           const uint16_t* valid, int16_t flags) {
  if (line == nullptr || line->next == nullptr) return 0;
  _BNODE* following = line->next;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    const uint16_t code = TopCode(c);
    if (c->image == nullptr || (code != 0xE1 && code != 0xE5 && code != 0xE7)) continue;
    const int32_t h = BoxHeight(c->box);
    MYRECT box = c->box;
    uint8_t* merged = nullptr;
    int32_t pieces = 0;
    for (const _BNODE* p = following->child; p != nullptr && pieces < 5; p = p->next) {
      const MYRECT& b = p->box;
      if (p->image == nullptr || b.left < c->box.left || b.right > c->box.right) continue;
      if (BoxWidth(b) <= 2 || BoxHeight(b) <= 2 || 3 * BoxHeight(b) >= h) continue;
      if (!(b.bottom > c->box.top && 2 * (b.bottom - c->box.top) < h)) continue;
      if (!(10 * (b.top - c->box.bottom) < 12 * static_cast<int32_t>(majorHeight))) continue;
      MYRECT out{};
      uint8_t* next = MergeTwoImg_grr(out, box, b, merged != nullptr ? merged : c->image, p->image);
      std::free(merged);
      merged = next;
      if (merged == nullptr) break;
      box = out;
      ++pieces;
    }
    if (merged != nullptr && box.top != c->box.top) {
      _RECOGRESULT unused{};
      OCR_Char2_grr(engine, merged, box, unused, engine != nullptr ? engine->majorWidth : 0, majorHeight, valid, flags);
    }
    std::free(merged);
  }
  list.ReturnLine(following);
  return 1;
}
