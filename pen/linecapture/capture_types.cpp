/*
 * Allocates zeroed frame buffers and checks frame dimensions.
 */
#include "pen/linecapture/capture_types.h"

#include <new>

CFramePixels AllocateFramePixels(size_t words) {
  return CFramePixels(new (std::nothrow) uint32_t[words == 0 ? 1 : words]());
}

bool IsSupportedFrameSize(uint32_t width, uint32_t height) {
  // At width 144, the widest that passes, 106 rows fit and 107 do not.
  return width != 0 && width % 16 == 0 && width <= 159 && height != 0 && width * height <= 15360;
}
