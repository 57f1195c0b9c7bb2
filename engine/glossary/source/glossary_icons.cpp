/*
 * Copies an icon from a reader to a writer, expanding its 8-bit palette images to 24-bit colour on
 * the way. Both streams are used strictly forwards: the directory is read first, then the images
 * in directory order, which works only because each entry's offset must equal the end of the image
 * before it. Images are held in memory until all are converted, since the entries are written
 * ahead of the pixels and need the final sizes and offsets. Malformed input and short transfers
 * raise one exception type, which the outermost function turns into false.
 */
#include "engine/glossary/source/glossary_icons.h"

#include <new>
#include <vector>

namespace icons {

namespace {

// Reads an N-byte little-endian field. The value passes through int, so a 4-byte value with its
// top bit set turns negative there, and the cast back restores the same bits.
template <int N>
uint32_t ReadField(BReader& reader) {
  unsigned char bytes[N];
  if (reader.ReadBytes(bytes, N) != N) {
    throw IconConversionException();
  }
  return static_cast<uint32_t>(LEbytes2int(bytes, N));
}

template <int N>
void WriteField(BWriter& writer, uint32_t value) {
  unsigned char bytes[N];
  LEint2bytes(bytes, value, N);
  if (writer.WriteBytes(bytes, N) != N) {
    throw IconConversionException();
  }
}

void ReadBytes(BReader& reader, unsigned char* buffer, uint32_t count) {
  if (count > 0 && reader.ReadBytes(buffer, static_cast<int>(count)) != static_cast<int>(count)) {
    throw IconConversionException();
  }
}

void WriteBytes(BWriter& writer, const unsigned char* data, uint32_t count) {
  if (count > 0 && writer.WriteBytes(data, static_cast<int>(count)) != static_cast<int>(count)) {
    throw IconConversionException();
  }
}

// The non-throwing new lets a failed allocation surface as the conversion exception. The block is
// not zeroed, so callers must fill every byte.
std::unique_ptr<unsigned char[]> Allocate(uint32_t count) {
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[count == 0 ? 1 : count]);
  if (!block) {
    throw IconConversionException();
  }
  return block;
}

bool SupportedBitCount(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

constexpr uint32_t kPalette8Size = 256 * 4;

}  // namespace

// Builds the value from the last byte down, so bytes 34 12 (hex) give 0x1234. A length outside 1
// to 4 gives 0 without reading the bytes.
int LEbytes2int(const unsigned char* bytes, int n) {
  if (n < 1 || n > 4) {
    return 0;
  }
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return static_cast<int>(value);
}

int LEint2bytes(unsigned char* buffer, unsigned value, int n) {
  for (int i = 0; i < n; ++i) {
    buffer[i] = static_cast<unsigned char>(value >> (8 * i));
  }
  return n;
}

void IconFileHeader::Read(BReader& reader) {
  reserved = static_cast<uint16_t>(ReadField<2>(reader));
  type = static_cast<uint16_t>(ReadField<2>(reader));
  count = static_cast<uint16_t>(ReadField<2>(reader));
}

void IconFileHeader::Write(BWriter& writer) const {
  WriteField<2>(writer, reserved);
  WriteField<2>(writer, type);
  WriteField<2>(writer, count);
}

// Reading field by field keeps the file layout independent of struct padding: four 1-byte, two
// 2-byte and two 4-byte fields make the 16 bytes of kIconEntrySize. Write must keep the same
// order.
void IconEntry::Read(BReader& reader) {
  width = static_cast<uint8_t>(ReadField<1>(reader));
  height = static_cast<uint8_t>(ReadField<1>(reader));
  colorCount = static_cast<uint8_t>(ReadField<1>(reader));
  reserved = static_cast<uint8_t>(ReadField<1>(reader));
  planes = static_cast<uint16_t>(ReadField<2>(reader));
  bitCount = static_cast<uint16_t>(ReadField<2>(reader));
  bytesInResource = ReadField<4>(reader);
  imageOffset = ReadField<4>(reader);
}

void IconEntry::Write(BWriter& writer) const {
  WriteField<1>(writer, width);
  WriteField<1>(writer, height);
  WriteField<1>(writer, colorCount);
  WriteField<1>(writer, reserved);
  WriteField<2>(writer, planes);
  WriteField<2>(writer, bitCount);
  WriteField<4>(writer, bytesInResource);
  WriteField<4>(writer, imageOffset);
}

void BMPInfoHeader::Read(BReader& reader) {
  size = ReadField<4>(reader);
  width = static_cast<int32_t>(ReadField<4>(reader));
  height = static_cast<int32_t>(ReadField<4>(reader));
  planes = static_cast<uint16_t>(ReadField<2>(reader));
  bitCount = static_cast<uint16_t>(ReadField<2>(reader));
  compression = ReadField<4>(reader);
  imageSize = ReadField<4>(reader);
  xPelsPerMeter = static_cast<int32_t>(ReadField<4>(reader));
  yPelsPerMeter = static_cast<int32_t>(ReadField<4>(reader));
  colorsUsed = ReadField<4>(reader);
  colorsImportant = ReadField<4>(reader);
}

void BMPInfoHeader::Write(BWriter& writer) const {
  WriteField<4>(writer, size);
  WriteField<4>(writer, static_cast<uint32_t>(width));
  WriteField<4>(writer, static_cast<uint32_t>(height));
  WriteField<2>(writer, planes);
  WriteField<2>(writer, bitCount);
  WriteField<4>(writer, compression);
  WriteField<4>(writer, imageSize);
  WriteField<4>(writer, static_cast<uint32_t>(xPelsPerMeter));
  WriteField<4>(writer, static_cast<uint32_t>(yPelsPerMeter));
  WriteField<4>(writer, colorsUsed);
  WriteField<4>(writer, colorsImportant);
}

// The product is widened to 64 bits before multiplying. A 17-pixel row at 24 bits is 408 bits,
// which rounds up to 13 words or 52 bytes: 51 of colour and 1 of padding.
uint64_t ColorRowSize(uint32_t width, uint32_t bitCount) {
  return ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
}

uint64_t MaskRowSize(uint32_t width) { return ((static_cast<uint64_t>(width) + 31) / 32) * 4; }

// Dimensions come from the directory entry, not from the bitmap's own header. As they are at most
// 256 by 256, the bitmap takes at most 262144 bytes and the narrowing casts below lose nothing.
IconData::IconData(const IconEntry& entry, BReader& reader) {
  header.Read(reader);
  const uint32_t bits = header.bitCount;
  if (!SupportedBitCount(bits) || entry.bytesInResource < kBMPInfoHeaderSize) {
    throw IconConversionException();
  }
  // All sizes in 64 bits, checked against the entry before allocation.
  const uint64_t paletteBytes = bits <= 8 ? (uint64_t{1} << bits) * 4 : 0;
  const uint64_t bitmapBytes = ColorRowSize(entry.Width(), bits) * entry.Height();
  const uint64_t maskBytes = MaskRowSize(entry.Width()) * entry.Height();
  // For a 32 by 32 image at 8 bits this is 40 + 1024 + 1024 + 128 = 2216 bytes. Demanding equality
  // leaves the reader exactly at the next image.
  if (kBMPInfoHeaderSize + paletteBytes + bitmapBytes + maskBytes != entry.bytesInResource) {
    throw IconConversionException();
  }
  paletteSize = static_cast<uint32_t>(paletteBytes);
  bitmapSize = static_cast<uint32_t>(bitmapBytes);
  maskSize = static_cast<uint32_t>(maskBytes);
  if (paletteSize > 0) {
    palette = Allocate(paletteSize);
    ReadBytes(reader, palette.get(), paletteSize);
  }
  bitmap = Allocate(bitmapSize);
  ReadBytes(reader, bitmap.get(), bitmapSize);
  mask = Allocate(maskSize);
  ReadBytes(reader, mask.get(), maskSize);
}

void IconData::Write(const IconEntry&, BWriter& writer) const {
  header.Write(writer);
  if (palette) {
    WriteBytes(writer, palette.get(), paletteSize);
  }
  WriteBytes(writer, bitmap.get(), bitmapSize);
  WriteBytes(writer, mask.get(), maskSize);
}

void ConvertBitmap8To24(IconEntry& entry, IconData& data) {
  if (data.header.bitCount != 8) {
    return;
  }
  // A full 256-entry palette means any source byte is a valid index, so the pixel loop needs no
  // bounds check.
  if (!data.palette || data.paletteSize != kPalette8Size) {
    throw IconConversionException();
  }
  const uint32_t width = entry.Width();
  const uint32_t height = entry.Height();
  const uint64_t oldRow = ColorRowSize(width, 8);
  const uint64_t newRow = ColorRowSize(width, 24);
  const uint64_t newSize = newRow * height;
  // The first test ensures the subtraction cannot go below zero, the second that the new size fits
  // the entry's 32-bit field. Both come before anything is changed.
  if (uint64_t{kBMPInfoHeaderSize} + kPalette8Size + data.bitmapSize + data.maskSize != entry.bytesInResource ||
      uint64_t{entry.bytesInResource} + newSize - data.bitmapSize - kPalette8Size > 0xFFFFFFFFu) {
    throw IconConversionException();
  }
  std::unique_ptr<unsigned char[]> converted = Allocate(static_cast<uint32_t>(newSize));
  const unsigned char* palette = data.palette.get();
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* source = data.bitmap.get() + oldRow * y;
    unsigned char* target = converted.get() + newRow * y;
    uint64_t at = 0;
    for (uint32_t x = 0; x < width; ++x) {
      // Palette entries are 4 bytes, of which the first three are copied in order and the fourth
      // dropped: index 5 takes bytes 20 to 22.
      const unsigned char* colour = palette + 4 * source[x];
      target[at++] = colour[0];
      target[at++] = colour[1];
      target[at++] = colour[2];
    }
    // Clears the row's padding, which would otherwise be written out with indeterminate contents.
    while (at < newRow) {
      target[at++] = 0;
    }
  }
  entry.bytesInResource =
      static_cast<uint32_t>(uint64_t{entry.bytesInResource} + newSize - data.bitmapSize - kPalette8Size);
  data.bitmap = std::move(converted);
  data.bitmapSize = static_cast<uint32_t>(newSize);
  data.palette.reset();
  data.paletteSize = 0;
  data.header.bitCount = 24;
  data.header.colorsUsed = 0;
}

