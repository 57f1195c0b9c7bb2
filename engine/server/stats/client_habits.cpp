/*
 * Counts what clients ask of the engine and turns the counts into HTML tables. The recording
 * methods either bump an atomic counter in a fixed array or, for application names and client
 * versions, update a size-capped map under its own mutex. The table methods first check that there
 * is something to show, append nothing if not, and otherwise add a heading row, the data rows and
 * the closing tag to the caller's string. Application names take one step more: they are copied
 * into a list under the lock, then sorted and written from that copy. Usage numbers are sorted
 * into segments by FindSegmentIndex, and the same boundaries later label the rows.
 */
#include "engine/server/stats/client_habits.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/server/stats/serving_times.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr const wchar_t* kHabitsRowColours[2] = {L"#ffffdd", L"#ffeeee"};
// Names longer than this are never shown.
constexpr size_t kLongestApplicationName = 50;
// One percent. The application and language tables still show a row at exactly this share, while
// the versions table needs more: 1 of 100 appears in the first two and not in the last.
constexpr double kSmallestShownFraction = 0.01;

void AppendText(WString& out, const wchar_t* text) {
  out.append(text, std::wcslen(text));
}

void AppendText(WString& out, const std::wstring& text) {
  out.append(text.data(), text.size());
}

// A count with its thousands grouped by commas.
std::wstring HabitsReadable(long long value) {
  TVO::BaseString<char> text;
  GetReadableNumberDisplay(value, text);
  return std::wstring(text.begin(), text.end());
}

// The size passed to swprintf is in wide characters, not bytes. A negative result, as for text
// that does not fit in 64 characters, gives an empty string.
std::wstring Decimal(const wchar_t* format, double value) {
  wchar_t text[64];
  const int written = std::swprintf(text, sizeof text / sizeof text[0], format, value);
  return written > 0 ? std::wstring(text, static_cast<size_t>(written)) : std::wstring();
}

// Takes a share from 0 to 1, not a percentage: 0.125 becomes 12.5%.
std::wstring Percent(double fraction) {
  return Decimal(L"%.1f%%", fraction * 100);
}

// Client text as HTML: &, <, >, quotes and apostrophes as entities.
std::wstring HtmlText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  // One pass over the input, so the ampersands of entities already written to the result are not
  // escaped again.
  for (const wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A client version: UTF-8 as sent; bytes that are not UTF-8 show as
// themselves.
std::wstring VersionText(const std::string& version) {
  WString wide;
  // An empty result for a version that is not empty counts as a failed conversion, just like a
  // negative return. An empty version stays empty.
  if (ConvertTextFormat(version.data(), static_cast<uint32_t>(version.size()), kUtf8CodePage, wide) < 0 ||
      (wide.empty() && !version.empty())) {
    return std::wstring(version.begin(), version.end());
  }
  return std::wstring(wide.c_str(), wide.size());
}

// "<br><table border><caption>CAPTION</caption><tr bgcolor=#ddffdd>" and one
// cell per label.
void OpenTable(WString& out, const wchar_t* caption, std::initializer_list<const wchar_t*> labels) {
  // Leaves the table open after the heading row. The caller appends its rows and then the closing
  // table tag.
  AppendText(out, L"<br><table border><caption>");
  AppendText(out, caption);
  AppendText(out, L"</caption><tr bgcolor=#ddffdd>");
  for (const wchar_t* label : labels) {
    AppendText(out, L"<td>");
    AppendText(out, label);
    AppendText(out, L"</td>");
  }
  AppendText(out, L"</tr>");
}

// One cell; align is empty for none.
std::wstring Cell(const wchar_t* align, const std::wstring& text) {
  // The text goes in as it is, so client text has to pass through HtmlText first. The align
  // pointer is read at once and must not be null; an empty string means no attribute.
  std::wstring cell = L"<td";
  if (*align != L'\0') {
    cell += L" align='";
    cell += align;
    cell += L"'";
  }
  return cell + L">" + text + L"</td>";
}

// Expects finished cells, as Cell builds them, in the order of the labels given to OpenTable. The
// colour is a running number whose parity picks the background, and it must not be negative
// because it indexes the array.
void Row(WString& out, int colour, std::initializer_list<std::wstring> cells) {
  AppendText(out, L"<tr bgcolor=");
  AppendText(out, kHabitsRowColours[colour % 2]);
  AppendText(out, L">");
  for (const std::wstring& cell : cells) AppendText(out, cell);
  AppendText(out, L"</tr>");
}

template <size_t N>
uint64_t Sum(const std::atomic<uint32_t> (&counts)[N]) {
  // Adds 32-bit counters in 64 bits, so even an array full of counters at their maximum cannot
  // overflow the total. Relaxed reads are enough because no other data is published through these
  // counters.
  uint64_t total = 0;
  for (const auto& c : counts) total += c.load(std::memory_order_relaxed);
  return total;
}

template <size_t N>
void Zero(std::atomic<uint32_t> (&counts)[N]) {
  for (auto& c : counts) c.store(0, std::memory_order_relaxed);
}

}  // namespace

