/*
 * Turns fragments of the strip into histograms of their projection onto the normal of a direction.
 * DecodeFragments unpacks a stretch of the linked list into gray pixels, which the ink and
 * coverage histograms then take one fragment at a time. Both go through ProjectFragment first,
 * which refuses a fragment unless all its pixels fit, so their inner loops index the bins
 * unchecked. The 1-bit variants test the range pixel by pixel instead. Each histogram function
 * adds to the caller's bins and does not clear them.
 */
#include "pen/linecapture/rotation_table.h"

#include "pen/linecapture/preprocess.h"

#include <algorithm>
#include <cstring>

// A false return leaves the fragments decoded before the damage in out, so callers must look at
// the result first. The closing header, whose next is 0, ends the walk even when end has not been
// reached.
bool DecodeFragments(const CFragmentBlock& block, uint32_t first, uint32_t end, std::vector<SDecodedFragment>* out) {
  out->clear();
  uint32_t offset = first;
  while (end == 0 || offset < end) {
    SDecodedFragment f;
    if (!block.ReadFragment(offset, &f.header)) return false;
    if (f.header.next == 0) break;
    // A link to itself or backwards would keep this loop running for ever.
    if (f.header.next <= offset) return false;  // links only move forward
    if (f.header.rows > 0 && f.header.rowLength > 0) {
      if (!block.DecodePixels(f.header, &f.gray)) return false;
      out->push_back(std::move(f));
    }
    offset = f.header.next;
  }
  return true;
}

namespace {

// Where pixel k of row r of a fragment projects (16.16), and whether every
// pixel of it lands inside the bins.
struct SFragmentProjection {
  int64_t across0, along0, s, t;
  int64_t At(int64_t k, int64_t r) const { return (across0 + k) * s + (along0 + r) * t; }
};

bool ProjectFragment(int32_t centreAcross, int32_t centreAlong, int32_t s, int32_t t, const RleFragment& f,
                     SFragmentProjection* out) {
  if (f.rows == 0 || f.rowLength == 0) return false;
  // 64 bits: positions times 65536 pass 32 bits on long passes.
  *out = SFragmentProjection{int64_t{f.v} - centreAcross + 1, int64_t{f.u} - centreAlong, s, t};
  // The projection is linear: its extremes lie at the corners.
  const int64_t corners[4] = {out->At(0, 0), out->At(f.rowLength - 1, 0), out->At(0, f.rows - 1),
                              out->At(f.rowLength - 1, f.rows - 1)};
  for (int64_t p : corners) {
    const int64_t bin = p >> 16;
    // Bins -599 to 599 become indexes 1 to 1199. The shift rounds down, so p = -1 falls in bin -1,
    // index 599, not in bin 0.
    if (bin < -599 || bin > 599) return false;
  }
  return true;
}

}  // namespace

void LineCapture_Coverage(int32_t centreAcross, int32_t centreAlong, int32_t s, int32_t t, int32_t* bins,
                          const SDecodedFragment& fragment) {
  const RleFragment& f = fragment.header;
  SFragmentProjection projection;
  if (!ProjectFragment(centreAcross, centreAlong, s, t, f, &projection)) return;
  for (int64_t r = 0; r < f.rows; ++r) {
    int64_t p = projection.At(0, r);
    for (int64_t k = 0; k < f.rowLength; ++k, p += s) ++bins[kHistogramCentre + (p >> 16)];
  }
}

void LineCapture_Histogram(int32_t centreAcross, int32_t centreAlong, int32_t s, int32_t t, int32_t* bins,
                           const SDecodedFragment& fragment) {
  const RleFragment& f = fragment.header;
  SFragmentProjection projection;
  if (!ProjectFragment(centreAcross, centreAlong, s, t, f, &projection)) return;
  const uint8_t* gray = fragment.gray.data();
  // Most pixels are white: eight white pixels in a row are passed over at once.
  constexpr uint64_t kEightWhite = 0x0101010101010101ull * kGrayWhite;
  const int64_t skip = int64_t{8} * s;
  for (int64_t r = 0; r < f.rows; ++r) {
    int64_t p = projection.At(0, r);
    int64_t k = 0;
    while (k < f.rowLength) {
      // Only whole groups of eight inside the row are compared, so the remainder of a row always
      // goes through the pixel loop.
      if (k + 8 <= f.rowLength) {
        uint64_t eight;
        std::memcpy(&eight, gray, sizeof eight);
        if (eight == kEightWhite) {
          gray += 8;
          k += 8;
          p += skip;
          continue;
        }
      }
      // At most eight pixels are taken singly before the white test is tried again.
      const int64_t stop = std::min<int64_t>(k + 8, f.rowLength);
      for (; k < stop; ++k, p += s) {
        const uint8_t g = *gray++;
        if (g < kGrayWhite) bins[kHistogramCentre + (p >> 16)] += kGrayWhite - g;
      }
    }
  }
}

void LineCapture_HistogramBinBit(const uint8_t* bits, uint32_t width, uint32_t rows, uint32_t bytesPerRow, int32_t s,
                                 int32_t t, int32_t rowFrom, int32_t rowTo, int32_t* bins) {
  const int64_t cx = width / 2, cy = rows / 2;
  for (uint32_t y = 0; y < rows; ++y) {
    if (static_cast<int32_t>(y) < rowFrom || static_cast<int32_t>(y) >= rowTo) continue;
    for (uint32_t x = 0; x < width; ++x) {
      if (((bits[size_t{y} * bytesPerRow + x / 8] >> (x % 8)) & 1) == 0) continue;
      const int64_t p = (int64_t{x} - cx) * s + (int64_t{y} - cy) * t;
      const int64_t bin = p >> 16;
      // The pixel also writes to bin + 1, so bin may be at most 598; -600 is still allowed and is
      // index 0.
      if (bin < -kHistogramCentre || bin + 1 >= kHistogramCentre) continue;
      // The top four fraction bits: p = 0x18000 gives bin 1 and fraction 8, so bins 1 and 2 get 8
      // each. For p = -0x4000 the bin is -1 and the fraction 12: 4 go to bin -1 and 12 to bin 0.
      const int32_t fraction = static_cast<int32_t>((p >> 12) & 0xF);
      bins[kHistogramCentre + bin] += 16 - fraction;
      bins[kHistogramCentre + bin + 1] += fraction;
    }
  }
}

void LineCapture_HistogramBinRle(const uint8_t* payload, size_t size, bool startsWhite, uint32_t width,
                                 uint32_t height, int32_t s, int32_t t, int32_t rowFrom, int32_t rowTo, int32_t* bins) {
  // Rows are addressed as width / 8 words of eight nibbles, which needs a width divisible by 8.
  if (width % 8 != 0) return;
  uint32_t rows = 0;
  const CFramePixels frame = Preprocess_RLEUnpackNibbles(payload, size, startsWhite, width, height, &rows);
  if (!frame) return;
  // The frame as 1-bit rows, least significant bit first, black set.
  const uint32_t bytesPerRow = width / 8;
  std::vector<uint8_t> bits(size_t{bytesPerRow} * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Here pixel x is nibble x % 8 counted from the low end of its word; any nonzero nibble is
      // black.
      if ((frame[size_t{y} * (width / 8) + x / 8] >> (4 * (x % 8))) & 0xF) {
        bits[size_t{y} * bytesPerRow + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
      }
    }
  }
  LineCapture_HistogramBinBit(bits.data(), width, height, bytesPerRow, s, t, rowFrom, rowTo, bins);
}
