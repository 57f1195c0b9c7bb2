/*
 * Builds BMP and JPEG files in memory and checks that the loaders return their pixels or refuse
 * them for the expected reason. MakeBmp takes its colours from Channel, and the reading test asks
 * Channel again for each expected value, so flipped rows, swapped colours or wrong padding show
 * up. The refusal test damages one field of a good file at a time. MakeJpeg lets libjpeg encode a
 * flat colour, and the last test writes such files to a folder to go through MyCreateBitmapImage.
 */
#include "setup/setup_picture.h"
#include "setup/setup_test_support.h"

#include <gtest/gtest.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace LumentaSetup {
namespace {

using testing_support::CDataFolder;

// Stores the lowest byte first, the order in which LoadBMP reads: 90 becomes 5A 00 00 00.
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
}
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Pixel (x, y), top row 0, as red, green, blue.
uint8_t Channel(int32_t x, int32_t y, int c) { return static_cast<uint8_t>(x * 40 + y * 7 + c * 90 + 1); }

// A 24-bit BMP, rows bottom-up and padded to 4 bytes.
std::string MakeBmp(int32_t width, int32_t height) {
  const uint32_t row = (static_cast<uint32_t>(width) * 24 + 31) / 32 * 4;
  std::string b(54 + row * static_cast<uint32_t>(height), '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  for (int32_t y = 0; y < height; ++y) {
    // The top row goes last in the file: with 3 rows of 12 bytes, y = 0 starts at 54 + 24 = 78.
    const size_t at = 54 + static_cast<size_t>(height - 1 - y) * row;
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) b[at + 3 * x + c] = static_cast<char>(Channel(x, y, 2 - c));  // blue first
    }
  }
  return b;
}

TEST(SetupBmp, NarrowWidthsReadBackPixelForPixel) {
  // Widths 1 to 4 need 1, 2, 3 and 0 bytes of padding, so every case of the row rounding is met.
  for (int32_t width = 1; width <= 4; ++width) {
    const std::string bmp = MakeBmp(width, 3);
    if (width == 3) {
      EXPECT_EQ(bmp.size(), 54u + 12 * 3);  // 9 bytes of pixels, 3 of padding a row
    }
    platform::ui::SImage image;
    std::string why;
    ASSERT_TRUE(LoadBMP(bmp, image, why)) << why;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, 3);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
        EXPECT_EQ(p[0], Channel(x, y, 0)) << width << " " << x << "," << y;
        EXPECT_EQ(p[1], Channel(x, y, 1));
        EXPECT_EQ(p[2], Channel(x, y, 2));
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}

TEST(SetupBmp, RefusesWhatIsNotThePlainLayout) {
  // A 5 x 4 picture has rows of 16 bytes and 118 bytes in all. Raising the height to 5 would need
  // 134, which gives the "fewer rows" case.
  const std::string good = MakeBmp(5, 4);
  const struct {
    size_t at;
    int bytes;
    uint32_t value;
    const char* says;
  } cases[] = {
      {0, 2, 0x4142, "BM"},
      {2, 4, 0xFFFFFF, "stored size"},
      {10, 4, 58, "54"},
      {14, 4, 108, "40-byte"},
      {26, 2, 2, "40-byte"},
      {28, 2, 32, "40-byte"},
      {30, 4, 1, "40-byte"},
      {18, 4, 0, "outside"},
      {22, 4, 0xFFFFFFFF, "outside"},  // a top-down height
      {18, 4, 16385, "outside"},
      {22, 4, 5, "fewer rows"},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    // The field's width matters: four bytes written at 26 would also overwrite the bit count at
    // 28.
    if (c.bytes == 2) {
      Put16(bad, c.at, static_cast<uint16_t>(c.value));
    } else {
      Put32(bad, c.at, c.value);
    }
    platform::ui::SImage image;
    std::string why;
    EXPECT_FALSE(LoadBMP(bad, image, why)) << c.says;
    // Looking for part of the message proves that the intended check refused the file, not another
    // one.
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  platform::ui::SImage image;
  std::string why;
  // One byte short of the 54 that the header takes.
  EXPECT_FALSE(LoadBMP(good.substr(0, 53), image, why));
  EXPECT_EQ(RGB2RGBA(nullptr, 4, nullptr, 4, 1, 1), -50);
}

std::string MakeJpeg(int32_t width, int32_t height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and leaves it to the caller to free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One row of the value 200 serves for the whole picture.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3, 200);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Copied only after jpeg_finish_compress, which sets the final pointer and size, and before the
  // buffer is freed.
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  jpeg_destroy_compress(&info);
  return bytes;
}

TEST(SetupJpeg, DecodesAndReturnsOnDamage) {
  const std::string jpeg = MakeJpeg(16, 8);
  platform::ui::SImage image;
  std::string why;
  ASSERT_TRUE(LoadJPEG(jpeg, image, why)) << why;
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.height, 8);
  // JPEG is lossy, so the colour may differ a little; the alpha below is set by the loader and
  // must be exact.
  EXPECT_NEAR(image.rgba[0], 200, 3);
  EXPECT_EQ(image.rgba[3], 255);
  // Damage ends in a refusal, never in the end of the process.
  EXPECT_FALSE(LoadJPEG("not a jpeg", image, why));
  EXPECT_NE(why.find("libjpeg"), std::string::npos);
  // Twenty bytes end before the part of the file that gives the picture's size.
  EXPECT_FALSE(LoadJPEG(jpeg.substr(0, 20), image, why));
  SPictureLimits small;
  // The height of 8 still fits this limit; the width of 16 alone causes the refusal.
  small.maxSide = 8;
  EXPECT_FALSE(LoadJPEG(jpeg, image, why, small));
  EXPECT_NE(why.find("outside"), std::string::npos);
}

TEST(SetupPicture, ChosenByExtensionInAnyCase) {
  CDataFolder data;
  data.Write("a.BMP", MakeBmp(2, 2));
  data.Write("b.jpeg", MakeJpeg(4, 4));
  data.Write("c.Jpg", MakeJpeg(4, 4));
  // The content is a valid BMP, so the refusal below shows that the name decides.
  data.Write("d.png", MakeBmp(2, 2));
  std::string why;
  EXPECT_TRUE(MyCreateBitmapImage(data.Path() + "/a.BMP", why)) << why;
  EXPECT_TRUE(MyCreateBitmapImage(data.Path() + "/b.jpeg", why)) << why;
  EXPECT_TRUE(MyCreateBitmapImage(data.Path() + "/c.Jpg", why)) << why;
  EXPECT_FALSE(MyCreateBitmapImage(data.Path() + "/d.png", why));
  // The extension is accepted here, so this failure comes from reading the file, and its reason
  // must name it.
  EXPECT_FALSE(MyCreateBitmapImage(data.Path() + "/absent.bmp", why));
  EXPECT_NE(why.find("absent.bmp"), std::string::npos);
}

}  // namespace
}  // namespace LumentaSetup
