/*
 * Checks the bitmap class and the free Creat on images of a few pixels, small enough for each
 * expected byte to be worked out by hand. Images come from Creat, from a packed DIB built in a
 * vector, or from a drawing in which '#' is ink, bit 0. The tests then read single pixels, header
 * fields, raw rows or saved files. Blocks handed out through a _BITMAPPTR belong to the test,
 * which frees them through the header pointer. The save tests use a real temporary file for the
 * format and an in-memory file environment for failures.
 */
#include "ocr/pixeltools/test_images.h"

#include "platform/files/testing/write_fault_sweep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace pixeltools {
namespace {

// A packed DIB in a byte vector: header, palette of the bit count, rows.
std::vector<uint8_t> PackedDib(int32_t w, int32_t h, int32_t bits) {
  // Palette and rows start as zeros, so a test sets just the bytes it looks at.
  std::vector<uint8_t> dib(40 + 4 * ColourCount(bits) + ImageBytes(bits, w, h), 0);
  BITMAPINFOHEADER hd{40, w, h, 1, static_cast<uint16_t>(bits), 0, static_cast<uint32_t>(ImageBytes(bits, w, h)),
                      0, 0, ColourCount(bits), 0};
  std::memcpy(dib.data(), &hd, 40);
  return dib;
}

TEST(Bitmap, OneBitRowsArePaddedAndAddressedMostSignificantBitFirst) {
  CHDBitmap b;
  ASSERT_TRUE(b.Creat(13, 2, 1));
  // 13 pixels need 2 bytes, padded to 4, and there are two rows.
  EXPECT_EQ(b.pHeader->biSizeImage, 8u);
  std::memset(b.pBits, 0xFF, 8);
  // Pixel 12 is bit 7 - 12 % 8 = 3 of byte 1, so 0xFF loses 0x08.
  b.SetBinIndex(12, 0, 0);
  EXPECT_EQ(b.pBits[1], 0xF7);  // bit 3 of the second byte
  EXPECT_EQ(b.GetBinIndex(12, 0), 0);
  EXPECT_EQ(b.GetIndex(-1, 0), 1);     // outside reads paper
  EXPECT_EQ(b.GetBinIndex(-1, 0), 0);  // outside reads ink
  EXPECT_EQ(b.GetBinIndex(13, 0), 0);
  b.SetBinIndex(13, 0, 0);  // outside: nothing written
  EXPECT_EQ(b.pBits[1], 0xF7);
}

TEST(Bitmap, CreatOfEightBitsGivesAGreyRampAndTheResolutionField) {
  CHDBitmap b;
  ASSERT_TRUE(b.Creat(5, 3, 8));
  EXPECT_EQ(b.pHeader->biXPelsPerMeter, 101600);
  EXPECT_EQ(b.pHeader->biYPelsPerMeter, 101600);
  EXPECT_EQ(b.pHeader->biClrUsed, 256u);
  EXPECT_EQ(b.pPalette[200].rgbRed, 200);
  EXPECT_EQ(b.pPalette[200].rgbBlue, 200);
  // The 8-bit palette has 256 entries of 4 bytes between the header and the rows.
  EXPECT_EQ(b.pBits - b.pBlock, 40 + 1024);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(b.GetIndex(x, y), 0);
}

TEST(Bitmap, FreeCreatMakesOneAllocationOfInk) {
  _BITMAPPTR out{};
  ASSERT_TRUE(Creat(out, 33, 2));
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(out.header);
  EXPECT_EQ(h->biSizeImage, 16u);  // 48 + 16 = 64 bytes in all
  EXPECT_EQ(out.palette, out.header + 40);
  EXPECT_EQ(out.bits, out.header + 48);
  EXPECT_EQ(h->biXPelsPerMeter, 101600);
  // The record's palette is a byte pointer, so entry 1 begins at offset 4.
  EXPECT_EQ(out.palette[4], 255);  // entry 1 white
  EXPECT_EQ(out.palette[0], 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.bits[i], 0);
  std::free(const_cast<uint8_t*>(out.header));
  // Width 0 is refused before out is written to.
  EXPECT_FALSE(Creat(out, 0, 2));
}

TEST(Bitmap, GreyWeightsTheStoredBlueGreenRed) {
  std::vector<uint8_t> dib = PackedDib(2, 1, 24);
  uint8_t* rows = dib.data() + 40;
  rows[0] = 255, rows[1] = 0, rows[2] = 0;  // stored blue
  rows[3] = 0, rows[4] = 0, rows[5] = 255;  // stored red
  void* p = dib.data();
  CHDBitmap colour(p);
  ASSERT_TRUE(colour.IsColorImg());
  CHDBitmap grey;
  ASSERT_TRUE(grey.Creat(2, 1, 8));
  colour.Color2GrayImg(&grey);
  // 255 * 0.114 = 29.07, and with the rounding 0.5 it truncates to 29.
  EXPECT_EQ(grey.GetIndex(0, 0), 29);
  // 255 * 0.299 = 76.245 gives 76. If the channels were read in red, green, blue order, the two
  // results would be swapped.
  EXPECT_EQ(grey.GetIndex(1, 0), 76);
}

TEST(Bitmap, ImageBinaryTakesMaskBytesAboveOneAsPaper) {
  CHDBitmap b;
  ASSERT_TRUE(b.Creat(13, 1, 8));
  // The mask row for 13 pixels is padded to 16 bytes. The fill value 1 is the highest that still
  // counts as ink.
  std::vector<uint8_t> mask(16, 1);
  mask[12] = 2;  // in the last, partial byte of the 1-bpp row
  mask[0] = 254;
  b.Image_Binary(mask.data());
  ASSERT_TRUE(b.IsBWImage());
  // One 1-bit row of 13 pixels, where the 8-bit row took 16 bytes.
  EXPECT_EQ(b.pHeader->biSizeImage, 4u);
  EXPECT_EQ(b.GetBinIndex(0, 0), 1);
  EXPECT_EQ(b.GetBinIndex(1, 0), 0);
  EXPECT_EQ(b.GetBinIndex(11, 0), 0);
  EXPECT_EQ(b.GetBinIndex(12, 0), 1);
}

TEST(Bitmap, SaveFileWritesTheHeadersPaletteAndRows) {
  auto b = test::Draw({"#..#...."});
  // The process id keeps test runs that share a temporary folder from using the same file.
  const std::string path = ::testing::TempDir() + "pixeltools_save_" + std::to_string(::getpid()) + ".bmp";
  ASSERT_TRUE(b->SaveFile(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // 14 bytes of file header, 40 of bitmap header, 8 of palette and one row of 4.
  ASSERT_EQ(file.size(), 66u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(file[2], 66);
  // The offset of the pixel data: 14 + 40 + 8.
  EXPECT_EQ(file[10], 62);
  // Ink at pixels 0 and 3 clears bits 7 and 4 of 0xFF.
  EXPECT_EQ(file[62], 0x6F);  // 0110 1111
  std::remove(path.c_str());
  EXPECT_FALSE(b->SaveFile("/nonexistent-folder/x.bmp"));
}

// A save that fails part of the way leaves the file that was there.
TEST(Bitmap, AFailedSaveKeepsTheOldFile) {
  auto b = test::Draw({"#..#...."});
  CMemoryFileEnvironment memory;
  CFaultyFileEnvironment faulty(memory);
  CScopedFileEnvironment scope(faulty);
  ASSERT_TRUE(ReplaceFileAtomically("/line.bmp", "old", 3));
  // The faults are set after the old contents are in place, so they strike the save under test and
  // not the preparation.
  faulty.ShortWrite(1);
  faulty.FailWrite(2);
  EXPECT_FALSE(b->SaveFile("/line.bmp"));
  faulty.Reset();
  EXPECT_EQ(WholeFile(memory, "/line.bmp"), "old");
  // With the faults reset the same save must succeed, which shows that the failed attempt left
  // nothing behind that blocks the next one.
  ASSERT_TRUE(b->SaveFile("/line.bmp"));
  memory.SimulateCrash();
  EXPECT_EQ(WholeFile(memory, "/line.bmp").size(), 66u) << "saved to stay, after a crash too";
}

// The deep copy is given a DIB without a length: it accepts only a plain
// header and never trusts the header's own size of the pixel area.
TEST(Bitmap, DeepCopyRefusesHeadersThatDoNotDescribeAPlainImage) {
  // Each case spoils one field of a header that is otherwise valid, so a refusal can be put down
  // to that field.
  struct SCase {
    const char* name;
    void (*spoil)(BITMAPINFOHEADER&);
  };
  const SCase cases[] = {
      {"size field", [](BITMAPINFOHEADER& h) { h.biSize = 108; }},
      {"planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
      {"compression", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
      {"bit count 4", [](BITMAPINFOHEADER& h) { h.biBitCount = 4; }},
      {"bit count 32", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
      {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
      {"width 32768", [](BITMAPINFOHEADER& h) { h.biWidth = 32768; }},
      {"height negative", [](BITMAPINFOHEADER& h) { h.biHeight = -4; }},
  };
  for (const SCase& c : cases) {
    // Built anew for each case, so that one spoiled field does not carry over to the next.
    std::vector<uint8_t> dib = PackedDib(8, 4, 8);
    BITMAPINFOHEADER h;
    // The header is changed in a local copy and put back whole.
    std::memcpy(&h, dib.data(), 40);
    c.spoil(h);
    std::memcpy(dib.data(), &h, 40);
    void* p = dib.data();
    CHDBitmap b(p);
    EXPECT_EQ(b.pHeader, nullptr) << c.name;
  }
  std::vector<uint8_t> dib = PackedDib(8, 4, 8);
  reinterpret_cast<BITMAPINFOHEADER*>(dib.data())->biSizeImage = 0;  // wrong, and not used
  // The last byte is pixel (7, 3): 3 * 8 + 7 = 31, the end of the 32 row bytes. Reading 77 back
  // shows that the rows were copied in full although the size field said 0.
  dib.back() = 77;
  void* p = dib.data();
  CHDBitmap b(p);
  ASSERT_NE(b.pHeader, nullptr);
  EXPECT_EQ(b.pHeader->biSizeImage, 32u);
  EXPECT_EQ(b.GetIndex(7, 3), 77);
}

TEST(Bitmap, ShapeCopyReadsFortyHeaderBytes) {
  auto src = test::Draw({"#.#", "..."});
  src->pHeader->biSize = 4000;  // a lying size field must not make the copy read further
  CHDBitmap shape(src.get());
  ASSERT_NE(shape.pHeader, nullptr);
  EXPECT_EQ(shape.pHeader->biWidth, 3);
  // Entry 1 is white in the source, so this shows that the palette came along with the shape.
  EXPECT_EQ(shape.pPalette[1].rgbGreen, 255);
}

TEST(Bitmap, CopyImageAndGray2BinOutputMakeSingleAllocations) {
  auto src = test::Draw({"#..#", ".##."});
  _BITMAPPTR out{};
  ASSERT_TRUE(src->CopyImage(&out));
  // 40 header bytes and two palette entries, with the rows directly behind.
  EXPECT_EQ(out.bits - out.header, 48);
  EXPECT_EQ(std::memcmp(out.bits, src->pBits, 8), 0);
  std::free(const_cast<uint8_t*>(out.header));

  CHDBitmap grey;
  ASSERT_TRUE(grey.Creat(4, 1, 8));
  // Any nonzero grey counts as 1 when converting, not just bright values.
  grey.SetIndex(1, 0, 9);
  ASSERT_TRUE(grey.Gray2BinOutput(&out, true));
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(out.header);
  EXPECT_EQ(h->biBitCount, 1);
  // Pixel 1 is the second highest bit of the first byte.
  EXPECT_EQ(out.bits[0], 0x40);
  std::free(const_cast<uint8_t*>(out.header));
}

TEST(Bitmap, CutRectImageCropsEveryBitCount) {
  // The first string is the top row, y = 3, so the ink lies at (1, 2) and (2, 1).
  auto src = test::Draw({"....", ".#..", "..#.", "...."});
  std::unique_ptr<CHDBitmap> crop(src->CutRectImage(test::Box(1, 2, 2, 1)));
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->pHeader->biWidth, 2);
  // With the left and bottom edges of the box at 1, the ink at (1, 2) moves to (0, 1) and that at
  // (2, 1) to (1, 0).
  EXPECT_EQ(crop->GetBinIndex(0, 1), 0);
  EXPECT_EQ(crop->GetBinIndex(1, 0), 0);
  EXPECT_EQ(crop->GetBinIndex(1, 1), 1);
}

}  // namespace
}  // namespace pixeltools
