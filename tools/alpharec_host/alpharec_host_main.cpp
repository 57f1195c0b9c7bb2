// tvo-alpharec-host: loads an alphabetic recognizer library the way the
// recognition pipeline does (dlopen, entry points bound by name), recognizes
// one line image and prints the result array, or reads a list of images and
// prints one line of text for each.

#include "ocr/alpharecGR/alpharecGR.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/alpharecNEU/western_tables.h"
#include "ocr/alpharecEEU/eastern_tables.h"
#include "ocr/alpharecRus/russian_tables.h"
#include "ocr/alpharecTKY/turkish_tables.h"
#include "testsupport/linerender/line_image.h"
#include "tools/common/args.h"
#include "tools/linerender/line_args.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-alpharec-host";

int Fail(const std::string& message) { return ToolArgs::Fail(kProgram, message); }

// The builds a host binds, by the suffix of their entry points: the builds
// with subsets take one in their line call; the English one takes the flags
// only. Each row says how its codes read.
using PFN_QRKGetResultEN = int (*)(_BITMAPPTR, short*, short);
using PFN_QRKCtlIniCountry = int (*)(short);

// One row describes how to bind a build and how to read its answers. A code is turned into text in
// two steps: code2Index gives a class, and unicode gives the character of that class.
struct SHostBuild {
  const char* suffix;
  const uint16_t* code2Index;  // null: code page 1252 (ASCII and four signs)
  const char32_t* unicode;
  // The number of entries in unicode that may be used; Glyph shows a space for a class at or above
  // it.
  int32_t classCount;
  bool startsWithCountry;  // the start names the country (the Western European build)
};

// Bind tries the rows in order and stops at the first whose start entry exists. The row with the
// empty suffix looks up the plain names and has no tables, so its codes are read by the branch for
// a null code2Index.
const SHostBuild kHostBuilds[] = {
    {"_GR", _EnglishCode2Index_grr.data(), kGreekClassUnicode.data(), kGreekClasses, false},
    {"_RUS", kRussianCode2Index.data(), kRussianClassUnicode.data(), kRussianClasses, false},
    {"_NEU", kWesternCode2Index.data(), kWesternClassUnicode.data(), kWesternClasses, true},
    {"_TKY", kTurkishCode2Index.data(), kTurkishClassUnicode.data(), kTurkishClasses, false},
    {"_EEU", kEasternCode2Index.data(), kEasternClassUnicode.data(), kEasternClasses, false},
    {"", nullptr, nullptr, 0, false},
};

// The functions bound from one library. Bind must succeed before the other methods are used; it
// sets one of the two start pointers and one of the two recognize pointers, and those choose the
// call later. The function pointers are valid only while the library stays loaded, and the handle
// remains the caller's to close.
struct SEntryPoints {
  const SHostBuild* build = nullptr;
  PFN_QRKCtlIni start = nullptr;
  PFN_QRKCtlIniCountry startCountry = nullptr;
  PFN_QRKCtlClose stop = nullptr;
  PFN_QRKGetResult recognizeWithSubset = nullptr;
  PFN_QRKGetResultEN recognizeEN = nullptr;

  // The start entry alone decides the build. If its stop or recognize entry is then absent,
  // binding fails without trying later rows.
  bool Bind(void* handle) {
    for (const SHostBuild& b : kHostBuilds) {
      const std::string suffix = b.suffix;
      // dlsym matches the whole name, so "QRKCtlIni_RUS" is not found when asking for "QRKCtlIni".
      void* startEntry = dlsym(handle, ("QRKCtlIni" + suffix).c_str());
      if (startEntry == nullptr) continue;
      if (b.startsWithCountry) {
        startCountry = reinterpret_cast<PFN_QRKCtlIniCountry>(startEntry);
      } else {
        start = reinterpret_cast<PFN_QRKCtlIni>(startEntry);
      }
      build = &b;
      stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle, ("QRKCtlClose" + suffix).c_str()));
      void* recognize = dlsym(handle, ("QRKGetResult" + suffix).c_str());
      // The plain build takes three arguments and the others four, so each needs a pointer of its
      // own type; calling through the wrong one would be undefined behaviour.
      if (suffix.empty()) {
        recognizeEN = reinterpret_cast<PFN_QRKGetResultEN>(recognize);
      } else {
        recognizeWithSubset = reinterpret_cast<PFN_QRKGetResult>(recognize);
      }
      // The start entry is known to exist by now, so only the other two are tested.
      return stop != nullptr && recognize != nullptr;
    }
    return false;
  }
  // The start; the builds with countries take the country of the lines.
  void Start(short country) const {
    if (startCountry != nullptr) {
      startCountry(country);
    } else {
      start();
    }
  }
  // The subset is dropped for the plain build, whose entry has no parameter for it.
  int Recognize(_BITMAPPTR image, short* result, short flags, short subset) const {
    return recognizeEN != nullptr ? recognizeEN(image, result, flags) : recognizeWithSubset(image, result, flags, subset);
  }
  // The character of a code in this build's code page.
  std::string Glyph(uint8_t code) const {
    if (build->code2Index == nullptr) {
      if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
      // In code page 1252 this sign has a code different from its Unicode value, so it is spelt
      // out; the three signs on the next line have the same number in both and need only a cast.
      if (code == 0x99) return linerender::EncodeUtf8(U'\u2122');
      if (code == 0xA5 || code == 0xA9 || code == 0xAE) return linerender::EncodeUtf8(static_cast<char32_t>(code));
      return " ";
    }
    const uint16_t cls = build->code2Index[code];
    // An unmapped class still gives one space, so each record adds something to the text and the
    // characters keep their order.
    return cls < build->classCount ? linerender::EncodeUtf8(build->unicode[cls]) : " ";
  }
  // The text of a result array, UTF-8.
  std::string ResultText(const std::vector<short>& result) const {
    std::string line;
    // The first short is the count, and records of five shorts follow: record 0 starts at index 1,
    // record 1 at index 6. Only the low byte of a record's first short is the code, hence the
    // mask.
    for (int i = 0; i < result[0]; ++i) line += Glyph(static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF));
    return line;
  }
};

