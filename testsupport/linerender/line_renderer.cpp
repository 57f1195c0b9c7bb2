/*
 * Turns text into a line image in stages that hand on a float coverage canvas and a list of ink
 * boxes. Render sets the glyph size, lays out the text (through HarfBuzz for columns), draws the
 * glyphs and any extra marks, and passes the result to Finish, which degrades it, thresholds it
 * and converts it to a bottom-up image. Up to that conversion rows count from the top. The stages
 * share one FreeType face with its current size and single glyph slot, so although Render is
 * const, calls on one renderer must not overlap.
 */
#include "testsupport/linerender/line_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace linerender {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Pads to at least four hex digits: 0x41 gives U+0041, 0x1F600 gives U+1F600. Eight digits, the
// most a 32-bit value needs, still fit the buffer.
std::string CodeName(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// Coverage canvas, rows top-down while rendering: 0 paper, 1 ink.
struct SCanvas {
  int32_t width = 0;
  int32_t height = 0;
  // Row by row, indexed y * width + x. Noise can push values below 0 or above 1, so readers must
  // not assume the range after that step.
  std::vector<float> cover;

  void Reset(int32_t w, int32_t h) {
    width = w;
    height = h;
    cover.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  }
  // Reads outside the canvas count as paper, which lets Blur and Rotate sample past the edges
  // without checks of their own.
  float At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return cover[static_cast<size_t>(y) * width + x];
  }
  // Has no bounds check; callers clip their coordinates first.
  float& Ref(int32_t x, int32_t y) { return cover[static_cast<size_t>(y) * width + x]; }
};

// A box in top-down canvas pixels, inclusive.
struct SBoxTD {
  char32_t code;
  uint32_t index;
  // Because both ends belong to the box, a size is right - left + 1 and the outer edge lies at
  // right + 1.
  int32_t left, top, right, bottom;
};

// Positions are relative to the origin that Draw adds. Horizontal layout leaves penY and cellWidth
// at 0, vertical layout leaves penX at 0.
struct SPlaced {
  FT_UInt glyph;
  char32_t code;
  uint32_t index;
  int32_t penX;  // whole pixels from the line's start
  int32_t penY = 0;       // whole pixels down from the first cell (vertical lines)
  int32_t cellWidth = 0;  // > 0: centred across a column this wide
};

}  // namespace

