#pragma once

// Output to the application in front, on the result thread: each
// recognized line is pasted through the clipboard and Control+V, or its
// image is pasted, or (online translation) its words are pasted one at a
// time, each followed by the keypad's Enter, a pen button press pasting
// the next word. The current word is highlighted in the shown line.
//
// No key follows a clipboard that could not be taken (the paste would
// bring back the old content), and no Enter goes to a terminal, where it
// would run the pasted text.

#include "platform/clipboard/clipboard.h"
#include "platform/keys/keys.h"
#include "scanner/core/config_data.h"
#include "scanner/core/drv_man.h"
#include "scanner/core/grey_image.h"
#include "scanner/cutters/phrase_cutter.h"
#include "scanner/recognition/shared_library.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Lumenta {

// The front applications that get no Enter (WM_CLASS, compared without case).
extern const std::vector<std::string> kTerminalClasses;
// How long new clipboard content waits for the previous paste's fetch.
constexpr std::chrono::milliseconds kFetchWait{500};

// The line image as it is shown: the queued bitmap file image, turned by
// the display angle (90 or 270) so that it stands upright. False with the
// reason for an image the queued-bitmap check refuses.
bool LineImageForDisplay(const uint8_t* bytes, size_t size, int32_t angle, SGreyImage& out, std::string& error);

// The union of the rectangles of text positions [offset, offset + length);
// kNoRect-like {100000, 100000, 0, 0} when none has a box.
SRecogRect PhraseRect(const std::vector<SRecogRect>& rects, size_t offset, size_t length);

// The image forms of a line image (PNG and TIFF, 8-bit grey, top row first).
platform::clipboard::SContent ImageContent(const SGreyImage& image, std::string& error);

struct SCutters {
  CPhraseCutter* gb = nullptr;
  CPhraseCutter* big5 = nullptr;
  CPhraseCutter* japanese = nullptr;
  CPhraseCutter* european = nullptr;
};

struct SOutputOptions {
  CConfigData* config = nullptr;
  platform::clipboard::IClipboard* clipboard = nullptr;
  platform::keys::IKeys* keys = nullptr;
  SCutters cutters;
  // The highlight of the shown line; the empty rectangle clears it.
  std::function<void(const SRecogRect&)> highlight;
  LogFunction log;
};

class CResultOutput final : public IResultSink {
public:
  explicit CResultOutput(SOutputOptions options);
  void Deliver(const SRecogResult& result) override;

  // Pastes UTF-8 text: clipboard, then Control+V. Nothing for empty text;
  // false when the clipboard could not be taken (then no key).
  bool AddCFStringToPasteboard(const std::u16string& text);
  bool PasteScanedImage(const SRecogResult& line);
  // The keypad's Enter, unless a terminal is in front.
  bool PressEnter(const char* why);

private:
  void DeliverLine(const SRecogResult& line);
  void DeliverButton();
  void PastePhrase(const SPhrase& phrase);
  CPhraseCutter* CutterOf(uint16_t language) const;
  void Log(const std::string& text) const;

  SOutputOptions m_options;
  // The last line delivered: its text and boxes serve the button presses.
  SRecogResult m_line;
  bool m_haveLine = false;
};

}  // namespace Lumenta
