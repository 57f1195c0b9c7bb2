// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecEN/alpharec.h"

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/steps.h"

#include <cstdlib>
#include <cstring>

#define ALPHAREC_EXPORT __attribute__((visibility("default")))

namespace {

// The character classes the 8-bit flags allow; the English build has no
// subsets, so the high byte of the caller's flags is never read.
int16_t LowFlags(int32_t flags) { return static_cast<int16_t>(flags & 0xFF); }

}  // namespace

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni(void) {
  return EngineCtlIni();
}

ALPHAREC_EXPORT int QRKCtlClose(void) {
  return EngineCtlClose();
}

ALPHAREC_EXPORT int QRKGetResult(_BITMAPPTR image, short* result, short flags) {
  return EngineGetResult(image, result, LowFlags(flags), 0);
}

ALPHAREC_EXPORT int QRKGetCharResult(_BITMAPPTR image, unsigned char* result, short kind, short flags) {
  int32_t width = 0, height = 0;
  if (result == nullptr || !ImageSize(image, &width, &height)) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
  if (bytes == nullptr) {
    CloseOcrEngine_grr(&engine);
    return 0;
  }
  myImageBit2Byte_grr(image, bytes);
  // The whole picture is the character, without components.
  _BNODE node{};
  node.kind = BLOCK_CHARACTER;
  node.box = MYRECT{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0};
  node.image = bytes;
  node.result.count = 0;
  for (uint16_t& s : node.result.scores) s = 10000;
  QRKRecogChar(&engine, &node, kind, static_cast<unsigned char>(LowFlags(flags)));
  const int32_t k = node.blank != 0 ? 0 : (node.result.count <= kMaxCandidates ? node.result.count : kMaxCandidates);
  result[0] = static_cast<uint8_t>(k);
  for (int32_t i = 0; i < k; ++i) result[1 + i] = static_cast<uint8_t>(node.result.codes[i] & 0xFF);
  result[1 + k] = ScoreByte(node.result.scores[0]);
  std::free(bytes);
  CloseOcrEngine_grr(&engine);
  return 1;
}

ALPHAREC_EXPORT int QRKRecogLine(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, unsigned char flags) {
  return EngineRecogLine(engine, image, list, LowFlags(flags), 0);
}

ALPHAREC_EXPORT int QRKRecogChar(_OCRENGINE* engine, _BNODE* node, short kind, unsigned char flags) {
  if (engine == nullptr || node == nullptr) return 0;
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, 0);
  const uint16_t selector = kind >= 1 && kind <= 3 ? static_cast<uint16_t>(kind) : 0;
  RecogOneChar_grr(engine, node, selector, valid, LowFlags(flags));
  if (node->blank == 0) NodeClassesToCodes(node);
  return 1;
}

ALPHAREC_EXPORT void QRKFreeBlist(_BLIST_GRR* list) {
  EngineFreeBlist(list);
}

ALPHAREC_EXPORT char* strlwr(char* s) {
  if (s == nullptr) return s;
  for (char* p = s; *p != 0; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  }
  return s;
}

ALPHAREC_EXPORT char* strupr(char* s) {
  if (s == nullptr) return s;
  for (char* p = s; *p != 0; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  return s;
}

ALPHAREC_EXPORT char* strrev(char* s) {
  static char empty[1] = {0};
  if (s == nullptr) {
    empty[0] = 0;  // a caller may have written into the last one
    return empty;
  }
  const size_t n = std::strlen(s);
  for (size_t i = 0; i < n / 2; ++i) {
    const char t = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = t;
  }
  return s;
}

// The profile functions of the cutting steps, under this build's names.
ALPHAREC_EXPORT void UpProfileProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  UpProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void DownProfileProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  DownProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  HProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  VProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HContourProfile(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  HContourProfile_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VContourProfile(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  VContourProfile_grr(image, width, height, out);
}

}  // extern "C"