// ---- Application names.

uint32_t CApplicationNameCountsList::GetTotalRequestCount() const {
  uint32_t total = 0;
  // Covers the stored entries only; clicks from names beyond the cap are known only through
  // m_total.
  for (const SApplicationNameRequestCount& e : m_entries) total += e.count;
  return total;
}

void CApplicationNameCountsList::SortByRequestCount() {
  // ExportList appends in map order, so with a stable sort names with equal counts stay in
  // ascending order of name.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const SApplicationNameRequestCount& a, const SApplicationNameRequestCount& b) {
                     return a.count > b.count;
                   });
}

void CApplicationNameCountsList::ProduceHTMLTable(int rowLimit, WString& out) const {
  // Clicks from applications beyond the stored ones count in the total, so
  // the shares of the stored ones are not overstated.
  const uint32_t total = std::max(GetTotalRequestCount(), m_total);
  // Also keeps the division below from having a zero divisor.
  if (total == 0) return;
  AppendText(out, L"<br>");
  OpenTable(out, L"Table of click origin counts per click origin",
            {L"Application Name", L"Number of clicks", L"Fraction of click count"});
  for (size_t position = 0; position < m_entries.size(); ++position) {
    // The limit counts positions in the list, not rows written: with a limit of 10 and one
    // overlong name among the first ten, at most nine rows appear.
    if (rowLimit > 0 && position >= static_cast<size_t>(rowLimit)) break;
    const SApplicationNameRequestCount& e = m_entries[position];
    // A long name keeps its position and its colour slot.
    if (e.name.size() > kLongestApplicationName) continue;
    const double fraction = static_cast<double>(e.count) / total;
    // Stopping here instead of skipping relies on the list being sorted by falling count, so
    // SortByRequestCount has to run first. On an unsorted list, larger entries after this one
    // would be lost.
    if (fraction < kSmallestShownFraction) break;
    Row(out, static_cast<int>(position),
        {Cell(L"", HtmlText(e.name)), Cell(L"right", HabitsReadable(e.count)), Cell(L"right", Percent(fraction))});
  }
  AppendText(out, L"</table>");
}

void CApplicationNameRequestCounter::RecordApplicationApplicationName(const std::wstring& name) {
  // One lock covers both the total and the map, so ExportList cannot see a click in one but not in
  // the other.
  std::lock_guard<std::mutex> hold(m_lock);
  m_counts.Record(name);
}

void CApplicationNameRequestCounter::ExportList(CApplicationNameCountsList& list) const {
  // Copies under the lock and leaves sorting and rendering to the caller, so clicks being recorded
  // wait only for the copy.
  std::lock_guard<std::mutex> hold(m_lock);
  list.Clear();
  // Clear empties the entries but keeps the list's old total, so the total is set anew here. With
  // 1000 clicks of which 900 fall on stored names, the shown shares add up to at most 90%.
  list.SetTotalNumRequests(m_counts.Total());
  for (const auto& [name, count] : m_counts.Counts()) list.Append({name, count});
}

void CApplicationNameRequestCounter::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_counts.Clear();
}

// ---- Client versions.

void CClientVersionsCounter::RecordClientVersion(const std::string& version) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_counts.Record(version);
}

void CClientVersionsCounter::ProduceHTMLTable(WString& out) const {
  // Held for the whole rendering, so the total and the counts belong to the same moment. The mutex
  // is not recursive: nothing called from here may record or reset versions.
  std::lock_guard<std::mutex> hold(m_lock);
  const uint32_t total = m_counts.Total();
  if (total == 0) return;
  OpenTable(out, L"Table of requests from different client versions",
            {L"Client Version", L"Number of requests", L"Fraction of request count"});
  int rows = 0;
  for (const auto& [version, count] : m_counts.Counts()) {
    const double fraction = static_cast<double>(count) / total;
    // Rows come in key order, not by count, so a small share is skipped and the walk goes on. As a
    // row needs more than 1%, at most 99 can appear.
    if (!(fraction > kSmallestShownFraction)) continue;
    // The row number advances only for rows written, so the colours alternate without gaps.
    Row(out, rows++,
        {Cell(L"left", HtmlText(VersionText(version))), Cell(L"right", HabitsReadable(count)),
         Cell(L"right", Percent(fraction))});
  }
  AppendText(out, L"</table>");
}

