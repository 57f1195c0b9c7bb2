#pragma once

// The state of a window and its controls, kept apart from any toolkit: the
// headless backend is this state alone; the GTK backend keeps it too and
// mirrors each change into its widgets (Changed).

#include "platform/ui/ui.h"

#include <map>

namespace platform::ui {

struct SControlState {
  SControlLayout layout;
  int32_t dx = 0;  // moved by MoveControl, from the layout's place
  int32_t dy = 0;
  bool visible = true;
  bool enabled = true;
  int32_t value = 0;
  int32_t maximum = 0;
  int32_t viewSize = 0;
  std::string text;
  std::string tooltip;
  std::shared_ptr<const SImage> image;
  DrawFunction draw;
  std::vector<SMenuItem> menu;
  std::vector<std::vector<std::string>> rows;
};

class CWindowModel : public IWindow {
public:
  // Checks the layout: every identifier once, every pane named a pane of
  // the layout. False with error otherwise.
  static bool CheckLayout(const SWindowLayout& layout, std::string& error);
  CWindowModel(const SWindowLayout& layout, SWindowOptions options);

  const std::string& Name() const override { return m_name; }
  bool HasControl(int32_t id) const override;
  EKind KindOf(int32_t id) const override;
  std::vector<int32_t> ControlsIn(int32_t pane) const override;
  SRect Bounds(int32_t id) const override;
  void MoveControl(int32_t id, int32_t left, int32_t top) override;
  void SetVisible(int32_t id, bool visible) override;
  bool IsVisible(int32_t id) const override;
  bool IsShown(int32_t id) const override;
  void SetEnabled(int32_t id, bool enabled) override;
  bool IsEnabled(int32_t id) const override;
  void SetText(int32_t id, const std::string& text) override;
  std::string Text(int32_t id) const override;
  void SetValue(int32_t id, int32_t value) override;
  int32_t Value(int32_t id) const override;
  void SetMaximum(int32_t id, int32_t maximum) override;
  int32_t Maximum(int32_t id) const override;
  void SetViewSize(int32_t id, int32_t size) override;
  int32_t ViewSize(int32_t id) const override;
  void SetImage(int32_t id, std::shared_ptr<const SImage> image) override;
  std::shared_ptr<const SImage> Image(int32_t id) const override;
  void SetTooltip(int32_t id, const std::string& text) override;
  std::string Tooltip(int32_t id) const override;
  void SetDraw(int32_t id, DrawFunction draw) override;
  void Invalidate(int32_t id) override;
  void SetMenu(int32_t id, std::vector<SMenuItem> items) override;
  std::vector<SMenuItem> Menu(int32_t id) const override;
  void SetRows(int32_t id, std::vector<std::vector<std::string>> rows) override;
  std::vector<std::vector<std::string>> Rows(int32_t id) const override;
  void SetTitle(const std::string& title) override;
  std::string Title() const override { return m_options.title; }
  void SetIcon(std::shared_ptr<const SImage> icon) override;
  std::shared_ptr<const SImage> Icon() const override { return m_icon; }
  void SetContentSize(int32_t width, int32_t height) override;
  std::pair<int32_t, int32_t> ContentSize() const override { return {m_width, m_height}; }
  void MoveTo(int32_t left, int32_t top) override;
  std::pair<int32_t, int32_t> Position() const override { return {m_left, m_top}; }
  void Show() override;
  void Hide() override;
  bool IsWindowVisible() const override { return m_visible; }

  const SWindowOptions& Options() const { return m_options; }
  // Controls in layout order (the order they are drawn and hit in reverse).
  const std::vector<SControlState>& Controls() const { return m_controls; }
  // The topmost shown control strictly containing the point, or null.
  const SControlState* ControlAt(int32_t x, int32_t y) const;
  // The size of the screen MoveTo keeps the window on.
  void SetScreenSize(int32_t width, int32_t height);

protected:
  // A control (0: the window itself) changed.
  virtual void Changed(int32_t id) { (void)id; }
  SControlState* Find(int32_t id);
  const SControlState* Find(int32_t id) const;

private:
  std::string m_name;
  SWindowOptions m_options;
  std::vector<SControlState> m_controls;
  std::map<int32_t, size_t> m_index;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_screenWidth = 1 << 15;
  int32_t m_screenHeight = 1 << 15;
  bool m_visible = false;
  std::shared_ptr<const SImage> m_icon;
};

}  // namespace platform::ui
