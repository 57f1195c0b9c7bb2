/*
 * Checks the DIB routines against results worked out independently in the tests. Source images
 * carry seeded random bytes, and results are compared pixel by pixel where the layout changes, or
 * with memcmp where bytes must survive unchanged. The BMP tests write files from a shared fixture,
 * damage or reshape chosen header fields at fixed offsets, and load them back. Blocks returned by
 * the library are handed to a DibPtr, while output pointers often start as a dummy non-null value
 * to prove that a refusal clears them. The last test arms an allocation failure and must disarm it
 * before loading again.
 */
#include "ocr/ocrkit/dib_test_support.h"
#include "ocr/ocrkit/dib_utils.h"

#include "ocr/poolfaults/pool_faults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ocrkit {
namespace {


// The random fill runs over biSizeImage bytes, so row padding and the spare bits of 1-bit rows are
// garbage too. That gives the zero-padding checks on turned images something to catch. The fixed
// seed makes a failure repeatable. EXPECT is used because gtest's ASSERT macros cannot return from
// a function with a result.
DibPtr MakeDib(int32_t w, int32_t h, int32_t bits, uint32_t seed) {
  _BITMAPPTR image{};
  EXPECT_TRUE(CreateImage(&image, w, h, bits, 0, 0));
  BITMAPINFOHEADER hd;
  std::memcpy(&hd, image.header, 40);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < hd.biSizeImage; ++i) image.bits[i] = static_cast<uint8_t>(rng());
  return DibPtr(const_cast<uint8_t*>(image.header));
}

// The value of pixel (row r from the bottom, column c): a bit, a byte or
// three bytes packed into one number.
uint32_t Pixel(const void* dib, uint32_t r, uint32_t c) {
  const BITMAPINFOHEADER h = Header(dib);
  const uint8_t* row = DibPointers(const_cast<void*>(dib)).bits + static_cast<size_t>(r) * RowSize(h.biBitCount, h.biWidth);
  // The leftmost pixel is the top bit of its byte: column 10 is byte 1, shifted right by 5.
  if (h.biBitCount == 1) return (row[c / 8] >> (7 - c % 8)) & 1;
  if (h.biBitCount == 8) return row[c];
  return row[3 * c] | row[3 * c + 1] << 8 | row[3 * c + 2] << 16;
}

DibPtr Turned(const void* dib, int16_t angle) {
  _BITMAPPTR out{};
  EXPECT_EQ(LM_RotateBitmap(DibPointers(const_cast<void*>(dib)), &out, angle), 1);
  return DibPtr(const_cast<uint8_t*>(out.header));
}

// Every turn against the mapping it is defined by, on odd sizes that leave
// partial bytes, partial 8 x 8 tiles and partial blocks of rows, rows with
// and without padding, for each bit count. The padding after each target
// row is zero.
TEST(DibRotate, EveryTurnMapsEveryPixel) {
  // Widths on both sides of a byte or 4-byte limit matter here: at 1 bit, 64 pixels fill 8 bytes
  // with no padding, while 33 need 5 bytes in a row of 8.
  for (int32_t bits : {1, 8, 24})
    for (auto [w, h] : {std::pair{3, 2}, {17, 9}, {8, 8}, {1, 13}, {33, 20}, {64, 7}, {2, 1}, {5, 70}, {6, 36},
                                 std::pair{150, 3}, {193, 2}, {256, 2}, {129, 3}}) {
      DibPtr src = MakeDib(w, h, bits, static_cast<uint32_t>(w * 131 + h));
      const uint32_t W = static_cast<uint32_t>(w), H = static_cast<uint32_t>(h);
      // Angle 0 takes the plain-copy case, yet it must still clear the padding, so copying the
      // source rows whole would fail here.
      for (int16_t angle : {0, 90, 180, 270}) {
        DibPtr t = Turned(src.get(), angle);
        const BITMAPINFOHEADER th = Header(t.get());
        const bool quarter = angle == 90 || angle == 270;
        ASSERT_EQ(th.biWidth, quarter ? h : w);
        ASSERT_EQ(th.biHeight, quarter ? w : h);
        ASSERT_EQ(th.biSizeImage, RowSize(bits, th.biWidth) * th.biHeight);
        // The row's stride against the bytes that hold pixels: 17 pixels at 1 bit use (17 + 7) / 8
        // = 3 bytes of a 4-byte row, leaving one padding byte.
        const uint32_t stride = RowSize(bits, th.biWidth), used = (bits * th.biWidth + 7) / 8;
        for (uint32_t r = 0; r < static_cast<uint32_t>(th.biHeight); ++r) {
          const uint8_t* row = DibPointers(t.get()).bits + static_cast<size_t>(r) * stride;
          for (uint32_t i = used; i < stride; ++i) {
            ASSERT_EQ(row[i], 0) << bits << " bits " << w << "x" << h << " angle " << angle << " row " << r;
          }
          // The last used byte may be only partly filled. For width 17 the remainder is 1, so the
          // mask 0xFF >> 1 = 0x7F covers the seven bits that must be zero.
          if (bits == 1 && th.biWidth % 8) {
            ASSERT_EQ(row[used - 1] & (0xFF >> (th.biWidth % 8)), 0) << w << "x" << h << " angle " << angle;
          }
          for (uint32_t c = 0; c < static_cast<uint32_t>(th.biWidth); ++c) {
            uint32_t sr = r, sc = c;
            // Rows count from the bottom. For a 3x2 source turned by 90, target (0,0) reads source
            // row 0, column 2: the bottom right corner moves to the bottom left, which is a
            // clockwise turn. At 270 the same target reads row 1, column 0, the top left corner.
            if (angle == 90) sr = c, sc = W - 1 - r;
            if (angle == 270) sr = H - 1 - c, sc = r;
            if (angle == 180) sr = H - 1 - r, sc = W - 1 - c;
            ASSERT_EQ(Pixel(t.get(), r, c), Pixel(src.get(), sr, sc))
                << bits << " bits " << w << "x" << h << " angle " << angle << " at " << r << "," << c;
          }
        }
      }
    }
}