struct CLineRenderer::SImpl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  // The face goes first: closing the library also destroys the faces it still holds. The null
  // checks cover an Open that failed halfway.
  ~SImpl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Places the glyphs of one line; returns its advance width in pixels.
  bool Layout(std::u32string_view text, int32_t tracking, std::vector<SPlaced>* placed, int32_t* width,
              std::string* error) const {
    placed->clear();
    // 26.6 fixed point means 64 units to the pixel. The pen keeps the fraction from glyph to glyph
    // and only the stored positions are rounded, so rounding errors do not add up along the line.
    FT_Pos pen = 0;  // 26.6
    // 0 stands for no glyph yet, so the first one gets no kerning.
    FT_UInt previous = 0;
    const bool kerning = FT_HAS_KERNING(face);
    for (uint32_t i = 0; i < text.size(); ++i) {
      const char32_t code = text[i];
      if (code < 0x20 || code == 0x7F) return Fail(error, "control character " + CodeName(code) + " in the text");
      const FT_UInt glyph = FT_Get_Char_Index(face, code);
      // FreeType returns index 0 for a character the font does not map; drawing it would show the
      // font's placeholder shape.
      if (glyph == 0) {
        return Fail(error, std::string("the font ") + FamilyNameOf() + " has no glyph for " + CodeName(code));
      }
      if (kerning && previous != 0) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
      }
      // Loaded here for its advance alone. Draw uses the same load flags, so the spacing belongs
      // to the same hinted outlines that are drawn.
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) {
        return Fail(error, "cannot load the glyph for " + CodeName(code));
      }
      // Adding 32 rounds to the nearest pixel: a pen of 100 units, about 1.56 pixels, gives 132 >>
      // 6 = 2.
      placed->push_back({glyph, code, i, static_cast<int32_t>((pen + 32) >> 6)});
      // Tracking follows the last glyph too and so counts in the width: two 10-pixel advances with
      // tracking 2 give 24. The width is rounded up, and strong negative tracking cannot take it
      // below 0.
      pen += face->glyph->advance.x + static_cast<FT_Pos>(tracking) * 64;
      previous = glyph;
    }
    *width = static_cast<int32_t>(std::max<FT_Pos>(0, (pen + 63) >> 6));
    return true;
  }

  // Places the glyphs of a vertical column through the font's vertical
  // forms, one em (plus tracking) a cell; returns the column's height.
  bool LayoutVertical(std::u32string_view text, int32_t em, int32_t tracking, std::vector<SPlaced>* placed,
                      int32_t* height, std::string* error) const {
    placed->clear();
    // The whole text is checked before any HarfBuzz object exists, so these early returns have
    // nothing to release.
    for (char32_t code : text) {
      if (code < 0x20 || code == 0x7F) return Fail(error, "control character " + CodeName(code) + " in the text");
      if (FT_Get_Char_Index(face, code) == 0)
        return Fail(error, std::string("the font ") + FamilyNameOf() + " has no glyph for " + CodeName(code));
    }
    // Holds its own reference to the face, given back by hb_font_destroy below.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    // Fills in script and language from the text; the direction is then fixed as top to bottom
    // whatever the script suggests.
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    const hb_feature_t vert = {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(font, buffer, &vert, 1);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    for (unsigned int i = 0; i < count; ++i) {
      // After shaping, a cluster is the index of the source character in text, which ties each
      // glyph back to its character even if shaping changes the number of glyphs.
      const uint32_t index = infos[i].cluster;
      const char32_t code = index < text.size() ? text[index] : 0;
      // HarfBuzz's own advances are ignored: glyph i starts at i * (em + tracking). With em 32 and
      // tracking 2 the cells start at 0, 34 and 68, and three cells are 3 * 34 - 2 = 100 high, as
      // the last has no tracking after it.
      placed->push_back({infos[i].codepoint, code, index, 0, static_cast<int32_t>(i) * (em + tracking), em});
    }
    // The glyph infos belong to the buffer, so it may go only once the loop has read them.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    *height = std::max(0, static_cast<int32_t>(count) * (em + tracking) - tracking);
    return true;
  }

  // The part of the em above the base line: the typographic ascender's
  // share of the typographic extent, or the face's own.
  int32_t EmAscent(int32_t em) const {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Descenders are negative in font files; the sign is turned so that both parts are positive.
    // They are in font units, which cancel out in the ratio.
    double above = face->ascender, below = -face->descender;
    if (os2 != nullptr && os2->sTypoAscender > 0 && os2->sTypoAscender - os2->sTypoDescender > 0)
      above = os2->sTypoAscender, below = -os2->sTypoDescender;
    // With an ascender of 880 and a descender of -120, an em of 32 gives 32 * 880 / 1000 = 28.16,
    // so 28. The lower bound of 1 prevents a division by zero.
    return static_cast<int32_t>(std::lround(em * above / std::max(1.0, above + below)));
  }

  // Draws placed glyphs with their base line at baseY; collects ink boxes when asked.
  bool Draw(const std::vector<SPlaced>& placed, int32_t originX, int32_t baseY, float threshold, SCanvas* canvas,
            std::vector<SBoxTD>* boxes, std::string* error) const {
    for (const SPlaced& p : placed) {
      // Each load replaces the face's single glyph slot, so bitmap and metrics must be used before
      // the next round. The pixel size must still be the one used for layout.
      if (FT_Load_Glyph(face, p.glyph, FT_LOAD_DEFAULT) != 0 ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return Fail(error, "cannot render the glyph for " + CodeName(p.code));
      }
      const FT_Bitmap& bm = face->glyph->bitmap;
      // Centres the advance, not the ink: a 20-pixel advance in a 32-pixel cell moves right by 6.
      const int32_t centring =
          p.cellWidth > 0 ? (p.cellWidth - static_cast<int32_t>((face->glyph->advance.x + 32) >> 6)) / 2 : 0;
      const int32_t x0 = originX + p.penX + centring + face->glyph->bitmap_left;
      // bitmap_top counts upwards from the base line, hence the minus. With baseY 40 and
      // bitmap_top 24 the first row is 16, and a 24-row glyph ends at row 39: baseY is the first
      // row below the base line.
      const int32_t y0 = baseY + p.penY - face->glyph->bitmap_top;
      // Two boxes are gathered at once, one over pixels that reach the threshold and one over
      // fainter ones. The extreme start values let the first pixel set all four sides, and an
      // untouched left side marks an empty box.
      int32_t strong[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};  // l, t, r, b
      int32_t weak[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
      for (uint32_t r = 0; r < bm.rows; ++r) {
        // The cast keeps the product signed, since a pitch can be negative.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (uint32_t c = 0; c < bm.width; ++c) {
          float v;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit a pixel, the leftmost in the highest bit.
            v = (row[c / 8] & (0x80 >> (c % 8))) ? 1.0f : 0.0f;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            v = static_cast<float>(row[c]) / static_cast<float>(bm.num_grays > 1 ? bm.num_grays - 1 : 255);
          } else {
            return Fail(error, "unsupported glyph bitmap for " + CodeName(p.code));
          }
          if (v <= 0.0f) continue;
          const int32_t x = x0 + static_cast<int32_t>(c);
          const int32_t y = y0 + static_cast<int32_t>(r);
          // Cuts off what lies outside the canvas, which is how neighbouring lines come to show
          // only partly. Boxes cover just the part that remains.
          if (x < 0 || y < 0 || x >= canvas->width || y >= canvas->height) continue;
          float& cell = canvas->Ref(x, y);
          // Where glyphs overlap the darker value wins, so a faint edge cannot lighten ink already
          // drawn and coverage stays at most 1.
          cell = std::max(cell, v);
          int32_t* box = v >= threshold ? strong : weak;
          box[0] = std::min(box[0], x);
          box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x);
          box[3] = std::max(box[3], y);
        }
      }
      if (!boxes) continue;
      // The faint box serves only a glyph with no pixel at the threshold, such as a hairline at a
      // tiny size; otherwise soft edges would make boxes wider than the ink.
      const int32_t* box = strong[0] != INT32_MAX ? strong : weak;
      if (box[0] == INT32_MAX) continue;  // a glyph without ink, such as a space
      boxes->push_back({p.code, p.index, box[0], box[1], box[2], box[3]});
    }
    return true;
  }

  const char* FamilyNameOf() const { return face && face->family_name ? face->family_name : "(unnamed)"; }
};

