// Components, the noise filter, grouping and a turned crop of arbitrary 1-bit
// images with arbitrary settings and layout codes.
//
// Input: width and height (unsigned 16-bit little-endian, folded into
// 1..400 x 1..96), the settings' flags word and character-set word (16-bit
// little-endian), the layout code byte, a crop box (four signed 16-bit
// little-endian words: left, top, right, bottom) and its rotation code byte,
// then the bits, rows bottom-up. Bits the input lacks are paper.
#include "ocr/pixeltools/bitmap_util.h"

#include "platform/files/byte_order.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 18;
  if (size < kHead) return 0;
  const int32_t width = 1 + GetLeU16(data) % 400, height = 1 + GetLeU16(data + 2) % 96;
  SEGMENTATION::_SETTINGS settings{};
  settings.wFlags = GetLeU16(data + 4);
  settings.wCharSet = GetLeU16(data + 6);
  const int32_t layout = data[8];
  const pixeltools::_MYRECT box{static_cast<int16_t>(GetLeU16(data + 9)), static_cast<int16_t>(GetLeU16(data + 11)),
                                static_cast<int16_t>(GetLeU16(data + 13)), static_cast<int16_t>(GetLeU16(data + 15)), 0};
  const int16_t code = static_cast<int16_t>(data[17] % 8);
  data += kHead;
  size -= kHead;

  _BITMAPPTR image{};
  if (!pixeltools::Creat(image, width, height)) return 0;
  const size_t bytes = pixeltools::ImageBytes(1, width, height);
  std::memset(image.bits, 0xFF, bytes);
  std::memcpy(image.bits, data, size < bytes ? size : bytes);

  // One list serves every input: constructing it again keeps its pool of
  // 65535 nodes, where a fresh pool per input cost most of an input's time.
  static pixeltools::_BLIST list{};
  if (list.Constructor(1000, 500)) {
    // A usable image always gives its components, all of them or, when the
    // pool runs out, the whole ones found until then.
    const uint8_t found = Extract_Eight_Connected_Components(image.header, image.palette, image.bits, &list);
    if (found != 1 && found != pixeltools::kComponentsTruncated) std::abort();
    Noise_Filter1(image.header, image.palette, image.bits, &list, 0, 0);
    const uint8_t grouped = Grouping(image.header, image.palette, image.bits, &list, &settings, layout);
    if (grouped != (list.IsEmpty() ? 0 : 1)) std::abort();
  }
  // Crops far outside the image are cut too, up to the largest image size;
  // keep the fuzzer on crops of the image's own scale.
  if (box.right - box.left < 512 && box.top - box.bottom < 512) {
    _BITMAPPTR turned{};
    if (RotateImageBlock(image.header, image.palette, image.bits, box, code, &turned) == 1)
      std::free(const_cast<uint8_t*>(turned.header));
  }
  std::free(const_cast<uint8_t*>(image.header));
  return 0;
}
