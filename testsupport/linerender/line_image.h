#pragma once

// A 1-bit line image as the scanner half stores pictures: a device-independent
// bitmap with rows bottom-up (row 0 is the lowest), 8 pixels per byte with the
// first pixel in the most significant bit, rows padded to 4 bytes, bit value 0
// for ink (palette entry 0, black) and 1 for paper (palette entry 1, white).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace linerender {

// Ground truth for one inked character of the rendered text. Boxes are
// inclusive at both ends, in bottom-up rows: top >= bottom.
struct SCharBox {
  char32_t code = 0;
  uint32_t index = 0;  // position of the character in the rendered text
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t top = 0;
};

struct SLineImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t resolution = 0;  // dots per inch
  uint32_t stride = 0;     // bytes per row, a multiple of 4
  std::vector<uint8_t> bits;
  // Row (bottom-up) of the main line's base line; for a rotated line, where
  // the base line crosses the image's middle column.
  int32_t baseline = 0;
  std::vector<SCharBox> boxes;
  // Ink coverage of every pixel before thresholding, rows bottom-up like
  // bits, one byte a pixel (0 paper, 255 ink, width bytes a row); empty
  // when the image was not rendered.
  std::vector<uint8_t> coverage;

  // Makes an all-white image.
  void Reset(int32_t w, int32_t h, int32_t dpi);
  // x from the left, y bottom-up; pixels outside the image are paper.
  bool IsInk(int32_t x, int32_t y) const;
  void SetInk(int32_t x, int32_t y, bool ink);
};

// The whole BMP file: 62-byte headers with a black-and-white palette, then the rows.
std::vector<uint8_t> EncodeBmp(const SLineImage& image);
// How a grey or colour picture of the line looks: paper and ink colours
// (blue, green, red), the coverage blending between them.
enum class EPaper { kLight, kDark, kTinted };
// An 8-bit grey BMP (256-entry grey palette) of the coverage, or a 24-bit
// colour BMP; empty when the image has no coverage.
std::vector<uint8_t> EncodeGreyBmp(const SLineImage& image, EPaper paper);
std::vector<uint8_t> EncodeColourBmp(const SLineImage& image, EPaper paper);
bool ParsePaper(std::string_view name, EPaper* out);

// Reads an uncompressed 1-bit BMP (rows bottom-up or top-down). A palette
// entry darker than the other one is ink. Every size and offset is checked.
bool DecodeBmp(const uint8_t* data, size_t size, SLineImage* out, std::string* error);

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, std::string* error);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Strict UTF-8 (no surrogates, no overlong forms).
bool DecodeUtf8(std::string_view text, std::u32string* out);
// The UTF-8 form of one code point; empty for a surrogate or a value past
// U+10FFFF.
std::string EncodeUtf8(char32_t code);

}  // namespace linerender
