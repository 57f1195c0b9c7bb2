// Reads arbitrary bytes as a BMP file of 1, 8 or 24 bits a pixel. What the
// reader accepts must survive a round trip: written again and read back,
// the same packed image.
#include "tools/pixtool/bmp_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> dib, file, back;
  std::string error;
  if (!pixtool::DecodeBmpToDib(data, size, &dib, &error)) return 0;
  if (!pixtool::EncodeDibToBmp(dib.data(), &file, &error)) std::abort();
  if (!pixtool::DecodeBmpToDib(file.data(), file.size(), &back, &error) || back != dib) std::abort();
  return 0;
}
