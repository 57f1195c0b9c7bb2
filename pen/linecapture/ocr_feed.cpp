/*
 * Turns a resampled line of gray values into the image handed to recognition. OcrFeed_Main first
 * drops the columns after the point where the line ran out of the sensor's view, then DeliverLine
 * transposes the column-by-column grays into rows, filters and extracts on packed bits, and widens
 * the pixels last. Packed bits are 1 for white, and the first pixel sits in the top bit. Steps
 * that can run out of memory or meet the wrong pixel format report it as a _ScanError, and the
 * first failure ends the chain.
 */
#include "pen/linecapture/ocr_feed.h"

#include "pen/linecapture/line_extraction.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kKeepBlackBelow = 6;  // a black pixel stays with fewer white neighbours
constexpr int32_t kTurnBlackBelow = 2;  // any pixel turns black with fewer white neighbours
constexpr int64_t kDensityScale = 1 << 16;  // ink per pixel seen, in 16.16
constexpr int32_t kBandSpan = 4;            // rows the band's profile is summed over
constexpr int32_t kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

bool IsSet(uint32_t field) { return field != 0; }

// The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. Callers must keep x
// and y inside the image, as nothing is checked here.
bool WhiteBit(const OcrImage& image, uint32_t x, uint32_t y) {
  return (image.pixels[size_t{y} * image.byteWidth + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

// Consumes the grays: they are blanked at the ends in place and released on success, so whatever
// needs them, such as the cut, must run before. One-bit output forces 8 pixels a byte whatever
// outputPixelsPerByte says; DeliverLine widens the result afterwards.
_ScanError OcrFeed_Transpose(SRotatedImage* rotated, OcrImage* image, const ScanSettings& settings) {
  const uint32_t h = rotated->height, n = rotated->width;
  uint8_t perByte = 8;
  if (!IsSet(settings.oneBitOutput) && settings.outputPixelsPerByte != 8) {
    perByte = settings.outputPixelsPerByte == 2 ? 2 : 1;
  }
  // Rounds up to whole bytes: 13 pixels take 2 bytes at 8 a byte, 7 at 2 a byte and 13 at 1 a
  // byte.
  const uint32_t byteWidth = perByte == 8 ? (n + 7) / 8 : perByte == 2 ? (n + 1) / 2 : n;
  // Half a frame at each end lies before the line's first pixel or after its
  // last one, unless an empty frame showed where the paper ended.
  const uint32_t half = (image->scanDirection == 1 ? settings.frameHeight : settings.frameWidth) / 2;
  // Columns are contiguous in gray, so whole columns are blanked by one fill. The min keeps a line
  // shorter than half a frame within the buffer; it turns white altogether.
  if (!image->emptyBefore) {
    std::fill(rotated->gray.begin(), rotated->gray.begin() + size_t{std::min(half, n)} * h, kGrayWhite);
  }
  // After a cut the last columns lie before the place where the line left, so blanking them would
  // erase letters.
  if (!image->emptyAfter && !rotated->cutAtEnd) {
    std::fill(rotated->gray.begin() + size_t{n - std::min(half, n)} * h, rotated->gray.end(), kGrayWhite);
  }
  // The two readings differ by half a turn: one mirrors the rows, the other the columns.
  const bool flip = rotated->forward != IsSet(settings.sensorOrientation);
  try {
    // Packed bits start white and black ones are cleared, so the spare bits at the end of a row
    // stay white. The other formats start at 0 because their values are written in.
    image->pixels.assign(size_t{byteWidth} * h, perByte == 8 ? 0xFF : 0);
  } catch (const std::bad_alloc&) {
    image->pixels.clear();
    return kScanOutOfMemory;
  }
  for (uint32_t k = 0; k < h; ++k) {
    const uint32_t y0 = IsSet(settings.reverseRowOrder) ? h - 1 - k : k;
    uint8_t* row = image->pixels.data() + size_t{k} * byteWidth;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t g = flip ? rotated->At(i, h - 1 - y0) : rotated->At(n - 1 - i, y0);
      if (perByte == 8) {
        if (g < settings.thickness) row[i / 8] = static_cast<uint8_t>(row[i / 8] & ~(0x80 >> (i % 8)));
      } else if (perByte == 2) {
        row[i / 2] = static_cast<uint8_t>(row[i / 2] | (i % 2 == 0 ? g << 4 : g));
      } else {
        // Scales a 4-bit gray to a byte: 15 becomes 240, not 255.
        row[i] = static_cast<uint8_t>(g * 16);
      }
    }
  }
  // Assigning an empty vector gives the memory back, which clear() would not do.
  rotated->gray = std::vector<uint8_t>();
  image->width = n;
  image->height = h;
  image->byteWidth = byteWidth;
  image->size = byteWidth * h;
  image->ubPixelsPerByte = perByte;
  return kScanOk;
}

// Returns true only if columns were removed. Rows are judged by ink density first, then columns
// are walked in order to find where the sensor's rows stop covering the band's middle.
bool OcrFeed_CutWhereTheLineLeaves(SRotatedImage* rotated, uint8_t thickness) {
  const uint32_t h = rotated->height, n = rotated->width;
  if (n == 0 || h == 0 || rotated->cover.size() != n || rotated->gray.size() != size_t{n} * h) return false;
  // The band is found in the ink density of the rows, over what the sensor
  // saw of each, so that a line drifting out of the window still shows
  // where it ran.
  std::vector<int64_t> ink(h, 0), seen(h, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const SColumnCover& c = rotated->cover[i];
    if (!c.inPass) continue;
    for (int64_t k = std::max(c.from, 0); k < std::min<int64_t>(c.to, h); ++k) {
      ++seen[static_cast<size_t>(k)];
      if (rotated->At(i, static_cast<uint32_t>(k)) < thickness) ++ink[static_cast<size_t>(k)];
    }
  }
  const int64_t most = *std::max_element(seen.begin(), seen.end());
  if (most == 0) return false;
  std::vector<int64_t> density(h, 0);
  for (uint32_t k = 0; k < h; ++k) {
    // Rows seen in under half as many columns as the best-seen row keep density 0; otherwise a row
    // seen twice and black both times would score the full 65536. As most is above 0 here, the
    // test also rules out dividing by zero.
    if (seen[k] * 2 >= most) density[k] = ink[k] * kDensityScale / seen[k];
  }
  int32_t top = 0, bottom = 0;
  if (!LineCapture_DensestBand(density, static_cast<int32_t>(h), kBandSpan, &top, &bottom)) return false;
  // A column holds the line while its sensor rows reach the band's middle:
  // a reader still makes out letters that lost their ascenders, descenders
  // and a little more, not letters that lost over half. The cut is at the
  // first column after one that held the line that no longer does.
  const int32_t middle = (top + bottom + 1) / 2;
  bool held = false;
  for (uint32_t i = 0; i < n; ++i) {
    const SColumnCover& c = rotated->cover[i];
    if (!c.inPass) continue;
    const bool holds = c.from <= middle && c.to > middle;
    // Columns before the first one that holds the line are passed over, so a line that drifts into
    // view late is not cut at its start.
    if (!held || holds) {
      held = held || holds;
      continue;
    }
    // Rounds down to an even width, 101 to 100. A cut at column 1 leaves width 0, which
    // OcrFeed_Main reports as nothing captured.
    const uint32_t width = i & ~1u;
    rotated->width = width;
    rotated->gray.resize(size_t{width} * h);
    rotated->cover.resize(width);
    rotated->cutAtEnd = true;
    return true;
  }
  return false;
}

// Black becomes 0 and white 15, the even pixel in the high nibble. The result is built aside, so a
// failed allocation leaves the image as it was.
_ScanError OcrFeed_ExpandToNibble(OcrImage* image) {
  if (image->ubPixelsPerByte == 2) return kScanOk;
  if (image->ubPixelsPerByte != 8) return kScanInvalidData;
  const uint32_t byteWidth = (image->width + 1) / 2;
  std::vector<uint8_t> out;
  try {
    out.assign(size_t{byteWidth} * image->height, 0);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      if (WhiteBit(*image, x, y)) out[size_t{y} * byteWidth + x / 2] |= x % 2 == 0 ? 0xF0 : 0x0F;
    }
  }
  image->pixels = std::move(out);
  image->byteWidth = byteWidth;
  image->size = byteWidth * image->height;
  image->ubPixelsPerByte = 2;
  return kScanOk;
}

// Has work to do when one-bit output was combined with one pixel a byte; without one-bit output
// the transpose has already written bytes, and they pass through with their grays.
_ScanError OcrFeed_ExpandToByte(OcrImage* image) {
  if (image->ubPixelsPerByte == 1) return kScanOk;
  if (image->ubPixelsPerByte != 8) return kScanInvalidData;
  std::vector<uint8_t> out;
  try {
    out.assign(size_t{image->width} * image->height, 0);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      if (WhiteBit(*image, x, y)) out[size_t{y} * image->width + x] = 255;
    }
  }
  image->pixels = std::move(out);
  image->byteWidth = image->width;
  image->size = image->width * image->height;
  image->ubPixelsPerByte = 1;
  return kScanOk;
}

