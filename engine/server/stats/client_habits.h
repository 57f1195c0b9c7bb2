#pragma once
// What the engine's clients ask, counted between resets: whether a lookup
// came from a click or from a whole text, the applications clicks came
// from, client versions and types, the target languages of more-results
// lookups, the numbers each kind of translation request reported, and how
// many translations free-text users have had. Rendered as HTML tables for
// the information pages. Requests are served on several threads at once:
// the fixed counters are atomic, the two maps each have a mutex of their
// own. Nothing is persisted.

#include "engine/foundation/strings/base_string.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct SApplicationNameRequestCount {
  std::wstring name;
  uint32_t count = 0;
};

// A sortable snapshot of the application-name counter.
class CApplicationNameCountsList {
public:
  void Clear() { m_entries.clear(); }
  void Append(const SApplicationNameRequestCount& entry) { m_entries.push_back(entry); }
  void SetTotalNumRequests(uint32_t total) { m_total = total; }
  uint32_t GetTotalNumRequests() const { return m_total; }
  // The sum of the entries' counts.
  uint32_t GetTotalRequestCount() const;
  // Larger counts first; equal counts keep their order.
  void SortByRequestCount();
  // Appends the application-name table, walking at most rowLimit positions
  // when rowLimit is above 0; nothing when the entries count nothing.
  void ProduceHTMLTable(int rowLimit, TVO::BaseString<wchar_t>& out) const;
  const std::vector<SApplicationNameRequestCount>& Entries() const { return m_entries; }

private:
  std::vector<SApplicationNameRequestCount> m_entries;
  uint32_t m_total = 0;
};

// Counts per key with a bound on the keys stored: a new key beyond the
// bound counts in the total only. The owner guards it.
template <class Key>
class CCappedCounts {
public:
  explicit CCappedCounts(size_t maximum) : m_maximum(maximum) {}
  void Record(const Key& key) {
    ++m_total;
    const auto it = m_counts.find(key);
    if (it != m_counts.end()) {
      ++it->second;
    } else if (m_counts.size() < m_maximum) {
      m_counts.emplace(key, 1);
    }
  }
  void Clear() {
    m_total = 0;
    m_counts.clear();
  }
  uint32_t Total() const { return m_total; }
  const std::map<Key, uint32_t>& Counts() const { return m_counts; }

private:
  size_t m_maximum;
  std::map<Key, uint32_t> m_counts;
  uint32_t m_total = 0;
};

// Clicks per application name; at most kMaxNames names are stored.
class CApplicationNameRequestCounter {
public:
  static constexpr size_t kMaxNames = 100;

  void RecordApplicationApplicationName(const std::wstring& name);
  void ExportList(CApplicationNameCountsList& list) const;
  void Reset();

private:
  mutable std::mutex m_lock;
  CCappedCounts<std::wstring> m_counts{kMaxNames};
};

// Requests per client version (ordered by plain byte comparison). A client
// can invent versions without end: at most kMaxVersions are stored.
class CClientVersionsCounter {
public:
  static constexpr size_t kMaxVersions = 1000;

  void RecordClientVersion(const std::string& version);
  // Appends the client-versions table; nothing when no request was counted.
  void ProduceHTMLTable(TVO::BaseString<wchar_t>& out) const;
  void Reset();

private:
  mutable std::mutex m_lock;
  CCappedCounts<std::string> m_counts{kMaxVersions};
};

class CClientHabitsCollection {
public:
  static constexpr int kClickContextTypes = 2;
  static constexpr int kClientTypes = 20;
  static constexpr int kTargetLanguages = 69;
  static constexpr int kRequestTypes = 33;
  static constexpr int kSegmentBounds = 13;
  static constexpr int kSegments = kSegmentBounds + 1;
  static const int s_SentenceTranslationSegmentBoundaries[kSegmentBounds];

  // The number of leading bounds not above the value: 0 below 1, 1 for 1,
  // 2 for 2 to 4, ..., 13 for 2000 and above.
  static int FindSegmentIndex(int value, const int* bounds, int count);

  CClientHabitsCollection();
  CClientHabitsCollection(const CClientHabitsCollection&) = delete;
  CClientHabitsCollection& operator=(const CClientHabitsCollection&) = delete;

  void RecordClickContextType(bool wholeText);
  void RecordApplicationName(const std::wstring& name);
  void RecordClientVersion(const std::string& version);
  // Types outside 0..19 change nothing.
  void RecordClientType(int type);
  // Indexes outside 0..68 change nothing.
  void RecordTargetLanguages(const std::list<int>& languages);
  // Request types outside 0..32 change nothing.
  void RecordTranslationNumbers(int type, int32_t subscribe, int32_t languages, int32_t searches, int32_t results);
  void RecordURLTranslation();
  void RecordSentenceTranslationUsageCount(int thisMonth, int overall);

  void ResetClickContextTypes();
  void ResetClientTypesCount();
  void ResetTargetLanguageRequests();
  void ResetTranslationSummary();
  void ResetSentenceTranslationCount();
  void Reset();

  // The client-versions, click-context, client-types, target-languages,
  // translation-summary and sentence-usage tables, each left out when it
  // counts nothing.
  void ProduceHTMLTables(TVO::BaseString<wchar_t>& out) const;
  void ProduceApplicationNameTable(TVO::BaseString<wchar_t>& out) const;

  // Counts as they stand, for checks.
  uint32_t GetClickContextCount(int type) const;
  uint32_t GetClientTypeCount(int type) const;
  uint32_t GetTargetLanguageCount(int language) const;
  uint32_t GetRequestCount(int type) const;
  int64_t GetRequestSum(int type, int number) const;
  uint32_t GetSentenceUsageCount(bool thisMonth, int segment) const;

private:
  void ProduceClickContextTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceClientTypesTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceTargetLanguagesTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceTranslationSummaryTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceSentenceUsageTable(TVO::BaseString<wchar_t>& out) const;

  struct STranslationSummary {
    std::atomic<uint32_t> requests{0};
    std::atomic<int64_t> sums[4] = {};
  };

  std::atomic<uint32_t> m_clickContexts[kClickContextTypes] = {};
  CApplicationNameRequestCounter m_applications;
  CClientVersionsCounter m_versions;
  std::atomic<uint32_t> m_targetLanguages[kTargetLanguages] = {};
  std::atomic<uint32_t> m_clientTypes[kClientTypes] = {};
  STranslationSummary m_summary[kRequestTypes];
  std::atomic<uint32_t> m_usageOverall[kSegments] = {};
  std::atomic<uint32_t> m_usageThisMonth[kSegments] = {};
};
