// The bitmap class of the image tools: a view over a packed device-independent
// bitmap, owned as one allocation (header, palette, rows) or borrowed.

#include "ocr/pixeltools/bitmap_util.h"
#include "platform/files/atomic_file.h"
#include "ocr/bmpcodec/bmp_file.h"
#include "ocr/shared/pixeltools_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pixeltools {

namespace {

// The free Creat below writes this constant straight into the header, while the class method
// reaches the same number through Initialize.
constexpr int32_t kResolutionField = 101600;  // 400.0 x 254.0, as Creat writes it

// After Unlock pHeader is null although the block still exists, so the header is then looked up at
// the start of the block. The result is null when the bitmap has neither.
BITMAPINFOHEADER* HeaderOf(CHDBitmap* b) {
  if (b->pHeader) return b->pHeader;
  return reinterpret_cast<BITMAPINFOHEADER*>(b->pBlock);
}

// Writes the fields for an uncompressed image with positive height. The size field follows from
// the padded row: 13 x 2 pixels at 1 bit need (13 + 31) / 32 * 4 = 4 bytes a row, so 8 in all.
void FillHeader(BITMAPINFOHEADER* h, int32_t width, int32_t height, int32_t bitCount, int32_t xRes, int32_t yRes) {
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(bitCount);
  h->biCompression = 0;
  h->biSizeImage = RowBytes(bitCount, width) * static_cast<uint32_t>(height);
  h->biXPelsPerMeter = xRes;
  h->biYPelsPerMeter = yRes;
  h->biClrUsed = ColourCount(bitCount);
  h->biClrImportant = 0;
}

}  // namespace

// The side limit also keeps the 32-bit size arithmetic from wrapping. The largest shape, 32767 x
// 32767 at 24 bits, has rows of 98304 bytes and 3221127168 bytes in all, which fits uint32_t but
// would not fit int32_t.
bool ValidShape(int32_t width, int32_t height, int32_t bitCount) {
  return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide &&
         (bitCount == 1 || bitCount == 8 || bitCount == 24);
}

// A rejected header has still been copied to out, so callers must test the result before using the
// fields. With a null header out is left untouched.
bool ReadHeader(const void* header, BITMAPINFOHEADER* out) {
  if (!header) return false;
  std::memcpy(out, header, sizeof *out);
  return out->biSize == 40 && out->biPlanes == 1 && out->biCompression == 0 &&
         ValidShape(out->biWidth, out->biHeight, out->biBitCount);
}

// This is the empty state. Constructors that delegate here may return early and leave it as it is,
// so a null pHeader tells the caller that nothing was built. bOwn of 1 does no harm then, because
// MemoryEmpty also asks for a block.
CHDBitmap::CHDBitmap() : pBlock(nullptr), pHeader(nullptr), pPalette(nullptr), pBits(nullptr), bOwn(1) {}

// Makes a deep copy, and the caller keeps its own buffer. That buffer must really hold the palette
// and rows its header implies, as that many bytes are read: 8 x 4 pixels at 8 bits mean 40 + 1024
// + 32 = 1096.
CHDBitmap::CHDBitmap(void*& dib) : CHDBitmap() {
  // The packed DIB comes without a length: only a header that describes a
  // plain image is accepted, and the pixel area is computed from its shape,
  // never taken from its size field.
  BITMAPINFOHEADER h;
  if (!ReadHeader(dib, &h)) return;
  const uint32_t pixels = RowBytes(h.biBitCount, h.biWidth) * static_cast<uint32_t>(h.biHeight);
  const size_t size = 40 + 4 * static_cast<size_t>(ColourCount(h.biBitCount)) + pixels;
  pBlock = static_cast<uint8_t*>(std::malloc(size));
  if (!pBlock) return;
  std::memcpy(pBlock, dib, size);
  // The copied size field may disagree with the shape, for example be 0, so the computed value
  // replaces it in the copy.
  reinterpret_cast<BITMAPINFOHEADER*>(pBlock)->biSizeImage = pixels;
  Lock();
}

