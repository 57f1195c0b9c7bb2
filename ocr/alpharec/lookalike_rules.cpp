// Hand-made rules for single look-alike groups, run by the lexical pass on
// every character that is not a punctuation mark: vertical strokes (bar, one,
// small l, capital I, J, iota), O and zero, seven and one, Z and two, and the
// rules that join pieces ("%" from o / o, T + r), re-cut two touching
// characters at a better column or split an over-wide W or M.
#include "ocr/alpharec/accented_o_rule.h"
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/postprocess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A null pointer, a blank and a node without candidates count alike, so false also proves that n
// can be dereferenced and has a head candidate.
bool IsSpaceOrEnd(const _BNODE* n) { return n == nullptr || n->blank != 0 || n->result.count == 0; }
// Gives 0 for such nodes, so comparing with a character needs no null test, and a match proves the
// pointer is not null.
uint16_t Top(const _BNODE* n) { return IsSpaceOrEnd(n) ? 0 : TopCode(n); }
// Results hold class numbers, not character codes, so a code must pass through here before it is
// compared with or stored in codes.
uint16_t C(uint16_t code) { return ClassOfCode(code); }
bool Letter(uint16_t cat) { return (cat & 1) != 0; }
bool NodeIsLetter(const _BNODE* n) { return !IsSpaceOrEnd(n) && (CategoryOf(TopClass(n)) & 1) != 0; }

bool Within(_RESULT* r, uint16_t code, uint16_t ratio) { return ReplaceBy_grr(r, C(code), ratio) != 0; }
// Compares no scores; false means the code is not among the candidates and the order is unchanged.
bool Promote(_RESULT* r, uint16_t code) {
  const int32_t i = CandidatePosition(r, C(code));
  if (i < 0) return false;
  MoveToHead_grr(r, static_cast<uint16_t>(i));
  return true;
}

// Borrowed pointers and values for one call of CaseByCaseHandle. prev, next and gap are taken
// before a rule runs, so a rule that has returned next to the list must use node->next from then
// on.
struct SRule {
  _OCRENGINE* engine;
  _BLIST_GRR* list;
  _BNODE* node;
  _RESULT* r;
  uint8_t E;
  uint16_t layout;
  uint16_t p;
  uint16_t n;
  uint16_t H;
  uint16_t W;
  bool italic;
  bool prevSkipped;
  const uint16_t* valid;
  bool secondPass;
  _BNODE* prev;
  _BNODE* next;
  // Right edge 40 and next left edge 43 give 3; overlapping boxes give a negative value. It is
  // also 0 without a next node, so test next first.
  int32_t gap;
};

// prev's top is f or F and the word does not go on to the left or right.
bool AfterLoneF(const SRule& s) {
  const uint16_t pt = Top(s.prev);
  if (pt != 'f' && pt != 'F') return false;
  if (!(IsSpaceOrEnd(s.next) || s.n == 0 || s.n == 16)) return false;
  const _BNODE* pp = s.prev->prev;
  return IsSpaceOrEnd(pp) || !NodeIsLetter(pp);
}

// Joins node and its next node into one image; null when it cannot be made.
uint8_t* JoinWithNext(const _BNODE* node, MYRECT& box) {
  // The returned buffer belongs to the caller, who frees it with std::free or, as in JoinTR, gives
  // it to a node.
  if (node->next == nullptr || node->image == nullptr || node->next->image == nullptr) return nullptr;
  return MergeTwoImg_grr(box, node->box, node->next->box, node->image, node->next->image);
}

// Re-cuts prev and node at the narrowest column between a quarter and three
// quarters of their joined width.
void MinimumRecut(SRule& s) {
  MYRECT box{};
  uint8_t* joined = JoinWithNext(s.prev, box);
  if (joined == nullptr) return;
  const int32_t mw = BoxWidth(box), mh = BoxHeight(box);
  std::vector<uint16_t> contour(static_cast<size_t>(mw), 0);
  VContourProfile_grr(joined, static_cast<int16_t>(mw), static_cast<int16_t>(mh), contour.data());
  const int32_t lo = mw / 4, hi = 3 * mw / 4;
  int32_t at = lo;
  for (int32_t x = lo; x <= hi && x < mw; ++x) {
    if (contour[static_cast<size_t>(x)] < contour[static_cast<size_t>(at)]) at = x;
  }
  // The narrowest spot is widened both ways until the contour has grown by 3 or the search range
  // ends. L = 18 and R = 28 put the cut at 18 + 40 / 10 = 22.
  const int32_t limit = contour[static_cast<size_t>(at)] + 3;
  int32_t L = at, R = at;
  while (L > lo && contour[static_cast<size_t>(L)] < limit) --L;
  while (R < hi && R < mw - 1 && contour[static_cast<size_t>(R)] < limit) ++R;
  CutConnectChar2(s.engine, s.H, s.W, s.valid, s.prev, joined, box, static_cast<int16_t>(L + 4 * (R - L) / 10));
  std::free(joined);
  if (TopCode(s.node) == 0xBA) InsertBy(&s.node->result, C(0xE9));
}