CLineRenderer::CLineRenderer() : impl_(std::make_unique<SImpl>()) {}
CLineRenderer::~CLineRenderer() = default;

// Builds the new state aside and swaps it in at the end, so a failed Open leaves the previously
// opened font in use.
bool CLineRenderer::Open(const std::string& fontPath, int32_t faceIndex, std::string* error) {
  auto impl = std::make_unique<SImpl>();
  if (FT_Init_FreeType(&impl->library) != 0) return Fail(error, "cannot start FreeType");
  // FreeType treats a negative face index as a query rather than a face to load, so it is refused
  // before the call.
  if (faceIndex < 0 || FT_New_Face(impl->library, fontPath.c_str(), faceIndex, &impl->face) != 0) {
    return Fail(error, "cannot open face " + std::to_string(faceIndex) + " of the font " + fontPath);
  }
  // Render asks for arbitrary pixel sizes, which a font of fixed bitmaps cannot supply.
  if (!FT_IS_SCALABLE(impl->face)) return Fail(error, "the font " + fontPath + " is not scalable");
  impl_ = std::move(impl);
  return true;
}

// False for any character while no font is open.
bool CLineRenderer::HasGlyph(char32_t code) const {
  return impl_->face && FT_Get_Char_Index(impl_->face, code) != 0;
}

std::string CLineRenderer::FamilyName() const { return impl_->FamilyNameOf(); }

