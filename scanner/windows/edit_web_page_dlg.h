#pragma once

// The small dialog in which the user enters or changes one translation web
// page: a display name and an address. OK is enabled only while both
// fields hold text; closing the dialog counts as Cancel.

#include "scanner/windows/window_base.h"

#include <functional>
#include <string>

namespace Lumenta {

inline constexpr const char* kEditWebPageWindowName = "EditWebPageDlg";
constexpr int32_t kEditNameField = 101, kEditAddressField = 102, kEditNameLabel = 106, kEditAddressLabel = 107,
                  kEditOK = 111, kEditCancel = 112;

class CEditWebPageDlg final : public CWindowBase {
public:
  explicit CEditWebPageDlg(platform::ui::IUi& ui) : CWindowBase(ui) {}
  ~CEditWebPageDlg() override;

  // Shows the dialog at (h, v) with the given values; done gets 1 after OK
  // (Name and Address then hold what was entered) or 0 after Cancel.
  // False when the dialog cannot be made.
  bool DoModal(const std::string& name, const std::string& address, int32_t h, int32_t v,
               std::function<void(int32_t result)> done);
  bool Create() override;
  int32_t HandleEvent(EventHandlerCallRef call, EventRef event) override;
  void DoOK();
  void DoCancel();
  // OK follows the fields; re-armed every 0.2 seconds while open.
  void UpdateUI();

  const std::string& Name() const { return m_name; }
  const std::string& Address() const { return m_address; }
  int32_t Result() const { return m_result; }

private:
  void End(int32_t result);
  int32_t m_result = 0;
  uint64_t m_buttonTimer = 0;
  std::string m_name;
  std::string m_address;
  std::function<void(int32_t)> m_done;
};

}  // namespace Lumenta