// Takes over the header and palette of another bitmap but not its pixels: the rows stay zero from
// calloc. An unlocked or empty shape has no pHeader and yields an empty bitmap.
CHDBitmap::CHDBitmap(CHDBitmap* shape) : CHDBitmap() {
  if (!shape || !shape->pHeader) return;
  const BITMAPINFOHEADER& src = *shape->pHeader;
  if (!ValidShape(src.biWidth, src.biHeight, src.biBitCount)) return;
  const uint32_t colours = ColourCount(src.biBitCount);
  const size_t size = 40 + 4 * static_cast<size_t>(colours) + ImageBytes(src.biBitCount, src.biWidth, src.biHeight);
  pBlock = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!pBlock) return;
  std::memcpy(pBlock, &src, 40);
  if (colours > 0 && shape->pPalette) std::memcpy(pBlock + 40, shape->pPalette, 4 * static_cast<size_t>(colours));
  Lock();
  // At 24 bits there are no palette entries, and the address Lock gives pPalette is already that
  // of the first row. Null marks the palette as absent.
  if (colours == 0) pPalette = nullptr;
}

// Borrows a packed image. pBlock stays null, so the destructor frees nothing and the caller must
// keep the memory alive. The palette and rows are taken to follow the header directly; the
// record's own palette and bits pointers are not used.
CHDBitmap::CHDBitmap(_BITMAPPTR* record) : CHDBitmap() {
  if (!record || !record->header) return;
  pHeader = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(record->header));
  const uint32_t colours = ColourCount(pHeader->biBitCount);
  // This goes into the caller's header, so the borrowed memory must be writable.
  pHeader->biClrUsed = colours;
  pPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(pHeader) + 40);
  pBits = reinterpret_cast<uint8_t*>(pHeader) + 40 + 4 * static_cast<size_t>(colours);
}

// Borrows the three pointers just as the record gives them, so header, palette and rows may lie in
// separate allocations. The shape is not checked here.
CHDBitmap::CHDBitmap(_BITMAPPTR record)
    : pBlock(nullptr),
      pHeader(reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(record.header))),
      pPalette(reinterpret_cast<RGBQUAD*>(const_cast<uint8_t*>(record.palette))),
      pBits(record.bits),
      bOwn(0) {}

CHDBitmap::~CHDBitmap() { MemoryEmpty(); }

bool CHDBitmap::IsBWImage() { return pHeader && pHeader->biBitCount == 1; }

bool CHDBitmap::IsColorImg() { return pHeader && pHeader->biBitCount == 24; }

// Replaces the image with a zeroed one. The new block is allocated before the old one is released,
// so a bad shape or a failed allocation returns 0 and leaves the current image as it was.
uint8_t CHDBitmap::Initialize(int32_t width, int32_t height, int32_t bitCount, double xResolution,
                              double yResolution) {
  if (!ValidShape(width, height, bitCount)) return 0;
  const size_t size = 40 + 4 * static_cast<size_t>(ColourCount(bitCount)) + ImageBytes(bitCount, width, height);
  uint8_t* block = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!block) return 0;
  // MemoryEmpty decides by the old pBlock and bOwn, so it has to run before both are overwritten.
  // Run later, it would free the new block and leak the old one.
  MemoryEmpty();
  pBlock = block;
  bOwn = 1;
  // The casts drop any fraction; 400.0 becomes 101600. The product has to fit an int32_t.
  FillHeader(reinterpret_cast<BITMAPINFOHEADER*>(block), width, height, bitCount,
             static_cast<int32_t>(xResolution * 254.0), static_cast<int32_t>(yResolution * 254.0));
  Lock();
  if (ColourCount(bitCount) == 0) pPalette = nullptr;
  return 1;
}

// The rows come out as zeros, which at 1 and 8 bits is palette entry 0, black. Callers that want a
// white page fill the rows afterwards.
uint8_t CHDBitmap::Creat(int32_t width, int32_t height, int32_t bitCount) {
  if (!Initialize(width, height, bitCount, 400.0, 400.0)) return 0;
  SetDefaultPalette();
  return 1;
}

// Works on an unlocked bitmap too, since HeaderOf falls back to the block. At 24 bits it writes
// nothing and still reports success.
uint8_t CHDBitmap::SetDefaultPalette() {
  BITMAPINFOHEADER* h = HeaderOf(this);
  if (!h) return 0;
  RGBQUAD* palette = pPalette ? pPalette : reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(h) + 40);
  if (h->biBitCount == 1) {
    // Entry 0 is not written: it is already black in a block that came zeroed from calloc.
    palette[1] = RGBQUAD{255, 255, 255, 0};
  } else if (h->biBitCount == 8) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = static_cast<uint8_t>(i);
      palette[i] = RGBQUAD{v, v, v, 0};
    }
  }
  return 1;
}

