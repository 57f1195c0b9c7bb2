// The lexical pass: one walk over a recognised line that re-ranks each
// character's candidates by what its neighbours are (a letter between
// letters, a digit between digits, a capital between small letters), settles
// the punctuation marks by their shape, and hands every other character to
// the look-alike rules.
#include "ocr/alpharec/postprocess.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// State shared by the rules during one LexicalAnalyze call. The pointers are borrowed from the
// caller; only webOrMail and failed change as the walk proceeds.
struct SPass {
  _OCRENGINE* engine;
  _BLIST_GRR* list;
  _BNODE* line;
  const uint8_t* attr;
  uint16_t majorHeight;
  uint16_t majorWidth;
  bool italic;
  const uint16_t* valid;
  bool secondPass;
  // The search runs at the first hyphen that needs it and the answer is kept for the rest of the
  // line, so later re-ranking does not change it.
  int32_t webOrMail = -1;  // -1 not searched yet, 0 none, 1 found
  bool failed = false;     // a build's rule failed the line
  const _BITMAPPTR* image = nullptr;
};

// Classes outside the build's range give 0, which the rules read as no known category. In the
// tests below 3 is a small letter, 5 a capital and 8 a digit.
uint8_t Cat(const uint8_t* attr, uint16_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) ? attr[cls] : 0;
}

// A node without candidates counts as a space too, so it ends a neighbour search and the main walk
// steps over it.
bool IsSpace(const _BNODE* n) { return n->blank != 0 || n->result.count == 0; }
bool IsSeparator(const _BNODE* n) { return RuleOf(kRuleLexicalSeparateSymbol, TopClass(n)) != 0; }
bool IsSkim(const _BNODE* n) { return RuleOf(kRuleLexicalSkimSymbol, TopClass(n)) != 0; }

bool Uncertain(const _BNODE* n) {
  if (IsSkim(n)) return true;
  const uint32_t top = TopScore(n);
  // Scores are distances, lower being better. A poor top with a close runner-up is doubtful: with
  // 1800 on top, a second score of 2100 qualifies (21000 < 21600) and 2160 does not.
  if (top > 1700 && n->result.count >= 2 && static_cast<uint32_t>(n->result.scores[1]) * 10 < top * 12 &&
      (n->layoutAttr & 0x04) != 0) {
    return true;
  }
  return n->layoutLevel == 1;
}

// Category of the nearest reliable neighbour on one side.
uint8_t SideCategory(const _BNODE* n, bool left, const uint8_t* attr, bool& skipped) {
  if (n == nullptr || IsSpace(n) || IsSeparator(n)) return 0;
  while (Uncertain(n)) {
    // The flag is only ever set here, never cleared, so the caller must start it at false.
    skipped = true;
    n = left ? n->prev : n->next;
    if (n == nullptr || IsSpace(n) || IsSeparator(n)) return 0;
  }
  return Cat(attr, TopClass(n));
}

// The looser look when neither side gave a category.
uint8_t LooseSideCategory(const _BNODE* n, bool left, const uint8_t* attr) {
  if (n == nullptr || IsSpace(n) || IsSeparator(n)) return 0;
  // Unlike the strict look, this one accepts a neighbour with a doubtful score; only skim symbols
  // are walked over.
  if (!IsSkim(n)) return Cat(attr, TopClass(n));
  // Holds the category of the first skim symbol that is not 16. It counts only if the walk runs
  // out at a space or the line end; a separator met on the way still gives 0.
  int32_t fallback = -1;
  for (; n != nullptr && !IsSpace(n); n = left ? n->prev : n->next) {
    if (!IsSkim(n)) return IsSeparator(n) ? 0 : Cat(attr, TopClass(n));
    const uint8_t c = Cat(attr, TopClass(n));
    if (fallback < 0 && c != 16) fallback = c;
  }
  return fallback < 0 ? 0 : static_cast<uint8_t>(fallback);
}

// Both letter categories, 3 and 5, have the low bit set, while 8 and 16 do not. The same bit lets
// an expected category of 1 match either case.
bool IsLetterCat(uint8_t c) { return (c & 1) != 0; }

// Slant in thousandths; it stays 0 without an image or for a box under 3 pixels either way.
int32_t SlantRatio(const _BNODE* n) {
  int32_t ratio = 0, diagonal = 0;
  if (n->image != nullptr) {
    EstimateCharItalic_grr(n->image, static_cast<int16_t>(BoxWidth(n->box)), static_cast<int16_t>(BoxHeight(n->box)),
                           ratio, diagonal);
  }
  return ratio;
}

