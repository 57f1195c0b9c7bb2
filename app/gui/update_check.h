#pragma once
// The update check: the "UPDATE" address of the "URL" table (with the
// program's version in place of its "%@") asked for the newest version;
// the answer's version and download link shown in an alert, the link
// opened only through the opener. The address is empty by default, and
// the command is then disabled. Only https, or http to this machine, is
// asked.

#include "app/gui/app_strings.h"
#include "platform/http/http_client.h"
#include "platform/opener/opener.h"
#include "platform/ui/alerts.h"

#include <memory>
#include <string>

namespace talvero {

struct SUpdateCheckSetup {
  platform::IHttpClient* http = nullptr;
  platform::CRunLoop* loop = nullptr;
  platform::ui::IAlerts* alerts = nullptr;
  platform::opener::ILauncher* launcher = nullptr;
  const CAppStrings* strings = nullptr;
  std::string addressFormat;  // "UPDATE" of the "URL" table
  std::string version;
};

class CUpdateCheck {
public:
  explicit CUpdateCheck(SUpdateCheckSetup setup) : m_setup(std::move(setup)) {}
  bool Enabled() const { return !m_setup.addressFormat.empty() && m_setup.http != nullptr; }
  // Starts a check, cancelling one in flight.
  void Check();
  // What the answer shows (public for tests): nothing for a failed request.
  void ShowAnswer(const std::optional<std::string>& answer);

private:
  SUpdateCheckSetup m_setup;
  std::unique_ptr<platform::IHttpTransfer> m_transfer;
};

}  // namespace talvero
