#pragma once

// Joining of broken characters: the true gap of two neighbours, the word of
// a line with a joined character put in, and the dictionary merge pass.

#include "ocr/alpharec/steps.h"

#include <cstdint>

// Smallest column gap between a's right outline and b's left outline over
// rows within n / 15 + 1 of each other (n: the line's top row); sameRowGap
// the same over equal rows. 2n when nothing could be compared.
int32_t TrueGapOfTwo_grr(const _BNODE* a, const _BNODE* b, int16_t n, int16_t& sameRowGap);
int32_t GetWordWithinSymbol_grr(_BNODE* node, _BNODE*& first, _BNODE*& after, char* word);
// word needs room for 22 bytes.
void GetBrokenLocate_grr(const _BNODE* node, char* word, int32_t& position, int32_t& length, bool skipNext);
int32_t DictBrokenCheck_grr(const _BNODE* a, const _BNODE* b, const _BNODE* c, const _RECOGRESULT& merged,
                            int16_t sameRowGap, uint16_t limit);
// Whether two pieces read scoreA and scoreB join into a letter that reads
// clearly better (below 1600 and nine tenths of the better piece): a letter
// broken by a worn stroke, joined by both merge passes of the builds that
// set ruleMerge.joinClearLetters whether or not its word is found.
bool JoinsIntoClearLetter(const _RECOGRESULT& joined, int32_t scoreA, int32_t scoreB);

// What the rule merge decides a pair a, b on once the joined images are
// recognised: the pieces' top codes N and X and costs, the top codes and
// costs of a + b (M, cost1), b + c (M2, cost2) and a + b + c (M3, cost3; c
// null and the costs 65535 when three pieces were not tried), the pair's
// true gap, box gap, same-row gap and height span, and the line's major
// sizes. next is b's next node when it is a character (null otherwise).
struct SRuleMergeCase {
  const _BNODE* a = nullptr;
  const _BNODE* b = nullptr;
  const _BNODE* c = nullptr;
  const _BNODE* next = nullptr;
  uint16_t N = 0, X = 0, M = 0, M2 = 0, M3 = 0;
  int32_t gap = 0, gapX = 0, same = 0, spanH = 0, wb = 0, hb = 0;
  int32_t costA = 0, costB = 0, costC = 0, cost1 = 0, cost2 = 65535, cost3 = 65535;
  int32_t W = 0, H = 0;
  int32_t twoHeight = 0, threeWidth = 0;
  bool quote = false;  // a quote pair of the Latin builds
};

enum : int32_t { kRuleMergeNone = 0, kRuleMergeTwo = 2, kRuleMergeThree = 3 };

// The rule merge's decision on one pair: no merge, a + b, or a + b + c.
// toDoubleQuote is set when the Latin builds' two apostrophes become '"'.
int32_t DecideRuleMerge(const SRuleMergeCase& k, bool& toDoubleQuote);
