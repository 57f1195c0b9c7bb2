#include "scanner/recognition/recog_man.h"

#include "scanner/core/grey_image.h"

#include <cstring>

namespace Lumenta {

namespace {

constexpr uint32_t kRequestFlags = 255;
constexpr uint32_t kRequestMode = 1005;
constexpr uint32_t kRequestRotation = 1030;
constexpr int32_t kPenModel = 2;
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kImageSizeOffset = kFileHeaderSize + 20;

struct SLanguageCodes {
  uint16_t recogLang;
  uint32_t language, output;
};
constexpr SLanguageCodes kLanguageCodes[] = {{100, 103, 103}, {101, 105, 101}, {120, 107, 107},
                                             {130, 109, 109}, {140, 111, 111}, {150, 112, 112},
                                             {160, 114, 114}, {170, 115, 115}};

// Code page 1252 from 0x80 to 0x9F; the rest of 0xA0-0xFF is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsHigh(uint16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(uint16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void PutLE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

SRequestCodes RequestCodes(uint16_t recogLang, uint16_t directionDetect) {
  SRequestCodes codes;
  for (const SLanguageCodes& l : kLanguageCodes)
    if (l.recogLang == recogLang) {
      codes.language = l.language;
      codes.output = l.output;
    }
  codes.direction = directionDetect == kDirectionAuto ? 1031 : directionDetect == kDirectionVertical ? 1033 : 1032;
  return codes;
}

int32_t RotationOfResultType(uint32_t type) {
  switch (type) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

char16_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;
}

void CRecognizedText::Append(uint16_t code, const SRecogRect& box) {
  if (m_pendingHigh && !IsLow(code)) {
    text.push_back(u'\uFFFD');
    rects.push_back(m_highBox);
    m_pendingHigh = false;
  }
  if (code == 0) return;
  if (code == 10) {
    text += u"\r\n";
    rects.push_back(kNoRect);
    rects.push_back(kNoRect);
    return;
  }
  if (IsHigh(code)) {
    m_pendingHigh = true;
    m_high = code;
    m_highBox = box;
    return;
  }
  if (IsLow(code)) {
    if (!m_pendingHigh) {
      text.push_back(u'\uFFFD');
      rects.push_back(box);
      return;
    }
    text.push_back(static_cast<char16_t>(m_high));
    text.push_back(static_cast<char16_t>(code));
    rects.push_back(m_highBox);
    rects.push_back(box);
    m_pendingHigh = false;
    return;
  }
  text.push_back(code < 128 ? static_cast<char16_t>(code)
                 : code < 255 ? Cp1252ToUnicode(static_cast<uint8_t>(code))
                              : static_cast<char16_t>(code));
  rects.push_back(box);
}

void CRecognizedText::Finish() {
  if (!m_pendingHigh) return;
  text.push_back(u'\uFFFD');
  rects.push_back(m_highBox);
  m_pendingHigh = false;
}

CRecogMan::CRecogMan(LogFunction log) : m_log(std::move(log)), m_work(kInitialWorkBuffer) {}

void CRecogMan::LogOnce(const std::string& text) {
  if (m_saidOff) return;
  m_saidOff = true;
  if (m_log) m_log(text);
}

bool CRecogMan::LoadOCRLib(const std::string& folder) {
  SOcrEntries entries;
  if (m_library.Open(folder, kOcrLibraryName, m_log)) {
    // Bound in this order; the first missing one ends the load.
    entries.doRecognize = reinterpret_cast<decltype(entries.doRecognize)>(m_library.Bind("LMLX_DoRecognize", m_log));
    if (entries.doRecognize)
      entries.freeResult = reinterpret_cast<decltype(entries.freeResult)>(m_library.Bind("LMLX_FreeResult", m_log));
    if (entries.freeResult)
      entries.setPenVersionHand =
          reinterpret_cast<decltype(entries.setPenVersionHand)>(m_library.Bind("LMLX_SetPenVersion_Hand", m_log));
  }
  m_entries = entries;
  if (!m_entries.Complete()) {
    m_saidOff = true;
    if (m_log) m_log(std::string(kRecognitionNotAvailable) + ": lines are shown but not recognized");
  }
  return m_entries.Complete();
}

int32_t CRecogMan::Recognize(const uint8_t* bitmap, int32_t size, const CConfigData& config, SRecogResult& out) {
  SBitmapPtr triple;
  std::string error;
  if (!bitmap || size <= 0 || !CheckQueuedBitmap(bitmap, static_cast<size_t>(size), triple, error)) {
    if (m_log) m_log("queued image skipped: " + (error.empty() ? std::string("no image") : error));
    return kRecognitionOff;
  }
  if (config.scanMode.load() == kScanModeImage) return 0;

  // The work buffer grows to the smallest multiple of its size that holds
  // the image, and the copy's image size is that of padded 8-bit rows.
  const size_t need = static_cast<size_t>(size);
  if (need > m_work.size()) {
    size_t grown = m_work.size();
    while (grown < need) grown += m_work.size();
    m_work.assign(grown, 0);
  }
  std::memcpy(m_work.data(), bitmap, need);
  const uint32_t rows = static_cast<uint32_t>(triple.header.biHeight);
  const uint32_t rowBytes = (static_cast<uint32_t>(triple.header.biWidth) + 3) & ~3u;
  PutLE32(m_work.data() + kImageSizeOffset, rowBytes * rows);
  return RecognizeLnImg(m_work.data() + kFileHeaderSize, config.recogLang.load(), config.directionDetect.load(),
                        config.scanDirection.load() == kRightHand, out);
}

int32_t CRecogMan::RecognizeLnImg(void* packedDib, uint16_t language, uint16_t direction, bool hand,
                                  SRecogResult& out) {
  if (!m_entries.Complete()) {
    LogOnce(kRecognitionNotAvailable);
    return kRecognitionOff;
  }
  const SRequestCodes codes = RequestCodes(language, direction);
  LMLX_INPUTINFO request{kRequestFlags,   kRequestMode,     codes.language, codes.output,
                         codes.direction, kRequestRotation, packedDib};
  LMLX_RETURNTYPE result{};
  m_entries.setPenVersionHand(kPenModel, hand ? 1 : 0);
  const int32_t status = m_entries.doRecognize(&request, &result);
  if (status < 0) return status;

  out.rotation = RotationOfResultType(result.dwType);
  CRecognizedText text;
  if (result.pList) {
    int32_t left = result.pList->GetCount();
    for (auto* node = result.pList->GetHead(); node && left > 0; node = node->pNext, --left) {
      const COCRChar* c = node->data;
      if (!c) continue;
      text.Append(c->wCode, SRecogRect{c->rcBox.left, c->rcBox.top, c->rcBox.right, c->rcBox.bottom});
    }
  }
  text.Finish();
  out.text = std::move(text.text);
  out.rects = std::move(text.rects);
  m_entries.freeResult(&result);
  return 0;
}

}  // namespace Lumenta