// Row ink counts, bottom row first.
std::vector<uint16_t> Rows(const _BNODE* n) {
  const int32_t w = BoxWidth(n->box), h = BoxHeight(n->box);
  std::vector<uint16_t> rows(static_cast<size_t>(h), 0);
  // Without an image the rows stay 0, so the run searches find no ink and their callers change
  // nothing on that evidence.
  if (n->image != nullptr) HProjection_grr(n->image, static_cast<int16_t>(w), static_cast<int16_t>(h), rows.data());
  return rows;
}

// Looks for a top candidate '@' or three w's in a row, in either case; a space between them breaks
// the run.
bool LineHasWebOrMail(const _BNODE* line) {
  for (const _BNODE* n = line->child; n != nullptr; n = n->next) {
    if (IsSpace(n)) continue;
    if (TopCode(n) == '@') return true;
    const _BNODE* a = n->next;
    const _BNODE* b = a != nullptr ? a->next : nullptr;
    auto w = [](const _BNODE* x) {
      return x != nullptr && !IsSpace(x) && (TopCode(x) == 'w' || TopCode(x) == 'W');
    };
    if (w(n) && w(a) && w(b)) return true;
  }
  return false;
}

// Decides whether a slash is really a thin upright character. A stem with a dot becomes 'i';
// otherwise slant and proportions may keep the slash, and if not, the neighbours choose between
// 'l', 'I' and '1'.
void ItalicSlash(SPass& s, _BNODE* node, const _BNODE* prev, const _BNODE* next) {
  _RESULT* r = &node->result;
  const int32_t ratio = SlantRatio(node);
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  const uint16_t ci = ClassOfCode('i');
  int32_t posI = -1;
  for (int32_t i = 0; i < std::min<int32_t>(r->count, kMaxCandidates); ++i) {
    if (r->codes[i] == ci) posI = i;
    if (posI >= 0) break;
  }
  if (ratio <= 199 && posI >= 0) {
    const std::vector<uint16_t> rows = Rows(node);
    int32_t y = 0;
    while (y < h && rows[static_cast<size_t>(y)] == 0) ++y;
    while (y < h && rows[static_cast<size_t>(y)] != 0) ++y;
    const int32_t e1 = y;
    while (y < h && rows[static_cast<size_t>(y)] == 0) ++y;
    const int32_t s2 = y;
    while (y < h && rows[static_cast<size_t>(y)] != 0) ++y;
    const int32_t e2 = y;
    // The upper run must touch the box top, exceed a tenth of the height and stand at least two
    // empty rows above the stem. With h 30, a stem ending at e1 = 21 and a dot from 24 to 30 give
    // 60 > 30 and a gap of 3, so 'i' wins.
    if (s2 < h && e2 == h && (e2 - s2) * 10 > e2 && s2 - e1 > 1) {
      MoveToHead_grr(r, static_cast<uint16_t>(posI));
      return;
    }
  }
  // A clear slant or a wide box keeps the slash: at height 38, width 20 stays (380 >= 380) and
  // width 19 goes on.
  if (ratio > 189 || w * 19 >= h * 10) return;
  // After a category 16 neighbour less slant is enough to keep the slash: over 150, or over 120
  // when that neighbour's own score is at most 999.
  if (prev != nullptr && !IsSpace(prev) && Cat(s.attr, TopClass(prev)) == 16) {
    if (ratio > 150 || (TopScore(prev) <= 999 && ratio > 120)) return;
  }
  uint8_t p = 0, n = 0;
  bool none = false, ps = false, ns = false;
  GetContextInfo_grr(node, prev, next, p, n, s.attr, none, ps, ns);
  uint16_t target = 'l';
  // Both sides must agree, or one side must be unknown. Capital and digit together, or no context
  // at all, leave 'l'.
  if (((p == 5 || p == 0) && n == 5) || (p == 5 && n == 0)) {
    target = 'I';
  } else if (((p == 0 || p == 8) && n == 8) || (p == 8 && n == 0)) {
    target = '1';
  }
  ReplaceBy_grr(r, ClassOfCode(target));
}

