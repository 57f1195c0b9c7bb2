// Loads libpixeltools.so as the pipeline does and calls its five entries
// through dlsym, with the block list's members bound by their C++ names.

#include "ocr/shared/pixeltools_records.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using pixeltools::_BLIST;
using pixeltools::_MYRECT;
using pixeltools::BITMAPINFOHEADER;

using BinarizedFn = int32_t (*)(void*, _BITMAPPTR*);
using ExtractFn = uint8_t (*)(const uint8_t*, const uint8_t*, uint8_t*, _BLIST*);
using FilterFn = uint8_t (*)(const uint8_t*, const uint8_t*, uint8_t*, _BLIST*, uint16_t, uint16_t);
using GroupingFn = uint8_t (*)(const uint8_t*, const uint8_t*, uint8_t*, _BLIST*, SEGMENTATION::_SETTINGS*, int32_t);
using RotateFn = int32_t (*)(const uint8_t*, const uint8_t*, uint8_t*, _MYRECT, int16_t, _BITMAPPTR*);
using ConstructorFn = uint8_t (*)(_BLIST*, uint32_t, uint32_t);
using DestructorFn = void (*)(_BLIST*);

class PixeltoolsLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves all function symbols at load time, so an unresolved one fails here and not
    // in the middle of a test. RTLD_LOCAL keeps the library's symbols out of the global scope,
    // which leaves dlsym as the way to them.
    handle_ = dlopen(PIXELTOOLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the handle may be null.
    if (handle_) dlclose(handle_);
  }
  template <typename F>
  F Bind(const char* name) {
    void* p = dlsym(handle_, name);
    // A missing name is reported without stopping, so one run lists all of them; the ASSERT_TRUE
    // in the test then ends it before a null pointer is called.
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  void* handle_ = nullptr;
};

// A grey 8-bpp DIB, 64 x 24, paper 220 with two dark blocks.
std::vector<uint8_t> GreyLine() {
  const int32_t w = 64, h = 24;
  // Header, 256 palette entries of 4 bytes and 64 x 24 pixels make 40 + 1024 + 1536 = 2600 bytes.
  // A width of 64 is a multiple of 4, so the rows need no padding.
  std::vector<uint8_t> dib(40 + 1024 + static_cast<size_t>(w * h), 220);
  BITMAPINFOHEADER hd{40, w, h, 1, 8, 0, static_cast<uint32_t>(w * h), 0, 0, 256, 0};
  std::memcpy(dib.data(), &hd, 40);
  uint8_t* rows = dib.data() + 40 + 1024;
  // The blocks fill rows 6 to 17, in columns 10 to 19 and 30 to 43; the counts and boxes expected
  // below depend on these numbers.
  for (int32_t y = 6; y < 18; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x >= 10 && x < 20) || (x >= 30 && x < 44)) rows[y * w + x] = 30;
  return dib;
}

TEST_F(PixeltoolsLoad, TheFiveEntriesRunAScanEndToEnd) {
  auto binarized = Bind<BinarizedFn>("Binarized");
  auto extract = Bind<ExtractFn>("Extract_Eight_Connected_Components");
  auto filter = Bind<FilterFn>("Noise_Filter1");
  auto grouping = Bind<GroupingFn>("Grouping");
  auto rotate = Bind<RotateFn>("RotateImageBlock");
  // These are the mangled names of two members of _BLIST. Renaming them or changing their
  // parameter types changes the strings, and the lookup then fails. The object is passed as an
  // explicit first argument in place of this.
  auto construct = Bind<ConstructorFn>("_ZN10pixeltools6_BLIST11ConstructorEjj");
  auto destruct = Bind<DestructorFn>("_ZN10pixeltools6_BLIST10DestructorEv");
  ASSERT_TRUE(binarized && extract && filter && grouping && rotate && construct && destruct);

  std::vector<uint8_t> dib = GreyLine();
  _BITMAPPTR bw{};
  ASSERT_EQ(binarized(dib.data(), &bw), 1);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(bw.header)->biBitCount, 1);

  _BLIST list{};
  ASSERT_EQ(construct(&list, 1000, 500), 1);
  ASSERT_EQ(extract(bw.header, bw.palette, bw.bits, &list), 1);
  // The two blocks do not touch, so they give two components.
  EXPECT_EQ(list.dwChars, 2u);
  EXPECT_EQ(filter(bw.header, bw.palette, bw.bits, &list, 0, 0), 1);
  SEGMENTATION::_SETTINGS settings{};
  // The value sits in the high byte, the part that grouping keeps as its character set group.
  settings.wCharSet = 0x0600;
  EXPECT_EQ(grouping(bw.header, bw.palette, bw.bits, &list, &settings, 17), 1);
  ASSERT_NE(list.pHead, nullptr);
  ASSERT_NE(list.pHead->child, nullptr);
  EXPECT_EQ(list.pHead->child->child->rect.left, 10);
  // The list has to be destroyed while the library is loaded, since destruct points into it.
  destruct(&list);

  _BITMAPPTR crop{};
  // The box is 10 wide and 12 high; code 1 is a quarter turn, so the crop comes out 12 by 10.
  ASSERT_EQ(rotate(bw.header, bw.palette, bw.bits, _MYRECT{10, 17, 19, 6, 0}, 1, &crop), 1);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(crop.header)->biWidth, 12);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(crop.header)->biHeight, 10);
  std::free(const_cast<uint8_t*>(crop.header));
  // Rotation of a grey image is refused and leaves out untouched.
  _BITMAPPTR untouched{};
  const uint8_t* grey = dib.data();
  // The pixels start at 40 + 1024 = 1064. The box is well formed, so the refusal comes from the
  // depth.
  EXPECT_EQ(rotate(grey, grey + 40, dib.data() + 1064, _MYRECT{0, 1, 1, 0, 0}, 0, &untouched), -1);
  EXPECT_EQ(untouched.header, nullptr);
  std::free(const_cast<uint8_t*>(bw.header));
}

}  // namespace
