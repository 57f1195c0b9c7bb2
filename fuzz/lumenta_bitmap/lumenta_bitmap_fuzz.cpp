// The check of a queued line bitmap on arbitrary bytes. What it accepts
// must convert to a grey image and back to a packed bitmap with the same
// rows, and survive two flips and a turn each way unchanged.
#include "scanner/core/grey_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lumenta::SBitmapPtr triple;
  std::string error;
  if (!Lumenta::CheckQueuedBitmap(data, size, triple, error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  // Keep the fuzzer's budget for the reading, not for huge images.
  if (static_cast<int64_t>(triple.header.biWidth) * triple.header.biHeight > (1 << 22)) return 0;
  Lumenta::SGreyImage image;
  if (Lumenta::BITMAPPTR2CGImage(image, triple) != 0) std::abort();
  Lumenta::SBitmapPtr packedTriple;
  std::vector<uint8_t> packed;
  if (Lumenta::CGImage2BITMAPPTR(packedTriple, packed, image) != 0) std::abort();
  const size_t rowBytes = static_cast<size_t>(image.rowBytes);
  for (int32_t row = 0; row < image.height; ++row)
    if (std::memcmp(packedTriple.bits + row * rowBytes, triple.bits + row * rowBytes,
                    static_cast<size_t>(image.width)) != 0)
      std::abort();
  if (!(Lumenta::FlipVertical(Lumenta::FlipVertical(image)) == image)) std::abort();
  if (!(Lumenta::FlipHorizontal(Lumenta::FlipHorizontal(image)) == image)) std::abort();
  if (!(Lumenta::Rotate270(Lumenta::Rotate90(image)) == image)) std::abort();
  return 0;
}
