// The internal pages about installed glossaries: one glossary's details,
// the lookup popularity table and the dump of a whole glossary.

#include "engine/server/web/internal_information.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/result_model.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/host/host_interface.h"
#include "engine/server/web/internal_pages_html.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cwctype>

namespace {

using namespace InternalPagesHtml;

// The last part of a version takes two decimal digits and the middle part one; what remains is the
// first part.
constexpr int kGapsForClientVersion[2] = {100, 10};
// The engine version glossaries of this layout were compiled for.
constexpr uint32_t kCompilationClientVersion = 6000;
// Minutes since 1970 of the glossary's last update.
constexpr int kLastUpdatePropertyId = 51;

// The display names of the charset ordinals 0 to 20.
constexpr const wchar_t* kCharsetDisplayNames[21] = {
    L"Western European (A)", L"Western European (B)", L"Eastern European", L"Russian", L"Japanese SJIS",
    L"Chinese Traditional (BIG-5)", L"Chinese Simplified (GB2312)", L"Baltic", L"Greek", L"Korean Hangeul",
    L"Turkish", L"Hebrew", L"Arabic", L"Thai", L"Korean Johab", L"MAC", L"OEM", L"Symbol", L"Vietnamese",
    L"Ascii Hex", L"UTF 8"};

// The glossary keeps its charsets as their letters ('A' and 'B' share one
// Windows charset, so the letter is read, not the byte).
const wchar_t* CharsetDisplayName(char charset) {
  const int ordinal = CCharset::AsciiToOrd(charset);
  // An ordinal outside the table falls back to the first name, so the caller always gets a valid
  // string.
  return ordinal >= 0 && ordinal < 21 ? kCharsetDisplayNames[ordinal] : kCharsetDisplayNames[0];
}

// "display usage" (0: every glossary) or "top N" as the C library reads N
// (leading blanks and a sign accepted, nothing after it; "top " alone is
// 0); false for any other query.
bool PopularityQuery(const WString& query, long& count) {
  count = 0;
  // The length test makes this an exact match apart from case; "display usage 5" is refused.
  if (query.size() == 13 && StartsWithIgnoringCase(query, L"display usage")) return true;
  if (!StartsWithIgnoringCase(query, L"top ")) return false;
  const wchar_t* rest = query.c_str() + 4;
  if (*rest == L'\0') return true;
  wchar_t* end = nullptr;
  count = std::wcstol(rest, &end, 10);
  // Refuses text without digits ("top x"), text after the number ("top 5x") and, through the
  // length comparison, a query with a zero character inside, where the C parser stops early. A
  // negative number is accepted and left to the caller.
  return end != rest && *end == L'\0' && static_cast<size_t>(end - query.c_str()) == query.size();
}

}  // namespace

// Splits the number from its low end using the two gaps. With gaps 100 and 10, 6000 gives 6000 /
// 100 / 10 = 6, then 60 % 10 = 0, then 6000 % 100 = 0, shown as "6.0.0 (6000)"; 8012 is shown as
// "8.0.12 (8012)". Both gaps must be nonzero because they are divisors.
void GetReadableVersionDisplay(uint32_t value, const int gaps[2], WString& text) {
  const auto first = static_cast<uint32_t>(gaps[0]);
  const auto second = static_cast<uint32_t>(gaps[1]);
  wchar_t buffer[96];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%u.%u.%u (%u)", value / first / second,
                value / first % second, value % first, value);
  text = buffer;
}

// Text must be escaped before it comes here, since escaping afterwards would turn the added tags
// into visible text. "\r\n" gives one break, and a lone "\r" disappears. The result is cleared
// first, so it must not be the same object as the text.
void ConvertTextLineBreaksToHTMLLineBreaks(const WString& text, WString& result) {
  result.clear();
  for (const wchar_t c : text) {
    if (c == L'\n') {
      Append(result, L"<br>");
    } else if (c != L'\r') {
      result.push_back(c);
    }
  }
}

