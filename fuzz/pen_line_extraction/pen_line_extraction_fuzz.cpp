// Runs the pen's line extraction on a 1-bit line image: the components, the
// band of rows, the spanning forest and the redrawing all see whatever ink
// the input holds.
//
// Input: u16 width in pixels (little-endian), then the rows (1 bit a pixel,
// most significant bit first, 1 white), as many whole rows as follow, at
// most 256. Widths up to 65535 and images of 0 or 1 rows are allowed.
#include "platform/files/byte_order.h"
#include "pen/linecapture/capture_report.h"
#include "pen/linecapture/line_extraction.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kMaxRows = 256;

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  LineCapture_SetReporter(Quiet, nullptr);
  OcrImage image;
  image.width = GetLeU16(data);
  image.byteWidth = (image.width + 7) / 8;
  image.ubPixelsPerByte = 8;
  const size_t rows = image.byteWidth == 0 ? 0 : (size - 2) / image.byteWidth;
  image.height = static_cast<uint32_t>(rows < kMaxRows ? rows : kMaxRows);
  image.size = image.byteWidth * image.height;
  image.pixels.assign(data + 2, data + 2 + image.size);
  LineCapture_LineExtraction(&image);
  return 0;
}
