#pragma once

// The background picture of the launcher's window: a 24-bit uncompressed
// BMP or a JPEG file, told apart by the file name's extension.

#include "platform/ui/ui.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace LumentaSetup {

struct SPictureLimits {
  int32_t maxSide = 16384;              // width and height, each
  uint64_t maxPixels = uint64_t{1} << 26;  // width x height
  size_t maxFileBytes = size_t{64} << 20;
};

// The picture at path ("BMP", "JPG" or "JPEG" in any case), or null with
// the reason in why.
std::shared_ptr<const platform::ui::SImage> MyCreateBitmapImage(const std::string& path, std::string& why,
                                                                 const SPictureLimits& limits = {});
// A BMP file's bytes: "BM", a 40-byte info header, one plane, 24 bits, no
// compression, rows right after the 54 header bytes and all in the file.
bool LoadBMP(const std::string& bytes, platform::ui::SImage& image, std::string& why,
             const SPictureLimits& limits = {});
// A JPEG file's bytes (grey or colour), decoded by libjpeg.
bool LoadJPEG(const std::string& bytes, platform::ui::SImage& image, std::string& why,
              const SPictureLimits& limits = {});
// Bottom-up rows of 3-byte pixels (blue, green, red) to top-down rows of
// RGBA pixels, width pixels a row; 0, or -50 for a missing buffer.
int32_t RGB2RGBA(uint8_t* destination, size_t destinationRowBytes, const uint8_t* source, size_t sourceRowBytes,
                 size_t rows, size_t width);

}  // namespace LumentaSetup
