/*
 * Turns an accented O that stands in a number into a '6' by moving that candidate to the head. The
 * tests run from cheap to costly: neighbours, score of the '6', context on both sides, and last
 * the row projection of the image. The candidates change only after all of them pass, so a refusal
 * leaves the result as it was.
 */
#include "ocr/alpharec/accented_o_rule.h"

#include "ocr/alpharec/postprocess.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

bool IsBlankNode(const _BNODE* n) { return n->blank != 0 || n->result.count == 0; }
bool LetterNode(const _BNODE* n) { return !IsBlankNode(n) && (CategoryOf(TopClass(n)) & 1) != 0; }

// The classes that stand for digits in a number: l o I O 0 1 Ó ó.
bool StandsForDigit(const _BNODE* n) {
  if (IsBlankNode(n)) return false;
  switch (TopCode(n)) {
    case 'l':
    case 'o':
    case 'I':
    case 'O':
    case '0':
    case '1':
    case 0xD3:
    case 0xF3:
      return true;
    default:
      return false;
  }
}

// The node beyond a neighbour ends the number: a space or no letter.
bool EndsNumber(const _BNODE* beyond) { return IsBlankNode(beyond) || !LetterNode(beyond); }

// Fails on a missing image, a size outside 1 to 32767 or a failed allocation, so a node that can't
// be measured keeps its O.
bool EveryRowInked(const _BNODE* node) {
  const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
  if (node->image == nullptr || w <= 0 || h <= 0 || w > INT16_MAX || h > INT16_MAX) return false;
  std::vector<uint16_t> rows;
  try {
    rows.assign(static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  HProjection_grr(node->image, static_cast<int16_t>(w), static_cast<int16_t>(h), rows.data());
  for (uint16_t r : rows) {
    if (r == 0) return false;
  }
  return true;
}

}  // namespace

bool AccentedOToSix(_BNODE* node, _RESULT* result, uint16_t before, uint16_t after, EAccentedOSix where) {
  if (where == EAccentedOSix::kOff || node == nullptr || result == nullptr || result->count == 0) return false;
  const _BNODE* prev = node->prev;
  const _BNODE* next = node->next;
  if (prev == nullptr || next == nullptr) return false;
  const int32_t six = CandidatePosition(result, ClassOfCode('6'));
  // Whole-number products keep the bound exact: with a head score of 100, a '6' at 130 passes and
  // one at 131 is refused.
  if (six < 0 || 10 * static_cast<uint32_t>(result->scores[six]) > 13 * static_cast<uint32_t>(result->scores[0])) {
    return false;
  }
  const _BNODE* beyondNext = next->next;
  const _BNODE* beyondPrev = prev->prev;
  // A missing node beyond next counts as an end only under kBeyondOptional; a missing one beyond
  // prev never does.
  const bool nextSideEnds = beyondNext != nullptr ? EndsNumber(beyondNext) : where == EAccentedOSix::kBeyondOptional;
  // The letter attributes 3 and 5 are odd, so the bit 0 tests refuse a letter on the open side.
  const bool numeric =
      (before == 8 && after == 8) ||
      ((after & 1) == 0 && (before == 8 || StandsForDigit(prev)) && nextSideEnds) ||
      ((before & 1) == 0 && (after == 8 || StandsForDigit(next)) && beyondPrev != nullptr && EndsNumber(beyondPrev));
  if (!numeric || !EveryRowInked(node)) return false;
  if (six > 0) MoveToHead_grr(result, static_cast<uint16_t>(six));
  return true;
}
