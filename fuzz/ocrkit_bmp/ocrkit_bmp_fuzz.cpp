// The entry library's BMP loader on arbitrary bytes, written as a file in
// memory. A refusal has a code of its own and a reason naming the file. What
// is loaded must survive every turn and cut: a quarter turn and its reverse
// give the image back, two quarter turns make the half turn, two half turns
// the image, and a cut holds the pixels of its rectangle, which the last four
// bytes of the input choose (some outside the image, to be refused). Written
// back and loaded again, the image is the same.
#include "fuzz/memory_files.h"
#include "ocr/ocrkit/dib_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using ocrkit::BITMAPINFOHEADER;

const char* const kPath = "/ocrkit_bmp_fuzz/line.bmp";
const char* const kCopyPath = "/ocrkit_bmp_fuzz/again.bmp";

struct SFree {
  void operator()(void* p) const { std::free(p); }
};
using DibPtr = std::unique_ptr<void, SFree>;

BITMAPINFOHEADER Header(const void* dib) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  return h;
}

// The pixel at column x, row y counted from the top, as its palette index
// or its three colour bytes.
uint32_t Pixel(const void* dib, int32_t x, int32_t y) {
  const BITMAPINFOHEADER h = Header(dib);
  const _BITMAPPTR p = ocrkit::DibPointers(const_cast<void*>(dib));
  const uint8_t* row =
      p.bits + static_cast<size_t>(h.biHeight - 1 - y) * ocrkit::RowSize(h.biBitCount, static_cast<uint32_t>(h.biWidth));
  switch (h.biBitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 8: return row[x];
    default: return row[3 * x] | static_cast<uint32_t>(row[3 * x + 1]) << 8 | static_cast<uint32_t>(row[3 * x + 2]) << 16;
  }
}

// Same shape, bit count, palette and pixels (padding aside).
bool SameImage(const void* a, const void* b) {
  const BITMAPINFOHEADER ha = Header(a), hb = Header(b);
  if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight || ha.biBitCount != hb.biBitCount) return false;
  if (std::memcmp(static_cast<const uint8_t*>(a) + 40, static_cast<const uint8_t*>(b) + 40,
                  4 * ocrkit::PaletteEntries(ha.biBitCount)) != 0)
    return false;
  for (int32_t y = 0; y < ha.biHeight; ++y)
    for (int32_t x = 0; x < ha.biWidth; ++x)
      if (Pixel(a, x, y) != Pixel(b, x, y)) return false;
  return true;
}

DibPtr Turned(const void* dib, int16_t angle) {
  void* copy = nullptr;
  if (!ocrkit::DibCopyBitmapRect(&copy, dib, nullptr)) std::abort();
  if (!ocrkit::DibRotate(&copy, angle)) std::abort();
  return DibPtr(copy);
}

void CheckTurns(const void* dib) {
  const BITMAPINFOHEADER h = Header(dib);
  DibPtr quarter = Turned(dib, 90);
  const BITMAPINFOHEADER hq = Header(quarter.get());
  if (hq.biWidth != h.biHeight || hq.biHeight != h.biWidth) std::abort();
  if (!SameImage(Turned(quarter.get(), 270).get(), dib)) std::abort();
  DibPtr half = Turned(dib, 180);
  if (!SameImage(Turned(quarter.get(), 90).get(), half.get())) std::abort();
  if (!SameImage(Turned(half.get(), 180).get(), dib)) std::abort();
  if (!SameImage(Turned(dib, 45).get(), dib)) std::abort();
}

// A side from one input byte: -1 to side, so that some fall outside.
int32_t Coordinate(uint8_t b, int32_t side) { return static_cast<int32_t>(b % static_cast<uint32_t>(side + 2)) - 1; }

void CheckCut(const void* dib, const uint8_t* choice) {
  const BITMAPINFOHEADER h = Header(dib);
  tagRECT rect{Coordinate(choice[0], h.biWidth), Coordinate(choice[1], h.biHeight), Coordinate(choice[2], h.biWidth),
               Coordinate(choice[3], h.biHeight)};
  const bool inside = rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
                      rect.right < h.biWidth && rect.bottom < h.biHeight;
  void* cut = nullptr;
  const int32_t done = ocrkit::DibCopyBitmapRect(&cut, dib, &rect);
  DibPtr owner(cut);
  if (done != (inside ? 1 : 0) || (cut != nullptr) != inside) std::abort();
  if (!cut) return;
  const BITMAPINFOHEADER hc = Header(cut);
  if (hc.biWidth != rect.right - rect.left + 1 || hc.biHeight != rect.bottom - rect.top + 1) std::abort();
  for (int32_t y = 0; y < hc.biHeight; ++y)
    for (int32_t x = 0; x < hc.biWidth; ++x)
      if (Pixel(cut, x, y) != Pixel(dib, rect.left + x, rect.top + y)) std::abort();
}

void CheckWrittenBack(const void* dib) {
  if (ocrkit::OutputBmpImage(dib, kCopyPath) != 0) std::abort();
  _BITMAPPTR again{};
  if (ocrkit::LM_LoadDIBitmap(kCopyPath, &again) != 0) std::abort();
  DibPtr owner(const_cast<uint8_t*>(again.header));
  if (!SameImage(again.header, dib)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmptyFuzzMemoryFolder("/ocrkit_bmp_fuzz");
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(kPath, "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) std::abort();
  }
  _BITMAPPTR image{};
  const int32_t loaded = ocrkit::LM_LoadDIBitmap(kPath, &image);
  if (loaded != 0) {
    if (loaded < -6 || loaded > -1 || image.header || std::string(ocrkit::LastLoadError()).find(kPath) != 0)
      std::abort();
    return 0;
  }
  DibPtr owner(const_cast<uint8_t*>(image.header));
  BITMAPINFOHEADER h;
  if (!ocrkit::CheckDibHeader(image.header, &h)) std::abort();
  CheckTurns(image.header);
  uint8_t choice[4] = {0, 0, 0, 0};
  std::memcpy(choice, data + (size >= 4 ? size - 4 : 0), size >= 4 ? 4 : size);
  CheckCut(image.header, choice);
  CheckWrittenBack(image.header);
  return 0;
}
