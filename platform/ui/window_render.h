#pragma once

// Draws a window's controls from its state with cairo: the headless
// backend's snapshots, and the image views of both backends.

#include "platform/ui/window_model.h"

#include <string>

namespace platform::ui {

// Paints the window's content at the context's origin.
void RenderWindow(const CWindowModel& window, cairo_t* context);
// The content as PNG bytes; false with error when cairo fails.
bool RenderWindowPng(const CWindowModel& window, std::string& png, std::string& error);
// Paints an image scaled into the rectangle.
void PaintImage(cairo_t* context, const SImage& image, const SRect& into);

}  // namespace platform::ui