// Reads the old image and writes a new one, so a changed pixel does not influence its neighbours.
// A lone dot (8 white neighbours) and a one-pixel-wide stroke (6) vanish, while the corner of a
// solid block (5) stays. The outermost pixels come out white, since the loops skip them.
_ScanError LineCapture_RasterFilter(OcrImage* image) {
  if (image->ubPixelsPerByte != 8) return kScanInvalidData;
  std::vector<uint8_t> out;
  try {
    out.assign(image->pixels.size(), 0xFF);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  const int64_t w = image->width, h = image->height;
  for (int64_t y = 1; y + 1 < h; ++y) {
    for (int64_t x = 1; x + 1 < w; ++x) {
      int32_t white = 0;
      for (const auto& d : kNeighbours) {
        white += WhiteBit(*image, static_cast<uint32_t>(x + d[0]), static_cast<uint32_t>(y + d[1]));
      }
      const bool black = !WhiteBit(*image, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if ((black && white < kKeepBlackBelow) || white < kTurnBlackBelow) {
        out[static_cast<size_t>(y) * image->byteWidth + static_cast<size_t>(x / 8)] &=
            static_cast<uint8_t>(~(0x80 >> (x % 8)));
      }
    }
  }
  image->pixels = std::move(out);
  return kScanOk;
}

// Majority filter on bytes: up to 2 nonzero neighbours give 0, 6 or more give 255, and 3 to 5
// leave the value alone. Neighbours wrap round to the opposite edge; adding the width or height
// first keeps the remainder from going negative.
void RasterFilter_Byte(std::vector<uint8_t>* pixels, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || pixels->size() < size_t{width} * height) return;
  const std::vector<uint8_t> in(*pixels);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      int32_t set = 0;
      for (const auto& d : kNeighbours) {
        const size_t nx = static_cast<size_t>((int64_t{x} + width + d[0]) % width);
        const size_t ny = static_cast<size_t>((int64_t{y} + height + d[1]) % height);
        set += in[ny * width + nx] != 0;
      }
      uint8_t& p = (*pixels)[size_t{y} * width + x];
      if (set <= 2) p = 0;
      else if (set >= 6) p = 255;
    }
  }
}

