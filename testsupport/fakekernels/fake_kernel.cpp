// One fake recognizer kernel, built once for each library file the
// segmentation loads (FAKE_FILE names it, FAKE_<KIND> picks its entries).
// Every entry logs its call and answers from the script; FAKE_OMIT_LAST
// leaves the row's last entry out, for a library that lacks one.

#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/cjk_records.h"
#include "ocr/shared/pixeltools_records.h"
#include "testsupport/fakekernels/fake_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// C linkage keeps the entry names unmangled, so a lookup by plain name finds them. Default
// visibility exports them even when the library is built with hidden symbols.
#define FAKE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

// Runs when the library is loaded, and its partner below when it is unloaded, so the log shows
// both in order with the calls between them. FAKE_FILE has to be a string.
__attribute__((constructor)) void Loaded() { fakekernels::Log("load %s", FAKE_FILE); }
__attribute__((destructor)) void Unloaded() { fakekernels::Log("unload %s", FAKE_FILE); }

// A build compiles only one kernel's entries, so some of these helpers have no caller in it;
// maybe_unused keeps the compiler quiet about that.
[[maybe_unused]] int Start(const char* name) {
  const auto& starts = fakekernels::Script().starts;
  const auto it = starts.find(name);
  return it == starts.end() ? 1 : it->second;
}

// The line entries write the next scripted result, else an empty one (the
// spy segmenter takes its reading from the script).
[[maybe_unused]] int LineResult(short* out) {
  fakekernels::SScript& s = fakekernels::Script();
  // An answer of 0 returns before the buffer is touched and leaves the next scripted result in the
  // queue for a later call.
  if (s.lineAnswer == 0) return 0;
  // The caller's buffer must hold 2048 shorts. All of it is cleared first, so a short or missing
  // result is followed by zeros, and a result longer than 2048 is cut.
  std::memset(out, 0, 2048 * sizeof(short));
  if (!s.lineResults.empty()) {
    const std::vector<short>& r = s.lineResults.front();
    std::memcpy(out, r.data(), std::min<size_t>(r.size(), 2048) * sizeof(short));
    s.lineResults.pop_front();
  }
  return s.lineAnswer;
}

[[maybe_unused]] int16_t CharResult(_RECOGRESULT* result) {
  const fakekernels::SScript& s = fakekernels::Script();
  // A negative answer leaves the caller's result as it was.
  if (s.charAnswer < 0) return s.charAnswer;
  result->wCount = s.charCount;
  // All ten places are filled whatever charCount says: codes 0x3000 to 0x3009 with distances 100,
  // 200 and so on up to 1000, so the first is the best.
  for (int i = 0; i < 10; ++i) {
    result->wCodes[i] = static_cast<uint16_t>(0x3000 + i);
    result->wSecond[i] = 0;
    result->wDistances[i] = static_cast<uint16_t>(100 * (i + 1));
  }
  result->dwReject = 0;
  return s.charAnswer;
}

// The CJK line entries write the next scripted reading into the line.
[[maybe_unused]] void WriteCjkLine(pixeltools::_BLIST* blocks, pixeltools::_BNODE* line) {
  fakekernels::SScript& s = fakekernels::Script();
  // With no reading left the line keeps its characters. A scripted reading that is itself empty is
  // different: it is used up and the line ends with no characters.
  if (!blocks || !line || s.cjkLines.empty()) return;
  // A copy, because pop_front destroys the queue's own element.
  const std::vector<fakekernels::SCjkChar> reading = s.cjkLines.front();
  s.cjkLines.pop_front();
  while (line->child) blocks->ReturnCharacter(line->child);
  // The loop above ends only because ReturnCharacter takes the first child off the line. Each new
  // node is then requested after the previous one, which keeps the reading's order; null asks for
  // the first place.
  pixeltools::_BNODE* previous = nullptr;
  for (const fakekernels::SCjkChar& c : reading) {
    pixeltools::_BNODE* n = blocks->RequestCharacter(line, previous, nullptr, {c.left, c.top, c.right, c.bottom, 0});
    // When the list gives no more nodes, the line keeps the characters written so far.
    if (!n) return;
    n->type = static_cast<pixeltools::_BLOCKTYPE>(c.kind);
    // The count comes from the script, but only candidate 0 gets a code and a score here.
    n->wCandNum = c.count;
    n->wCandCode[0] = c.code;
    n->wCandScore[0] = c.score;
    previous = n;
  }
}

}  // namespace