// Recomputes the pointers from the block, with the row offset depending on the bit count: 48 at 1
// bit, 1064 at 8 bits, 40 at 24 bits. A borrowed bitmap has no block to compute from, so the
// answer is just whether its header pointer is set.
bool CHDBitmap::Lock() {
  if (!pBlock) return pHeader != nullptr;
  pHeader = reinterpret_cast<BITMAPINFOHEADER*>(pBlock);
  const uint32_t colours = ColourCount(pHeader->biBitCount);
  pPalette = reinterpret_cast<RGBQUAD*>(pBlock + 40);
  pBits = pBlock + 40 + 4 * static_cast<size_t>(colours);
  return true;
}

// pBlock and pPalette stay, and Lock restores the other two from the block. A borrowed bitmap has
// no block, so Lock cannot bring its pointers back.
void CHDBitmap::Unlock() {
  pHeader = nullptr;
  pBits = nullptr;
}

// Frees the block only when it is owned, and clears the pointers into it. A borrowed bitmap keeps
// its pointers, and a second call finds pBlock null and does nothing.
uint8_t CHDBitmap::MemoryEmpty() {
  if (bOwn && pBlock) {
    pHeader = nullptr;
    pBits = nullptr;
    pPalette = nullptr;
    std::free(pBlock);
    pBlock = nullptr;
  }
  return 1;
}

// Packs header, palette and rows into one new allocation, even when the source keeps them apart.
// The caller owns it and releases it with std::free on out->header. On failure out is not changed.
uint8_t CHDBitmap::CopyImage(_BITMAPPTR* out) {
  if (!pHeader || !out) return 0;
  const BITMAPINFOHEADER& h = *pHeader;
  if (!ValidShape(h.biWidth, h.biHeight, h.biBitCount)) return 0;
  const size_t colours = ColourCount(h.biBitCount);
  const size_t pixels = ImageBytes(h.biBitCount, h.biWidth, h.biHeight);
  uint8_t* block = static_cast<uint8_t*>(std::malloc(40 + 4 * colours + pixels));
  if (!block) return 0;
  std::memcpy(block, &h, 40);
  reinterpret_cast<BITMAPINFOHEADER*>(block)->biSizeImage = static_cast<uint32_t>(pixels);
  // At 24 bits pPalette may be null and there is nothing to copy; out->palette then equals
  // out->bits.
  if (colours) std::memcpy(block + 40, pPalette, 4 * colours);
  std::memcpy(block + 40 + 4 * colours, pBits, pixels);
  out->header = block;
  out->palette = block + 40;
  out->bits = block + 40 + 4 * colours;
  return 1;
}

// At 1 bit x is a pixel, but at 8 and 24 bits it is a byte position in the row: channel k of
// column c is at 3 * c + k. Reading outside gives 1 at 1 bit, which is white in the default
// palette, and 0 otherwise. The bitmap must be locked, as pHeader is used unchecked.
int32_t CHDBitmap::GetIndex(int32_t x, int32_t y) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight, bits = pHeader->biBitCount;
  const uint32_t stride = RowBytes(bits, w);
  if (bits == 1) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 1;
    // The leftmost pixel is the highest bit. For x = 12 the byte is 12 >> 3 = 1 and the shift 7 -
    // 4 = 3.
    return (pBits[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  // The limit keeps x out of the row padding: a 24-bit row of 13 pixels has 39 usable bytes in a
  // stride of 40.
  const int32_t limit = bits == 24 ? 3 * w : (bits == 8 ? w : static_cast<int32_t>(stride));
  if (x < 0 || y < 0 || x >= limit || y >= h) return 0;
  return pBits[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x)];
}

