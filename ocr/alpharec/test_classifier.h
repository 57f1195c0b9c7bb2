#pragma once

// A classifier for tests: while set, every character image the engine
// recognizes is answered by the function instead of the template match, so
// that the steps after recognition can be driven with chosen candidates per
// box and without a model. Only tests set it; the libraries never do.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// Fills result (count, classes, distances, best first) for one image;
// returns the count, or -1 for a failed recognition.
using FTestClassifier = int32_t (*)(const CharInfo* info, _RECOGRESULT* result);
void SetTestClassifier(FTestClassifier classifier);
