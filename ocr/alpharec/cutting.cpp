// Cutting of touching characters: candidate cut columns from the column
// profiles, the choice among them by recognising every piece, the search for
// one cut column with a dictionary check of the word, de-slanting of italic
// nodes, and the two cutting passes over a line.
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Cost of the result stored in the node under its stored layout attribute. EvaluatePiece prices a
// piece with the same function, so whole nodes and pieces can be compared directly; a lower cost
// is a better reading.
uint16_t NodeCost(const _BNODE* n) {
  return GetCostLayoutFit_grr(n->result.codes, n->result.scores, n->result.count, n->layoutAttr);
}

// Gap between a node and its neighbours; 0 when they overlap, 100 when the
// neighbour is missing or a space.
int32_t MinGap(const _BNODE* n) {
  int32_t gapL = 100, gapR = 100;
  if (n->prev != nullptr && n->prev->blank == 0) gapL = std::max(0, n->box.left - n->prev->box.right);
  if (n->next != nullptr && n->next->blank == 0) gapR = std::max(0, n->next->box.left - n->box.right);
  // With neither gap below 100 the result is 0, not 100, so a node with no near neighbour does not
  // count as one standing off by a wide gap. With 7 pixels on one side and a space on the other it
  // is 7.
  return gapL < 100 || gapR < 100 ? std::min(gapL, gapR) : 0;
}

// Holds when projection and contour differ by less than half the projection, or when the column
// has next to no ink. With p = 10 a contour of 14 passes (4 < 5) and 15 fails (5 < 5).
bool Solid(const uint16_t* p, const uint16_t* c, int32_t j) {
  return std::abs(static_cast<int32_t>(c[j]) - static_cast<int32_t>(p[j])) < p[j] / 2 || p[j] <= 2;
}

// Column projection and contour of a node image in new arrays (null when
// memory cannot be had; the caller frees the first, which holds both).
uint16_t* Profiles(const _BNODE* node, uint16_t*& contour) {
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  auto* p = static_cast<uint16_t*>(std::calloc(2 * static_cast<size_t>(w), sizeof(uint16_t)));
  if (p == nullptr) return nullptr;
  // The contour is the second half of the same block, so it must not be freed on its own and dies
  // with the projection.
  contour = p + w;
  VProjection_grr(node->image, static_cast<int16_t>(w), static_cast<int16_t>(h), p);
  VContourProfile_grr(node->image, static_cast<int16_t>(w), static_cast<int16_t>(h), contour);
  return p;
}

void CopyResult(_RESULT& to, const _RECOGRESULT& from) {
  to.count = from.count;
  for (int32_t i = 0; i < kMaxCandidates; ++i) {
    to.codes[i] = from.classes[i];
    // Slots past the count get score 0 while their codes are copied as they stand, so readers must
    // go by count.
    to.scores[i] = i < from.count ? from.distances[i] : 0;
    to.second[i] = 0;
  }
}

// The flag of the target is left alone here; a caller that needs it has to look after it.
void CopyResult(_RECOGRESULT& to, const _RESULT& from) {
  to.count = from.count;
  for (int32_t i = 0; i < kMaxCandidates; ++i) {
    to.classes[i] = from.codes[i];
    to.distances[i] = from.scores[i];
  }
}

}  // namespace

// ---- pieces -----------------------------------------------------------------------------

void SCutPiece::Reset() {
  // The piece owns its image, so reusing a piece for another evaluation frees the previous one.
  // The cost falls back to 0xFFFF, the worst value, so a failed piece cannot win a comparison.
  std::free(image);
  image = nullptr;
  result = _RECOGRESULT{};
  layout = 0;
  cost = 0xFFFF;
  ok = false;
}

// Exchanges everything including the image pointers, so each image keeps exactly one owner and no
// pixels are copied.
void SCutPiece::Swap(SCutPiece& other) noexcept {
  std::swap(box, other.box);
  std::swap(image, other.image);
  std::swap(result, other.result);
  std::swap(layout, other.layout);
  std::swap(cost, other.cost);
  std::swap(ok, other.ok);
}

// A failed or empty piece gives code 0, which spares callers a check before they compare letters.
uint16_t SCutPiece::Code() const { return ok && result.count > 0 ? CodeOfClass(result.classes[0]) : 0; }

bool EvaluatePiece(_OCRENGINE* engine, const _BNODE* node, int32_t first, int32_t last, const _BNODE* prev,
                   const _BNODE* next, uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid,
                   int16_t flags, SCutPiece& piece) {
  // Clearing first means that on each failing return below, ok is false and the cost is 0xFFFF,
  // whatever the piece held before.
  piece.Reset();
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  if (node->image == nullptr || first < 0 || last >= w || first > last) return false;
  MYRECT box = node->box;
  piece.image = CutSubImage_grr(node->image, box, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                static_cast<uint16_t>(first), static_cast<uint16_t>(last));
  // Both ends are inclusive. Callers pass the cut column as the last column of the left piece and
  // the first of the right one, so neighbouring pieces share that column.
  box.left = static_cast<int16_t>(node->box.left + first);
  box.right = static_cast<int16_t>(node->box.left + last);
  piece.box = box;
  if (piece.image == nullptr) return false;
  // An empty candidate list counts as failure because callers read classes[0] of a successful
  // piece without testing the count.
  if (OCR_Char2_grr(engine, piece.image, piece.box, piece.result, majorWidth, majorHeight, valid, flags) == 0 ||
      piece.result.count == 0) {
    return false;
  }
  // The layout must be known before the cost, which depends on it. It is judged against the
  // neighbours handed in, not against the other piece of the same cut.
  piece.layout = DetermineLayoutAttr_grr(piece.box, prev, next, engine->refLines, engine->majorWidth,
                                         engine->majorHeight, false);
  piece.cost = GetCostLayoutFit_grr(piece.result.classes, piece.result.distances, piece.result.count, piece.layout);
  piece.ok = true;
  return true;
}

void GivePieceToNode(_BNODE* node, SCutPiece& piece, uint8_t level) {
  // The node's old image is freed and the piece's image moves over; clearing the piece's pointer
  // keeps its next Reset from freeing an image the node now owns.
  std::free(node->image);
  node->box = piece.box;
  node->image = piece.image;
  piece.image = nullptr;
  CopyResult(node->result, piece.result);
  node->recogValue = piece.result.flag;
  node->blank = 0;
  node->layoutAttr = piece.layout;
  node->layoutLevel = piece.layout != 0 ? level : 0;
  // Counted last, because it needs the new box and the new image together.
  node->pixelCount = CountInk(node->image, BoxWidth(node->box), BoxHeight(node->box));
}

_BNODE* InsertNewCharBefore(_BLIST_GRR& list, _BNODE* line, _BNODE* node, SCutPiece& piece, uint8_t level) {
  // The new node goes directly before the given one, so repeated calls on one node lay pieces down
  // from left to right. If no node can be had, the piece still owns its image and the given node
  // is unchanged.
  _BNODE* n = list.RequestCharacter(line, node->prev, node, piece.box);
  if (n == nullptr) return nullptr;
  GivePieceToNode(n, piece, level);
  return n;
}