// Uses the same x as GetIndex. A write outside the image is dropped and still returns 1, so
// callers may run over the edges without clipping.
uint8_t CHDBitmap::SetIndex(int32_t x, int32_t y, int32_t value) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight, bits = pHeader->biBitCount;
  const uint32_t stride = RowBytes(bits, w);
  if (bits == 1) return SetBinIndex(x, y, value);
  const int32_t limit = bits == 24 ? 3 * w : (bits == 8 ? w : static_cast<int32_t>(stride));
  if (x < 0 || y < 0 || x >= limit || y >= h) return 1;
  pBits[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x)] = static_cast<uint8_t>(value);
  return 1;
}

// Addresses the rows as 1 bit per pixel whatever the header says. Outside the image it returns 0,
// the opposite of GetIndex at 1 bit, so the two cannot be swapped where a loop crosses the edge.
int32_t CHDBitmap::GetBinIndex(int32_t x, int32_t y) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  const uint32_t stride = RowBytes(1, w);
  return (pBits[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] >> (7 - (x & 7))) & 1;
}

uint8_t CHDBitmap::SetBinIndex(int32_t x, int32_t y, int32_t value) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  if (x < 0 || y < 0 || x >= w || y >= h) return 1;
  uint8_t& byte = pBits[static_cast<size_t>(y) * RowBytes(1, w) + static_cast<uint32_t>(x >> 3)];
  // For x = 12 this is 0x80 >> 4 = 0x08, so clearing that pixel in 0xFF leaves 0xF7.
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = value ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
  return 1;
}

// This bitmap must be 24-bit, and the destination must already be an 8-bit image of the same width
// and height; neither is checked.
uint8_t CHDBitmap::Color2GrayImg(CHDBitmap* destination) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  const uint32_t srcStride = RowBytes(24, w), dstStride = RowBytes(8, w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = pBits + static_cast<size_t>(y) * srcStride;
    uint8_t* d = destination->pBits + static_cast<size_t>(y) * dstStride;
    for (int32_t x = 0; x < w; ++x) {
      // A DIB stores blue, green, red.
      const double grey = s[3 * x] * 0.114 + s[3 * x + 1] * 0.587 + s[3 * x + 2] * 0.299 + 0.5;
      // The added 0.5 turns truncation into rounding. Pure blue gives 29.07 + 0.5, stored as 29,
      // and white gives 255.5, stored as 255, so the value fits a byte.
      d[x] = static_cast<uint8_t>(grey);
    }
  }
  return 1;
}

// Turns an 8-bit image into a 1-bit one within the same allocation, whose rows are long enough
// because the new ones are shorter. The mask holds one byte per pixel in rows padded to 4 bytes:
// for width 13 it steps by 16 and the image by 4. The rows are cleared before the mask is read, so
// it must be a separate buffer.
uint8_t CHDBitmap::Image_Binary(const uint8_t* mask) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  const uint32_t maskStride = RowBytes(8, w), stride = RowBytes(1, w);
  pHeader->biBitCount = 1;
  pHeader->biSizeImage = stride * static_cast<uint32_t>(h);
  pHeader->biClrUsed = 2;
  pPalette[1] = RGBQUAD{255, 255, 255, 0};
  std::memset(pBits, 0, static_cast<size_t>(stride) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* m = mask + static_cast<size_t>(y) * maskStride;
    uint8_t* row = pBits + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; x += 8) {
      uint8_t byte = 0;
      // The last group may be short. At width 13 it covers pixels 8 to 12, which fill bits 7 to 3,
      // and the remaining bits stay zero.
      const int32_t end = x + 8 < w ? x + 8 : w;
      for (int32_t i = x; i < end; ++i) byte = static_cast<uint8_t>(byte | ((m[i] > 1) << (7 - (i - x))));
      row[x >> 3] = byte;
    }
  }
  return 1;
}

