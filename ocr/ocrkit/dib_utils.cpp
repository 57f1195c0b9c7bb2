#include "ocr/ocrkit/dib_utils.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "platform/files/byte_order.h"
#include "ocr/bmpcodec/bmp_file.h"
#include "ocr/bmpcodec/dib_shape.h"
#include "ocr/poolfaults/pool_faults.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ocrkit {

namespace {

using bmpcodec::CheckHeaderFields;
using bmpcodec::HeaderFromBytes;
using bmpcodec::ImageSize;

BITMAPINFOHEADER* HeaderOf(void* block) { return static_cast<BITMAPINFOHEADER*>(block); }

// A block for an image of the given shape, its header filled from the model
// (bit count, resolutions, compression) and the three pointers set; zeroed,
// unless the caller is about to write every byte of it.
uint8_t* NewImageBlock(const BITMAPINFOHEADER& model, int32_t width, int32_t height, _BITMAPPTR* out,
                       bool zeroed = true) {
  BITMAPINFOHEADER h = model;
  h.biWidth = width;
  h.biHeight = height;
  h.biSizeImage = static_cast<uint32_t>(ImageSize(h));
  h.biCompression = 0;
  if (h.biClrUsed == 0) h.biClrUsed = PaletteEntries(h.biBitCount);
  const size_t bytes = DibBlockSize(h);
  auto* block = static_cast<uint8_t*>(zeroed ? ocrpool::AllocateZeroed(1, bytes) : ocrpool::Allocate(bytes));
  if (!block) return nullptr;
  std::memcpy(block, &h, sizeof h);
  *out = DibPointers(block);
  return block;
}

inline bool Bit(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void SetBit(uint8_t* row, uint32_t x) { row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7)); }

// Turns of whole-byte pixels (N bytes each), stored rows bottom-up:
// 90 target (r, c) = source (c, W - 1 - r); 270 source (H - 1 - c, r); 180
// source (H - 1 - r, W - 1 - c). N is a constant so that each pixel's copy
// is a plain load and store.
template <uint32_t N>
void TurnBytes(const uint8_t* src, uint32_t ss, uint32_t W, uint32_t H, uint8_t* dst, uint32_t ts, int16_t angle) {
  if (angle == 180) {
    for (uint32_t r = 0; r < H; ++r) {
      const uint8_t* from = src + static_cast<size_t>(H - 1 - r) * ss + static_cast<size_t>(W - 1) * N;
      uint8_t* to = dst + static_cast<size_t>(r) * ts;
      for (uint32_t c = 0; c < W; ++c, to += N, from -= N) std::memcpy(to, from, N);
    }
    return;
  }
  // Quarter turns: target rows are source columns, read down the source's
  // rows.
  for (uint32_t r = 0; r < W; ++r) {
    uint8_t* to = dst + static_cast<size_t>(r) * ts;
    if (angle == 90) {
      const uint8_t* from = src + static_cast<size_t>(W - 1 - r) * N;
      for (uint32_t c = 0; c < H; ++c, to += N, from += ss) std::memcpy(to, from, N);
    } else {
      const uint8_t* from = src + static_cast<size_t>(H - 1) * ss + static_cast<size_t>(r) * N;
      for (uint32_t c = 0; c < H; ++c, to += N, from -= ss) std::memcpy(to, from, N);
    }
  }
}

