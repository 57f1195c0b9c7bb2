// Reads arbitrary bytes as a 1-bit BMP file. What the reader accepts must
// survive a round trip: written again and read back, the same size and
// pixels.
#include "testsupport/linerender/line_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linerender::SLineImage image;
  std::string error;
  if (!linerender::DecodeBmp(data, size, &image, &error)) return 0;
  const std::vector<uint8_t> again = linerender::EncodeBmp(image);
  linerender::SLineImage back;
  if (!linerender::DecodeBmp(again.data(), again.size(), &back, &error)) std::abort();
  if (back.width != image.width || back.height != image.height || back.bits != image.bits) std::abort();
  return 0;
}
