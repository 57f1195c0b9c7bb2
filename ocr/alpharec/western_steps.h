#pragma once

// The Western European build's forms of the engine's steps: its own rules of
// the lexical pass, the case pass over dictionary words and capital accented
// letters, and the raised Italian ordinals on the coded line.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// The build's rules for one character: 1 handled, -1 left to the engine's
// rules, 0 the line fails (the cut-out of an O with two dots could not be
// read again).
int32_t CaseByCaseWestern(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, uint8_t expected, uint16_t layout,
                          uint16_t prevCat, uint16_t nextCat, uint16_t majorHeight, uint16_t majorWidth, bool italic,
                          bool secondPass, const uint16_t* valid, const _BITMAPPTR* image);
// The case of the letters of each dictionary word of four letters or more
// made one, then capital accented letters inside small-letter words.
void CheckUpperOrLowerWestern(_BNODE* line, _BLIST_GRR& list, bool slash);
// In an Italian line a small raised a or o is the feminine or masculine
// ordinal sign (codes 0xAA, 0xBA). Runs on codes.
void RaisedOrdinalsWestern(_OCRENGINE* engine, _BNODE* line);