// prev is "e" or "E" after "T" or "t", and the word ends after the node.
bool SlashAfterTe(const SPass& s, const _BNODE* prev, const _BNODE* next) {
  if (prev == nullptr || IsSpace(prev) || (TopCode(prev) != 'e' && TopCode(prev) != 'E')) return false;
  const _BNODE* t = prev->prev;
  if (t == nullptr || IsSpace(t) || (TopCode(t) != 'T' && TopCode(t) != 't')) return false;
  return next == nullptr || IsSpace(next) || !IsLetterCat(Cat(s.attr, TopClass(next)));
}

void SemicolonRule(_BNODE* node) {
  _RESULT* r = &node->result;
  const int32_t i = CandidatePosition(r, ClassOfCode(':'));
  // The colon must already be a candidate below 1.3 times the top score, so shape alone cannot
  // bring it in.
  if (i < 0 || static_cast<uint32_t>(r->scores[i]) * 10 >= static_cast<uint32_t>(r->scores[0]) * 13) return;
  const std::vector<uint16_t> rows = Rows(node);
  const int32_t h = static_cast<int32_t>(rows.size());
  int32_t y = 0;
  while (y < h && rows[static_cast<size_t>(y)] == 0) ++y;
  const int32_t s1 = y;
  int32_t S1 = 0, S2 = 0;
  while (y < h && rows[static_cast<size_t>(y)] != 0) S1 += rows[static_cast<size_t>(y++)];
  const int32_t e1 = y - 1;
  if (y >= h) return;  // the first run reaches the top
  while (y < h && rows[static_cast<size_t>(y)] == 0) ++y;
  const int32_t s2 = y;
  while (y < h && rows[static_cast<size_t>(y)] != 0) S2 += rows[static_cast<size_t>(y++)];
  const int32_t e2 = y - 1;
  const int32_t d = std::abs((e2 - s2) - (e1 - s1));
  // A colon has two similar dots. Heights within 2 rows suffice; otherwise the difference must be
  // under a fifth of the box and the ink nearly equal. With h 20, d 3 and ink 20 against 24, both
  // tests hold (15 < 20, 16 < 20); ink 25 fails.
  if ((d * 5 < h && std::abs(S2 - S1) * 4 < std::min(S1, S2)) || d <= 2) MoveToHead_grr(r, static_cast<uint16_t>(i));
}

// Punctuation rules; true when the node was merged with its successor and
// must be looked at again.
bool Punctuation(SPass& s, _BNODE* node, _BNODE* prev, _BNODE* next) {
  _RESULT* r = &node->result;
  const uint16_t ch = TopCode(node);
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  const int32_t H = s.majorHeight;
  const SLaterStepParams& params = LaterStepParams();
  switch (ch) {
    case '.':
      // The tall, narrow case must come first, since a mark that meets it could also pass a comma
      // test below. At height 10, widths up to 4 take the plain comma replacement, width 5 the one
      // with 15, and width 6 stays a period.
      if (params.periodToIota && h * 10 > H * 8 && h >= 2 * w) {
        ReplaceBy_grr(r, ClassOfCode(0xE9));
      } else if (2 * h >= 5 * w) {
        ReplaceBy_grr(r, ClassOfCode(','));
      } else if (5 * w < 3 * h) {
        ReplaceBy_grr(r, ClassOfCode(','), 15);
      }
      break;
    case ',': {
      const int32_t area = node->box.Area();
      const int32_t fill = area > 0 ? static_cast<int32_t>(node->pixelCount * 100 / static_cast<uint32_t>(area)) : 0;
      // The reverse of the period's test: a squat mark needs over 65 percent ink, a slightly
      // taller one over 85. A 4 by 6 mark (20 >= 18) therefore needs the higher fill.
      if ((w >= h && fill > 65) || (5 * w >= 3 * h && fill > 85)) {
        ReplaceBy_grr(r, ClassOfCode('.'), 15);
      } else if ((node->layoutAttr & 0x80) != 0) {
        ReplaceLastCandidate(r, ClassOfCode('\''));
      }
      break;
    }
    case '\'':
      if (Steps().rules.apostropheToComma && (node->layoutAttr & 0x800) != 0) ReplaceBy_grr(r, ClassOfCode(','));
      break;
    case '-':
      // Integer division lets through widths below 1.2 times the height: 11 by 10 gives 11 and
      // passes, 12 by 10 does not. Lines with a web or mail sign are left alone, as a hyphen may
      // belong to the address.
      if (w * 10 / h <= 11) {
        if (s.webOrMail < 0) s.webOrMail = LineHasWebOrMail(s.line) ? 1 : 0;
        if (s.webOrMail == 0) ReplaceLastCandidate(r, ClassOfCode('.'));
      }
      break;
    case '/':
      if (s.italic || (Steps().rules.slashAfterTe && SlashAfterTe(s, prev, next))) ItalicSlash(s, node, prev, next);
      break;
    case '(': {
      // A close "()" pair may be one round character cut in two. After a merge the old next
      // pointer must not be used, so true sends the walk back to this node.
      if (next != nullptr && !IsSpace(next) && TopCode(next) == ')' &&
          next->box.left - node->box.right < RoundJoinGapLimit(node, next, s.majorHeight)) {
        const int32_t gap = next->box.left - node->box.right;
        const uint16_t targets[3] = {ClassOfCode('0'), ClassOfCode('O'), ClassOfCode('o')};
        if (ParticularMerge(s.engine, *s.list, node, next, s.majorHeight, s.majorWidth, targets, 3, gap < 2, s.valid)) {
          return true;
        }
        break;
      }
      if (prev == nullptr || IsSpace(prev) || TopCode(prev) != 'e') break;
      const _BNODE* pp = prev->prev;
      if (pp == nullptr || IsSpace(pp) || (TopCode(pp) != 'T' && TopCode(pp) != 't')) break;
      // A closing parenthesis anywhere later in the line means this one is real, so the reading as
      // 'l' after "Te" is dropped.
      for (const _BNODE* q = node->next; q != nullptr; q = q->next) {
        if (!IsSpace(q) && TopCode(q) == ')') return false;
      }
      if (ReplaceBy_grr(r, ClassOfCode('l')) == 0) ReplaceLastCandidate(r, ClassOfCode('l'));
      break;
    }
    case ';':
      if (Steps().rules.semicolonRule) SemicolonRule(node);
      break;
    default:
      break;
  }
  return false;
}

