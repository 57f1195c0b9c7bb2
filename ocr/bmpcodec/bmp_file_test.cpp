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

// Later forms of the info header (108 and 124 bytes) open with the same 40
// bytes; the palette follows the whole header.
TEST(PixtoolBmp, LongerInfoHeadersGiveTheSameImage) {
  for (int32_t bits : {1, 8, 24}) {
    const std::vector<uint8_t> file = SavedFile(13, 5, bits);
    std::vector<uint8_t> plain;
    std::string error;
    ASSERT_TRUE(DecodeBmpToDib(file.data(), file.size(), &plain, &error)) << error;
    for (uint32_t infoSize : {108u, 124u}) {
      std::vector<uint8_t> longer(file.begin(), file.begin() + 54);
      longer.insert(longer.end(), infoSize - 40, 0);
      longer.insert(longer.end(), file.begin() + 54, file.end());
      uint32_t value = infoSize;
      std::memcpy(longer.data() + 14, &value, 4);
      std::memcpy(&value, file.data() + 10, 4);
      value += infoSize - 40;
      std::memcpy(longer.data() + 10, &value, 4);
      std::vector<uint8_t> dib;
      ASSERT_TRUE(DecodeBmpToDib(longer.data(), longer.size(), &dib, &error)) << bits << " " << infoSize << ": " << error;
      EXPECT_EQ(dib, plain) << bits << " " << infoSize;
      // A header that claims more than the file holds is refused.
      value = static_cast<uint32_t>(longer.size());
      std::memcpy(longer.data() + 14, &value, 4);
      EXPECT_FALSE(DecodeBmpToDib(longer.data(), longer.size(), &dib, &error)) << bits << " " << infoSize;
    }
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

// Every field of the two headers, for a 1-bit image 9 x 3 (4-byte rows) with
// a resolution and colour counts of its own.
TEST(BmpEncoder, WritesEveryHeaderFieldInLittleEndianOrder) {
  pixeltools::BITMAPINFOHEADER h{};
  h.biSize = 12;         // never trusted: the file always gets the 40-byte form
  h.biCompression = 3;   // nor this
  h.biSizeImage = 9999;  // nor this: rows x height
  h.biWidth = 9;
  h.biHeight = 3;
  h.biBitCount = 1;
  h.biXPelsPerMeter = 11811;
  h.biYPelsPerMeter = 0x01020304;
  h.biClrUsed = 2;
  h.biClrImportant = 1;
  const uint8_t palette[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  const uint8_t rows[12] = {0x80, 0, 0, 0, 0x40, 0, 0, 0, 0x20, 0, 0, 0};
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(EncodeBmp(h, palette, rows, &file, &error)) << error;
  ASSERT_EQ(file.size(), 54u + 8u + 12u);
  auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24; };
  auto u16 = [&](size_t at) { return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8; };
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  const struct {
    size_t offset;
    int bytes;
    uint32_t value;
  } fields[] = {{2, 4, 74},  {6, 4, 0},  {10, 4, 62}, {14, 4, 40},    {18, 4, 9},          {22, 4, 3},
                {26, 2, 1},  {28, 2, 1}, {30, 4, 0},  {34, 4, 12},    {38, 4, 11811},      {42, 4, 0x01020304},
                {46, 4, 2},  {50, 4, 1}};
  for (const auto& f : fields) EXPECT_EQ(f.bytes == 2 ? u16(f.offset) : u32(f.offset), f.value) << f.offset;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 62), std::vector<uint8_t>(palette, palette + 8));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 62, file.end()), std::vector<uint8_t>(rows, rows + 12));
}

TEST(BmpEncoder, RefusesWhatABmpFileCannotHold) {
  const uint8_t bytes[1024 + 16] = {};
  const struct {
    const char* what;
    int32_t width, height;
    uint16_t bits;
  } cases[] = {{"4 bits per pixel", 4, 4, 4},
               {"no width", 0, 4, 8},
               {"a top-down height", 4, -4, 8},
               {"past 4 GiB", 32767, 32767 * 2, 24}};
  for (const auto& c : cases) {
    pixeltools::BITMAPINFOHEADER h{};
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(EncodeBmp(h, bytes, bytes, &file, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace bmpcodec
