/*
 * Turns each recognition result into clipboard content and key presses for the window in front. A
 * line is pasted as an image, as whole text or word by word, depending on configuration values
 * read afresh for each result, while a button press either steps to the next word or presses
 * Enter. Word output spans several calls: the cutter keeps the text and its place in it, and the
 * stored line keeps the boxes that phrase offsets index for the highlight. Each paste waits for
 * the previous fetch, sets the clipboard and then sends the chord, and a failed clipboard or chord
 * ends it there. Image output first decodes, turns and encodes the bitmap in memory.
 */
#include "scanner/output/result_output.h"

#include "scanner/cutters/text_units.h"
#include "scanner/recognition/recog_man.h"

#include <png.h>
#include <strings.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace Lumenta {

// A window class must equal an entry in full, so "xterm" matches "XTerm" but "xterm-dev" matches
// nothing; a terminal with a differing class name needs its own entry.
const std::vector<std::string> kTerminalClasses = {
    "XTerm",     "UXTerm",   "URxvt",      "Rxvt",       "gnome-terminal-server", "Gnome-terminal",
    "konsole",   "Alacritty", "kitty",     "xfce4-terminal", "Xfce4-terminal",    "Terminator",
    "Tilix",     "st-256color", "Lxterminal", "mate-terminal", "Eterm",           "foot",
    "org.wezfurlong.wezterm", "Kgx"};

namespace {

// Compared with the onlineTranslation setting, where any other value means off; it has nothing to
// do with language code 100.
constexpr uint16_t kOnline = 100;

// Lines in these languages get no trailing space. Code 130 counts here, although CutterOf has no
// case of its own for it.
bool IsCjk(uint16_t language) { return language == 100 || language == 101 || language == 120 || language == 130; }

// ---- TIFF in memory

struct STiffSink {
  std::string bytes;
  // The write position, which a seek may put before or beyond the end of bytes.
  toff_t at = 0;
};
tsize_t TiffRead(thandle_t, tdata_t, tsize_t) { return 0; }
// A write may land inside bytes already stored, because libtiff goes back to fill in offsets, so
// the string grows only when the write passes its end. With 8 bytes held and at = 4, writing 4
// bytes replaces bytes 4 to 7 and the size stays 8; a gap left by a seek is filled with zeros.
tsize_t TiffWrite(thandle_t h, tdata_t data, tsize_t size) {
  auto* s = static_cast<STiffSink*>(h);
  const size_t end = static_cast<size_t>(s->at) + static_cast<size_t>(size);
  if (s->bytes.size() < end) s->bytes.resize(end);
  std::memcpy(s->bytes.data() + s->at, data, static_cast<size_t>(size));
  s->at = end;
  return size;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<STiffSink*>(h);
  const auto base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->bytes.size() : 0;
  s->at = base + offset;
  return s->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<STiffSink*>(h)->bytes.size(); }
// Zero tells libtiff that the sink cannot be memory-mapped.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// Rows top first, without padding.
std::vector<uint8_t> TopDownRows(const SGreyImage& image) {
  std::vector<uint8_t> rows(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  // The source stores its bottom row first and may pad each row to rowBytes. With width 5, height
  // 3 and rowBytes 8, output row 0 is copied from byte 16 to byte 0, and row 1 from byte 8 to byte
  // 5.
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width),
                image.pixels.data() + static_cast<size_t>(image.height - 1 - y) * static_cast<size_t>(image.rowBytes),
                static_cast<size_t>(image.width));
  return rows;
}

bool EncodeTiff(const SGreyImage& image, const std::vector<uint8_t>& rows, std::string& out) {
  STiffSink sink;
  // Both handlers are process-wide in libtiff; null silences its messages, and failure is reported
  // through the return value instead.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("line", "w", &sink, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                              TiffUnmap);
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The whole image forms a single strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.height));
  bool ok = true;
  for (int32_t y = 0; ok && y < image.height; ++y)
    ok = TIFFWriteScanline(tiff, const_cast<uint8_t*>(rows.data()) + static_cast<size_t>(y) * image.width,
                           static_cast<uint32_t>(y), 0) == 1;
  // Closing flushes the compressed strip and writes the directory through the sink, so the bytes
  // may be taken only afterwards.
  TIFFClose(tiff);
  if (ok) out = std::move(sink.bytes);
  return ok;
}

