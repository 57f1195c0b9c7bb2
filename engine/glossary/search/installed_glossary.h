#pragma once
// One installed compiled glossary as the engine keeps it while it runs
// (CLookupFileAttributes) and the cache of its sections (CTablesCache).
// Both are shared by every request and reference-counted; a cache is never
// refilled while in use: a new one is built and swapped in.
//
// A cache reads the sections it holds either whole when it is built (steady
// lookup times from the first request on) or in blocks as lookups first
// touch them (a process that looks up a few words reads little more than
// those words need). The budget bounds the bytes held either way.

#include "platform/files/file_environment.h"
#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/cache_priority.h"
#include "engine/glossary/search/definition_replies.h"
#include "engine/glossary/search/table_readers.h"
#include "engine/glossary/tvd/section_table.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

class CWinEvent;
class CLookupFileAttributes;
class CAutoCompleteStarts;
class CNearestWordsIndex;
class CNonBrokenWordsIndex;
class IBSTransContext;

// Priority of a configuration name ("none", "try", "always", any case);
// false for another name.
bool CachePriorityFromName(const char* name, CachePriority& out);

// When a cache reads the sections it holds.
enum class ESectionReading : int32_t {
  atOpen,    // whole, when the cache is built
  onDemand,  // a block at a time, the first time a read needs it
};

class CTablesCache : public CGlossarySectionsPointer {
public:
  // priorities holds one entry per section (missing entries count as
  // "try"). With a budget above 0 the file is opened and sections are read
  // in priority order while they fit; budget then holds the bytes cached.
  // filled is false when memory ran out; result is 0 or 0xC0BB0025.
  // Read on demand, the sections that fit are chosen the same way and
  // budget holds their bytes, but nothing is read yet; the cache keeps the
  // file open for the blocks still to come.
  CTablesCache(const CGlossarySectionsPointer& sections, const std::vector<CachePriority>& priorities,
               const CLookupFileAttributes* glossary, uint32_t popularity, uint64_t& budget, bool& filled,
               int& result, ESectionReading reading = ESectionReading::atOpen);
  ~CTablesCache() override;
  CTablesCache(const CTablesCache&) = delete;
  CTablesCache& operator=(const CTablesCache&) = delete;

  // A new reader over a cached section, or null; the caller keeps a
  // reference on the cache while using it.
  BRandomAccessReader64* CreateTableReader(int section) const;
  uint32_t GetNextStepCacheSize() const;
  int FreeDynamicCache();
  int AddRef();
  int Release();
  // Counted by every request thread that attaches a search.
  void IncreasePopularity() { m_popularity.fetch_add(1, std::memory_order_relaxed); }
  int GetPopularity() const { return static_cast<int>(m_popularity.load(std::memory_order_relaxed)); }
  // The bytes of the sections held (read on demand: that may be held).
  uint64_t GetCacheSize() const { return m_cacheSize; }
  // The bytes read into memory so far.
  uint64_t GetBytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
  // Reads from a section held on demand, loading the blocks it touches;
  // fewer bytes than asked past the section's end or where the file ends
  // short.
  unsigned ReadOnDemand(int section, uint64_t offset, void* buffer, unsigned count) const;
  // The bytes themselves when they lie in one block (loaded if need be),
  // valid while the cache holds its blocks; else null.
  const unsigned char* ViewOnDemand(int section, uint64_t offset, uint64_t count) const;

  static constexpr unsigned kBlockSize = 64 * 1024;
  int GetNumberOfCachedTables() const { return m_numberCached; }
  bool IsCompletelyCached() const { return m_numberCached == static_cast<int>(GetNumberOfTables()); }
  const std::vector<int>& GetPriorityOrder() const { return m_order; }

private:
  void CreatePriorityIndicesArray(const std::vector<CachePriority>& priorities);
  bool DistributeTablesCache(uint64_t budget, const TVO::BaseString<wchar_t>& path);
  void PlanOnDemand(uint64_t budget);
  // The block of a section held on demand, read now if it was not; null
  // when it cannot be held (no memory, the file ended short).
  const unsigned char* Block(int section, uint64_t index) const;
  void FreeBlocks();

  // A section held on demand: its place in the file and its blocks, each
  // null until read.
  struct SOnDemandSection {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t blockCount = 0;
    std::unique_ptr<std::atomic<unsigned char*>[]> blocks;
  };

  ESectionReading m_reading;
  uint64_t m_cacheSize = 0;
  std::atomic<uint32_t> m_popularity{0};
  std::vector<CBufferPointer> m_buffers;
  std::vector<int> m_order;
  int m_numberCached = 0;
  int m_references = 1;
  std::mutex m_mutex;
  TVO::BaseString<wchar_t> m_path;
  std::vector<SOnDemandSection> m_onDemand;
  // The file the blocks come from, and the lock that one block is read and
  // installed under.
  std::unique_ptr<IFile> m_file;
  mutable std::mutex m_blockMutex;
  mutable std::atomic<uint64_t> m_bytesRead{0};
};