// ---- candidate cut columns ------------------------------------------------------------------

uint8_t CalcCutPosCandidate_grr(uint16_t* out, const _BNODE* node, uint16_t majorWidth, uint16_t /*majorHeight*/,
                                const uint16_t* projection, const uint16_t* contour, bool wideCharacters) {
  // Works in three steps: mark promising columns, reduce each run of weak marks to its thinnest
  // column, then thin out columns that lie too close together. A box of a single row or column has
  // nothing to cut.
  if (node->box.left >= node->box.right || node->box.bottom >= node->box.top) return 0;
  // The margin kept free at both edges: half the major width, or a quarter
  // of it on a line of wide characters.
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box), m = majorWidth,
                half = wideCharacters ? m / 4 : m / 2;
  // One mark per column: 0 for none, 1 for a weak candidate that must still win its run, 2 for a
  // chosen column. Columns still at 1 at the end are not returned.
  auto* mark = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w), 1));
  if (mark == nullptr) return 0;
  const uint16_t* p = projection;
  const uint16_t* c = contour;
  // The bound w - 1 is there because column j + 1 is read. With m = 30 and w = 50 the margin is 15
  // and columns 15 to 34 are tried; on a line of wide characters it is 7 and they are 7 to 42.
  for (int32_t j = half; j < w - 1 && j < w - half; ++j) {
    // A contour jump of more than half the height between two columns is a sharp edge, such as 18
    // to 6 at h = 20 (24 > 20). The column with less ink of the two is chosen at once, the right
    // one on a tie.
    if (2 * std::abs(static_cast<int32_t>(c[j]) - static_cast<int32_t>(c[j + 1])) > h && Solid(p, c, j)) {
      mark[p[j + 1] > p[j] ? j : j + 1] = 2;
      continue;
    }
    // Two kinds of thin column count: little ink with a low contour, or very little ink with a
    // high one. At h = 24 that is at most 6 ink pixels with a contour below 8, or at most 4 with a
    // contour above 12.
    if ((h >= 4 * p[j] && c[j] < h / 3 && Solid(p, c, j)) || (h >= 6 * p[j] && h < 2 * c[j])) {
      // Taking the maximum keeps a 2 that the edge test of the previous column may have set here.
      mark[j] = std::max<uint8_t>(mark[j], 1);
    }
  }
  for (int32_t j = half; j < w;) {
    if (mark[j] != 1) {
      ++j;
      continue;
    }
    int32_t best = j, k = j;
    for (; k < w && mark[k] != 0; ++k) {
      // The thinnest column of the run wins, and ties move right only while still in the left
      // half, which pulls the cut towards the middle. With w = 40 and equal ink in columns 17 to
      // 22, best stops at 19, since 2 * 20 < 40 fails.
      if (p[k] < p[best] || (p[k] == p[best] && k > best && 2 * k < w)) best = k;
    }
    // Column 0 can come up when the margin is 0, but a cut there would split nothing off.
    if (best != 0) mark[best] = 2;
    j = k;
  }
  int32_t prev = 0;
  for (int32_t col = 0; col < w; ++col) {
    if (mark[col] != 2) continue;
    // Chosen columns less than a quarter major width apart compete, and the one with less ink
    // stays, the left one on a tie. With m = 32, columns 20 and 26 compete (24 < 32); with 3 and 5
    // ink pixels column 26 is dropped. While prev is 0 there is no rival yet, so the first column
    // is kept.
    if (4 * (col - prev) < m) {
      if (p[col] < p[prev] || prev == 0) {
        mark[prev] = 0;
        prev = col;
      } else {
        mark[col] = 0;
      }
    } else {
      prev = col;
    }
  }
  int32_t n = 0;
  // The count is returned in eight bits, so the list stops at 255 columns. The caller must provide
  // room for as many entries as can be chosen, and one per image column is enough.
  for (int32_t col = 0; col < w && n < 255; ++col) {
    if (mark[col] == 2) out[n++] = static_cast<uint16_t>(col);
  }
  std::free(mark);
  return static_cast<uint8_t>(n);
}

// ---- one or two candidates --------------------------------------------------------------------

namespace {

// The arguments that stay the same while many column ranges of one node are tried. It borrows all
// its pointers and fixes the neighbours when built, so it must be rebuilt once a piece has been
// inserted before the node.
struct SCutContext {
  _OCRENGINE* engine;
  const _BNODE* node;
  const _BNODE* prev;
  const _BNODE* next;
  uint16_t majorWidth;
  uint16_t majorHeight;
  const uint16_t* valid;
  int16_t flags;

  bool Eval(int32_t a, int32_t b, SCutPiece& p) const {
    return EvaluatePiece(engine, node, a, b, prev, next, majorWidth, majorHeight, valid, flags, p);
  }
};

// Code 0 of a failed piece matches neither test, so the v and w cases need no check of their own
// for it.
bool IsV(uint16_t code) { return code == 0x76 || code == 0x56; }
bool IsW(uint16_t code) { return code == 0x77 || code == 0x57; }

}  // namespace