void CClientVersionsCounter::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_counts.Clear();
}

// ---- The collection.

const int CClientHabitsCollection::s_SentenceTranslationSegmentBoundaries[kSegmentBounds] = {
    1, 2, 5, 10, 20, 50, 100, 200, 350, 500, 750, 1000, 2000};

// Bounds must be in ascending order, since the walk stops at the first one above the value. With
// the usage boundaries, 7 passes 1, 2 and 5, stops at 10 and gives 3. The result runs from 0 to
// count inclusive, so an array indexed by it needs count + 1 elements, which is why kSegments is
// kSegmentBounds + 1.
int CClientHabitsCollection::FindSegmentIndex(int value, const int* bounds, int count) {
  int index = 0;
  while (index < count && bounds[index] <= value) ++index;
  return index;
}

CClientHabitsCollection::CClientHabitsCollection() {
  Reset();
}

void CClientHabitsCollection::RecordClickContextType(bool wholeText) {
  // Slot 0 holds clicks and slot 1 whole texts; ProduceClickContextTable names its rows in this
  // order.
  m_clickContexts[wholeText ? 1 : 0].fetch_add(1, std::memory_order_relaxed);
}

void CClientHabitsCollection::RecordApplicationName(const std::wstring& name) {
  m_applications.RecordApplicationApplicationName(name);
}

void CClientHabitsCollection::RecordClientVersion(const std::string& version) {
  m_versions.RecordClientVersion(version);
}

void CClientHabitsCollection::RecordClientType(int type) {
  if (type >= 0 && type < kClientTypes) m_clientTypes[type].fetch_add(1, std::memory_order_relaxed);
}

void CClientHabitsCollection::RecordTargetLanguages(const std::list<int>& languages) {
  // Adds one per list element, so a lookup with three languages raises the table's total by three,
  // and a language listed twice counts twice.
  for (const int language : languages) {
    if (language >= 0 && language < kTargetLanguages) {
      m_targetLanguages[language].fetch_add(1, std::memory_order_relaxed);
    }
  }
}

void CClientHabitsCollection::RecordTranslationNumbers(int type, int32_t subscribe, int32_t languages,
                                                       int32_t searches, int32_t results) {
  if (type < 0 || type >= kRequestTypes) return;
  STranslationSummary& record = m_summary[type];
  record.requests.fetch_add(1, std::memory_order_relaxed);
  // This order is fixed by the column labels in ProduceTranslationSummaryTable and by the number
  // argument of GetRequestSum; change them together.
  const int32_t numbers[4] = {subscribe, languages, searches, results};
  for (int i = 0; i < 4; ++i) record.sums[i].fetch_add(numbers[i], std::memory_order_relaxed);
}

void CClientHabitsCollection::RecordURLTranslation() {
  // Only the request count rises. The sums stay as they are, so such a request enters the averages
  // of its type as zeros. The index is not checked, so the constant must stay below kRequestTypes.
  m_summary[kRequestURLTranslations].requests.fetch_add(1, std::memory_order_relaxed);
}

void CClientHabitsCollection::RecordSentenceTranslationUsageCount(int thisMonth, int overall) {
  // A call adds one to both arrays, each in its own segment. With 3 this month and 120 overall,
  // segment 2 (2 to 4) and segment 7 (100 to 199) go up.
  m_usageThisMonth[FindSegmentIndex(thisMonth, s_SentenceTranslationSegmentBoundaries, kSegmentBounds)].fetch_add(
      1, std::memory_order_relaxed);
  m_usageOverall[FindSegmentIndex(overall, s_SentenceTranslationSegmentBoundaries, kSegmentBounds)].fetch_add(
      1, std::memory_order_relaxed);
}

void CClientHabitsCollection::ResetClickContextTypes() { Zero(m_clickContexts); }
void CClientHabitsCollection::ResetClientTypesCount() { Zero(m_clientTypes); }
void CClientHabitsCollection::ResetTargetLanguageRequests() { Zero(m_targetLanguages); }

void CClientHabitsCollection::ResetTranslationSummary() {
  for (STranslationSummary& record : m_summary) {
    record.requests.store(0, std::memory_order_relaxed);
    for (auto& sum : record.sums) sum.store(0, std::memory_order_relaxed);
  }
}

void CClientHabitsCollection::ResetSentenceTranslationCount() {
  Zero(m_usageOverall);
  Zero(m_usageThisMonth);
}

