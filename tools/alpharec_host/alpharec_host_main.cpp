// tvo-alpharec-host: loads an alphabetic recognizer library the way the
// recognition pipeline does (dlopen, entry points bound by name), recognizes
// one line image and prints the result array, or reads a list of images and
// prints one line of text for each.

#include "ocr/alpharecGR/alpharecGR.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "testsupport/linerender/line_image.h"
#include "tools/linerender/number_args.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tvo-alpharec-host LIBRARY.so (--bmp FILE.bmp | --batch LIST | [--font FILE] [--size PX] TEXT)\n"
    "                     [--flags N] [--subset N] [--trace]\n"
    "Loads the Greek or the English recognizer library (libalpharecGR.so or\n"
    "libalpharec.so, told apart by their entry points; --subset is read by the\n"
    "Greek one only), recognizes the 1-bit line image (or TEXT\n"
    "rendered with the font, default Liberation Serif at 40 pixels) and prints the\n"
    "result array: the count, then code, score byte and top-down box per character.\n"
    "--batch reads LIST, one 1-bit BMP path a line, and prints one UTF-8 line of\n"
    "recognized text per image (an empty line when nothing is read).\n"
    "--trace writes every cut and merge decision with the costs it compared to\n"
    "standard error, one line each (in a batch after a line naming the image).\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tvo-alpharec-host: %s\n", message.c_str());
  return 1;
}

// The entry points of either build: the Greek names end in _GR and its
// line call takes a subset; the English line call takes the flags only.
using PFN_QRKGetResultEN = int (*)(_BITMAPPTR, short*, short);

struct SEntryPoints {
  PFN_QRKCtlIni start = nullptr;
  PFN_QRKCtlClose stop = nullptr;
  PFN_QRKGetResult recognizeGR = nullptr;
  PFN_QRKGetResultEN recognizeEN = nullptr;

  bool Bind(void* handle) {
    start = reinterpret_cast<PFN_QRKCtlIni>(dlsym(handle, "QRKCtlIni_GR"));
    if (start != nullptr) {
      stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle, "QRKCtlClose_GR"));
      recognizeGR = reinterpret_cast<PFN_QRKGetResult>(dlsym(handle, "QRKGetResult_GR"));
      return stop != nullptr && recognizeGR != nullptr;
    }
    start = reinterpret_cast<PFN_QRKCtlIni>(dlsym(handle, "QRKCtlIni"));
    stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle, "QRKCtlClose"));
    recognizeEN = reinterpret_cast<PFN_QRKGetResultEN>(dlsym(handle, "QRKGetResult"));
    return start != nullptr && stop != nullptr && recognizeEN != nullptr;
  }
  bool English() const { return recognizeEN != nullptr; }
  int Recognize(_BITMAPPTR image, short* result, short flags, short subset) const {
    return English() ? recognizeEN(image, result, flags) : recognizeGR(image, result, flags, subset);
  }
};

// The character of a code: code page 1253 for the Greek build, 1252 for
// the English one (ASCII and four signs).
std::string Glyph(uint8_t code, bool english) {
  if (english) {
    if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
    if (code == 0x99) return linerender::EncodeUtf8(U'\u2122');
    if (code == 0xA5 || code == 0xA9 || code == 0xAE) return linerender::EncodeUtf8(static_cast<char32_t>(code));
    return " ";
  }
  const uint16_t cls = _EnglishCode2Index_grr[code];
  return cls < kGreekClasses ? linerender::EncodeUtf8(kGreekClassUnicode[cls]) : " ";
}

// The text of a result array, UTF-8.
std::string ResultText(const std::vector<short>& result, bool english) {
  std::string line;
  for (int i = 0; i < result[0]; ++i) {
    line += Glyph(static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF), english);
  }
  return line;
}