int32_t GetOptimalCutPos_grr(_OCRENGINE* engine, uint16_t* candidates, uint8_t count, const _BNODE* node,
                             uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid, int16_t flags) {
  // The result is the number of cuts to make, with their columns moved to the front of candidates.
  // Counts other than 1 and 2 come back unchanged and without any recognition.
  if (count != 1 && count != 2) return count;
  const SCutContext ctx{engine, node, node->prev, node->next, majorWidth, majorHeight, valid, flags};
  const int64_t w = BoxWidth(node->box);
  const int64_t orig = NodeCost(node);
  // Limits depend on the node's width. Above two major heights the pieces may cost 2500 on average
  // and each must merely not exceed the whole; a narrower node is held to an average of 1900 and
  // 2500 for each piece.
  const int64_t sumLimit = w > 2 * static_cast<int64_t>(majorHeight) ? 2500 : 1900;
  const int64_t oneLimit = w > 2 * static_cast<int64_t>(majorHeight) ? orig : 2500;
  if (count == 1) {
    const int32_t cut = candidates[0];
    SCutPiece l, r;
    if (!ctx.Eval(0, cut, l) || !ctx.Eval(cut, static_cast<int32_t>(w - 1), r)) return 0;
    const int64_t cl = l.cost, cr = r.cost;
    // The left piece must beat the whole by a tenth and the sum must stay within 1.9 times the
    // whole. For a narrow node of cost 2000, the left may cost up to 1818 and the sum up to 3800,
    // so 1800 and 1950 pass. Two v pieces are refused because a w split down the middle reads just
    // like that.
    const bool accept = 110 * cl <= 100 * orig && cl <= oneLimit && cr <= oneLimit && cl + cr <= 2 * sumLimit &&
                        100 * (cl + cr) <= 190 * orig && cl <= orig && cr <= orig && !(cl > 2100 && cr > 2100) &&
                        !(IsV(l.Code()) && IsV(r.Code()));
    return accept ? 1 : 0;
  }
  // Two columns give pieces a, b and c, and the joined pieces ab and bc for a single cut. The
  // outer pieces are recognised first, since a bad one rules out a cut beside it and saves the
  // other recognitions.
  const int32_t c0 = candidates[0], c1 = candidates[1];
  SCutPiece a, c, ab, bc, b;
  if (!ctx.Eval(0, c0, a) || !ctx.Eval(c1, static_cast<int32_t>(w - 1), c)) return 0;
  const int64_t ca = a.cost, cc = c.cost;
  const bool firstBad = ca > orig || ca > oneLimit;
  const bool lastBad = cc > orig || cc > oneLimit;
  // Stays at this value when the last piece is bad. If the first is bad as well, cutAtC1 still
  // runs, fails on the sum and returns 0.
  int64_t cab = 65535;
  if (!lastBad) {
    if (!ctx.Eval(0, c1, ab)) return 0;
    cab = ab.cost;
  }
  auto cutAtC1 = [&]() -> int32_t {
    if (cab + cc < 2 * sumLimit && 100 * (cab + cc) < 190 * orig && cab < orig && cc < orig && cab < oneLimit &&
        cc < oneLimit) {
      // The caller reads the first entries of the list, so the second column has to move to the
      // front when it is the only cut.
      candidates[0] = static_cast<uint16_t>(c1);
      return 1;
    }
    return 0;
  };
  if (firstBad) return cutAtC1();
  if (!ctx.Eval(c0, static_cast<int32_t>(w - 1), bc)) return 0;
  const int64_t cbc = bc.cost;
  auto cutAtC0 = [&]() -> int32_t {
    return ca + cbc < 2 * sumLimit && 100 * (ca + cbc) < 190 * orig && 110 * ca < 100 * orig &&
                   100 * orig < 110 * cbc && ca < oneLimit && cbc < oneLimit
               ? 1
               : 0;
  };
  if (lastBad) return cutAtC0();
  if (!ctx.Eval(c0, c1, b)) return 0;
  const int64_t cb = b.cost;
  // Sums of two and of three pieces cannot be compared directly, so averages are. Costs of 1200,
  // 1300 and 1400 average 1300 and beat one cut at c1 with cab = 1800, which averages 1600.
  const int64_t avg3 = (ca + cb + cc) / 3, half1 = (cab + cc) / 2, half0 = (ca + cbc) / 2;
  if (cb <= orig && cb <= oneLimit && avg3 <= half1 && avg3 <= half0) {
    const int64_t sum = ca + cb + cc;
    // Once three pieces have the best average they are taken or the node is refused; there is no
    // falling back to a single cut.
    return sum <= 3 * sumLimit && 100 * sum <= 290 * orig && 110 * ca <= 100 * orig && 110 * cb <= 100 * orig &&
                   ca <= oneLimit && cc <= oneLimit
               ? 2
               : 0;
  }
  return half1 < half0 ? cutAtC1() : cutAtC0();
}

// ---- the word of a node --------------------------------------------------------------------------

namespace {

constexpr int32_t kWordLimit = 21;

// Digits do not stop a word here, which is why the dictionary check counts them separately.
bool StopsWord(const _BNODE* n) {
  return n->blank != 0 || n->result.count == 0 || CategoryOf(TopClass(n)) == 16;
}

// A letter folded as the words of a line are: A-Z, and the capitals
// 0xC0-0xDE in the Latin-1 builds.
uint8_t FoldLatin(uint16_t code) {
  // Words are held as single bytes, so only the low byte of a code takes part.
  const auto c = static_cast<uint8_t>(code & 0xFF);
  if (AlphaBuild().words.fold == EWordFold::kLatin1) return LineWordFold(c);
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 0x20) : c;
}

bool DigitNode(const _BNODE* n) {
  return n != nullptr && n->blank == 0 && n->result.count > 0 && CategoryOf(TopClass(n)) == 8;
}

}  // namespace

// Collects the word around the node, with the node's own letter written repeat times to make room
// for pieces. If "corner" was read as c, o, m, e, r, then repeat 2 at the m gives "commer",
// position 2 and length 5, and CheckWordExist_grr can write r and n over the two m. The length
// counts nodes, not characters, and the buffer must hold length plus repeat bytes.
void GetCurrentWord_grr(const _BNODE* node, char* word, int32_t& position, int32_t& length, int16_t repeat) {
  word[0] = 0;
  position = 0;
  length = 0;
  if (node == nullptr) return;
  const _BNODE* start = node;
  while (start->prev != nullptr && !StopsWord(start->prev)) start = start->prev;
  // word holds at most kWordLimit letters plus the repeats and a terminator.
  char letters[kWordLimit + 1] = {};
  int32_t n = 0;
  bool found = false;
  // The word is the build's stored word length at most (15 in the Latin builds).
  const int32_t limit = std::clamp(AlphaBuild().words.storedLength, 1, kWordLimit);
  const _BNODE* p = start;
  for (; p != nullptr && n < limit; p = p->next) {
    // The node itself is exempt from the stop test: it is the one in question, and its reading may
    // be wrong.
    if (p != node && StopsWord(p)) break;
    if (p == node) {
      position = n;
      found = true;
    }
    letters[n++] = static_cast<char>(FoldLatin(TopCode(p)));
  }
  // A word longer than the limit is no word to search: its first letters
  // may spell another.
  if (n == limit && p != nullptr && !StopsWord(p)) {
    // The word is still empty and the length still 0 here, so callers that ask for a length above
    // 1 skip the dictionary.
    position = 0;
    return;
  }
  length = n;
  if (n == 0) return;
  if (!found) position = n;
  const int32_t reps = std::max<int32_t>(repeat, 1);
  int32_t out = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i == position) {
      for (int32_t k = 0; k < reps; ++k) word[out++] = letters[i];
    } else {
      word[out++] = letters[i];
    }
  }
  word[n + reps - 1] = 0;
}

// Writes the pieces' letters into the word from position on and looks it up. The word is changed
// even when the answer is 0, so the caller passes a copy; the costs change only when the word is
// found.
int32_t CheckWordExist_grr(uint16_t* costs, const uint16_t* classes, int16_t n, char* word, int32_t position) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t cat = CategoryOf(classes[i]);
    if (cat == 8 || cat == 16) return 0;
    word[position + i] = static_cast<char>(FoldLatin(CodeOfClass(classes[i])));
  }
  if (WordSearch_grr(word, 0) < 0) return 0;
  // A word the dictionary knows makes its pieces a sixth cheaper, for example 1800 becomes 1500.
  for (int32_t i = 0; i < n; ++i) costs[i] = static_cast<uint16_t>(costs[i] * 5 / 6);
  return 1;
}

