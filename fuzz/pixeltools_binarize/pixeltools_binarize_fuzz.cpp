// Binarises arbitrary packed device-independent bitmaps.
//
// Input: the packed DIB itself (40-byte header, palette, rows). A DIB comes
// without a length, so the harness first folds the header's width and height
// into 1..256 x 1..64 (to keep runs fast), then places the input in a buffer
// that holds at least as many bytes as such a header describes, padded with
// 0x80. Headers that describe no plain image are passed on unchanged and
// must be refused.
#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int32_t Fold(int32_t value, int32_t limit) {
  if (value < 1) return value;
  return 1 + (value - 1) % limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> dib(40, 0);
  std::memcpy(dib.data(), data, size < 40 ? size : 40);
  pixeltools::BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), 40);
  h.biWidth = Fold(h.biWidth, 256);
  h.biHeight = Fold(h.biHeight, 64);
  std::memcpy(dib.data(), &h, 40);
  size_t need = 40 + 1024 + static_cast<size_t>(3 * 256 + 4) * 64;  // the largest image a folded header can describe
  if (size > need) need = size;
  dib.resize(need, 0x80);
  if (size > 40) std::memcpy(dib.data() + 40, data + 40, size - 40);
  _BITMAPPTR out{};
  const int32_t result = Binarized(dib.data(), &out);
  if (result == 1) {
    const auto* oh = reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(out.header);
    if (oh->biBitCount != 1 || oh->biWidth != h.biWidth || oh->biHeight != h.biHeight) std::abort();
    std::free(const_cast<uint8_t*>(out.header));
  } else if (result != -1 || out.header != nullptr) {
    std::abort();
  }
  return 0;
}
