// linerender: renders one line of text into a 1-bit BMP and writes the
// ground-truth character boxes.

#include "testsupport/linerender/line_renderer.h"
#include "tools/linerender/number_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: tvo-linerender --font FILE [--face N] [--size PX] [--dpi N] [--margin PX]\n"
    "                  [--tracking PX] [--above TEXT] [--below TEXT] [--neighbour-extent PX]\n"
    "                  [--line-spacing F]\n"
    "                  [--rotate DEG] [--blur SIGMA] [--noise SIGMA] [--erode N]\n"
    "                  [--break-rate P] [--break-width PX] [--threshold T] [--seed N]\n"
    "                  [--specks N] [--rule] [--bars N] [--border-pieces]\n"
    "                  [--grey FILE.bmp] [--colour FILE.bmp] [--paper light|dark|tinted]\n"
    "                  --out FILE.bmp [--boxes FILE] TEXT\n"
    "Renders TEXT (UTF-8) with the font at PX pixels per em (default 32) into a\n"
    "1-bit bottom-up BMP. The boxes (one inked character a line: index, code,\n"
    "left, bottom, right, top; rows counted bottom-up, inclusive) go to --boxes\n"
    "or to the standard output. --erode N thins strokes (negative N thickens),\n"
    "a negative --tracking makes glyphs touch, --break-rate cuts gaps in glyphs.\n"
    "--specks, --rule, --bars (1 or 2) and --border-pieces add marks that are not\n"
    "text of the line. --line-spacing F puts the neighbouring lines' base lines F\n"
    "line heights away (0.5 to 4, default 1). --grey and --colour also write the line as an 8-bit grey\n"
    "or 24-bit colour BMP on the --paper given (default light).\n";

using linerender::ParseDouble;
using linerender::ParseInt32;

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "tvo-linerender: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  linerender::SRenderOptions options;
  std::string font, outPath, boxesPath, text, greyPath, colourPath;
  linerender::EPaper paper = linerender::EPaper::kLight;
  int32_t face = 0;
  bool haveText = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--rule") {
      options.rule = true;
      continue;
    }
    if (arg == "--border-pieces") {
      options.borderPieces = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {
      if (haveText) return Usage("only one TEXT argument is taken");
      text = arg;
      haveText = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value for " + arg).c_str());
    const char* value = argv[++i];
    bool ok = true;
    std::u32string* neighbour = nullptr;
    if (arg == "--font") font = value;
    else if (arg == "--face") ok = ParseInt32(value, &face);
    else if (arg == "--size") ok = ParseInt32(value, &options.pixelSize);
    else if (arg == "--dpi") ok = ParseInt32(value, &options.resolution);
    else if (arg == "--margin") ok = ParseInt32(value, &options.margin);
    else if (arg == "--tracking") ok = ParseInt32(value, &options.tracking);
    else if (arg == "--above") neighbour = &options.above;
    else if (arg == "--below") neighbour = &options.below;
    else if (arg == "--neighbour-extent") ok = ParseInt32(value, &options.neighbourExtent);
    else if (arg == "--line-spacing") ok = ParseDouble(value, &options.lineSpacing);
    else if (arg == "--rotate") ok = ParseDouble(value, &options.rotation);
    else if (arg == "--blur") ok = ParseDouble(value, &options.blur);
    else if (arg == "--noise") ok = ParseDouble(value, &options.noise);
    else if (arg == "--erode") ok = ParseInt32(value, &options.erosion);
    else if (arg == "--break-rate") ok = ParseDouble(value, &options.breakRate);
    else if (arg == "--break-width") ok = ParseInt32(value, &options.breakWidth);
    else if (arg == "--threshold") ok = ParseDouble(value, &options.threshold);
    else if (arg == "--seed") {
      int32_t seed = 0;
      ok = ParseInt32(value, &seed);
      options.seed = static_cast<uint32_t>(seed);
    } else if (arg == "--out") outPath = value;
    else if (arg == "--boxes") boxesPath = value;
    else if (arg == "--specks") ok = ParseInt32(value, &options.specks);
    else if (arg == "--bars") ok = ParseInt32(value, &options.bars);
    else if (arg == "--grey") greyPath = value;
    else if (arg == "--colour") colourPath = value;
    else if (arg == "--paper") ok = linerender::ParsePaper(value, &paper);
    else return Usage(("unknown option " + arg).c_str());
    if (neighbour && !linerender::DecodeUtf8(value, neighbour)) ok = false;
    if (!ok) return Usage(("bad value for " + arg).c_str());
  }
  if (font.empty() || outPath.empty() || !haveText) return Usage("--font, --out and TEXT are required");
  std::u32string codes;
  if (!linerender::DecodeUtf8(text, &codes)) return Usage("TEXT is not valid UTF-8");

  std::string error;
  linerender::CLineRenderer renderer;
  linerender::SLineImage image;
  if (!renderer.Open(font, face, &error) || !renderer.Render(codes, options, &image, &error) ||
      !linerender::WriteFileBytes(outPath, linerender::EncodeBmp(image), &error) ||
      (!greyPath.empty() &&
       !linerender::WriteFileBytes(greyPath, linerender::EncodeGreyBmp(image, paper), &error)) ||
      (!colourPath.empty() &&
       !linerender::WriteFileBytes(colourPath, linerender::EncodeColourBmp(image, paper), &error))) {
    std::fprintf(stderr, "tvo-linerender: %s\n", error.c_str());
    return 1;
  }
  FILE* boxes = boxesPath.empty() ? stdout : std::fopen(boxesPath.c_str(), "w");
  if (!boxes) {
    std::fprintf(stderr, "tvo-linerender: cannot create %s\n", boxesPath.c_str());
    return 1;
  }
  std::fprintf(boxes, "# %dx%d %d dpi baseline %d; index code char left bottom right top\n", image.width,
               image.height, image.resolution, image.baseline);
  for (const linerender::SCharBox& b : image.boxes) {
    std::fprintf(boxes, "%u U+%04X %s %d %d %d %d\n", b.index, static_cast<unsigned>(b.code),
                 linerender::EncodeUtf8(b.code).c_str(), b.left, b.bottom, b.right, b.top);
  }
  const bool written = boxes == stdout ? std::fflush(stdout) == 0 : std::fclose(boxes) == 0;
  if (!written) {
    std::fprintf(stderr, "tvo-linerender: cannot write the boxes\n");
    return 1;
  }
  return 0;
}