int32_t GetNumberAmount_grr(const char* word, int32_t position, int16_t n) {
  int32_t count = 0;
  for (int32_t i = 0; word[i] != 0; ++i) {
    // The places reserved for the pieces hold the old letter of the node, so they are left out of
    // the count.
    if (i >= position && i < position + n) continue;
    count += word[i] >= '0' && word[i] <= '9' ? 1 : 0;
  }
  return count;
}

// ---- one cut column --------------------------------------------------------------------------------

int32_t OcrFindOneCutPoint1(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, tagSIZE majorSize,
                            const uint16_t* projection, const uint16_t* /*contour*/, uint16_t nodeCost, uint8_t mode,
                            const uint16_t* valid, int16_t flags) {
  // Slides a single cut column across the node, recognises both halves at each promising place and
  // keeps the best pair. The list and the node are touched only after the search and the refusals,
  // so up to there a return of 0 leaves both as they were.
  if (node == nullptr || node->image == nullptr) return 0;
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  const auto mw = static_cast<uint16_t>(std::clamp<int32_t>(majorSize.cx, 0, 0xFFFF));
  const auto mh = static_cast<uint16_t>(std::clamp<int32_t>(majorSize.cy, 0, 0xFFFF));
  const SCutContext ctx{engine, node, node->prev, node->next, mw, mh, valid, flags};
  char word[kWordLimit + 4] = {};
  int32_t pos = 0, len = 0;
  // The node's letter is doubled because each split puts two letters in its place.
  GetCurrentWord_grr(node, word, pos, len, 2);

  int64_t total = 0;
  for (int32_t x = 0; x < w; ++x) total += projection[x];
  // Columns with at least 5/4 of the mean ink are not tried, and the threshold is capped at 3/4 of
  // the height. Ink of 480 over 40 columns has mean 12 and t = 15; at h = 18 the cap lowers it to
  // 13.
  int64_t t = (5 * (total / w)) / 4;
  if (4 * t > 3 * static_cast<int64_t>(h)) t = (3 * static_cast<int64_t>(h)) / 4;
  // About a sixteenth of the major width and at least one column, which bounds the number of
  // recognitions on large print: a major width of 30 gives steps of 2.
  const int32_t step = std::max<int32_t>(1, (mw + 10) / 16);
  int32_t margin = mode == 0 ? mw / 3 : w / 4;
  const int64_t oneLimit = mode == 0 ? 2500 : 2100;
  if (node->mergedInside != 0) margin /= 2;
  // With a margin of at least 2 and the shared cut column, both pieces are at least three columns
  // wide.
  if (margin <= 1) margin = 2;

  const int64_t cost = nodeCost;
  int64_t best1 = cost;
  // Together with best1 this is the bar to beat: the better piece plus twice the worse one. For
  // cost 1600 in mode 3 the bar is 1100 + 3200 = 4300, so a pair of 1200 and 1500 passes with
  // 4200. Later the values of the best pair so far take its place.
  int64_t best2 = mode <= 1 ? cost * 15 / 16 : mode == 2 ? cost * 5 / 8 : cost * 11 / 16;
  const uint16_t ownClass = node->result.count > 0 ? TopClass(node) : 255;
  const uint16_t period = ClassOfCode(0x2E), hyphen = ClassOfCode(0x2D), colon = ClassOfCode(0x3A);
  // The Latin builds judge a split into the node's own class and a speck by
  // its costs, and refuse on the pieces' classes as recognised.
  const SCutPolicy& policy = Steps().cutting;
  // A w or m between digits is cut more readily: the pieces of "1n" or "11"
  // read worse than letters do.
  const uint16_t nodeCode = TopCode(node);
  const bool digits = policy.digitContext &&
                      (nodeCode == 'w' || nodeCode == 'W' || nodeCode == 'm' || nodeCode == 'M') &&
                      DigitNode(node->prev) && DigitNode(node->next);
  SCutPiece l, r, bestL, bestR;
  bool have = false, stoppedEarly = false, confirmed = false;
  uint16_t reducedL = 0, reducedR = 0;
  for (int32_t x = margin; x < w - margin; x += step) {
    if (projection[x] >= t) continue;
    if (!ctx.Eval(0, x, l)) continue;
    // The left piece is judged alone first, so that a hopeless one saves the recognition of the
    // right.
    if (l.cost > cost || 2 * static_cast<int64_t>(l.cost) > 3 * best1 ||
        ((l.layout & 0x10) != 0 && (l.layout & 0x200) == 0)) {
      continue;
    }
    if (!ctx.Eval(x, w - 1, r)) continue;
    const uint16_t lc = l.result.classes[0], rc = r.result.classes[0];
    auto speck = [&](const SCutPiece& p) {
      const uint16_t k = p.result.classes[0];
      // A hyphen counts as a speck only when its box covers at most 12 pixels, for example 4 by 3;
      // a larger one may be a real hyphen.
      return k == period || (k == hyphen && BoxWidth(p.box) * BoxHeight(p.box) <= 12);
    };
    if (policy.refuseOwnClassAndSpeck && ((lc == ownClass && speck(r)) || (rc == ownClass && speck(l)))) continue;
    // The dictionary discount goes into this copy and steers the choice; the pieces keep their own
    // costs.
    uint16_t costs[2] = {l.cost, r.cost};
    bool dict = false;
    // The dictionary is asked only for a word of at least two nodes with no digit outside the two
    // places being filled. The bound on pos keeps both letters inside the probe.
    if (len > 1 && GetNumberAmount_grr(word, pos, 2) == 0 && pos + 1 < kWordLimit + 2) {
      char probe[kWordLimit + 4];
      std::memcpy(probe, word, sizeof(probe));
      const uint16_t classes[2] = {lc, rc};
      dict = CheckWordExist_grr(costs, classes, 2, probe, pos) != 0;
    }
    const int64_t lo = std::min(costs[0], costs[1]), hi = std::max(costs[0], costs[1]);
    const bool colonPiece = lc == colon || rc == colon;
    const bool withinLimits =
        (hi < oneLimit && lo <= 2099) || (digits && hi <= 2699) || (policy.colonPiecesExempt && colonPiece);
    // The worse piece counts double, so an even pair is preferred to one good and one poor half.
    // It must also beat the whole node. Where colons are not exempt, a split that yields one is
    // dropped whatever it costs.
    if (lo + 2 * hi < best2 + 2 * best1 && hi < cost && withinLimits && (policy.colonPiecesExempt || !colonPiece)) {
      // The former best pair moves into the working pieces, whose images are freed by the next
      // evaluation.
      bestL.Swap(l);
      bestR.Swap(r);
      have = true;
      confirmed = dict;
      reducedL = costs[0];
      reducedR = costs[1];
      // Two well-read halves end the search, so the leftmost such pair wins over a possibly
      // cheaper one further right.
      if (costs[0] <= 1599 && costs[1] <= 1599) {
        stoppedEarly = true;
        break;
      }
      best1 = hi;
      best2 = lo;
    }
  }
  if (!have) {
    if (DecisionTraceOn()) {
      TraceDecision("cut-one\t%02x\tcost=%d mode=%d\tno piece pair\tx=%d-%d", TopCode(node), nodeCost, mode,
                    node->box.left, node->box.right);
    }
    return 0;
  }

  // Re-order both pieces by their layout before the refusals look at them.
  if (policy.reorderPiecesByLayout) {
    // The re-ordering works on a node, so each piece's result passes through a temporary one. It
    // can change the first candidate, and the refusals should see the letter after the
    // re-ordering. The piece's cost is not worked out again.
    for (SCutPiece* p : {&bestL, &bestR}) {
      _BNODE tmp{};
      CopyResult(tmp.result, p->result);
      tmp.layoutAttr = p->layout;
      tmp.layoutLevel = p->layout != 0 ? 64 : 0;
      ReSortByLayoutInfo_grr(engine, &tmp);
      const int32_t flag = p->result.flag;
      CopyResult(p->result, tmp.result);
      p->result.flag = flag;
    }
  }
  const uint16_t n = TopCode(node), a = bestL.Code(), b = bestR.Code();
  // A node without candidates gets the highest value, so a refusal row with a lower maxTop does
  // not apply to it.
  const uint16_t top = node->result.count > 0 ? TopScore(node) : 0xFFFF;
  bool refuse = false;
  for (int32_t i = 0; i < policy.refusalCount && !refuse; ++i) {
    const SCutRefusal& f = policy.refusals[i];
    // A row refuses only when the whole, both pieces, the score, the cost and the mode all fit;
    // onlyMode 0xFF fits any mode.
    refuse = InCodeList(f.whole, 4, n) && InCodeList(f.left, 4, a) && InCodeList(f.right, 4, b) && top <= f.maxTop &&
             nodeCost <= f.maxToBeat && (f.onlyMode == 0xFF || f.onlyMode == mode);
  }
  if (DecisionTraceOn()) {
    TraceDecision("cut-one\t%02x\tcost=%d mode=%d\t%02x %d\t%02x %d\t%s\tx=%d-%d", n, nodeCost, mode, a, bestL.cost,
                  b, bestR.cost, refuse ? "refused" : "cut", node->box.left, node->box.right);
  }
  if (refuse) return 0;
  // The left half gets a new node and the right half goes into the existing one, so the caller's
  // pointer stays in the list and its next node is still the one after the cut. The node is
  // overwritten only after the insertion has succeeded.
  _BNODE* left = InsertNewCharBefore(list, node->parent, node, bestL, 64);
  if (left == nullptr) return 0;
  ReSortByLayoutInfo_grr(engine, left);
  GivePieceToNode(node, bestR, 64);
  ReSortByLayoutInfo_grr(engine, node);
  // The discounted costs are stored only when the search ended early on a pair the dictionary
  // confirmed. This comes after the re-sorting so that they land on the candidate that is first in
  // the end.
  if (stoppedEarly && confirmed) {
    left->result.scores[0] = reducedL;
    node->result.scores[0] = reducedR;
  }
  return 1;
}