// The cut column between the second and third ink runs of the middle row,
// or -1.
int32_t MiddleRowCut(const uint8_t* image, int32_t w, int32_t h) {
  // A zero pixel is ink. Runs at columns 2-4, 8-10 and 15-17 give a = 11 and b = 14, so the cut is
  // 12.
  const uint8_t* row = image + static_cast<size_t>(h / 2) * static_cast<size_t>(w);
  int32_t runs = 0, a = -1, b = -1;
  bool inInk = false;
  for (int32_t x = 0; x < w; ++x) {
    const bool ink = row[x] == 0;
    if (ink && !inInk) {
      ++runs;
      if (runs == 3) {
        b = x - 1;
        break;
      }
    }
    if (!ink && inInk && runs == 2 && a < 0) a = x;
    inInk = ink;
  }
  // Fewer than three runs leave b at -1, and a gap of one column makes a equal to b; both give -1.
  return a >= 0 && b >= 0 && a < b ? (a + b) / 2 : -1;
}

// Joins the node with the next one, or with threeR the next two, and cuts the image into two
// again. With threeR the caller must have checked that s.next exists.
void MiddleRowRecut(SRule& s, bool threeR) {
  _BNODE* third = threeR ? s.next->next : nullptr;
  MYRECT box{};
  uint8_t* joined = JoinWithNext(s.node, box);
  if (joined == nullptr) return;
  if (third != nullptr && third->image != nullptr) {
    MYRECT box3{};
    uint8_t* j3 = MergeTwoImg_grr(box3, box, third->box, joined, third->image);
    std::free(joined);
    if (j3 == nullptr) return;
    joined = j3;
    box = box3;
  }
  const int32_t w = BoxWidth(box), h = BoxHeight(box);
  const int32_t cut = MiddleRowCut(joined, w, h);
  // The cut must lie beyond the first third of the width: of 30 columns, 11 passes and 10 does
  // not. Until then the list is untouched, so a rejected cut changes no node.
  if (cut >= 0 && w < 3 * cut) {
    if (third != nullptr) s.list->ReturnCharacter(third);
    CutConnectChar2(s.engine, s.H, s.W, s.valid, s.node, joined, box, static_cast<int16_t>(cut));
  }
  std::free(joined);
}

// o / o below each other: the three nodes become one character.
void PercentAssembly(SRule& s) {
  const int32_t H = s.H;
  _BNODE* node = s.node;
  // Each ring must be lower than 70 percent of H: at H = 40, 27 rows pass and 28 do not. y grows
  // upwards, so the later test of top against bottom wants the third node wholly beneath the
  // first.
  if (BoxHeight(node->box) * 10 >= H * 7 || Top(s.next) != '/') return;
  _BNODE* third = s.next->next;
  const uint16_t t = Top(third);
  if ((t != '0' && t != 'O' && t != 'o') || BoxHeight(third->box) * 10 >= H * 7 || third->box.top >= node->box.bottom) {
    return;
  }
  if (node->image == nullptr || s.next->image == nullptr || third->image == nullptr) return;
  MYRECT b1{};
  uint8_t* j1 = MergeTwoImg_grr(b1, node->box, s.next->box, node->image, s.next->image);
  if (j1 == nullptr) return;
  MYRECT b2{};
  uint8_t* j2 = MergeTwoImg_grr(b2, b1, third->box, j1, third->image);
  std::free(j1);
  if (j2 == nullptr) return;
  _RECOGRESULT r{};
  // The joined image is read before the list is changed, so a failed reading drops the join and
  // keeps the three nodes.
  if (OCR_Char2_grr(s.engine, j2, b2, r, s.W, s.H, s.valid, 7) == 0 || r.count == 0) {
    std::free(j2);
    return;
  }
  s.list->ReturnCharacter(s.next);
  s.list->ReturnCharacter(third);
  const uint16_t layout = DetermineLayoutAttr_grr(b2, node->prev, node->next, s.engine->refLines,
                                                  s.engine->majorWidth, s.engine->majorHeight, s.italic);
  TakeJoinedResult(node, j2, b2, r, layout, 128);
  ReSortByLayoutInfo_grr(s.engine, node);
  node->mergedInside = 0;
}

// T followed by r (or a tau): one character.
void JoinTR(SRule& s) {
  _BNODE* node = s.node;
  MYRECT box{};
  uint8_t* joined = JoinWithNext(node, box);
  if (joined == nullptr) return;
  // The old image is freed only after the join has been made from it. Unlike the percent rule,
  // this one commits before reading, so a poor reading cannot bring the two nodes back.
  std::free(node->image);
  node->image = joined;
  node->box = box;
  s.list->ReturnCharacter(s.next);
  RecogOneChar_grr(s.engine, node, s.W, s.H, s.valid, 7);
  node->layoutAttr = DetermineLayoutAttr_grr(node->box, node->prev, node->next, s.engine->refLines,
                                             s.engine->majorWidth, s.engine->majorHeight, s.italic);
  node->layoutLevel = node->layoutAttr != 0 ? 64 : 0;
  node->pixelCount = CountInk(node->image, BoxWidth(box), BoxHeight(box));
}

