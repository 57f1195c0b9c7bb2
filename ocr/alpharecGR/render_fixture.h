#pragma once

// Rendered line images for the recognizer's tests, host and benchmark: a
// line of text through the line renderer, with the bitmap information header
// that the recognizer reads its size from.

#include "ocr/shared/alpharec_records.h"
#include "testsupport/linerender/line_renderer.h"

#include <cstdint>
#include <string>

namespace alpharec_fixture {

inline constexpr char kSerifFont[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
inline constexpr char kSansFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct SRenderedLine {
  linerender::SLineImage line;
  uint8_t header[40] = {};

  _BITMAPPTR Record() { return _BITMAPPTR{header, nullptr, line.bits.data()}; }
};

inline void FillHeader(int32_t width, int32_t height, uint8_t* header) {
  for (int i = 0; i < 40; ++i) header[i] = 0;
  header[0] = 40;
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>((static_cast<uint32_t>(width) >> (8 * i)) & 0xFF);
    header[8 + i] = static_cast<uint8_t>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
  }
  header[12] = 1;   // planes
  header[14] = 1;   // bits per pixel
}

// Renders UTF-32 text; false with an error when the font is missing.
inline bool RenderLine(const std::u32string& text, const char* font, int32_t pixelSize, SRenderedLine* out,
                       std::string* error) {
  linerender::CLineRenderer renderer;
  if (!renderer.Open(font, 0, error)) return false;
  linerender::SRenderOptions options;
  options.pixelSize = pixelSize;
  options.tracking = pixelSize / 10;
  if (!renderer.Render(text, options, &out->line, error)) return false;
  FillHeader(out->line.width, out->line.height, out->header);
  return true;
}

}  // namespace alpharec_fixture