// ---- de-slanting -------------------------------------------------------------------------------------

int32_t OcrSlant_Removal_grr(_BNODE* node) {
  // Shears the image row by row, with the shift falling steadily from row 0 to none in the last
  // row, then trims empty side columns. Ink is 0 and background 255. The node's recognition result
  // is not renewed here.
  if (node == nullptr || node->image == nullptr) return 0;
  constexpr int64_t kStep = 17560;  // tan 15 degrees in 16.16
  const int64_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  const int64_t shift = (h - 1) * kStep;
  // One column more than the shear needs: the bottom row moves right by the
  // whole shift and sets two pixels, and without it the bottom rows of a
  // narrow shape would fall off the image.
  const int64_t nw = w + shift / 65536 + 1;
  // Box coordinates are 16-bit signed, so a wider image could not be described by the box.
  if (nw > 0x7FFF) return 0;
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nw * h)));
  if (out == nullptr) return 0;
  std::memset(out, 255, static_cast<size_t>(nw * h));
  for (int64_t r = 0; r < h; ++r) {
    // Positions are 16.16 fixed point. At h = 21, row 0 moves by 20 * 17560 = 351200, or 5.36
    // columns, and the new image is 6 columns wider than the old.
    const int64_t offset = shift - r * kStep;
    for (int64_t c = 0; c < w; ++c) {
      if (node->image[r * w + c] != 0) continue;
      const int64_t p = offset + c * 65536;
      // The last column is left out because every ink pixel also sets the column to its right.
      if (p < 0 || p >= (nw - 1) * 65536) continue;
      const int64_t col = p / 65536;
      // The sheared position usually falls between two columns, so both are inked; strokes come
      // out up to one column wider.
      out[r * nw + col] = 0;
      out[r * nw + col + 1] = 0;
    }
  }
  int64_t a = -1, b = -1;
  for (int64_t c = 0; c < nw; ++c) {
    for (int64_t r = 0; r < h; ++r) {
      if (out[r * nw + c] == 0) {
        if (a < 0) a = c;
        b = c;
        break;
      }
    }
  }
  // Trimming needs ink in at least two columns and an empty column on some side. Otherwise the
  // sheared image is taken over at its full width.
  if (a >= 0 && a < b && (a > 0 || b < nw - 1)) {
    const int64_t tw = b - a + 1;
    // Rows are packed in place. Going upwards works because each target starts at or before its
    // source, so no row still to be read is overwritten; a row can overlap its own target, hence
    // memmove.
    for (int64_t r = 0; r < h; ++r) std::memmove(out + r * tw, out + r * nw + a, static_cast<size_t>(tw));
    std::free(node->image);
    node->image = out;
    // The left edge stays and the right one follows the new width, so that the box width still
    // equals the row length of the image.
    node->box.right = static_cast<int16_t>(node->box.left + tw - 1);
  } else {
    std::free(node->image);
    node->image = out;
    node->box.right = static_cast<int16_t>(node->box.left + nw - 1);
  }
  node->pixelCount = CountInk(node->image, BoxWidth(node->box), BoxHeight(node->box));
  return 1;
}

// ---- cutting one node -------------------------------------------------------------------------------------