// Quarter turn of a 24-bit image, W x H source into H x W target (mapping
// as TurnBytes). Target rows are made two at a time from one 8-byte load
// that holds their two source pixels side by side, and each pixel is stored
// as 4 bytes whose last the next pixel overwrites: a third of the loads and
// stores of copying 3 bytes at a time. The source is taken kBlock rows at a
// time, so that the rows a block reads stay in the first-level cache while
// every target row gets its kBlock pixels, however tall the image. Where the
// load would run past the block (the last stored source row) or the store
// into the next target row (a row's last pixel), 3 bytes are copied.
template <bool kClockwise>
void QuarterTurn24(const uint8_t* src, uint32_t ss, uint32_t W, uint32_t H, uint8_t* dst, uint32_t ts) {
  constexpr uint32_t kBlock = 32;
  // Target column c reads source row c (clockwise) or H - 1 - c.
  const ptrdiff_t step = kClockwise ? static_cast<ptrdiff_t>(ss) : -static_cast<ptrdiff_t>(ss);
  // Target columns of the wide copies: all but the last, and for the other
  // turn all but the first too (source row H - 1).
  const uint32_t wideFrom = kClockwise ? 0 : 1, wideTo = H - 1;
  for (uint32_t c0 = 0; c0 < H; c0 += kBlock) {
    const uint32_t c1 = H - c0 < kBlock ? H : c0 + kBlock;
    const uint32_t from0 = c0 > wideFrom ? c0 : wideFrom, to0 = c1 < wideTo ? c1 : wideTo;
    const uint8_t* rowOfC0 = src + static_cast<size_t>(kClockwise ? c0 : H - 1 - c0) * ss;
    uint32_t r = 0;
    for (; r + 1 < W; r += 2) {
      // Source columns x and x + 1 go to target rows r + 1 and r
      // (clockwise) or r and r + 1.
      const uint32_t x = kClockwise ? W - 2 - r : r;
      uint8_t* rowR = dst + static_cast<size_t>(r) * ts;
      uint8_t* left = (kClockwise ? rowR + ts : rowR) + 3 * static_cast<size_t>(c0);
      uint8_t* right = (kClockwise ? rowR : rowR + ts) + 3 * static_cast<size_t>(c0);
      const uint8_t* from = rowOfC0 + 3 * static_cast<size_t>(x);
      auto narrow = [&] {
        std::memcpy(left, from, 3);
        std::memcpy(right, from + 3, 3);
        left += 3, right += 3, from += step;
      };
      uint32_t c = c0;
      for (; c < from0; ++c) narrow();
      for (; c < to0; ++c, left += 3, right += 3, from += step) {
        uint64_t pair;
        std::memcpy(&pair, from, 8);
        const auto a = static_cast<uint32_t>(pair), b = static_cast<uint32_t>(pair >> 24);
        std::memcpy(left, &a, 4);
        std::memcpy(right, &b, 4);
      }
      for (; c < c1; ++c) narrow();
    }
    if (r < W) {  // an odd width's last target row
      uint8_t* to = dst + static_cast<size_t>(r) * ts + 3 * static_cast<size_t>(c0);
      const uint8_t* from = rowOfC0 + 3 * static_cast<size_t>(kClockwise ? 0 : r);
      for (uint32_t c = c0; c < c1; ++c, to += 3, from += step) std::memcpy(to, from, 3);
    }
  }
}

// 1-bit turns by a quarter: the source is read in 8 x 8 tiles, each tile
// transposed in registers and written as 8 target bytes.
uint64_t LoadTile(const uint8_t* src, uint32_t stride, uint32_t row0, uint32_t rows, uint32_t byteColumn) {
  uint64_t tile = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint8_t b = i < rows ? src[static_cast<size_t>(row0 + i) * stride + byteColumn] : 0;
    tile |= static_cast<uint64_t>(b) << (8 * (7 - i));
  }
  return tile;
}

inline uint64_t LoadFullTile(const uint8_t* src, uint32_t stride, uint32_t row0, uint32_t byteColumn) {
  const uint8_t* p = src + static_cast<size_t>(row0) * stride + byteColumn;
  uint64_t tile = 0;
  for (uint32_t i = 0; i < 8; ++i, p += stride) tile = tile << 8 | *p;
  return tile;
}

// Transposes an 8 x 8 bit matrix held row-major (row 0 in the top byte,
// column 0 in each byte's top bit).
uint64_t Transpose8(uint64_t x) {
  uint64_t t;
  t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x = x ^ t ^ (t << 28);
  return x;
}

