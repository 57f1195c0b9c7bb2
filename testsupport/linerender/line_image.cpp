/*
 * Holds the pixel access of a 1-bit line image and its conversion to and from BMP files, with the
 * file and UTF-8 helpers that go with it. Reset sizes the image and has to come before drawing,
 * because SetInk drops pixels outside the current size. EncodeBmp writes the bits as they are, and
 * DecodeBmp brings a file back to the same layout. The grey and colour encoders work from the
 * coverage bytes instead, so they need an image that still has them.
 */
#include "testsupport/linerender/line_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/files/atomic_file.h"
#include "platform/files/byte_order.h"
#include "ocr/bmpcodec/bmp_file.h"

namespace linerender {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// In 64 bits and capped to the field: a resolution read from a file can be
// as large as the file's own field allows, which is more than fits again.
int32_t PixelsPerMetre(int32_t dpi) {
  // An inch is 254 tenths of a millimetre, so 300 dpi gives 3000000 / 254 = 11811, cut down to a
  // whole number.
  const int64_t ppm = static_cast<int64_t>(dpi) * 10000 / 254;
  return static_cast<int32_t>(std::clamp<int64_t>(ppm, INT32_MIN, INT32_MAX));
}

// The headers of the image's BMP file at bitCount bits per pixel, with room
// reserved for the palette of paletteEntries entries and the rows that follow.
std::vector<uint8_t> StartBmp(const SLineImage& image, uint16_t bitCount, uint32_t paletteEntries, size_t rowBytes) {
  pixeltools::BITMAPINFOHEADER header{};
  header.biWidth = image.width;
  header.biHeight = image.height;
  header.biBitCount = bitCount;
  header.biXPelsPerMeter = header.biYPelsPerMeter = PixelsPerMetre(image.resolution);
  header.biClrUsed = paletteEntries;
  std::vector<uint8_t> out(bmpcodec::kBmpHeadersSize);
  // Reserving the final size spares reallocations while the callers append the palette and rows.
  out.reserve(bmpcodec::kBmpHeadersSize + 4 * size_t{paletteEntries} + rowBytes);
  bmpcodec::PutBmpHeaders(header, paletteEntries, out.data());
  return out;
}

// Low byte first, as BMP files store numbers: 0x00FFFFFF becomes FF FF FF 00.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void SLineImage::Reset(int32_t w, int32_t h, int32_t dpi) {
  // Negative sizes become 0, which leaves an image without pixels.
  width = w < 0 ? 0 : w;
  height = h < 0 ? 0 : h;
  resolution = dpi;
  // Rounded up to whole 32-bit words: a width of 33 gives (33 + 31) / 32 * 4 = 8 bytes.
  stride = ((static_cast<uint32_t>(width) + 31) / 32) * 4;
  // 0xFF sets the padding bits to paper along with the pixels.
  bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0xFF);
  baseline = 0;
  boxes.clear();
  coverage.clear();
}

// The first pixel is the top bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20, and a clear bit means
// ink.
bool SLineImage::IsInk(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const uint8_t byte = bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8];
  return (byte & (0x80 >> (x % 8))) == 0;
}

void SLineImage::SetInk(int32_t x, int32_t y, bool ink) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t& byte = bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8];
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = ink ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
}

std::vector<uint8_t> EncodeBmp(const SLineImage& image) {
  std::vector<uint8_t> out = StartBmp(image, 1, 2, image.bits.size());
  // The palette order has to match the bits, where 0 is ink. The rows need no conversion, as they
  // are already bottom-up and padded to 4 bytes.
  PutU32(&out, 0x00000000);  // entry 0: black
  PutU32(&out, 0x00FFFFFF);  // entry 1: white
  out.insert(out.end(), image.bits.begin(), image.bits.end());
  return out;
}

// Works on a local image and moves it to out at the end, so a failure leaves out untouched. Boxes,
// baseline and coverage are not in the file and come back empty or zero.
bool DecodeBmp(const uint8_t* data, size_t size, SLineImage* out, std::string* error) {
  if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
    return Fail(error, "not a BMP file");
  }
  // The bit count sits 14 bytes into the info header, behind the 14-byte file header. The size
  // check above has to come first for this read to stay within the data.
  if (GetLeU16(data + 28) != 1) return Fail(error, "only uncompressed 1-bit BMP files are read");
  // The codec checks every size and offset before it allocates, turns a
  // top-down file bottom-up and makes bit 0 the darker colour: ink here.
  std::vector<uint8_t> dib;
  if (!bmpcodec::DecodeBmpToDib(data, size, &dib, error)) return false;
  bmpcodec::UseLibraryPalette(&dib);
  // The DIB has no file header, so offsets count from the info header: width at 4, height at 8,
  // horizontal resolution at 24.
  const int32_t width = static_cast<int32_t>(GetLeU32(dib.data() + 4));
  const int32_t height = static_cast<int32_t>(GetLeU32(dib.data() + 8));
  const int32_t ppm = static_cast<int32_t>(GetLeU32(dib.data() + 24));
  SLineImage image;
  // Pixels per metre to dots per inch, in 64 bits: a large resolution field
  // must not overflow.
  const int64_t dpi = ppm > 0 ? (static_cast<int64_t>(ppm) * 254 + 5000) / 10000 : 0;
  image.Reset(width, height, static_cast<int32_t>(dpi));
  // The rows follow the info header and the two palette entries of 4 bytes.
  const uint8_t* rows = dib.data() + kInfoHeaderSize + 2 * 4;
  std::copy(rows, rows + image.bits.size(), image.bits.begin());
  // Padding bits past the last pixel are paper, whatever the file held.
  const int32_t spare = static_cast<int32_t>(image.stride) * 8 - width;
  for (int32_t row = 0; row < height && spare > 0; ++row) {
    for (int32_t x = width; x < width + spare; ++x) {
      image.bits[static_cast<size_t>(row) * image.stride + static_cast<size_t>(x) / 8] |=
          static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  *out = std::move(image);
  return true;
}

// out is cleared once the file is open, so a failed open leaves it as it was, while a read error
// leaves the part read so far.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return Fail(error, ("cannot open " + path).c_str());
  out->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) out->insert(out->end(), buffer, buffer + n);
  if (std::ferror(file.get())) return Fail(error, ("cannot read " + path).c_str());
  return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string text;
  if (!ReplaceFileAtomically(path, bytes.data(), bytes.size(), &text)) return Fail(error, text.c_str());
  return true;
}

