/*
 * Draws a window model with cairo, either onto a context the caller supplies or into PNG bytes
 * held in a string. A grey ground is laid first, then each shown control is painted in the model's
 * order, clipped to its own bounds, so a later control covers an earlier one. Pictures go through
 * one routine that turns RGBA bytes into a temporary cairo surface and scales it. Nothing is kept
 * between calls: all state comes from the model, and each change to the context's clip or
 * transform is undone before the next control.
 */
#include "platform/ui/window_render.h"

#include <cairo.h>

namespace platform::ui {
namespace {

void Box(cairo_t* cr, const SRect& r, double grey) {
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_fill(cr);
}

void Frame(cairo_t* cr, const SRect& r) {
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
  cairo_set_line_width(cr, 1);
  // A stroke is centred on its path, so the half-pixel inset puts a line of width 1 exactly on the
  // outer pixels. With left 10 and width 20 the path runs from 10.5 to 29.5 and the ink covers 10
  // to 30, staying inside the control's clip.
  cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width - 1, r.height - 1);
  cairo_stroke(cr);
}

void Label(cairo_t* cr, const std::string& text, const SRect& r, bool enabled) {
  if (text.empty()) return;
  const double grey = enabled ? 0.0 : 0.55;
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  // cairo places text by its baseline, not its top. In a rectangle of height 20 at top 0 the
  // baseline lands at 14, which centres 11-unit text roughly.
  cairo_move_to(cr, r.left + 3, r.top + r.height / 2.0 + 4);
  cairo_show_text(cr, text.c_str());
}

void DrawControl(const CWindowModel& window, const SControlState& c, cairo_t* cr) {
  const SRect r = window.Bounds(c.layout.id);
  // Pairs with the restore after the switch; the clip, and the shift made for a drawing callback,
  // would otherwise carry over to the next control. Cases must therefore leave by break, not by
  // return.
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_clip(cr);
  switch (c.layout.kind) {
    case EKind::Pane:
      // Panes only hold controls: what lies under them shows through.
      break;
    case EKind::Picture:
      if (c.image) PaintImage(cr, *c.image, r);
      break;
    case EKind::ImageView:
      Box(cr, r, 1.0);
      if (c.draw) {
        // The callback draws in local coordinates, with the view's corner as its origin. It takes
        // precedence over an image set on the same view.
        cairo_translate(cr, r.left, r.top);
        c.draw(cr, r.width, r.height);
      } else if (c.image) {
        PaintImage(cr, *c.image, r);
      }
      break;
    case EKind::IconButton:
      Box(cr, r, 0.85);
      if (c.image) {
        // Disabled buttons show their icon faded.
        cairo_push_group(cr);
        PaintImage(cr, *c.image, r);
        // The group collects the scaled icon as one picture, so a single alpha fades it evenly
        // over the button face drawn before.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, c.enabled ? 1.0 : 0.35);
      }
      Frame(cr, r);
      break;
    case EKind::Button:
    case EKind::PopUpButton:
      Box(cr, r, 0.88);
      Frame(cr, r);
      // The menu value counts from 1: value 2 shows menu[1]. Zero or a value past the end falls
      // back to the control's own text.
      if (c.layout.kind == EKind::PopUpButton && c.value >= 1 && c.value <= static_cast<int32_t>(c.menu.size())) {
        Label(cr, c.menu[c.value - 1].text, r, c.enabled);
      } else {
        Label(cr, c.text, r, c.enabled);
      }
      break;
    case EKind::CheckBox: {
      // The 12-unit box is centred vertically: in a control 18 high it starts 3 below the top. Any
      // non-zero value gets the mark.
      const SRect box{r.left + 1, r.top + (r.height - 12) / 2, 12, 12};
      Box(cr, box, 1.0);
      Frame(cr, box);
      if (c.value != 0) Box(cr, {box.left + 3, box.top + 3, 6, 6}, 0.1);
      Label(cr, c.text, {r.left + 14, r.top, r.width - 14, r.height}, c.enabled);
      break;
    }
    case EKind::StaticText:
      Label(cr, c.text, r, c.enabled);
      break;
    case EKind::EditField:
      Box(cr, r, 1.0);
      Frame(cr, r);
      Label(cr, c.text, r, c.enabled);
      break;
    case EKind::Tabs:
    case EKind::List:
    case EKind::ScrollBar:
      Frame(cr, r);
      break;
  }
  cairo_restore(cr);
}

// cairo hands over the PNG in several pieces, in order; the closure is the string that gathers
// them.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void PaintImage(cairo_t* cr, const SImage& image, const SRect& into) {
  // The loop below reads four bytes per pixel unchecked, so an image with too few bytes is not
  // drawn at all. The casts make the product in size_t, where int could overflow.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    return;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < image.height; ++y) {
    // Rows are found by cairo's stride, which it may choose larger than the width needs.
    auto* row = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * stride);
    const uint8_t* in = &image.rgba[static_cast<size_t>(y) * image.width * 4];
    for (int32_t x = 0; x < image.width; ++x, in += 4) {
      const uint32_t a = in[3];
      // ARGB32 holds native-endian words with colour already multiplied by alpha, while the input
      // is plain RGBA. Red 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
      row[x] = (a << 24) | ((in[0] * a / 255) << 16) | ((in[1] * a / 255) << 8) | (in[2] * a / 255);
    }
  }
  // Pixels were written behind cairo's back; this makes it drop anything cached for the surface
  // before it is used as a source.
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  cairo_translate(cr, into.left, into.top);
  // Each axis scales on its own, so proportions follow the target: a 16x16 image into 32x16 is
  // stretched twofold in width.
  cairo_scale(cr, static_cast<double>(into.width) / image.width, static_cast<double>(into.height) / image.height);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

void RenderWindow(const CWindowModel& window, cairo_t* cr) {
  const auto [width, height] = window.ContentSize();
  Box(cr, {0, 0, width, height}, 0.96);
  for (const SControlState& c : window.Controls()) {
    if (window.IsShown(c.layout.id)) DrawControl(window, c, cr);
  }
}

bool RenderWindowPng(const CWindowModel& window, std::string& png, std::string& error) {
  const auto [width, height] = window.ContentSize();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  RenderWindow(window, cr);
  cairo_destroy(cr);
  png.clear();
  // A surface that could not be created is an error object on which drawing does nothing, and its
  // status comes back here. On failure png may hold the pieces written so far, so go by the return
  // value.
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, Append, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("Cannot draw window \"") + window.Name() + "\": " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace platform::ui
