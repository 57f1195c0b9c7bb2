/*
 * Moves a web view between saved results pages and the live one, and gives it pages and text
 * sizes. Saved pages sit in m_history, each with its number at the same place in m_ids. An m_index
 * equal to the record count stands for the live page, a smaller one for the record on show. GoBack
 * and GoForward go through Step, which may first have to save the live page, and end in Show.
 * Addresses of the welcome and service pages must pass AllowedServiceAddress before anything is
 * asked for.
 */
#include "app/gui/browser.h"

#include "app/core/app_log.h"
#include "app/core/translator.h"
#include "app/gui/app_startup.h"
#include "app/prefs/html_escape.h"
#include "platform/http/http_client.h"

#include <algorithm>
#include <cmath>

namespace talvero {
namespace {

// Steps multiply or divide, so from 1.0 three steps down reach about 0.579 and six steps up about
// 2.986; one more either way would cross a limit.
constexpr double kTextSizeStep = 1.2;
constexpr double kSmallestTextSize = 0.5;
constexpr double kLargestTextSize = 3.0;

}  // namespace

CBrowser::CBrowser(SBrowserSetup setup) : m_setup(std::move(setup)) {}

// With records A, B, C and B on show (index 1), the records are cut to A, B and m_index becomes 2,
// the live position for the coming lookup.
void CBrowser::AddCurrentPageToHistory() {
  const size_t shown = m_index;
  m_index = shown + 1;
  if (shown + 1 < m_history.size()) {
    // The user had stepped back: the page on show is recorded already and
    // stays the newest record.
    m_history.resize(shown + 1);
    m_ids.resize(shown + 1);
    return;
  }
  // The record's place is taken now; the page's answer fills it (the view
  // answers before it runs the writes of the lookup that follows).
  Append(SPageRecord{});
  // Read from the size after Append, because a full history drops its oldest record: with 100
  // records the size stays 100, where shown + 1 would be 101.
  m_index = m_history.size();
  const uint64_t id = m_ids.back();
  m_setup.view->ReadPage([this, id](const platform::IWebView::SPageState& state) {
    for (size_t i = 0; i < m_ids.size(); ++i) {
      // Matched by number, since later appends can shift positions before the answer comes. If the
      // record has been dropped by then, nothing matches and the answer is ignored.
      if (m_ids[i] != id) continue;
      m_history[i].body = state.body;
      m_history[i].scroll = state.scroll;
      if (!state.title.empty()) m_history[i].title = state.title;
    }
  });
}

void CBrowser::Append(SPageRecord record) {
  m_history.push_back(std::move(record));
  m_ids.push_back(++m_lastId);
  if (m_history.size() > kMostRecordedPages) {
    m_history.erase(m_history.begin());
    m_ids.erase(m_ids.begin());
  }
}

void CBrowser::GoBack() {
  if (CanGoBack()) Step(false);
}

void CBrowser::GoForward() {
  if (CanGoForward()) Step(true);
}

void CBrowser::Step(bool forward) {
  // A second press while the live page is still being read would record that page twice.
  if (m_stepping) return;
  if (m_index != m_history.size()) {
    Show(forward ? m_index + 1 : m_index - 1);
    return;
  }
  // The live page is on show: recorded first when its results hold
  // anything, so that forward comes back to it.
  m_stepping = true;
  m_setup.view->ReadInnerHtml("results", [this, forward](const std::optional<std::string>& results) {
    if (!results || results->empty()) {
      m_stepping = false;
      if (!forward && m_index > 0) Show(m_index - 1);
      return;
    }
    m_setup.view->ReadPage([this, forward](const platform::IWebView::SPageState& state) {
      m_stepping = false;
      SPageRecord record{state.body, state.scroll, std::nullopt};
      if (!state.title.empty()) record.title = state.title;
      Append(std::move(record));
      // With A and B recorded and C live, C lands at index 2 and going back shows index 1. Taking
      // the index from the size stays right when Append drops the oldest.
      m_index = m_history.size() - 1;
      if (!forward && m_index > 0) Show(m_index - 1);
    });
  });
}

void CBrowser::Show(size_t position) {
  if (position >= m_history.size()) return;
  m_index = position;
  const SPageRecord& record = m_history[position];
  m_setup.view->RestorePage(record.body, record.scroll);
  if (record.title && m_setup.setFieldText) m_setup.setFieldText(*record.title);
}

void CBrowser::ApplyStoredTextSize() {
  const platform::CPlistValue* stored = m_setup.defaults->Get(kSizeMultiplierKey);
  if (stored == nullptr) return;
  const double size = stored->Kind() == platform::CPlistValue::EKind::real ? stored->RealValue() : static_cast<double>(stored->IntegerValue());
  // Zero, negative, NaN and infinite values leave the view's size alone; others are brought into
  // range, so a stored 5 becomes 3.0.
  if (size > 0 && std::isfinite(size)) m_setup.view->SetTextSize(std::clamp(size, kSmallestTextSize, kLargestTextSize));
}

void CBrowser::StoreTextSize() {
  m_setup.defaults->Set(kSizeMultiplierKey, platform::CPlistValue::Real(m_setup.view->TextSize()));
  m_setup.defaults->Synchronize();
}

// The small tolerance keeps rounding in repeated steps from refusing a size that lies right on the
// limit.
bool CBrowser::CanMakeTextSmaller() const { return m_setup.view->TextSize() / kTextSizeStep >= kSmallestTextSize - 1e-9; }

bool CBrowser::CanMakeTextLarger() const { return m_setup.view->TextSize() * kTextSizeStep <= kLargestTextSize + 1e-9; }

void CBrowser::ChangeTextSize(int segment) {
  if (segment == 0 && CanMakeTextSmaller()) m_setup.view->SetTextSize(m_setup.view->TextSize() / kTextSizeStep);
  if (segment == 1 && CanMakeTextLarger()) m_setup.view->SetTextSize(m_setup.view->TextSize() * kTextSizeStep);
}

void CBrowser::LinkFollowed(const std::string& address) {
  std::string error;
  if (!m_setup.launcher->OpenAddress(address, error)) AppLog("Cannot open " + address + ": " + error);
}

std::string CBrowser::ErrorPage(const std::string& description) const {
  std::string page;
  if (!m_setup.resources->Text("NoResults", "html", page)) page = "<span></span>";
  const std::string folder = "file://" + m_setup.resources->Folder() + "/";
  // The search resumes behind the inserted folder, which itself starts with "file:"; resuming at
  // the same place would replace it forever.
  for (size_t at = page.find("file:"); at != std::string::npos; at = page.find("file:", at + folder.size())) {
    page.replace(at, 5, folder);
  }
  // The description is the engine's or the network's text: shown as text.
  const std::string text = prefs::EscapeHtml(description);
  const size_t close = page.find("</span>");
  // The nearest ">" before the first "</span>" ends the opening tag when the span holds plain
  // text, so the old text between them is replaced.
  const size_t open = close == std::string::npos ? std::string::npos : page.rfind('>', close);
  if (open == std::string::npos) return page + "<p>" + text + "</p>";
  return page.substr(0, open + 1) + text + page.substr(close);
}

void CBrowser::LoadFailed(const std::string& description) {
  m_setup.view->LoadHtml(ErrorPage(description), "file://" + m_setup.resources->Folder() + "/");
}

bool CBrowser::LoadWelcomePage(const std::string& address, const std::string& language) {
  if (address.empty() || m_setup.defaults->GetBool(kWelcomeShownKey, false)) return false;
  const std::string page = address + "&term=macwelcome_" + EscapeUnreserved(language);
  if (!platform::AllowedServiceAddress(page)) {
    AppLog("The welcome page " + page + " is neither https nor on this machine");
    return false;
  }
  m_setup.view->LoadAddress(page);
  m_setup.defaults->Set(kWelcomeShownKey, platform::CPlistValue::Boolean(true));
  m_setup.defaults->Synchronize();
  return true;
}

bool CBrowser::LoadServicePage(const platform::SHttpRequest& request, platform::IHttpClient& http,
                               platform::CRunLoop& loop) {
  if (!platform::AllowedServiceAddress(request.url)) {
    AppLog("The page " + request.url + " is neither https nor on this machine");
    return false;
  }
  const std::string address = request.url;
  // The address is copied for the answer, which may come after the request is gone. The transfer
  // is kept in the member so that the next call replaces it.
  m_servicePage = http.Post(request, loop, [this, address](const std::optional<std::string>& body) {
    if (body) {
      m_setup.view->LoadHtml(*body, address);
    } else {
      LoadFailed("The page could not be loaded from " + address + ".");
    }
  });
  return true;
}

bool CBrowser::LinkButtonPressed(const std::string& tooltip) {
  if (!tooltip.empty()) {
    LinkFollowed(tooltip);
    return true;
  }
  if (m_setup.defaults->GetBool(kPreferencesOpenedKey, false)) return false;
  if (m_setup.openPreferences) m_setup.openPreferences();
  return true;
}

}  // namespace talvero
