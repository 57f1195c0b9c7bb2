#pragma once
// What surrounds the results view: the window's own page history (back
// and forward over past results pages, at most 100), the text size kept in
// "SizeMultiplier", links that leave the application through the opener,
// the error page of a failed load, and the link button beside the search
// field. Main thread only; the view answers its reads later, so every step
// that needs the page finishes in the view's answer.

#include "app/core/engine_bridge.h"
#include "platform/defaults/defaults.h"
#include "platform/http/http_client.h"
#include "platform/opener/opener.h"
#include "platform/webview/web_view.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

inline constexpr char kSizeMultiplierKey[] = "SizeMultiplier";
inline constexpr size_t kMostRecordedPages = 100;

struct SPageRecord {
  std::string body;
  int64_t scroll = 0;
  std::optional<std::string> title;  // only when not empty
};

struct SBrowserSetup {
  platform::IWebView* view = nullptr;
  platform::IDefaults* defaults = nullptr;
  platform::opener::ILauncher* launcher = nullptr;
  const IResources* resources = nullptr;
  // Puts a recorded page's title into the search field.
  std::function<void(const std::string&)> setFieldText;
  // Shows the preferences panel (the link button's other use).
  std::function<void()> openPreferences;
};

class CBrowser {
public:
  explicit CBrowser(SBrowserSetup setup);

  // Records the page on show; the lookup controller calls it before it
  // clears the page for a new lookup.
  void AddCurrentPageToHistory();
  bool CanGoBack() const { return m_index > 0; }
  bool CanGoForward() const { return m_index + 1 < m_history.size(); }
  void GoBack();
  void GoForward();
  size_t HistoryIndex() const { return m_index; }
  const std::vector<SPageRecord>& History() const { return m_history; }

  // "SizeMultiplier" when not 0 (at start), and stored back (when the
  // window closes).
  void ApplyStoredTextSize();
  void StoreTextSize();
  // Segment 0 smaller, 1 larger, others nothing.
  void ChangeTextSize(int segment);
  bool CanMakeTextSmaller() const;
  bool CanMakeTextLarger() const;

  // A followed link: opened with the default application, the results
  // stay on show. Refused addresses are logged.
  void LinkFollowed(const std::string& address);
  // A failed load: the "NoResults" page with the description as the text
  // of its first span element.
  void LoadFailed(const std::string& description);
  std::string ErrorPage(const std::string& description) const;

  // The link button: a web address in its tool tip opens it; else, until
  // the preferences have been opened, the preferences panel. True when it
  // did something.
  bool LinkButtonPressed(const std::string& tooltip);

  // The welcome page, once ("WelcomeShown"): the address with
  // "&term=macwelcome_" and the language code appended, loaded only over
  // https or from this machine. False when nothing was loaded (no address,
  // shown before, or an address refused, which is logged).
  bool LoadWelcomePage(const std::string& address, const std::string& language);

  // A page of the online service that is asked for with a form (a POST,
  // which the view cannot send): fetched through http, then shown as a
  // page of its own at the service's address, so that its links resolve
  // there and its scripts count as a remote page's. Asked only over https
  // or from this machine; a failed fetch shows the error page. A second
  // call drops the answer of the first. False when the address is refused
  // (logged).
  bool LoadServicePage(const platform::SHttpRequest& request, platform::IHttpClient& http, platform::CRunLoop& loop);

private:
  void Step(bool forward);
  void Show(size_t position);
  // Appends a record, dropping the oldest beyond the most kept.
  void Append(SPageRecord record);

  SBrowserSetup m_setup;
  std::vector<SPageRecord> m_history;
  // Each record's own number, so that a late answer finds its record.
  std::vector<uint64_t> m_ids;
  uint64_t m_lastId = 0;
  size_t m_index = 0;
  // Steps that wait for the page's answer come one at a time.
  bool m_stepping = false;
  std::unique_ptr<platform::IHttpTransfer> m_servicePage;
};

}  // namespace talvero