// #name turns the entry's name into text, so the exported symbol, the log line and the key looked
// up in starts cannot drift apart.
#define FAKE_START(name)                            \
  FAKE_ENTRY int name() {                           \
    fakekernels::Log(#name "()");                   \
    return Start(#name);                            \
  }
// Closing is logged but not scripted: the answer is 1 each time.
#define FAKE_CLOSE(name)          \
  FAKE_ENTRY int name() {         \
    fakekernels::Log(#name "()"); \
    return 1;                     \
  }
// The bitmap is ignored. A test sees the flags in the log and gets its result from the script.
#define FAKE_RESULT(name)                                     \
  FAKE_ENTRY int name(_BITMAPPTR, short* out, short flags) {  \
    fakekernels::Log(#name "(%d)", flags);                    \
    return LineResult(out);                                   \
  }
#define FAKE_RESULT_SUBSET(name)                                            \
  FAKE_ENTRY int name(_BITMAPPTR, short* out, short flags, short subset) {  \
    fakekernels::Log(#name "(%d, %d)", flags, subset);                      \
    return LineResult(out);                                                 \
  }
// The log line carries the character's size and type, so a test can tell which cut was handed in.
#define FAKE_CHAR(name)                                                         \
  FAKE_ENTRY int16_t name(CharInfo* info, _RECOGRESULT* result, const uint8_t*) { \
    fakekernels::Log(#name "(%dx%d, type 0x%X)", info->width, info->height, info->wCharType); \
    return CharResult(result);                                                  \
  }
// The image arguments are ignored; orientation and character sets go to the log, and the reading
// goes into the line's nodes.
#define FAKE_LINE(name)                                                                                     \
  FAKE_ENTRY void name(const uint8_t*, const uint8_t*, uint8_t*, pixeltools::_BLIST* blocks,              \
                       pixeltools::_BNODE* line,                                                            \
                       int32_t orientation, int32_t, uint16_t charSet, uint8_t extSet) {                    \
    fakekernels::Log(#name "(%d, 0x%04X, %d)", orientation, charSet, extSet);                               \
    WriteCjkLine(blocks, line);                                                                             \
  }
// The suffix is pasted on before the inner macros see it, so EEU gives QRKCtlIni_EEU,
// QRKCtlClose_EEU and QRKGetResult_EEU, logged under those full names.
#define FAKE_ALPHABETIC(suffix)                 \
  FAKE_START(QRKCtlIni_##suffix)                \
  FAKE_CLOSE(QRKCtlClose_##suffix)              \
  FAKE_RESULT_SUBSET(QRKGetResult_##suffix)

#if defined(FAKE_HANZI)
// FAKE_OMIT_LAST has an effect in three of the kernels: this one, the NEU one and the detector.
// The others export their full row regardless.
FAKE_CHAR(RecogChar)
#ifndef FAKE_OMIT_LAST
FAKE_ENTRY void RecogLine(const uint8_t*, const uint8_t*, uint8_t*, pixeltools::_BLIST* blocks,
                          pixeltools::_BNODE* line, int32_t orientation, int32_t, uint16_t charSet, uint8_t extSet,
                          uint8_t extra, uint8_t gb, int32_t) {
  // Written out and not made with FAKE_LINE because this entry takes further arguments, two of
  // which are logged.
  fakekernels::Log("RecogLine(%d, 0x%04X, %d, %d, gb %d)", orientation, charSet, extSet, extra, gb);
  WriteCjkLine(blocks, line);
}
#endif
#elif defined(FAKE_KANJI)
FAKE_CHAR(RecogCharJAP)
FAKE_LINE(RecogLineJAP)
#elif defined(FAKE_HANGUL)
FAKE_CHAR(RecogCharKSC)
FAKE_LINE(RecogLineKSC)
#elif defined(FAKE_ENGLISH)
FAKE_START(QRKCtlIni)
FAKE_CLOSE(QRKCtlClose)
FAKE_RESULT(QRKGetResult)
#elif defined(FAKE_NEU)
FAKE_ENTRY int QRKCtlIni_NEU(short country) {
  // Takes an argument, so FAKE_START does not fit; the scripted answer is still found by the bare
  // name.
  fakekernels::Log("QRKCtlIni_NEU(%d)", country);
  return Start("QRKCtlIni_NEU");
}
FAKE_CLOSE(QRKCtlClose_NEU)
FAKE_RESULT_SUBSET(QRKGetResult_NEU)
#ifndef FAKE_OMIT_LAST
FAKE_ENTRY int QRKGetCharResult_NEU(_BITMAPPTR, unsigned char* out, unsigned short flags, unsigned short country) {
  fakekernels::SScript& s = fakekernels::Script();
  fakekernels::Log("QRKGetCharResult_NEU(%d, %d)", flags, country);
  // The call is logged by now, but an answer of 0 writes nothing and uses up no code.
  if (!s.neuCharAnswer) return 0;
  // Byte 1 holds the best code; the rest of the 256 bytes is noise that no
  // caller may rely on.
  std::memset(out, 0xEE, 256);
  // These two bytes are set after the noise, or it would cover them. Byte 1 stays 0 when the
  // script has no code left.
  out[0] = 1;
  out[1] = 0;
  if (!s.neuCodes.empty()) {
    out[1] = s.neuCodes.front();
    s.neuCodes.pop_front();
  }
  return s.neuCharAnswer;
}
#endif
#elif defined(FAKE_EEU)
// The four alphabetic kernels from here on differ only in the suffix of their names.
FAKE_ALPHABETIC(EEU)
#elif defined(FAKE_RUS)
FAKE_ALPHABETIC(RUS)
#elif defined(FAKE_GR)
FAKE_ALPHABETIC(GR)
#elif defined(FAKE_TKY)
FAKE_ALPHABETIC(TKY)
#elif defined(FAKE_DETECT)
#ifndef FAKE_OMIT_LAST
FAKE_ENTRY int32_t EngDetect(const void* image) {
  // The image comes as an untyped pointer whose first two 16-bit values are logged as its size.
  // memcpy reads them without asking for any alignment.
  int16_t size[2];
  std::memcpy(size, image, sizeof size);
  fakekernels::SScript& s = fakekernels::Script();
  int32_t answer = s.detectDefault;
  if (!s.detections.empty()) {
    answer = s.detections.front();
    s.detections.pop_front();
  }
  // Logged after the answer is chosen, unlike the other entries, because the line includes it.
  fakekernels::Log("EngDetect(%dx%d) = %d", size[0], size[1], answer);
  return answer;
}
#endif
#else
#error "FAKE_<KIND> names the kernel to fake"
#endif
