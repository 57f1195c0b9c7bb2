/*
 * Tests icons::ConvertIcon8To24 on icon files built in memory, so that the expected sizes and
 * offsets can be worked out by hand. Icon lays out a directory followed by the bodies that Image
 * makes from SImage, and Convert runs the converter from a buffer reader to a buffer writer and
 * hands back what was written. Image takes its row sizes from the icons helpers, so the literal
 * byte counts in the tests are what pins those helpers down. The last test shows a converted icon
 * to an outside program.
 */
#include "engine/glossary/source/glossary_icons.h"

#include "engine/foundation/io/memory_streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// One image to be built. The directory and the bitmap header are both filled from it, so a test
// that needs them to disagree patches bytes afterwards.
struct SImage {
  uint32_t width;   // 256 is stored as 0
  uint32_t height;
  uint16_t bits;
  uint32_t paletteEntries = 0;  // 0: 2^bits for up to 8 bits
};

// Appends the low n bytes of value, lowest first: Le(out, 40, 4) gives 28 00 00 00 in hex.
void Le(Bytes& out, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
}

// One image: header, palette (entry i = (i, i+1, i+2, 0xEE)), pixels i + y
// and a mask of 0xAA.
Bytes Image(const SImage& image) {
  Bytes out;
  Le(out, 40, 4);
  Le(out, image.width, 4);
  // An icon's bitmap header counts the colour rows and the mask rows together, hence twice the
  // height.
  Le(out, 2 * image.height, 4);
  Le(out, 1, 2);
  Le(out, image.bits, 2);
  // Six 4-byte fields complete the 40-byte header; the fifth, at offset 32, is the number of
  // colours used.
  for (int i = 0; i < 6; ++i) Le(out, i == 4 ? image.paletteEntries : 0, 4);
  // An 8-bit image with paletteEntries 0 gets 1 << 8 = 256 entries, which is 1024 bytes; above 8
  // bits there is no palette.
  const uint32_t entries = image.paletteEntries != 0 ? image.paletteEntries : image.bits <= 8 ? 1u << image.bits : 0u;
  for (uint32_t i = 0; i < entries; ++i) {
    out.insert(out.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i + 1),
                           static_cast<unsigned char>(i + 2), 0xEE});
  }
  const uint64_t row = icons::ColorRowSize(image.width, image.bits);
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint64_t x = 0; x < row; ++x) out.push_back(static_cast<unsigned char>(x + y));
  }
  out.insert(out.end(), icons::MaskRowSize(image.width) * image.height, 0xAA);
  return out;
}

