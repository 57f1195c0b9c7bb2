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
