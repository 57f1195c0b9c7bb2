// Joining of broken characters by the dictionary: the true gap between two
// facing ink outlines, the word of a line with a merged character put in,
// and the pass that joins two pieces of a word that is not in the
// dictionary when the word with the joined character is.
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Room of the word buffers; a build may take fewer letters of a word.
constexpr int32_t kWordLetters = 21;

// The clamp keeps the build's limit between 1 and 21, so a full word and its terminator fit the
// 23-byte buffers of the callers below.
int32_t WordLetters() { return std::clamp(LaterStepParams().wordLetters, 1, kWordLetters); }

// The test for an empty result comes before TopClass, so a node without candidates ends a word and
// its top class is not asked for.
bool IsBoundary(const _BNODE* n) {
  return n->blank != 0 || n->result.count == 0 || RuleOf(kRuleWordNonExistSymbol, TopClass(n)) != 0;
}

// A code folded as the build's line words are: A-Z, and in the Latin-1
// builds also the capitals 0xC0-0xDE.
char FoldedLetter(uint16_t code) {
  const auto c = static_cast<uint8_t>(code & 0xFF);
  if (AlphaBuild().words.fold == EWordFold::kLatin1) return static_cast<char>(LineWordFold(c));
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

char Letter(const _BNODE* n) { return FoldedLetter(TopCode(n)); }

char LetterOfClass(uint16_t cls) { return FoldedLetter(CodeOfClass(cls)); }

}  // namespace

// Both outlines are stored by absolute row, so boxes of different height and position compare
// directly. A row left at 0 counts as not covered in the windowed gap. Without images, or when the
// arrays can't be allocated, both gaps stay at 2n.
int32_t TrueGapOfTwo_grr(const _BNODE* a, const _BNODE* b, int16_t n, int16_t& sameRowGap) {
  const int32_t size = 2 * std::max<int32_t>(n, 0);
  sameRowGap = static_cast<int16_t>(size);
  int32_t gap = size;
  if (size == 0 || a->image == nullptr || b->image == nullptr) return gap;
  std::vector<int32_t> right, left;
  try {
    right.assign(static_cast<size_t>(size), 0);
    left.assign(static_cast<size_t>(size), 0);
  } catch (...) {
    return gap;
  }
  // Outlines by absolute row; rows outside 0 .. size - 1 are left out.
  const int32_t aw = BoxWidth(a->box), ah = BoxHeight(a->box);
  for (int32_t y = 0; y < ah; ++y) {
    const int32_t row = a->box.bottom + y;
    if (row < 0 || row >= size) continue;
    // A row of the box without ink counts as ending one column before the box, which makes its gap
    // wider, not narrower.
    int32_t v = a->box.left - 1;
    for (int32_t x = aw - 1; x >= 0; --x) {
      if (a->image[y * aw + x] == 0) {
        v = a->box.left + x;
        break;
      }
    }
    right[static_cast<size_t>(row)] = v;
  }
  const int32_t bw = BoxWidth(b->box), bh = BoxHeight(b->box);
  for (int32_t y = 0; y < bh; ++y) {
    const int32_t row = b->box.bottom + y;
    if (row < 0 || row >= size) continue;
    int32_t v = b->box.right + 1;
    for (int32_t x = 0; x < bw; ++x) {
      if (b->image[y * bw + x] == 0) {
        v = b->box.left + x;
        break;
      }
    }
    left[static_cast<size_t>(row)] = v;
  }
  // For n = 40 the window is 40 / 15 + 1 = 3 rows up and down, so strokes that face each other at
  // a slant are still compared.
  const int32_t k = n / 15 + 1;
  for (int32_t r = 0; r < n && r < size; ++r) {
    const int32_t lb = left[static_cast<size_t>(r)];
    if (lb == 0) continue;
    sameRowGap = static_cast<int16_t>(std::min<int32_t>(sameRowGap, lb - right[static_cast<size_t>(r)] - 1));
    for (int32_t r2 = std::max(0, r - k); r2 <= r + k && r2 < size; ++r2) {
      const int32_t ra = right[static_cast<size_t>(r2)];
      if (ra == 0) continue;
      // The gap counts the blank columns between: ink ending at column 10 and starting at 14 gives
      // 3, touching pieces give 0, overlapping ones a negative number.
      gap = std::min(gap, lb - ra - 1);
    }
  }
  return gap;
}

