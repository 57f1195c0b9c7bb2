/*
 * Turns a short text query into HTML pages about the running server. RunQueryHTML offers the query
 * to one page method after another, and a method that does not recognise it returns false so that
 * the next can try. RunQueryXML runs the same methods and packs the finished page, escaped, into a
 * translation result. The glossaries and templates are fetched from the server once, at
 * construction, and the methods that depend on the server or the glossaries decline when theirs is
 * null. Outside text is escaped for HTML on its way into a page, and link queries are
 * percent-encoded before that.
 */
#include "engine/server/web/internal_information.h"


#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/result_model.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/host/host_interface.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/familiar_requests.h"
#include "engine/server/stats/serving_times.h"
#include "engine/services/network/network_file_client.h"
#include "engine/services/network/network_files_distribution.h"
#include "engine/server/web/internal_pages_html.h"

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cstring>
#include <cwctype>

namespace {

using namespace InternalPagesHtml;

constexpr wchar_t kServerCommand[] = L"server";
constexpr wchar_t kResetServerMeasurementsCommand[] = L"reset_server_measurements";
constexpr wchar_t kClientsCommand[] = L"clients";
constexpr wchar_t kFileServersCommand[] = L"fileservers";
constexpr wchar_t kTemplatesCommand[] = L"templates";
constexpr int kEngineVersion[4] = {7, 5, 0, 10};

// The format must take exactly one double. Output beyond 63 characters is cut off, which the short
// number formats used here do not reach.
std::string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// A link prefix is the caller's, not outside text: only what would end the
// attribute or the tag is escaped in it, so that the "&" of a query string
// stays as given.
WString PrefixForAttribute(const NString& prefix) {
  WString link;
  for (const wchar_t c : WideOf(prefix)) {
    if (c == L'&') {
      link.push_back(c);
    } else {
      // The escaping function takes a string, so each character is wrapped in a null-terminated
      // one of length 1.
      const wchar_t one[2] = {c, L'\0'};
      AppendHTMLEscaped(link, WString(one));
    }
  }
  return link;
}

// Appends to page in a single pass over the text, so the references it writes are not escaped
// again. Text that is already escaped would be, so each text must pass through here once only.
void AppendHTMLEscaped(WString& page, const WString& text) {
  for (const wchar_t c : text) {
    switch (c) {
      case L'&': Append(page, L"&amp;"); break;
      case L'<': Append(page, L"&lt;"); break;
      case L'>': Append(page, L"&gt;"); break;
      case L'"': Append(page, L"&quot;"); break;
      // The apostrophe matters as much as the double quote, because the template links put their
      // address in a single-quoted attribute.
      case L'\'': Append(page, L"&#39;"); break;
      default: page.push_back(c);
    }
  }
}

// Works on bytes, not characters: a blank becomes "%20", and a two-byte UTF-8 letter such as C3 A9
// becomes "%C3%A9". The percent sign is not among the kept characters, so encoding a text twice
// changes it again.
NString EncodeLinkQuery(const NString& text) {
  static constexpr char kKept[] = "-._~!*()/:@,;$";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  NString out;
  for (const char c : text) {
    // A plain char may be negative for bytes from 0x80 up, which would break the range tests and
    // index outside kDigits.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      (byte != 0 && std::strchr(kKept, byte) != nullptr);
    if (kept) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The high half goes first: 0x26 gives "2" and then "6".
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0xF]);
    }
  }
  return out;
}

CInternalInformationProvider::CInternalInformationProvider(IBSTransContext* context, BContentServer* server,
                                                           const NString& linkPrefix)
    : m_server(server),
      m_glossaries(server != nullptr ? server->GetLookupFilesReference() : nullptr),
      m_context(context),
      m_templates(server != nullptr ? server->GetDisplayTemplatesMap() : nullptr),
      m_linkPrefix(linkPrefix) {}

WString CInternalInformationProvider::LinkTo(const NString& query) const {
  WString link = PrefixForAttribute(m_linkPrefix);
  // Percent-encoding must come before HTML escaping; the other way round, the "&" of each
  // reference would itself be encoded.
  AppendHTMLEscaped(link, WideOf(EncodeLinkQuery(query)));
  return link;
}