TEST(DibRotate, TwoSeventyThenNinetyGivesTheImageBack) {
  for (int32_t bits : {1, 8, 24}) {
    DibPtr src = MakeDib(3, 2, bits, 7);
    // The inner image is a temporary that lives until the end of this statement, long enough for
    // the second turn to read it.
    DibPtr back = Turned(Turned(src.get(), 270).get(), 90);
    ASSERT_EQ(Header(back.get()).biWidth, 3);
    for (uint32_t r = 0; r < 2; ++r)
      for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(Pixel(back.get(), r, c), Pixel(src.get(), r, c)) << bits;
  }
}

TEST(DibCut, OneBitCutStartsMidByte) {
  DibPtr src = MakeDib(17, 4, 1, 3);
  void* cut = nullptr;
  // Both ends are inclusive, so columns 3 to 12 give 10 pixels. The first target byte takes source
  // columns 3 to 10, which straddle two source bytes.
  const tagRECT rect{3, 1, 12, 2};
  ASSERT_EQ(DibCopyBitmapRect(&cut, src.get(), &rect), 1);
  DibPtr owned(cut);
  ASSERT_EQ(Header(cut).biWidth, 10);
  ASSERT_EQ(Header(cut).biHeight, 2);
  // Rows from the top 1..2 are stored rows 2 and 1; the cut's row 0 is the
  // source's row height - 1 - bottom.
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(Pixel(cut, r, c), Pixel(src.get(), 1 + r, 3 + c)) << r << "," << c;
}

TEST(DibCut, RectanglesOutsideTheImageAreRefused) {
  DibPtr src = MakeDib(17, 4, 8, 3);
  // Each rectangle breaks one rule: left below 0, right equal to the width, bottom equal to the
  // height, right before left. With inclusive edges the last valid values are 16 and 3.
  for (const tagRECT rect : {tagRECT{-1, 0, 3, 3}, tagRECT{0, 0, 17, 3}, tagRECT{0, 0, 3, 4}, tagRECT{5, 0, 4, 3}}) {
    void* cut = reinterpret_cast<void*>(1);
    EXPECT_EQ(DibCopyBitmapRect(&cut, src.get(), &rect), 0);
    EXPECT_EQ(cut, nullptr);
  }
}

// The copy is sized from the shape: a zero or a too-large size field no
// longer gives a short copy or a read past the image.
TEST(DibCopy, SizeComesFromTheShapeNotTheSizeField) {
  for (uint32_t field : {0u, 1u, 0x7FFFFFFFu}) {
    DibPtr src = MakeDib(13, 5, 8, 9);
    // Byte 20 of the 40-byte header is biSizeImage.
    std::memcpy(static_cast<uint8_t*>(src.get()) + 20, &field, 4);
    void* copy = nullptr;
    ASSERT_EQ(DibCopyBitmapRect(&copy, src.get(), nullptr), 1);
    DibPtr owned(copy);
    // Thirteen 8-bit pixels pad to a 16-byte row, and the copy's header must carry the computed
    // size instead of the planted one. The comparison below includes the padding, which a plain
    // copy keeps.
    EXPECT_EQ(Header(copy).biSizeImage, 16u * 5);
    EXPECT_EQ(std::memcmp(DibPointers(copy).bits, DibPointers(src.get()).bits, 16 * 5), 0);
  }
}