namespace {

bool CheckOptions(const SRenderOptions& o, std::string* error) {
  if (o.pixelSize < 4 || o.pixelSize > 1000) return Fail(error, "pixel size must be 4 to 1000");
  if (o.resolution < 1 || o.resolution > 100000) return Fail(error, "resolution must be 1 to 100000 dpi");
  // -1 is let through because it selects the default margin; the neighbour extent below works the
  // same way.
  if (o.margin < -1 || o.margin > 10000) return Fail(error, "margin must be 0 to 10000 pixels");
  if (o.neighbourExtent < -1 || o.neighbourExtent > 10000) return Fail(error, "neighbour extent must be 0 to 10000");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // The other floating-point options are tested likewise.
  if (!(o.lineSpacing >= 0.5 && o.lineSpacing <= 4.0)) return Fail(error, "line spacing must be 0.5 to 4 line heights");
  if (o.tracking < -1000 || o.tracking > 1000) return Fail(error, "tracking must be -1000 to 1000 pixels");
  if (!(std::fabs(o.rotation) <= 90.0)) return Fail(error, "rotation must be -90 to 90 degrees");
  if (!(o.blur >= 0.0 && o.blur <= 50.0)) return Fail(error, "blur must be 0 to 50");
  if (!(o.noise >= 0.0 && o.noise <= 10.0)) return Fail(error, "noise must be 0 to 10");
  if (o.erosion < -20 || o.erosion > 20) return Fail(error, "erosion must be -20 to 20");
  if (!(o.breakRate >= 0.0 && o.breakRate <= 1.0)) return Fail(error, "break rate must be 0 to 1");
  if (o.breakWidth < 1 || o.breakWidth > 100) return Fail(error, "break width must be 1 to 100");
  if (!(o.threshold > 0.0 && o.threshold <= 1.0)) return Fail(error, "threshold must be above 0 and at most 1");
  if (o.specks < 0 || o.specks > 10000) return Fail(error, "specks must be 0 to 10000");
  if (o.bars < 0 || o.bars > 2) return Fail(error, "bars must be 0 to 2");
  if (o.turn != 0 && o.turn != 1 && o.turn != 3) return Fail(error, "turn must be 0, 1 (counter-clockwise) or 3 (clockwise)");
  return true;
}

// Both ends are included and the rectangle is clipped to the canvas, so callers may pass marks
// that stick out; one whose right lies before its left draws nothing.
void FillRect(SCanvas* canvas, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  for (int32_t y = std::max(top, 0); y <= std::min(bottom, canvas->height - 1); ++y)
    for (int32_t x = std::max(left, 0); x <= std::min(right, canvas->width - 1); ++x) canvas->Ref(x, y) = 1.0f;
}

// Draws the marks that are not text of the line: specks in the paper away
// from the glyphs, a rule under the line, bars beside its ends and pieces
// cut off at the left and right border.
void DrawExtras(const SRenderOptions& o, int32_t textLeft, int32_t textRight, int32_t lineTop, int32_t baseY,
                int32_t descender, int32_t lineHeight, const std::vector<SBoxTD>& boxes, SCanvas* canvas) {
  // Only the specks draw from this generator; the other marks follow from the geometry. The
  // constant gives it a different sequence from the noise and the breaks, which start from the
  // same seed.
  std::mt19937 random(o.seed ^ 0x5BD1E995u);
  const int32_t w = canvas->width, h = canvas->height;
  if (o.rule) {
    const int32_t thick = std::max(1, o.pixelSize / 16);
    // Two rows of paper between the rule and the lowest descenders, so that
    // the rule stays a mark of its own.
    const int32_t y = std::min(baseY + descender + 3, h - thick);
    // The cap on y keeps the rule's full thickness on the canvas when the margin is small, at the
    // price of moving it closer to the text.
    FillRect(canvas, textLeft, y, textRight, y + thick - 1);
  }
  if (o.bars > 0) {
    const int32_t thick = std::max(2, o.pixelSize / 10);
    const int32_t tall = std::min(h - 2, 2 * lineHeight);
    const int32_t top = std::max(1, (lineTop + baseY + descender) / 2 - tall / 2);
    // Leaves three columns of paper beside the text. At pixel size 32 and margin 8 the bar is 3
    // wide and fills columns 2 to 4, with 5 to 7 free. In a very narrow margin it shrinks to
    // column 0.
    FillRect(canvas, std::max(0, textLeft - thick - 3), top, std::max(0, textLeft - 4), top + tall - 1);
    if (o.bars > 1) FillRect(canvas, textRight + 4, top, textRight + thick + 3, top + tall - 1);
  }
  if (o.borderPieces) {
    // Just under half the margin, so paper stays between piece and text: a margin of 8 gives 3
    // columns.
    const int32_t piece = std::max(1, (textLeft - 1) / 2);
    FillRect(canvas, 0, lineTop + lineHeight / 4, piece - 1, baseY - 1);
    FillRect(canvas, w - piece, lineTop + lineHeight / 3, w - 1, baseY + descender / 2);
  }
  std::uniform_int_distribution<int32_t> anyX(0, std::max(0, w - 1)), anyY(0, std::max(0, h - 1));
  std::uniform_int_distribution<int32_t> size(1, 3);
  // The limit on tries ends the loop on a crowded canvas, which then gets fewer specks than asked
  // for.
  for (int32_t i = 0, tries = 0; i < o.specks && tries < 100 * o.specks; ++tries) {
    const int32_t x = anyX(random), y = anyY(random), s = size(random);
    bool clear = true;
    // Keeps paper around the text's boxes: a speck over columns 10 to 12 needs a box to start at
    // 16 or later or end at 7 or earlier, unless it clears the box vertically. Neighbouring lines,
    // rule and bars have no boxes here, so specks may touch them.
    for (const SBoxTD& b : boxes)
      if (x + s + 2 >= b.left && x - 2 <= b.right && y + s + 2 >= b.top && y - 2 <= b.bottom) clear = false;
    if (!clear) continue;
    FillRect(canvas, x, y, x + s - 1, y + s - 1);
    ++i;
  }
}

// Rotates counter-clockwise about the centre into a canvas big enough for all of it.
void Rotate(double degrees, SCanvas* canvas, std::vector<SBoxTD>* boxes, double* baseX, double* baseY) {
  const double a = degrees * kPi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double w = canvas->width, h = canvas->height;
  SCanvas out;
  // The small subtraction absorbs rounding in sine and cosine. At 90 degrees a 100 by 40 canvas
  // would otherwise come out a hair above 40 wide and be rounded up to 41.
  out.Reset(static_cast<int32_t>(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9)),
            static_cast<int32_t>(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9)));
  const double cx = w / 2, cy = h / 2, ox = out.width / 2.0, oy = out.height / 2.0;
  // Forward map in top-down coordinates: (dx, dy) -> (dx c + dy s, -dx s + dy c).
  auto forward = [&](double x, double y, double* fx, double* fy) {
    const double dx = x - cx, dy = y - cy;
    *fx = ox + dx * c + dy * s;
    *fy = oy - dx * s + dy * c;
  };
  for (int32_t y = 0; y < out.height; ++y) {
    for (int32_t x = 0; x < out.width; ++x) {
      const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
      // Works backwards from each output pixel to its source point, so the result has no holes.
      // Half a pixel is added to reach the pixel's centre and taken off again to return to index
      // coordinates.
      const double sx = cx + dx * c - dy * s - 0.5, sy = cy + dx * s + dy * c - 0.5;
      // floor, not a cast, keeps the weights right left of and above the canvas: -0.3 must give
      // cell -1 with weight 0.7, where a cast would give cell 0.
      const double fx = std::floor(sx), fy = std::floor(sy);
      const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
      const double tx = sx - fx, ty = sy - fy;
      const double v = (1 - tx) * (1 - ty) * canvas->At(ix, iy) + tx * (1 - ty) * canvas->At(ix + 1, iy) +
                       (1 - tx) * ty * canvas->At(ix, iy + 1) + tx * ty * canvas->At(ix + 1, iy + 1);
      out.Ref(x, y) = static_cast<float>(v);
    }
  }
  for (SBoxTD& b : *boxes) {
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    // Corners are taken at the outer edges, hence the + 1, and the result goes back to inclusive
    // pixels with ceil - 1. The new box encloses the tilted old box, so it can be looser than the
    // ink.
    const double xs[2] = {static_cast<double>(b.left), b.right + 1.0};
    const double ys[2] = {static_cast<double>(b.top), b.bottom + 1.0};
    for (double x : xs) {
      for (double y : ys) {
        double fx, fy;
        forward(x, y, &fx, &fy);
        minX = std::min(minX, fx), maxX = std::max(maxX, fx);
        minY = std::min(minY, fy), maxY = std::max(maxY, fy);
      }
    }
    b.left = std::clamp(static_cast<int32_t>(std::floor(minX)), 0, out.width - 1);
    b.top = std::clamp(static_cast<int32_t>(std::floor(minY)), 0, out.height - 1);
    b.right = std::clamp(static_cast<int32_t>(std::ceil(maxX)) - 1, 0, out.width - 1);
    b.bottom = std::clamp(static_cast<int32_t>(std::ceil(maxY)) - 1, 0, out.height - 1);
  }
  // The coordinates go in by value, so writing the results back over them is fine.
  forward(*baseX, *baseY, baseX, baseY);
  *canvas = std::move(out);
}