bool CInternalInformationProvider::RunQueryHTML(const WString& query, WString& page) {
  // Every page is asked; each appends only when the query is its own.
  bool produced = false;
  // The call stands to the left of "||" so that it runs even when an earlier page was produced;
  // swapping the operands would skip the remaining pages.
  produced = GetURIInformation(query, page) || produced;
  produced = GetGlossariesUsageInformation(query, page) || produced;
  produced = ResetServerMeasurements(query, page) || produced;
  produced = GetServerInformation(query, page) || produced;
  produced = GetClientHabitsInformation(query, page) || produced;
  produced = GetFileServersStatistics(query, page) || produced;
  produced = GetTemplatesInfo(query, page) || produced;
  return produced;
}

bool CInternalInformationProvider::RunQueryXML(const WString& query, WString& reply) {
  BXMLResult result(m_context, kResultTranslation);
  WString page;
  // Leaves before reply is touched, so a caller can rely on it being unchanged when the answer is
  // false.
  if (!RunQueryHTML(query, page)) return false;
  WString escaped;
  // The page's tags are escaped as a whole, so they travel as plain text inside the result and do
  // not mix with its own elements.
  AppendXML(escaped, page);
  result.AddInternalInformationContent(query, escaped);
  result.GetXML(reply);
  return true;
}

bool CInternalInformationProvider::ResetServerMeasurements(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::RSM()");
  if (!SameQuery(query, kResetServerMeasurementsCommand) || m_server == nullptr) return false;
  m_server->ResetServerMeasurements();
  // Each of the three collections may be absent and is then passed over; the page reports success
  // all the same.
  if (CServingTimes* times = m_server->GetServingTimes()) times->Reset();
  if (CClientHabitsCollection* habits = m_server->GetClientHabitsCollection()) habits->Reset();
  if (CFamiliarClientRequestsPool* pool = m_server->GetFamiliarRequestsPool()) pool->Reset();
  Append(page, L"<br>Reset server measurements - Done.<br>Wait 3 seconds...<br>");
  // After 3000 milliseconds the script moves the browser on to the server page, which shows the
  // fresh figures.
  Append(page, L"<script>setTimeout('window.location=\"");
  page += LinkTo("server");
  Append(page, L"\"', 3000)</script>");
  return true;
}

bool CInternalInformationProvider::GetServerInformation(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::ServerInfo");
  if (!SameQuery(query, kServerCommand) || m_server == nullptr) return false;
  const int requests = m_server->GetNumberOfRequests();
  // Two pairs of figures are kept apart: the total count and the start time describe the whole
  // run, while the statistics count and its own start time yield the rate.
  const int requestsForStatistics = m_server->GetNumberOfRequestsForStatistics();
  const time_t start = m_server->GetServerStartTime();
  const time_t statStart = m_server->GetServerStatStartTime();
  const time_t now = std::time(nullptr);
  NString alive;
  GetReadableTimeSpanDisplay(static_cast<int32_t>(now - start), alive);
  NString statistics;
  GetReadableTimeSpanDisplay(static_cast<int32_t>(now - statStart), statistics);
  // The reentrant forms: the static buffers would mix concurrent requests.
  struct tm universal {};
  char startText[64] = "";
  // asctime_r needs room for 26 characters, and its text ends in a line feed. If either call
  // fails, the row is left empty.
  if (gmtime_r(&start, &universal) == nullptr || asctime_r(&universal, startText) == nullptr) startText[0] = '\0';
  // A statistics time of 0 seconds has no rate.
  const long long seconds = static_cast<long long>(now - statStart);
  // 500 requests in 200 seconds give 2.50. With no elapsed time, or a clock set back, the rate
  // stays 0 and the table shows "-" instead.
  const double rate = seconds > 0 ? static_cast<double>(requestsForStatistics) / static_cast<double>(seconds) : 0.0;
  ITVSHost* host = m_server->GetHostInterface();
  // A fraction of 0.25 is shown as 25.0%; without a host the figure is 0.
  const double activity = host != nullptr ? host->GetActivityFraction() * 100.0 : 0.0;
  const uint64_t maxCache = m_glossaries != nullptr ? m_glossaries->GetMaxCacheSize() : 0;
  const uint64_t allocatedCache = m_glossaries != nullptr ? m_glossaries->GetAllocatedCacheSize() : 0;

  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", kEngineVersion[0], kEngineVersion[1], kEngineVersion[2],
                kEngineVersion[3]);
  Append(page, L"<table style='border:1px solid black'>\n");
  InformationRow(page, L"Identifier", Escaped(m_server->GetServerName()), false);
  InformationRow(page, L"Version", Ascii(version), false);
  InformationRow(page, L"#requests", Readable(requests), true);
  InformationRow(page, L"Start time (GMT)", Ascii(startText), false);
  InformationRow(page, L"Alive", Ascii(alive.c_str()), true);
  InformationRow(page, L"Statistics time", Ascii(statistics.c_str()), true);
  InformationRow(page, L"Avg. req/sec", seconds > 0 ? Ascii(Formatted("%.2f", rate)) : WString(L"-"), true);
  InformationRow(page, L"Threads Activity", Ascii(Formatted("%.1f%%", activity)), true);
  InformationRow(page, L"Maximal allowed cache size", Readable(static_cast<long long>(maxCache)),
                 true);
  InformationRow(page, L"Allocated cache size", Readable(static_cast<long long>(allocatedCache)),
                 true);
  Append(page, L"</table><br>");
  // The reset link is offered only together with the serving times table.
  if (CServingTimes* times = m_server->GetServingTimes()) {
    times->ProduceHTMLTable(page);
    Append(page, L"<br><a href=\"");
    page += LinkTo("reset_server_measurements");
    Append(page, L"\">Reset</a><br>");
  }
  // These elements repeat some of the table's figures as bare attribute values: the rate has one
  // decimal instead of two, the activity has no percent sign, and an undefined rate reads 0.0
  // rather than "-".
  page += Ascii("<REQ_PER_SEC value=\"" + Formatted("%2.1f", rate) + "\" />");
  page += Ascii("<SRV_ACTIVITY value=\"" + Formatted("%2.1f", activity) + "\" />");
  page += Ascii("<REQ_COUNT value=\"" + std::to_string(requests) + "\" />");
  page += Ascii("<SRV_ALIVE value=\"" + std::string(alive.c_str()) + "\" />");
  return true;
}

