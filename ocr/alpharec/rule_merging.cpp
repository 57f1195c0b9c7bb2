// Joining of broken characters by rules: for each pair of neighbours the
// geometry decides whether the pair is worth a recognition of the joined
// image; the joined cost against the pieces' costs, a dictionary test of the
// word and character rules then decide whether the pieces become one
// character. Three neighbouring pieces can be joined as well.
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Marks a joined cost that was not computed. Being large, it loses comparisons such as cost1 <
// cost3 without a separate test, but the decision checks for it before putting cost3 into a ratio.
constexpr int32_t kNone = 65535;

bool IsBar(uint16_t c) { return c == '1' || c == '|' || c == 'I' || c == 'l' || c == 0xC9 || c == 0xE9; }
// An apostrophe counts by its code alone; a comma or a period counts only when its layout has bit
// 0x80.
bool IsHighMark(const _BNODE* n, uint16_t c) {
  return c == '\'' || ((c == ',' || c == '.') && (n->layoutAttr & 0x80) != 0);
}
bool IsLow(const _BNODE* n) { return (n->layoutAttr & 0x300) != 0; }
bool IsV(uint16_t c) { return c == 'v' || c == 'V' || c == 0xED; }
bool IsRGamma(uint16_t c) { return c == 'r' || c == 0xC3; }
bool IsTau(uint16_t c) { return c == 'T' || c == 0xD4 || c == 0xF4; }
bool IsWW(uint16_t c) { return c == 'w' || c == 'W'; }
// Folds only the ASCII capitals ('K' 0x4B becomes 'k' 0x6B). Codes above them stay as they are, so
// two cases of an accented or Greek letter do not compare equal.
uint16_t FoldAZ(uint16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 0x20) : c; }
// A recognised character node, not a space.
bool InWord(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; }
uint16_t TopOf(const _RECOGRESULT& r) { return r.count > 0 ? CodeOfClass(r.classes[0]) : 0; }

// A joined image with its recognition and layout; frees the image unless a
// node took it.
struct SJoined {
  MYRECT box{};
  uint8_t* image = nullptr;
  _RECOGRESULT r{};
  uint16_t layout = 0;
  SJoined() = default;
  // Copying is barred because two copies would free the same image in their destructors.
  SJoined(const SJoined&) = delete;
  SJoined& operator=(const SJoined&) = delete;
  ~SJoined() { std::free(image); }
  // Hands the image to the caller and clears the pointer, so that the destructor's free does
  // nothing. A node given the image without this call would be left with freed memory.
  uint8_t* Release() {
    uint8_t* p = image;
    image = nullptr;
    return p;
  }
};

// Joins two images and recognises the result, laid out between prev and
// next; false when the joining or the recognition fails.
bool Join(_OCRENGINE* engine, const MYRECT& b1, const uint8_t* i1, const MYRECT& b2, const uint8_t* i2,
          const _BNODE* prev, const _BNODE* next, uint16_t w, uint16_t h, bool italic, const uint16_t* valid,
          int16_t flags, SJoined& out) {
  // The image goes straight into out, so when the recognition below fails, the caller's SJoined
  // still frees it.
  out.image = MergeTwoImg_grr(out.box, b1, b2, i1, i2);
  if (out.image == nullptr) return false;
  // A result without candidates counts as a failure, which lets callers read distances[0] after a
  // true return.
  if (OCR_Char2_grr(engine, out.image, out.box, out.r, w, h, valid, flags) == 0 || out.r.count == 0) return false;
  // The layout is judged against the nodes on either side of the joined box, so callers must pass
  // neighbours that are not among the joined pieces.
  out.layout = DetermineLayoutAttr_grr(out.box, prev, next, engine->refLines, engine->majorWidth, engine->majorHeight,
                                       italic);
  return true;
}

uint16_t JoinedCost(const SJoined& j) { return GetCostLayoutFit_grr(j.r.classes, j.r.distances, j.r.count, j.layout); }

// The Latin builds' quote pair: two apostrophes, or each a comma or a period.
bool IsQuotePair(uint16_t n, uint16_t x) {
  // A comma with a period passes, but an apostrophe matches only another apostrophe.
  return (n == '\'' && x == '\'') || ((n == ',' || n == '.') && (x == ',' || x == '.'));
}