// Splits a badly read wide node. All pieces are read first, against the same neighbours; then
// those before the last are inserted in front of the node and the last replaces its content, so
// the node itself stays in the list.
void WideLetterSplit(SRule& s) {
  _BNODE* node = s.node;
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  if (node->image == nullptr) return;
  std::vector<int32_t> cuts(static_cast<size_t>(w) + 1, 0);
  const int32_t count = WideLetterCuts(node->image, w, h, s.W, cuts.data());
  if (count == 0 || count >= 5) return;
  _BNODE* before = node->prev;
  _BNODE* line = node->parent;
  std::vector<SCutPiece> pieces(static_cast<size_t>(count) + 1);
  int32_t from = 0;
  for (int32_t k = 0; k <= count; ++k) {
    // A cut column belongs to the piece on its left: width 60 with cuts 19 and 39 gives 0-19,
    // 20-39 and 40-59.
    const int32_t to = k < count ? cuts[static_cast<size_t>(k)] : w - 1;
    EvaluatePiece(s.engine, node, from, to, before, node->next, s.W, s.H, s.valid, 7, pieces[static_cast<size_t>(k)]);
    from = to + 1;
  }
  int32_t made = 0;
  for (int32_t k = 0; k < count; ++k) {
    SCutPiece& piece = pieces[static_cast<size_t>(k)];
    if (!piece.ok) continue;
    if (InsertNewCharBefore(*s.list, line, node, piece, 64) == nullptr) break;
    ++made;
  }
  SCutPiece& last = pieces[static_cast<size_t>(count)];
  if (made > 0 && last.ok) GivePieceToNode(node, last, 64);
}

// Turns a 1 into a 7 when context and shape agree. One neighbour must be a digit and the other no
// letter: p = 8, n = 0 passes, p = 8, n = 3 does not.
void SevenTest(SRule& s) {
  const int32_t i = CandidatePosition(s.r, C('7'));
  // The 7 may score up to 1.3 times the head: against 1000, 1300 passes and 1301 does not.
  if (i < 0 || static_cast<uint32_t>(s.r->scores[0]) * 13 < static_cast<uint32_t>(s.r->scores[i]) * 10) return;
  const bool context = (s.p == 8 && s.n == 8) || (!Letter(s.p) && s.n == 8) || (!Letter(s.n) && s.p == 8);
  if ((s.layout & 0x40) != 0 || !context) return;
  SStrokeProfile f;
  if (s.node->image == nullptr ||
      !MeasureStrokeProfile(s.node->image, BoxWidth(s.node->box), BoxHeight(s.node->box), f)) {
    return;
  }
  // For a stem thicker than a sixth of the height. At h = 30, h53 is 50; a lowAvg of 60 then needs
  // a widest row of 19 pixels (190 * 53 = 10070 against 9600) and a topAvg of at least 120.
  const bool shapeA = f.lowAvg > f.h53 && f.max10 * 53 >= f.lowAvg * 160 && f.topAvg >= 2 * f.lowAvg;
  bool seven;
  if (s.italic) {
    seven = f.ratio >= 201 && (shapeA || (f.lowAvg < f.h53 && f.topAvg * 21 > f.lowAvg * 70));
  } else {
    seven = f.ratio > (f.diagonal < 20 ? 120 : 70) && (shapeA || (f.lowAvg < f.h53 && f.topAvg * 18 >= f.lowAvg * 63));
  }
  if (seven) MoveToHead_grr(s.r, static_cast<uint16_t>(i));
}

// The counterpart for a head of 7, with no test of the neighbours. Its slant limits lie strictly
// below those of SevenTest, so no image can pass both and be swapped back and forth.
void OneTest(SRule& s) {
  const int32_t i = CandidatePosition(s.r, C('1'));
  if (i < 0) return;
  const uint32_t top = s.r->scores[0], d = s.r->scores[i];
  // Beyond 1.3 times the head, the 1 is still accepted below 1.6 times and up to 1599: against
  // 900, 1400 goes on and 1440 stops.
  if (top * 13 < d * 10 && (d > 1599 || d * 10 >= top * 16)) return;
  SStrokeProfile f;
  if (s.node->image == nullptr ||
      !MeasureStrokeProfile(s.node->image, BoxWidth(s.node->box), BoxHeight(s.node->box), f)) {
    return;
  }
  const bool shapeB = f.lowAvg > f.h53 && f.lowAvg * 160 >= f.max10 * 53 && f.topAvg <= 2 * f.lowAvg;
  bool one;
  if (s.italic) {
    if (f.ratio > 199) return;
    one = shapeB || (f.lowAvg < f.h53 && f.topAvg * 21 < f.lowAvg * 70);
  } else {
    if (f.ratio >= (f.diagonal < 20 ? 120 : 70)) return;
    one = shapeB || (f.lowAvg < f.h53 && f.topAvg * 18 <= f.lowAvg * 63);
  }
  if (one) MoveToHead_grr(s.r, static_cast<uint16_t>(i));
}