int32_t OcrFindCutPoint3(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, tagSIZE majorSize,
                         const uint16_t* valid, int16_t flags, bool wideCharacters) {
  // The number of candidate columns picks the method: none goes to the one-cut search, one or two
  // to GetOptimalCutPos_grr with the one-cut search as fallback, and more to a walk from left to
  // right. In all cases new nodes go before this node, which ends up with the rightmost piece.
  if (node == nullptr || node->image == nullptr) return 0;
  const auto mw = static_cast<uint16_t>(std::clamp<int32_t>(majorSize.cx, 0, 0xFFFF));
  const auto mh = static_cast<uint16_t>(std::clamp<int32_t>(majorSize.cy, 0, 0xFFFF));
  uint16_t* contour = nullptr;
  uint16_t* projection = Profiles(node, contour);
  if (projection == nullptr) return 0;
  const int32_t wn = BoxWidth(node->box);
  auto* candidates = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(wn), sizeof(uint16_t)));
  if (candidates == nullptr) {
    std::free(projection);
    return 0;
  }
  const uint8_t count = CalcCutPosCandidate_grr(candidates, node, mw, mh, projection, contour, wideCharacters);
  const uint16_t cost = NodeCost(node);
  // The Latin builds drop a far column whose left piece reads worse than a
  // well-read node, and have no v and w cases in the choice between pieces.
  const SCutPolicy& policy = Steps().cutting;
  // Saved before cutting, since the trace at the end describes the whole node and the pieces
  // overwrite its result.
  const uint16_t code0 = TopCode(node), cost0 = cost;
  const int32_t width0 = wn;
  // The neighbour before any insertion. The pieces made from one or two columns and the remainder
  // take their layout against it instead of against a fresh piece.
  _BNODE* origPrev = node->prev;
  _BNODE* line = node->parent;
  int32_t cut = 0;
  // Gives the node the columns from start to the end and recognises it again. Both numbers count
  // columns of the original image, so this may run only once, after all left pieces have been
  // copied out. Without memory for the image the node stays whole.
  auto remainder = [&](int32_t start) {
    SCutPiece p;
    MYRECT box = node->box;
    const int32_t h = BoxHeight(node->box);
    p.image = CutSubImage_grr(node->image, box, static_cast<uint16_t>(wn), static_cast<uint16_t>(h),
                              static_cast<uint16_t>(start), static_cast<uint16_t>(wn - 1));
    if (p.image == nullptr) return;
    box.left = static_cast<int16_t>(node->box.left + start);
    std::free(node->image);
    node->image = p.image;
    p.image = nullptr;
    node->box = box;
    RecogOneChar_grr(engine, node, mw, mh, valid, flags);
    node->layoutAttr = DetermineLayoutAttr_grr(node->box, origPrev, node->next, engine->refLines, engine->majorWidth,
                                               engine->majorHeight, false);
    node->layoutLevel = node->layoutAttr != 0 ? 64 : 0;
    node->pixelCount = CountInk(node->image, BoxWidth(node->box), BoxHeight(node->box));
  };
  if (count == 0) {
    cut = OcrFindOneCutPoint1(engine, list, node, majorSize, projection, contour, cost, 0, valid, flags);
  } else if (count <= 2) {
    const int32_t m = GetOptimalCutPos_grr(engine, candidates, count, node, mw, mh, valid, flags);
    if (m == 0) {
      cut = OcrFindOneCutPoint1(engine, list, node, majorSize, projection, contour, cost, 0, valid, flags);
    } else {
      int32_t start = 0, made = 0;
      // Only the first m entries count, as GetOptimalCutPos_grr has moved the chosen columns
      // there. Its trial pieces are gone by now, so the pieces are cut and recognised afresh.
      for (int32_t i = 0; i < m; ++i) {
        const int32_t c = candidates[i];
        MYRECT box = node->box;
        const int32_t h = BoxHeight(node->box);
        uint8_t* image = CutSubImage_grr(node->image, box, static_cast<uint16_t>(wn), static_cast<uint16_t>(h),
                                         static_cast<uint16_t>(start), static_cast<uint16_t>(c));
        if (image == nullptr) break;
        box.left = static_cast<int16_t>(node->box.left + start);
        box.right = static_cast<int16_t>(node->box.left + c);
        _BNODE* n = list.RequestCharacter(line, node->prev, node, box);
        if (n == nullptr) {
          // The image has no owner yet, so it is freed by hand. Pieces already inserted stay, and
          // the remainder starts at the last column that was really cut.
          std::free(image);
          break;
        }
        n->image = image;
        RecogOneChar_grr(engine, n, mw, mh, valid, flags);
        n->layoutAttr = DetermineLayoutAttr_grr(n->box, origPrev, node->next, engine->refLines, engine->majorWidth,
                                                engine->majorHeight, false);
        n->layoutLevel = n->layoutAttr != 0 ? 64 : 0;
        n->pixelCount = CountInk(n->image, BoxWidth(n->box), BoxHeight(n->box));
        start = c;
        ++made;
      }
      if (made > 0) {
        remainder(start);
        cut = 1;
      }
    }
  } else {
    // start is the first column not yet given to a piece. The node keeps its whole image during
    // the walk, so all columns refer to the same origin.
    int32_t start = 0, inserted = 0;
    bool tookWhole = false;
    SCutPiece a, b, c;
    for (int32_t i = 0; i < count && !tookWhole;) {
      const int32_t ci = candidates[i];
      if (ci <= start) {
        ++i;
        continue;
      }
      // Rebuilt on every turn because an inserted piece becomes the node's new left neighbour.
      const SCutContext now{engine, node, node->prev, node->next, mw, mh, valid, flags};
      if (!now.Eval(start, ci, a)) {
        ++i;
        continue;
      }
      const int64_t ca = a.cost;
      // A weak piece is passed over, and so grows to the next column, only while it is narrower
      // than one and a half major widths. At mw = 20 a poor piece of 28 columns grows on, while
      // one of 30 can be split off.
      if ((ca > 1900 || ca > cost) && 2 * (ci - start) < 3 * mw) {
        ++i;
        continue;
      }
      // The column is measured from the node's left edge here, not from start.
      if (policy.dropFarWeakColumn && cost <= 1699 && 3 * ci > 2 * mw && ca > cost) {
        ++i;
        continue;
      }
      bool takeB = false;
      int32_t e = 0;
      // A piece that reads clearly well or clearly badly is taken without looking ahead, unless
      // its letter may be the left part of a larger one. A cost from 1401 to 1899 leaves the
      // matter open, and the piece is compared with the one reaching to the next column.
      const bool decided = (ca < 1401 || ca > 1899) && RuleOf(kRuleMayBeLeftPart, a.result.classes[0]) == 0;
      if (!decided) {
        e = i + 1 < count ? candidates[i + 1] : wn - 1;
        // If the longer piece would be two major widths or more, it is not tried and the shorter
        // one is taken.
        if (e - start < 2 * mw) {
          if (!now.Eval(start, e, b)) {
            ++i;
            continue;
          }
          const int64_t cb = b.cost;
          // When the longer piece is at most a fifth dearer, the part between the two columns
          // decides. With ca = 1500, cb = 1700 and 2000 for the part between, 3500 > 3400 and the
          // longer piece wins. A v followed by a w gets the same check, as the v may be just the
          // left half of the w.
          if ((ca <= cb && 10 * cb < 12 * ca) || (policy.vAndWPieces && IsV(a.Code()) && IsW(b.Code()) && cb <= 2099)) {
            if (!now.Eval(ci, e, c)) {
              ++i;
              continue;
            }
            takeB = ca + c.cost > 2 * cb || (policy.vAndWPieces && cb <= 2099 && IsV(a.Code()) && IsV(c.Code()) && IsW(b.Code()));
          } else {
            takeB = ca > cb;
          }
        }
      }
      if (!takeB) {
        // If the insertion fails, start stays put, so these columns fall to the next piece instead
        // of being lost.
        if (InsertNewCharBefore(list, line, node, a, 64) != nullptr) {
          start = ci;
          ++inserted;
        }
        ++i;
        continue;
      }
      if (e < wn - 1) {
        if (InsertNewCharBefore(list, line, node, b, 64) != nullptr) {
          start = e;
          ++inserted;
        }
      } else {
        // The longer piece reaches the end of the node, so the node itself takes it and no
        // remainder is left to cut.
        GivePieceToNode(node, b, 64);
        tookWhole = true;
      }
      // The longer piece has used up two columns: this one lies inside it and the next is its
      // right edge.
      i += 2;
    }
    if (inserted > 0 && !tookWhole) remainder(start);
    cut = inserted > 0 || tookWhole ? 1 : 0;
  }
  if (DecisionTraceOn()) {
    TraceDecision("cut-first\t%02x\tcost=%d width=%d major=%d candidates=%d\t%s", code0, static_cast<int32_t>(cost0),
                  width0, static_cast<int32_t>(mw), static_cast<int32_t>(count), cut != 0 ? "cut" : "none");
  }
  std::free(candidates);
  std::free(projection);
  return cut;
}

