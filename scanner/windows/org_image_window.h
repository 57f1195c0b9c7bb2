#pragma once

// The scanned-image area below the tool window's buttons: the last line
// image with two scroll bars, the red frame around the word being
// translated online, and saving the line as a JPEG file.
//
// Worker threads hand lines and frames over with Post: every change of
// the image, the scroll bars and the frame happens on the main thread,
// which also draws. The result thread reads the image through
// GetOrgImage, under a lock.

#include "platform/ui/ui.h"
#include "scanner/core/grey_image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Lumenta {

// Controls of the area.
constexpr int32_t kImageView = 690, kHorizontalScrollBar = 672, kVerticalScrollBar = 673;
// Parts of a scroll bar a click or drag acts on.
constexpr int32_t kPartUpArrow = 20, kPartDownArrow = 21, kPartPageUp = 22, kPartPageDown = 23, kPartThumb = 129;
// Where the image lies in the view, and the longest path saved to.
constexpr int32_t kImageMargin = 10;
constexpr size_t kMaxSavePath = 512;
inline constexpr const char* kSaveTitle = "Save Image";
inline constexpr const char* kSaveDefaultName = "unfiled.jpg";
constexpr int kJpegQuality = 90;

// How far a click on a part moves a bar at value of minimum..maximum with
// a page of page pixels (arrows 5, pages page - 1, never past the ends);
// 0 for the thumb, which sets the value itself.
int32_t LiveScrollStep(int32_t part, int32_t value, int32_t minimum, int32_t maximum, int32_t page);

// The image, top row first, as one grey JPEG file image; false with the
// reason when libjpeg fails.
bool EncodeGreyJpeg(const SGreyImage& image, int quality, std::string& jpeg, std::string& error);

class COrgImageWindow {
public:
  // Over the tool window's image view and scroll bars.
  COrgImageWindow(platform::ui::IUi& ui, platform::ui::IWindow& window);
  ~COrgImageWindow();
  COrgImageWindow(const COrgImageWindow&) = delete;
  COrgImageWindow& operator=(const COrgImageWindow&) = delete;

  // Main thread. The new line: scroll bars back to the start, the vertical
  // one hidden when the line is no taller than the view; drawn 0.1 s later.
  int32_t SetImage(std::shared_ptr<const SGreyImage> image);
  // Main thread. Right and bottom both non-zero: the frame, scrolled to;
  // otherwise the frame goes.
  void SwitchImageRect(const int32_t rect[4]);
  // Any thread: the current line (bottom row first), or null.
  std::shared_ptr<const SGreyImage> GetOrgImage() const;
  platform::ui::IWindow& GetWindow() const { return m_window; }
  void UpdateUI();
  // A click on a part of a scroll bar (the headless driver and the GTK
  // adjustments' steps give the same moves).
  void LiveScrollProc(int32_t bar, int32_t part);
  // Main thread. Asks for a path and saves the upright line as JPEG: 0, or
  // 1 when there is no line or a save is already running.
  int32_t SaveImage();
  void SetHighlightOn(bool on);
  bool HighlightOn() const { return m_highlightOn != 0; }
  bool Saving() const { return m_saving != 0; }
  // Offsets applied when drawing (minus the scroll positions).
  int32_t HorizontalOffset() const { return m_hOffset; }
  int32_t VerticalOffset() const { return m_vOffset; }
  void Highlight(int32_t out[4]) const;
  // Where "saved image", "line drawn" (the first time a new line is
  // painted) and the like go.
  void SetTrace(std::function<void(const char*)> trace) { m_trace = std::move(trace); }

private:
  void InstallHandler();
  void Draw(cairo_t* cr, int32_t width, int32_t height);
  void ArmRedraw();
  void Save(const std::string& path);

  platform::ui::IUi& m_ui;
  platform::ui::IWindow& m_window;
  mutable std::mutex m_lock;  // the image, which the result thread reads
  std::shared_ptr<const SGreyImage> m_image;
  uint64_t m_redrawTimer = 0;
  int32_t m_highlight[4] = {0, 0, 0, 0};
  uint8_t m_saving = 0;
  int32_t m_viewWidth = 0;
  int32_t m_viewHeight = 0;
  int16_t m_vOffset = 0;
  int16_t m_hOffset = 0;
  uint8_t m_highlightOn = 0;
  bool m_lineNotDrawn = false;  // a line set and not painted yet
  std::function<void(const char*)> m_trace;
};

}  // namespace Lumenta
