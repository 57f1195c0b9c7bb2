#pragma once

// Renders one line of text with a font file into a 1-bit line image with the
// ground-truth box of every inked character, optionally degraded the way
// printed and scanned text degrades. Used to make test input for the scanner
// half and training data for the recognizers.

#include "testsupport/linerender/line_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace linerender {

struct SRenderOptions {
  int32_t pixelSize = 32;       // em size in pixels
  int32_t resolution = 300;     // dots per inch recorded in the image
  int32_t margin = -1;          // paper around the line, pixels; -1: pixelSize / 4
  int32_t tracking = 0;         // pixels added between glyphs; negative makes glyphs touch
  std::u32string above;         // partial neighbouring line above (empty: none)
  std::u32string below;         // partial neighbouring line below (empty: none)
  int32_t neighbourExtent = -1; // pixels shown of each neighbouring line; -1: half a line height
  double lineSpacing = 1;       // distance of the neighbouring lines' base lines, in line heights
  double rotation = 0;          // degrees, counter-clockwise
  double blur = 0;              // Gaussian blur, sigma in pixels
  double noise = 0;             // Gaussian noise on the ink coverage (0 paper to 1 ink), sigma
  int32_t erosion = 0;          // > 0 thins strokes by that many pixels, < 0 thickens them
  double breakRate = 0;         // chance that a glyph gets a gap cut through it
  int32_t breakWidth = 1;       // width of such a gap, pixels
  double threshold = 0.5;       // coverage at or above which a pixel is ink
  uint32_t seed = 1;            // noise and breaks are reproducible for a seed
  // Marks that are not text of the scanned line, as a pen's camera sees them
  // beside it; none of them gets a box. Placed from the seed.
  int32_t specks = 0;           // small dots (1 to 3 pixels) in the paper
  bool rule = false;            // a long horizontal rule under the line
  int32_t bars = 0;             // vertical bars taller than the line, near its ends
  bool borderPieces = false;    // pieces of glyphs cut off at the left and right border
  // A vertical column, top to bottom, with the font's vertical forms (its
  // "vert" substitutions): one em a character, glyphs centred across the
  // column. No neighbouring lines.
  bool vertical = false;
  // The finished image turned by a quarter: 1 counter-clockwise (a column's
  // first character at the left), 3 clockwise (at the right), 0 not.
  int32_t turn = 0;
};

class CLineRenderer {
 public:
  CLineRenderer();
  ~CLineRenderer();
  CLineRenderer(const CLineRenderer&) = delete;
  CLineRenderer& operator=(const CLineRenderer&) = delete;

  // Loads face faceIndex of a font file (.ttf, .otf, .ttc).
  bool Open(const std::string& fontPath, int32_t faceIndex, std::string* error);
  bool HasGlyph(char32_t code) const;
  std::string FamilyName() const;

  // Renders text (and the neighbouring lines). A character the font has no
  // glyph for is an error, never a blank. Line breaks are not allowed.
  bool Render(std::u32string_view text, const SRenderOptions& options, SLineImage* out,
              std::string* error) const;

 private:
  bool RenderVertical(std::u32string_view text, const SRenderOptions& options, SLineImage* out,
                      std::string* error) const;

  struct SImpl;
  std::unique_ptr<SImpl> impl_;
};

}  // namespace linerender
