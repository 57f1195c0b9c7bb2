// Sharing the map's cache budget out among the installed glossaries by how
// often each is looked up, and releasing every cache when memory runs out.
//
// A cache in use is never changed: searches hold the cache they attached
// to and read its tables without a lock, so every change builds a new cache
// and swaps it in under the glossary's own mutex; the old one goes with its
// last holder. Request threads count lookups with atomic increments while
// a run reads and swaps.

#include "engine/server/content/lookup_files_reference.h"

#include "engine/foundation/log/log_system.h"
#include "engine/server/stats/serving_times.h"

#include <algorithm>
#include <vector>

namespace cache_distribution {

constexpr int kStarting = static_cast<int>(0x40BB004Eu);
constexpr int kFinished = static_cast<int>(0x40BB004Fu);
constexpr int kReallocated = static_cast<int>(0x40BB0058u);
constexpr int kAllocationFailed = static_cast<int>(0xC0BB0057u);

// The glossary's share: its initial size and the part of the spare budget
// its lookups earn, product first, cut toward zero.
uint64_t Share(uint64_t initial, uint32_t popularity, uint64_t spare, uint32_t total) {
  const double share = static_cast<double>(initial) +
                       static_cast<double>(popularity) * static_cast<double>(spare) / static_cast<double>(total);
  return static_cast<uint64_t>(share);
}

}  // namespace cache_distribution

int CLookupFilesReference::FreeDynamicCache() {
  std::vector<CTablesCache*> held;
  int released = 0;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& item : m_entries) {
      CLookupFileAttributes* entry = item.second;
      CTablesCache* cache = entry != nullptr ? entry->GetCachedTables() : nullptr;
      if (cache == nullptr) {
        continue;
      }
      held.push_back(cache);
      if (cache->GetCacheSize() == 0) {
        continue;
      }
      // An empty cache over the same tables reads nothing.
      uint64_t budget = 0;
      bool filled = true;
      int result = 0;
      entry->ReplaceCachedTables(new CTablesCache(*cache, m_priorities, entry,
                                                  static_cast<uint32_t>(cache->GetPopularity()), budget, filled,
                                                  result));
      ++released;
    }
    m_allocatedCacheSize = 0;
  }
  for (CTablesCache* cache : held) {
    cache->Release();
  }
  return released;
}

int CLookupFilesReference::RedistributeCacheIfNecessary() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const uint64_t entries = m_entries.size();
    const uint64_t base = entries * m_initialCacheSize;
    if (entries == 0 || m_lookupsSinceRedistribution.load() < entries || base >= m_maxCacheSize ||
        !m_dynamicCaching || m_redistributing.load()) {
      return 0;
    }
    m_redistributing.store(true);
  }
  const int changed = RedistributeCache();
  // A run that rebuilt at least half of the caches makes the earlier
  // serving times a poor guide to the new ones.
  if (m_times != nullptr && changed > 0 && static_cast<size_t>(changed) >= GetNumberOfEntries() / 2) {
    m_times->Reset();
  }
  m_redistributing.store(false);
  return changed;
}

int CLookupFilesReference::RedistributeCache() {
  using namespace cache_distribution;
  const uint64_t base = static_cast<uint64_t>(GetNumberOfEntries()) * m_initialCacheSize;
  // Called on its own the run may find the initial sizes over the budget:
  // nothing is left to share then.
  const uint64_t spare = base < m_maxCacheSize ? m_maxCacheSize - base : 0;
  const uint32_t total = GetTotalPopularityCount();
  if (total == 0) {
    return 0;
  }
  const std::vector<TVO::BaseString<char>> uris = GetInstalledURIs();
  // Glossary files served by remote file servers are not cached here.
  if (m_distribution->HasNetworkService()) {
    return 0;
  }
  int changed = 0;
  bool started = false;
  for (const TVO::BaseString<char>& uri : uris) {
    CAutoGlossaryFileObjectReference entry(GetLookupFileAttributes(uri, true));
    if (entry.Get() == nullptr) {
      continue;
    }
    CTablesCache* old = entry.Get()->GetCachedTables();
    if (old == nullptr) {
      continue;
    }
    const uint32_t popularity = static_cast<uint32_t>(old->GetPopularity());
    uint64_t budget = Share(m_initialCacheSize, popularity, spare, total);
    const uint64_t size = old->GetCacheSize();
    const uint64_t nextStep = old->GetNextStepCacheSize();
    if (!(budget < size || (nextStep != 0 && budget >= nextStep))) {
      old->Release();
      continue;
    }
    if (!started) {
      ReportLog(kStarting);
      started = true;
    }
    bool filled = true;
    int result = 0;
    CTablesCache* rebuilt =
        m_cacheFactory ? m_cacheFactory(*entry.Get(), *old, popularity, budget, filled, result)
                       : new CTablesCache(*old, m_priorities, entry.Get(), popularity, budget, filled, result);
    old->Release();
    if (rebuilt == nullptr || result < 0) {
      if (rebuilt != nullptr) rebuilt->Release();
      continue;
    }
    if (!filled) {
      rebuilt->Release();
      ReportLog(kAllocationFailed);
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_dynamicCaching = false;
      }
      return FreeDynamicCache();
    }
    bool swapped = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      const auto found = m_entries.find(uri);
      // An entry replaced or removed meanwhile keeps what it had.
      if (found != m_entries.end() && found->second == entry.Get()) {
        m_allocatedCacheSize -= std::min(m_allocatedCacheSize, size);
        entry.Get()->ReplaceCachedTables(rebuilt);
        m_allocatedCacheSize += budget;
        swapped = true;
      }
    }
    if (!swapped) {
      rebuilt->Release();
      continue;
    }
    ReportLog(kReallocated, entry.Get()->FilePath.c_str(), static_cast<int>(popularity),
              static_cast<int>(static_cast<uint32_t>(budget)));
    ++changed;
  }
  if (changed > 0) {
    ReportLog(kFinished, changed);
  }
  m_lookupsSinceRedistribution.store(0);
  return changed;
}