bool EncodePng(const SGreyImage& image, const std::vector<uint8_t>& rows, std::string& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only asks for the size; the second one writes. The stride
  // equals the width because the rows carry no padding.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), image.width, nullptr)) return false;
  out.assign(size, '\0');
  const bool ok = png_image_write_to_memory(&png, out.data(), &size, 0, rows.data(), image.width, nullptr);
  out.resize(size);
  png_image_free(&png);
  return ok;
}

}  // namespace

bool LineImageForDisplay(const uint8_t* bytes, size_t size, int32_t angle, SGreyImage& out, std::string& error) {
  SBitmapPtr triple;
  if (!CheckQueuedBitmap(bytes, size, triple, error)) return false;
  SGreyImage image;
  if (BITMAPPTR2CGImage(image, triple) != 0) {
    error = "the image cannot be made";
    return false;
  }
  // Angles other than 90 and 270 leave the image as decoded.
  out = angle == 90 ? Rotate90(image) : angle == 270 ? Rotate270(image) : std::move(image);
  return true;
}

SRecogRect PhraseRect(const std::vector<SRecogRect>& rects, size_t offset, size_t length) {
  // The start values are reversed so that the first real box replaces all four. If none is found
  // they stay, and left > right marks the result as empty, the same test the loop uses to skip a
  // position.
  SRecogRect r{100000, 100000, 0, 0};
  for (size_t i = offset; i < offset + length && i < rects.size(); ++i) {
    const SRecogRect& b = rects[i];
    if (b.left > b.right) continue;  // a position without a box
    r.left = std::min(r.left, b.left);
    r.top = std::min(r.top, b.top);
    r.right = std::max(r.right, b.right);
    r.bottom = std::max(r.bottom, b.bottom);
  }
  return r;
}

platform::clipboard::SContent ImageContent(const SGreyImage& image, std::string& error) {
  platform::clipboard::SContent content;
  if (image.width <= 0 || image.height <= 0) {
    error = "no image";
    return content;
  }
  const std::vector<uint8_t> rows = TopDownRows(image);
  std::string png, tiff;
  // Both forms are needed: if either encoder fails, the content stays empty, which is how the
  // caller recognizes failure.
  if (!EncodePng(image, rows, png) || !EncodeTiff(image, rows, tiff)) {
    error = "the image cannot be encoded";
    return content;
  }
  content[platform::clipboard::kImagePng] = std::move(png);
  content[platform::clipboard::kImageTiff] = std::move(tiff);
  return content;
}

CResultOutput::CResultOutput(SOutputOptions options) : m_options(std::move(options)) {}

void CResultOutput::Log(const std::string& text) const {
  if (m_options.log) m_options.log(text);
}

// May return null, since each cutter is optional; both callers check for it.
CPhraseCutter* CResultOutput::CutterOf(uint16_t language) const {
  switch (language) {
    case 100: return m_options.cutters.gb;
    case 101: return m_options.cutters.big5;
    case 120: return m_options.cutters.japanese;
    default: return m_options.cutters.european;
  }
}

void CResultOutput::Deliver(const SRecogResult& result) {
  if (result.kind == SRecogResult::EKind::button) DeliverButton();
  else DeliverLine(result);
}