// The entries array must match the list in length and order. The shift is signed because an image
// can shrink: at 16 by 16 the pixels grow by 512 bytes but the 1024-byte palette goes.
void IconDataList::ConvertBitmap8To24(IconEntry* entries) {
  int64_t shift = 0;
  size_t i = 0;
  for (const std::unique_ptr<IconData>& image : *this) {
    IconEntry& entry = entries[i++];
    // Only the size changes of earlier images move this one. With two 32 by 32 images at 38 and
    // 2254, the first grows by 1024 bytes, so the second moves to 3278.
    const int64_t offset = static_cast<int64_t>(entry.imageOffset) + shift;
    if (offset < 0 || offset > 0xFFFFFFFFLL) {
      throw IconConversionException();
    }
    entry.imageOffset = static_cast<uint32_t>(offset);
    const uint32_t oldSize = entry.bytesInResource;
    // The namespace qualifier is needed because the member function of the same name hides the
    // free one.
    icons::ConvertBitmap8To24(entry, *image);
    shift += static_cast<int64_t>(entry.bytesInResource) - oldSize;
  }
}

void IconDataList::Write(const IconEntry* entries, BWriter& writer) const {
  size_t i = 0;
  for (const std::unique_ptr<IconData>& image : *this) {
    image->Write(entries[i++], writer);
  }
}

bool ConvertIcon8To24(BReader& reader, BWriter& writer) {
  try {
    IconFileHeader directory;
    directory.Read(reader);
    // The file header can go out at once because conversion changes none of its fields.
    directory.Write(writer);
    std::vector<IconEntry> entries(directory.count);
    // The first image must follow the directory directly: with two entries, at 6 + 2 * 16 = 38.
    // Gaps, overlaps and reordered images are rejected.
    uint64_t expected = kIconFileHeaderSize + uint64_t{kIconEntrySize} * directory.count;
    for (IconEntry& entry : entries) {
      entry.Read(reader);
      if (entry.imageOffset != expected) {
        throw IconConversionException();
      }
      expected += entry.bytesInResource;
    }
    IconDataList images;
    for (const IconEntry& entry : entries) {
      images.push_back(std::make_unique<IconData>(entry, reader));
    }
    images.ConvertBitmap8To24(entries.data());
    for (const IconEntry& entry : entries) {
      entry.Write(writer);
    }
    images.Write(entries.data(), writer);
    return true;
  } catch (const IconConversionException&) {
    return false;
  }
}

}  // namespace icons
