#pragma once

// The base of the scanner's windows. CEventHandler gives every object one
// shared handler procedure that forwards a window's events to the object's
// HandleEvent; CWindowBase adds the window, made from a layout table on
// the ui layer, and small helpers that find controls by identifier.

#include "platform/ui/ui.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace Lumenta {

using EventRef = const platform::ui::SEvent*;
// The rest of an event's handling: the ui layer's standard handling, which
// runs when a handler answers kNotHandled.
struct SHandlerCall;
using EventHandlerCallRef = SHandlerCall*;
using EventHandlerProcPtr = int32_t (*)(EventHandlerCallRef call, EventRef event, void* userData);

// Status codes of the helpers.
constexpr int32_t kNoErr = 0;
constexpr int32_t kParamErr = -50;
constexpr int32_t kControlNotFoundErr = -30584;

// The signature every control of the layouts carries.
constexpr uint32_t kControlSignature = 0x43545253;  // 'CTRS'

// Interface text id in the current interface language (empty when none).
std::string UIString(int32_t id);

// Hands the event on: it gets the standard handling.
int32_t CallNextEventHandler(EventHandlerCallRef call, EventRef event);

class CEventHandler {
public:
  CEventHandler();
  virtual ~CEventHandler();
  CEventHandler(const CEventHandler&) = delete;
  CEventHandler& operator=(const CEventHandler&) = delete;

  virtual int32_t HandleEvent(EventHandlerCallRef call, EventRef event) = 0;

  // Null user data: not handled; else the object's HandleEvent.
  static int32_t EventHandlerProc(EventHandlerCallRef call, EventRef event, void* userData);

  static EventHandlerProcPtr m_HandlerProc;
  static int32_t m_nInstanceCount;

protected:
  // Installs the shared procedure with this object as its user data, for
  // these events of a window about to be made.
  void InstallHandler(platform::ui::SWindowOptions& options, std::set<platform::ui::EEvent> events);
  bool m_handlerInstalled = false;
};

// A control of the window, found by identifier; null when there is none.
class CControlRef {
public:
  CControlRef() = default;
  CControlRef(platform::ui::IWindow* window, int32_t id) : m_window(window), m_id(id) {}
  explicit operator bool() const { return m_window != nullptr; }
  platform::ui::IWindow* Window() const { return m_window; }
  int32_t ID() const { return m_id; }

private:
  platform::ui::IWindow* m_window = nullptr;
  int32_t m_id = 0;
};

class CWindowBase : public CEventHandler {
public:
  explicit CWindowBase(platform::ui::IUi& ui) : m_ui(ui) {}
  ~CWindowBase() override;

  virtual bool Create() = 0;
  // Disposes of the window; false when there was none.
  virtual bool Destroy();

  platform::ui::IWindow* GetWindowRef() const { return m_window; }
  CControlRef GetControlRefByID(int32_t id) const;
  void SetControlTitleByID(uint32_t signature, int32_t id, const std::string& title);
  // The index-th control (from 0) that a pane holds, or null.
  CControlRef GetSubControlRefByHandle(CControlRef control, int32_t index) const;
  // Sets a static text from a length-prefixed byte string (the first byte
  // the length, never more than the bytes given); nothing for a null control.
  static void SetStaticTextText(CControlRef control, std::string_view text);
  // A character of the system's text encoding (UTF-8: one byte below 0x80)
  // as one UTF-16 unit; 0 when it is not one character.
  static uint16_t MyConvertToUnicode(uint8_t code);
  // True when the screen point lies within the window.
  bool PtInWindow(int32_t h, int32_t v) const;
  void ToShowWindow();
  void ToHideWindow();
  void DoGesture(int32_t gesture) { (void)gesture; }

protected:
  // Makes the window from its layout with the shared handler installed for
  // events; false with a message naming what failed.
  bool MakeWindow(const platform::ui::SWindowLayout& layout, std::set<platform::ui::EEvent> events,
                  bool neverActivate);
  platform::ui::IUi& m_ui;
  platform::ui::IWindow* m_window = nullptr;
};

}  // namespace Lumenta
