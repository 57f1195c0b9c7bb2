/*
 * Ties command-line options to the settings of the line renderer, renders text with them and moves
 * images between memory and files. The parser is given pointers into the caller's SRenderArgs,
 * which must therefore stay in place until parsing is done; only then does RenderText take the
 * finished options from it. Functions that can fail return false and leave the reason in the
 * caller's error string, and their steps run in order up to the first failure.
 */
#include "tools/linerender/line_args.h"

#include "tools/linerender/number_args.h"

#include <cstdio>

namespace linerender {

// Works on a copy, so the stored options stay as parsed. The declared ranges, at most 1000 and
// 100000, fit 32 bits. The face is not part of the result: RenderText passes it to Open.
SRenderOptions SRenderArgs::Options() const {
  SRenderOptions o = options;
  o.pixelSize = static_cast<int32_t>(pixelSize);
  o.resolution = static_cast<int32_t>(resolution);
  return o;
}

void DeclareRenderOptions(ToolArgs::CParser& args, SRenderArgs* out, int64_t minResolution,
                          const std::string& dpiHelp) {
  args.Text("font", 0, "FILE", &out->font, "the font file (.ttf, .otf, .ttc) the line is drawn with");
  args.Integer("face", 0, "N", &out->face, 0, 65535, "the face of a font collection, counted from 0");
  args.Integer("size", 0, "PX", &out->pixelSize, 4, 1000, "the em size, in pixels");
  args.Integer("dpi", 0, "N", &out->resolution, minResolution, 100000,
               "the resolution recorded in the image, dots per inch" + dpiHelp);
  // Makes a handler for one neighbouring line. It captures the target pointer by value, because
  // the parser calls it after this function has returned. An empty answer accepts the value, other
  // text is the reason for refusing it.
  auto neighbour = [](std::u32string* line) {
    return [line](const std::string& value) { return DecodeUtf8(value, line) ? "" : "is not valid UTF-8"; };
  };
  args.Custom("above", 0, "TEXT", neighbour(&out->options.above),
              "a neighbouring line above, of which part shows at the top of the image", "none");
  args.Custom("below", 0, "TEXT", neighbour(&out->options.below),
              "a neighbouring line below, of which part shows at the bottom", "none");
  args.Decimal("line-spacing", 0, "F", &out->options.lineSpacing, 0.5, 4,
               "the distance of the neighbouring lines' base lines from the line's, in line heights");
  args.Decimal("rotate", 0, "DEG", &out->options.rotation, -90, 90, "turns the line, degrees counter-clockwise");
  args.Decimal("blur", 0, "SIGMA", &out->options.blur, 0, 50, "a Gaussian blur, its sigma in pixels");
  args.Decimal("noise", 0, "SIGMA", &out->options.noise, 0, 10,
               "Gaussian noise added to each pixel's ink coverage before the threshold; its sigma as a "
               "fraction of full ink (coverage runs from 0, paper, to 1, ink; 0.1 is light noise)");
  IntegerWithRule(args, "margin", "PX", &out->options.margin, 0, 10000, "paper around the line, in pixels",
                  "a quarter of the em size");
}

void IntegerWithRule(ToolArgs::CParser& args, const std::string& name, const std::string& valueName, int32_t* out,
                     int32_t min, int32_t max, const std::string& help, const std::string& rule) {
  const std::string range = "is outside " + std::to_string(min) + ".." + std::to_string(max);
  // Everything is captured by copy, since the parameters and range are gone when the parser runs
  // the handler. The number is parsed into a local, so a refused value leaves *out alone. For a
  // margin of 0..10000, "12px" is not a whole number and "10001" is outside the range.
  args.Custom(name, 0, valueName, [=](const std::string& value) -> std::string {
    int32_t v = 0;
    if (!ParseInt32(value.c_str(), &v)) return "is not a whole number";
    if (v < min || v > max) return range;
    *out = v;
    return "";
  }, help, rule);
}

void DecimalWithRule(ToolArgs::CParser& args, const std::string& name, const std::string& valueName, double* out,
                     double min, double max, const std::string& help, const std::string& rule) {
  // Capturing by copy puts the whole array into the handler, not a pointer to it. %g writes at
  // most 13 characters for each bound, so 96 bytes are ample.
  char range[96];
  std::snprintf(range, sizeof range, "is outside %g..%g", min, max);
  args.Custom(name, 0, valueName, [=](const std::string& value) -> std::string {
    double v = 0;
    // strtod accepts "nan", which is the one value that differs from itself.
    if (!ParseDouble(value.c_str(), &v) || !(v == v)) return "is not a number";
    if (!(v >= min && v <= max)) return range;
    *out = v;
    return "";
  }, help, rule);
}

bool RenderText(const SRenderArgs& args, const std::string& text, SLineImage* image, std::string* error) {
  std::u32string codes;
  if (!DecodeUtf8(text, &codes)) {
    *error = "the text is not valid UTF-8";
    return false;
  }
  // FreeType says only that it cannot open a face; the file helpers say why
  // (missing, a folder, not readable).
  std::string fontBytes;
  // The bytes are read only for the error message; Open gets the path.
  if (!ToolArgs::ReadInput(args.font, fontBytes, *error)) return false;
  CLineRenderer renderer;
  // Render runs only once Open has succeeded, and whichever of them fails leaves its reason in
  // error.
  return renderer.Open(args.font, static_cast<int32_t>(args.face), error) &&
         renderer.Render(codes, args.Options(), image, error);
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::string text;
  if (!ToolArgs::ReadInput(path, text, *error)) return false;
  // Converting to uint8_t wraps modulo 256, so a byte held as the char -1 becomes 255 and binary
  // content survives.
  bytes->assign(text.begin(), text.end());
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return ToolArgs::WriteOutput(path, std::string(bytes.begin(), bytes.end()), *error);
}

bool ReadLineImage(const std::string& path, SLineImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes, error)) return false;
  // The decoder gets only bytes and cannot name the file, so the name is put in front here. Errors
  // from ReadBytes are passed on as they are, because the file helper already names the file.
  if (!DecodeBmp(bytes.data(), bytes.size(), image, error)) {
    *error = (path == "-" ? std::string("standard input") : path) + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace linerender