// Takes a snapshot of one glossary's figures and keeps no hold on its entry. When the glossary is
// unknown or there is no collection, the record stays with the title "-", so it still makes a row
// in the table.
CInternalGlossaryInformation::CInternalGlossaryInformation(const NString& glossaryURI,
                                                           CLookupFilesReference* glossaries,
                                                           IBSTransContext* requestContext)
    : uri(glossaryURI), title(L"-"), context(requestContext) {
  CLookupFileAttributes* entry = glossaries != nullptr ? glossaries->GetLookupFileAttributes(uri, false) : nullptr;
  if (entry == nullptr) return;
  // Rounds to the nearest thousand units instead of cutting: 1499 becomes 1 and 1500 becomes 2.
  averageLookupTime = (static_cast<int64_t>(entry->GetAverageLookupTime()) + 500) / 1000;
  title = entry->WideTitle;
  // The glossary's own cache, without counting a lookup.
  if (CTablesCache* cache = entry->GetCachedTables()) {
    accesses = cache->GetPopularity();
    cacheSize = cache->GetCacheSize();
    totalTablesSize = cache->GetTotalTablesSize();
    tables = static_cast<int32_t>(cache->GetNumberOfTables());
    cachedTables = cache->GetNumberOfCachedTables();
    // Gives back the reference that came with the cache pointer; the figures have been copied by
    // now.
    cache->Release();
  }
  installs = entry->GetInstallationCounter();
  // Balances the lookup at the top of the constructor. The entry must not be used after this.
  entry->DereferenceObject(nullptr);
}

// The records keep the order of the URIs given. Each one looks its glossary up separately, so the
// caller should hold the read lock meanwhile, as GetGlossariesUsageInformation does.
CInternalGlossariesInfoVector::CInternalGlossariesInfoVector(const std::vector<NString>& uris,
                                                             CLookupFilesReference* glossaries,
                                                             IBSTransContext* context, const NString& linkPrefix)
    : m_linkPrefix(linkPrefix) {
  m_records.reserve(uris.size());
  for (const NString& uri : uris) m_records.emplace_back(uri, glossaries, context);
}

void CInternalGlossariesInfoVector::SortByPopularity() {
  // The stable sort leaves glossaries with equal access counts in the order they were listed, so
  // the table does not shuffle ties between requests.
  std::stable_sort(m_records.begin(), m_records.end(),
                   [](const CInternalGlossaryInformation& a, const CInternalGlossaryInformation& b) {
                     return a.accesses > b.accesses;
                   });
}

// Keeps the front of the current order, so it gives the most used glossaries only after
// SortByPopularity. A count at or above the size changes nothing.
void CInternalGlossariesInfoVector::KeepFirst(size_t count) {
  if (count < m_records.size()) m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(count), m_records.end());
}

