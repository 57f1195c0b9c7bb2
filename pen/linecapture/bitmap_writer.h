#pragma once

// Writes a 1-bit image (most significant bit first, 1 white) as an 8-bit BMP
// file image: 1078 bytes of headers and palette (only entry 255 is white),
// then byte width x 8 pixels a row, 255 or 0, rows from the last to the first.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kBitmapHeaderSize = 1078;

// byte width x 8 x height + 1078.
uint64_t BUBitmapSize(uint32_t byteWidth, uint32_t height);
// False, writing nothing, when destination holds fewer than BUBitmapSize bytes.
bool BUCreateBitmap(const uint8_t* pixels, uint32_t byteWidth, uint32_t height, uint8_t* destination,
                    size_t destinationLength);