void Blur(double sigma, SCanvas* canvas) {
  // Three sigma on each side holds nearly the whole bell curve: sigma 1.5 gives radius 5 and 11
  // weights.
  const int32_t radius = static_cast<int32_t>(std::ceil(3 * sigma));
  if (radius < 1) return;
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  float sum = 0;
  for (int32_t i = -radius; i <= radius; ++i) {
    kernel[static_cast<size_t>(i + radius)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    sum += kernel[static_cast<size_t>(i + radius)];
  }
  // Weights that sum to 1 keep the inside of a large inked area at full coverage. Near the canvas
  // edge ink fades, as the outside counts as paper.
  for (float& k : kernel) k /= sum;
  SCanvas tmp;
  tmp.Reset(canvas->width, canvas->height);
  // A Gaussian separates into a horizontal and a vertical pass, costing two short sums a pixel
  // instead of a square one. The second pass reads only tmp, so it can overwrite the canvas.
  for (int32_t y = 0; y < canvas->height; ++y) {
    for (int32_t x = 0; x < canvas->width; ++x) {
      float v = 0;
      for (int32_t i = -radius; i <= radius; ++i) v += kernel[static_cast<size_t>(i + radius)] * canvas->At(x + i, y);
      tmp.Ref(x, y) = v;
    }
  }
  for (int32_t y = 0; y < canvas->height; ++y) {
    for (int32_t x = 0; x < canvas->width; ++x) {
      float v = 0;
      for (int32_t i = -radius; i <= radius; ++i) v += kernel[static_cast<size_t>(i + radius)] * tmp.At(x, y + i);
      canvas->Ref(x, y) = v;
    }
  }
}

// One step of 3x3 erosion (shrink ink) or dilation (grow ink) of a top-down mask.
void Morph(bool erode, int32_t w, int32_t h, std::vector<uint8_t>* ink) {
  // Results go to a second mask because each pixel needs its neighbours' old values. One erosion
  // step takes a pixel off each side, so a stroke 3 wide becomes 1 wide and one 2 wide vanishes.
  std::vector<uint8_t> out(ink->size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      bool all = true, any = false;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          // Outside counts as paper, so erosion also eats ink that touches the border.
          const bool v = nx >= 0 && ny >= 0 && nx < w && ny < h && (*ink)[static_cast<size_t>(ny) * w + nx];
          all = all && v;
          any = any || v;
        }
      }
      out[static_cast<size_t>(y) * w + x] = erode ? all : any;
    }
  }
  *ink = std::move(out);
}

