/*
 * Checks the byte buffer's reading, writing and seeking limits, then the grey image code that
 * builds on it. PenBitmap makes a valid bitmap file image; the round trip test turns it into an
 * image, packs it and reads it back, while the refusal test spoils one thing at a time in a copy.
 * The last test uses a tiny lettered image, so that flips and turns can be read as text.
 */
#include "scanner/core/data_buffer.h"
#include "scanner/core/grey_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Lumenta {
namespace {

TEST(DataBufferTest, ReadsStopAtTheEndOfTheData) {
  std::vector<uint8_t> bytes(1024);
  // Each byte holds its position modulo 256, so the value read tells where it came from: position
  // 1020 holds 0xFC.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  CDataBuffer reader;
  ASSERT_TRUE(reader.SetData(bytes.data(), 1024));
  ASSERT_TRUE(reader.SeekTo(1020));
  // No byte order has been set yet, and the first byte comes out highest.
  EXPECT_EQ(reader.get_32(), 0xFCFDFEFFu);
  ASSERT_TRUE(reader.SeekTo(1021));
  // Only the three bytes 1021 to 1023 are left, one too few for a 32-bit read.
  EXPECT_FALSE(reader.HaveEnoughData(4));
  EXPECT_EQ(reader.get_32(), 0u);
  EXPECT_EQ(reader.GetPosition(), 1021);  // a refused read does not move
  // Two bytes still fit, and they come from 1021 and 1022 because the refused read left the
  // position alone.
  EXPECT_EQ(reader.get_16(), 0xFDFEu);

  const uint8_t bm[] = {0x42, 0x4D};
  ASSERT_TRUE(reader.SetData(bm, 2));
  ASSERT_TRUE(reader.SetDataEndianMode(CDataBuffer::kLittleEndian));
  // The same two bytes would read as 0x424D with the high byte first.
  EXPECT_EQ(reader.get_16(), 0x4D42);
  EXPECT_FALSE(reader.SetDataEndianMode(2));

  std::vector<uint8_t> big(4097, 1);
  // 4096 bytes is the most the buffer takes. Once it is full, neither another block nor a single
  // byte can be added.
  EXPECT_FALSE(reader.SetData(big.data(), 4097));
  EXPECT_TRUE(reader.SetData(big.data(), 4096));
  EXPECT_FALSE(reader.AddBuf(big.data(), 1));
  EXPECT_FALSE(reader.set_byte(1));
}

TEST(DataBufferTest, SeeksAndWritesWithinTheBuffer) {
  CDataBuffer buffer;
  buffer.SetDataEndianMode(CDataBuffer::kBigEndian);
  ASSERT_TRUE(buffer.set_32(0x01020304));
  ASSERT_TRUE(buffer.set_16(0x0506));
  // With six bytes written, position 0 and the end position 6 are both refused as targets; 2 is
  // accepted.
  EXPECT_FALSE(buffer.SeekTo(0));
  EXPECT_FALSE(buffer.SeekTo(6));
  ASSERT_TRUE(buffer.SeekTo(2));
  EXPECT_EQ(buffer.get_16(), 0x0304);
  // The read above left the position at 4, so -4 would lead to 0 and +2 to 6, both refused. The
  // step of -3 leads to 1, where 0x02 lies.
  EXPECT_FALSE(buffer.SeekFromThisTo(-4));
  EXPECT_FALSE(buffer.SeekFromThisTo(2));
  ASSERT_TRUE(buffer.SeekFromThisTo(-3));
  EXPECT_EQ(buffer.get_byte(), 0x02);
  int32_t length = 0;
  // With true the data starts at the current position, now 2, which leaves four of the six bytes;
  // with false it is everything written.
  EXPECT_EQ(buffer.GetData(true, length)[0], 0x03);
  EXPECT_EQ(length, 4);
  buffer.GetData(false, length);
  EXPECT_EQ(length, 6);
  buffer.Reset();
  EXPECT_FALSE(buffer.HaveEnoughData(1));
}

// A bitmap file image as the pen client queues it: 8-bit rows, bottom row
// first, grey palette.
std::vector<uint8_t> PenBitmap(int32_t width, int32_t height) {
  CDataBuffer w;
  w.SetDataEndianMode(CDataBuffer::kLittleEndian);
  // Counts the padded rows, so a 13 by 5 image has 16 * 5 = 80 bytes.
  const uint32_t rows = static_cast<uint32_t>(RowBytes(width) * height);
  w.set_16(0x4D42);
  w.set_32(14 + 40 + 1024 + rows);
  w.set_32(0);
  w.set_32(14 + 40 + 1024);
  // The information header starts here, after the 14 bytes of the file header. Its fields must
  // follow in stored order, since the tests below patch them by offset.
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) w.set_32(v);
  w.set_16(1);
  w.set_16(8);
  for (uint32_t v : {0u, rows, 11811u, 11811u, 0u, 0u}) w.set_32(v);
  int32_t length = 0;
  const uint8_t* head = w.GetData(false, length);
  std::vector<uint8_t> out(head, head + length);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) out.push_back(c < 3 ? static_cast<uint8_t>(i) : 0);
  // The pattern runs through the padding bytes too, so the round trip test can tell whether they
  // were really cleared.
  for (uint32_t i = 0; i < rows; ++i) out.push_back(static_cast<uint8_t>(i * 37 + 11));
  return out;
}

