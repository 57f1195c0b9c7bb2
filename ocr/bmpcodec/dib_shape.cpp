/*
 * Decodes a 40-byte bitmap header, checks it against the accepted forms and works out how many
 * bytes the rows and the whole block take. CheckDibHeader joins the first two steps. The size
 * functions check nothing themselves, so a header has to pass a check first.
 */
#include "ocr/bmpcodec/dib_shape.h"

#include "platform/files/byte_order.h"

namespace bmpcodec {

namespace {
constexpr int64_t kMaxSide = 32767;
}  // namespace

pixeltools::BITMAPINFOHEADER HeaderFromBytes(const uint8_t* p) {
  pixeltools::BITMAPINFOHEADER h;
  h.biSize = GetLeU32(p);
  h.biWidth = static_cast<int32_t>(GetLeU32(p + 4));
  h.biHeight = static_cast<int32_t>(GetLeU32(p + 8));
  h.biPlanes = static_cast<uint16_t>(GetLeU16(p + 12));
  h.biBitCount = static_cast<uint16_t>(GetLeU16(p + 14));
  h.biCompression = GetLeU32(p + 16);
  h.biSizeImage = GetLeU32(p + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(GetLeU32(p + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(GetLeU32(p + 28));
  h.biClrUsed = GetLeU32(p + 32);
  h.biClrImportant = GetLeU32(p + 36);
  return h;
}

bool CheckHeaderFields(const pixeltools::BITMAPINFOHEADER& h, bool allowTopDown) {
  if (h.biSize != 40 || h.biPlanes != 1 || h.biCompression != 0) return false;
  if (h.biBitCount != 1 && h.biBitCount != 8 && h.biBitCount != 24) return false;
  // Widened before the sign is turned, since 2147483648 does not fit 32 bits.
  const int64_t height = allowTopDown && h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (h.biWidth < 1 || h.biWidth > kMaxSide || height < 1 || height > kMaxSide) return false;
  // At 8 bits up to 256 colours pass, at 24 bits only 0.
  return h.biClrUsed <= PaletteEntries(h.biBitCount);
}

bool CheckDibHeader(const void* dib, pixeltools::BITMAPINFOHEADER* out) {
  if (!dib) return false;
  const pixeltools::BITMAPINFOHEADER h = HeaderFromBytes(static_cast<const uint8_t*>(dib));
  if (!CheckHeaderFields(h, false)) return false;
  // Left untouched when the check fails.
  if (out) *out = h;
  return true;
}

size_t ImageSize(const pixeltools::BITMAPINFOHEADER& h) {
  // 13 pixels at 24 bits take 39 bytes, padded to 40; five such rows make 200.
  return static_cast<size_t>(RowSize(h.biBitCount, static_cast<uint32_t>(h.biWidth))) *
         static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
}

size_t DibBlockSize(const pixeltools::BITMAPINFOHEADER& h) {
  return 40 + 4 * static_cast<size_t>(PaletteEntries(h.biBitCount)) + ImageSize(h);
}

}  // namespace bmpcodec