// Loads and starts the library once for the whole list. Each path that is not blank yields exactly
// one output line, so a caller can match the lines to its images by position.
int RunBatch(const std::string& library, const std::string& listPath, short flags, short subset) {
  std::string list, error;
  if (!ToolArgs::ReadInput(listPath, list, error)) return Fail(error);
  // RTLD_NOW resolves the library's function references at once, so an unresolved one is reported
  // here and not in the middle of the batch. RTLD_LOCAL keeps its names from resolving references
  // in libraries loaded later.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(dlerror());
  SEntryPoints entry;
  if (!entry.Bind(handle)) {
    dlclose(handle);
    return Fail(library + ": the library lacks an entry point");
  }
  // The same value serves as the country for the start and as the subset of each line; Start
  // ignores it for builds that take no country.
  entry.Start(subset);
  int status = 0;
  // Holds the count and up to 409 records, as 1 + 5 * 409 is 2046. The array is reused between
  // images, so its content counts only after a call that returned 1.
  std::vector<short> result(2048, 0);
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string path = list.substr(at, end - at);
    at = end + 1;
    while (!path.empty() && (path.back() == '\r' || path.back() == ' ')) path.pop_back();
    // A blank list line is skipped without output; trailing spaces and carriage returns were
    // already removed, while spaces inside a path are kept.
    if (path.empty()) continue;
    alpharec_fixture::SRenderedLine image;
    std::string text;
    if (!linerender::ReadLineImage(path, &image.line, &error)) {
      // An unreadable image does not end the batch: the error is reported, the exit status becomes
      // a failure, and the empty text is still printed below.
      Fail(error);
      status = ToolArgs::kExitFailure;
    } else {
      // The header is made from the dimensions just read, so it has to be filled before Record is
      // handed to the recognizer.
      alpharec_fixture::FillHeader(image.line.width, image.line.height, image.header);
      // The variable is set by --trace or may already be in the caller's environment; both lead to
      // this line.
      if (std::getenv("TVO_ALPHAREC_TRACE") != nullptr) std::fprintf(stderr, "image\t%s\n", path.c_str());
      if (entry.Recognize(image.Record(), result.data(), flags, subset) == 1) {
        text = entry.ResultText(result);
      }
    }
    std::printf("%s\n", text.c_str());
  }
  // The stop function lies in the library, so it must run before dlclose.
  entry.stop();
  dlclose(handle);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, bmp, batch, font = alpharec_fixture::kSerifFont, text;
  // The parser fills 64-bit integers, which are narrowed to short for the library; 0xFFFF arrives
  // there as -1 with its 16 bits intact. The default flags 7 are 1 + 2 + 4, all three kinds of
  // character. A country of -1 means that none was given.
  int64_t size = 40, flags = 7, subset = 2, country = -1;
  bool trace = false, plain = false;
  ToolArgs::CParser args(kProgram,
                         "Loads a recognizer library (libalpharecGR.so, libalpharecRus.so, libalpharecNEU.so, "
                         "libalpharecTKY.so, libalpharecEEU.so or libalpharec.so, told "
                         "apart by the suffix of their entry points) as the recognition pipeline does, recognizes a 1-bit line image "
                         "(or TEXT rendered with a font) and prints the result array: the count, then the code, score "
                         "byte and top-down box of each character, and last the text.");
  args.Text("bmp", 0, "FILE.bmp", &bmp, "the line image to read, a 1-bit BMP; - reads standard input", "none");
  args.Text("batch", 0, "LIST", &batch,
            "reads LIST, one 1-bit BMP path a line (- reads standard input), and prints one UTF-8 line of "
            "recognized text per image (an empty line when nothing is read)", "none");
  args.Flag("text", 0, &plain, "prints the recognized text alone, one UTF-8 line, in place of the result array");
  args.Text("font", 0, "FILE", &font, "the font TEXT is rendered with");
  args.Integer("size", 0, "PX", &size, 4, 1000, "the em size TEXT is rendered at, in pixels");
  args.Integer("flags", 0, "N", &flags, 0, 0xFFFF,
               "the kinds of character the recognizer may answer, a mask: 1 letters, 2 digits, 4 symbols");
  args.Integer("subset", 0, "N", &subset, 0, 0xFFFF,
               "the character subset of the Greek, Russian and Turkish builds: 1 Latin letters, digits and ASCII "
               "symbols only; 2 to 7 (with letters in --flags) also the characters of category 2<<N (2: the "
               "Greek or Cyrillic letters; in the Turkish build 2 alone enables the Turkish letters). The English "
               "build has none");
  args.Integer("country", 0, "N", &country, -1, 0xFFFF,
               "the country of the Western European build, in place of --subset: 2 France, 3 Germany, 4 Holland, "
               "5 Italy, 6 Spain, 7 Sweden, 8 Portugal, 9 Norway, 10 Denmark, 11 Finland, 12 all Western European "
               "letters; the start maps that country's dictionary and (with letters in --flags) its accented "
               "letters are read. For the Eastern European build, the country of each line: 2 Poland, 3 Hungary, "
               "4 Slovenia, 5 Romania, 6 Czech Republic, 7 Slovakia, 8 Croatia, 9 all Eastern European letters. "
               "-1 takes --subset's value");
  args.Flag("trace", 0, &trace,
            "writes every cut and merge decision with the costs it compared to standard error, one line each (in "
            "a batch after a line naming the image)");
  args.Positional("LIBRARY.so", &library, "the recognizer library, by path");
  args.OptionalPositional("TEXT", &text, "a line to render and read, UTF-8, in place of --bmp or --batch");
  args.Epilog("Give one of --bmp, --batch or TEXT. Exit status 1 when a file cannot be read,\n"
              "the library cannot be loaded or (but for --batch) nothing is recognized.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  // Each comparison adds 0 or 1, so the sum is the number of inputs given: none and two are both
  // refused.
  if ((!bmp.empty()) + (!text.empty()) + (!batch.empty()) != 1)
    return args.UsageError("give one of --bmp, --batch or TEXT");
  // The country takes the place of the subset here, ahead of the batch branch, so both modes pass
  // it on. A country of 0 also replaces it.
  if (country >= 0) subset = country;
  // Read by the library when it makes its first decision.
  if (trace) setenv("TVO_ALPHAREC_TRACE", "1", 1);
  if (!batch.empty()) return RunBatch(library, batch, static_cast<short>(flags), static_cast<short>(subset));

  // Both inputs end in the same record, so the recognition below does not depend on where the
  // image came from. The image is prepared before the library is loaded, and a bad file or text
  // therefore ends the run without starting it.
  alpharec_fixture::SRenderedLine image;
  std::string error;
  if (!bmp.empty()) {
    if (!linerender::ReadLineImage(bmp, &image.line, &error)) return Fail(error);
    alpharec_fixture::FillHeader(image.line.width, image.line.height, image.header);
  } else {
    std::u32string text32;
    if (!linerender::DecodeUtf8(text, &text32)) return Fail("TEXT is not UTF-8");
    std::string fontBytes;
    if (!ToolArgs::ReadInput(font, fontBytes, error)) return Fail(error);
    if (!alpharec_fixture::RenderLine(text32, font.c_str(), static_cast<int32_t>(size), &image, &error))
      return Fail(error);
  }

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(dlerror());
  SEntryPoints entry;
  if (!entry.Bind(handle)) {
    dlclose(handle);
    return Fail(library + ": the library lacks an entry point");
  }
  entry.Start(subset);
  std::vector<short> result(2048, 0);
  // The result must be 1 for the array to be used, but that is tested only after the stop and the
  // unloading, so that a failed recognition is cleaned up as well.
  const int ok = entry.Recognize(image.Record(), result.data(), static_cast<short>(flags), static_cast<short>(subset));
  entry.stop();
  // From here on the bound functions must not be called. Glyph and ResultText still work, because
  // they use only the result array and the tables of this program.
  dlclose(handle);
  if (ok != 1) return Fail("nothing recognized");

  if (plain) {
    std::printf("%s\n", entry.ResultText(result).c_str());
    return ToolArgs::kExitOk;
  }
  std::printf("count %d\n", result[0]);
  for (int i = 0; i < result[0]; ++i) {
    const short* rec = &result[static_cast<size_t>(1 + 5 * i)];
    const uint8_t code = static_cast<uint8_t>(rec[0] & 0xFF);
    const std::string glyph = entry.Glyph(code);
    // The first short packs two bytes: 0x5041 is code 0x41 with score 80. The mask after the shift
    // removes the sign bits of a negative short, so a score byte of 0xC8 prints as 200. The box is
    // stored as both x values and then both y values.
    std::printf("%3d code 0x%02X %s score %3d box x %d-%d y %d-%d\n", i, code, glyph.c_str(), (rec[0] >> 8) & 0xFF,
                rec[1], rec[2], rec[3], rec[4]);
  }
  std::printf("text %s\n", entry.ResultText(result).c_str());
  return ToolArgs::kExitOk;
}
