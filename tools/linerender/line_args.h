#pragma once

// The command-line pieces the line and pen tools share: the options that
// render a line of text, declared on a tool's parser, and files read and
// written through the tools' file helpers ("-" for the standard streams,
// output replaced atomically, errors naming the file and the cause).

#include "testsupport/linerender/line_image.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/common/args.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linerender {

// What the render options hold while the parser fills them. Set the
// defaults (pixelSize, resolution) before declaring: the help shows them.
struct SRenderArgs {
  std::string font;
  int64_t face = 0;
  int64_t pixelSize = 32;
  int64_t resolution = 300;
  SRenderOptions options;

  // The options with the whole numbers copied in.
  SRenderOptions Options() const;
};

// Declares --font, --face, --size, --dpi, --above, --below, --line-spacing,
// --rotate, --blur and --noise. minResolution is 0 where 0 stands for a
// default the tool picks later (dpiHelp says which).
void DeclareRenderOptions(ToolArgs::CParser& args, SRenderArgs* out, int64_t minResolution,
                          const std::string& dpiHelp);

// An option whose default is a rule rather than a number ("a quarter of the
// em size"): *out keeps the caller's stand-in value unless the option is
// given; the help shows rule as the default.
void IntegerWithRule(ToolArgs::CParser& args, const std::string& name, const std::string& valueName, int32_t* out,
                     int32_t min, int32_t max, const std::string& help, const std::string& rule);
void DecimalWithRule(ToolArgs::CParser& args, const std::string& name, const std::string& valueName, double* out,
                     double min, double max, const std::string& help, const std::string& rule);

// Renders text (UTF-8) with the font; error says what went wrong.
bool RenderText(const SRenderArgs& args, const std::string& text, SLineImage* image, std::string* error);

bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// A 1-bit BMP file; "path: reason" when it cannot be read or is not one.
bool ReadLineImage(const std::string& path, SLineImage* image, std::string* error);

}  // namespace linerender
