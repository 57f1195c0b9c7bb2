#include "ocr/bmpcodec/bmp_file.h"

#include "ocr/shared/pixeltools_records.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bmpcodec {
namespace {

// A BMP file as the bitmap class saves it, with a pattern in its rows.
std::vector<uint8_t> SavedFile(int32_t w, int32_t h, int32_t bits) {
  pixeltools::CHDBitmap b;
  EXPECT_TRUE(b.Creat(w, h, bits));
  for (uint32_t i = 0; i < b.pHeader->biSizeImage; ++i) b.pBits[i] = static_cast<uint8_t>(i * 37 + 11);
  const std::string path = ::testing::TempDir() + "pixtool_round_trip_" + std::to_string(::getpid()) + ".bmp";
  EXPECT_TRUE(b.SaveFile(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return file;
}

TEST(PixtoolBmp, FilesOfOneEightAndTwentyFourBitsRoundTrip) {
  for (int32_t bits : {1, 8, 24}) {
    const std::vector<uint8_t> file = SavedFile(13, 5, bits);
    std::vector<uint8_t> dib, again;
    std::string error;
    ASSERT_TRUE(DecodeBmpToDib(file.data(), file.size(), &dib, &error)) << bits << ": " << error;
    void* p = dib.data();
    pixeltools::CHDBitmap copy(p);  // the library accepts what the reader made
    ASSERT_NE(copy.pHeader, nullptr) << bits;
    ASSERT_TRUE(EncodeDibToBmp(dib.data(), &again, &error)) << error;
    EXPECT_EQ(again, file) << bits;
  }
}

TEST(PixtoolBmp, TopDownFilesAreTurnedBottomUp) {
  std::vector<uint8_t> file = SavedFile(8, 2, 8);
  std::vector<uint8_t> dib;
  std::string error;
  const int32_t minus2 = -2;
  std::memcpy(file.data() + 22, &minus2, 4);
  ASSERT_TRUE(DecodeBmpToDib(file.data(), file.size(), &dib, &error)) << error;
  const size_t rows = 40 + 1024;
  EXPECT_EQ(dib[8], 2);
  EXPECT_EQ(dib[rows], file[54 + 1024 + 8]);  // the file's first row is the top
}

TEST(PixtoolBmp, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = SavedFile(8, 2, 24);
  std::vector<uint8_t> dib;
  std::string error;
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
    size_t size;
  } cases[] = {
      {"magic", 0, 'X', good.size()},
      {"truncated rows", 0, 'B', good.size() - 1},
      {"offset past the end", 10, 0xFF, good.size()},
      {"info header size", 14, 12, good.size()},
      {"bit count", 28, 4, good.size()},
      {"compression", 30, 1, good.size()},
      {"width", 21, 0x80, good.size()},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(DecodeBmpToDib(bad.data(), c.size, &dib, &error)) << c.name;
  }
}


// A packed DIB as the reader makes it: the info header, a full palette, rows.
std::vector<uint8_t> Dib(uint32_t w, uint32_t h, uint32_t bits, const std::vector<uint8_t>& palette,
                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> dib(40, 0);
  auto put = [&dib](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, w, 4);
  put(8, h, 4);
  put(12, 1, 2);
  put(14, bits, 2);
  put(20, static_cast<uint32_t>(rows.size()), 4);
  put(32, 1u << bits, 4);
  dib.insert(dib.end(), palette.begin(), palette.end());
  dib.insert(dib.end(), rows.begin(), rows.end());
  return dib;
}

// Two bars of ink on paper come out the same, with ink as bit 0, whichever
// palette entry the file gave the ink.
TEST(PixtoolBmp, TheLibraryGetsInkAsBitZeroAndGreyLevels) {
  // Ten pixels a row (two bytes and padding): ink at 1-2 and 6-7.
  const std::vector<uint8_t> inkZero = {0x9C, 0xFF, 0xAA, 0xAA};  // bits: 1001 1100 11, then padding
  const std::vector<uint8_t> black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
  std::vector<uint8_t> expected = Dib(10, 1, 1, [&] { auto p = black; p.insert(p.end(), white.begin(), white.end()); return p; }(), inkZero);
  // The same picture, paper as entry 0: every pixel bit flipped, the padding kept.
  std::vector<uint8_t> flipped = Dib(10, 1, 1, [&] { auto p = white; p.insert(p.end(), black.begin(), black.end()); return p; }(),
                                     {0x63, 0x3F, 0xAA, 0xAA});
  UseLibraryPalette(&expected);
  UseLibraryPalette(&flipped);
  EXPECT_EQ(flipped, expected);

  // An 8-bit image whose palette is a permuted grey ramp: each pixel becomes its grey level.
  std::vector<uint8_t> palette(1024, 0);
  for (int i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> grey = Dib(4, 1, 8, palette, {0, 255, 10, 128});
  UseLibraryPalette(&grey);
  EXPECT_EQ(std::vector<uint8_t>(grey.end() - 4, grey.end()), (std::vector<uint8_t>{255, 0, 245, 127}));
  EXPECT_EQ(grey[40 + 4 * 200], 200);  // the palette is the plain ramp now

  // Components of the flipped file: the two bars, not the paper.
  void* p = flipped.data();
  pixeltools::CHDBitmap image(p);
  ASSERT_NE(image.pHeader, nullptr);
  pixeltools::_BLIST list{};
  ASSERT_TRUE(list.Constructor(100, 50));
  ASSERT_EQ(Extract_Eight_Connected_Components(reinterpret_cast<const uint8_t*>(image.pHeader),
                                               reinterpret_cast<const uint8_t*>(image.pPalette), image.pBits, &list),
            1);
  std::vector<int> lefts;
  for (auto* c = list.pHead->child->child; c; c = c->next) lefts.push_back(c->rect.left);
  EXPECT_EQ(lefts, (std::vector<int>{1, 6}));
  list.Destructor();
}

}  // namespace
}  // namespace bmpcodec