// ---- the two passes ---------------------------------------------------------------------------------------

namespace {

// Whether the first pass cuts a node: too wide for one character, or read
// poorly or ambiguously (h is the line's major height).
bool WantsFirstCut(const _BNODE* node, int64_t w, int64_t h, bool keepFairMAndW) {
  const int64_t wn = BoxWidth(node->box);
  const int64_t cost = NodeCost(node);
  // At h = 24 a node wider than 40 is cut when its cost exceeds 1600, and one wider than 60
  // whatever its cost.
  bool cut = (3 * wn > 5 * h && cost > 1600) || 2 * wn > 5 * h;
  if (!cut) {
    const int64_t gap = MinGap(node);
    // Narrow nodes and nodes set well apart from their neighbours are unlikely to be touching
    // letters. At h = 24 a width below 27 counts as narrow, and a gap of 4 or more does for any
    // width below 48.
    bool narrowOrClose = 90 * wn < 100 * h || wn < 4 * gap || (h <= 6 * gap && wn < 2 * h);
    if (narrowOrClose && Steps().cutting.rescueWideOrPoor) {
      // A poorly read node at least 5/9 as wide as high is tried all the same.
      const uint16_t code = TopCode(node);
      // The wide letters m and w must read worse than others before they are tried despite their
      // shape.
      const int64_t poor = code == 'm' || code == 'M' || code == 'w' || code == 'W' ? 3500 : 3000;
      if (9 * wn >= 5 * BoxHeight(node->box) && node->result.scores[0] >= poor) narrowOrClose = false;
    }
    const bool leave = narrowOrClose || cost <= 1899;
    if (!leave) {
      const uint16_t code = TopCode(node);
      const int64_t s0 = node->result.scores[0], s1 = node->result.count >= 2 ? node->result.scores[1] : 0;
      const bool two = node->result.count >= 2;
      if (code == 0x26) {
        // An ampersand of middling cost is cut only when the runner-up is within a tenth of the
        // first score, for example below 2310 for 2100. That closeness shows an ambiguous reading;
        // m below gets a wider band of a fifth.
        cut = cost > 2500 || (cost > 2100 && two && 10 * s1 < 11 * s0);
      } else if (code == 'm' || code == 'M') {
        cut = cost > 2500 || (two && 10 * s1 < 12 * s0);
      } else {
        cut = true;
      }
    }
  }
  // The Latin builds leave a well-read M or W narrower than two major
  // heights whole.
  if (cut && keepFairMAndW && (TopCode(node) == 'M' || TopCode(node) == 'W') && cost <= 1699 && wn < 2 * h) cut = false;
  if (!cut && DecisionTraceOn()) {
    TraceDecision("cut-skip\t%02x\tcost=%d width=%d major=%d/%d gap=%d\tx=%d-%d", TopCode(node),
                  static_cast<int32_t>(cost), static_cast<int32_t>(wn), static_cast<int32_t>(w),
                  static_cast<int32_t>(h), static_cast<int32_t>(MinGap(node)), node->box.left, node->box.right);
  }
  return cut;
}

// How many times the wide pieces of a cut are judged again. A run of
// several touching letters is cut in one walk over its candidate columns,
// and where no piece of the walk reads well the walk still splits off a
// piece once it is one and a half major widths wide, which then holds two
// letters (or a piece is split off whole by the one-cut search); the second
// pass can only split such a piece in two, and only when both halves read
// well, so on touching bold print it stayed whole and read as one wide
// letter (@, ω, m, M, ψ). A piece at least one and a half major widths wide
// is judged again by the node's own rules and cut when they say so; the
// pieces narrow with each round. On 100 Greek lines of Liberation Serif at
// 32 and 48 px with touching and broken glyphs this took the character error
// rate from 24.6 / 19.1 / 44.0 / 26.8 % to 23.7 / 18.8 / 43.3 / 26.5 %
// (regular 32, 48, bold 32, 48), the clean and degraded lines unchanged.
constexpr int32_t kRecutRounds = 2;

}  // namespace

// Walks groups, lines and nodes and cuts in place. New pieces are inserted before the current
// node, so the loop's step to the next node does not meet them; they are judged again only in the
// rounds inside. The return value is 1 even when nothing was cut.
int32_t Cut_Connect_Char3(_OCRENGINE* engine, const _BITMAPPTR* /*image*/, _BLIST_GRR& list, int32_t /*mode*/,
                          bool italic, uint16_t /*majorWidth*/, const uint16_t* valid, int16_t flags,
                          bool wideCharacters) {
  if (engine == nullptr) return 0;
  const bool keepFairMAndW = Steps().cutting.keepFairMAndW;
  for (_BNODE* group = list.GetHead(); group != nullptr; group = group->next) {
    for (_BNODE* line = group->child; line != nullptr; line = line->next) {
      uint16_t mw = 0, mh = 0;
      GetMajorSize_grr(line, mw, mh);
      // Guards against a line of narrow letters: a major width of 14 at height 30 is raised to 20,
      // so the margins and width tests do not become too small.
      mw = std::max<uint16_t>(mw, static_cast<uint16_t>(2 * mh / 3));
      const int64_t w = mw, h = mh;
      const tagSIZE major{static_cast<int32_t>(w), static_cast<int32_t>(h)};
      auto cuttable = [](const _BNODE* n) {
        return n->blank == 0 && n->recognized == 0 && n->image != nullptr && n->result.count != 0;
      };
      for (_BNODE* node = line->child; node != nullptr; node = node->next) {
        if (!cuttable(node) || !WantsFirstCut(node, w, h, keepFairMAndW)) continue;
        // The node stays sheared even if no cut follows, with the reading it had before.
        if (italic) OcrSlant_Removal_grr(node);
        _BNODE* before = node->prev;
        if (OcrFindCutPoint3(engine, list, node, major, valid, flags, wideCharacters) == 0) continue;
        // The pieces now lie between before and node (the node keeps the
        // rightmost one); each round judges the wide ones again, left to
        // right. This goes beyond the first pass's one visit per node.
        for (int32_t round = 0; round < kRecutRounds; ++round) {
          // Looked up in each round, because the previous cuts have put new nodes after before, or
          // at the head of the line when before is null.
          _BNODE* first = before != nullptr ? before->next : line->child;
          _BNODE* const last = node;
          bool again = false;
          for (_BNODE* piece = first; piece != nullptr;) {
            // Taken before the cut. A piece that is cut keeps its right part and gets new nodes on
            // its left, so those wait for the next round and the walk ends at the original node.
            _BNODE* const following = piece == last ? nullptr : piece->next;
            // At a major width of 20 only pieces at least 30 wide are judged again.
            if (cuttable(piece) && 2 * static_cast<int64_t>(BoxWidth(piece->box)) >= 3 * w &&
                WantsFirstCut(piece, w, h, keepFairMAndW) &&
                OcrFindCutPoint3(engine, list, piece, major, valid, flags, wideCharacters) != 0) {
              again = true;
            }
            piece = following;
          }
          if (!again) break;
        }
      }
    }
  }
  return 1;
}

