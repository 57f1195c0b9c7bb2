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

// Largest (rows + 1) x (width + 1) of a frame the matcher holds (width <= 159,
// width x rows <= 15360, width >= 16).
inline constexpr uint32_t kMaxIntegral = 16500;

// The searches of one matcher: a geometry and the black-pixel tables of the
// two images last compared.
class CCorrelator {
 public:
  // Sets the geometry of the next searches: width in pixels (a multiple of 8), rows.
  void Init(uint32_t width, uint32_t rows);

  // Best score over dx in [xmin, xmax], dy in [ymin, ymax]; ties go to the
  // lowest dy, then the lowest dx. kNoCorrelation when no offset has at least
  // five coinciding pixels (the outputs are then unchanged).
  int32_t Correlate(const uint32_t* a, const uint32_t* b, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                    int32_t* bestX, int32_t* bestY);

  // Scores of the whole 48 x 48 window into scores[(dy + 24) * 48 + dx + 24];
  // offsets that do not qualify or lie outside the images score 0.
  void AllScores(const uint32_t* a, const uint32_t* b, int32_t* scores);

 private:
  void BuildIntegral(const uint32_t* image, bool mirrored, uint16_t* p) const;
  uint32_t BlackIn(const uint16_t* p, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const;
  int32_t Score(uint32_t n, int32_t dx, int32_t dy) const;
  bool CountsAt(const uint32_t* a, const uint32_t* b, int32_t k, int32_t dy, uint16_t counts[8]) const;

  uint32_t width_ = 0;
  uint32_t rows_ = 0;
  uint32_t wordsPerRow_ = 0;
  // Black counts of the pixels above and left of each point: P[y][x] = black
  // pixels in rows < y and columns < x.
  uint16_t integralA_[kMaxIntegral] = {};
  uint16_t integralB_[kMaxIntegral] = {};
};

// Adds to counts[c] the coinciding black pixels of the offset 8k + c, for the
// rows given, from the A words at word max(k, 0) of each row and the B words
// at word max(-k, 0); wordsToUse = words per row - |k|.
void Match8Positions(const uint32_t* aWords, const uint32_t* bWords, int32_t wordsToUse, uint32_t wordsPerRow,
                     uint32_t rows, uint16_t counts[8], bool nonNegativeShift);