// A whole icon; offsets follow the directory unless a gap is asked for.
Bytes Icon(const std::vector<SImage>& images, uint32_t gap = 0) {
  std::vector<Bytes> bodies;
  for (const SImage& image : images) bodies.push_back(Image(image));
  Bytes out;
  Le(out, 0, 2);
  Le(out, 1, 2);
  Le(out, static_cast<uint32_t>(images.size()), 2);
  // Bodies start after the 6-byte header and 16 bytes per image: 22 for one image, 38 for two. A
  // gap shifts the offsets and is filled with zeros below, so the directory stays true to the
  // file.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size()) + gap;
  for (size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<unsigned char>(images[i].width & 0xFF));
    out.push_back(static_cast<unsigned char>(images[i].height & 0xFF));
    out.push_back(0);
    out.push_back(0);
    Le(out, 1, 2);
    Le(out, images[i].bits, 2);
    Le(out, static_cast<uint32_t>(bodies[i].size()), 4);
    Le(out, offset, 4);
    offset += static_cast<uint32_t>(bodies[i].size());
  }
  out.insert(out.end(), gap, 0);
  for (const Bytes& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

// out is filled even when the conversion fails, with whatever was written up to then.
bool Convert(const Bytes& icon, Bytes& out) {
  BufferReader reader(icon.data(), static_cast<int>(icon.size()));
  CDynamicBufferWriter writer;
  const bool ok = icons::ConvertIcon8To24(reader, writer);
  out.assign(writer.GetBuffer(), writer.GetBuffer() + writer.GetPosition());
  return ok;
}

uint32_t U32(const Bytes& bytes, size_t at) { return static_cast<uint32_t>(icons::LEbytes2int(&bytes[at], 4)); }

TEST(GlossaryIcons, An8BitImageBecomes24BitWithItsPaletteColours) {
  Bytes out;
  ASSERT_TRUE(Convert(Icon({{32, 32, 8}}), out));
  // Before: 40 header + 1024 palette + 32 rows of 32 + 32 mask rows of 4 = 2216. After, without
  // the palette and with rows of 96: 40 + 3072 + 128 = 3240.
  EXPECT_EQ(U32(Icon({{32, 32, 8}}), 6 + 8), 2216u);
  EXPECT_EQ(U32(out, 6 + 8), 3240u);   // bytes in resource
  EXPECT_EQ(U32(out, 6 + 12), 22u);    // offset
  EXPECT_EQ(out.size(), 22u + 3240u);
  EXPECT_EQ(icons::LEbytes2int(&out[22 + 14], 2), 24);  // header bit count
  EXPECT_EQ(U32(out, 22 + 32), 0u);                     // colours used
  // Row 1, pixel 2 had palette index 3: colour (3, 4, 5).
  const size_t pixel = 22 + 40 + 96 * 1 + 3 * 2;
  EXPECT_EQ(Bytes(out.begin() + pixel, out.begin() + pixel + 3), (Bytes{3, 4, 5}));
  EXPECT_EQ(out[22 + 40 + 3072], 0xAA);  // the mask follows unchanged
}

TEST(GlossaryIcons, LaterImagesMoveByTheChangeOfEarlierOnes) {
  const Bytes icon = Icon({{16, 16, 8}, {32, 32, 8}});
  Bytes out;
  ASSERT_TRUE(Convert(icon, out));
  // The first image shrinks from 40 + 1024 + 256 + 64 = 1384 to 40 + 768 + 64 = 872, because at 16
  // x 16 the dropped palette outweighs the wider pixels. The second image's offset has to fall by
  // the same 512, from 38 + 1384 = 1422 to 910.
  EXPECT_EQ(U32(icon, 6 + 8), 1384u);
  EXPECT_EQ(U32(out, 6 + 8), 872u);
  EXPECT_EQ(U32(out, 6 + 16 + 12), U32(icon, 6 + 16 + 12) - 512);
  EXPECT_EQ(out.size(), 38u + 872u + 3240u);
}

TEST(GlossaryIcons, RowsArePaddedToWholeWords) {
  // 18 pixels: 20-byte rows in, 56-byte rows out (54 bytes and 2 zeros).
  Bytes out;
  ASSERT_TRUE(Convert(Icon({{18, 2, 8}}), out));
  const size_t bitmap = 22 + 40;
  for (uint32_t y = 0; y < 2; ++y) {
    Bytes expected;
    for (uint32_t x = 0; x < 18; ++x) {
      // The stored pixel x + y is itself the palette index, so the expected colour follows from
      // the palette rule.
      const unsigned char index = static_cast<unsigned char>(x + y);
      expected.insert(expected.end(), {index, static_cast<unsigned char>(index + 1), static_cast<unsigned char>(index + 2)});
    }
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(Bytes(out.begin() + bitmap + 56 * y, out.begin() + bitmap + 56 * (y + 1)), expected) << y;
  }
  EXPECT_EQ(U32(out, 6 + 8), 40u + 112u + 8u);  // header, 2 rows of 56, 2 mask rows of 4
}

TEST(GlossaryIcons, ImagesOfOtherBitCountsStayByteForByte) {
  // Images of 1 and 4 bits have palettes too, so having a palette is not enough to be converted.
  for (const std::vector<SImage>& images : std::vector<std::vector<SImage>>{
           {{32, 32, 24}, {16, 16, 32}}, {{16, 16, 1}, {16, 16, 4}}, {{48, 48, 16}}}) {
    const Bytes icon = Icon(images);
    Bytes out;
    ASSERT_TRUE(Convert(icon, out));
    EXPECT_EQ(out, icon);
  }
}

TEST(GlossaryIcons, BadLayoutsGiveFalse) {
  struct Case {
    const char* what;
    Bytes icon;
  };
  Bytes cut = Icon({{32, 32, 8}});
  cut.resize(cut.size() - 1);
  Bytes outOfOrder = Icon({{16, 16, 8}, {16, 16, 8}});
  // The second image's offset goes from 1422 to 1423, one byte past the end of the first body.
  outOfOrder[6 + 16 + 12] ^= 0x01;
  Bytes bitCount = Icon({{16, 16, 8}});
  // Changes the bitmap header only; the directory entry still says 8.
  bitCount[22 + 14] = 7;
  Bytes hugeClaim = Icon({{16, 16, 24}});
  // At 32 bits the image would need 40 + 16 * 64 + 64 = 1128 bytes, while the entry holds 872.
  hugeClaim[22 + 14] = 32;  // a bit count that would need more than the entry holds
  Bytes wide = Icon({{16, 16, 8}});
  wide[6] = 0;  // width 0 stands for 256
  const Case cases[] = {
      {"gap after the directory", Icon({{16, 16, 8}}, 4)},
      {"palette of 16 entries in an 8-bit image", Icon({{16, 16, 8, 16}})},
      {"image cut short", cut},
      {"images out of order", outOfOrder},
      {"unsupported bit count", bitCount},
      {"bit count larger than the entry", hugeClaim},
      {"width 0 of a 16-pixel image", wide},
      {"directory cut short", Bytes{0, 0, 1}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(Convert(c.icon, out)) << c.what;
  }
  Bytes out;
  // No images at all is a valid layout: the 6-byte header alone converts.
  EXPECT_TRUE(Convert(Icon({}), out));
}

TEST(GlossaryIcons, AShortWriteGivesFalse) {
  // Accepts 100 bytes in total and then reports short counts, as a full disk would. The converted
  // icon takes 22 + 3240 bytes, so the room runs out on the way and the converter must notice the
  // returned count.
  class CFullWriter : public BWriter {
  public:
    int WriteBytes(const void*, int count) override {
      const int taken = count < room_ ? count : room_;
      room_ -= taken;
      return taken;
    }
    WriterType GetWriterType() const override { return memory; }
    const wchar_t* GetWriterID() const override { return L"full"; }

  private:
    int room_ = 100;
  } writer;
  const Bytes icon = Icon({{32, 32, 8}});
  BufferReader reader(icon.data(), static_cast<int>(icon.size()));
  EXPECT_FALSE(icons::ConvertIcon8To24(reader, writer));
}

// icotool, a reader of the format from outside, sees the converted icon as
// 24-bit with the same sizes.
TEST(GlossaryIcons, IcotoolReadsTheConvertedIcon) {
  if (access("/usr/bin/icotool", X_OK) != 0) {
    GTEST_SKIP() << "icotool (icoutils) is not installed";
  }
  Bytes out;
  ASSERT_TRUE(Convert(Icon({{16, 16, 8}, {32, 32, 8}, {48, 48, 32}}), out));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tvo_icon_" + std::to_string(getpid()) + ".ico")).string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before icotool opens it. The process id in the name keeps parallel runs apart.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  std::FILE* pipe = popen(("icotool -l " + path + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) listing += line;
  // pclose waits for icotool and gives its exit status, so the file is removed only after it was
  // read. Error output is merged into the listing, so a failure shows its reason.
  EXPECT_EQ(pclose(pipe), 0) << listing;
  std::remove(path.c_str());
  EXPECT_NE(listing.find("--width=16 --height=16 --bit-depth=24"), std::string::npos) << listing;
  EXPECT_NE(listing.find("--width=32 --height=32 --bit-depth=24"), std::string::npos) << listing;
  EXPECT_NE(listing.find("--width=48 --height=48 --bit-depth=32"), std::string::npos) << listing;
}

}  // namespace
