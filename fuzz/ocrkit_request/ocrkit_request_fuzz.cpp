// One recognition of a fuzzed request: its settings, the codes the scripted
// segmentation gives the grouped characters, and the line image as a packed
// DIB, header and pixels. A DIB comes without its length, so the buffer
// holds exactly the bytes its header describes (the header alone when the
// header describes no image the entry takes), and the sanitizer sees any
// read past it. The header's width and height are folded to keep runs fast.
//
// Input: language, flags, rotation, direction, pen version and hand, the
// segmentation's orientation (4 and up: it refuses the line), the failing
// allocation (0 none), the count n of codes, n code bytes, the 40-byte
// header, the pixels (the rest of the buffer is 0xFF, paper under the usual palettes).
//
// The entry must refuse a refused header and flags 0 with the record and
// the caller's image untouched; rewrite no byte of the caller's image but
// its size field; answer every failure with a zeroed record; and return a
// result whose image, type and boxes agree with the caller's image. The
// result is copied and both are freed (the leak check sees the rest).
#include "ocr/ocrkit/dib_utils.h"

#include "platform/files/byte_order.h"
#include "ocr/ocrkit/entry.h"
#include "ocr/glyphcut/test_glyphcut.h"
#include "ocr/notices/notices.h"
#include "ocr/poolfaults/pool_faults.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ocrkit::BITMAPINFOHEADER;

constexpr size_t kControlBytes = 8;

int32_t Fold(int32_t value, int32_t limit) {
  if (value < 1) return value;
  return 1 + (value - 1) % limit;
}

// What the entry takes, written out here rather than borrowed from it.
bool Acceptable(const uint8_t* header) {
  const uint32_t bits = header[14] | header[15] << 8;
  const auto width = static_cast<int32_t>(GetLeU32(header + 4)), height = static_cast<int32_t>(GetLeU32(header + 8));
  const uint32_t colours = GetLeU32(header + 32);
  return GetLeU32(header) == 40 && (header[12] | header[13] << 8) == 1 && GetLeU32(header + 16) == 0 &&
         (bits == 1 || bits == 8 || bits == 24) && width >= 1 && width <= 32767 && height >= 1 && height <= 32767 &&
         colours <= (bits == 24 ? 0u : 1u << bits);
}

bool IsZero(const LMLX_RETURNTYPE& r) {
  return r.dwType == 0 && !r.pDib && r.dwReserved1 == 0 && r.dwReserved2 == 0 && r.nWidth == 0 && r.nHeight == 0 &&
         !r.pList;
}

bool IsFailureCode(int32_t code) {
  return (code >= ocrkit_codes::kNoComponents && code <= ocrkit_codes::kWordPickFailed) ||
         code == ocrkit_codes::kNoMemory;
}

void CheckResult(const LMLX_RETURNTYPE& record, int32_t width, int32_t height) {
  if (record.dwType < 1 || record.dwType > 4 || !record.pDib || !record.pList) std::abort();
  BITMAPINFOHEADER h;
  if (!ocrkit::CheckDibHeader(record.pDib, &h) || h.biWidth != record.nWidth || h.biHeight != record.nHeight)
    std::abort();
  const bool across = record.dwType == 2 || record.dwType == 4;
  if ((across ? h.biWidth != height || h.biHeight != width : h.biWidth != width || h.biHeight != height)) std::abort();
  for (auto* node = record.pList->GetHead(); node; node = node->pNext) {
    const COCRChar* c = node->data;
    if (!c || c->wCandCount > 10 || (c->wKind != 1 && c->wKind != 2)) std::abort();
    if (c->wKind == 2) continue;
    const tagRECT& b = c->rcBox;
    for (int32_t x : {b.left, b.right})
      if (x < 0 || x > h.biWidth) std::abort();
    for (int32_t y : {b.top, b.bottom})
      if (y < 0 || y > h.biHeight) std::abort();
    if (c->wCode != c->wCodes[0] || c->wCode == 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Fuzzed codes and boxes would give a note on standard error for nearly
  // every run.
  ocrnotes::SetQuiet(true);
  if (size < kControlBytes) return 0;
  const uint8_t* control = data;
  const size_t codeCount = control[7];
  if (size < kControlBytes + codeCount) return 0;
  const std::string codes(reinterpret_cast<const char*>(data + kControlBytes), codeCount);
  const uint8_t* rest = data + kControlBytes + codeCount;
  const size_t restSize = size - kControlBytes - codeCount;

  uint8_t header[40] = {};
  std::memcpy(header, rest, restSize < 40 ? restSize : 40);
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, 40);
  h.biWidth = Fold(h.biWidth, 512);
  h.biHeight = Fold(h.biHeight, 64);
  std::memcpy(header, &h, 40);
  const bool acceptable = Acceptable(header);
  std::vector<uint8_t> dib(acceptable ? ocrkit::DibBlockSize(h) : 40, 0xFF);
  std::memcpy(dib.data(), header, 40);
  if (restSize > 40) std::memcpy(dib.data() + 40, rest + 40, std::min(restSize - 40, dib.size() - 40));
  const std::vector<uint8_t> before = dib;

  LMLX_SetPenVersion_Hand(control[4] % 3, control[4] / 3 % 2);
  testglyphcut::SetScript(control[5] >= 4 ? std::string("fail") : std::to_string(control[5]) + ":" + codes);
  LMLX_INPUTINFO request{};
  request.dwLanguage = 100 + control[0] % 31;
  request.dwFlags = control[1];
  request.dwRotation = 1026 + control[2] % 5;
  request.dwDirection = 1030 + control[3] % 5;
  request.dwOutLanguage = request.dwLanguage;
  request.pDib = dib.data();

  LMLX_RETURNTYPE record;
  std::memset(&record, 0xA5, sizeof record);
  const LMLX_RETURNTYPE untouched = record;
  ocrpool::ArmFailure(control[6], false);
  const int32_t code = LMLX_DoRecognize(&request, &record);
  ocrpool::ArmFailure(0, false);

  if (code == ocrkit_codes::kNoFlags || code == ocrkit_codes::kBadHeader) {
    const int32_t expected = request.dwFlags == 0 ? ocrkit_codes::kNoFlags : ocrkit_codes::kBadHeader;
    if (code != expected || (code == ocrkit_codes::kBadHeader && acceptable)) std::abort();
    if (std::memcmp(&record, &untouched, sizeof record) != 0 || dib != before) std::abort();
    return 0;
  }
  if (!acceptable || request.dwFlags == 0) std::abort();
  // Only the size field of the caller's image may change.
  if (std::memcmp(dib.data(), before.data(), 20) != 0 ||
      std::memcmp(dib.data() + 24, before.data() + 24, dib.size() - 24) != 0)
    std::abort();
  if (code != 0) {
    if (!IsFailureCode(code) || !IsZero(record)) std::abort();
    if (control[6] == 0 && code == ocrkit_codes::kNoMemory) std::abort();
    return 0;
  }
  CheckResult(record, h.biWidth, h.biHeight);
  LMLX_RETURNTYPE copy{};
  if (ocrkit::LMLX_CopyResult(&copy, &record) != 1) std::abort();
  if (copy.pList->GetCount() != record.pList->GetCount()) std::abort();
  if (LMLX_FreeResult(&record) != 0 || !IsZero(record)) std::abort();
  if (LMLX_FreeResult(&copy) != 0 || !IsZero(copy)) std::abort();
  return 0;
}
