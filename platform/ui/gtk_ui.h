#pragma once

// The GTK 3 backend of the window layer: each window a GtkWindow whose
// content and panes are GtkFixed containers holding one widget per control
// of the layout table. Windows made neverActivate are utility windows that
// take no focus, neither when mapped nor when clicked, and stay above the
// others. The thread's run loop is turned from GTK's main loop.

#include "platform/ui/ui.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

// Null with error when GTK cannot be started (no display).
std::unique_ptr<IUi> MakeGtkUi(std::string& error);

// Shows an alert as a GtkMessageDialog (message and detail as plain text)
// in a program that runs GTK itself; done gets the button pressed.
// takeFocus presents it, which gives it the keyboard even without a window
// manager.
void ShowGtkAlert(const SAlert& alert, std::function<void(int32_t button)> done, bool takeFocus = false);

}  // namespace platform::ui