struct SReversedBytes {
  uint8_t value[256];
  constexpr SReversedBytes() : value() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = 0;
      for (uint32_t i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
      value[b] = static_cast<uint8_t>(r);
    }
  }
};
constexpr SReversedBytes kReversed;

inline uint8_t ReverseBits(uint8_t b) { return kReversed.value[b]; }

// The bits of each of the eight bytes of v reversed, the bytes in place.
inline uint64_t ReverseBitsOfBytes(uint64_t v) {
  v = (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
  v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
  v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
  return v;
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Half turn of a 1-bit image: each target row is its source row reversed.
// Reversed whole, the source row holds column W - 1 - c at bit c + pad,
// pad being the padding bits at its end, so the target row is the reversed
// row shifted by pad. The reversal and the shift go eight bytes at a time,
// through a copy of the reversed row followed by zero bytes.
void HalfTurn1(const uint8_t* src, uint32_t stride, uint32_t W, uint32_t H, uint8_t* dst) {
  const uint32_t pad = stride * 8 - W, skip = pad / 8, shift = pad % 8;
  std::vector<uint8_t> reversed(static_cast<size_t>(stride) + 16, 0);
  uint8_t* rev = reversed.data();
  for (uint32_t r = 0; r < H; ++r) {
    const uint8_t* from = src + static_cast<size_t>(H - 1 - r) * stride;
    uint8_t* to = dst + static_cast<size_t>(r) * stride;
    // Byte k of the reversed row is the reversed byte stride - 1 - k.
    uint32_t k = 0;
    for (; k + 8 <= stride; k += 8) {
      uint64_t v;
      std::memcpy(&v, from + stride - 8 - k, 8);
      v = ReverseBitsOfBytes(__builtin_bswap64(v));
      std::memcpy(rev + k, &v, 8);
    }
    for (; k < stride; ++k) rev[k] = ReverseBits(from[stride - 1 - k]);
    // Target byte j is reversed bytes j + skip and j + skip + 1 shifted by
    // shift (the bytes past the row read as zero).
    const uint8_t* at = rev + skip;
    uint32_t j = 0;
    for (; j + 8 <= stride; j += 8) {
      uint64_t v = LoadBigEndian64(at + j);
      if (shift) v = v << shift | at[j + 8] >> (8 - shift);
      v = __builtin_bswap64(v);
      std::memcpy(to + j, &v, 8);
    }
    for (; j < stride; ++j) {
      to[j] = static_cast<uint8_t>(shift ? (at[j] << shift | at[j + 1] >> (8 - shift)) : at[j]);
    }
  }
}

// Quarter turn of a 1-bit image, W x H source into H x W target.
// clockwise: target (r, c) = source (c, W - 1 - r); else source (H - 1 - c, r).
// Tiles are laid so that each lands on one whole byte of 8 target rows: from
// row 0 for the clockwise turn, after a first tile of H mod 8 rows for the
// other.
template <bool kClockwise>
void QuarterTurn1(const uint8_t* src, uint32_t srcStride, uint32_t W, uint32_t H, uint8_t* dst, uint32_t dstStride) {
  uint32_t rows = 0;
  for (uint32_t row0 = 0; row0 < H; row0 += rows) {
    rows = kClockwise ? (H - row0 < 8 ? H - row0 : 8) : (row0 == 0 && H % 8 ? H % 8 : 8);
    // Source row row0 + i becomes target column row0 + i (clockwise) or
    // H - 1 - row0 - i, so the tile's bits run the other way.
    const uint32_t at = (kClockwise ? row0 : H - row0 - rows) >> 3;
    const auto mask = static_cast<uint8_t>(0xFF00u >> rows);
    const uint32_t shift = 8 - rows;
    uint8_t* out = dst + at;
    for (uint32_t bx = 0; bx * 8 < W; ++bx) {
      // After the transpose, byte j (from the top) holds source column
      // 8bx + j, its bit i (from the top) source row row0 + i.
      const uint64_t t = Transpose8(rows == 8 ? LoadFullTile(src, srcStride, row0, bx)
                                              : LoadTile(src, srcStride, row0, rows, bx));
      const uint32_t columns = W - bx * 8 < 8 ? W - bx * 8 : 8;
      for (uint32_t j = 0; j < columns; ++j) {
        const uint32_t sc = bx * 8 + j;
        const auto bits = static_cast<uint8_t>(t >> (8 * (7 - j)));
        if (kClockwise) out[static_cast<size_t>(W - 1 - sc) * dstStride] = static_cast<uint8_t>(bits & mask);
        else out[static_cast<size_t>(sc) * dstStride] = static_cast<uint8_t>(ReverseBits(bits) << shift);
      }
    }
  }
}

std::string g_loadError;

}  // namespace

_BITMAPPTR DibPointers(void* dib) {
  auto* p = static_cast<uint8_t*>(dib);
  const BITMAPINFOHEADER* h = HeaderOf(dib);
  return _BITMAPPTR{p, p + 40, p + 40 + 4 * static_cast<size_t>(PaletteEntries(h->biBitCount))};
}

int32_t DibPaletteSize(const BITMAPINFOHEADER* header) {
  if (!header) return 0;
  switch (header->biBitCount) {
    case 1: return 8;
    case 4: return 64;
    case 8: return 1024;
    default: return 0;
  }
}

void DibFree(void* block) {
  if (block) std::free(block);
}

void LM_FreeDIBitmap(_BITMAPPTR* image) {
  if (!image) return;
  DibFree(const_cast<uint8_t*>(image->header));
  *image = _BITMAPPTR{nullptr, nullptr, nullptr};
}

int32_t DibCopyBitmapRect(void** out, const void* dib, const tagRECT* rect) {
  if (!out) return 0;
  *out = nullptr;
  BITMAPINFOHEADER h;
  if (!CheckDibHeader(dib, &h)) return 0;
  if (!rect) {
    // The size comes from the shape, never from the header's size field,
    // which may be short or too long for the block.
    const size_t bytes = DibBlockSize(h);
    void* copy = ocrpool::Allocate(bytes);
    if (!copy) return 0;
    std::memcpy(copy, dib, bytes);
    HeaderOf(copy)->biSizeImage = static_cast<uint32_t>(ImageSize(h));
    *out = copy;
    return 1;
  }
  _BITMAPPTR target{};
  if (!CutRectImage(DibPointers(const_cast<void*>(dib)), &target, *rect, 0)) return 0;
  *out = const_cast<uint8_t*>(target.header);
  return 1;
}

void* DibColorProcess2(const void* dib) {
  void* copy = nullptr;
  DibCopyBitmapRect(&copy, dib, nullptr);
  return copy;
}

uint8_t CreateImage(_BITMAPPTR* out, int32_t width, int32_t height, int32_t bitCount, int32_t xResolution,
                    int32_t yResolution) {
  if (!out) return 0;
  *out = _BITMAPPTR{nullptr, nullptr, nullptr};
  BITMAPINFOHEADER h{40, width, height, 1, static_cast<uint16_t>(bitCount), 0, 0, xResolution, yResolution, 0, 0};
  if (!CheckHeaderFields(h, false)) return 0;
  h.biClrUsed = PaletteEntries(static_cast<uint32_t>(bitCount));
  uint8_t* block = NewImageBlock(h, width, height, out);
  if (!block) return 0;
  auto* palette = const_cast<uint8_t*>(out->palette);
  for (uint32_t i = 0; i < PaletteEntries(static_cast<uint32_t>(bitCount)); ++i) {
    const uint8_t v = bitCount == 1 ? static_cast<uint8_t>(i ? 255 : 0) : static_cast<uint8_t>(i);
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = v;
  }
  std::memset(out->bits, 255, ImageSize(*HeaderOf(block)));
  return 1;
}

uint8_t CutRectImage(const _BITMAPPTR& source, _BITMAPPTR* target, const tagRECT& rect, int32_t) {
  if (!target) return 0;
  *target = _BITMAPPTR{nullptr, nullptr, nullptr};
  BITMAPINFOHEADER h;
  if (!source.header || !CheckDibHeader(source.header, &h)) return 0;
  if (rect.left < 0 || rect.top < 0 || rect.right < rect.left || rect.bottom < rect.top ||
      rect.right >= h.biWidth || rect.bottom >= h.biHeight)
    return 0;
  const int32_t width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
  if (!CreateImage(target, width, height, h.biBitCount, h.biXPelsPerMeter, h.biYPelsPerMeter)) return 0;
  std::memcpy(const_cast<uint8_t*>(target->palette), source.palette, 4 * PaletteEntries(h.biBitCount));
  const uint32_t srcStride = RowSize(h.biBitCount, static_cast<uint32_t>(h.biWidth));
  const uint32_t dstStride = RowSize(h.biBitCount, static_cast<uint32_t>(width));
  // The cut's bottom row is the source's stored row height - 1 - bottom.
  const int32_t firstRow = h.biHeight - 1 - rect.bottom;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = source.bits + static_cast<size_t>(firstRow + y) * srcStride;
    uint8_t* to = target->bits + static_cast<size_t>(y) * dstStride;
    if (h.biBitCount == 1) {
      const uint32_t s = static_cast<uint32_t>(rect.left) % 8;
      const uint32_t at = static_cast<uint32_t>(rect.left) / 8;
      const uint32_t bytes = (static_cast<uint32_t>(width) + 7) / 8;
      for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t cur = at + i < srcStride ? from[at + i] : 0;
        const uint32_t next = at + i + 1 < srcStride ? from[at + i + 1] : 0;
        to[i] = static_cast<uint8_t>(cur << s | (s ? next >> (8 - s) : 0));
      }
    } else {
      const uint32_t pixel = h.biBitCount / 8u;
      std::memcpy(to, from + static_cast<size_t>(rect.left) * pixel, static_cast<size_t>(width) * pixel);
    }
  }
  return 1;
}

