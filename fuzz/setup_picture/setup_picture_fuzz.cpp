// The launcher's background pictures on arbitrary bytes, with small
// limits: the BMP reader and the JPEG decoder refuse with a reason or give
// a picture of the size they report.
#include "setup/setup_picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LumentaSetup;
  SPictureLimits limits;
  limits.maxSide = 512;
  limits.maxPixels = 1 << 16;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int jpeg = 0; jpeg < 2; ++jpeg) {
    platform::ui::SImage image;
    std::string why;
    const bool read = jpeg ? LoadJPEG(bytes, image, why, limits) : LoadBMP(bytes, image, why, limits);
    if (!read) {
      if (why.empty()) std::abort();
      continue;
    }
    if (image.width < 1 || image.height < 1 || image.width > limits.maxSide ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
      std::abort();
    }
  }
  return 0;
}
