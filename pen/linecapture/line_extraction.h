#pragma once

// Line extraction: the pen's window is taller than a line of print, so the
// line image also catches parts of the lines above and below. This keeps the
// line the pen was drawn along: it labels the black components, finds the
// band of rows where the text is densest around the middle, joins the
// components into trees by a greedy spanning forest whose edges favour
// horizontal neighbours of like height, picks the tree of the middle line,
// absorbs the trees of the same line and redraws only those components.

#include "pen/linecapture/capture_types.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kMaxComponents = 4096;
inline constexpr uint32_t kMaxTrees = 20;

struct SComponent {
  int32_t cx = 0;  // integer means of the pixel coordinates
  int32_t cy = 0;
  int32_t pixels = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t area = 0;  // width x height
  int32_t seedX = 0;
  int32_t seedY = 0;
};

// Labels the black components of a 1-bit image (1 white, most significant
// bit first) into components (at most maxCount) and adds each flooded
// pixel's row to rowProfile (height entries). A component is kept when its
// pixels x 16 reach its box area. Returns 1 when the table filled up, 6 for
// an image that is not 1-bit or 1 byte a pixel (0 black), else 0.
int32_t LineCapture_ConnectedComponents(uint32_t maxCount, const OcrImage& image,
                                        std::vector<SComponent>* components, std::vector<int32_t>* rowProfile);

// Weight of the edge between components p (the lower-numbered) and q in an
// image of h rows, with the average character height and width: kNotJoinable
// for centroids h or more apart; else v^2 x (max(dx - width, 0) / width + 1)
// with v = max(1, 8 dy / height), plus 4 x p.height^2 when p is a tall
// stroke (over 3 average heights and h - h / 4).
inline constexpr uint32_t kNotJoinable = 1000000;
uint32_t LineExtraction_EdgeWeightLeave(const SComponent& p, const SComponent& q, int64_t averageHeight,
                                        int64_t averageWidth, int32_t h);

// The band of rows of a row profile (its first rows entries) around the
// densest row nearest the middle, the profile summed over span rows: out from
// that peak to the first minimum under an eighth of it on each side. False
// when no row reaches more than an eighth of the highest.
bool LineCapture_DensestBand(const std::vector<int64_t>& profile, int32_t rows, int32_t span, int32_t* top,
                             int32_t* bottom);

// Keeps only the scanned line of a 1-bit image. 0 (the image replaced or
// unchanged; with more components than the table holds the line is
// delivered unextracted and the pen library's reporter gets a note), or 1
// when memory runs out.
_ScanError LineCapture_LineExtraction(OcrImage* image);

// Box helpers of a 1 byte a pixel image that no step of the pipeline uses:
// fill a component's box or one row with a value, invert a component's box.
void FillBox(std::vector<uint8_t>* pixels, uint32_t width, const SComponent& c, uint8_t value);
void Fill_Line(std::vector<uint8_t>* pixels, uint32_t width, uint32_t row, uint32_t from, uint32_t to,
               uint8_t value);
void InvertBox(std::vector<uint8_t>* pixels, uint32_t width, const SComponent& c);
