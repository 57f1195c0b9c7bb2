// The in-process half of kanjirec_tesseract_compare.py: reads 1-bit BMP line
// images with the Japanese line reader linked statically, with chosen
// correction stages left out, so that the script can tell what each stage
// brings. The shipped library has no such switch; this reader goes through
// the line driver's own seam.
//
// usage: kanjirec_stages [--orient N] [--off MASK] [--repeat R] LIST
//   LIST      one BMP a line
//   --orient  the lines' orientation code (0 horizontal, 1 and 3 vertical
//             columns turned counter-clockwise and clockwise); default 0
//   --off     the stages left out, a sum of 1 (post-processing), 2 (final
//             check) and 4 (understanding); default 0, every stage
//   --repeat  reads the whole list this many times (the first reading is
//             printed), so that the processor time is the lines' and not the
//             model's loading; default 1
// Output: for each image its name, then the text read (UTF-8, reading
// order; an image without a line of characters reads empty).
// The model and phrase files are those beside the built libkanjirec.so.

#include "bench/ocr/kanjirec_line_blocks.h"
#include "ocr/kanjirec/line.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_image.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: kanjirec_stages [--orient N] [--off MASK] [--repeat R] LIST\n"
    "Reads the 1-bit BMP line images named in LIST (one a line) with the Japanese line reader and prints each\n"
    "name followed by the text read.\n"
    "  --orient N   orientation code: 0 horizontal (default), 1 or 3 a vertical column turned\n"
    "               counter-clockwise or clockwise\n"
    "  --off MASK   correction stages left out, a sum of 1 post-processing, 2 final check, 4 understanding\n"
    "               (default 0: every stage runs)\n"
    "  --repeat R   reads the list R times, printing the first reading (default 1)\n"
    "  -h, --help   prints this help\n";

// A stored code (lead byte low) as UTF-8 through code page 932.
std::string CodeText(uint16_t code) {
  if (code < 128) return std::string(1, static_cast<char>(code));
  char in[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  const size_t inLength = code < 256 ? 1 : 2;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char out[8] = {};
  char* ip = in;
  char* op = out;
  size_t il = inLength, ol = sizeof out;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - ol) : "?";
}

std::string ReadOne(linerender::SLineImage& image, int32_t orientation, uint32_t off) {
  std::string text;
  kanjibench::WithFirstLine(image, 0x04F0, [&](const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                               pixeltools::_BLIST* list, pixeltools::_BNODE* line) {
    kanjirec::ReadLine(_BITMAPPTR{header, palette, bits}, list, line, orientation, 0, 0x04F0, 1,
                       kanjirec::ClassifyFn(), off);
    std::vector<const pixeltools::_BNODE*> nodes;
    for (const pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
    if (orientation == 3) std::reverse(nodes.begin(), nodes.end());
    for (const pixeltools::_BNODE* c : nodes) text += c->wCandNum > 0 ? CodeText(c->wCandCode[0]) : "?";
  });
  return text;
}

bool Number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  *out = std::strtol(text, &end, 0);
  return end != text && *end == '\0' && *out >= low && *out <= high;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kanjirec_stages: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long orientation = 0, off = 0, repeat = 1;
  std::string listPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long* target = arg == "--orient" ? &orientation : arg == "--off" ? &off : arg == "--repeat" ? &repeat : nullptr;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (target != nullptr) {
      const long high = target == &orientation ? 3 : target == &off ? 7 : 1000;
      if (i + 1 >= argc || !Number(argv[i + 1], target == &repeat ? 1 : 0, high, target))
        return Fail(arg + ": needs a number from " + (target == &repeat ? "1" : "0") + " to " + std::to_string(high));
      ++i;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail(arg + ": unknown option (see --help)");
    } else if (listPath.empty()) {
      listPath = arg;
    } else {
      return Fail(arg + ": one LIST only");
    }
  }
  if (listPath.empty()) return Fail("give the LIST of images (see --help)");
  szPath = KANJIREC_DATA_DIR "/";
  std::ifstream list(listPath);
  if (!list) return Fail(listPath + ": " + std::strerror(errno));
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name);)
    if (!name.empty()) names.push_back(name);
  std::vector<linerender::SLineImage> images(names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    std::ifstream in(names[k], std::ios::binary);
    if (!in) return Fail(names[k] + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!linerender::DecodeBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &images[k], &error))
      return Fail(names[k] + ": " + error);
  }
  std::vector<std::string> texts(names.size());
  for (long round = 0; round < repeat; ++round)
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string text = ReadOne(images[k], static_cast<int32_t>(orientation), static_cast<uint32_t>(off));
      if (round == 0) texts[k] = text;
    }
  for (size_t k = 0; k < names.size(); ++k) std::printf("%s\n%s\n", names[k].c_str(), texts[k].c_str());
  return 0;
}