// Returns true for its query even when neither collection exists, so the caller then gets a page
// with nothing added.
bool CInternalInformationProvider::GetClientHabitsInformation(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::ClientHabits");
  if (!SameQuery(query, kClientsCommand) || m_server == nullptr) return false;
  if (CClientHabitsCollection* habits = m_server->GetClientHabitsCollection()) habits->ProduceHTMLTables(page);
  if (CFamiliarClientRequestsPool* pool = m_server->GetFamiliarRequestsPool()) pool->PresentStatistics(page);
  return true;
}

bool CInternalInformationProvider::GetFileServersStatistics(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::GFSS()");
  if (!SameQuery(query, kFileServersCommand) || m_glossaries == nullptr) return false;
  CNetworkFileReadersVector* readers = m_glossaries->PrepareNetworkFileReadersVector(m_context);
  // No file servers configured: no page.
  if (readers == nullptr || readers->size() == 0) return false;
  for (size_t i = 0; i < readers->size(); ++i) {
    // The statistics are the file server's own text.
    NString statistics;
    (*readers)[i]->AddFileServerStatistics(statistics);
    Append(page, L"<br>");
    AppendHTMLEscaped(page, WideOf(statistics));
  }
  return true;
}

// Needs neither server nor templates: without templates the heading still appears above an empty
// list.
bool CInternalInformationProvider::GetTemplatesInfo(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::GTI()");
  if (!SameQuery(query, kTemplatesCommand)) return false;
  const size_t question = m_linkPrefix.rfind('?');
  // Keeps the prefix up to and including its last "?", so "app?rt=did&query=" gives "app?" and a
  // different query can follow. A prefix without a question mark gives an empty base and therefore
  // relative links.
  const NString base = question == NString::npos ? NString() : NString(m_linkPrefix.substr(0, question + 1));
  Append(page, L"<br><h1>List of Available Templates.</h1>");
  if (m_templates != nullptr) {
    for (const NString& name : m_templates->GetTemplateNames()) {
      Append(page, L"<br><a href='");
      page += PrefixForAttribute(base);
      // Each link is a sample lookup of "dog" shown with that template, whose name follows as the
      // last parameter.
      Append(page, L"rt=ol&term=dog&tl=en&tid=");
      // An apostrophe in the name becomes "%27" and so cannot end the single-quoted attribute. The
      // visible name below is only HTML-escaped, so it stays readable.
      page += Escaped(WideOf(EncodeLinkQuery(name)));
      Append(page, L"'>");
      AppendHTMLEscaped(page, WideOf(name));
      Append(page, L"</a>");
    }
  }
  Append(page, L"<br>");
  return true;
}
