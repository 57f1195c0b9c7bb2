#pragma once
// The lookup window's controller without its window: the search field (its
// text and recent searches), the lookups it starts (the online query and
// the offline lookup side by side), and the merging and rendering of both
// replies into the results page.

#include "app/core/engine_bridge.h"
#include "platform/http/http_client.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xsl_transform.h"
#include "platform/webview/web_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvero {

// Keys of the user defaults the lookup reads.
inline constexpr char kMaxResultsKey[] = "MaxResults";
inline constexpr char kOfflineOnlyKey[] = "OfflineOnly";
inline constexpr char kCookieKey[] = "Cookie";
inline constexpr char kTrackInfoKey[] = "TrackInfo";

// The online query form: key and value pairs (their order carries no
// meaning).
using QueryForm = std::vector<std::pair<std::string, std::string>>;

// What the form is built from besides the line.
struct SQueryContext {
  std::vector<std::string> installedGlossaries;  // the registry's keys, in its order
  int64_t maxResults = 0;
  std::string interfaceLanguage;  // "uil"
  std::optional<std::string> cookie, trackInfo, appVersion, executable;
  std::string systemVersion;  // "osver": "%d.%d.%d"
  std::optional<uint64_t> machine;
  std::vector<int64_t> targetLanguages;  // "tlngs": the Languages that are on
};

inline constexpr char kOnlineIdentifierKey[] = "OnlineIdentifier";

// The machine's identifier for the online service ("uid"): a random 48-bit
// number drawn once and kept in the user defaults, never the hardware
// address.
uint64_t OnlineIdentifier(platform::IDefaults& defaults);

// The line percent-escaped as UTF-8 for an address, then "&" and "+"
// escaped too.
std::string EscapeQueryLine(const std::string& line);
// Every byte outside RFC 3986's unreserved characters as %XX.
std::string EscapeUnreserved(const std::string& text);
// The request check value: CRC-32 of the line and its zero byte continued
// from the click index, as a signed 32-bit number.
int32_t LineCheckValue(const std::string& line, int clickIndex);
// The form for a line (none for the full-text page) and click index.
QueryForm QueryParams(const std::optional<std::string>& line, int clickIndex, const SQueryContext& context);
void SetQueryParam(QueryForm& form, const std::string& key, const std::string& value);
// "rt=inside&query=" and the Base64 form of "key=value&...".
std::string QueryBody(const QueryForm& form);

// The full-text translation request of the results page's scripts: "tid"
// xml, "ftt" translate, "sftt" and "tftt" the language numbers; never
// answered from the cache.
platform::SHttpRequest RequestForFullText(const std::string& serviceAddress, const std::string& text,
                                          int32_t sourceLanguage, int32_t targetLanguage, const SQueryContext& context);
// The online full-text page for the user's settings: the form without a
// line, "ftt" translate and "tid" mac; never answered from the cache.
platform::SHttpRequest RequestForFullTextPage(const std::string& serviceAddress, const SQueryContext& context);
// The web search address: the "SEARCH_WEB" prefix, with "&q=" and the
// escaped text when the trimmed text is not empty; empty without a prefix.
std::string SearchWebAddress(const std::string& prefix, const std::string& text);

// One glossary's result on the page.
struct SResultRecord {
  int64_t length = 0;
  std::optional<std::string> display;
  bool online = false;
  std::string html;
};

struct STranslatorSetup {
  // The shared server; null while the engine is not running.
  std::function<CServer*()> server;
  CGlossaryRegistry* registry = nullptr;
  platform::IDefaults* defaults = nullptr;
  const IResources* resources = nullptr;
  platform::IWebView* view = nullptr;
  // Null: no online lookup is made.
  platform::IHttpClient* http = nullptr;
  platform::CRunLoop* loop = nullptr;
  // The online lookup service ("BIS" of the "URL" strings); empty: none.
  std::string serviceAddress;
  SQueryContext client;  // uil, appver, src, osver, uid
  // Records the page shown before a new lookup (the results view's
  // history); may be empty.
  std::function<void()> addCurrentPageToHistory;
};

class CTranslator : public ILookupDelegate, public std::enable_shared_from_this<CTranslator> {
public:
  static std::shared_ptr<CTranslator> Make(STranslatorSetup setup);

  // Lookups.
  void TranslateText(const std::string& text, std::optional<int> index);
  void Translate();
  void TranslateLanguage(int64_t language);
  void TranslateTextWithGlossary(const std::string& text, const std::string& uri);
  void CorrectSpelling(const std::string& text);

  // The search field.
  void SetFieldText(const std::string& text) { m_field = text; }
  const std::string& FieldText() const { return m_field; }
  const std::vector<std::string>& RecentSearches() const { return m_recents; }
  void ClearRecentSearches() { m_recents.clear(); }
  void SetTextFieldValue(const std::string& text, bool replacing);
  bool CanTranslate() const;
  bool Loading() const { return m_loading; }
  // The full-text translation that the results page's scripts ask for;
  // none without an online service.
  std::optional<platform::SHttpRequest> FullTextRequest(const std::string& text, int32_t source, int32_t target) const;
  // The full-text page of the window's command; none without an online
  // service.
  std::optional<platform::SHttpRequest> FullTextPageRequest() const;

  // Results.
  void ReceiveTranslations(const std::optional<std::string>& reply) override;
  void ReceiveCorrections(const std::optional<std::string>& corrections) override;
  void ShowResults();
  void ClearResults();

  const std::optional<std::vector<SResultRecord>>& Results() const { return m_results; }

private:
  explicit CTranslator(STranslatorSetup setup) : m_setup(std::move(setup)) {}
  enum class EOffline { all, language, glossary };
  void StartLookups(const std::string& line, int index, EOffline offline, int64_t language, const std::string& uri,
                    const std::function<void(QueryForm&)>& variant);
  SQueryContext Context() const;
  bool AnyGlossaryInstalled() const;
  // A page resource with its "file:" addresses inside the resource folder.
  std::string Page(const std::string& name) const;
  std::string Render(const std::string& sheetName, const platform::CXmlDocument& document) const;
  void WriteResults();

  STranslatorSetup m_setup;
  std::string m_field;
  std::vector<std::string> m_recents;
  std::unique_ptr<platform::IHttpTransfer> m_connection;
  bool m_loading = false;
  std::optional<std::vector<SResultRecord>> m_results;
  std::optional<std::string> m_spelling;
  std::optional<std::string> m_fullText;
  int32_t m_sourceLanguage = -1, m_targetLanguage = -1;
  struct SCompiledSheet {
    std::string text;
    std::unique_ptr<platform::CXslTransform> sheet;
  };
  mutable std::map<std::string, SCompiledSheet> m_sheets;
};

}  // namespace talvero
