// linerender: renders one line of text into a 1-bit BMP and writes the
// ground-truth character boxes.

#include "testsupport/linerender/line_renderer.h"
#include "tools/common/args.h"
#include "tools/linerender/line_args.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-linerender";

}  // namespace

int main(int argc, char** argv) {
  linerender::SRenderArgs render;
  // An alias into render: options bound through it reach RenderText together with those that
  // DeclareRenderOptions binds.
  linerender::SRenderOptions& options = render.options;
  std::string outPath, boxesPath, text, greyPath, colourPath, paperName = "light", turnName = "none";
  // The parser stores whole numbers as int64_t, so these hold the values until they are narrowed
  // after parsing. The starting values are the defaults.
  int64_t tracking = 0, erosion = 0, breakWidth = 1, seed = 1, specks = 0, bars = 0;

  ToolArgs::CParser args(kProgram,
                         "Renders TEXT (UTF-8) with a font into a 1-bit bottom-up BMP and writes the box of every "
                         "inked character.");
  // A minimum of 1 refuses a resolution of 0, as no default is picked later here that 0 could
  // stand for.
  linerender::DeclareRenderOptions(args, &render, 1, "");
  args.Integer("tracking", 0, "PX", &tracking, -1000, 1000,
               "pixels added between glyphs; a negative value makes them touch");
  linerender::IntegerWithRule(args, "neighbour-extent", "PX", &options.neighbourExtent, 0, 10000,
                              "how much of each neighbouring line shows, in pixels", "half a line height");
  args.Integer("erode", 0, "N", &erosion, -20, 20, "thins strokes by N pixels; a negative N thickens them");
  args.Decimal("break-rate", 0, "P", &options.breakRate, 0, 1, "the chance that a glyph gets a gap cut through it");
  args.Integer("break-width", 0, "PX", &breakWidth, 1, 100, "the width of such a gap, in pixels");
  args.Decimal("threshold", 0, "T", &options.threshold, 0, 1,
               "the ink coverage (0 paper to 1 ink) at or above which a pixel is ink");
  // The upper limit is the largest uint32_t, so the later cast to the option's type loses nothing.
  args.Integer("seed", 0, "N", &seed, 0, UINT32_MAX, "the seed of the noise, the breaks and the marks");
  args.Integer("specks", 0, "N", &specks, 0, 10000, "small dots (1 to 3 pixels) in the paper, not text of the line");
  args.Flag("rule", 0, &options.rule, "draws a long horizontal rule under the line");
  args.Integer("bars", 0, "N", &bars, 0, 2, "vertical bars taller than the line near its ends (0, 1 or 2)");
  args.Flag("border-pieces", 0, &options.borderPieces, "adds pieces of glyphs cut off at the left and right border");
  args.Flag("vertical", 0, &options.vertical,
            "draws a vertical column, top to bottom, with the font's vertical forms (no --above or --below)");
  args.Choice("turn", 0, {"none", "ccw", "cw"}, &turnName,
              "turns the finished image by a quarter: ccw counter-clockwise (a column's first character at the "
              "left, as the recognizers' orientation 1), cw clockwise (at the right, orientation 3)");
  args.Text("out", 'o', "FILE.bmp", &outPath, "where the 1-bit BMP goes (required; - writes standard output)");
  args.Text("boxes", 0, "FILE", &boxesPath,
            "where the character boxes go: a header line, then one inked character a line: index, code, "
            "character, left, bottom, right, top (rows counted bottom-up, both ends inclusive)",
            "standard output");
  args.Text("grey", 0, "FILE.bmp", &greyPath, "also writes the line as an 8-bit grey BMP", "none");
  args.Text("colour", 0, "FILE.bmp", &colourPath, "also writes the line as a 24-bit colour BMP", "none");
  args.Choice("paper", 0, {"light", "dark", "tinted"}, &paperName, "the paper and ink of the grey and colour BMPs");
  args.Positional("TEXT", &text, "the line to render, UTF-8, without line breaks");
  args.Epilog("--font and --out are required.");
  // A status from Parse means that the program ends here. The checks below need the parsed values
  // and cover what single declarations cannot express.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // The declared range includes 0, but a pixel is ink at or above the threshold, so at 0 even
  // blank paper would turn to ink. The negated form refuses a NaN as well.
  if (!(options.threshold > 0)) return args.UsageError("--threshold must be above 0");
  if (render.font.empty()) return args.UsageError("--font is required");
  if (outPath.empty()) return args.UsageError("--out is required");
  // An empty boxesPath also means standard output, where the text of the boxes would run into the
  // bytes of the image.
  if (outPath == "-" && (boxesPath.empty() || boxesPath == "-"))
    return args.UsageError("--out - needs --boxes FILE: the boxes go to standard output otherwise");
  // The ranges declared above fit the narrower types, so none of these casts changes a value. They
  // have to come before RenderText, which reads the options.
  options.tracking = static_cast<int32_t>(tracking);
  options.erosion = static_cast<int32_t>(erosion);
  options.breakWidth = static_cast<int32_t>(breakWidth);
  options.seed = static_cast<uint32_t>(seed);
  options.specks = static_cast<int32_t>(specks);
  options.bars = static_cast<int32_t>(bars);
  // The numbers are the orientations named in the help: ccw gives 1, cw gives 3, and none gives 0.
  options.turn = turnName == "ccw" ? 1 : turnName == "cw" ? 3 : 0;
  linerender::EPaper paper = linerender::EPaper::kLight;
  // The result is not checked, because the choice list above already limits the names.
  linerender::ParsePaper(paperName, &paper);

  std::string error;
  linerender::SLineImage image;
  // The chain stops at the first failure, with its reason in error. Nothing is written unless
  // rendering succeeds, but files written before a later failure stay. The grey and colour images
  // are made from the same rendered line, and only when their paths are given.
  if (!linerender::RenderText(render, text, &image, &error) ||
      !linerender::WriteBytes(outPath, linerender::EncodeBmp(image), &error) ||
      (!greyPath.empty() && !linerender::WriteBytes(greyPath, linerender::EncodeGreyBmp(image, paper), &error)) ||
      (!colourPath.empty() &&
       !linerender::WriteBytes(colourPath, linerender::EncodeColourBmp(image, paper), &error))) {
    return ToolArgs::Fail(kProgram, error);
  }
  // Shared by the header and the box lines. With every number at its full eleven characters the
  // header takes about 100 bytes, and a box line less.
  char line[160];
  std::snprintf(line, sizeof line, "# %dx%d %d dpi baseline %d; index code char left bottom right top\n", image.width,
                image.height, image.resolution, image.baseline);
  std::string boxes = line;
  for (const linerender::SCharBox& b : image.boxes) {
    // The code is padded to at least four digits: A appears as U+0041, while a code above U+FFFF
    // takes five or six. The string from EncodeUtf8 lives until the end of the statement, so its
    // c_str() stays valid during the call.
    std::snprintf(line, sizeof line, "%u U+%04X %s %d %d %d %d\n", b.index, static_cast<unsigned>(b.code),
                  linerender::EncodeUtf8(b.code).c_str(), b.left, b.bottom, b.right, b.top);
    boxes += line;
  }
  // The boxes are collected first and written in one go, after the images. If this fails, the
  // images remain although the exit status reports a failure.
  if (!ToolArgs::WriteOutput(boxesPath.empty() ? "-" : boxesPath, boxes, error))
    return ToolArgs::Fail(kProgram, error);
  return ToolArgs::kExitOk;
}
