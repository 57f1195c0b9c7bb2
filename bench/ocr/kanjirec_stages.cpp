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

#include "bench/ocr/cjk_stages.h"
#include "bench/ocr/kanjirec_line_blocks.h"
#include "ocr/kanjirec/line.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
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

std::string ReadOne(linerender::SLineImage& image, int32_t orientation, uint32_t off) {
  std::string text;
  kanjibench::WithFirstLine(image, 0x04F0, [&](const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                               pixeltools::_BLIST* list, pixeltools::_BNODE* line) {
    kanjirec::ReadLine(_BITMAPPTR{header, palette, bits}, list, line, orientation, 0, 0x04F0, 1,
                       kanjirec::ClassifyFn(), off);
    std::vector<const pixeltools::_BNODE*> nodes;
    for (const pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
    if (orientation == 3) std::reverse(nodes.begin(), nodes.end());
    for (const pixeltools::_BNODE* c : nodes) text += c->wCandNum > 0 ? cjkbench::CodeText(c->wCandCode[0], "CP932") : "?";
  });
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  szPath = KANJIREC_DATA_DIR "/";
  return cjkbench::StagesMain(argc, argv, {"kanjirec_stages", kUsage, 7, nullptr, ReadOne});
}
