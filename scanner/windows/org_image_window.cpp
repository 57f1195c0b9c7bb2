/*
 * Shows a grey line image with scroll bars and an optional highlight, and saves it as a JPEG.
 * SetImage swaps the shared image under m_lock; readers take their own reference through
 * GetOrgImage and work without holding the lock. The offsets are the negated scroll values, and
 * Draw shifts the picture by them. SetImage, SwitchImageRect and SetHighlightOn ask for a delayed
 * redraw, while scrolling invalidates the view at once. Saving goes from the path dialog through
 * the encoder to an atomic file replacement.
 */
#include "scanner/windows/org_image_window.h"

#include "platform/files/atomic_file.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace Lumenta {

// Returns the signed change to add to value, cut so that it stays within the limits; 0 means no
// move. With minimum 0, the up arrow gives -3 at value 3 and -5 at value 12. A page step is page -
// 1, so a page of 100 moves 99 and one pixel of the old view stays visible.
int32_t LiveScrollStep(int32_t part, int32_t value, int32_t minimum, int32_t maximum, int32_t page) {
  switch (part) {
    case kPartUpArrow:
      if (value <= minimum) return 0;
      return value - minimum <= 4 ? minimum - value : -5;
    case kPartDownArrow:
      if (value >= maximum) return 0;
      return std::min(5, maximum - value);
    case kPartPageUp:
      if (value <= minimum) return 0;
      return value - minimum <= page - 1 ? minimum - value : -(page - 1);
    case kPartPageDown:
      if (value >= maximum) return 0;
      return std::min(maximum - value, page - 1);
    default:
      return 0;
  }
}

