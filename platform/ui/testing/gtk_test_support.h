#pragma once

// For tests of windows on the display: turning GLib's loop until something
// holds (never a fixed sleep), and counting the pixels of a snapshot.

#include <cairo.h>
#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui::testing {

// Turns GLib's loop until done() holds, waking at least every 20 ms to
// look at the deadline; false when it passes first.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    bool woke = false;
    const guint tick = g_timeout_add(20, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &woke);
    g_main_context_iteration(nullptr, TRUE);
    if (!woke) g_source_remove(tick);
  }
  return true;
}

// The pixels (0xRRGGBB) of a PNG file that satisfy test; 0 for a file
// that cannot be read.
inline int CountPixels(const std::string& png, const std::function<bool(uint32_t)>& test) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  int count = 0;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
        if (test(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF)) ++count;
      }
    }
  }
  cairo_surface_destroy(image);
  return count;
}

}  // namespace platform::ui::testing