// Owns the temporary files of one test. The process id keeps parallel runs apart, and the counter
// separates files within a test; it can restart at 0 for each test because TearDown has removed
// the earlier files.
class BmpFiles : public ::testing::Test {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "ocrkit_" + std::to_string(::getpid()) + "_" +
                             std::to_string(files_++) + ".bmp";
    // The stream is a temporary, so it is flushed and closed before the path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    paths_.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& p : paths_) std::remove(p.c_str());
  }
  // The BMP file of a checked DIB.
  static std::vector<uint8_t> FileOf(const void* dib) {
    const BITMAPINFOHEADER h = Header(dib);
    const size_t palette = 4 * PaletteEntries(h.biBitCount);
    std::vector<uint8_t> f(14 + DibBlockSize(h));
    f[0] = 'B';
    f[1] = 'M';
    // Rows start after the 14-byte file header, the 40-byte image header and the palette: 54 +
    // 1024 = 1078 at 8 bits.
    const uint32_t size = static_cast<uint32_t>(f.size()), offset = static_cast<uint32_t>(54 + palette);
    std::memcpy(&f[2], &size, 4);
    std::memcpy(&f[10], &offset, 4);
    std::memcpy(&f[14], dib, DibBlockSize(h));
    return f;
  }
  int files_ = 0;
  std::vector<std::string> paths_;
};

TEST_F(BmpFiles, SaveAndLoadRoundTrip) {
  for (int32_t bits : {1, 8, 24}) {
    DibPtr src = MakeDib(21, 6, bits, 5);
    // The empty file only reserves a path that TearDown will remove; the save replaces it.
    const std::string path = Write({});
    ASSERT_EQ(OutputBmpImage(src.get(), path.c_str()), 0);
    _BITMAPPTR loaded{};
    ASSERT_EQ(LM_LoadDIBitmap(path.c_str(), &loaded), 0) << LastLoadError();
    DibPtr owned(const_cast<uint8_t*>(loaded.header));
    EXPECT_EQ(std::memcmp(loaded.header, src.get(), DibBlockSize(Header(src.get()))), 0) << bits;
  }
}

TEST_F(BmpFiles, NegativeHeightLoadsBottomUp) {
  DibPtr src = MakeDib(9, 3, 8, 11);
  std::vector<uint8_t> file = FileOf(src.get());
  const int32_t minus3 = -3;
  // File offset 22 is biHeight: 14 bytes of file header plus 8.
  std::memcpy(&file[22], &minus3, 4);
  // Top-down: the file's first row is the top of the picture.
  const size_t rows = 54 + 1024, stride = 12;
  std::vector<uint8_t> flipped(file);
  for (size_t y = 0; y < 3; ++y) std::memcpy(&flipped[rows + y * stride], &file[rows + (2 - y) * stride], stride);
  _BITMAPPTR loaded{};
  ASSERT_EQ(LM_LoadDIBitmap(Write(flipped).c_str(), &loaded), 0) << LastLoadError();
  DibPtr owned(const_cast<uint8_t*>(loaded.header));
  EXPECT_EQ(Header(loaded.header).biHeight, 3);
  EXPECT_EQ(std::memcmp(loaded.bits, DibPointers(src.get()).bits, 3 * stride), 0);
}

// A file with a short palette and a gap before its rows, read from a file
// and from a pipe (which cannot be read at an offset): the rows come from
// the pixel offset, the palette entries the file lacks are zero, and the
// block is what the image's own DIB would be.
TEST_F(BmpFiles, RowsAreReadAtThePixelOffsetFromFilesAndPipes) {
  DibPtr src = MakeDib(9, 3, 8, 11);
  uint8_t* srcPalette = static_cast<uint8_t*>(src.get()) + 40;
  // Only the first two palette entries stay, so the source already equals what the loader should
  // build from the shortened file.
  std::memset(srcPalette + 8, 0, 1024 - 8);
  std::vector<uint8_t> file = FileOf(src.get());
  // The rows start at 54 + 8 + 6 = 68. Reading them straight after the palette would pick up six
  // 0xEE bytes first.
  const uint32_t used = 2, gap = 6, offset = 54 + 4 * used + gap;
  std::memcpy(&file[46], &used, 4);
  std::memcpy(&file[10], &offset, 4);
  std::vector<uint8_t> shaped(file.begin(), file.begin() + 54 + 4 * used);
  shaped.insert(shaped.end(), gap, 0xEE);
  shaped.insert(shaped.end(), file.begin() + 54 + 1024, file.end());
  const std::string fifo = ::testing::TempDir() + "ocrkit_fifo_" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  paths_.push_back(fifo);
  for (const bool pipe : {false, true}) {
    std::thread writer;
    if (pipe)
      writer = std::thread([&] {
        std::ofstream(fifo, std::ios::binary).write(reinterpret_cast<const char*>(shaped.data()), shaped.size());
      });
    _BITMAPPTR loaded{};
    const int32_t code = LM_LoadDIBitmap(pipe ? fifo.c_str() : Write(shaped).c_str(), &loaded);
    // Joined before the assertion, since leaving the test with a joinable thread would terminate
    // the process.
    if (writer.joinable()) writer.join();
    ASSERT_EQ(code, 0) << LastLoadError() << (pipe ? " (pipe)" : " (file)");
    DibPtr owned(const_cast<uint8_t*>(loaded.header));
    EXPECT_EQ(Header(loaded.header).biClrUsed, 256u) << pipe;
    EXPECT_EQ(std::memcmp(loaded.palette, srcPalette, 1024), 0) << pipe;
    EXPECT_EQ(std::memcmp(loaded.bits, DibPointers(src.get()).bits, 12 * 3), 0) << pipe;
  }
}

