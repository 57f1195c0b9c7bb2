#pragma once

// Straightening of a skewed line image before it is read.
//
// The pen delivers its lines deskewed, but a hand-held pass can leave a
// line a degree or more off, and every later step measures the line against
// horizontal reference lines: at two degrees the base line of a long line
// drifts by more than a small letter's height from one end to the other, so
// letters are sized, cased and cut against the wrong lines. The line's
// slope is found by the sharpness of its row profile, and the columns are
// shifted up or down to undo it (a vertical shear, which at these angles
// keeps each letter's shape). A straight line is left exactly as it is.

#include <cstdint>

#include "ocr/alpharec/block_list.h"

// The shear that straightens a line: the ink of column x at row r moves to
// row r - Shift(x) (rows counted as the image stores them).
struct SLineShear {
  int32_t center = 0;  // the column that stays in place
  int32_t slope = 0;   // rows per column, 16.16 fixed point
  bool active = false;

  int32_t Shift(int32_t x) const {
    const int64_t v = static_cast<int64_t>(x - center) * slope;
    return static_cast<int32_t>((v + 0x8000) >> 16);
  }
};

// The slope of the text in a 1-bit image (rows of ImageRowBytes(width)
// bytes, ink = 0 bits), searched within +-4 degrees. Inactive when the line
// is straight, too short for the slope to move a row or 2 pixels across its
// ink, or when no slope profiles the rows clearly better than none.
SLineShear EstimateLineShear(const uint8_t* bits, int32_t width, int32_t height);

// Shifts every column of the image by the shear in place; ink that would
// leave the image is dropped (the line itself stays inside: it is straight
// around the centre column's rows). False, with the image unchanged, when
// the shear is inactive or its buffers cannot be had.
bool ApplyLineShear(uint8_t* bits, int32_t width, int32_t height, const SLineShear& shear);

// Maps the boxes of a line's characters (and the line's own box) from the
// straightened image back to the image the caller passed. A character's box
// keeps its size, as its image does, and moves by the shift at its middle;
// the line's box grows over the rows its ends came from. Both stay inside
// the image.
void UnshearBoxes(_BNODE* line, const SLineShear& shear, int32_t height);