void CInternalGlossariesInfoVector::AddHTMLTable(WString& page) const {
  Append(page,
                 L"<table style='border:1px solid black'><caption>Table of Glossary Lookup Popularity</caption><tr "
                 L"bgcolor=#ddffdd><td style='border:1px solid black'>#</td><td style='border:1px solid "
                 L"black'>URI</td><td style='border:1px solid black'>Title</td><td style='border:1px solid "
                 L"black'>#Installs</td><td style='border:1px solid black'>#Accesses</td><td style='border:1px "
                 L"solid black'>Cached/Tables</td><td style='border:1px solid black'>Cache Size</td><td "
                 L"style='border:1px solid black'>% Cached</td><td style='border:1px solid black'>Avg Lookup Time "
                 L"(ms)</td></tr>\n");
  // The sums are 64-bit: large caches would wrap a 32-bit sum.
  int64_t totalAccesses = 0;
  uint64_t totalCache = 0;
  // Prepared once, as the same prefix starts the link of every row.
  const WString prefix = PrefixForAttribute(m_linkPrefix);
  int number = 0;
  for (const CInternalGlossaryInformation& r : m_records) {
    ++number;
    // The sums cover just the records still in the list, so after "top 5" the totals below the
    // table are those of the five rows shown.
    totalAccesses += r.accesses;
    totalCache += r.cacheSize;
    Append(page, number % 2 == 1 ? L"<tr bgcolor=#ffeeee> " : L"<tr bgcolor=#ffffdd> ");
    Append(page, kRightCell);
    page += Ascii(std::to_string(number));
    Append(page, L"</td>");
    Append(page, kCell);
    Append(page, L"<a href='");
    page += prefix;
    // Two encodings in this order: first the URI is made fit for a link's query, then the outcome
    // is made fit for the quoted HTML attribute. The visible text two lines below needs only the
    // second.
    AppendHTMLEscaped(page, WideOf(EncodeLinkQuery(r.uri)));
    Append(page, L"'>");
    AppendHTMLEscaped(page, WideOf(r.uri));
    Append(page, L"</a></td>");
    Append(page, kCell);
    AppendHTMLEscaped(page, r.title);
    Append(page, L"</td>");
    Append(page, kRightCell);
    page += Readable(r.installs);
    Append(page, L"</td>");
    Append(page, kRightCell);
    page += Readable(r.accesses);
    Append(page, L"</td>");
    Append(page, kRightCell);
    page += Ascii(std::to_string(r.cachedTables) + "/" + std::to_string(r.tables));
    Append(page, L"</td>");
    Append(page, kRightCell);
    page += Readable(static_cast<long long>(r.cacheSize));
    Append(page, L"</td>");
    Append(page, kRightCell);
    // A glossary without tables has no share cached.
    if (r.totalTablesSize > 0) {
      char share[64];
      std::snprintf(share, sizeof share, "%.2f%%",
                    static_cast<double>(r.cacheSize) * 100.0 / static_cast<double>(r.totalTablesSize));
      page += Ascii(share);
    } else {
      page.push_back(L'-');
    }
    Append(page, L"</td>");
    Append(page, kRightCell);
    page += Readable(r.averageLookupTime);
    Append(page, L"</td></tr>\n");
  }
  Append(page, L"</table>\n<br>\n");
  Append(page, L"Total number of TVD accesses = ");
  page += Readable(totalAccesses);
  Append(page, L"\n<br>\nTotal TVD cache used = ");
  page += Readable(static_cast<long long>(totalCache));
  Append(page, L"\n<br>\n");
}

// The page is written only after the glossary has been found and attached, so a false return
// leaves it as it was.
bool CInternalInformationProvider::GetURIInformation(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::URIInfo text=%ls", query.c_str());
  if (m_glossaries == nullptr) return false;
  // Held until the method returns, so the entry and the search are both used under the same read
  // lock.
  CFilesReferenceProtector access(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!access.IsLocked()) {
    ReportLog(kContentDirectoryLockFailed);
    return false;
  }
  const NString uri(Utf8FromWide(std::wstring_view(query.data(), query.size())).c_str());
  // The entry is referenced from here on: each return below has to dereference it first, including
  // any new one.
  CLookupFileAttributes* entry = m_glossaries->GetLookupFileAttributes(uri, false);
  if (entry == nullptr) return false;
  CGlossarySearch search;
  const int attached = m_glossaries->InitGlossaryLookup(search, uri, m_context);
  // A positive code is tolerated as long as the search is attached; only a negative code or an
  // unattached search fails.
  if (attached < 0 || !search.IsAttached()) {
    entry->DereferenceObject(nullptr);
    return false;
  }
  WString minimalVersion(L"-");
  // Read as signed, a value with the top bit set is negative and is shown as "-" instead of as a
  // huge version number.
  if (static_cast<int32_t>(search.MinClientVersion) >= 0) {
    GetReadableVersionDisplay(search.MinClientVersion, kGapsForClientVersion, minimalVersion);
  }
  WString compiledVersion;
  GetReadableVersionDisplay(kCompilationClientVersion, kGapsForClientVersion, compiledVersion);
  WString updated(L"-");
  unsigned minutes = 0;
  if (search.GetNumericGlossaryPropertyValueByIndex(kLastUpdatePropertyId, minutes)) {
    // The reentrant form: the static buffer would mix concurrent requests.
    const time_t when = static_cast<time_t>(minutes) * 60;
    char text[64] = "";
    // Gives local time and ends with a newline, which HTML shows as mere white space. On failure
    // the "-" stays.
    if (ctime_r(&when, text) != nullptr) updated = Ascii(text);
  }
  Append(page, L"<table style='border:1px solid black'>\n");
  // Texts that come from the glossary are escaped before they enter a row; the charset names are
  // constants of this code and go in as they are.
  InformationRow(page, L"File path", Escaped(entry->FilePath), false);
  InformationRow(page, L"Title", Escaped(search.WideTitle), false);
  InformationRow(page, L"Source Language", Escaped(TargetLanguage::GetName(search.SourceLanguageIndex)), false);
  InformationRow(page, L"Source Charset", CharsetDisplayName(search.SourceCharset), false);
  InformationRow(page, L"Target Language", Escaped(TargetLanguage::GetName(search.TargetLanguageIndex)), false);
  InformationRow(page, L"Target Charset", CharsetDisplayName(search.TargetCharset), false);
  InformationRow(page, L"Number of entries", Readable(search.NumberOfTerms), true);
  InformationRow(page, L"Glossary Version ID",
              search.ToVersionID < 0 ? WString(L"-1") : Readable(search.ToVersionID), true);
  InformationRow(page, L"Minimal Talvero Client Version", minimalVersion, true);
  InformationRow(page, L"Client version during compilation", compiledVersion, true);
  InformationRow(page, L"Last update time", updated, false);
  Append(page, L"</table><br>\n");
  WString escaped;
  // The attributes are escaped first and given their line breaks second, so the break tags survive
  // while markup inside the attributes does not.
  AppendXML(escaped, entry->GetAttributesXML());
  WString lines;
  ConvertTextLineBreaksToHTMLLineBreaks(escaped, lines);
  page += lines;
  entry->DereferenceObject(nullptr);
  return true;
}