int RunBatch(const std::string& library, const std::string& listPath, short flags, short subset) {
  std::vector<uint8_t> listBytes;
  std::string error;
  if (!linerender::ReadFileBytes(listPath, &listBytes, &error)) return Fail(listPath + ": " + error);
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(dlerror());
  SEntryPoints entry;
  if (!entry.Bind(handle)) {
    dlclose(handle);
    return Fail("the library lacks an entry point");
  }
  entry.start();
  int status = 0;
  std::vector<short> result(2048, 0);
  const std::string list(listBytes.begin(), listBytes.end());
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(at, end - at);
    at = end + 1;
    while (!path.empty() && (path.back() == '\r' || path.back() == ' ')) path.pop_back();
    if (path.empty()) continue;
    alpharec_fixture::SRenderedLine image;
    std::vector<uint8_t> bytes;
    std::string text;
    if (!linerender::ReadFileBytes(path, &bytes, &error) ||
        !linerender::DecodeBmp(bytes.data(), bytes.size(), &image.line, &error)) {
      std::fprintf(stderr, "tvo-alpharec-host: %s: %s\n", path.c_str(), error.c_str());
      status = 1;
    } else {
      alpharec_fixture::FillHeader(image.line.width, image.line.height, image.header);
      if (std::getenv("TVO_ALPHAREC_TRACE") != nullptr) std::fprintf(stderr, "image\t%s\n", path.c_str());
      if (entry.Recognize(image.Record(), result.data(), flags, subset) == 1) {
        text = ResultText(result, entry.English());
      }
    }
    std::printf("%s\n", text.c_str());
  }
  entry.stop();
  dlclose(handle);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, bmp, batch, font = alpharec_fixture::kSerifFont, text;
  int32_t size = 40, flags = 7, subset = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.rfind("--", 0) != 0) {
      (library.empty() ? library : text) = arg;
      continue;
    }
    if (arg == "--trace") {
      // Read by the library when it makes its first decision.
      setenv("TVO_ALPHAREC_TRACE", "1", 1);
      continue;
    }
    if (i + 1 >= argc) return Fail("missing value for " + arg);
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--bmp") bmp = value;
    else if (arg == "--batch") batch = value;
    else if (arg == "--font") font = value;
    else if (arg == "--size") ok = linerender::ParseInt32(value, &size) && size > 0;
    else if (arg == "--flags") ok = linerender::ParseInt32(value, &flags) && flags >= 0 && flags <= 0xFFFF;
    else if (arg == "--subset") ok = linerender::ParseInt32(value, &subset) && subset >= 0 && subset <= 0xFFFF;
    else return Fail("unknown option " + arg + "\n" + kUsage);
    if (!ok) return Fail("bad value for " + arg);
  }
  if (library.empty() || (!bmp.empty()) + (!text.empty()) + (!batch.empty()) != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!batch.empty()) return RunBatch(library, batch, static_cast<short>(flags), static_cast<short>(subset));

  alpharec_fixture::SRenderedLine image;
  std::string error;
  if (!bmp.empty()) {
    std::vector<uint8_t> bytes;
    if (!linerender::ReadFileBytes(bmp, &bytes, &error) ||
        !linerender::DecodeBmp(bytes.data(), bytes.size(), &image.line, &error)) {
      return Fail(bmp + ": " + error);
    }
    alpharec_fixture::FillHeader(image.line.width, image.line.height, image.header);
  } else {
    std::u32string text32;
    if (!linerender::DecodeUtf8(text, &text32)) return Fail("TEXT is not UTF-8");
    if (!alpharec_fixture::RenderLine(text32, font.c_str(), size, &image, &error)) return Fail(error);
  }

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(dlerror());
  SEntryPoints entry;
  if (!entry.Bind(handle)) {
    dlclose(handle);
    return Fail("the library lacks an entry point");
  }
  entry.start();
  std::vector<short> result(2048, 0);
  const int ok = entry.Recognize(image.Record(), result.data(), static_cast<short>(flags), static_cast<short>(subset));
  entry.stop();
  dlclose(handle);
  if (ok != 1) return Fail("nothing recognized");

  std::printf("count %d\n", result[0]);
  for (int i = 0; i < result[0]; ++i) {
    const short* rec = &result[static_cast<size_t>(1 + 5 * i)];
    const uint8_t code = static_cast<uint8_t>(rec[0] & 0xFF);
    const std::string glyph = Glyph(code, entry.English());
    std::printf("%3d code 0x%02X %s score %3d box x %d-%d y %d-%d\n", i, code, glyph.c_str(), (rec[0] >> 8) & 0xFF,
                rec[1], rec[2], rec[3], rec[4]);
  }
  std::printf("text %s\n", ResultText(result, entry.English()).c_str());
  return 0;
}