namespace {

struct SJpegError {
  // This must stay the first member: OnJpegError casts the library's pointer to it back to the
  // whole structure.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so control jumps back into EncodeGreyJpeg
// after the message is stored.
void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<SJpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

}  // namespace

bool EncodeGreyJpeg(const SGreyImage& image, int quality, std::string& jpeg, std::string& error) {
  // Checked before any row is read: rowBytes 12 and height 4 need at least 48 bytes of pixels.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.rowBytes) * static_cast<size_t>(image.height)) {
    error = "there is no image";
    return false;
  }
  jpeg_compress_struct info{};
  SJpegError failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The jump target is set before the first compressor call, so an error in any of the calls below
  // has somewhere to land.
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    error = failure.message;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows go out in stored order, so the caller has to supply the top row first. The cast is
    // needed because libjpeg's row type is not const.
    JSAMPROW row = const_cast<JSAMPROW>(&image.pixels[static_cast<size_t>(info.next_scanline) * image.rowBytes]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Finishing flushes the last data and sets the final buffer and size, so the copy must come
  // after it.
  jpeg_finish_compress(&info);
  jpeg.assign(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

COrgImageWindow::COrgImageWindow(platform::ui::IUi& ui, platform::ui::IWindow& window) : m_ui(ui), m_window(window) {
  InstallHandler();
}

// Both the timer and the draw function capture this, and the window may outlive the object, so
// both are withdrawn.
COrgImageWindow::~COrgImageWindow() {
  if (m_redrawTimer) m_ui.CancelTimer(m_redrawTimer);
  m_window.SetDraw(kImageView, nullptr);
}

void COrgImageWindow::InstallHandler() {
  const platform::ui::SRect view = m_window.Bounds(kImageView);
  // Rounds the width up to a multiple of four: 321 becomes 324.
  m_viewWidth = (view.width + 3) / 4 * 4;
  m_viewHeight = view.height - 20;
  m_window.SetDraw(kImageView, [this](cairo_t* cr, int32_t width, int32_t height) { Draw(cr, width, height); });
}

// The returned reference keeps the image alive even if SetImage replaces it during a draw or a
// save.
std::shared_ptr<const SGreyImage> COrgImageWindow::GetOrgImage() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_image;
}

int32_t COrgImageWindow::SetImage(std::shared_ptr<const SGreyImage> image) {
  if (!image) return 1;
  // The size is read before the move below, which leaves image empty.
  const int32_t width = image->width, height = image->height;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_image = std::move(image);
  }
  m_lineNotDrawn = true;
  m_hOffset = 0;
  m_vOffset = 0;
  // The maximum is the part that does not fit: height 500 in a view of 180 gives 320, and a
  // smaller image gives 0.
  m_window.SetMaximum(kVerticalScrollBar, std::max(0, height - m_viewHeight));
  m_window.SetMaximum(kHorizontalScrollBar, std::max(0, width - m_viewWidth));
  m_window.SetViewSize(kVerticalScrollBar, m_viewHeight);
  m_window.SetViewSize(kHorizontalScrollBar, m_viewWidth);
  m_window.SetValue(kVerticalScrollBar, 0);
  m_window.SetValue(kHorizontalScrollBar, 0);
  m_window.SetVisible(kVerticalScrollBar, height > m_viewHeight);
  ArmRedraw();
  return 0;
}

// The rectangle is left, top, right, bottom in image pixels. A zero right or bottom clears the
// highlight and leaves the scroll position alone. Otherwise the view moves to its corner: left 120
// sets the bar to 120 and the offset to -120. The vertical move is skipped when the image fits the
// view's height.
void COrgImageWindow::SwitchImageRect(const int32_t rect[4]) {
  if (rect[2] != 0 && rect[3] != 0) {
    const auto image = GetOrgImage();
    if (image && image->height > m_viewHeight) {
      m_vOffset = static_cast<int16_t>(-rect[1]);
      m_window.SetValue(kVerticalScrollBar, rect[1]);
    }
    m_hOffset = static_cast<int16_t>(-rect[0]);
    m_window.SetValue(kHorizontalScrollBar, rect[0]);
    std::copy(rect, rect + 4, m_highlight);
  } else {
    std::fill(m_highlight, m_highlight + 4, 0);
  }
  ArmRedraw();
}

void COrgImageWindow::Highlight(int32_t out[4]) const { std::copy(m_highlight, m_highlight + 4, out); }

void COrgImageWindow::SetHighlightOn(bool on) {
  m_highlightOn = on ? 1 : 0;
  ArmRedraw();
}

// Restarting the 100 ms wait merges a burst of changes into one redraw after the last of them.
void COrgImageWindow::ArmRedraw() {
  if (m_redrawTimer) m_ui.CancelTimer(m_redrawTimer);
  m_redrawTimer = m_ui.AddTimer(platform::Millis(100), [this] {
    m_redrawTimer = 0;
    UpdateUI();
  });
}

void COrgImageWindow::UpdateUI() { m_window.Invalidate(kImageView); }

void COrgImageWindow::LiveScrollProc(int32_t bar, int32_t part) {
  if (bar != kHorizontalScrollBar && bar != kVerticalScrollBar) return;
  const int32_t value = m_window.Value(bar), maximum = m_window.Maximum(bar), minimum = 0;
  int16_t& offset = bar == kHorizontalScrollBar ? m_hOffset : m_vOffset;
  // For the thumb the bar already has its new value, so the offset is taken from it; other parts
  // compute a step and move the bar themselves.
  if (part == kPartThumb) {
    offset = static_cast<int16_t>(minimum - value);
  } else {
    const int32_t page = bar == kHorizontalScrollBar ? m_viewWidth : m_viewHeight;
    const int32_t step = LiveScrollStep(part, value, minimum, maximum, page);
    if (step == 0) return;
    m_window.SetValue(bar, value + step);
    offset = static_cast<int16_t>(offset - step);
  }
  UpdateUI();
}

void COrgImageWindow::Draw(cairo_t* cr, int32_t width, int32_t height) {
  const auto image = GetOrgImage();
  if (!image || image->width == 0 || image->height == 0) return;
  // A toolkit repaints only a strip of the view at times (a scroll bar
  // over it changed): the line counts as drawn once the whole view is.
  double left = 0, top = 0, right = 0, bottom = 0;
  cairo_clip_extents(cr, &left, &top, &right, &bottom);
  const bool whole = left <= 0 && top <= 0 && right >= width && bottom >= height;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The rows lie bottom first; the view draws top down.
  for (int32_t y = 0; y < image->height; ++y) {
    // With height 4, output row 0 reads stored row 3.
    const uint8_t* in = &image->pixels[static_cast<size_t>(image->height - 1 - y) * image->rowBytes];
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int32_t x = 0; x < image->width; ++x) out[x] = 0x010101u * in[x];
  }
  // Cairo has to be told that the pixels were written directly, or it may paint from stale
  // contents.
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  // The shift applies to picture and highlight together, so the frame stays on its characters
  // while scrolling.
  cairo_translate(cr, m_hOffset, m_vOffset);
  cairo_set_source_surface(cr, surface, kImageMargin, kImageMargin);
  cairo_paint(cr);
  if (m_highlightOn) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_set_line_width(cr, 1);
    // On pixel centres, so that the one-pixel line covers whole pixels.
    cairo_rectangle(cr, m_highlight[0] + kImageMargin + 0.5, m_highlight[1] + kImageMargin + 0.5,
                    m_highlight[2] - m_highlight[0], m_highlight[3] - m_highlight[1]);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  // The trace is given once for an image; SetImage sets the flag again.
  if (!whole || !m_lineNotDrawn) return;
  m_lineNotDrawn = false;
  if (m_trace) m_trace("line drawn");
}

int32_t COrgImageWindow::SaveImage() {
  // m_saving stays set until the path dialog answers, which keeps a second dialog from opening
  // meanwhile. An empty path ends the attempt without saving.
  if (m_saving || !GetOrgImage()) return 1;
  m_saving = 1;
  m_ui.ChooseSavePath(&m_window, kSaveTitle, kSaveDefaultName, [this](const std::string& path) {
    if (!path.empty()) Save(path);
    m_saving = 0;
  });
  return 0;
}

void COrgImageWindow::Save(const std::string& path) {
  std::string error;
  if (path.size() > kMaxSavePath) {
    error = "the path is longer than " + std::to_string(kMaxSavePath) + " bytes";
  } else if (path[0] != '/') {
    error = "the path is not absolute";
  } else {
    std::string jpeg;
    const auto image = GetOrgImage();
    // The stored rows are bottom first and JPEG wants the top first, hence the flip. Encoding
    // finishes in memory before the file is touched, so a failed encoding leaves an existing file
    // as it was.
    if (image && EncodeGreyJpeg(FlipVertical(*image), kJpegQuality, jpeg, error) &&
        ReplaceFileAtomically(path, jpeg.data(), jpeg.size(), &error)) {
      if (m_trace) m_trace("saved image");
      return;
    }
  }
  m_ui.Alert({"The image is not saved.", "\"" + path + "\": " + error, {}}, nullptr);
}

}  // namespace Lumenta