class CLookupFileAttributes : public SCommonDictionaryAttributes {
public:
  // With a budget above 0 the file is checked first (CheckInputFile); a
  // negative result ends construction without a cache. Unless withoutCache,
  // a tables cache is built with the budget, reading its sections as
  // reading says.
  CLookupFileAttributes(const SCommonDictionaryAttributes& attributes, const CGlossarySectionsPointer& sections,
                        const std::vector<CachePriority>* priorities, IBSTransContext* context,
                        CServingTimes* times, uint32_t installationCounter, uint64_t& budget, bool tolerant,
                        const TVO::BaseString<wchar_t>& attributesXML,
                        const TVO::BaseString<wchar_t>& sourceCharacters, const TVO::BaseString<wchar_t>& remotePath,
                        bool& cacheFilled, int& result, bool withoutCache,
                        ESectionReading reading = ESectionReading::atOpen);
  ~CLookupFileAttributes() override;
  CLookupFileAttributes(const CLookupFileAttributes&) = delete;
  CLookupFileAttributes& operator=(const CLookupFileAttributes&) = delete;

  int CheckInputFile(bool tolerant) const;
  // Always hands out a new file object (the caller releases it); false
  // when the open failed.
  bool OpenGlossaryLookupFile(IBFileReader*& file) const;
  bool FileTimeMatchesKnownTime() const;
  int CanAttach(IBSTransContext* context);
  int AddObjectReference(SCommonDictionaryAttributes* attributes);
  // Drops one reference; the last one deletes the object, and the file too
  // when the glossary was uninstalled or marked for deletion.
  int DereferenceObject(SCommonDictionaryAttributes* attributes);
  int IncrementInstallationCounter();
  int DecrementInstallationCounter();
  int GetInstallationCounter() const;
  void MarkGlossaryFileForDeletion(CWinEvent* event);
  int ReplaceCachedTables(CTablesCache* cache);

  // The tables cache with one reference added for the caller, or null.
  CTablesCache* GetCachedTables();
  // The header XML; one kept as its stored bytes is widened the first time
  // it is asked for.
  const TVO::BaseString<wchar_t>& GetAttributesXML() const;
  void SetXMLAttributes(const TVO::BaseString<wchar_t>& xml);
  // The header XML as the UTF-8 bytes it was stored with (up to a NUL):
  // a start takes over many glossaries' headers and few are ever read.
  void SetStoredAttributesXML(std::string utf8);
  const TVO::BaseString<wchar_t>& GetSourceCharacters() const { return m_sourceCharacters; }
  CServingTimes* GetServingTimes() const { return m_times; }
  int GetFileServerIndex() const { return m_fileServerIndex; }
  void SetFileServerIndex(int index) { m_fileServerIndex = index; }
  const TVO::BaseString<wchar_t>& GetRemotePath() const { return m_remotePath; }
  bool IsFileLocationUpdated() const { return m_locationUpdated; }
  void InvalidateFileLocation() { m_locationUpdated = false; }
  const CGlossarySectionsPointer& GetSections() const { return m_sections; }
  const std::vector<CachePriority>* GetCachePriorities() const { return m_priorities; }
  // The date version in the file's header (which a glossary's date-version
  // property need not repeat); a copy of the file elsewhere must match it.
  uint32_t GetHeaderDateVersion() const { return m_headerDateVersion; }
  void SetHeaderDateVersion(uint32_t version) { m_headerDateVersion = version; }
  // The phonetic rules' version text the header records (empty: none).
  // An entry taken over from the content map has not read its header:
  // until it is set, readFromFile gives the text (called once, under the
  // glossary's lock).
  std::string GetPhoneticRules(const std::function<std::string()>& readFromFile = nullptr) const;
  void SetPhoneticRules(const std::string& rules);