// The Latin builds' trademark check: a raised T and M, the T's bottom nearer
// the middle of a reference letter than to its bottom.
bool TrademarkPair(const _BNODE* a, const _BNODE* b, uint16_t n, uint16_t x, int32_t gap, int32_t H) {
  const int32_t ha = BoxHeight(a->box), hb = BoxHeight(b->box);
  // Both letters must be lower than nine tenths of H: with H 40 a height of 35 passes (350 < 360)
  // and 36 does not.
  if (n != 'T' || x != 'M' || gap > 3 || 10 * ha >= 9 * H || 10 * hb >= 9 * H) return false;
  auto passes = [&](const _BNODE* r) {
    if (r == nullptr || r->blank != 0) return false;
    const int32_t hr = BoxHeight(r->box);
    const uint16_t l = r->layoutAttr;
    if (3 * hr <= 2 * H) return false;
    // The layouts are compared as whole values, not as bits, so a reference with any further bit
    // set is refused.
    if (!(l == 0x0002 || l == 0x0004 || (l == 0x0008 && 7 * hr > 10 * ha))) return false;
    // For a reference from bottom 10 to top 50 the middle is 30: a T whose bottom is at 25 passes
    // (5 < 15), one at 20 does not (10 < 10).
    return std::abs(a->box.bottom - (r->box.top + r->box.bottom) / 2) < std::abs(a->box.bottom - r->box.bottom);
  };
  // The character before the T is tried first, then the M itself, which can serve when its height
  // lies between two thirds and nine tenths of H.
  return passes(a->prev) || passes(b);
}

// The Latin builds' character rules for a pair no cost rule accepted, in
// order; M is the joined image's top code, N and X the pieces'.
bool LatinPairRule(const _BNODE* a, const _BNODE* b, uint16_t N, uint16_t X, uint16_t M, int32_t cost1,
                   int32_t costA, int32_t costB, int32_t gap, int32_t gapX, int32_t same, int32_t H,
                   bool& toDoubleQuote) {
  const int32_t ha = BoxHeight(a->box), hb = BoxHeight(b->box);
  const bool smallTop = (b->layoutAttr == 0x0090);
  // The joined cost must stay below five sevenths of the pieces' sum. With costs 1000 and 1100 a
  // joined cost of 1499 passes (20986 < 21000) and 1500 does not.
  if (cost1 <= 2099 && a->box.right >= b->box.left && 14 * cost1 < 10 * (costA + costB) &&
      ((IsWW(M) && IsV(N) && IsV(X)) || (M == 'm' && N == 'r' && X == 'n'))) {
    return true;
  }
  // The flag is set only when the joined image itself read as an apostrophe; a join already read
  // as a double quote needs no change of class by the caller.
  if ((M == '\'' || M == '"') && X == '\'' && (N == '\'' || (N == '.' && a->layoutAttr == 0x0090))) {
    toDoubleQuote = M == '\'';
    return true;
  }
  if (M == '"' && (N == ',' || N == '.') && (X == ',' || X == '.') && a->layoutAttr == 0x0090 && smallTop) return true;
  if (10 * cost1 < 11 * costB && (M == 'k' || M == 'K') && X == '<' && IsBar(N)) return true;
  if (cost1 <= 1399 && same <= 1 && M == 'L' && (X == '_' || X == '-') && IsBar(N)) return true;
  if (gap <= 3 && 10 * ha < 9 * H && 10 * hb < 9 * H && M == 0x99 && X == 'M' && N == 'T') return true;
  // The join reads as one of the pieces, apart from case, and beats that piece, which must itself
  // read poorly. For an X of 'o' at 2200, a joined 'O' at 2000 passes.
  if (gapX <= 1 && gap <= 1 && cost1 <= 2299 &&
      ((cost1 < costB && FoldAZ(M) == FoldAZ(X) && costB > 1900) ||
       (cost1 < costA && FoldAZ(M) == FoldAZ(N) && costA > 1900))) {
    return true;
  }
  return M == N && IsLow(b) && cost1 < costA && same <= 2;
}

// Whether the two nodes before a are w or W (a being a third).
bool ThirdW(const _BNODE* a) {
  // Looks only at the nodes before a; the caller tests a's own code. A space or an unread node in
  // either place ends the match, since InWord refuses both.
  const _BNODE* p1 = a->prev;
  const _BNODE* p2 = p1 != nullptr ? p1->prev : nullptr;
  return InWord(p1) && InWord(p2) && IsWW(TopCode(p1)) && IsWW(TopCode(p2));
}

bool IsDigitCode(uint16_t c) { return c >= '0' && c <= '9'; }

// Everything one pair needs.
struct SPair {
  _BNODE* a;
  _BNODE* b;
  _BNODE* c;  // b's next node when it is a usable character
  // gapX is measured between the box edges and is negative when the boxes overlap, while gap comes
  // from TrueGapOfTwo_grr. vGap is positive when one box lies wholly above the other.
  int32_t gap, gapX, vGap, spanW, spanH, wa, wb, ha, hb, pa, pb, sa, sb;
  int16_t same;
  int32_t costA, costB;
  uint16_t N, X;
};

}  // namespace