// Works out the category the neighbours call for, promotes a candidate that has it, evens out the
// case, then passes the node to the look-alike rules whether or not anything moved.
void LetterAndDigit(SPass& s, _BNODE* node, _BNODE* prev, _BNODE* next) {
  _RESULT* r = &node->result;
  uint8_t p = 0, n = 0;
  bool none = false, ps = false, ns = false;
  GetContextInfo_grr(node, prev, next, p, n, s.attr, none, ps, ns);
  uint8_t E = 0;
  // Mixed neighbours, such as a letter on the left and a digit on the right, leave E at 0 and the
  // order of candidates is not touched here.
  if ((IsLetterCat(p) && (IsLetterCat(n) || n == 0)) || (IsLetterCat(n) && p == 0)) {
    E = 1;
  } else if ((p == 8 && (n == 8 || n == 0)) || (n == 8 && p == 0)) {
    E = 8;
  }
  const uint16_t layout = node->layoutAttr;
  const uint8_t topCat = Cat(s.attr, TopClass(node));
  const int32_t count = std::min<int32_t>(r->count, kMaxCandidates);
  if (p != 0 || n != 0) {
    if (E != 0 && (topCat & E) == 0 && count > 1) {
      const uint16_t top = TopClass(node);
      const uint32_t topScore = r->scores[0];
      // P is the highest score, in percent of the top's, at which a candidate may take over.
      // Stronger context raises it; neighbours found only by the looser look lower it.
      int32_t P = (p == 8 && n == 8) ? 115 : 110;
      if (none) P = 105;
      if (RuleOf(kRuleLexicalAnalyzeConfused, top) != 0) {
        // Classes known to be confused get far more room: 110 becomes 140 with both neighbours
        // known and 130 with one, and 115 between digits becomes 160.
        P = (p != 0 && n != 0) ? 4 * P - 300 : 3 * P - 200;
      } else if (topScore <= 1399 || (p != 0 && n != 0)) {
        P += 5;
      }
      const bool topFits = IsLayoutFit_grr(top, layout) != 0;
      if (!topFits) P += 5;
      int32_t found = -1;
      const uint16_t slash = ClassOfCode('/');
      for (int32_t i = 1; i < count; ++i) {
        const uint16_t c = r->codes[i];
        if (((Cat(s.attr, c) & E) == 0 && RuleOf(kRuleNoLexicalAnalyze, c) == 0) || IsLayoutFit_grr(c, layout) == 0) {
          continue;
        }
        if (Steps().rules.slashSlantTest && c == slash && SlantRatio(node) <= 99) continue;
        // Between digits a slash gives way to a seven ranked below it but within 10 percent: with
        // 1000 and 1090 the slash is passed over and the search can reach the seven.
        if (Steps().rules.slashBeforeSevenSkip && c == slash && p == 8 && n == 8) {
          const int32_t seven = CandidatePosition(r, ClassOfCode('7'));
          if (seven > i && static_cast<uint32_t>(r->scores[seven]) * 10 < static_cast<uint32_t>(r->scores[i]) * 11) continue;
        }
        found = i;
        break;
      }
      if (found >= 0) {
        const uint16_t tc = CodeOfClass(top);
        if (Steps().rules.slashSlantTest && (tc == '1' || tc == 'l' || tc == 'I') && r->codes[found] == slash) P -= 7;
        // Only the first suitable candidate is tried. With 1000 on top and P at 115, a score of
        // 1140 moves to the head and 1150 does not.
        if (static_cast<uint32_t>(r->scores[found]) * 100 < topScore * static_cast<uint32_t>(std::max(P, 0))) {
          MoveToHead_grr(r, static_cast<uint16_t>(found));
        }
      } else {
        // No candidate suited both context and layout, so the search below drops the layout
        // condition. At 100 the candidate must score strictly better than the top.
        if (none || (topFits && E == 1)) P = 100;
        for (int32_t i = 1; i < count; ++i) {
          if ((Cat(s.attr, r->codes[i]) & E) == 0) continue;
          if (static_cast<uint32_t>(r->scores[i]) * 100 < topScore * static_cast<uint32_t>(std::max(P, 0))) {
            MoveToHead_grr(r, static_cast<uint16_t>(i));
          }
          break;
        }
      }
    }
    // Case consistency, on the category the top had before the re-ranking.
    const bool capitalAmongSmall = topCat == 5 && p == 3 && (n == 3 || n == 0);
    // The two cases differ on purpose in the side they require: a capital needs a small letter on
    // its left, so one that starts a word is kept. In both cases the top is already a letter, so
    // the re-ranking above has not run.
    const bool smallAmongCapitals = topCat == 3 && (p == 5 || p == 0) && n == 5;
    if (capitalAmongSmall || smallAmongCapitals) {
      const uint8_t want = capitalAmongSmall ? 3 : 5;
      const uint16_t top = TopClass(node);
      int32_t i = -1;
      for (int32_t k = 1; k < count; ++k) {
        const uint16_t c = r->codes[k];
        if ((Cat(s.attr, c) == want || RuleOf(kRuleNoLexicalAnalyze, c) != 0) && IsLayoutFit_grr(c, layout) != 0) {
          // The Latin builds pass over an upright slash here.
          if (Steps().rules.uprightSlashSkip && capitalAmongSmall && c == ClassOfCode('/') && SlantRatio(node) < 100) continue;
          i = k;
          break;
        }
      }
      // R is the limit in tenths: 11, or 12 when the two shapes match or the top does not fit the
      // layout, plus 1 when the other side is known too. At 13, a top of 1000 yields to 1290 but
      // not to 1300.
      uint32_t R = ((i >= 0 && IsSameShape_grr(top, r->codes[i]) != 0) || IsLayoutFit_grr(top, layout) == 0) ? 12 : 11;
      if (capitalAmongSmall ? n != 0 : p != 0) R += 1;
      if (i >= 0 && static_cast<uint32_t>(r->scores[i]) * 10 < R * r->scores[0]) {
        MoveToHead_grr(r, static_cast<uint16_t>(i));
      } else if (capitalAmongSmall) {
        // The capital stays among small letters, so the mark set by LexicalAnalyze is withdrawn.
        node->lexicalMark = 0;
      }
    }
  } else {
    E = 0;
  }
  const SAlphaVariants* variants = AlphaBuild().variants;
  if (variants != nullptr && variants->caseByCase != nullptr) {
    // The build's own rule answers in three ways: 0 fails the line, a positive value ends the work
    // on this node, and a negative one falls through to the common rules.
    const int32_t own = variants->caseByCase(s.engine, *s.list, node, E, layout, p, n, s.majorHeight, s.majorWidth,
                                             s.italic, s.secondPass, s.valid, s.image);
    if (own == 0) s.failed = true;
    if (own >= 0) return;
  }
  CaseByCaseHandle(s.engine, *s.list, node, r, E, layout, p, n, s.majorHeight, s.majorWidth, s.italic, ps, ns,
                   s.valid, s.secondPass);
}

}  // namespace

