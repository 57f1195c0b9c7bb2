#pragma once
// Glossary icons: a glossary may carry its icon (Windows icon format,
// typically with 256-colour images) as a property. ConvertIcon8To24
// rewrites every 8-bit palette image as a 24-bit image and leaves the
// others as they are; on failure the caller keeps the property's bytes.
//
// Every size is checked against the image's directory entry before anything
// is allocated, so a bit count or a size from the file cannot ask for more
// memory than the entry says the image holds.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <list>
#include <memory>

namespace icons {

// Thrown by value when the icon is malformed or a transfer is short.
class IconConversionException {};

int LEbytes2int(const unsigned char* bytes, int n);
int LEint2bytes(unsigned char* buffer, unsigned value, int n);

struct IconFileHeader {
  uint16_t reserved = 0;
  uint16_t type = 0;
  uint16_t count = 0;
  void Read(BReader& reader);
  void Write(BWriter& writer) const;
};

struct IconEntry {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint8_t reserved = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t bytesInResource = 0;
  uint32_t imageOffset = 0;
  void Read(BReader& reader);
  void Write(BWriter& writer) const;
  // Width and height 0 stand for 256.
  uint32_t Width() const { return width == 0 ? 256u : width; }
  uint32_t Height() const { return height == 0 ? 256u : height; }
};

struct BMPInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
  void Read(BReader& reader);
  void Write(BWriter& writer) const;
};

inline constexpr uint32_t kIconFileHeaderSize = 6;
inline constexpr uint32_t kIconEntrySize = 16;
inline constexpr uint32_t kBMPInfoHeaderSize = 40;

// Row sizes, rounded up to whole 32-bit words.
uint64_t ColorRowSize(uint32_t width, uint32_t bitCount);
uint64_t MaskRowSize(uint32_t width);

class IconData {
public:
  // Reads one image at the reader's position; it must fill its entry's
  // bytes in resource exactly.
  IconData(const IconEntry& entry, BReader& reader);
  virtual ~IconData() = default;
  void Write(const IconEntry& entry, BWriter& writer) const;

  BMPInfoHeader header;
  std::unique_ptr<unsigned char[]> palette;  // 2^bitCount entries of 4 bytes, for up to 8 bits
  std::unique_ptr<unsigned char[]> bitmap;
  std::unique_ptr<unsigned char[]> mask;
  uint32_t paletteSize = 0;
  uint32_t bitmapSize = 0;
  uint32_t maskSize = 0;
};

// Converts one 8-bit image in place and updates the entry's size; other bit
// counts are left alone.
void ConvertBitmap8To24(IconEntry& entry, IconData& data);

class IconDataList : public std::list<std::unique_ptr<IconData>> {
public:
  virtual ~IconDataList() = default;
  void ConvertBitmap8To24(IconEntry* entries);
  void Write(const IconEntry* entries, BWriter& writer) const;
};

// True on success; false when the icon was malformed or a write was short
// (part of the output may be written then).
bool ConvertIcon8To24(BReader& reader, BWriter& writer);

}  // namespace icons