int32_t LM_RotateBitmap(const _BITMAPPTR& source, _BITMAPPTR* target, int16_t angle) {
  if (!target) return 0;
  *target = _BITMAPPTR{nullptr, nullptr, nullptr};
  BITMAPINFOHEADER h;
  if (!source.header || !source.bits || !CheckDibHeader(source.header, &h)) return 0;
  const bool quarter = angle == 90 || angle == 270;
  const uint32_t W = static_cast<uint32_t>(h.biWidth), H = static_cast<uint32_t>(h.biHeight);
  const uint32_t tw = quarter ? H : W, th = quarter ? W : H;
  // Every turn writes each pixel byte of the target, so only the padding
  // after each row is cleared, not the whole block.
  uint8_t* block = NewImageBlock(h, static_cast<int32_t>(tw), static_cast<int32_t>(th), target, false);
  if (!block) return 0;
  std::memcpy(const_cast<uint8_t*>(target->palette), source.palette, 4 * PaletteEntries(h.biBitCount));
  const uint32_t ss = RowSize(h.biBitCount, W), ts = RowSize(h.biBitCount, tw);
  const uint8_t* src = source.bits;
  uint8_t* dst = target->bits;
  const uint32_t used = (h.biBitCount * tw + 7) / 8;
  for (uint32_t r = 0; r < th; ++r) std::memset(dst + static_cast<size_t>(r) * ts + used, 0, ts - used);
  if (h.biBitCount == 1) {
    if (quarter) {
      if (angle == 90) QuarterTurn1<true>(src, ss, W, H, dst, ts);
      else QuarterTurn1<false>(src, ss, W, H, dst, ts);
    } else if (angle == 180) {
      HalfTurn1(src, ss, W, H, dst);
    } else {
      for (uint32_t r = 0; r < th; ++r) {
        // Only the pixels of the width; the padding of the copy stays zero.
        const uint8_t* from = src + static_cast<size_t>(r) * ss;
        uint8_t* to = dst + static_cast<size_t>(r) * ts;
        std::memcpy(to, from, W / 8);
        if (W % 8) to[W / 8] = static_cast<uint8_t>(from[W / 8] & (0xFF00u >> (W % 8)));
      }
    }
    return 1;
  }
  if (quarter || angle == 180) {
    if (h.biBitCount == 8) TurnBytes<1>(src, ss, W, H, dst, ts, angle);
    else if (angle == 90) QuarterTurn24<true>(src, ss, W, H, dst, ts);
    else if (angle == 270) QuarterTurn24<false>(src, ss, W, H, dst, ts);
    else TurnBytes<3>(src, ss, W, H, dst, ts, angle);
  } else {
    const uint32_t bpp = h.biBitCount / 8u;
    for (uint32_t r = 0; r < th; ++r)
      std::memcpy(dst + static_cast<size_t>(r) * ts, src + static_cast<size_t>(r) * ss, static_cast<size_t>(W) * bpp);
  }
  return 1;
}