// Turns an image by a quarter, counter-clockwise or clockwise, with its
// boxes and coverage.
void TurnQuarter(bool counterClockwise, SLineImage* image) {
  const int32_t w = image->width, h = image->height;
  SLineImage turned;
  turned.Reset(h, w, image->resolution);
  // (x, y), y bottom-up, in the old image to the new one.
  const auto map = [&](int32_t x, int32_t y, int32_t* nx, int32_t* ny) {
    if (counterClockwise) *nx = h - 1 - y, *ny = x;
    else *nx = y, *ny = w - 1 - x;
  };
  if (!image->coverage.empty()) turned.coverage.assign(image->coverage.size(), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t nx = 0, ny = 0;
      map(x, y, &nx, &ny);
      if (image->IsInk(x, y)) turned.SetInk(nx, ny, true);
      // The turned image is h wide, which is why its row step is h and the old one's is w.
      if (!image->coverage.empty())
        turned.coverage[static_cast<size_t>(ny) * h + nx] = image->coverage[static_cast<size_t>(y) * w + x];
    }
  // Turning changes which corner is which, so the sides are sorted again. Counter-clockwise with h
  // = 40, a box from (10, 5) to (20, 30) maps to (34, 10) and (9, 20), giving 9 to 34 across and
  // 10 to 20 up.
  for (const SCharBox& b : image->boxes) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    map(b.left, b.bottom, &x0, &y0);
    map(b.right, b.top, &x1, &y1);
    turned.boxes.push_back({b.code, b.index, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  }
  // Replaces the base line found before the turn. For a column, whose base line ran down its
  // middle, mid-height is where it now lies.
  turned.baseline = turned.height / 2;
  *image = std::move(turned);
}

// Rotation, blur, noise, thresholding, erosion and breaks of a drawn
// canvas, then the image with its boxes, turned by a quarter when asked.
void Finish(const SRenderOptions& o, SCanvas& canvas, std::vector<SBoxTD>& boxes, double baseX, double baseRow,
            SLineImage* out) {
  const float threshold = static_cast<float>(o.threshold);
  // Comes first because it moves boxes and base line along with the pixels. The later steps leave
  // the boxes alone, so these describe the ink as drawn, not as degraded.
  if (o.rotation != 0) Rotate(o.rotation, &canvas, &boxes, &baseX, &baseRow);
  if (o.blur > 0) Blur(o.blur, &canvas);
  if (o.noise > 0) {
    std::mt19937 random(o.seed);
    std::normal_distribution<float> normal(0.0f, static_cast<float>(o.noise));
    for (float& v : canvas.cover) v += normal(random);
  }

  const int32_t w = canvas.width, h = canvas.height;
  std::vector<uint8_t> ink(canvas.cover.size());
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = canvas.cover[i] >= threshold;
  // Runs before the breaks, so gaps keep their exact width and thickening cannot close them.
  for (int32_t i = 0; i < std::abs(o.erosion); ++i) Morph(o.erosion > 0, w, h, &ink);
  if (o.breakRate > 0) {
    std::mt19937 random(o.seed ^ 0x9E3779B9u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const SBoxTD& b : boxes) {
      if (unit(random) >= o.breakRate) continue;
      const bool across = unit(random) < 0.5;  // a gap across the glyph's width or its height
      // Places the gap's start between 30 and 70 percent of the box. In a box 20 rows high, 0.5
      // starts it at top + 10, and a break width of 3 clears rows top + 10 to top + 12, stopping
      // at the box's edge.
      const double where = 0.3 + 0.4 * unit(random);
      if (across) {
        const int32_t y = b.top + static_cast<int32_t>(where * (b.bottom - b.top + 1));
        for (int32_t yy = y; yy < y + o.breakWidth && yy <= b.bottom; ++yy)
          for (int32_t x = b.left; x <= b.right; ++x) ink[static_cast<size_t>(yy) * w + x] = 0;
      } else {
        const int32_t x = b.left + static_cast<int32_t>(where * (b.right - b.left + 1));
        for (int32_t xx = x; xx < x + o.breakWidth && xx <= b.right; ++xx)
          for (int32_t y = b.top; y <= b.bottom; ++y) ink[static_cast<size_t>(y) * w + xx] = 0;
      }
    }
  }

  SLineImage image;
  image.Reset(w, h, o.resolution);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The image counts rows from the bottom: with h = 40, canvas row 0 becomes row 39. Coverage,
      // base line and boxes below are flipped the same way.
      if (ink[static_cast<size_t>(y) * w + x]) image.SetInk(x, h - 1 - y, true);
    }
  }
  // Taken from the canvas, not the ink mask, so coverage shows blur and noise but neither erosion
  // nor breaks.
  image.coverage.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float v = std::clamp(canvas.cover[static_cast<size_t>(y) * w + x], 0.0f, 1.0f);
      image.coverage[static_cast<size_t>(h - 1 - y) * w + x] = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
  }
  // With baseY 30 the row passed in is 29.5, its floor 29, and for h = 40 the base line becomes
  // 10: the lowest row above it, with ten rows beneath.
  image.baseline = std::clamp(h - 1 - static_cast<int32_t>(std::floor(baseRow)), 0, std::max(0, h - 1));
  for (const SBoxTD& b : boxes) {
    image.boxes.push_back({b.code, b.index, b.left, h - 1 - b.bottom, b.right, h - 1 - b.top});
  }
  if (o.turn == 1 || o.turn == 3) TurnQuarter(o.turn == 1, &image);
  *out = std::move(image);
}

}  // namespace