// Compares each pixel with the mean of its 8 neighbours, so the threshold follows the local
// brightness. Rows outside the image count as white, while columns outside repeat the edge pixel.
_ScanError LineCapture_BinarizeImage(const std::vector<uint8_t>& gray, uint32_t width, uint32_t rows,
                                     uint8_t pixelsPerByte, std::vector<uint8_t>* result) {
  if (pixelsPerByte == 2) return kScanInvalidData;
  if (gray.size() < size_t{width} * rows) return kScanInvalidData;
  const uint32_t byteWidth = pixelsPerByte == 8 ? (width + 7) / 8 : width;
  result->assign(size_t{byteWidth} * rows, 0);
  auto at = [&](int64_t x, int64_t y) -> uint32_t {
    if (y < 0 || y >= rows) return kGrayWhite;
    x = std::clamp<int64_t>(x, 0, int64_t{width} - 1);
    return gray[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  };
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sum = 0;
      for (const auto& d : kNeighbours) sum += at(int64_t{x} + d[0], int64_t{y} + d[1]);
      const uint32_t g = at(x, y);
      // Below 5 is black whatever surrounds it. A 9 is white with a neighbour sum of 79 (mean 9)
      // and black with 80 (mean 10).
      const bool white = g >= 5 && (g == kGrayWhite || g >= (sum >> 3));
      if (!white) continue;
      if (pixelsPerByte == 8) {
        (*result)[size_t{y} * byteWidth + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        (*result)[size_t{y} * byteWidth + x] = 255;
      }
    }
  }
  return kScanOk;
}

namespace {

// The feed's steps after resampling and the cut: rows, filters, extraction, format.
_ScanError DeliverLine(const ScanSettings& settings, SRotatedImage* rotated, OcrImage* image) {
  _ScanError code = OcrFeed_Transpose(rotated, image, settings);
  if (code != kScanOk) return code;
  // The filter takes packed bits, which one-bit output guarantees; for other output the setting is
  // ignored rather than refused.
  if (IsSet(settings.outputRasterFilter) && IsSet(settings.oneBitOutput)) {
    code = LineCapture_RasterFilter(image);
    if (code != kScanOk) return code;
  }
  if (IsSet(settings.lineExtraction)) {
    if (image->ubPixelsPerByte != 8) return kScanInvalidData;
    code = LineCapture_LineExtraction(image);
    if (code != kScanOk) return code;
  }
  // Widening comes last because the filter and the extraction work on packed bits.
  if (settings.outputPixelsPerByte == 2) return OcrFeed_ExpandToNibble(image);
  if (settings.outputPixelsPerByte == 1) return OcrFeed_ExpandToByte(image);
  return kScanOk;
}

}  // namespace

_ScanError OcrFeed_Main(const ScanSettings& settings, SRotatedImage* rotated, OcrImage* image) {
  // Must precede the transpose, which reads cutAtEnd and releases the grays.
  const bool cut = OcrFeed_CutWhereTheLineLeaves(rotated, settings.thickness);
  // An empty line is a failure, not an image for recognition.
  if (rotated->height == 0 || rotated->width == 0) return kScanNothingCaptured;
  const _ScanError code = DeliverLine(settings, rotated, image);
  // kScanLineCut still comes with a finished image; an error from delivery takes precedence over
  // it.
  return code == kScanOk && cut ? kScanLineCut : code;
}