// Compares, for each inner ink pixel (byte 0), the two diagonal neighbours in the next column.
// Skipping the border keeps those reads inside the image. Both outputs must start at 0, because
// diagonal is added to and ratio is left as it was when there is no ink or the image is too small.
void EstimateCharItalic_grr(const uint8_t* image, int16_t width, int16_t height, int32_t& ratio, int32_t& diagonal) {
  if (image == nullptr || width < 3 || height < 3) return;
  int32_t total = 0, lowRight = 0;
  auto ink = [&](int32_t r, int32_t c) { return image[static_cast<size_t>(r) * width + static_cast<size_t>(c)] == 0; };
  for (int32_t r = 1; r <= height - 2; ++r) {
    for (int32_t c = 1; c <= width - 2; ++c) {
      if (!ink(r, c)) continue;
      ++total;
      if (ink(r - 1, c + 1)) ++lowRight;
      if (ink(r + 1, c + 1)) ++diagonal;
    }
  }
  // For example, 200 ink pixels with 150 and 110 diagonal neighbours give 40 * 1000 / 200 = 200.
  if (total > 0) ratio = (diagonal - lowRight) * 1000 / total;
}

void GetContextInfo_grr(const _BNODE* /*node*/, const _BNODE* prev, const _BNODE* next, uint8_t& prevCat,
                        uint8_t& nextCat, const uint8_t* charSetAttr, bool& noNeighbour, bool& prevSkipped,
                        bool& nextSkipped) {
  // The looser look runs only if both strict looks give 0. noNeighbour then stays true even when
  // it finds a category, which tells the caller that the context is weak.
  prevCat = SideCategory(prev, true, charSetAttr, prevSkipped);
  nextCat = SideCategory(next, false, charSetAttr, nextSkipped);
  if (prevCat != 0 || nextCat != 0) return;
  noNeighbour = true;
  prevCat = LooseSideCategory(prev, true, charSetAttr);
  nextCat = LooseSideCategory(next, false, charSetAttr);
}