// The second pass splits a node in two at most once, as the node keeps the right half and the loop
// moves on. The decision rests on the first score, weighted by layout and dictionary, and not on
// NodeCost.
int32_t CutTwoConnectChar(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, uint16_t majorWidth,
                          uint16_t majorHeight, bool italic, const uint16_t* valid, int16_t flags,
                          const uint8_t* /*charSetAttr*/) {
  if (engine == nullptr || line == nullptr) return 0;
  const int64_t w = majorWidth, h = majorHeight;
  int32_t any = 0;
  bool found = false;
  int32_t letters = 0;
  _BNODE* wordAfter = line->child;
  bool wordTaken = false;
  for (_BNODE* node = line->child; node != nullptr; node = node->next) {
    // The word is fetched once at its start and the answer kept for all its nodes, until the loop
    // reaches the node after the word.
    if (!wordTaken || node == wordAfter) {
      char word[64] = {};
      _BNODE* first = nullptr;
      bool cutShort = false;
      GetWord_grr(node, first, wordAfter, word, italic, &cutShort);
      found = word[0] != 0 && !cutShort && WordSearch_grr(word, 0) >= 0;
      letters = static_cast<int32_t>(std::strlen(word));
      wordTaken = true;
    }
    if (node->blank != 0 || node->image == nullptr || node->result.count == 0) continue;
    const int64_t s0 = node->result.scores[0];
    // Well-read nodes are left alone: any with a score up to 1000, and up to 2300 if already
    // marked as recognized.
    if ((node->recognized != 0 && s0 <= 2300) || s0 <= 1000) continue;
    int64_t score = s0;
    // Layout level 1 makes the score a fifth worse, so 1500 counts as 1800 and the node is cut
    // more readily.
    if (node->layoutLevel == 1) score = 12 * s0 / 10;
    const uint16_t code = TopCode(node);
    const bool symbol = CategoryOf(TopClass(node)) == 16;
    const bool westernModes = Steps().cutting.westernModes;
    // Membership in a known word speaks for the reading. A score of 1800 counts as 1500, or as
    // 1200 in a word of more than five letters in the western modes.
    if (found && !symbol) score = westernModes && letters > 5 ? score * 2 / 3 : score * 5 / 6;
    const int64_t wn = BoxWidth(node->box), hn = BoxHeight(node->box);
    int64_t limit = node->lexicalMark != 0 ? 1900 : 1800;
    const SCutPolicy& policy = Steps().cutting;
    bool named = false;
    for (int32_t i = 0; i < policy.limitCount && !named; ++i) {
      const SCutLimit& row = policy.limits[i];
      // The first fitting row decides. widerThan is in tenths of the major height, so 15 asks for
      // more than one and a half heights, and 0 takes any width.
      if (InCodeList(row.codes, 6, code) && (row.widerThan == 0 || 10 * wn > row.widerThan * h)) {
        limit = row.limit;
        named = true;
      }
    }
    if (!named && policy.wideNodeLimit && 10 * wn > 15 * hn && (LayoutOfClass(TopClass(node)) & 0x20) == 0) {
      limit = 1700;
    }
    bool cut = (3 * wn > 5 * h && score > 1600) || 2 * wn > 5 * h;
    if (!cut) {
      const int64_t s1 = node->result.count >= 2 ? node->result.scores[1] : 0;
      // A node with a single candidate is skipped as well, since the tests below compare the first
      // two scores.
      const bool skip = 2 * wn < w || wn < 3 * MinGap(node) || (node->layoutAttr & 0x70) != 0 ||
                        node->result.count == 1 || score < limit;
      if (!skip) {
        if (code == 0x26) {
          cut = score > 2500 || (score > 2100 && node->result.count >= 2 && 10 * s1 < 11 * s0);
        } else if (code == 0x68 || code == 0x62) {
          // These letters are cut only when the runner-up is close, and outside a known word a
          // wider band of a fifth is enough. The raw first score is compared here, not the
          // weighted one.
          cut = 10 * s1 < 11 * s0 || (!found && 10 * s1 < 12 * s0);
        } else if (code == 0xDE && Steps().rules.greekLetterRules) {  // omega with tonos
          cut = score > 2500 || (node->result.count >= 2 && 10 * s1 < 12 * s0);
        } else {
          cut = true;
        }
      }
    }
    if (!cut) continue;
    uint16_t* contour = nullptr;
    uint16_t* projection = Profiles(node, contour);
    if (projection == nullptr) return 0;
    // The mode sets the margin, the limits and the bar in OcrFindOneCutPoint1. Mode 4 below is
    // treated there like 3, except for refusal rows tied to one mode.
    uint8_t mode = !found && (code == 0x68 || code == 0x62) ? 1 : code == 0x26 ? 2 : 3;
    // The Western European modes: 4 for the nodes of an unknown word and
    // for symbols outside a found word.
    if (westernModes && mode == 3 && !found) mode = 4;
    // The weighted score becomes the cost the pieces must beat, so a node in a known word is
    // harder to split. The cap keeps a raised score from wrapping in 16 bits.
    const auto nodeCost = static_cast<uint16_t>(std::min<int64_t>(score, 0xFFFF));
    if (OcrFindOneCutPoint1(engine, list, node, tagSIZE{static_cast<int32_t>(w), static_cast<int32_t>(h)},
                            projection, contour, nodeCost, mode, valid, flags) != 0) {
      any = 1;
    }
    std::free(projection);
  }
  return any;
}
