/*
 * Runs the page editor without blocking: DoModal fills and shows the window, keeps the callback
 * and returns. HandleEvent then routes button presses and closing to DoOK or DoCancel, and both
 * finish in End, which removes the window and reports the result. While the window is open,
 * UpdateUI keeps one timer going that rechecks the fields, and m_buttonTimer is 0 when none is
 * pending.
 */
#include "scanner/windows/edit_web_page_dlg.h"

#include "scanner/core/ui_lang.h"

namespace Lumenta {

using platform::ui::EEvent;
using platform::ui::EKind;

namespace {

const platform::ui::SWindowLayout& EditorLayout() {
  static const platform::ui::SWindowLayout layout{kEditWebPageWindowName,
                                                  360,
                                                  110,
                                                  {
                                                      {kEditNameLabel, EKind::StaticText, {10, 10, 90, 22}},
                                                      {kEditNameField, EKind::EditField, {100, 10, 250, 22}},
                                                      {kEditAddressLabel, EKind::StaticText, {10, 40, 90, 22}},
                                                      {kEditAddressField, EKind::EditField, {100, 40, 250, 22}},
                                                      {kEditOK, EKind::Button, {190, 76, 75, 26}},
                                                      {kEditCancel, EKind::Button, {275, 76, 75, 26}},
                                                  }};
  return layout;
}

}  // namespace

// The timer's callback captures this, so it must not stay pending once the object is gone.
CEditWebPageDlg::~CEditWebPageDlg() {
  if (m_buttonTimer) m_ui.CancelTimer(m_buttonTimer);
}

// An existing window is reused. The events listed are the ones HandleEvent acts on, so a new case
// there needs its kind added here.
bool CEditWebPageDlg::Create() {
  return m_window || MakeWindow(EditorLayout(), {EEvent::Close, EEvent::ControlHit, EEvent::TextChanged}, false);
}

bool CEditWebPageDlg::DoModal(const std::string& name, const std::string& address, int32_t h, int32_t v,
                              std::function<void(int32_t result)> done) {
  // On failure the callback has not been stored and will not be called; the caller must recover by
  // itself.
  if (!Create()) return false;
  m_name = name;
  m_address = address;
  m_result = 0;
  m_done = std::move(done);
  m_window->SetText(kEditNameLabel, UIString(57));
  m_window->SetText(kEditAddressLabel, UIString(58));
  m_window->SetText(kEditOK, UIString(7));
  m_window->SetText(kEditCancel, UIString(8));
  m_window->SetTitle(UIString(56));
  m_window->SetText(kEditNameField, m_name);
  m_window->SetText(kEditAddressField, m_address);
  m_window->MoveTo(h, v);
  m_window->Show();
  UpdateUI();
  return true;
}

void CEditWebPageDlg::UpdateUI() {
  // A text change can arrive between two ticks. Without this cancel, each one would start another
  // chain of timers.
  if (m_buttonTimer) m_ui.CancelTimer(m_buttonTimer);
  m_buttonTimer = 0;
  if (!m_window) return;
  m_window->SetEnabled(kEditOK, !m_window->Text(kEditNameField).empty() && !m_window->Text(kEditAddressField).empty());
  m_buttonTimer = m_ui.AddTimer(platform::Millis(200), [this] {
    // This timer has fired, so its number is cleared before UpdateUI could cancel it.
    m_buttonTimer = 0;
    UpdateUI();
  });
}

int32_t CEditWebPageDlg::HandleEvent(EventHandlerCallRef call, EventRef event) {
  switch (event->kind) {
    case EEvent::Close:
      DoCancel();
      return platform::ui::kHandled;
    case EEvent::TextChanged:
      UpdateUI();
      return platform::ui::kHandled;
    case EEvent::ControlHit:
      if (event->control == kEditOK) {
        DoOK();
        return platform::ui::kHandled;
      }
      if (event->control == kEditCancel) {
        DoCancel();
        return platform::ui::kHandled;
      }
      return CallNextEventHandler(call, event);
    default:
      return CallNextEventHandler(call, event);
  }
}

void CEditWebPageDlg::DoOK() {
  if (!m_window) return;
  m_name = m_window->Text(kEditNameField);
  m_address = m_window->Text(kEditAddressField);
  // A press that reached a disabled OK (no toolkit lets it) changes nothing.
  if (m_name.empty() || m_address.empty()) return;
  End(1);
}

void CEditWebPageDlg::DoCancel() { End(0); }

void CEditWebPageDlg::End(int32_t result) {
  m_result = result;
  if (m_buttonTimer) m_ui.CancelTimer(m_buttonTimer);
  m_buttonTimer = 0;
  Destroy();
  // The callback is moved to a local first, so it may call DoModal again and store a new m_done
  // without destroying the function that is running. The name and address remain readable.
  if (auto done = std::move(m_done)) done(result);
}

}  // namespace Lumenta