TEST(GreyImageTest, PenBitmapToImageToPackedBitmapAndBack) {
  // The widths 13 and 1 need three bytes of padding and 16 needs none.
  for (auto [width, height] : {std::pair{13, 5}, std::pair{16, 3}, std::pair{1, 1}}) {
    const std::vector<uint8_t> file = PenBitmap(width, height);
    SBitmapPtr triple;
    std::string error;
    ASSERT_TRUE(CheckQueuedBitmap(file.data(), file.size(), triple, error)) << error;
    SGreyImage image;
    ASSERT_EQ(BITMAPPTR2CGImage(image, triple), 0);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.rowBytes, RowBytes(width));
    // Packing a line is silent: it runs for every line the pen reads, and
    // the program's own output (the text it pastes) must not carry noise.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SBitmapPtr packedTriple;
    std::vector<uint8_t> packed;
    // The status is kept and asserted only after both captures have ended, because a failed ASSERT
    // returns at once and would leave the output captured.
    const int packedStatus = CGImage2BITMAPPTR(packedTriple, packed, image);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(packedStatus, 0);
    EXPECT_EQ(packed.size(), 40u + 1024u + static_cast<size_t>(RowBytes(width) * height));
    EXPECT_EQ(packedTriple.header.biSizeImage, static_cast<uint32_t>(RowBytes(width) * height));
    EXPECT_EQ(packedTriple.header.biXPelsPerMeter, 11811);
    // The packed rows are the file's rows (their padding zeroed), and the
    // packed header is the file's information header.
    const size_t rowBytes = static_cast<size_t>(image.rowBytes);
    for (int32_t row = 0; row < height; ++row) {
      const uint8_t* packedRow = packedTriple.bits + row * rowBytes;
      const uint8_t* fileRow = triple.bits + row * rowBytes;
      // Pixels and padding are compared separately: the pixels must match the file, while the
      // padding must be zero whatever the file held.
      EXPECT_EQ(std::vector<uint8_t>(packedRow, packedRow + width), std::vector<uint8_t>(fileRow, fileRow + width));
      EXPECT_EQ(std::vector<uint8_t>(packedRow + width, packedRow + rowBytes),
                std::vector<uint8_t>(rowBytes - static_cast<size_t>(width), 0));
    }
    // The information header takes bytes 14 to 53 of the file and the first 40 of the packed form,
    // which has no file header.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 40),
              std::vector<uint8_t>(file.begin() + 14, file.begin() + 54));
    SGreyImage again;
    ASSERT_EQ(BITMAPPTR2CGImage(again, packedTriple), 0);
    // Whole images are compared, padding included, which works because both have it zeroed.
    EXPECT_EQ(again, image);
  }
}