// Decides by context and score, not by shape. With a digit on one side only, the other neighbour
// and the node beyond it must both be no letters, and that farther node must exist, so the rule
// does not apply at the list's end.
void TwoTest(SRule& s) {
  if (s.prev == nullptr || s.next == nullptr) return;
  const int32_t k = CandidatePosition(s.r, C('2'));
  if (k < 0 || static_cast<uint32_t>(s.r->scores[0]) * 13 < static_cast<uint32_t>(s.r->scores[k]) * 10) return;
  const _BNODE* after = s.next->next;
  const _BNODE* before = s.prev->prev;
  if ((s.p == 8 && s.n == 8) ||
      (!Letter(s.n) && s.p == 8 && after != nullptr && (IsSpaceOrEnd(after) || !NodeIsLetter(after))) ||
      (!Letter(s.p) && s.n == 8 && before != nullptr && (IsSpaceOrEnd(before) || !NodeIsLetter(before)))) {
    MoveToHead_grr(s.r, static_cast<uint16_t>(k));
  }
}

// The vertical strokes; true when the handling of the node stops.
void Strokes(SRule& s, uint16_t ch) {
  // ch stays the reading on entry while the head of r may change, so the tail can still act on a
  // stroke already turned into another character. J has no branch of its own and meets only the
  // slash test and the joins.
  _RESULT* r = s.r;
  const int32_t w = BoxWidth(s.node->box), h = BoxHeight(s.node->box);
  // A stroke that leans like a slash.
  const int32_t slash = CandidatePosition(r, C('/'));
  if (!s.italic && slash >= 0 && static_cast<uint32_t>(r->scores[0]) * 13 >= static_cast<uint32_t>(r->scores[slash]) * 10 &&
      s.node->image != nullptr) {
    int32_t ratio = 0, diagonal = 0;
    EstimateCharItalic_grr(s.node->image, static_cast<int16_t>(w), static_cast<int16_t>(h), ratio, diagonal);
    if (ratio > 74) {
      std::vector<uint16_t> up(static_cast<size_t>(w), 0);
      UpProfileProjection_grr(s.node->image, static_cast<int16_t>(w), static_cast<int16_t>(h), up.data());
      const int32_t k = std::max(1, w / 4);
      bool high = true;
      for (int32_t x = 0; x < k && x < w; ++x) high = high && up[static_cast<size_t>(x)] >= h / 3;
      if (high) {
        MoveToHead_grr(r, static_cast<uint16_t>(slash));
        return;
      }
    }
  }
  const uint16_t p = s.p, n = s.n;
  if (ch == '|') {
    if ((s.E & 8) != 0) {
      // If 1 is no candidate, the bar's own entry is overwritten, provided the alphabet has a
      // class for it. The doubled score is capped, so 40000 becomes 65535 instead of wrapping.
      if (!Promote(r, '1') && r->codes[0] != C('1') && C('1') < AlphaBuild().classCount) {
        r->codes[0] = C('1');
        r->scores[0] = static_cast<uint16_t>(std::min<uint32_t>(2u * r->scores[0], 0xFFFF));
      }
    } else {
      for (int32_t i = 1; i < std::min<int32_t>(r->count, kMaxCandidates); ++i) {
        const uint16_t c = CodeOfClass(r->codes[i]);
        if (c == 'I' || c == 'l') {
          MoveToHead_grr(r, static_cast<uint16_t>(i));
          break;
        }
      }
    }
  } else if (ch == 'l') {
    const bool afterF = Top(s.prev) == 'F' && (IsSpaceOrEnd(s.prev->prev) || !NodeIsLetter(s.prev->prev));
    if ((n == 5 && p != 3) || (n != 3 && p == 5 && !afterF)) {
      const bool prevCapital = !IsSpaceOrEnd(s.prev) && CategoryOf(TopClass(s.prev)) == 5;
      if (n == 0 && p != 0 && s.prevSkipped && !prevCapital && r->scores[0] <= 1399) {
        Within(r, 'I', 9);
      } else {
        Within(r, 'I', 15);
      }
    } else if (IsSpaceOrEnd(s.prev) && Letter(n) && !IsSpaceOrEnd(s.next) &&
               RuleOf(kRuleWordHeadl2I, TopClass(s.next)) != 0) {
      Within(r, 'I', 11);
    } else if (n == 0 && p == 0) {
      // A lone stroke takes its kind from the nearest character with a usable category, across
      // blanks, first leftwards and then rightwards: after a 5 it is tried as 1, after a word as
      // I.
      uint8_t cat = 0;
      for (const _BNODE* q = s.node->prev; q != nullptr && cat == 0; q = q->prev) {
        if (!IsSpaceOrEnd(q) && CategoryOf(TopClass(q)) != 16) cat = CategoryOf(TopClass(q));
      }
      for (const _BNODE* q = s.node->next; q != nullptr && cat == 0; q = q->next) {
        if (!IsSpaceOrEnd(q) && CategoryOf(TopClass(q)) != 16) cat = CategoryOf(TopClass(q));
      }
      if (Letter(cat)) {
        Within(r, 'I', 14);
      } else if (cat == 8) {
        Within(r, '1', 14);
      }
    }
  } else if (ch == 'I') {
    if (AfterLoneF(s)) {
      Promote(r, 'l');
      return;
    }
    const bool smallBoth = !IsSpaceOrEnd(s.prev) && !IsSpaceOrEnd(s.next) && CategoryOf(TopClass(s.prev)) == 3 &&
                           CategoryOf(TopClass(s.next)) == 3;
    if ((n != 5 && p == 3) || (n == 3 && p != 0) || (Steps().rules.smallNeighboursMakeL && smallBoth)) {
      Within(r, 'l', 30);
    } else if (n == 3 && (IsSpaceOrEnd(s.prev) || RuleOf(kRuleLexicalSeparateSymbol, TopClass(s.prev)) != 0) &&
               !IsSpaceOrEnd(s.next) && RuleOf(kRuleWordHeadl2I, TopClass(s.next)) == 0) {
      Within(r, 'l', 11);
    }
  } else if (ch == '1') {
    if (AfterLoneF(s)) {
      Promote(r, 'l');
      return;
    }
    if (n == 3 && p == 3) Within(r, 'l', 25);
    const int32_t seven = CandidatePosition(r, C('7'));
    if (seven < 0 || static_cast<uint32_t>(r->scores[0]) * 13 < static_cast<uint32_t>(r->scores[seven]) * 10) return;
    SevenTest(s);
  }
  // Tail.
  if (Steps().rules.strokeTail && (ch == 'l' || ch == 'I')) {
    // Without context a stroke stays what it reads; beside x-height
    // letters it may be an i.
    if (s.E == 8) {
      Within(r, '1', 30);
    } else if (p == 8 || n == 8) {
      Within(r, '1', 10);
    } else if ((s.layout & 0x02) != 0) {
      Within(r, 'i', 15);
    }
  } else if (ch == 'l' || ch == 'I' || ch == 0xC9 || ch == 0xBA) {
    if (s.E == 8) {
      Within(r, '1', 30);
    } else if (p == 8 || n == 8) {
      Within(r, '1', 10);
    } else if ((p != 0 || n != 0) && (s.layout & 0x02) != 0) {
      Within(r, 'i', 15);
    } else if (p == 0 && n == 0) {
      Within(r, '1', 10);
    }
  }
  // A stroke with ( as second reading and a close ) may be two halves of a round character. H / 4
  // is a whole-number division: at H = 40 a gap of 9 passes, 10 does not. After a successful join
  // next must not be used, hence the return.
  if (s.next != nullptr && !IsSpaceOrEnd(s.next) && r->count >= 2 && r->codes[1] == C('(') && Top(s.next) == ')' &&
      s.gap < s.H / 4) {
    const uint16_t targets[4] = {C('0'), C('O'), C('o'), C('D')};
    if (ParticularMerge(s.engine, *s.list, s.node, s.next, s.H, s.W, targets, 4, s.gap < 2, s.valid)) return;
  }
  if (IsSpaceOrEnd(s.next)) return;
  if (Top(s.next) == '<' && s.gap < s.H / 4) {
    const uint16_t targets[2] = {C('K'), C('k')};
    ParticularMerge(s.engine, *s.list, s.node, s.next, s.H, s.W, targets, 2, s.gap <= 3 || s.H >= 14 * s.gap,
                    s.valid);
    return;
  }
  // The Latin builds join a stroke and a colon close to it into an F, and
  // keep the join only when it reads as one.
  if (Steps().rules.strokeColonToF && Top(s.next) == ':' && 4 * s.gap < s.H) {
    const uint16_t target = C('F');
    ParticularMerge(s.engine, *s.list, s.node, s.next, s.H, s.W, &target, 1, false, s.valid, true);
  }
}