int32_t CandidatePosition(const _RESULT* result, uint16_t cls) {
  const int32_t n = std::min<int32_t>(result->count, kMaxCandidates);
  // Starts after the head, so a class that is already on top gives -1 just like one that is
  // absent.
  for (int32_t i = 1; i < n; ++i) {
    if (result->codes[i] == cls) return i;
  }
  return -1;
}

int32_t LexicalAnalyze(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* line, const uint8_t* charSetAttr,
                       uint16_t majorHeight, uint16_t majorWidth, bool italic, const uint16_t* valid, int32_t pass,
                       const _BITMAPPTR* image) {
  // Returns 0 for a missing argument or a failed build rule, and 1 otherwise, also for a line
  // without nodes. On failure, changes already made to earlier nodes remain.
  if (engine == nullptr || line == nullptr || charSetAttr == nullptr) return 0;
  SPass s{engine, &list, line, charSetAttr, majorHeight, majorWidth, italic, valid, pass != 0};
  s.image = image;
  _BNODE* prev = nullptr;
  _BNODE* node = line->child;
  int32_t again = 0;
  while (node != nullptr) {
    // Read afresh on each visit, since a rule may have changed the successor. The left neighbour
    // has already been settled by this pass, while the right one still has its incoming order.
    _BNODE* next = node->next;
    if (IsSpace(node)) {
      prev = node;
      node = next;
      again = 0;
      continue;
    }
    node->lexicalMark = 1;
    // Kept to detect a re-cut: LetterAndDigit reports no merge or split itself, so a changed width
    // is the sign.
    const int32_t width = node->box.right - node->box.left;
    bool look = false;
    if (RuleOf(kRuleNoLexicalAnalyze, TopClass(node)) != 0) {
      look = Punctuation(s, node, prev, next);
    } else {
      LetterAndDigit(s, node, prev, next);
      if (s.failed) return 0;
      look = node->box.right - node->box.left != width;
    }
    // A node that a rule merged, split or re-cut is looked at again; a node
    // changes shape only a bounded number of times, so the limit only guards
    // against rules that undo each other.
    if (look && ++again < 8) continue;
    // Reached after at most eight visits to one node, the first and seven repeats. The count
    // restarts for the next node.
    again = 0;
    prev = node;
    // The successor is taken from the node again, not from next, which a merge or split may have
    // made out of date.
    node = node->next;
  }
  return 1;
}