// Reads forward only, so the word is whole only when node stands at or before its start. Letters
// past the limit are dropped, but the walk goes on to the boundary, so after is right for long
// words too. It is null when the word runs to the end of the line.
int32_t GetWordWithinSymbol_grr(_BNODE* node, _BNODE*& first, _BNODE*& after, char* word) {
  first = nullptr;
  after = nullptr;
  word[0] = 0;
  _BNODE* n = node;
  while (n != nullptr && IsBoundary(n)) n = n->next;
  if (n == nullptr) return 1;
  first = n;
  int32_t length = 0;
  for (; n != nullptr && !IsBoundary(n); n = n->next) {
    if (length < WordLetters()) word[length++] = Letter(n);
  }
  word[length] = 0;
  after = n != nullptr ? n->next : nullptr;
  return 1;
}

// Leaves out node's own letter and, with skipNext, the next one too, so the last piece's letter
// sits at position for the caller to overwrite. With the pieces c and l after "wor", word is
// "worl" and position 3; writing d there gives "word".
void GetBrokenLocate_grr(const _BNODE* node, char* word, int32_t& position, int32_t& length, bool skipNext) {
  const _BNODE* start = node;
  while (start->prev != nullptr && !IsBoundary(start->prev)) start = start->prev;
  length = 0;
  position = 0;
  const _BNODE* skip = skipNext ? node->next : nullptr;
  const int32_t letters = WordLetters();
  for (const _BNODE* p = start; p != nullptr && length < letters; p = p->next) {
    if (p == node) {
      position = length;
      continue;
    }
    if (p == skip) continue;
    if (IsBoundary(p)) break;
    word[length++] = Letter(p);
  }
  word[length] = 0;
}

int32_t DictBrokenCheck_grr(const _BNODE* a, const _BNODE* b, const _BNODE* c, const _RECOGRESULT& merged,
                            int16_t sameRowGap, uint16_t limit) {
  if (merged.count == 0) return 0;
  char word[kWordLetters + 2] = {};
  int32_t pos = 0, len = 0;
  GetBrokenLocate_grr(a, word, pos, len, c != nullptr);
  const char m = LetterOfClass(merged.classes[0]);
  if (pos >= len) {
    // The second piece ends the word: the joined letter is its last.
    if (!Steps().ruleMerge.appendJoinAtWordEnd || pos > kWordLetters) return 0;
    // pos is at most 21 here, so the terminator lands at most on index 22, the last byte of the
    // buffer.
    len = pos + 1;
    word[len] = 0;
  }
  word[pos] = m;
  const int64_t d = merged.distances[0];
  const int64_t sa = TopScore(a), sb = TopScore(b);
  int64_t lim = limit;
  // With the dictionary pass's limit of 2600, a word of 11 or more letters accepts costs below
  // 2900.
  if (len >= 11) lim += 300;
  bool plausible = true;
  // A join that reads the same as one of its pieces may have added nothing but noise, so its cost
  // is held against that piece. For a piece at 1000, the join may cost up to 1250 when the
  // same-row gap is at most 1, and up to 1000 when it is wider.
  if (m == Letter(a) && (4 * d > 5 * sa || (d > sa && sameRowGap > 1))) plausible = false;
  if (m == Letter(b) && (4 * d > 5 * sb || (d > sb && sameRowGap > 1))) plausible = false;
  if ((CategoryOf(TopClass(a)) == 16 || CategoryOf(TopClass(b)) == 16) && sameRowGap > 3) plausible = false;
  // The plausibility tests bind only two-piece joins; with a third piece c, the length, the
  // dictionary and the cost decide alone.
  return len > 2 && WordSearch_grr(word, 0) >= 0 && d < lim && (c != nullptr || plausible) ? 1 : 0;
}

bool JoinsIntoClearLetter(const _RECOGRESULT& joined, int32_t scoreA, int32_t scoreB) {
  if (!Steps().ruleMerge.joinClearLetters || joined.count == 0) return false;
  const int32_t d = joined.distances[0];
  // Pieces at 1500 and 1700 need a join below 1350; for two pieces at 2000 the fixed bound of 1600
  // decides instead of 1800.
  return d < 1600 && 10 * d < 9 * std::min(scoreA, scoreB) && (CharSetAttr()[joined.classes[0]] & 1) != 0;
}