// At most one rule applies, even when its Promote finds no candidate. The percent join comes last,
// so it is tried only for a character that no context rule has claimed.
void Zeros(SRule& s, uint16_t ch) {
  const uint16_t pt = Top(s.prev), nt = Top(s.next);
  // The Latin builds keep only the O between parentheses.
  if (Steps().rules.zeroBetweenParentheses) {
    if (ch == 'O' && s.p == 0 && s.n == 0 && pt == '(' && nt == ')') Promote(s.r, '0');
    return;
  }
  if (ch == '0' && s.p == 0 && s.n == 0 && (pt == '.' || nt == '.')) {
    Promote(s.r, 'O');
  } else if (ch == 'O' && s.p == 0 && s.n == 0 && pt == '(' && nt == ')') {
    Promote(s.r, '0');
  } else if (ch == 'O' && s.p == 8 && (s.n == 0 || s.n == 8)) {
    Promote(s.r, '0');
  } else if (!IsSpaceOrEnd(s.next)) {
    PercentAssembly(s);
  }
}

bool DigitNode(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0 && CategoryOf(TopClass(n)) == 8; }

// A numero sign before a number stays; otherwise (no next node included) its
// second candidate is read.
void NumeroRule(SRule& s) {
  if (s.r->count < 2) return;
  const _BNODE* next = s.node->next;
  if (next != nullptr) {
    if (DigitNode(next)) return;
    const bool letter = next->blank == 0 && next->result.count > 0 && (CategoryOf(TopClass(next)) & 1) != 0;
    // Looks one node further, so a blank or a mark between the sign and its number keeps the sign.
    if (!letter && DigitNode(next->next)) return;
  }
  MoveToHead_grr(s.r, 1);
}

