#pragma once

// The rotation estimators' shared pieces: the table of unit steps along the
// text line that post-processing resamples the strip along, and the
// projection of fragments onto the normal of a direction.

#include "pen/linecapture/rle_fragment.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One output column's step along the line, 16.16: sin along the pass (u),
// cos across it (v).
struct RotationStep {
  int32_t sin = 0;
  int32_t cos = 0;
};

inline constexpr int32_t kHistogramBins = 1200;  // bin k at index 600 + k
inline constexpr int32_t kHistogramCentre = 600;

// The decoded pixels of one fragment, kept while a chunk is scored.
struct SDecodedFragment {
  RleFragment header;
  std::vector<uint8_t> gray;  // rows x row length
};

// Decodes the fragments from offset first up to (not including) offset end,
// or to the end of the list when end is 0; false on a damaged list.
bool DecodeFragments(const CFragmentBlock& block, uint32_t first, uint32_t end, std::vector<SDecodedFragment>* out);

// Adds a fragment's ink to the bins: pixel k of row r projects to
// p = (v - centreAcross + k + 1) x s + (u - centreAlong + r) x t (16.16) and
// adds 15 - gray to bin p >> 16. A fragment with any pixel outside bins -599
// to 599, or without pixels, adds nothing.
void LineCapture_Histogram(int32_t centreAcross, int32_t centreAlong, int32_t s, int32_t t, int32_t* bins,
                           const SDecodedFragment& fragment);

// Adds to each bin the number of the fragment's pixels, ink or paper, that
// project to it, with the same bounds: what the sensor saw.
void LineCapture_Coverage(int32_t centreAcross, int32_t centreAlong, int32_t s, int32_t t, int32_t* bins,
                          const SDecodedFragment& fragment);

// Projection of a 1-bit image (bits least significant first, bytesPerRow a
// row) about its centre onto the normal of (s, t): each black pixel whose
// row lies in [rowFrom, rowTo) weighs 16, split between two neighbouring bins
// by the 4-bit fraction of its projection. No operation of the pipeline
// uses it; it is kept with the estimators it belongs to.
void LineCapture_HistogramBinBit(const uint8_t* bits, uint32_t width, uint32_t rows, uint32_t bytesPerRow, int32_t s,
                                 int32_t t, int32_t rowFrom, int32_t rowTo, int32_t* bins);
// The same for a frame's run-length code (width x height, the first run
// white when startsWhite). No operation of the pipeline uses it either.
void LineCapture_HistogramBinRle(const uint8_t* payload, size_t size, bool startsWhite, uint32_t width,
                                 uint32_t height, int32_t s, int32_t t, int32_t rowFrom, int32_t rowTo, int32_t* bins);