// On failure out keeps the characters decoded before the bad one, so the result matters before out
// is used.
bool DecodeUtf8(std::string_view text, std::u32string* out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    int extra;
    char32_t code;
    // The smallest value that needs this many bytes. A lower one is an overlong form: C0 80
    // decodes to 0, below 0x80, and is refused.
    char32_t minimum;
    if (lead < 0x80) {
      extra = 0, code = lead, minimum = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // i + extra is the index of the last byte needed, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (extra > 0 && i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds 6 bits: E4 B8 80 goes from 0x4 to 0x138 to 0x4E00.
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    out->push_back(code);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string EncodeUtf8(char32_t code) {
  std::string s;
  AppendUtf8(s, static_cast<uint32_t>(code));
  return s;
}

namespace {

struct SColours {
  uint8_t paper[3];  // blue, green, red
  uint8_t ink[3];
};

// A value outside the enumeration gets the light colours.
SColours ColoursOf(EPaper paper) {
  switch (paper) {
    case EPaper::kDark: return {{120, 120, 120}, {25, 25, 25}};
    case EPaper::kTinted: return {{170, 225, 240}, {110, 40, 30}};
    case EPaper::kLight:
    default: return {{245, 245, 245}, {40, 40, 40}};
  }
}

// Cover 0 gives the paper and 255 the ink exactly; 127 rounds the division to the nearest. Light
// paper at cover 128 gives (245 * 127 + 40 * 128 + 127) / 255 = 142.
uint8_t Blend(uint8_t paper, uint8_t ink, uint8_t cover) {
  return static_cast<uint8_t>((paper * (255 - cover) + ink * cover + 127) / 255);
}

std::vector<uint8_t> EncodeDeep(const SLineImage& image, EPaper paper, uint32_t bitCount) {
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // Coverage has to hold exactly one byte a pixel, so an image that was reset or decoded, or has
  // no pixels, gives an empty result.
  if (image.coverage.size() != pixels || pixels == 0) return {};
  const SColours colours = ColoursOf(paper);
  // At 24 bits a width of 10 needs 30 bytes and gets (240 + 31) / 32 * 4 = 32; the last two are
  // filled with zeros after the row.
  const uint32_t stride = ((bitCount * static_cast<uint32_t>(image.width) + 31) / 32) * 4;
  const uint32_t paletteEntries = bitCount == 8 ? 256 : 0;
  std::vector<uint8_t> out = StartBmp(image, static_cast<uint16_t>(bitCount), paletteEntries,
                                      size_t{stride} * static_cast<size_t>(image.height));
  // Entry i is the grey i, so a pixel's index is also its brightness.
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    for (int k = 0; k < 3; ++k) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  for (int32_t y = 0; y < image.height; ++y) {
    const size_t rowStart = out.size();
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t cover = image.coverage[static_cast<size_t>(y) * image.width + x];
      uint8_t bgr[3];
      for (int k = 0; k < 3; ++k) bgr[k] = Blend(colours.paper[k], colours.ink[k], cover);
      if (bitCount == 8) {
        // The weights add up to 1000 and 500 rounds, so a grey colour keeps its value. Tinted
        // paper (170, 225, 240) becomes (223215 + 500) / 1000 = 223.
        out.push_back(static_cast<uint8_t>((bgr[0] * 114 + bgr[1] * 587 + bgr[2] * 299 + 500) / 1000));
      } else {
        out.insert(out.end(), bgr, bgr + 3);
      }
    }
    while (out.size() - rowStart < stride) out.push_back(0);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeGreyBmp(const SLineImage& image, EPaper paper) { return EncodeDeep(image, paper, 8); }
std::vector<uint8_t> EncodeColourBmp(const SLineImage& image, EPaper paper) { return EncodeDeep(image, paper, 24); }

// An unknown name returns false and leaves out unchanged; the match is exact, including case.
bool ParsePaper(std::string_view name, EPaper* out) {
  if (name == "light") *out = EPaper::kLight;
  else if (name == "dark") *out = EPaper::kDark;
  else if (name == "tinted") *out = EPaper::kTinted;
  else return false;
  return true;
}

}  // namespace linerender