// Walks the line pair by pair and edits it in place: a join turns node into the joined character
// and gives next back to the list. Returns 0 as soon as an image can't be merged or recognised;
// joins made before that stay.
int32_t MergeBrokenByDict(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const _BITMAPPTR* /*image*/,
                          uint16_t majorWidth, uint16_t majorHeight, bool italic, const uint16_t* valid,
                          int16_t flags) {
  if (engine == nullptr || line == nullptr) return 1;
  char word[kWordLetters + 2] = {};
  _BNODE* wordAfter = nullptr;
  bool haveWord = false, found = false;
  int32_t length = 0;
  _BNODE* node = line->child;
  while (node != nullptr) {
    _BNODE* next = node->next;
    if (next == nullptr) return 1;
    if (node->blank != 0) {
      node = next;
      haveWord = false;
      continue;
    }
    if (next->blank != 0) {
      node = next->next;
      haveWord = false;
      continue;
    }
    // The word is looked up once and kept for all its pairs. After a join, word and length still
    // hold the old reading, while DictBrokenCheck_grr builds its own word from the nodes.
    if (!haveWord || node == wordAfter) {
      _BNODE* first = nullptr;
      GetWordWithinSymbol_grr(node, first, wordAfter, word);
      length = static_cast<int32_t>(std::strlen(word));
      found = length >= 2 && length <= Steps().ruleMerge.wordLimit && WordSearch_grr(word, 0) >= 0;
      haveWord = true;
    }
    if (found || IsBoundary(node) || IsBoundary(next) || node->image == nullptr || next->image == nullptr) {
      node = next;
      continue;
    }
    int16_t same = 0;
    TrueGapOfTwo_grr(node, next, line->box.top, same);
    // The pair must be narrower together than the major height: columns 10 to 41 make 32, which is
    // refused at a height of 32.
    if (length < 3 || length > Steps().ruleMerge.wordLimit ||
        std::abs(next->box.right - node->box.left) + 1 >= majorHeight) {
      node = next;
      continue;
    }
    MYRECT box{};
    uint8_t* merged = MergeTwoImg_grr(box, node->box, next->box, node->image, next->image);
    _RECOGRESULT r{};
    if (merged == nullptr || OCR_Char2_grr(engine, merged, box, r, majorWidth, majorHeight, valid, flags) == 0 ||
        r.count == 0) {
      std::free(merged);
      return 0;
    }
    const uint16_t layout = DetermineLayoutAttr_grr(box, node->prev, next->next, engine->refLines, engine->majorWidth,
                                                    engine->majorHeight, italic);
    // The number count holds back only the dictionary's join; a clearly better letter is joined
    // regardless.
    const bool join = (GetNumberCount_grr(word) <= 1 && DictBrokenCheck_grr(node, next, nullptr, r, same, 2600) != 0) ||
                      JoinsIntoClearLetter(r, TopScore(node), TopScore(next));
    if (DecisionTraceOn()) {
      TraceDecision("dict-merge\t%02x\t%02x\tsame=%d\tM=%02x dist=%d\t%s\tx=%d-%d,%d-%d", TopCode(node),
                    TopCode(next), same, CodeOfClass(r.classes[0]), r.distances[0], join ? "two" : "none",
                    node->box.left, node->box.right, next->box.left, next->box.right);
    }
    if (!join) {
      std::free(merged);
      node = next;
      continue;
    }
    // From here node owns merged, so this path must not free it.
    std::free(node->image);
    node->image = merged;
    node->box = box;
    node->result.count = r.count;
    for (int32_t i = 0; i < kMaxCandidates; ++i) {
      node->result.codes[i] = r.classes[i];
      node->result.scores[i] = i < r.count ? r.distances[i] : 0;
      node->result.second[i] = 0;
    }
    // A join accepted at 2500 is stored as 2300; lower costs stay as they are.
    node->result.scores[0] = std::min<uint16_t>(node->result.scores[0], 2300);
    node->recogValue = r.flag;
    node->mergedInside = node->mergedInside != 0 || next->mergedInside != 0 ? 1 : 0;
    node->recognized = 1;
    node->layoutAttr = layout;
    node->layoutLevel = layout != 0 ? 128 : 0;
    node->pixelCount = CountInk(node->image, BoxWidth(box), BoxHeight(box));
    // Must run before next is returned, or wordAfter could be left pointing at a node no longer in
    // the line.
    if (wordAfter == next) wordAfter = next->next;
    list.ReturnCharacter(next);
    // Moves past the joined node, so this pass does not try it as the left piece of another join.
    node = node->next;
  }
  return 1;
}
