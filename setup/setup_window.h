#pragma once

// The launcher's menu window: the background picture with the text
// controls of the ini file's language section, drawn by one function on
// the screen and in snapshots, and the pointer handling that turns a press
// and a release over the same control into its command.

#include "platform/opener/opener.h"
#include "platform/ui/ui.h"
#include "setup/setup_commands.h"
#include "setup/setup_config.h"

#include <functional>
#include <memory>
#include <string>

namespace LumentaSetup {

inline constexpr const char* kMainWindowName = "MainWindow";
constexpr int32_t kViewId = 1500;

struct SSetupOptions {
  std::string dataFolder;  // holds setup.ini and the pictures
  GetEnvFunction getenv;   // the process environment when empty
  platform::opener::ILauncher* launcher = nullptr;  // required: opens what the buttons name
  // Where refusals and notes are written besides the alerts (standard
  // error when empty).
  std::function<void(const std::string& line)> log;
};

class CSetupWindow {
public:
  CSetupWindow(platform::ui::IUi& ui, SSetupOptions options);
  ~CSetupWindow();

  // Reads the ini file; false with the error (alerts are the caller's).
  bool ReadDataFromIni(SSetupError& error);
  // Makes the window, centred and sized to the dialog; false with error.
  bool HandleNew(std::string& error);
  // Reads, makes and shows the window; on a failure shows the alerts of
  // the ini error and "Read ini Error!" and quits once they are answered.
  bool Start();
  // Something waits for the user: the window, or the alerts of a failed
  // start. Without it there is no loop to run.
  bool Waiting() const { return m_waiting; }

  // Pointer handling in window content coordinates.
  void on_mousedown_event(int32_t x, int32_t y);
  void on_mousemove_event(int32_t x, int32_t y);
  void on_mouseup_event(int32_t x, int32_t y);
  // The first control hit by the point, or -1.
  int32_t FindControlInPTXY(int32_t x, int32_t y) const;
  // Asks the view to be drawn again.
  void RePaintScreen();
  // Paints the window's content: the picture scaled into it (or the
  // window's plain colour), then every caption in its state's colour.
  void Draw(cairo_t* context, int32_t width, int32_t height);

  const SSetupWindowInfo& Info() const { return m_info; }
  std::vector<SetupControl>& Controls() { return m_info.controls; }
  int32_t MouseOverControl() const { return m_lastPSControl; }
  int32_t PressedControl() const { return m_lastCPControl; }
  platform::ui::IWindow* Window() const { return m_window; }
  bool HasPicture() const { return static_cast<bool>(m_picture); }

private:
  int32_t HandleEvent(const platform::ui::SEvent& event);
  void Click(int32_t index);
  void Tell(const SSetupError& error, std::function<void()> then);
  void Log(const std::string& line) const;

  platform::ui::IUi& m_ui;
  SSetupOptions m_options;
  ULMiniMac m_ini;
  std::unique_ptr<CSetupCommands> m_commands;
  SSetupWindowInfo m_info;
  std::shared_ptr<const platform::ui::SImage> m_picture;
  platform::ui::IWindow* m_window = nullptr;
  int32_t m_lastPSControl = -1;
  int32_t m_lastCPControl = -1;
  std::string m_fontFamily;
  bool m_waiting = false;
};

// Draws the window of the data folder headless into a PNG file, the
// pointer over (hover) or pressed on (press) control number 1.. (0 none).
// False with the error.
bool RenderSetupWindow(const SSetupOptions& options, int32_t hover, int32_t press, const std::string& png,
                       std::string& error);

}  // namespace LumentaSetup
