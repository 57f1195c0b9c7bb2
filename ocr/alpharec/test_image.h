#pragma once

// A small 1-bit bottom-up image for the engine's tests, drawn from rows of
// text ('#' ink, anything else paper; the first text row is the top).

#include "ocr/shared/alpharec_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace alpharec_test {

struct STestImage {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t header[40] = {};
  std::vector<uint8_t> bits;

  STestImage(int32_t w, int32_t h) : width(w), height(h) {
    header[4] = static_cast<uint8_t>(w & 0xFF);
    header[5] = static_cast<uint8_t>((w >> 8) & 0xFF);
    header[8] = static_cast<uint8_t>(h & 0xFF);
    header[9] = static_cast<uint8_t>((h >> 8) & 0xFF);
    bits.assign(static_cast<size_t>(RowBytes()) * static_cast<size_t>(h), 0xFF);
  }
  explicit STestImage(const std::vector<std::string>& rows)
      : STestImage(static_cast<int32_t>(rows.empty() ? 0 : rows[0].size()), static_cast<int32_t>(rows.size())) {
    for (int32_t y = 0; y < height; ++y) {
      const std::string& row = rows[static_cast<size_t>(height - 1 - y)];
      for (int32_t x = 0; x < width && x < static_cast<int32_t>(row.size()); ++x) {
        if (row[static_cast<size_t>(x)] == '#') SetInk(x, y);
      }
    }
  }
  uint32_t RowBytes() const { return (static_cast<uint32_t>(width) + 31) / 32 * 4; }
  // x from the left, y stored row (0 the lowest).
  void SetInk(int32_t x, int32_t y) {
    bits[static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  bool IsInk(int32_t x, int32_t y) const {
    return (bits[static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
  }
  _BITMAPPTR Record() { return _BITMAPPTR{header, nullptr, bits.data()}; }
};

}  // namespace alpharec_test