void CResultOutput::DeliverLine(const SRecogResult& line) {
  if (line.status < 0) {
    // A failed recognition delivers nothing, not the previous line again.
    Log(line.status == kRecognitionOff ? std::string("image: ") + kRecognitionNotAvailable + ", nothing pasted"
                                       : "recognition failed (" + std::to_string(line.status) + "): nothing pasted");
    return;
  }
  // Stored only after the status check, so a failed recognition leaves the previous line in place
  // for further button presses.
  m_line = line;
  m_haveLine = true;
  CConfigData& config = *m_options.config;
  // Image mode is tested first and therefore wins over online translation.
  const bool image = config.scanMode.load() == kScanModeImage;
  if (image) {
    PasteScanedImage(line);
    return;
  }
  const uint16_t language = config.recogLang.load();
  if (config.onlineTranslation.load() != kOnline) {
    std::u16string text = line.text;
    // "Hello" in language 110 becomes "Hello ". Empty text must stay empty, or a lone space would
    // be pasted.
    if (!text.empty() && config.addSpace.load() != 0 && !IsCjk(language)) text.push_back(u' ');
    AddCFStringToPasteboard(text);
    return;
  }
  CPhraseCutter* cutter = CutterOf(language);
  std::optional<SPhrase> word;
  if (cutter) {
    // This starts the cutter on the new line; later button presses continue from here with
    // GetNextPhrase.
    cutter->SetCutString(line.text);
    word = cutter->GetFirstPhrase();
  }
  if (!word) {
    if (m_options.highlight) m_options.highlight(SRecogRect{100000, 100000, 0, 0});
    return;
  }
  PastePhrase(*word);
}

void CResultOutput::DeliverButton() {
  CConfigData& config = *m_options.config;
  if (config.onlineTranslation.load() != kOnline || config.scanMode.load() != kScanModeText) {
    PressEnter("btn msg");
    return;
  }
  CPhraseCutter* cutter = CutterOf(config.recogLang.load());
  // Before the first good line there is no text to step through, so the press does nothing.
  if (!cutter || !m_haveLine) return;
  if (const std::optional<SPhrase> word = cutter->GetNextPhrase()) PastePhrase(*word);
}

void CResultOutput::PastePhrase(const SPhrase& phrase) {
  // Without a paste there is no Enter, and the highlight stays on the previous word.
  if (!AddCFStringToPasteboard(phrase.text)) return;
  // The result is ignored on purpose of order: the word is already pasted, so the highlight moves
  // even when a terminal gets no Enter.
  PressEnter("word");
  const SRecogRect r = PhraseRect(m_line.rects, phrase.offset, phrase.text.size());
  if (m_options.highlight) m_options.highlight(r);
  Log("highlight " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
      std::to_string(r.bottom));
}

bool CResultOutput::AddCFStringToPasteboard(const std::u16string& text) {
  if (text.empty()) return false;
  const std::string utf8 = Utf8Of(text);
  // Replacing the content too early could take it from an application still fetching the previous
  // paste. The result is not used, so the paste goes on after the wait.
  m_options.clipboard->WaitFetched(kFetchWait);
  std::string error;
  if (!m_options.clipboard->SetContent(platform::clipboard::TextContent(utf8), error)) {
    Log("clipboard not taken (" + error + "): no paste key sent");
    return false;
  }
  if (!m_options.keys->PasteChord(error)) {
    Log("paste key not sent: " + error);
    return false;
  }
  Log("pasted \"" + utf8 + "\", ctrl+v");
  return true;
}

bool CResultOutput::PasteScanedImage(const SRecogResult& line) {
  SGreyImage image;
  std::string error;
  platform::clipboard::SContent content;
  if (LineImageForDisplay(line.image.data(), line.image.size(), line.angle, image, error))
    content = ImageContent(image, error);
  if (content.empty()) {
    Log("line image not pasted: " + error);
    return false;
  }
  m_options.clipboard->WaitFetched(kFetchWait);
  if (!m_options.clipboard->SetContent(content, error)) {
    Log("clipboard not taken (" + error + "): no paste key sent");
    return false;
  }
  if (!m_options.keys->PasteChord(error)) {
    Log("paste key not sent: " + error);
    return false;
  }
  Log("pasted image " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", ctrl+v");
  return true;
}

bool CResultOutput::PressEnter(const char* why) {
  // Asked anew for each press, because the window in front can change between presses.
  const platform::keys::SFrontWindow front = m_options.keys->FrontWindow();
  for (const std::string& terminal : kTerminalClasses)
    if (strcasecmp(front.wmClass.c_str(), terminal.c_str()) == 0) {
      Log(std::string("no Enter (") + why + "): a terminal (" + front.wmClass + ") is in front");
      return false;
    }
  std::string error;
  if (!m_options.keys->KeypadEnter(error)) {
    Log("Enter not sent: " + error);
    return false;
  }
  Log(std::string("KP_Enter (") + why + ")");
  return true;
}

}  // namespace Lumenta
