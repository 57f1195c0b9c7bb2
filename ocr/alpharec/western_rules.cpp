// The Western European build's own rules: the lexical pass's rules for O
// with two dots over it, 9 between letters, 5 or 3, E with circumflex or
// acute, zero beside a full stop and i or j; the case of dictionary words;
// the raised Italian ordinals.
#include "ocr/alpharec/western_steps.h"

#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/rotation.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Blank(const _BNODE* n) { return n == nullptr || n->blank != 0 || n->result.count == 0; }
uint16_t CodeOf(const _BNODE* n) { return Blank(n) ? 0 : TopCode(n); }
bool LetterKind(uint16_t kind) { return (kind & 1) != 0; }

// Moves the candidate of a code to the head when ratio x best > 10 x its
// distance (ratio 0: whatever the distances).
bool PromoteCode(_RESULT* r, uint16_t code, uint32_t ratio) {
  const int32_t i = CandidatePosition(r, ClassOfCode(code));
  if (i < 0) return false;
  if (ratio != 0 && ratio * r->scores[0] <= 10u * r->scores[i]) return false;
  MoveToHead_grr(r, static_cast<uint16_t>(i));
  return true;
}

// The position of a code among the first `within` candidates (from 1), -1.
int32_t AmongFirst(const _RESULT* r, uint16_t code, int32_t within) {
  const int32_t i = CandidatePosition(r, ClassOfCode(code));
  return i >= 0 && i < within ? i : -1;
}

bool IsDotMark(const _BNODE* n) {
  const uint16_t c = CodeOf(n);
  return c == '\'' || c == '.';
}

bool Over(const _BNODE* mark, const _BNODE* body) {
  return mark->box.left >= body->box.left && mark->box.right <= body->box.right && mark->box.bottom >= body->box.top;
}

// O or o with two dots over it, read again as one character from the line
// image: Ö or ö when that reading says so. 0 when it could not be read.
int32_t TwoDotsOverO(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, const _BITMAPPTR* image, bool& applied) {
  applied = false;
  _BNODE* a = node->next;
  _BNODE* b = a != nullptr ? a->next : nullptr;
  if (Blank(a) || Blank(b) || !IsDotMark(a) || !IsDotMark(b) || !Over(a, node) || !Over(b, node)) return 1;
  if (image == nullptr || engine == nullptr) return 1;
  int32_t width = 0, height = 0;
  if (!ImageSize(*image, &width, &height)) return 1;
  MYRECT joined = node->box;
  for (const _BNODE* m : {a, b}) {
    joined.left = std::min(joined.left, m->box.left);
    joined.right = std::max(joined.right, m->box.right);
    joined.top = std::max(joined.top, m->box.top);
    joined.bottom = std::min(joined.bottom, m->box.bottom);
  }
  MYRECT cut = joined;
  cut.left = static_cast<int16_t>(std::max<int32_t>(cut.left, 0));
  cut.bottom = static_cast<int16_t>(std::max<int32_t>(cut.bottom, 0));
  cut.right = static_cast<int16_t>(std::min<int32_t>(cut.right, width - 1));
  cut.top = static_cast<int16_t>(std::min<int32_t>(cut.top, height - 1));
  if (cut.left > cut.right || cut.bottom > cut.top) return 1;
  _BITMAPPTR piece{};
  if (RotateImage_neu(*image, cut, 0, piece) == 0) return 0;
  uint8_t out[256] = {};
  const int32_t read = EngineGetWholeCharResult(piece, out, 0, 7, engine->country);
  FreeImageBlock(piece);
  if (read == 0) return 0;
  if (out[0] == 0 || (out[1] != 0xD6 && out[1] != 0xF6)) return 1;
  // The node takes the joined box and image; the marks go.
  MYRECT box{};
  uint8_t* first = MergeTwoImg_grr(box, node->box, a->box, node->image, a->image);
  if (first == nullptr) return 1;
  MYRECT whole{};
  uint8_t* all = MergeTwoImg_grr(whole, box, b->box, first, b->image);
  std::free(first);
  if (all == nullptr) return 1;
  std::free(node->image);
  node->image = all;
  node->box = whole;
  node->pixelCount = CountInk(all, BoxWidth(whole), BoxHeight(whole));
  BringClassToHead(&node->result, ClassOfCode(CodeOf(node) == 'O' ? 0xD6 : 0xF6), false);
  list.ReturnCharacter(a);
  list.ReturnCharacter(b);
  applied = true;
  return 1;
}