// Clears the parts one after another with no lock across them. A new counter needs its own step
// here, or it would carry over into the next period.
void CClientHabitsCollection::Reset() {
  ResetClickContextTypes();
  ResetClientTypesCount();
  ResetTargetLanguageRequests();
  ResetTranslationSummary();
  ResetSentenceTranslationCount();
  m_applications.Reset();
  m_versions.Reset();
}

// This and the getters below return 0 for an index out of range, so that value alone does not tell
// an unused slot from a wrong index.
uint32_t CClientHabitsCollection::GetClickContextCount(int type) const {
  return type >= 0 && type < kClickContextTypes ? m_clickContexts[type].load() : 0;
}
uint32_t CClientHabitsCollection::GetClientTypeCount(int type) const {
  return type >= 0 && type < kClientTypes ? m_clientTypes[type].load() : 0;
}
uint32_t CClientHabitsCollection::GetTargetLanguageCount(int language) const {
  return language >= 0 && language < kTargetLanguages ? m_targetLanguages[language].load() : 0;
}
uint32_t CClientHabitsCollection::GetRequestCount(int type) const {
  return type >= 0 && type < kRequestTypes ? m_summary[type].requests.load() : 0;
}
// The number selects the sum: 0 subscribe, 1 languages, 2 searches, 3 results.
int64_t CClientHabitsCollection::GetRequestSum(int type, int number) const {
  return type >= 0 && type < kRequestTypes && number >= 0 && number < 4 ? m_summary[type].sums[number].load() : 0;
}
uint32_t CClientHabitsCollection::GetSentenceUsageCount(bool thisMonth, int segment) const {
  if (segment < 0 || segment >= kSegments) return 0;
  return (thisMonth ? m_usageThisMonth : m_usageOverall)[segment].load();
}

void CClientHabitsCollection::ProduceHTMLTables(WString& out) const {
  // The order of these calls is the order on the page. The application-name table is not among
  // them; ProduceApplicationNameTable writes it separately.
  m_versions.ProduceHTMLTable(out);
  ProduceClickContextTable(out);
  ProduceClientTypesTable(out);
  ProduceTargetLanguagesTable(out);
  ProduceTranslationSummaryTable(out);
  ProduceSentenceUsageTable(out);
}

void CClientHabitsCollection::ProduceApplicationNameTable(WString& out) const {
  CApplicationNameCountsList list;
  m_applications.ExportList(list);
  list.SortByRequestCount();
  // A row limit of 0 means no limit; the one percent cut still ends the table.
  list.ProduceHTMLTable(0, out);
}

void CClientHabitsCollection::ProduceClickContextTable(WString& out) const {
  // Both counters are read once into locals, so the total and the two shares agree even while
  // requests are being recorded. Counts of 3 and 1 give 75.0% and 25.0%.
  const uint32_t counts[2] = {m_clickContexts[0].load(), m_clickContexts[1].load()};
  const uint64_t total = uint64_t{counts[0]} + counts[1];
  if (total == 0) return;
  OpenTable(out, L"Table of click context type counts", {L"Type", L"Number of requests", L"Fraction of request count"});
  const wchar_t* names[2] = {L"Click", L"Combo Box"};
  for (int i = 0; i < 2; ++i) {
    Row(out, i,
        {Cell(L"", names[i]), Cell(L"right", HabitsReadable(counts[i])),
         Cell(L"right", Percent(static_cast<double>(counts[i]) / static_cast<double>(total)))});
  }
  AppendText(out, L"</table>");
}

void CClientHabitsCollection::ProduceClientTypesTable(WString& out) const {
  const uint64_t total = Sum(m_clientTypes);
  if (total == 0) return;
  OpenTable(out, L"Table of requests from different client types",
            {L"Client Type", L"Number of requests", L"Fraction of request count"});
  int rows = 0;
  for (int type = 0; type < kClientTypes; ++type) {
    const uint32_t count = m_clientTypes[type].load();
    // Unused types are left out, but there is no one percent cut here: a single request is enough
    // for a row.
    if (count == 0) continue;
    Row(out, rows++,
        {Cell(L"right", std::to_wstring(type)), Cell(L"right", HabitsReadable(count)),
         Cell(L"right", Percent(static_cast<double>(count) / static_cast<double>(total)))});
  }
  AppendText(out, L"</table>");
}