// Each refused header of the loader, with the code it gives; none leaves a
// block behind.
TEST_F(BmpFiles, DamagedFilesAreRefusedWithTheirCodes) {
  DibPtr src = MakeDib(9, 3, 8, 11);
  const std::vector<uint8_t> good = FileOf(src.get());
  // Copies the low bytes of value over one field of the good file, relying on a little-endian
  // machine.
  auto with = [&](size_t at, uint32_t value, int bytes) {
    std::vector<uint8_t> f(good);
    std::memcpy(&f[at], &value, static_cast<size_t>(bytes));
    return f;
  };
  struct SCase {
    const char* what;
    std::vector<uint8_t> file;
    int32_t code;
  };
  // Keeps 100 of the 1024 palette bytes; the next file loses the last 5 of its 36 row bytes.
  std::vector<uint8_t> cutPalette(good.begin(), good.begin() + 54 + 100);
  std::vector<uint8_t> cutRows(good.begin(), good.end() - 5);
  // Each case departs from the good file in one place, so the code can be traced to it. INT_MIN is
  // listed apart from -40000 because it has no positive counterpart in 32 bits, so negating it to
  // get the row count would overflow.
  const SCase cases[] = {
      {"not BM", with(0, 'X', 1), -2},
      {"header size 12", with(14, 12, 4), -5},
      {"two planes", with(26, 2, 2), -5},
      {"4 bits", with(28, 4, 2), -5},
      {"32 bits", with(28, 32, 2), -5},
      {"compressed", with(30, 1, 4), -5},
      {"width 0", with(18, 0, 4), -5},
      {"width 40000", with(18, 40000, 4), -5},
      {"height -40000", with(22, static_cast<uint32_t>(-40000), 4), -5},
      {"height INT_MIN", with(22, 0x80000000u, 4), -5},
      {"257 colours", with(46, 257, 4), -5},
      {"palette cut", cutPalette, -4},
      {"rows cut", cutRows, -6},
      {"pixel offset past the end", with(10, 0xFFFFFF, 4), -6},
  };
  for (const SCase& c : cases) {
    _BITMAPPTR out{reinterpret_cast<const uint8_t*>(1), nullptr, nullptr};
    EXPECT_EQ(LM_LoadDIBitmap(Write(c.file).c_str(), &out), c.code) << c.what;
    EXPECT_EQ(out.header, nullptr) << c.what;
  }
  _BITMAPPTR out{};
  EXPECT_EQ(LM_LoadDIBitmap((::testing::TempDir() + "no_such_file.bmp").c_str(), &out), -1);
  EXPECT_NE(std::string(LastLoadError()).find("No such file or directory"), std::string::npos);
  // A directory can often be opened for reading on POSIX systems and fail only at the read, but it
  // must still count as a file that cannot be opened.
  EXPECT_EQ(LM_LoadDIBitmap(::testing::TempDir().c_str(), &out), -1);
  EXPECT_NE(std::string(LastLoadError()).find("Is a directory"), std::string::npos);
}

TEST(DibList, DestroyOfNullListLeavesTheCountAlone) {
  int32_t count = 5;
  void** list = nullptr;
  EXPECT_EQ(DibListDestroy(&count, &list), 0);
  EXPECT_EQ(count, 5);
}

TEST(DibList, NoMemoryForTheArrayFreesTheImage) {
  DibPtr src = MakeDib(9, 3, 1, 1);
  const std::string path = ::testing::TempDir() + "ocrkit_list_" + std::to_string(::getpid()) + ".bmp";
  ASSERT_EQ(OutputBmpImage(src.get(), path.c_str()), 0);
  int32_t count = 3;
  void** list = reinterpret_cast<void**>(1);
  ocrpool::ArmFailure(2, false);  // the image's block, then the array
  EXPECT_EQ(DibListFromImageFile(path.c_str(), &count, &list), 0);
  // Disarmed before the second load, whose success shows that the file was good and the first
  // result came from the failed allocation.
  ocrpool::ArmFailure(0, false);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(DibListFromImageFile(path.c_str(), &count, &list), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(DibListDestroy(&count, &list), 1);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ocrkit
