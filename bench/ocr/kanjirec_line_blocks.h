#pragma once

// The Japanese benchmarks' way into a line image: its 1-bit header and
// palette, its blocks found and grouped by the image tools, and the first
// line of them handed to a reader, which reads it in place.

#include "ocr/shared/pixeltools_records.h"
#include "testsupport/linerender/line_image.h"

#include <cstdint>

namespace kanjibench {

// read(header, palette, bits, list, line) runs on the line's node when the
// image tools found one; false when they did not (or memory ran out).
template <typename Read>
bool WithFirstLine(linerender::SLineImage& image, uint16_t charSet, const Read& read) {
  uint8_t header[40] = {40};
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(image.width) >> (8 * i));
    header[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(image.height) >> (8 * i));
  }
  header[12] = 1;
  header[14] = 1;
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  pixeltools::_BLIST list{};
  if (list.Constructor(1000, 500) == 0) return false;
  SEGMENTATION::_SETTINGS settings{};
  settings.wCharSet = charSet;
  const bool found = Extract_Eight_Connected_Components(header, palette, image.bits.data(), &list) != 0 &&
                     Noise_Filter1(header, palette, image.bits.data(), &list, 0, 0) != 0 &&
                     Grouping(header, palette, image.bits.data(), &list, &settings, 17) != 0 &&
                     list.pHead != nullptr && list.pHead->child != nullptr;
  if (found) read(header, palette, image.bits.data(), &list, list.pHead->child);
  list.Destructor();
  return found;
}

}  // namespace kanjibench
