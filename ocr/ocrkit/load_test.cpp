// Loads libocrkit.so from the library folder as the scanner application
// does, beside the alphabetic recognizers, and runs the shipped pipeline:
// a blank line has no components, a printed one is read as English text
// by the Latin-script segmenter.

#include "ocr/ocrkit/ocrkit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a packed 1-bit DIB: a 40-byte header, two 4-byte palette entries, then rows padded to 4
// bytes. At width 200 a row takes (200 + 31) / 32 * 4 = 28 bytes. The 0xFF fill gives every pixel
// index 1, which the palette makes white.
std::vector<uint8_t> Line(int32_t w, int32_t h, bool ink) {
  const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + 8 + stride * static_cast<uint32_t>(h), 0xFF);
  const uint32_t header[10] = {40, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1 | 1u << 16, 0, 0, 0, 0, 2, 0};
  std::memcpy(dib.data(), header, 40);
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(dib.data() + 40, palette, 8);
  // Ink is a cleared bit. Bars 6 pixels wide start every 12 pixels; at 200 x 48 they start at x =
  // 10 to 178 and cover rows 8 to 39.
  if (ink)
    for (int32_t y = 8; y < h - 8; ++y)
      for (int32_t x = 10; x < w - 10; x += 12)
        for (int32_t k = 0; k < 6; ++k) dib[48 + y * stride + (x + k) / 8] &= static_cast<uint8_t>(~(0x80 >> ((x + k) % 8)));
  return dib;
}

TEST(OcrkitLoad, LoadsBesideTheRecognizersAndRunsTheShippedPipeline) {
  const std::string folder = OCR_BUNDLE_DIR;
  // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
  // each library's symbols from serving the ones loaded after it.
  void* greek = dlopen((folder + "/libalpharecGR.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* english = dlopen((folder + "/libalpharec.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = dlopen((folder + "/libocrkit.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(greek, nullptr) << dlerror();
  ASSERT_NE(english, nullptr) << dlerror();
  ASSERT_NE(entry, nullptr) << dlerror();
  auto recognize = reinterpret_cast<decltype(&LMLX_DoRecognize)>(dlsym(entry, "LMLX_DoRecognize"));
  auto setPen = reinterpret_cast<decltype(&LMLX_SetPenVersion_Hand)>(dlsym(entry, "LMLX_SetPenVersion_Hand"));
  auto release = reinterpret_cast<decltype(&LMLX_FreeResult)>(dlsym(entry, "LMLX_FreeResult"));
  ASSERT_TRUE(recognize && setPen && release);
  EXPECT_EQ(setPen(2, 1), 2);
  std::vector<uint8_t> blank = Line(200, 48, false), printed = Line(200, 48, true);
  LMLX_INPUTINFO request{255, 1005, 110, 110, 1032, 1030, blank.data()};
  LMLX_RETURNTYPE result{};
  // The failure leaves the record zeroed, so the next call can reuse it without a release.
  EXPECT_EQ(recognize(&request, &result), 0xE100);
  request.pDib = printed.data();
  EXPECT_EQ(recognize(&request, &result), 0);
  EXPECT_NE(result.pList, nullptr);
  // The release has to come before dlclose, because its code lives in the library.
  EXPECT_EQ(release(&result), 0);
  dlclose(entry);
  dlclose(english);
  dlclose(greek);
}

}  // namespace
