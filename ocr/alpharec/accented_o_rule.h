#pragma once

// The last rule of the Latin builds' per-character chain: an accented O read
// among digits is often a 6 whose open top the classifier took for an
// accent over an o.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// Moves '6' to the head of an Ó or ó node's candidates when the node stands
// in a number and its image has no empty row (an accent stands apart from
// its letter by at least one). before and after are the context attributes
// of the lexical pass (0 none, 3 small, 5 capital, 8 digit, 16 symbol).
// Both neighbours must exist; '6' must be a candidate within 13/10 of the
// head's distance. Returns whether it moved '6'.
bool AccentedOToSix(_BNODE* node, _RESULT* result, uint16_t before, uint16_t after, EAccentedOSix where);