// Leaves this bitmap alone and hands out a new packed 1-bit image that the caller frees through
// out->header. With convert, a nonzero 8-bit pixel becomes 1; without it the source must already
// be 1-bit and is copied as it is.
uint8_t CHDBitmap::Gray2BinOutput(_BITMAPPTR* out, bool convert) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  if (!ValidShape(w, h, 1)) return 0;
  if (!convert && pHeader->biBitCount != 1) return 0;
  const uint32_t stride = RowBytes(1, w);
  const size_t pixels = static_cast<size_t>(stride) * static_cast<size_t>(h);
  // 48 is the 40-byte header plus two palette entries of 4 bytes. The zeroed rows let the loop
  // below set just the 1 bits.
  uint8_t* block = static_cast<uint8_t*>(std::calloc(48 + pixels, 1));
  if (!block) return 0;
  std::memcpy(block, pHeader, 40);
  BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
  RGBQUAD* palette = reinterpret_cast<RGBQUAD*>(block + 40);
  uint8_t* rows = block + 48;
  if (convert) {
    header->biBitCount = 1;
    header->biClrUsed = 2;
    header->biSizeImage = static_cast<uint32_t>(pixels);
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1] = RGBQUAD{255, 255, 255, 0};
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (GetIndex(x, y)) rows[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] |=
            static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  } else {
    header->biSizeImage = static_cast<uint32_t>(pixels);
    std::memcpy(palette, pPalette, 8);
    std::memcpy(rows, pBits, pixels);
  }
  out->header = block;
  out->palette = block + 40;
  out->bits = rows;
  return 1;
}

// The box edges are inclusive and bottom is the lower row number, so row box.bottom lands in row 0
// of the destination. Parts of the box outside the source read as 0.
uint8_t CHDBitmap::CopyGrayRectImg(_MYRECT box, CHDBitmap* destination) {
  for (int32_t y = box.bottom; y <= box.top; ++y)
    for (int32_t x = box.left; x <= box.right; ++x) destination->SetIndex(x - box.left, y - box.bottom, GetIndex(x, y));
  return 1;
}

