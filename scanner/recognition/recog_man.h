#pragma once

// The recognition manager: binds the entry library libocrkit.so, turns the
// scanner's settings into its request, recognizes one queued line image at
// a time (the recognition thread is its only caller) and turns the result
// into text with one rectangle per text position.
//
// Text positions are UTF-16 units. A line break ("\r\n") and a surrogate
// pair take two positions; each gets a rectangle (kNoRect for a break), so
// rects[i] is always the box of text[i].

#include "ocr/shared/ocrkit_records.h"
#include "scanner/core/config_data.h"
#include "scanner/core/drv_man.h"
#include "scanner/recognition/shared_library.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Lumenta {

inline constexpr const char* kOcrLibraryName = "libocrkit.so";
// The status of a recognition that could not run (library or entry
// missing, or a bitmap refused): like the entry's own refusals, negative.
constexpr int32_t kRecognitionOff = -1;
// The empty rectangle: no box, and the start of a union of boxes.
inline constexpr SRecogRect kNoRect{100000, 100000, 0, 0};
constexpr size_t kInitialWorkBuffer = 262144;

// The entry points the manager calls.
struct SOcrEntries {
  int32_t (*doRecognize)(LMLX_INPUTINFO*, LMLX_RETURNTYPE*) = nullptr;
  int32_t (*freeResult)(LMLX_RETURNTYPE*) = nullptr;
  int32_t (*setPenVersionHand)(int32_t, int32_t) = nullptr;
  bool Complete() const { return doRecognize && freeResult && setPenVersionHand; }
};

// The request's language, output language and direction codes.
struct SRequestCodes {
  uint32_t language = 110;
  uint32_t output = 110;
  uint32_t direction = 1031;
};
SRequestCodes RequestCodes(uint16_t recogLang, uint16_t directionDetect);
// The rotation (0, 90, 180, 270) of a result type 1 to 4; 0 for others.
int32_t RotationOfResultType(uint32_t type);

// Appends the text of one recognized code with its rectangle(s): 0 adds
// nothing; 10 adds CR LF; 128-254 are Windows Latin-1; a surrogate pair
// must come as two codes in a row (appendPending holds a high half until
// its low half comes); a lone half becomes U+FFFD.
class CRecognizedText {
public:
  void Append(uint16_t code, const SRecogRect& box);
  // Ends the line: a high half still waiting becomes U+FFFD.
  void Finish();
  std::u16string text;
  std::vector<SRecogRect> rects;

private:
  bool m_pendingHigh = false;
  uint16_t m_high = 0;
  SRecogRect m_highBox;
};

// One character of Windows code page 1252 (128-255) as UTF-16; the five
// codes it leaves undefined map to the same C1 control code point.
char16_t Cp1252ToUnicode(uint8_t byte);

class CRecogMan final : public IRecognizer {
public:
  explicit CRecogMan(LogFunction log = {});
  // Loads libocrkit.so from folder and binds its three entry points; false
  // when one is missing (then recognition stays off, said once).
  bool LoadOCRLib(const std::string& folder);
  // Uses the given entry points in place of a library (tests).
  void SetEntries(const SOcrEntries& entries) { m_entries = entries; }
  bool Loaded() const { return m_entries.Complete(); }

  // GetBmpInMemory: checks the queued bitmap file image, copies it into
  // the work buffer with its image size corrected and, in text scan mode,
  // recognizes it. The status: kRecognitionOff when it could not run, the
  // entry's status when negative, else 0 (image scan mode: 0, no text).
  int32_t Recognize(const uint8_t* bitmap, int32_t size, const CConfigData& config, SRecogResult& out) override;

  // One line from the bitmap triple whose header starts the packed DIB.
  int32_t RecognizeLnImg(void* packedDib, uint16_t language, uint16_t direction, bool hand, SRecogResult& out);

  size_t WorkBufferSize() const { return m_work.size(); }

private:
  void LogOnce(const std::string& text);

  LogFunction m_log;
  CSharedLibrary m_library;
  SOcrEntries m_entries;
  std::vector<uint8_t> m_work;
  bool m_saidOff = false;
};

}  // namespace Lumenta