TEST(GreyImageTest, QueuedBitmapCheckRefusesWhatItCannotRead) {
  const std::vector<uint8_t> good = PenBitmap(8, 4);
  // Overwrites bytes at an offset in a copy, leaving the good file as it is for the next case.
  auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    for (size_t i = 0; i < bytes.size(); ++i) f[offset + i] = bytes[i];
    return f;
  };
  // Numbers are stored low byte first: {0, 0, 1, 0} is a width of 65536, one over the limit, and
  // {1, 1, 0, 0} is 257 palette entries. The offset 60 falls inside the palette, which ends at
  // 1078, and 65535 lies beyond the file's 1110 bytes. The last two cases are each one byte too
  // short, for the rows and for the 54 header bytes.
  struct SCase {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"type", with(0, {'B', 'A'})},
      {"header size", with(14, {12, 0, 0, 0})},
      {"zero width", with(18, {0, 0, 0, 0})},
      {"wide", with(18, {0, 0, 1, 0})},
      {"negative height", with(22, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"bit count", with(28, {24, 0})},
      {"compression", with(30, {1, 0, 0, 0})},
      {"palette", with(46, {1, 1, 0, 0})},
      {"offset past the size", with(10, {0xFF, 0xFF, 0, 0})},
      {"offset inside the palette", with(10, {60, 0, 0, 0})},
      {"rows past the size", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 53)},
  };
  for (const auto& c : cases) {
    SBitmapPtr triple;
    std::string error;
    EXPECT_FALSE(CheckQueuedBitmap(c.file.data(), c.file.size(), triple, error)) << c.what;
    // A refusal must also give a reason.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(GreyImageTest, FlipsAndTurns) {
  // Shown top row first: "a b c / d e f"; stored bottom row first.
  SGreyImage image;
  // Each row of three pixels carries one byte of padding, as BGRBuffer2CGImage expects of its
  // source.
  const uint8_t rows[] = {'d', 'e', 'f', 0, 'a', 'b', 'c', 0};
  ASSERT_EQ(BGRBuffer2CGImage(image, rows, 3, 2), 0);
  auto shown = [](const SGreyImage& i) {
    std::string s;
    // Goes from the last stored row down to row 0, which gives the rows as they are shown, top
    // first.
    for (int32_t row = i.height - 1; row >= 0; --row) {
      for (int32_t x = 0; x < i.width; ++x) s.push_back(static_cast<char>(i.pixels[row * i.rowBytes + x]));
      if (row) s.push_back('/');
    }
    return s;
  };
  EXPECT_EQ(shown(image), "abc/def");
  // Turned clockwise, the left column read upwards, d then a, becomes the top row.
  EXPECT_EQ(shown(Rotate90(image)), "da/eb/fc");
  EXPECT_EQ(shown(Rotate270(image)), "cf/be/ad");
  EXPECT_EQ(shown(FlipVertical(image)), "def/abc");
  EXPECT_EQ(shown(FlipHorizontal(image)), "cba/fed");
  // Opposite turns must give back the whole image, with its sides, row length and padding.
  EXPECT_EQ(Rotate270(Rotate90(image)), image);
  EXPECT_EQ(Rotate90(Rotate270(image)), image);
  EXPECT_EQ(FlipVertical(FlipVertical(image)), image);
  EXPECT_EQ(FlipHorizontal(FlipHorizontal(image)), image);
  EXPECT_EQ(BGRBuffer2CGImage(image, nullptr, 3, 2), 1);
  EXPECT_EQ(BGRBuffer2CGImage(image, rows, 0, 2), 1);
}

}  // namespace
}  // namespace Lumenta