bool CInternalInformationProvider::GetGlossariesUsageInformation(const WString& query, WString& page) {
  TVO_CRASH_GUARD(guard, L"Int::UsageInfo");
  long count = 0;
  // The query is parsed before the lock is taken, so a query meant for another page costs no
  // locking.
  if (!PopularityQuery(query, count) || m_glossaries == nullptr) return false;
  CFilesReferenceProtector access(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!access.IsLocked()) {
    ReportLog(kContentDirectoryLockFailed);
    return false;
  }
  CInternalGlossariesInfoVector records(m_glossaries->GetInstalledURIs(), m_glossaries, m_context, m_linkPrefix);
  // Sorting has to come before the cut, or the first glossaries installed would be kept instead of
  // the most used.
  records.SortByPopularity();
  // Zero and negative counts keep every glossary. With eight installed, "top 3" leaves three rows,
  // while "top 0" and "top -2" leave eight. The sign is checked first because the cast would turn
  // a negative count into a huge one.
  if (count > 0 && static_cast<unsigned long>(count) < records.size()) records.KeepFirst(static_cast<size_t>(count));
  records.AddHTMLTable(page);
  return true;
}

bool CInternalInformationProvider::GetAllGlossaryDefinitions(const WString& query, BXMLResult& result) {
  TVO_CRASH_GUARD(guard, L"Int::GlossDef");
  // The length is tested first so that position 4 exists. For "dump abc" that position holds the
  // blank, and the URI starts at 5 as "abc".
  if (query.size() < 5 || !StartsWithIgnoringCase(query, L"dump") || query[4] != L' ' || m_glossaries == nullptr) {
    return false;
  }
  CFilesReferenceProtector access(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!access.IsLocked()) {
    ReportLog(kContentDirectoryLockFailed);
    return false;
  }
  const NString uri(Utf8FromWide(std::wstring_view(query.data() + 5, query.size() - 5)).c_str());
  CGlossarySearch search;
  m_glossaries->InitGlossaryLookup(search, uri, m_context);
  // The lookup's code is not looked at; whether the search is attached decides.
  if (!search.IsAttached()) return false;
  IBGlossaryInstallationController* controller = nullptr;
  ITVSHost* host = m_server != nullptr ? m_server->GetHostInterface() : nullptr;
  // Without a server or host the controller stays null and the dump is started with that null
  // pointer.
  if (host != nullptr) host->CreateGlossaryInstallationController(L"", 0, &controller);
  const int dumped = search.Dump(controller, result);
  // Runs before the dump's code is judged, so the controller is told of the end after a failed
  // dump as well.
  if (controller != nullptr) controller->TerminateInstallation(0);
  return dumped >= 0;
}
