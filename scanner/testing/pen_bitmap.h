#pragma once

// Test fixtures of the scanner: a line image as the pen framework writes
// it (bitmap file image, 256-entry grey palette, 8-bit rows bottom-up).

#include <cstdint>
#include <vector>

namespace Lumenta::testing {

// width × height pixels, pixel (x, y) = (x * 7 + y * 13) & 0xFF.
std::vector<uint8_t> PenBitmap(int32_t width, int32_t height);

}  // namespace Lumenta::testing