// Every failure returns before Finish, the one step that writes out, so the caller's image is
// unchanged on an error.
bool CLineRenderer::Render(std::u32string_view text, const SRenderOptions& o, SLineImage* out,
                           std::string* error) const {
  if (!impl_->face) return Fail(error, "no font is open");
  if (!CheckOptions(o, error)) return false;
  // Must come before the metrics are read and glyphs loaded, since both depend on the size set on
  // the face.
  if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(o.pixelSize)) != 0) {
    return Fail(error, "the font cannot be set to " + std::to_string(o.pixelSize) + " pixels");
  }
  const FT_Size_Metrics& m = impl_->face->size->metrics;
  const int32_t ascender = static_cast<int32_t>((m.ascender + 63) >> 6);
  // FreeType gives the descender as a negative number. Rounding up after the sign change leaves
  // room for a partial row: -450 units give 513 >> 6 = 8 rows.
  const int32_t descender = static_cast<int32_t>((-m.descender + 63) >> 6);
  const int32_t lineHeight = std::max(static_cast<int32_t>((m.height + 63) >> 6), ascender + descender);
  const int32_t margin = o.margin >= 0 ? o.margin : o.pixelSize / 4;
  const int32_t extent = o.neighbourExtent >= 0 ? o.neighbourExtent : lineHeight / 2;

  std::vector<SPlaced> mainLine, aboveLine, belowLine;
  int32_t mainWidth = 0, unused = 0;
  // Branches off only now because RenderVertical relies on the face, option and size steps above
  // and repeats none of them.
  if (o.vertical) return RenderVertical(text, o, out, error);
  if (!impl_->Layout(text, o.tracking, &mainLine, &mainWidth, error)) return false;
  // Neighbouring lines pass the same character checks, so a missing glyph there fails the whole
  // call. An empty one simply places nothing.
  if (!impl_->Layout(o.above, o.tracking, &aboveLine, &unused, error)) return false;
  if (!impl_->Layout(o.below, o.tracking, &belowLine, &unused, error)) return false;

  const int32_t topExtra = o.above.empty() ? 0 : extent;
  const int32_t bottomExtra = o.below.empty() ? 0 : extent;
  SCanvas canvas;
  // With margin 8, ascender 30, descender 8 and 19 rows shown of a line above, the height is 19 +
  // 8 + 30 + 8 + 8 = 73 and the base line starts at row 57.
  canvas.Reset(mainWidth + 2 * margin, topExtra + margin + ascender + descender + margin + bottomExtra);
  const int32_t baseY = topExtra + margin + ascender;
  const float threshold = static_cast<float>(o.threshold);
  std::vector<SBoxTD> boxes;
  if (!impl_->Draw(mainLine, margin, baseY, threshold, &canvas, &boxes, error)) return false;
  const int32_t neighbourStep = static_cast<int32_t>(std::lround(lineHeight * o.lineSpacing));
  // Passing no box list keeps neighbouring lines out of the ground truth.
  if (!impl_->Draw(aboveLine, margin, baseY - neighbourStep, threshold, &canvas, nullptr, error)) return false;
  if (!impl_->Draw(belowLine, margin, baseY + neighbourStep, threshold, &canvas, nullptr, error)) return false;
  if (o.specks > 0 || o.rule || o.bars > 0 || o.borderPieces) {
    DrawExtras(o, margin, margin + mainWidth - 1, topExtra + margin, baseY, descender, lineHeight, boxes, &canvas);
  }

  double baseX = canvas.width / 2.0, baseRow = baseY - 0.5;  // centre of the lowest row above the base line
  Finish(o, canvas, boxes, baseX, baseRow, out);
  return true;
}

// Expects Render to have checked the options and set the size. Specks, rule, bars and border
// pieces are not drawn for a column.
bool CLineRenderer::RenderVertical(std::u32string_view text, const SRenderOptions& o, SLineImage* out,
                                   std::string* error) const {
  if (!o.above.empty() || !o.below.empty()) return Fail(error, "a vertical line has no neighbouring lines");
  const int32_t em = o.pixelSize;
  const int32_t margin = o.margin >= 0 ? o.margin : o.pixelSize / 4;
  std::vector<SPlaced> column;
  int32_t height = 0;
  if (!impl_->LayoutVertical(text, em, o.tracking, &column, &height, error)) return false;
  SCanvas canvas;
  canvas.Reset(em + 2 * margin, height + 2 * margin);
  std::vector<SBoxTD> boxes;
  // Puts the top of the first em cell at the margin; later cells follow through penY.
  const int32_t baseY = margin + impl_->EmAscent(em);
  if (!impl_->Draw(column, margin, baseY, static_cast<float>(o.threshold), &canvas, &boxes, error)) return false;
  // The base line of a column runs down its middle.
  Finish(o, canvas, boxes, canvas.width / 2.0, canvas.height / 2.0, out);
  return true;
}



}  // namespace linerender
