/*
 * Connects objects to ui-layer windows. The constructor of CEventHandler sets the shared
 * procedure, InstallHandler wraps it with the object's address in the window options, and from
 * then on each chosen event goes through EventHandlerProc to the object's virtual HandleEvent.
 * CWindowBase makes and disposes of the window, and its helpers do nothing or return an empty
 * result when the window or control is absent.
 */
#include "scanner/windows/window_base.h"

#include "scanner/core/ui_lang.h"

#include <cstdio>

namespace Lumenta {

EventHandlerProcPtr CEventHandler::m_HandlerProc = nullptr;
int32_t CEventHandler::m_nInstanceCount = 0;

int32_t CallNextEventHandler(EventHandlerCallRef, EventRef) { return platform::ui::kNotHandled; }

std::string UIString(int32_t id) { return UILang().GetUIString(id).value_or(""); }

CEventHandler::CEventHandler() {
  ++m_nInstanceCount;
  m_HandlerProc = &CEventHandler::EventHandlerProc;
}

CEventHandler::~CEventHandler() { --m_nInstanceCount; }

int32_t CEventHandler::EventHandlerProc(EventHandlerCallRef call, EventRef event, void* userData) {
  if (userData == nullptr || event == nullptr) return platform::ui::kNotHandled;
  return static_cast<CEventHandler*>(userData)->HandleEvent(call, event);
}

void CEventHandler::InstallHandler(platform::ui::SWindowOptions& options, std::set<platform::ui::EEvent> events) {
  options.events = std::move(events);
  // The procedure is copied now, but the object is held by bare pointer, so the object must
  // outlive the window's use of the handler. CEventHandler cannot be copied, which keeps that
  // address the right one.
  const EventHandlerProcPtr proc = m_HandlerProc;
  options.handler = [proc, self = this](const platform::ui::SEvent& event) {
    return proc(nullptr, &event, self);
  };
  m_handlerInstalled = true;
}

CWindowBase::~CWindowBase() {
  if (m_window) m_ui.DisposeWindow(m_window);
}

bool CWindowBase::MakeWindow(const platform::ui::SWindowLayout& layout, std::set<platform::ui::EEvent> events,
                             bool neverActivate) {
  platform::ui::SWindowOptions options;
  options.neverActivate = neverActivate;
  // This comes before CreateWindow because the handler travels inside options, which are moved
  // away there. On failure the installed flag is taken back below.
  InstallHandler(options, std::move(events));
  std::string error;
  m_window = m_ui.CreateWindow(layout, std::move(options), error);
  if (!m_window) {
    std::fprintf(stderr, "lumenta: cannot make the window %s: %s\n", layout.name, error.c_str());
    m_handlerInstalled = false;
    return false;
  }
  return true;
}

bool CWindowBase::Destroy() {
  if (!m_window) return false;
  m_ui.DisposeWindow(m_window);
  // Clearing the pointer makes a second Destroy return false and keeps the destructor from
  // disposing of the window twice.
  m_window = nullptr;
  m_handlerInstalled = false;
  return true;
}

CControlRef CWindowBase::GetControlRefByID(int32_t id) const {
  if (!m_window || !m_window->HasControl(id)) return {};
  return {m_window, id};
}

void CWindowBase::SetControlTitleByID(uint32_t signature, int32_t id, const std::string& title) {
  if (signature != kControlSignature) return;
  if (CControlRef control = GetControlRefByID(id)) control.Window()->SetText(id, title);
}

CControlRef CWindowBase::GetSubControlRefByHandle(CControlRef control, int32_t index) const {
  // The negative index must be turned away before the cast to size_t, which would make it a huge
  // number.
  if (!control || index < 0) return {};
  const std::vector<int32_t> inside = control.Window()->ControlsIn(control.ID());
  if (static_cast<size_t>(index) >= inside.size()) return {};
  return {control.Window(), inside[static_cast<size_t>(index)]};
}

void CWindowBase::SetStaticTextText(CControlRef control, std::string_view text) {
  if (!control || text.empty()) return;
  // The empty case is gone by now, so size() - 1 cannot wrap. The cast to uint8_t keeps lengths of
  // 128 and more positive where char is signed. A length byte of 255 before 5 characters gives
  // min(255, 5) = 5.
  const size_t length = std::min<size_t>(static_cast<uint8_t>(text[0]), text.size() - 1);
  control.Window()->SetText(control.ID(), std::string(text.substr(1, length)));
  control.Window()->Invalidate(control.ID());
}

uint16_t CWindowBase::MyConvertToUnicode(uint8_t code) { return code < 0x80 ? code : 0; }

bool CWindowBase::PtInWindow(int32_t h, int32_t v) const {
  if (!m_window) return false;
  const auto [left, top] = m_window->Position();
  const auto [width, height] = m_window->ContentSize();
  // Left and top belong to the window, right and bottom do not: 100 wide at 200 covers 200 to 299.
  return h >= left && h < left + width && v >= top && v < top + height;
}

void CWindowBase::ToShowWindow() {
  if (m_window && !m_window->IsWindowVisible()) m_window->Show();
}

void CWindowBase::ToHideWindow() {
  if (m_window && m_window->IsWindowVisible()) m_window->Hide();
}

}  // namespace Lumenta