// The first blocks hold the choices of single builds: a case there applies its own rule or returns
// to withhold the general one. A rule added to the large switch therefore has no effect in builds
// that return earlier for its character.
void Others(SRule& s, uint16_t ch) {
  _RESULT* r = s.r;
  _BNODE* node = s.node;
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  const uint16_t p = s.p, n = s.n;
  const uint16_t nt = Top(s.next);
  if (Steps().rules.shortLetterRules) {
    switch (ch) {
      case 'i':
        if ((s.layout & 0x08) != 0) Within(r, 'j', 15);
        return;
      case '^':
        if ((s.layout & 0x10) == 0) Within(r, 'A', 20);
        return;
      case '9':
      case 'B':
      case 'Z':
      case 'z':
      case 'W':
      case 'w':
      case 'M':
      case 'm':
      case 'r':
      case 'T':
      case 'v':
      case 'V':
        return;  // no Latin rules for these
      default:
        break;  // j, [, ], = and 7 as in the engine
    }
  }
  if (!Steps().rules.greekLetterRules) {
    switch (ch) {
      case '^':
        if ((s.layout & 0x10) == 0) Within(r, 'A', 20);
        return;
      case '9':
      case 'B':
      case 0xC2:
      case 0xFC:
      case 0xE2:
      case 0xF0:
      case 'r':
      case 'v':
      case 'V':
      case 0xED:
      case 'T':
      case 0xD4:
      case 0xF4:
        return;
      default:
        break;
    }
  }
  if (Steps().rules.accentedOToSix != EAccentedOSix::kOff && (ch == 0xD3 || ch == 0xF3)) {
    AccentedOToSix(s.node, s.r, s.p, s.n, Steps().rules.accentedOToSix);
    return;
  }
  if (Steps().rules.numeroRule && ch == 0xB9) {
    NumeroRule(s);
    return;
  }
  switch (ch) {
    case '9':
      if (p == 3 && n == 3) Within(r, 'g', 15);
      return;
    case 0xC2:
    case 'B':
      if (p == 3 && n == 3) Within(r, 0xE2, 15);
      return;
    case 'j':
      // Bit 0x08 decides: j without it is tried as i, and i with it as j, so the two rules cannot
      // undo each other.
      if ((s.layout & 0x08) == 0) Within(r, 'i', (s.layout & 0x40) != 0 ? 14 : 11);
      return;
    case 'i':
      if ((s.layout & 0x08) != 0) {
        const _BNODE* nx = IsSpaceOrEnd(s.next) ? nullptr : s.next;
        // y grows upwards, so a positive difference means the node reaches below its neighbour.
        // Beside one 20 rows high, 6 rows lower is enough and 5 is not. p and y descend
        // themselves, so there nearly level bottoms count.
        const bool low = nx != nullptr &&
                         ((n == 3 && 4 * (nx->box.bottom - node->box.bottom) > BoxHeight(nx->box)) ||
                          ((nt == 'p' || nt == 'y') && std::abs(nx->box.bottom - node->box.bottom) <= 2));
        if (low) {
          Within(r, 'j', 30);
          // The promoted j may score higher than the reading it displaced, so scores of 900 and
          // 700 become 700 and 700, which keeps the first two in order.
          if (r->count >= 2 && r->scores[1] < r->scores[0]) r->scores[0] = r->scores[1];
        } else {
          Within(r, 'j', 15);
        }
      }
      return;
    case '^':
      if ((s.layout & 0x10) == 0) Within(r, 0xCB, 20);
      return;
    case '[': {
      // A closing bracket in the same word keeps the opening one. This search ends at a blank,
      // while the one for ] goes through blanks to the start of the list.
      for (const _BNODE* q = node->next; q != nullptr && !IsSpaceOrEnd(q); q = q->next) {
        if (TopCode(q) == ']') return;
      }
      bool promoted = false;
      if ((s.layout & 0x40) == 0) {
        promoted = Within(r, 'E', 15);
      } else if ((s.layout & 0x08) == 0 && (IsSpaceOrEnd(s.next) || (Letter(p) && Letter(n)))) {
        promoted = Within(r, 't', 78);
      }
      if (!promoted && !IsSpaceOrEnd(s.next) && nt == ')' && s.gap < s.H / 4) {
        const uint16_t targets[4] = {C('0'), C('O'), C('o'), C('D')};
        ParticularMerge(s.engine, *s.list, node, s.next, s.H, s.W, targets, 4, s.gap < 2, s.valid);
      }
      return;
    }
    case ']': {
      if ((s.layout & 0x08) != 0) return;
      for (const _BNODE* q = node->prev; q != nullptr; q = q->prev) {
        if (!IsSpaceOrEnd(q) && TopCode(q) == '[') return;
      }
      if ((s.E & 8) != 0) {
        Within(r, '1', 19);
      } else if ((s.E & 1) != 0) {
        const bool prevPrevChar = s.prev != nullptr && !IsSpaceOrEnd(s.prev->prev);
        if (!(p == 3 && n == 3) && (p != 5 || prevPrevChar || (n != 3 && !IsSpaceOrEnd(s.next)))) {
          Within(r, 'l', 19);
        } else {
          Promote(r, 'l');
        }
      } else {
        for (int32_t i = 1; i < std::min<int32_t>(r->count, kMaxCandidates); ++i) {
          const uint16_t c = CodeOfClass(r->codes[i]);
          if (c != 'l' && c != '1') continue;
          if (static_cast<uint32_t>(r->scores[i]) * 10 < static_cast<uint32_t>(r->scores[0]) * 13) {
            MoveToHead_grr(r, static_cast<uint16_t>(i));
          }
          break;
        }
      }
      return;
    }
    case '=':
      if (w < h) Within(r, ':', 20);
      return;
    case '7':
      OneTest(s);
      return;
    case 'Z':
    case 'z':
      TwoTest(s);
      return;
    case 'W':
    case 'w':
    case 'M':
    case 'm':
      // Only high scores lead to a split, and the lower limit asks for a wider box: at h = 20, a
      // score of 3101 needs w = 31 and 2701 needs w = 37.
      if (s.secondPass && ((r->scores[0] > 3100 && 2 * w > 3 * h) || (r->scores[0] > 2700 && 5 * w > 9 * h))) {
        WideLetterSplit(s);
      }
      return;
    case 0xFC:
    case 0xE2:
      if ((n == 8 && (p == 0 || p == 8)) || (p == 8 && (n == 0 || n == 8))) Within(r, '6', 15);
      return;
    case 0xF0: {
      const uint16_t pt = Top(s.prev);
      if ((pt == 'c' || pt == '(') && s.prev->box.right >= node->box.left) MinimumRecut(s);
      return;
    }
    case 'r': {
      if (Top(s.prev) == 0xF3 && s.prev->box.right >= node->box.left) {
        MinimumRecut(s);
        return;
      }
      const _BNODE* third = IsSpaceOrEnd(s.next) ? nullptr : s.next->next;
      if (nt == 'r' && s.gap <= 1 && !IsSpaceOrEnd(third) && Top(third) == 'r' &&
          s.next->box.right >= third->box.left) {
        MiddleRowRecut(s, true);
        return;
      }
      if (nt == 0xF0 && node->box.right >= s.next->box.left) MiddleRowRecut(s, false);
      return;
    }
    case 'v':
    case 'V':
    case 0xED:
      if (h * 10 < w * 11 && nt == 0xC3 && node->box.right >= s.next->box.left) {
        MYRECT box{};
        uint8_t* joined = JoinWithNext(node, box);
        if (joined != nullptr) {
          CutConnectChar2(s.engine, s.H, s.W, s.valid, node, joined, box, static_cast<int16_t>(BoxWidth(box) / 2));
          std::free(joined);
        }
      }
      return;
    case 'T':
    case 0xD4:
    case 0xF4:
      if ((nt == 'r' || nt == 0xF4) && node->box.right >= s.next->box.left) {
        const int32_t mh = std::max(node->box.top, s.next->box.top) - std::min(node->box.bottom, s.next->box.bottom) + 1;
        // The joined width must stay under 1.3 times the height: at mh = 30, 38 passes and 39 does
        // not.
        if ((s.next->box.right - node->box.left + 1) * 10 < mh * 13) JoinTR(s);
      }
      return;
    default:
      return;
  }
}

}  // namespace

