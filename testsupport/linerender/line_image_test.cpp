/*
 * Checks the BMP encoding, UTF-8 conversion and file writing of the line image code. A small
 * striped picture is encoded to bytes, which the tests decode unchanged or after patching chosen
 * header, palette and row bytes, so the expectations rest on the BMP layout itself as well as on
 * the encoder. The write test puts a fault-injecting file environment over an in-memory one and
 * inspects the latter.
 */
#include "testsupport/linerender/line_image.h"

#include "platform/files/testing/write_fault_sweep.h"

#include <gtest/gtest.h>

namespace linerender {
namespace {

// Inks one pixel in three, shifted right by one per row: x = 0, 3, 6 in row 0 and x = 1, 4, 7 in
// row 1. A reversed row order therefore shows up in a comparison.
SLineImage Checkerboard(int32_t w, int32_t h) {
  SLineImage image;
  image.Reset(w, h, 300);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.SetInk(x, y, (x + 2 * y) % 3 == 0);
  return image;
}

TEST(LineImage, BmpRoundTripKeepsPixelsSizeAndResolution) {
  const SLineImage image = Checkerboard(37, 5);  // a width that needs row padding
  const std::vector<uint8_t> file = EncodeBmp(image);
  // 37 bits fill 5 bytes, padded to 8 because BMP rows are multiples of 4 bytes. The 62 bytes
  // before them are 14 of file header, 40 of info header and 8 of palette.
  ASSERT_EQ(file.size(), 62u + 8u * 5u);
  SLineImage back;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &back, &error)) << error;
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.resolution, 300);
  EXPECT_EQ(back.bits, image.bits);
}

TEST(LineImage, DecodeHandlesTopDownRowsAndInvertedPalette) {
  const SLineImage image = Checkerboard(9, 3);
  std::vector<uint8_t> file = EncodeBmp(image);
  // Same picture stored top-down with white as entry 0 and black as entry 1.
  const int32_t negative = -3;
  for (int k = 0; k < 4; ++k) file[22 + k] = static_cast<uint8_t>(static_cast<uint32_t>(negative) >> (8 * k));
  for (int k = 0; k < 4; ++k) std::swap(file[54 + k], file[58 + k]);
  const size_t stride = image.stride;
  // The image holds its bottom row first, so file row 0 takes image row 2. The complement matches
  // the swapped palette but flips padding bits too; comparing pixels below leaves those out.
  for (int32_t row = 0; row < 3; ++row)
    for (size_t i = 0; i < stride; ++i)
      file[62 + row * stride + i] = static_cast<uint8_t>(~image.bits[(2 - row) * stride + i]);
  SLineImage back;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &back, &error)) << error;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(back.IsInk(x, y), image.IsInk(x, y)) << x << "," << y;
}

TEST(LineImage, DecodeRejectsDamagedFiles) {
  const std::vector<uint8_t> good = EncodeBmp(Checkerboard(16, 4));
  struct SCase {
    const char* what;
    size_t offset;
    uint8_t value;
    // Bytes kept of the good file. The patch is written after the cut, so offset must stay below
    // keep; cases that only shorten the file rewrite its leading 'B'.
    size_t keep;
  } cases[] = {
      {"truncated rows", 0, 'B', good.size() - 1},
      {"bad magic", 0, 'X', good.size()},
      {"8 bits per pixel", 28, 8, good.size()},
      {"compressed", 30, 1, good.size()},
      {"pixel offset past the end", 11, 0x40, good.size()},
      {"header cut short", 0, 'B', 40},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<ptrdiff_t>(c.keep));
    file[c.offset] = c.value;
    SLineImage out;
    std::string error;
    EXPECT_FALSE(DecodeBmp(file.data(), file.size(), &out, &error)) << c.what;
  }
  // A 1-bit file that claims more palette entries than two reads its two,
  // as the shared codec reads every BMP.
  std::vector<uint8_t> file = good;
  file[46] = 200;
  SLineImage claimed, plain;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &claimed, &error)) << error;
  ASSERT_TRUE(DecodeBmp(good.data(), good.size(), &plain, &error)) << error;
  EXPECT_EQ(claimed.bits, plain.bits);
}

// A write that fails keeps the old file and says which file and why.
TEST(LineImage, AFailedWriteKeepsTheOldFile) {
  CMemoryFileEnvironment memory;
  CFaultyFileEnvironment faulty(memory);
  CScopedFileEnvironment scope(faulty);
  ASSERT_TRUE(ReplaceFileAtomically("/line.bmp", "old", 3));
  faulty.FailWrite(1, ENOSPC);
  std::string error;
  EXPECT_FALSE(WriteFileBytes("/line.bmp", std::vector<uint8_t>(100, 7), &error));
  EXPECT_EQ(error, "Cannot write \"/line.bmp\": No space left on device");
  faulty.Reset();
  EXPECT_EQ(WholeFile(memory, "/line.bmp"), "old");
  ASSERT_TRUE(WriteFileBytes("/line.bmp", std::vector<uint8_t>(100, 7), &error));
  memory.SimulateCrash();
  EXPECT_EQ(WholeFile(memory, "/line.bmp"), std::string(100, 7)) << "written to stay, after a crash too";
}

TEST(LineImage, Utf8DecodingIsStrict) {
  std::u32string out;
  EXPECT_TRUE(DecodeUtf8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", &out));
  EXPECT_EQ(out, (std::u32string{U'a', 0xE9, 0x4E2D, 0x1F600}));
  // In order: two sequences cut short, an overlong zero, a surrogate, a value past U+10FFFF, a
  // lone continuation byte, and a lead byte followed by a plain character.
  for (const char* bad : {"\xC3", "\xE4\xB8", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xC3("}) {
    EXPECT_FALSE(DecodeUtf8(bad, &out)) << bad;
  }
  EXPECT_EQ(EncodeUtf8(0x4E2D), "\xE4\xB8\xAD");
  // A surrogate or a value past U+10FFFF has no UTF-8 form: nothing, not bytes
  // a strict reader would refuse.
  EXPECT_EQ(EncodeUtf8(0xD800), "");
  EXPECT_EQ(EncodeUtf8(0x110000), "");
}

}  // namespace
}  // namespace linerender
