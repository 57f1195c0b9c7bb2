// lumenta-help: writes the scanner's help document, a short PDF that names
// each button of the tool window and what it does, in one interface
// language. The build makes it beside lumenta's resources.

#include "scanner/core/ui_lang.h"
#include "tools/common/args.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-lumenta-help";

// Cairo calls this with each piece of the PDF it produces; closure is the string that collects
// them, so the whole document is built in memory before any file is touched.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  int64_t language = Lumenta::kUILangEnglish;
  ToolArgs::CParser args(kProgram,
                         "Writes the help document of the scanner application lumenta: one A4 page naming the tool "
                         "window's buttons and what each does, in the texts of one interface language.");
  args.Text("out", 'o', "FILE.pdf", &out, "the PDF file written (required; replaced whole)");
  args.Integer("lang", 'l', "N", &language, 1, 9,
               "the interface language: 1 Simplified Chinese, 2 Traditional Chinese, 3 English, 4 French, 5 German, "
               "6 Italian, 7 Spanish, 8 Japanese, 9 Korean");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (out.empty()) return args.UsageError("--out is required");

  // Reads language when called, so it is used after Parse has filled it in; the parser's range 1
  // to 9 keeps the cast exact. An id without a text gives an empty string.
  const auto text = [&](int32_t id) {
    return Lumenta::CMacUILang::GetUIString(static_cast<int32_t>(language), id).value_or("");
  };
  // The buttons' help tags, in the window's order.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {text(1), text(63)}, {text(11), ""},       {text(50), text(51)}, {text(4), ""},
      {text(52), ""},      {text(10), ""},       {text(61), ""},
  };
  std::string pdf;
  // The size is in points, 1/72 inch: 595 by 842 is A4 upright. The stream keeps a pointer to pdf,
  // which must therefore outlive the surface.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &pdf, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 20);
  cairo_move_to(cr, 56, 80);
  cairo_show_text(cr, (text(2) + " - " + text(61)).c_str());
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  double y = 120;
  for (const auto& [name, detail] : entries) {
    // y is the base line of the text and grows down the page: the seven entries stand at 120, 142
    // and so on to 252.
    cairo_move_to(cr, 56, y);
    cairo_show_text(cr, detail.empty() ? name.c_str() : (name + ": " + detail).c_str());
    y += 22;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out what cairo still holds back, so pdf is complete only after this call. The
  // status is read next, while the surface still exists, and so covers that last writing too.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // The fonts cairo and fontconfig hold until told to let go.
  cairo_debug_reset_static_data();
  // Comes after cairo has dropped its cached fonts, which may still hold fontconfig objects.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) return ToolArgs::Fail(kProgram, out + ": " + cairo_status_to_string(status));
  std::string error;
  // Reached only with a complete PDF, so a drawing error leaves an existing output file as it was.
  if (!ToolArgs::WriteOutput(out, pdf, error)) return ToolArgs::Fail(kProgram, error);
  return ToolArgs::kExitOk;
}