// Row 0 is the bottom row. The averages and the widest row are kept in tenths of a pixel for
// whole-number comparison. On false, out may be partly filled and must not be read.
bool MeasureStrokeProfile(const uint8_t* image, int32_t width, int32_t height, SStrokeProfile& out) {
  if (image == nullptr || width <= 0 || height <= 1) return false;
  const int32_t h = height;
  std::vector<int32_t> proj(static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < width; ++x) proj[static_cast<size_t>(y)] += image[static_cast<size_t>(y) * width + x] == 0;
  }
  auto P = [&](int32_t y) { return proj[static_cast<size_t>(y)]; };
  int32_t limit = 2 * h / 3;
  if (limit == 0) return false;
  int32_t lowSum = 0;
  for (int32_t y = 0;; ++y) {
    if (y >= limit) {
      limit = y;
      break;
    }
    // The lower half is always counted; above it, a next row with at least three times the ink
    // marks the start of a top bar. At h = 30, 5 pixels in row 17 and 16 in row 18 end the stem at
    // limit 17.
    if (P(y + 1) < 3 * P(y) || y < h / 2) {
      lowSum += P(y);
    } else {
      limit = y;
      break;
    }
  }
  if (limit == 0) return false;
  const int32_t maxRow = *std::max_element(proj.begin(), proj.end());
  out.lowAvg = lowSum * 10 / limit;
  out.max10 = maxRow * 10;
  // A sixth of the height in the unit of lowAvg: h = 30 gives 50, or 5 pixels.
  out.h53 = h * 5 / 3;
  out.ratio = 0;
  out.diagonal = 0;
  // The image is passed with a reduced height, rows 0 to limit, so that a top bar does not disturb
  // the slant of the stem.
  EstimateCharItalic_grr(image, static_cast<int16_t>(width), static_cast<int16_t>(std::min(limit + 1, h)), out.ratio,
                         out.diagonal);
  int32_t topSum = 0, topRows = 0;
  bool counting = false;
  for (int32_t y = h - 1; y >= 1; --y) {
    // Going down from the top, counting starts at the first row with more than 3 ink pixels whose
    // lower neighbour is not wider by more than four average stem widths.
    if (!counting && P(y) > 3 && (P(y - 1) - P(y)) * 10 <= 4 * out.lowAvg) counting = true;
    if (counting) {
      topSum += P(y);
      ++topRows;
    }
    // The bar ends where the ink drops by an average stem width or more, 5 pixels for a lowAvg of
    // 50; the row above the drop is already counted.
    if (y - 1 < limit || (P(y) - P(y - 1)) * 10 >= out.lowAvg) break;
  }
  if (topRows == 0) return false;
  out.topAvg = topSum * 10 / topRows;
  return true;
}

