/*
 * Asks the configured address for the newest version and reports the reply in an alert. Check
 * builds the address and posts the request; the callback passes the body, or nothing after a
 * failure, to ShowAnswer. That shows a failure, a reply without a link, or a download offer.
 */
#include "app/gui/update_check.h"

#include "app/core/app_log.h"
#include "app/core/translator.h"
#include "app/gui/outside_text.h"

namespace talvero {

void CUpdateCheck::Check() {
  if (!Enabled()) return;
  if (m_transfer) m_transfer->Cancel();
  m_transfer.reset();
  std::string address = m_setup.addressFormat;
  const size_t at = address.find("%@");
  // Replaces just the first "%@": with version 2.1, "v=%@&b=1" becomes "v=2.1&b=1".
  if (at != std::string::npos) address.replace(at, 2, EscapeUnreserved(m_setup.version));
  // Tested after the substitution, so the string checked is the one requested.
  if (!platform::AllowedServiceAddress(address)) {
    AppLog("The update address " + address + " is neither https nor on this machine");
    ShowAnswer(std::nullopt);
    return;
  }
  platform::SHttpRequest request;
  request.url = address;
  request.useCache = false;
  request.timeout = std::chrono::seconds(60);
  m_transfer = m_setup.http->Post(request, *m_setup.loop, [this](const std::optional<std::string>& body) {
    m_transfer.reset();
    ShowAnswer(body);
  });
}

void CUpdateCheck::ShowAnswer(const std::optional<std::string>& answer) {
  const CAppStrings& strings = *m_setup.strings;
  platform::ui::SAlert alert;
  if (!answer) {
    alert.message = strings.Text("update failed");
    m_setup.alerts->Alert(alert, nullptr);
    return;
  }
  const SUpdateAnswer read = ReadUpdateAnswer(*answer);
  alert.detail = strings.Format("update info", {read.version.value_or("")});
  // The link alone decides whether a download is offered; a missing version merely leaves its
  // place in the detail empty.
  if (!read.link) {
    alert.message = strings.Text("update unavailble");
    m_setup.alerts->Alert(alert, nullptr);
    return;
  }
  alert.message = strings.Text("update download");
  alert.buttons = {strings.Text("update download yes"), strings.Text("update download no")};
  // Captured by value so the button handler doesn't depend on this method's locals.
  platform::opener::ILauncher* launcher = m_setup.launcher;
  const std::string link = *read.link;
  m_setup.alerts->Alert(alert, [launcher, link](int32_t button) {
    if (button != 0) return;
    std::string error;
    if (!launcher->OpenAddress(link, error)) AppLog("Cannot open the update link " + link + ": " + error);
  });
}

}  // namespace talvero