int32_t DibRotate(void** dib, int16_t angle) {
  if (!dib || !*dib) return 0;
  _BITMAPPTR turned{};
  BITMAPINFOHEADER h;
  if (!CheckDibHeader(*dib, &h)) return 0;
  const int32_t result = LM_RotateBitmap(DibPointers(*dib), &turned, angle);
  if (!result) return 0;
  std::free(*dib);
  *dib = const_cast<uint8_t*>(turned.header);
  return result;
}

const char* LastLoadError() { return g_loadError.c_str(); }

int32_t LM_LoadDIBitmap(const char* path, _BITMAPPTR* out) {
  if (out) *out = _BITMAPPTR{nullptr, nullptr, nullptr};
  g_loadError.clear();
  if (!path || !out) return -1;
  auto fail = [&](int32_t code, const std::string& why) {
    g_loadError = std::string(path) + ": " + why;
    return code;
  };
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "rb", 0);
  if (!file) return fail(-1, std::strerror(errno));
  SFileInfo info;
  if (file->Stat(info) != 0) return fail(-1, std::strerror(errno));
  if (info.isFolder) return fail(-1, std::strerror(EISDIR));
  // A file is read where its parts lie, the rows straight into the block
  // returned; a pipe, which cannot be read at an offset, is read through
  // into memory first.
  int readErrno = 0;
  std::vector<uint8_t> streamed;
  uint64_t size = info.size;
  bmpcodec::FReadAt readAt = [&](uint64_t offset, uint8_t* to, size_t count) {
    while (count > 0) {
      const int64_t n = file->ReadAt(offset, to, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        readErrno = n < 0 ? errno : 0;
        return false;
      }
      offset += static_cast<uint64_t>(n), to += n, count -= static_cast<size_t>(n);
    }
    return true;
  };
  uint8_t head[54] = {};
  size_t headBytes = 0;
  while (headBytes < sizeof head) {
    const int64_t n = file->ReadAt(headBytes, head + headBytes, sizeof head - headBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErrno = errno;
    if (n <= 0) break;
    headBytes += static_cast<size_t>(n);
  }
  if (headBytes < sizeof head && !readErrno) size = headBytes;  // the whole file
  if (readErrno) {
    if (readErrno != ESPIPE) return fail(-1, std::strerror(readErrno));
    uint8_t chunk[65536];
    for (;;) {
      const int64_t n = file->Read(chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(-1, std::strerror(errno));
      if (n == 0) break;
      streamed.insert(streamed.end(), chunk, chunk + n);
    }
    size = streamed.size();
    std::memcpy(head, streamed.data(), streamed.size() < sizeof head ? streamed.size() : sizeof head);
    readAt = [&streamed](uint64_t offset, uint8_t* to, size_t count) {
      std::memcpy(to, streamed.data() + offset, count);  // within the checked layout
      return true;
    };
  }
  if (size < 14 || GetLeU16(head) != 0x4D42) return fail(-2, "not a BMP file");
  if (size < 54) return fail(-5, "the BMP header is cut short");
  const BITMAPINFOHEADER h = HeaderFromBytes(head + 14);
  if (!CheckHeaderFields(h, true))
    return fail(-5, "only uncompressed BMP files of 1, 8 or 24 bits per pixel, 1 to 32767 pixels a side, are read");
  const size_t paletteBytes = 4 * static_cast<size_t>(h.biClrUsed ? h.biClrUsed : PaletteEntries(h.biBitCount));
  if (size < 54 + paletteBytes) return fail(-4, "the palette is cut short");
  bmpcodec::SBmpLayout layout;
  std::string error;
  if (!bmpcodec::ReadBmpLayout(head, size, &layout, &error)) return fail(-6, error);
  auto* block = static_cast<uint8_t*>(ocrpool::Allocate(layout.dibBytes));
  if (!block) return fail(-3, std::strerror(ENOMEM));
  if (!bmpcodec::FillDib(head, layout, readAt, block)) {
    std::free(block);
    // A file cut short after its size was taken, or one that cannot be read.
    return readErrno ? fail(-1, std::strerror(readErrno)) : fail(-6, "the BMP file is truncated");
  }
  *out = DibPointers(block);
  return 0;
}

int32_t DibListFromImageFile(const char* path, int32_t* count, void*** list) {
  if (!count || !list) return 0;
  *count = 0;
  *list = nullptr;
  _BITMAPPTR image{};
  if (LM_LoadDIBitmap(path, &image) != 0) return 0;
  auto** array = static_cast<void**>(ocrpool::Allocate(sizeof(void*)));
  if (!array) {
    LM_FreeDIBitmap(&image);
    return 0;
  }
  array[0] = const_cast<uint8_t*>(image.header);
  *list = array;
  *count = 1;
  return 1;
}

int32_t DibListDestroy(int32_t* count, void*** list) {
  if (!list || !*list) return 0;
  const int32_t n = count ? *count : 0;
  for (int32_t i = 0; i < n; ++i) std::free((*list)[i]);
  std::free(*list);
  *list = nullptr;
  if (count) *count = 0;
  return 1;
}

int32_t OutputBmpImage(const void* dib, const char* path) {
  BITMAPINFOHEADER h;
  if (!CheckDibHeader(dib, &h) || !path) return -1;
  std::vector<uint8_t> file;
  std::string error;
  if (!bmpcodec::EncodeDibToBmp(static_cast<const uint8_t*>(dib), &file, &error)) return -1;
  return ReplaceFileAtomically(path, file.data(), file.size(), &error) ? 0 : -2;
}

int32_t LM_SaveDIBitmap(_BITMAPPTR image, const char* path) {
  BITMAPINFOHEADER h;
  if (!image.bits || !CheckDibHeader(image.header, &h)) return -1;
  // The three parts may lie apart; the file is written from a packed copy.
  const size_t palette = 4 * static_cast<size_t>(PaletteEntries(h.biBitCount));
  std::vector<uint8_t> dib(DibBlockSize(h));
  std::memcpy(dib.data(), image.header, 40);
  if (palette) std::memcpy(dib.data() + 40, image.palette, palette);
  std::memcpy(dib.data() + 40 + palette, image.bits, ImageSize(h));
  return OutputBmpImage(dib.data(), path);
}

}  // namespace ocrkit