// Reads through GetIndex because it returns 1 outside the source, so a box reaching past the edge
// is filled with white rather than ink.
uint8_t CHDBitmap::CopyBWRectImg(_MYRECT box, CHDBitmap* destination) {
  BITMAPINFOHEADER* d = destination->pHeader;
  // Sets the row padding to ones as well, which the pixel loop does not reach.
  std::memset(destination->pBits, 0xFF, ImageBytes(d->biBitCount, d->biWidth, d->biHeight));
  for (int32_t y = box.bottom; y <= box.top; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      destination->SetBinIndex(x - box.left, y - box.bottom, GetIndex(x, y));
  return 1;
}

// Walks single channels, as GetIndex and SetIndex take byte positions at 24 bits.
uint8_t CHDBitmap::CopyColorRectImg(_MYRECT box, CHDBitmap* destination) {
  for (int32_t y = box.bottom; y <= box.top; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      for (int32_t k = 0; k < 3; ++k)
        destination->SetIndex(3 * (x - box.left) + k, y - box.bottom, GetIndex(3 * x + k, y));
  return 1;
}

// The caller deletes the returned bitmap. Inclusive edges make left 1 and right 2 a width of 2.
// The crop gets the default palette and resolution from Creat, not those of the source, and a
// shape that Creat refuses gives null.
CHDBitmap* CHDBitmap::CutRectImage(_MYRECT box) {
  if (!pHeader) return nullptr;
  const int32_t bits = pHeader->biBitCount;
  CHDBitmap* crop = new CHDBitmap();
  if (!crop->Creat(box.right - box.left + 1, std::abs(box.top - box.bottom) + 1, bits)) {
    delete crop;
    return nullptr;
  }
  if (bits == 1) CopyBWRectImg(box, crop);
  else if (bits == 24) CopyColorRectImg(box, crop);
  else CopyGrayRectImg(box, crop);
  return crop;
}

// Puts a white border of 5 pixels on each side, so 10 x 4 becomes 20 x 14. The frame is finished
// before the destination is emptied, so the destination may be this same bitmap, and it stays
// unchanged if the frame cannot be allocated.
uint8_t CHDBitmap::CopyImgWithWhiteSurr(CHDBitmap& destination, int32_t /*count*/) {
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  CHDBitmap framed;
  if (!framed.Creat(w + 10, h + 10, 1)) return 0;
  // Creat leaves black rows, so they are turned white first and then just the ink pixels are
  // carried over.
  std::memset(framed.pBits, 0xFF, ImageBytes(1, w + 10, h + 10));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (GetBinIndex(x, y) == 0) framed.SetBinIndex(x + 5, y + 5, 0);
  destination.MemoryEmpty();
  destination.pBlock = framed.pBlock;
  destination.pHeader = framed.pHeader;
  destination.pPalette = framed.pPalette;
  destination.pBits = framed.pBits;
  destination.bOwn = framed.bOwn;
  // The block now belongs to the destination. Without clearing the pointer, the destructor of
  // framed would free it as well.
  framed.pBlock = nullptr;
  framed.pHeader = nullptr;
  framed.pBits = nullptr;
  return 0;
}

namespace {

// The whole file is laid out in memory and put in place atomically, so a
// failed save leaves the file that was there.
bool WriteBmp(const char* path, const BITMAPINFOHEADER& h, const RGBQUAD* palette, const uint8_t* rows) {
  // The palette's reserved bytes are written as zero, whatever memory holds.
  std::vector<uint8_t> entries(4 * size_t{ColourCount(h.biBitCount)});
  // Runs zero times at 24 bits, so a null palette is not read.
  for (size_t i = 0; i < entries.size() / 4; ++i) {
    entries[4 * i] = palette[i].rgbBlue;
    entries[4 * i + 1] = palette[i].rgbGreen;
    entries[4 * i + 2] = palette[i].rgbRed;
  }
  std::vector<uint8_t> file;
  return bmpcodec::EncodeBmp(h, entries.data(), rows, &file, nullptr) &&
         ReplaceFileAtomically(path, file.data(), file.size());
}

// Draws a one-pixel frame by clearing bits, with inclusive edges. Each point is clipped on its
// own, so a box partly outside the image still shows the edges that lie inside.
void DrawOutline(uint8_t* rows, int32_t w, int32_t h, const _MYRECT& r) {
  const uint32_t stride = RowBytes(1, w);
  auto ink = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    rows[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  };
  for (int32_t x = r.left; x <= r.right; ++x) {
    ink(x, r.bottom);
    ink(x, r.top);
  }
  for (int32_t y = r.bottom; y <= r.top; ++y) {
    ink(r.left, y);
    ink(r.right, y);
  }
}

}  // namespace

uint8_t CHDBitmap::SaveFile(const char* path) {
  if (!pHeader || !path || !ValidShape(pHeader->biWidth, pHeader->biHeight, pHeader->biBitCount)) return 0;
  return WriteBmp(path, *pHeader, pPalette, pBits) ? 1 : 0;
}

// Saves a 1-bit image with the box of each line, and on request of each character, drawn in. Group
// boxes are not drawn. The drawing goes into a copy of the rows, so the bitmap itself is
// unchanged.
uint8_t CHDBitmap::SaveCCFile(_BLIST list, const char* path, bool drawCharacters) {
  if (!pHeader || !path || !ValidShape(pHeader->biWidth, pHeader->biHeight, 1) || pHeader->biBitCount != 1) return 0;
  const int32_t w = pHeader->biWidth, h = pHeader->biHeight;
  const size_t pixels = ImageBytes(1, w, h);
  uint8_t* rows = static_cast<uint8_t*>(std::malloc(pixels));
  if (!rows) return 0;
  std::memcpy(rows, pBits, pixels);
  for (_BNODE* g = list.pHead; g; g = g->next) {
    for (_BNODE* l = g->child; l; l = l->next) {
      if (drawCharacters)
        for (_BNODE* c = l->child; c; c = c->next) DrawOutline(rows, w, h, c->rect);
      DrawOutline(rows, w, h, l->rect);
    }
  }
  const bool ok = WriteBmp(path, *pHeader, pPalette, rows);
  std::free(rows);
  return ok ? 1 : 0;
}

// Makes a zeroed, hence black, 1-bit image in one allocation, which the caller frees through
// out.header. For 33 x 2 a row takes 8 bytes, so the block is 48 + 16 = 64. On failure out is not
// touched.
uint8_t Creat(_BITMAPPTR& out, int32_t width, int32_t height) {
  if (!ValidShape(width, height, 1)) return 0;
  const size_t pixels = ImageBytes(1, width, height);
  uint8_t* block = static_cast<uint8_t*>(std::calloc(48 + pixels, 1));
  if (!block) return 0;
  BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(block);
  FillHeader(h, width, height, 1, kResolutionField, kResolutionField);
  RGBQUAD* palette = reinterpret_cast<RGBQUAD*>(block + 40);
  palette[1] = RGBQUAD{255, 255, 255, 0};
  out.header = block;
  out.palette = block + 40;
  out.bits = block + 48;
  return 1;
}

}  // namespace pixeltools