int32_t DecideRuleMerge(const SRuleMergeCase& k, bool& toDoubleQuote) {
  const SLaterStepParams& params = LaterStepParams();
  const SRuleMergePolicy& policy = Steps().ruleMerge;
  const bool latinPairs = Steps().ruleMerge.quoteAndTrademarkPairs;
  bool mergeTwo = false, mergeThree = false;
  toDoubleQuote = false;
  // A quote pair is decided as two pieces, whatever the other joins cost.
  if (k.quote || ((105 * k.cost1 < 100 * k.cost2 || 2 * k.cost1 < k.cost2 + k.costA) && k.cost1 < k.cost3)) {
    // Apart from quote pairs, a and b get here only if their join beats the rival joins: clearly
    // better than b with c (cost2 2100 needs a cost1 below 2000) or, doubled, below cost2 + costA,
    // and in both cases below cost3.
    const uint16_t M = k.M;
    const int32_t sumAB = k.costA + k.costB;
    // The first cost rule wants cost1 below about 54 percent of the sum. For pieces of 1500 and
    // 1600 at gap 1, a joined 1600 passes (296000 < 310000) and 1700 does not (314500). If b has a
    // low layout, cost1 must be below half the sum, here 1550.
    bool accept = false;
    // Cost rules.
    if (((k.gap <= 1 || (k.gap <= 2 && k.cost1 <= 1899)) && 185 * k.cost1 < 100 * sumAB &&
         (!IsLow(k.b) || 200 * k.cost1 < 100 * sumAB) && (k.cost1 <= 2499 || 2 * k.cost1 < sumAB)) ||
        (k.cost1 < k.costA && k.cost1 < k.costB) ||
        (k.costA > 1900 && k.cost1 <= 2499 &&
         (100 * k.cost1 < 90 * k.costA || (k.costA > 2300 && k.cost1 <= 2099 && 100 * k.cost1 < 91 * k.costA))) ||
        (k.costB > 1900 && k.cost1 <= 2099 &&
         (RuleOf(kRuleMergeEasyWrong, TopClass(k.a)) != 0 || k.costA > 1399 || (k.same <= 1 && k.costB <= 2100)) &&
         (100 * k.cost1 < 65 * k.costB || (100 * k.cost1 < 89 * k.costB && !IsLow(k.b)) ||
          (k.costB > 2100 && 100 * k.cost1 < 93 * k.costB && !IsLow(k.b) && k.same > 0))) ||
        (k.costB > 2500 && k.cost1 <= 2299 && 100 * k.cost1 < 83 * k.costB && !IsLow(k.b) && k.same > 0 &&
         (k.a->layoutAttr & 0x40) != 0 && k.costA > 1000) ||
        (k.cost1 <= 1799 && std::max(k.costA, k.costB) > 1900 && std::min(k.costA, k.costB) > 1000 && k.gap <= 0)) {
      // A pair vetoed below stays apart for good: the pair rules belong to the other branch and
      // are not asked again.
      accept = true;
      // Vetoes.
      if (M == 'a' && (k.N == 'o' || k.N == 0xEF) && k.X == '.') accept = false;
      if (M == 'm' && IsRGamma(k.N) && k.X == 'n' && k.gap >= 1 && 20 * k.cost1 > 10 * sumAB) accept = false;
      // The search for an opening bracket runs back through the line and passes over spaces, so a
      // bracket several words earlier still keeps the period and the closing bracket apart.
      if (M == 'J' && k.N == '.' && k.X == ')') {
        for (const _BNODE* q = k.a->prev; q != nullptr; q = q->prev) {
          if (q->blank == 0 && q->result.count > 0 && TopCode(q) == '(') {
            accept = false;
            break;
          }
        }
      }
      // A stroke and a low mark that both read well, with same at 2 or more, are taken as two
      // characters rather than the two strokes of an L.
      if (M == 'L' && IsBar(k.N) && (k.X == ',' || k.X == '.' || k.X == '_') && k.costA <= 1599 &&
          k.costB <= 1599 && k.same >= 2) {
        accept = false;
      }
      if (params.greekMergeRules && M == 'M' && k.N == 0xEB && k.X == 0xEB) accept = false;
      // A joined image higher than half of H is too tall for a quote mark: with H 40, 21 rows are
      // refused and 20 are not.
      if (!latinPairs && policy.quotePairRules && M == '"' && IsBar(k.N) && IsBar(k.X) && 2 * k.twoHeight > k.H) {
        accept = false;
      }
      if (!latinPairs && policy.quotePairRules && IsWW(M) && IsV(k.N) && IsRGamma(k.X) && k.cost1 > 1800 &&
          k.same <= 0) {
        accept = false;
      }
      if (policy.keepThirdWBeforeStop && IsWW(k.N) && (k.X == '.' || k.X == ',') && ThirdW(k.a) &&
          !(InWord(k.next) && (TopCode(k.next) == '.' || TopCode(k.next) == ','))) {
        accept = false;
      }
    } else {
      // Pair rules.
      const bool highN = IsHighMark(k.a, k.N);
      // Shared by the rules for a high mark before a letter: same is under a quarter of b's width
      // and a's top is at most 3 above b's.
      const bool tonosGeometry = k.cost1 <= 1599 && 4 * k.same < k.wb && k.a->box.top - k.b->box.top <= 3;
      const bool greek = params.greekMergeRules;
      // The Latin builds use their own rule list alone; the rest of this chain is not tried for
      // them, even when the list refuses the pair.
      if (latinPairs) {
        accept = LatinPairRule(k.a, k.b, k.N, k.X, M, k.cost1, k.costA, k.costB, k.gap, k.gapX, k.same, k.H, toDoubleQuote);
      } else if ((k.cost1 <= 2099 || !policy.overlapRuleScoreLimit) && k.a->box.right >= k.b->box.left &&
                 14 * k.cost1 < 10 * sumAB && ((IsWW(M) && IsV(k.N) && IsV(k.X)) || (M == 'm' && IsRGamma(k.N) && k.X == 'n'))) {
        accept = true;
      } else if (k.cost1 <= 2099 && IsWW(M) && IsV(k.N) && IsV(k.X) &&
                 ((k.a->prev != nullptr && k.a->prev->blank == 0 && k.a->prev->result.count > 0 &&
                   IsWW(TopCode(k.a->prev))) ||
                  (k.next != nullptr && IsWW(TopCode(k.next))))) {
        // Without overlapping boxes, two v's need a w as a neighbour to be joined into another
        // one.
        accept = true;
      } else if (10 * k.cost1 < 11 * k.costB &&
                 (M == 'k' || M == 'K' || M == 0xCA || M == 0xEA) && k.X == '<' && IsBar(k.N)) {
        accept = true;
      } else if (k.cost1 <= 1399 && k.same <= 1 && M == 'L' && (k.X == '_' || k.X == '-') && IsBar(k.N)) {
        accept = true;
      } else if (greek && k.cost1 <= 1399 && k.same <= 1 && (M == 0xD0 || M == 0xF0) && IsRGamma(k.X) && IsTau(k.N)) {
        accept = true;
      } else if (greek && k.cost1 <= 1599 && k.same <= 0 && std::abs(k.a->box.top - k.b->box.top) <= 2 &&
                 k.a->box.bottom - k.b->box.bottom > 3 &&
                 10 * (k.b->box.right - k.a->box.left + 1) < 12 * k.W &&
                 13 * (k.b->box.right - k.a->box.left + 1) < 10 * k.spanH && M == 0xE7 && IsBar(k.X) &&
                 (IsTau(k.N) || IsRGamma(k.N))) {
        accept = true;
      } else if (greek && tonosGeometry && highN && M == 0xB8 &&
                 (k.X == 'E' || k.X == 0xC5 || (k.X == 0xE5 && (k.b->layoutAttr & 0x04) != 0))) {
        accept = true;
      } else if (greek && tonosGeometry && highN && M == 0xB9 && (k.X == 'H' || k.X == 0xC7)) {
        accept = true;
      } else if (greek && tonosGeometry && highN && M == 0xBC &&
                 (k.X == 'O' || k.X == 0xCF || k.X == 0xEF || k.X == 'o' || k.X == '0')) {
        accept = true;
      } else if (greek && k.cost1 <= 1599 && 5 * k.same < k.hb && k.a->box.top - k.b->box.top <= 3 &&
                 k.spanH > 2 * (k.b->box.right - k.a->box.left) + 2 && M == 0xBA && IsBar(k.X) && highN) {
        // The span must be more than twice as high as it is wide: 10 columns need at least 21
        // rows.
        accept = true;
      } else if (policy.nSevenMakesM && k.gapX < 2 && k.gap <= 1 && 9 * k.cost1 < 5 * sumAB && M == 'm' && k.N == 'n' &&
                 k.X == '7') {
        accept = true;
      } else if (policy.quotePairRules && k.cost1 <= 1599 && M == '"' && k.N == ',' && k.X == ',' &&
                 (k.a->layoutAttr & 0x80) != 0 &&
                 (k.b->layoutAttr & 0x80) != 0) {
        accept = true;
      } else if (greek && k.cost1 <= 1899 && (M == 0xAB || M == 0xBB)) {
        // The joined reading and its cost decide alone here; the codes of the pieces are not
        // looked at.
        accept = true;
      } else if (greek && k.cost1 <= 1899 && std::abs(k.a->box.top - k.b->box.top) <= 2 &&
                 2 * (k.b->box.right - k.a->box.left) + 2 < k.spanH && (M == 0xDA || M == 0xFA) &&
                 (k.X == 0xDF || k.X == '[') && highN) {
        accept = true;
      } else if (k.gapX <= 1 && k.gap <= 1 && k.cost1 <= 2299 &&
                 ((k.cost1 < k.costB && FoldAZ(M) == FoldAZ(k.X) && k.costB > 1900) ||
                  (k.cost1 < k.costA && FoldAZ(M) == FoldAZ(k.N) && k.costA > 1900))) {
        accept = true;
      } else if (M == k.N && IsLow(k.b) && k.cost1 < k.costA && k.same <= 2) {
        accept = true;
      } else if (Steps().ruleMerge.joinNumero && M == 0xB9 && k.N == 'N' && k.cost1 <= 2099 && k.costB > 1900 &&
                 10 * k.cost1 < 14 * k.costA) {
        // A numero sign cut into its N and a poorly read ring or bar: the
        // N alone reads up to two fifths better than the whole sign.
        accept = true;
      }
    }
    if (accept) {
      // When c's box does not reach beyond b's right edge, it is taken in as well, even at a
      // somewhat higher cost: with cost1 1500, a cost3 of 1799 still passes (17990 < 18000).
      // Joining two would leave c behind as a character of its own.
      if (!k.quote && k.c != nullptr && k.c->box.right <= k.b->box.right && k.cost3 != kNone && 10 * k.cost3 < 12 * k.cost1) {
        mergeThree = true;
      } else {
        mergeTwo = true;
      }
    }
  } else if (k.c != nullptr && k.cost3 != kNone) {
    // Three pieces are weighed here only when the pair lost to the rival joins above. A pair that
    // got into that branch and was refused there does not come here.
    const uint16_t M3 = k.M3, M2 = k.M2;
    const bool candidate = (k.cost3 < k.cost1 && k.cost3 < k.cost2) ||
                           (M3 == 'm' && k.N == 'r' && M2 == 'n' && k.same <= 1) ||
                           (2 * k.cost3 < k.cost1 + k.costC && 2 * k.cost3 < k.cost2 + k.costA);
    const int32_t S = k.costA + k.costB + k.costC;
    // The pieces of a broken at sign read well as a bracket, an a and a
    // bracket, so that no cost ratio favours the join; the join reading '@'
    // with letters on both sides and no space between, as in an address, is
    // taken at the at sign's own limit. A bracketed letter stands apart.
    const bool ringInWord = M3 == '@' && k.N == '(' && TopCode(k.c) == ')' && InWord(k.a->prev) &&
                            InWord(k.c->next);
    // With pieces summing to 6000, a cost3 of 1800 passes by the first ratio (59400 < 60000). A
    // cost3 of 1900 fails it (62700) but passes the second (5700 < 6000) if the joined image is at
    // most one and a half times H wide.
    if (candidate && (k.cost3 <= 2299 || (k.cost3 <= 2699 && M3 == '@')) &&
        (33 * k.cost3 < 10 * S || (3 * k.cost3 < S && 10 * k.threeWidth <= 15 * k.H) ||
         13 * k.cost3 < 10 * std::max({k.costC, k.costA, k.costB}) || ringInWord)) {
      mergeThree = true;
    }
  }
  return mergeThree ? kRuleMergeThree : mergeTwo ? kRuleMergeTwo : kRuleMergeNone;
}