// Finds columns where both the contour and the ink count bend sharply. A strip of two fifths of
// majorWidth is left out on each side: majorWidth 30 and width 60 search columns 12 to 47. cuts
// needs room for width entries.
int32_t WideLetterCuts(const uint8_t* image, int32_t width, int32_t height, uint16_t majorWidth, int32_t* cuts) {
  if (image == nullptr || width <= 0 || height <= 0) return 0;
  const int32_t mw = majorWidth, l = 2 * mw / 5, third = mw / 3, sixth = mw / 6;
  std::vector<uint16_t> vproj(static_cast<size_t>(width), 0), contour(static_cast<size_t>(width), 0);
  VProjection_grr(image, static_cast<int16_t>(width), static_cast<int16_t>(height), vproj.data());
  VContourProfile_grr(image, static_cast<int16_t>(width), static_cast<int16_t>(height), contour.data());
  const int32_t first = l, last = width - l - 1;
  if (first > last) return 0;
  // Squared relative second difference: values 20, 4 and 24 give (20 + 24 - 8) / 4 = 9, so 81. An
  // empty column gets 1000, which avoids a division by zero and ranks it high as a cut.
  auto curvature = [&](const std::vector<uint16_t>& v, int32_t x, int32_t d) {
    if (x - d < 0 || x + d >= width || v[static_cast<size_t>(x)] == 0) return 1000.0;
    const double q = std::abs(static_cast<double>(v[static_cast<size_t>(x - d)]) + v[static_cast<size_t>(x + d)] -
                              2.0 * v[static_cast<size_t>(x)]) /
                     v[static_cast<size_t>(x)];
    return q * q;
  };
  std::vector<double> cc, pc;
  double maxC = 0, maxP = 0;
  for (int32_t x = first; x <= last; ++x) {
    cc.push_back(curvature(contour, x, third));
    pc.push_back(curvature(vproj, x, sixth));
    maxC = std::max(maxC, cc.back());
    maxP = std::max(maxP, pc.back());
  }
  const double thrC = std::trunc(0.8 * maxC), thrP = std::trunc(0.8 * maxP);
  int32_t count = 0, previous = -1000;
  for (int32_t x = first; x <= last; ++x) {
    const double c = cc[static_cast<size_t>(x - first)], q = pc[static_cast<size_t>(x - first)];
    // The distance to the previous cut counts in the second condition only, so adjacent columns
    // that meet the first all become cuts; WideLetterSplit gives up at five or more.
    if ((c >= thrC && q >= thrP) || (3 * c >= 4 * thrC && 2 * q >= thrP && x > previous + 5)) {
      if (count < width) cuts[count++] = x;
      previous = x;
    }
  }
  return count;
}

// Runs one of three handlers, chosen by the head reading. Promotions act on result, while recuts
// and joins act on the node and the list. A handler may return following nodes to the list, so
// read node->next again after the call.
void CaseByCaseHandle(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, _RESULT* result, uint8_t expected,
                      uint16_t layout, uint16_t prevCat, uint16_t nextCat, uint16_t majorHeight, uint16_t majorWidth,
                      bool italic, bool prevSkipped, bool /*nextSkipped*/, const uint16_t* valid, bool secondPass) {
  if (engine == nullptr || node == nullptr || result == nullptr || result->count == 0) return;
  SRule s{engine, &list, node, result, expected, layout, prevCat, nextCat, majorHeight, majorWidth, italic,
          prevSkipped, valid, secondPass, node->prev, node->next, 0};
  s.gap = s.next != nullptr ? s.next->box.left - node->box.right : 0;
  const uint16_t ch = CodeOfClass(result->codes[0]);
  const bool greekStroke = Steps().rules.greekLetterRules && (ch == 0xC9 || ch == 0xBA);
  if (ch == '|' || ch == '1' || ch == 'l' || ch == 'I' || ch == 'J' || greekStroke) {
    Strokes(s, ch);
  } else if (ch == 'O' || ch == '0') {
    Zeros(s, ch);
  } else {
    Others(s, ch);
  }
}