// A 5 whose top is not that of a 5 (no bar to the left at the top, no step
// on the right) reads 3.
void FiveOrThree(_BNODE* node) {
  _RESULT* r = &node->result;
  const int32_t i = AmongFirst(r, '3', 3);
  if (r->scores[0] <= 2100 || i < 0 || r->scores[i] > 3299 || 49u * r->scores[0] <= 40u * r->scores[i]) return;
  if (node->image == nullptr) return;
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  std::vector<int32_t> left(static_cast<size_t>(h), w), right(static_cast<size_t>(h), w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = node->image + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == 0) {
        left[static_cast<size_t>(y)] = x;
        break;
      }
    }
    for (int32_t x = w - 1; x >= 0; --x) {
      if (row[x] == 0) {
        right[static_cast<size_t>(y)] = w - 1 - x;
        break;
      }
    }
  }
  // Rows are stored bottom up: the top third is the last rows.
  int64_t sum = 0;
  for (int32_t y = h - h / 3; y < h; ++y) sum += left[static_cast<size_t>(y)];
  if (8 * sum < 17 * static_cast<int64_t>(w)) return;
  for (int32_t y = std::max(h - h / 4, 3); y < h; ++y) {
    if (5 * (right[static_cast<size_t>(y - 3)] - right[static_cast<size_t>(y - 1)]) > 2 * w) return;
  }
  MoveToHead_grr(r, static_cast<uint16_t>(i));
}

// Whether an over-wide W, w, M or m with one cut column stays whole: its
// halves read as the letter's own strokes (v v for W, N and a stroke for M,
// n and n or 7 for m) and neither fits its place well.
bool WideLetterStaysWhole(_OCRENGINE* engine, _BNODE* node, uint16_t majorWidth, uint16_t majorHeight,
                          const uint16_t* valid) {
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  std::vector<int32_t> cuts(static_cast<size_t>(w) + 1, 0);
  if (WideLetterCuts(node->image, w, h, majorWidth, cuts.data()) != 1) return false;
  SCutPiece left, right;
  if (!EvaluatePiece(engine, node, 0, cuts[0], node->prev, node->next, majorWidth, majorHeight, valid, 7, left) ||
      !EvaluatePiece(engine, node, cuts[0] + 1, w - 1, node->prev, node->next, majorWidth, majorHeight, valid, 7,
                     right)) {
    return false;
  }
  auto reads = [](const SCutPiece& p, const char* codes) {
    const uint16_t c = p.Code();
    return c != 0 && std::strchr(codes, static_cast<char>(c)) != nullptr;
  };
  switch (CodeOf(node)) {
    case 'W':
    case 'w':
      return node->result.scores[0] < 3500 && reads(left, "vVuU") && reads(right, "vVuU") && left.cost > 2300 &&
             right.cost > 2300;
    case 'M':
      return reads(left, "N") && reads(right, "lI1|") && right.cost > 1900 && left.cost > 2300;
    default:
      return reads(left, "n") && reads(right, "n7") && right.cost > 1900 && left.cost > 2300;
  }
}

}  // namespace

int32_t CaseByCaseWestern(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, uint8_t /*expected*/, uint16_t layout,
                          uint16_t prevCat, uint16_t nextCat, uint16_t majorHeight, uint16_t majorWidth,
                          bool /*italic*/, bool secondPass, const uint16_t* valid, const _BITMAPPTR* image) {
  if (node == nullptr || Blank(node)) return -1;
  _RESULT* r = &node->result;
  const _BNODE* prev = node->prev;
  const _BNODE* next = node->next;
  switch (CodeOf(node)) {
    case '0':
      if (prevCat == 0 && nextCat == 0 && (CodeOf(prev) == '.' || CodeOf(next) == '.')) PromoteCode(r, 'O', 0);
      return 1;
    case 'O':
    case 'o': {
      bool applied = false;
      return TwoDotsOverO(engine, list, node, image, applied);
    }
    case 'i':
      if ((layout & 0x0008) != 0) PromoteCode(r, 'j', 15);
      return 1;
    case '9': {
      const int32_t g = AmongFirst(r, 'g', 3);
      if (LetterKind(prevCat) && LetterKind(nextCat) && g >= 0 && r->scores[g] <= 2500 &&
          11u * r->scores[0] >= 7u * r->scores[g]) {
        MoveToHead_grr(r, static_cast<uint16_t>(g));
      }
      return 1;
    }
    case '5':
      FiveOrThree(node);
      return 1;
    case 'W':
    case 'w':
    case 'M':
    case 'm': {
      // The engine splits an over-wide one on the second pass, unless its
      // one cut gives the letter's own strokes.
      const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
      const uint32_t d0 = r->scores[0];
      const bool wide = d0 >= 2701 && ((d0 >= 3101 && 2 * w > 3 * h) || 5 * w > 9 * h);
      if (!secondPass || !wide || node->image == nullptr || engine == nullptr) return -1;
      return WideLetterStaysWhole(engine, node, majorWidth, majorHeight, valid) ? 1 : -1;
    }
    case 0xCA:
    case 0xEA: {
      const int32_t i = CandidatePosition(r, ClassOfCode(CodeOf(node) == 0xCA ? 0xC9 : 0xE9));
      if (prev != nullptr && next != nullptr && i >= 0 && 12u * r->scores[0] >= 10u * r->scores[i]) {
        MoveToHead_grr(r, static_cast<uint16_t>(i));
      }
      return 1;
    }
    // O and o with an acute accent in a numeric context (read 6) are the
    // engine's rule, shared with the Eastern build, under this build's
    // policy row.
    default:
      return -1;
  }
}