void CClientHabitsCollection::ProduceTargetLanguagesTable(WString& out) const {
  const uint64_t total = Sum(m_targetLanguages);
  if (total == 0) return;
  struct SLangIDAndNumReqs {
    int language;
    uint32_t count;
  };
  // Sorting works on copies that carry their language index. The atomics themselves cannot be
  // moved, and their values could change while being compared.
  std::vector<SLangIDAndNumReqs> pairs;
  for (int language = 0; language < kTargetLanguages; ++language) {
    pairs.push_back({language, m_targetLanguages[language].load()});
  }
  // Larger counts first; equal counts keep the language table's order.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SLangIDAndNumReqs& a, const SLangIDAndNumReqs& b) { return a.count > b.count; });
  OpenTable(out, L"Table of glossary independent requests from different target languages",
            {L"Target Language", L"Number of requests", L"Fraction of request count"});
  int rows = 0;
  for (const SLangIDAndNumReqs& pair : pairs) {
    const double fraction = static_cast<double>(pair.count) / static_cast<double>(total);
    // The pairs are sorted by falling count, so the rest are below the limit too.
    if (fraction < kSmallestShownFraction) break;
    // A language without a name still gets its row, with an empty first cell.
    const wchar_t* name = TargetLanguage::GetName(pair.language);
    Row(out, rows++,
        {Cell(L"center", name != nullptr ? name : L""), Cell(L"right", HabitsReadable(pair.count)),
         Cell(L"right", Percent(fraction))});
  }
  AppendText(out, L"</table>");
}

void CClientHabitsCollection::ProduceTranslationSummaryTable(WString& out) const {
  bool any = false;
  for (const STranslationSummary& record : m_summary) any = any || record.requests.load() != 0;
  if (!any) return;
  OpenTable(out, L"Table of translation request numbers",
            {L"Request Type", L"Number of requests", L"Avg. #subscribe", L"Avg. #languages", L"Avg. #searches",
             L"Avg. #results"});
  int rows = 0;
  for (int type = 0; type < kRequestTypes; ++type) {
    const uint32_t requests = m_summary[type].requests.load();
    // Skips unused types and so keeps the averages from dividing by zero.
    if (requests == 0) continue;
    const char* name = GetServerRequestTypeName(type);
    std::wstring averages[4];
    for (int i = 0; i < 4; ++i) {
      // Converting to double first keeps the fraction: two requests with 3 and 4 results average
      // 3.5, not 3.
      averages[i] = Cell(L"right", Decimal(L"%.1f", static_cast<double>(m_summary[type].sums[i].load()) / requests));
    }
    // The name's length is measured here, so GetServerRequestTypeName has to return a terminated
    // string, not null, for a type that has requests.
    Row(out, rows++,
        {Cell(L"left", std::wstring(name, name + std::char_traits<char>::length(name))),
         Cell(L"right", HabitsReadable(requests)), averages[0], averages[1], averages[2], averages[3]});
  }
  AppendText(out, L"</table>");
}

void CClientHabitsCollection::ProduceSentenceUsageTable(WString& out) const {
  const uint64_t overall = Sum(m_usageOverall);
  const uint64_t thisMonth = Sum(m_usageThisMonth);
  // Both totals serve as divisors below, so the table needs both to be above zero.
  if (overall == 0 || thisMonth == 0) return;
  OpenTable(out, L"Table of sentence translation usage count",
            {L"Range", L"People this month", L"Percentage this month", L"People overall", L"Percentage overall"});
  const int* bounds = s_SentenceTranslationSegmentBoundaries;
  // Writes a row for all 14 segments, empty ones included, so the ranges read without gaps.
  for (int segment = 0; segment < kSegments; ++segment) {
    std::wstring range;
    if (segment == 0) {
      range = L"Less than " + std::to_wstring(bounds[0]) + L" translations";
    } else if (segment < kSegmentBounds) {
      // A boundary belongs to the segment it opens, hence the minus one at the upper end. Segment
      // 3 reads between 5 and 9, and segment 1 between 1 and 1. The last segment has no upper
      // boundary and is handled apart, as bounds[segment] would lie past the array.
      range = L"Between " + std::to_wstring(bounds[segment - 1]) + L" and " + std::to_wstring(bounds[segment] - 1) +
              L" translations";
    } else {
      range = std::to_wstring(bounds[kSegmentBounds - 1]) + L" translations and above";
    }
    const uint32_t month = m_usageThisMonth[segment].load();
    const uint32_t all = m_usageOverall[segment].load();
    Row(out, segment,
        {Cell(L"left", range), Cell(L"right", HabitsReadable(month)),
         Cell(L"right", Percent(static_cast<double>(month) / static_cast<double>(thisMonth))),
         Cell(L"right", HabitsReadable(all)),
         Cell(L"right", Percent(static_cast<double>(all) / static_cast<double>(overall)))});
  }
  AppendText(out, L"</table>");
}