// Walks the line with a as the left piece. Returns 1 at the end of the line or for a null engine
// or line, and 0 as soon as an attempted join fails; joins made before that stay in the line.
int32_t Merge_Broken_Char2(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const _BITMAPPTR* /*image*/,
                           uint16_t majorWidth, uint16_t majorHeight, bool italic, const uint16_t* valid,
                           int16_t flags) {
  if (engine == nullptr || line == nullptr) return 1;
  // The Latin builds' own quote, trademark and pair rules.
  const SRuleMergePolicy& policy = Steps().ruleMerge;
  const bool latinPairs = policy.quoteAndTrademarkPairs;
  const int32_t wordLimit = policy.wordLimit;
  const int32_t W = majorWidth, H = majorHeight;
  char word[64] = {};
  // The node just after the word last read; a reaching it triggers the next reading. It must be
  // moved on whenever its node is joined into a, or it would point to a returned node.
  _BNODE* wordAfter = nullptr;
  bool haveWord = false, found = false;
  int32_t letters = 0;
  _BNODE* a = line->child;
  while (a != nullptr) {
    _BNODE* b = a->next;
    if (b == nullptr) return 1;
    if (a->blank != 0) {
      a = b;
      haveWord = false;
      continue;
    }
    // No pair may span a space, so both a and the space are passed over and the next word is read
    // afresh.
    if (b->blank != 0) {
      a = b->next;
      haveWord = false;
      continue;
    }
    // The word is read once and kept while a moves through it. After a join inside the word, its
    // text and letter count remain those from before the join.
    if (!haveWord || a == wordAfter) {
      _BNODE* first = nullptr;
      GetWordWithinSymbol_grr(a, first, wordAfter, word);
      letters = static_cast<int32_t>(std::strlen(word));
      // The pieces of a word already in the dictionary are left alone; the test below skips each
      // pair that starts in it.
      found = letters >= 2 && letters <= wordLimit && WordSearch_grr(word, 0) >= 0;
      haveWord = true;
    }
    if (found || a->result.count == 0 || b->result.count == 0 || a->image == nullptr || b->image == nullptr) {
      a = b;
      continue;
    }
    SPair p{};
    p.a = a;
    p.b = b;
    p.c = b->next;
    if (p.c != nullptr && (p.c->blank != 0 || p.c->result.count == 0 || p.c->image == nullptr)) p.c = nullptr;
    // Also fills p.same, which the rules compare with widths and heights of the pieces.
    p.gap = TrueGapOfTwo_grr(a, b, line->box.top, p.same);
    p.gapX = b->box.left - a->box.right - 1;
    // Example: an upper box with bottom 30 over a lower one with top 20 gives 10; boxes that share
    // rows give zero or less.
    p.vGap = std::max(a->box.bottom, b->box.bottom) - std::min(a->box.top, b->box.top);
    p.spanW = std::abs(b->box.right - a->box.left) + 1;
    p.spanH = std::max(a->box.top, b->box.top) - std::min(a->box.bottom, b->box.bottom) + 1;
    // For boxes that overlap in columns but lie one above the other, this particular gap value is
    // replaced by the negative column gap. The pair then counts as close below, and cost1 is taken
    // without the layout fit.
    if (p.gap == 2 * std::max<int32_t>(line->box.top, 0) && p.gapX < 0 && p.vGap > 0 && 4 * p.spanW < 7 * p.spanH) {
      p.gap = p.gapX;
    }
    p.wa = BoxWidth(a->box);
    p.wb = BoxWidth(b->box);
    p.ha = BoxHeight(a->box);
    p.hb = BoxHeight(b->box);
    p.pa = static_cast<int32_t>(a->pixelCount);
    p.pb = static_cast<int32_t>(b->pixelCount);
    p.sa = TopScore(a);
    p.sb = TopScore(b);
    p.costA = NodeLayoutCost(a);
    p.costB = NodeLayoutCost(b);
    p.N = TopCode(a);
    p.X = TopCode(b);
    const int32_t wmax = std::max(p.wa, p.wb);

    // Route: far apart, stacked or clearly separate pairs go to the cheap
    // symbol checks; the others to the evaluation of the joined image.
    bool evaluate = false;
    bool symbols = false;
    // With a wider piece of 12 columns, a gap of 8 is already far (24 >= 24), provided both pieces
    // have more than 10 pixels. For a smaller speck the gap must reach the full 12 and the span
    // half of H.
    if (3 * p.gap >= 2 * wmax && ((2 * p.spanW >= H && p.gap >= wmax) || std::min(p.pa, p.pb) > 10)) symbols = true;
    if (!symbols && H < 2 * p.vGap) symbols = true;
    if (!symbols) {
      // Two commas may be farther apart if their pixel counts nearly agree: with 60 pixels in the
      // first, a difference of 1 passes (60 > 30) and 2 does not.
      const bool close = p.gap <= 3 || (p.gapX <= 3 && 10 * p.gap <= 2 * H && p.gap <= 5 && p.gap <= p.wb) ||
                         (p.N == ',' && p.X == ',' && p.gapX <= 3 && p.pa > 30 * std::abs(p.pa - p.pb));
      if (!close || 10 * p.spanW >= 18 * H || (p.gap > 1 && 4 * p.spanW >= 7 * p.spanH)) {
        symbols = true;
      } else if (p.costA <= 1599 && p.costB <= 1599 &&
                 (p.costA <= 999 || RuleOf(kRuleMayBeLeftPart, TopClass(a)) == 0) &&
                 (p.costB <= 999 || RuleOf(kRuleMayBeRightPart, TopClass(b)) == 0)) {
        // Two well-read pieces are still evaluated if one of them costs more than 999 and its
        // class is marked as a possible left or right part.
        symbols = true;
      } else if (p.N == 't' && p.X == 't') {
        symbols = true;
      } else if (policy.wideDashApartFromDigits &&
                 ((p.N == '-' && p.wa > 9 && IsDigitCode(p.X)) || (IsDigitCode(p.N) && p.X == '-' && p.wb > 9))) {
        symbols = true;
      } else if (p.vGap <= 0) {
        evaluate = true;
      } else {
        // For pieces one above the other, the larger box is the measure: the span must be under
        // five thirds of its width and of H, so a 24-column box allows up to 39 columns.
        const _BNODE* r = a->box.Area() > b->box.Area() ? a : b;
        if (3 * p.spanW < 5 * BoxWidth(r->box) && 3 * p.spanW < 5 * H) {
          evaluate = true;
        } else {
          symbols = true;
        }
      }
    }

    const bool quote = latinPairs && IsQuotePair(p.N, p.X);
    if (quote) evaluate = true;
    if (!evaluate) {
      // Symbol checks.
      const bool highA = IsHighMark(a, p.N);
      // The Latin builds have one symbol check of their own, the trademark.
      const bool checks = !latinPairs && policy.symbolChecks;
      if (latinPairs && TrademarkPair(a, b, p.N, p.X, p.gap, H)) {
        evaluate = true;
      } else if (checks && highA &&
          (p.X == 'E' || p.X == 0xC5 || (p.X == 0xE5 && (b->layoutAttr & 0x04) != 0) || p.X == 'H' || p.X == 0xC7 ||
           p.X == 'O' || p.X == 0xCF || p.X == 'o' || p.X == 0xEF || p.X == '0')) {
        // The geometry may still refuse the pair here, and it then stays apart without a joined
        // recognition.
        evaluate = 4 * p.same < p.wb && a->box.top - b->box.top <= 3;
      } else if (checks && highA && (p.X == 0xDF || p.X == '[')) {
        evaluate = 2 * (b->box.left - a->box.right) < p.wb && a->box.top - b->box.top <= 3;
      } else if (checks && (((p.N == '<' || p.N == '(') && (p.X == '<' || p.X == '(')) ||
                            ((p.N == '>' || p.N == ')') && (p.X == '>' || p.X == ')')))) {
        evaluate = true;
      } else if (checks && p.N == ',' && p.X == ',' && (a->layoutAttr & 0x80) != 0 && (b->layoutAttr & 0x80) != 0) {
        evaluate = true;
      } else if (checks && (a->layoutAttr & 0x10) != 0 && (b->layoutAttr & 0x10) != 0 && p.sa > 2300 && p.sb > 2300 &&
                 10 * p.ha > 13 * p.wa && 10 * p.hb > 13 * p.wb && std::abs(a->box.top - b->box.top) <= 3 &&
                 std::abs(a->box.bottom - b->box.bottom) <= 3 && p.ha > 3 * p.same && b->box.right - a->box.left < W) {
        // Two tall, narrow, badly read pieces with nearly equal tops and bottoms are treated as
        // possible halves of one letter.
        evaluate = true;
      } else if (letters >= 3 && letters <= wordLimit && p.spanW < H) {
        // This route decides on its own, by the dictionary and the clear-letter test, and does not
        // go through DecideRuleMerge.
        SJoined j;
        if (!Join(engine, a->box, a->image, b->box, b->image, a->prev, b->next, majorWidth, majorHeight, italic, valid,
                  flags, j)) {
          return 0;
        }
        bool join = GetNumberCount_grr(word) <= 1 && DictBrokenCheck_grr(a, b, nullptr, j.r, p.same, 2100) == 1;
        // Pieces of one letter broken by a worn stroke read far better
        // joined, whether or not the rest of the word is read right.
        if (!join && JoinsIntoClearLetter(j.r, p.sa, p.sb)) join = true;
        if (DecisionTraceOn()) {
          TraceDecision("rule-merge-dict\t%02x\t%02x\tgap=%d same=%d\tM=%02x dist=%d\t%s\tx=%d-%d,%d-%d", p.N, p.X,
                        p.gap, p.same, TopOf(j.r), j.r.distances[0], join ? "two" : "none", a->box.left,
                        a->box.right, b->box.left, b->box.right);
        }
        if (join) {
          // Both flags are read before a is overwritten and b returned, so that the mark of an
          // earlier join survives in the new character.
          const bool merged = a->mergedInside != 0 || b->mergedInside != 0;
          const MYRECT box = j.box;
          TakeJoinedResult(a, j.Release(), box, j.r, j.layout, 128);
          a->mergedInside = merged ? 1 : 0;
          // Must come before b is returned, while b->next can still be read.
          if (wordAfter == b) wordAfter = b->next;
          list.ReturnCharacter(b);
        }
        // Without a join this is b. After one, the walk relies on ReturnCharacter having taken b
        // out of the chain, and the new character is not tried again as a left piece.
        a = a->next;
        continue;
      }
      if (!evaluate) {
        a = b;
        continue;
      }
    }

    // Merge evaluation: two pieces, and three when a third follows closely.
    SJoined two;
    if (!Join(engine, a->box, a->image, b->box, b->image, a->prev, b->next, majorWidth, majorHeight, italic, valid,
              flags, two)) {
      return 0;
    }
    // Touching or overlapping pieces are charged the bare recognition distance; pieces with a gap
    // also pay for a poor fit to the layout.
    int32_t cost1 = p.gap < 1 ? two.r.distances[0] : JoinedCost(two);
    if (letters >= 3 && letters <= wordLimit && GetNumberCount_grr(word) <= 1 &&
        DictBrokenCheck_grr(a, b, nullptr, two.r, p.same, 2100) == 1) {
      // Support from the dictionary takes a sixth off the cost, 1800 becoming 1500, before any
      // ratio is tested.
      cost1 = cost1 * 5 / 6;
    }
    // costC is only a placeholder until c is evaluated; the decision uses it only when cost3
    // exists, and by then it holds c's own cost.
    int32_t cost2 = kNone, cost3 = kNone, costC = cost1;
    SJoined bc, three;
    _BNODE* c = p.c;
    if (c != nullptr) {
      const int32_t gapX2 = c->box.left - b->box.right - 1;
      const int32_t spanW2 = std::abs(c->box.right - b->box.left);
      const int32_t spanH2 = std::max(b->box.top, c->box.top) - std::min(b->box.bottom, c->box.bottom);
      const int32_t wc = BoxWidth(c->box);
      // An at sign whose ring broke on both sides reads as an opening bracket
      // touching the a inside and a closing bracket a few columns off: a
      // gap of a and b of 0 makes the first test fail for any c apart, and c
      // is a fifth of the span, not less, so the ring's pieces are weighed
      // as three whenever c stands as close as the other tests allow.
      const bool ring = p.N == '(' && TopCode(c) == ')' && gapX2 <= 3;
      // The first test compares c's distance with the gap of a and b: at gap 2, a c 2 columns off
      // passes (4 < 6) and one 3 columns off does not (6 < 6).
      const bool side = 2 * gapX2 < 3 * p.gap || ring ||
                        (gapX2 <= 1 && (3 * spanW2 < 2 * spanH2 || 4 * spanW2 <= 3 * W || spanW2 > 4 * wc)) ||
                        (gapX2 >= 2 && gapX2 <= 3 && (4 * spanW2 <= 3 * W || spanW2 > 4 * wc));
      if (10 * spanW2 < 17 * H && (gapX2 <= 0 || (side && (3 * spanW2 < 5 * spanH2 || 2 * spanH2 < H)))) {
        if (!Join(engine, b->box, b->image, c->box, c->image, a, c->next, majorWidth, majorHeight, italic, valid,
                  flags, bc)) {
          return 0;
        }
        cost2 = JoinedCost(bc);
        // A span of all three that is too wide leaves cost3 unset, yet cost2 still competes with
        // cost1. This can keep a from taking a piece that fits c better.
        if (10 * std::abs(c->box.right - a->box.left) < 17 * H) {
          // The third piece is joined to the image already made of a and b, so two must still own
          // its image here.
          if (!Join(engine, two.box, two.image, c->box, c->image, a->prev, c->next, majorWidth, majorHeight, italic,
                    valid, flags, three)) {
            return 0;
          }
          cost3 = JoinedCost(three);
        }
        costC = NodeLayoutCost(c);
      } else {
        // Rules out a join of three, while p.c still reaches the decision as k.next for the rules
        // that only look at the following character.
        c = nullptr;
      }
    }

    SRuleMergeCase k;
    k.a = a;
    k.b = b;
    k.c = c;
    k.next = p.c;
    k.N = p.N;
    k.X = p.X;
    k.M = TopOf(two.r);
    k.M2 = c != nullptr && cost2 != kNone ? TopOf(bc.r) : 0;
    k.M3 = c != nullptr && cost3 != kNone ? TopOf(three.r) : 0;
    k.gap = p.gap;
    k.gapX = p.gapX;
    k.same = p.same;
    k.spanH = p.spanH;
    k.wb = p.wb;
    k.hb = p.hb;
    k.costA = p.costA;
    k.costB = p.costB;
    k.costC = costC;
    k.cost1 = cost1;
    k.cost2 = cost2;
    k.cost3 = cost3;
    k.W = W;
    k.H = H;
    k.twoHeight = BoxHeight(two.box);
    k.threeWidth = cost3 != kNone ? BoxWidth(three.box) : 0;
    k.quote = quote;
    bool toDoubleQuote = false;
    const int32_t decision = DecideRuleMerge(k, toDoubleQuote);
    const bool mergeThree = decision == kRuleMergeThree, mergeTwo = decision == kRuleMergeTwo;

    if (DecisionTraceOn()) {
      TraceDecision("rule-merge\t%02x\t%02x\tgap=%d same=%d\tM=%02x cost1=%d costA=%d costB=%d cost2=%d cost3=%d "
                    "costC=%d\t%s\tx=%d-%d,%d-%d",
                    p.N, p.X, p.gap, p.same, TopOf(two.r), cost1, p.costA, p.costB, cost2, cost3, costC,
                    mergeThree ? "three" : mergeTwo ? "two" : "none", a->box.left, a->box.right, b->box.left,
                    b->box.right);
    }
    if (mergeThree) {
      const MYRECT box = three.box;
      TakeJoinedResult(a, three.Release(), box, three.r, three.layout, 128);
      // Unlike a join of two, a join of three clears the mark, whatever the pieces carried.
      a->mergedInside = 0;
      // The word may end after a or after b, so either returned node could be the remembered one;
      // c->next is read before c goes back.
      if (wordAfter == b || wordAfter == c) wordAfter = c->next;
      list.ReturnCharacter(b);
      list.ReturnCharacter(c);
      a = a->next;
    } else if (mergeTwo) {
      const bool merged = a->mergedInside != 0 || b->mergedInside != 0;
      const MYRECT box = two.box;
      // Two apostrophes read as one are a double quote.
      if (toDoubleQuote && two.r.count > 0) two.r.classes[0] = ClassOfCode('"');
      TakeJoinedResult(a, two.Release(), box, two.r, two.layout, 128);
      a->mergedInside = merged ? 1 : 0;
      if (wordAfter == b) wordAfter = b->next;
      list.ReturnCharacter(b);
    } else {
      // A refused b becomes the left piece of the next pair, so it can still be joined with its
      // right neighbour.
      a = b;
    }
  }
  return 1;
}
