/*
 * Checks the BMP reader and writer against files saved by the image library's own bitmap class.
 * SavedFile supplies the input: it fills a bitmap with a byte pattern, saves it to a temporary
 * file and returns the bytes. The tests then decode those bytes unchanged, with the height
 * negated, or with one byte or the length altered.
 */
#include "tools/pixtool/bmp_file.h"

#include "ocr/shared/pixeltools_records.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pixtool {
namespace {

// A BMP file as the bitmap class saves it, with a pattern in its rows.
std::vector<uint8_t> SavedFile(int32_t w, int32_t h, int32_t bits) {
  pixeltools::CHDBitmap b;
  EXPECT_TRUE(b.Creat(w, h, bits));
  // The byte wraps at 256 (i = 7 gives 270, stored as 14), and neighbouring bytes differ, so
  // shifted or swapped rows show up.
  for (uint32_t i = 0; i < b.pHeader->biSizeImage; ++i) b.pBits[i] = static_cast<uint8_t>(i * 37 + 11);
  // The process id keeps test processes running side by side from sharing a file.
  const std::string path = ::testing::TempDir() + "pixtool_round_trip_" + std::to_string(::getpid()) + ".bmp";
  EXPECT_TRUE(b.SaveFile(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return file;
}

TEST(PixtoolBmp, FilesOfOneEightAndTwentyFourBitsRoundTrip) {
  for (int32_t bits : {1, 8, 24}) {
    // A width of 13 makes rows need padding at each depth: 2 bytes grow to 4, 13 to 16 and 39 to
    // 40.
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
  // The height sits at byte 22: 14 bytes of file header plus 8 into the info header.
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
  // Each case spoils one thing. "truncated rows" writes back the 'B' already there, so just the
  // length differs; "width" sets the sign bit in the top byte of a little-endian number.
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

}  // namespace
}  // namespace pixtool