void CheckUpperOrLowerWestern(_BNODE* line, _BLIST_GRR& /*list*/, bool slash) {
  if (line == nullptr) return;
  const int32_t asciiLetters = 52;
  const uint16_t sharpS = ClassOfCode(0xDF), yDiaeresis = ClassOfCode(0xFF);
  // The twin of the other case: 26 classes apart for ASCII letters, 31 for
  // the accented ones; -1 for a class without one.
  auto twin = [&](uint16_t cls, bool toLower) -> int32_t {
    const uint8_t kind = CategoryOf(cls);
    if (cls == sharpS || cls == yDiaeresis || !LetterKind(kind)) return -1;
    if (toLower != (kind == 5)) return -1;
    // Small ASCII letters come before the capitals, capital accented letters
    // before the small ones.
    const int32_t step = cls < asciiLetters ? -26 : 31;
    const int32_t other = toLower ? cls + step : cls - step;
    return other >= 0 && other < AlphaBuild().classCount ? other : -1;
  };
  char word[64];
  for (_BNODE* from = line->child; from != nullptr;) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(from, first, after, word, slash);
    if (first == nullptr) break;
    from = after;
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    if (length < 4 || std::strcmp(word, "gmbh") == 0 || WordSearch_grr(word, 0) != 1) continue;
    int32_t upper = 0, lower = 0, at = 0;
    for (_BNODE* c = first; c != nullptr && at < length; c = c->next, ++at) {
      if (at == 0 || Blank(c)) continue;
      const uint8_t kind = CategoryOf(TopClass(c));
      upper += kind == 5;
      lower += kind == 3;
    }
    if (upper == lower) continue;
    const bool toLower = upper < lower;
    at = 0;
    for (_BNODE* c = first; c != nullptr && at < length; c = c->next, ++at) {
      if (Blank(c) || (toLower && at == 0)) continue;
      const int32_t other = twin(TopClass(c), toLower);
      if (other >= 0) BringClassToHead(&c->result, static_cast<uint16_t>(other), false);
    }
  }
  // Capital accented letters inside small-letter words.
  static constexpr uint16_t kAccented[] = {0xC7, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6};
  auto kindOf = [](const _BNODE* n) -> uint8_t { return Blank(n) ? 0 : CategoryOf(TopClass(n)); };
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    if (Blank(c) || std::find(std::begin(kAccented), std::end(kAccented), CodeOf(c)) == std::end(kAccented)) continue;
    _RESULT* r = &c->result;
    const int32_t i = CandidatePosition(r, static_cast<uint16_t>(TopClass(c) + 31));
    if (i < 0 || 10u * r->scores[i] > 13u * r->scores[0] || Blank(c->prev)) continue;
    const _BNODE* n = c->next;
    const _BNODE* n2 = n != nullptr ? n->next : nullptr;
    const uint8_t p = kindOf(c->prev), nk = kindOf(n);
    const bool take = (!Blank(n) && p == 3 && nk == 3) ||
                      (p == 5 && nk == 3 && n2 != nullptr && (Blank(n2) || kindOf(n2) == 3)) ||
                      (Blank(n) && p == 3);
    if (take) MoveToHead_grr(r, static_cast<uint16_t>(i));
  }
}

void RaisedOrdinalsWestern(_OCRENGINE* engine, _BNODE* line) {
  if (engine == nullptr || line == nullptr || engine->country != 5) return;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    if (Blank(c) || (c->layoutAttr & 0x0080) == 0 || (c->layoutAttr & 0x0030) == 0) continue;
    const uint16_t code = c->result.codes[0];
    if (code != 'a' && code != 'o') continue;
    // The sign takes the last candidate's place at the head.
    _RESULT* r = &c->result;
    const int32_t last = std::min<int32_t>(r->count, kMaxCandidates) - 1;
    r->codes[last] = code == 'a' ? 0xAA : 0xBA;
    r->scores[last] = 1;
    MoveToHead_grr(r, static_cast<uint16_t>(last));
  }
}