  // The auto-complete start positions of this glossary's words sequence,
  // built by the first auto-complete (null before).
  std::shared_ptr<const CAutoCompleteStarts> GetAutoCompleteStarts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_autoCompleteStarts;
  }
  void SetAutoCompleteStarts(std::shared_ptr<const CAutoCompleteStarts> starts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoCompleteStarts = std::move(starts);
  }

  // The nearest-words generator's in-memory copy of the words sequence,
  // made by build on first use and kept while the glossary is; concurrent
  // first users wait for one build.
  std::shared_ptr<const CNearestWordsIndex> GetNearestWordsIndex(
      const std::function<std::shared_ptr<const CNearestWordsIndex>()>& build) {
    std::lock_guard<std::mutex> lock(m_nearestWordsMutex);
    if (m_nearestWordsIndex == nullptr) {
      m_nearestWordsIndex = build();
    }
    return m_nearestWordsIndex;
  }

  // The letter tables and in-memory letters of the words sequence that the
  // searches of unspaced text share, made by build on first use and kept
  // while the glossary is; concurrent first users wait for one build.
  std::shared_ptr<const CNonBrokenWordsIndex> GetNonBrokenWordsIndex(
      const std::function<std::shared_ptr<const CNonBrokenWordsIndex>()>& build) {
    std::lock_guard<std::mutex> lock(m_nonBrokenWordsMutex);
    if (m_nonBrokenWordsIndex == nullptr) {
      m_nonBrokenWordsIndex = build();
    }
    return m_nonBrokenWordsIndex;
  }

  // The definitions of this glossary kept in their reply form.
  CDefinitionReplies& GetDefinitionReplies() const { return m_definitionReplies; }

  // The file's bytes mapped, which every search reads the sections the
  // tables cache does not hold through instead of its own file reads:
  // mapped on first use and kept while this object is (a glossary replaced
  // or removed takes its mapping with it) and while its path names the same
  // file (another file put in its place is mapped anew). Null when mapped
  // reads are off, or the file cannot be mapped or no longer has the size it
  // was installed with (the searches then read the file itself).
  std::shared_ptr<const IFileMap> GetFileMap() const;
  // On by default; turning them off drops the mapping (searches attached
  // already keep theirs until they detach).
  void SetMappedReads(bool on);

  void RecordLookupTime(int64_t time);
  long double GetAverageLookupTime() const;
  void DumpInformation(std::ostream& out) const;

  static bool IsTalveroGlossary(const TVO::BaseString<char>& uri, uint32_t typeFlags);
  bool IsTalveroGlossary() const { return IsTalveroGlossary(GlossaryURI, GlossaryTypeFlags); }

private:
  uint32_t m_installationCounter;
  int m_references = 1;
  // Set by DecrementInstallationCounter when it reaches 0: the glossary was
  // uninstalled, so its file goes with the last reference.
  bool m_uninstalled = false;
  bool m_deletionMark = false;
  mutable TVO::BaseString<wchar_t> m_attributesXML;
  // The stored header bytes not yet widened, and the lock they are widened
  // under.
  mutable std::string m_storedAttributesXML;
  mutable bool m_attributesXMLStored = false;
  mutable std::mutex m_attributesXMLMutex;
  TVO::BaseString<wchar_t> m_sourceCharacters;
  mutable std::mutex m_mutex;
  CWinEvent* m_deletionEvent = nullptr;
  int m_fileServerIndex = -1;
  TVO::BaseString<wchar_t> m_remotePath;
  CTablesCache* m_cache = nullptr;
  const std::vector<CachePriority>* m_priorities;
  CGlossarySectionsPointer m_sections;
  bool m_locationUpdated = true;
  CServingTimes* m_times;
  uint32_t m_headerDateVersion = 0;
  mutable std::string m_phoneticRules;
  mutable bool m_phoneticRulesKnown = false;
  // Recorded by every request thread.
  std::atomic<uint64_t> m_lookups{0};
  std::atomic<uint64_t> m_totalTime{0};
  std::shared_ptr<const CAutoCompleteStarts> m_autoCompleteStarts;
  mutable CDefinitionReplies m_definitionReplies;
  std::mutex m_nearestWordsMutex;
  std::shared_ptr<const CNearestWordsIndex> m_nearestWordsIndex;
  std::mutex m_nonBrokenWordsMutex;
  std::shared_ptr<const CNonBrokenWordsIndex> m_nonBrokenWordsIndex;
  mutable std::mutex m_fileMapMutex;
  mutable std::shared_ptr<const IFileMap> m_fileMap;
  // The file that was mapped, or that could not be (then it is not tried
  // again on every attach).
  struct SMappedFile {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modified = 0;
    bool operator==(const SMappedFile&) const = default;
  };
  mutable SMappedFile m_fileMapIdentity;
  mutable bool m_fileMapFailed = false;
  bool m_mappedReads = true;
};

// Holds one reference that its giver already counted.
class CAutoGlossaryFileObjectReference {
public:
  explicit CAutoGlossaryFileObjectReference(CLookupFileAttributes* glossary) : m_glossary(glossary) {}
  virtual ~CAutoGlossaryFileObjectReference() { ReleaseObject(); }
  CAutoGlossaryFileObjectReference(const CAutoGlossaryFileObjectReference&) = delete;
  CAutoGlossaryFileObjectReference& operator=(const CAutoGlossaryFileObjectReference&) = delete;
  void ReleaseObject() {
    if (m_glossary != nullptr) {
      m_glossary->DereferenceObject(nullptr);
      m_glossary = nullptr;
    }
  }
  CLookupFileAttributes* Get() const { return m_glossary; }

private:
  CLookupFileAttributes* m_glossary;
};
