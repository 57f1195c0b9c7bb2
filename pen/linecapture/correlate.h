#pragma once

// Correlation of two frame nibble images: the number of coinciding black
// pixels n over the overlap of an offset, scored n x 65536 / (a + b) with a
// and b the black pixels of each image in the overlap (32768 for identical
// overlaps). Image A (the reference) is mirrored (nibble order reversed in
// each 32-bit word), image B is in natural order; for an offset (dx, dy)
// pixel (x, y) of B lies on pixel (x + dx, y + dy) of A.

#include <cstdint>

inline constexpr int32_t kNoCorrelation = static_cast<int32_t>(0xC0000000u);
inline constexpr int32_t kFullWindow = 48;  // offsets -24 .. 23 on each axis
inline constexpr int32_t kMinCoinciding = 5;

// Sets the geometry of the next searches: width in pixels (a multiple of 8), rows.
void Correlate_Init(uint32_t width, uint32_t rows);

// Best score over dx in [xmin, xmax], dy in [ymin, ymax]; ties go to the
// lowest dy, then the lowest dx. kNoCorrelation when no offset has at least
// five coinciding pixels (the outputs are then unchanged).
int32_t Correlate(const uint32_t* a, const uint32_t* b, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                  int32_t* bestX, int32_t* bestY);

// Scores of the whole 48 x 48 window into scores[(dy + 24) * 48 + dx + 24];
// offsets that do not qualify or lie outside the images score 0.
void Correlate_AllScores(const uint32_t* a, const uint32_t* b, int32_t* scores);

// Adds to counts[c] the coinciding black pixels of the offset 8k + c, for the
// rows given, from the A words at word max(k, 0) of each row and the B words
// at word max(-k, 0); wordsToUse = words per row - |k|.
void Match8Positions(const uint32_t* aWords, const uint32_t* bWords, int32_t wordsToUse, uint32_t wordsPerRow,
                     uint32_t rows, uint16_t counts[8], bool nonNegativeShift);
