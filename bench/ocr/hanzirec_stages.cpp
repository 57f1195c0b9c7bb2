// The in-process half of hanzirec_tesseract_compare.py: reads 1-bit BMP line
// images with the Chinese line reader linked statically, with chosen
// correction stages left out, so that the script can tell what each stage
// brings. The shipped library has no such switch; this reader goes through
// the line driver's own seam.
//
// usage: hanzirec_stages [--gb | --big5] [--orient N] [--off MASK] [--repeat R] LIST
// Output: for each image its name, then the text read (UTF-8, reading
// order; an image without a line of characters reads empty).
// The model and phrase files are those beside the built libhanzirec.so.

#include "bench/ocr/cjk_stages.h"
#include "bench/ocr/kanjirec_line_blocks.h"
#include "ocr/hanzirec/line.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: hanzirec_stages [--gb | --big5] [--orient N] [--off MASK] [--repeat R] LIST\n"
    "Reads the 1-bit BMP line images named in LIST (one a line) with the Chinese line reader and prints each\n"
    "name followed by the text read.\n"
    "  --gb         simplified lines, GB 2312 codes (the default)\n"
    "  --big5       traditional lines, Big5 codes (printed through BIG5-HKSCS)\n"
    "  --orient N   orientation code: 0 horizontal (default), 1 or 3 a vertical column turned\n"
    "               counter-clockwise or clockwise\n"
    "  --off MASK   correction stages left out, a sum of 1 post-processing, 2 final check, 4 context\n"
    "               corrections, 8 the traditional lines' phrase check (default 0: every stage runs)\n"
    "  --repeat R   reads the list R times, printing the first reading (default 1)\n"
    "  -h, --help   prints this help\n";

bool g_big5 = false;

std::string ReadOne(linerender::SLineImage& image, int32_t orientation, uint32_t off) {
  std::string text;
  const uint16_t charSet = g_big5 ? 0x02D0 : 0x03D0;
  kanjibench::WithFirstLine(image, charSet, [&](const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                                pixeltools::_BLIST* list, pixeltools::_BNODE* line) {
    hanzirec::ReadLine(_BITMAPPTR{header, palette, bits}, list, line, orientation, 0, charSet, 1, 1, g_big5 ? 0 : 1, 0,
                       hanzirec::ClassifyFn(), false, off);
    std::vector<const pixeltools::_BNODE*> nodes;
    for (const pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
    if (orientation == 3) std::reverse(nodes.begin(), nodes.end());
    const char* page = g_big5 ? "BIG5-HKSCS" : "GB2312";
    for (const pixeltools::_BNODE* c : nodes) text += c->wCandNum > 0 ? cjkbench::CodeText(c->wCandCode[0], page) : "?";
  });
  return text;
}

bool SetOption(const std::string& arg) {
  if (arg != "--gb" && arg != "--big5") return false;
  g_big5 = arg == "--big5";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  szPath = HANZIREC_DATA_DIR "/";
  return cjkbench::StagesMain(argc, argv, {"hanzirec_stages", kUsage, 15, SetOption, ReadOne});
}
