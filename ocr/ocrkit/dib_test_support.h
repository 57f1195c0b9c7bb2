#pragma once
// What the entry library's tests share: a DIB the library allocated, freed
// with the library's own allocator when the test lets go of it, and its
// header read out.

#include "ocr/ocrkit/dib_utils.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ocrkit {

struct SFreeDib {
  void operator()(void* p) const { std::free(p); }
};
using DibPtr = std::unique_ptr<void, SFreeDib>;

inline BITMAPINFOHEADER Header(const void* dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, 40);
  return h;
}

}  // namespace ocrkit
