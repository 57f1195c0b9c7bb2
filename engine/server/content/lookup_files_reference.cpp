/*
 * Holds the map from glossary URI to the counted entry that describes its file, and lends those
 * entries to searches. A file becomes an entry in steps: CreateDetachedEntry reads it, MakeEntry
 * builds the entry and its tables cache, and PutEntry places it in the map with a reference of the
 * map's own. m_mutex guards the map, the cache total and the dynamic caching flag; it is not
 * recursive, so a method that locks it must not be called while it is held. Whoever takes an entry
 * from GetLookupFileAttributes owes it a DereferenceObject.
 */
#include "engine/server/content/lookup_files_reference.h"

#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/server/content/map_log_codes.h"
#include "engine/server/core/trans_context.h"

#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Codes starting with 8 or C have the top bit set and so turn negative as int, which is what the
// "result < 0" tests below look for. A code starting with 4, such as kAddingFile, stays positive.
constexpr int kMissingEntry = static_cast<int>(0x80BB003Eu);
constexpr int kNotAccessible = static_cast<int>(0xC0BB0023u);
constexpr int kNoCache = static_cast<int>(0xC0BB0024u);
constexpr int kAddingFile = static_cast<int>(0x40BB0037u);
constexpr int kDuplicateURI = static_cast<int>(0x80BB0031u);
constexpr int kCacheAllocationFailed = static_cast<int>(0x80BB0032u);
constexpr int kAdded = static_cast<int>(0x80BB000Bu);
constexpr int kBadRemoval = static_cast<int>(0x80BB003Fu);
constexpr int kOneMoreUser = static_cast<int>(0x80BB0042u);
constexpr int kDeletingEntries = static_cast<int>(0x80BB0076u);
// Positive, so deleting a glossary that is not installed does not count as a failure where callers
// test for a negative result.
constexpr int kNotInstalledAnswer = 1;
// Every section of a glossary file has a caching priority.
constexpr size_t kSectionPriorities = 16;

constexpr wchar_t kDumpHeading[] = L"TVD files in map:";
constexpr wchar_t kDumpRule[] = L"----------------";

// Turns "data" into "data/" and leaves "data/" as it is. An empty name becomes "/", so a caller to
// whom empty means "not set" must test for that first, as the constructor does for the temporary
// folder.
WString WithSeparator(WString folder) {
  if (folder.empty() || folder.back() != L'/') {
    folder.push_back(L'/');
  }
  return folder;
}

// The file name after the last separator.
WString FileName(const WString& path) {
  // The index runs one past the character it tests, so the unsigned counter can stop at 0. For
  // "a/b.tvd" the separator is found at i = 2 and the name starts there. A path ending in a
  // separator gives an empty name, one without any comes back whole.
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == L'/') {
      return WString(path.data() + i, path.size() - i);
    }
  }
  return path;
}

}  // namespace

// An empty temporary folder falls back to the glossaries folder. That initialiser reads
// m_glossariesFolder, so the class must declare m_glossariesFolder before m_temporaryFolder:
// members are initialised in order of declaration.
CLookupFilesReference::CLookupFilesReference(IContentMapServer* server, CServingTimes* times,
                                             const SLookupFilesSettings& settings)
    : m_server(server),
      m_times(times),
      m_glossariesFolder(WithSeparator(settings.glossariesFolder)),
      m_temporaryFolder(settings.installationTemporaryFolder.empty()
                            ? m_glossariesFolder
                            : WithSeparator(settings.installationTemporaryFolder)),
      m_sharedFolder(settings.sharedFolder),
      m_initialVersion(settings.initialVersion),
      m_initialVersionConfigured(settings.initialVersionConfigured),
      m_remoteGlossariesFolder(settings.remoteGlossariesFolder),
      m_maxCacheSize(settings.maxCacheSize),
      m_initialCacheSize(settings.initialCacheSizePerGlossary),
      m_priorities(kSectionPriorities, kCacheTry),
      m_distribution(std::make_unique<CNetworkFilesDistribution>()),
      m_saveNames(settings.saveNames) {
  if (!settings.remoteConfigurationPath.empty()) {
    m_distribution->ReadFileNetworkConfigurationFile(settings.remoteConfigurationPath);
  }
}

// Gives up just the map's references; an entry that someone else still refers to has to be
// dereferenced by that holder.
CLookupFilesReference::~CLookupFilesReference() {
  DeleteAllEntries();
}

// The separator is added before comparing, so "data" and "data/" count as the same folder and
// change nothing. On a real change the entries stay in the map and are only told that their file
// location no longer holds.
void CLookupFilesReference::SetGlossariesFolder(const WString& folder) {
  const WString separated = WithSeparator(folder);
  if (separated == m_glossariesFolder) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& [uri, entry] : m_entries) {
      if (entry != nullptr) {
        entry->InvalidateFileLocation();
      }
    }
  }
  m_glossariesFolder = separated;
}

uint64_t CLookupFilesReference::GetAllocatedCacheSize() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_allocatedCacheSize;
}

bool CLookupFilesReference::IsDynamicCaching() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_dynamicCaching;
}

size_t CLookupFilesReference::GetNumberOfEntries() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_entries.size();
}

// The reference is added while the lock is held; otherwise another thread could remove and release
// the entry between the search and the return. The copy argument belongs to the reference: whoever
// passes one here passes the same one to DereferenceObject, as InitGlossaryLookup does.
CLookupFileAttributes* CLookupFilesReference::GetLookupFileAttributes(const NString& uri, bool logMissing,
                                                                      SCommonDictionaryAttributes* copy) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_entries.find(uri);
  if (found == m_entries.end()) {
    if (logMissing) {
      ReportLog(kMissingEntry, WideFromUtf8(uri).c_str());
    }
    return nullptr;
  }
  if (found->second == nullptr) {
    return nullptr;  // emptied while every entry is being deleted
  }
  found->second->AddObjectReference(copy);
  return found->second;
}

// Only asks, and keeps no reference. A missing URI is logged twice, once by the look-up and once
// here as not accessible.
bool CLookupFilesReference::CanAttachGlossary(const NString& uri, IBSTransContext* context) {
  CLookupFileAttributes* entry = GetLookupFileAttributes(uri, true);
  if (entry == nullptr) {
    ReportLog(kNotAccessible, WideFromUtf8(uri).c_str());
    return false;
  }
  const int allowed = entry->CanAttach(context);
  entry->DereferenceObject(nullptr);
  return allowed >= 0;
}

// Prepares a search on an installed glossary; 0 means ready. The entry's reference is given back
// here when attaching is refused or no cache exists. From Assign on it is the search's concern, so
// it is not dropped here even if Assign fails.
int CLookupFilesReference::InitGlossaryLookup(CGlossarySearch& search, const NString& uri, IBSTransContext* context) {
  // The reference taken here goes to the search when it is assigned.
  CLookupFileAttributes* entry = GetLookupFileAttributes(uri, true, &search);
  if (entry == nullptr) {
    return ReportLog(kNotAccessible, WideFromUtf8(uri).c_str());
  }
  const int allowed = entry->CanAttach(context);
  if (allowed < 0) {
    entry->DereferenceObject(&search);
    return allowed;
  }
  CTablesCache* cache = GetCachedTables(entry);
  if (cache == nullptr) {
    entry->DereferenceObject(&search);
    return ReportLog(kNoCache, WideFromUtf8(uri).c_str());
  }
  CNetworkFileReadersVector* readers = PrepareNetworkFileReadersVector(context);
  const int result = search.Assign(entry, cache, context, readers);
  // This releases only the reference GetCachedTables handed to this method; the entry's reference
  // is left alone.
  cache->Release();
  // Positive results from Assign are flattened to 0, so callers see either 0 or a negative code.
  return result < 0 ? result : 0;
}

// The counting way to an entry's tables: each successful call raises the cache's popularity and
// the look-up counter together. While a redistribution runs neither moves, so the figures it works
// with are not shifted by this method. The result may be null; otherwise the caller must release
// it.
CTablesCache* CLookupFilesReference::GetCachedTables(CLookupFileAttributes* entry) {
  CTablesCache* cache = entry != nullptr ? entry->GetCachedTables() : nullptr;
  if (cache != nullptr && !m_redistributing.load(std::memory_order_relaxed)) {
    cache->IncreasePopularity();
    m_lookupsSinceRedistribution.fetch_add(1, std::memory_order_relaxed);
  }
  return cache;
}

uint32_t CLookupFilesReference::GetTotalPopularityCount() {
  std::lock_guard<std::mutex> guard(m_mutex);
  uint32_t total = 0;
  for (const auto& item : m_entries) {
    // Asks the entry directly and not this class's GetCachedTables, which would raise the very
    // counts being added up.
    if (CTablesCache* cache = item.second != nullptr ? item.second->GetCachedTables() : nullptr) {
      total += static_cast<uint32_t>(cache->GetPopularity());
      cache->Release();
    }
  }
  return total;
}

// The readers are made on first use and kept in the thread's variables, so later searches with the
// same variables reuse them. The pointer is borrowed from there and must not be freed by the
// caller. Without a context or variables the answer is null, which InitGlossaryLookup passes on to
// Assign.
CNetworkFileReadersVector* CLookupFilesReference::PrepareNetworkFileReadersVector(IBSTransContext* context) {
  CThreadCSVariables* variables = context != nullptr ? context->GetThreadVariables() : nullptr;
  if (variables == nullptr) {
    return nullptr;
  }
  if (variables->GetNetworkFileReadersVector() == nullptr) {
    variables->SetNetworkFileReadersVector(m_distribution->CreateNetworkFileReadersVector());
  }
  return variables->GetNetworkFileReadersVector();
}

// A snapshot in key order. An entry may be removed as soon as the lock is gone, so a caller must
// be ready for a later look-up to fail.
std::vector<NString> CLookupFilesReference::GetInstalledURIs() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<NString> uris;
  uris.reserve(m_entries.size());
  for (const auto& item : m_entries) {
    uris.push_back(item.first);
  }
  return uris;
}

std::vector<NString> CLookupFilesReference::GetInstalledTalveroHebrewMorphologyDictionaries() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<NString> uris;
  for (const auto& [uri, entry] : m_entries) {
    // Both conditions must hold. The flag is tested as a single bit, so 0x2001 passes and 0x1000
    // does not.
    if (entry != nullptr && entry->SourceLanguageIndex == 14 && (entry->GlossaryTypeFlags & 0x2000u) != 0) {
      uris.push_back(uri);
    }
  }
  return uris;
}

int CLookupFilesReference::URItoTVDPath(const NString& uri, WString& path) {
  CLookupFileAttributes* entry = GetLookupFileAttributes(uri, true);
  if (entry == nullptr) {
    return kMissingEntry;
  }
  // Copied while the reference is held; on a missing URI the caller's path is left untouched.
  path = entry->FilePath;
  entry->DereferenceObject(nullptr);
  return 0;
}

// With counter 0 the entry stays out of the map and the caller owns its reference. With any other
// counter it goes into the map, and the pointer left in entry is merely borrowed from there.
int CLookupFilesReference::CreateLookupFileReference(IBSTransContext* context, const WString& path, uint32_t counter,
                                                     CLookupFileAttributes*& entry) {
  uint64_t cacheSize = 0;
  const int result = CreateDetachedEntry(context, path, counter, entry, cacheSize);
  if (result < 0 || entry == nullptr || counter == 0) {
    return result;
  }
  if (CLookupFileAttributes* installed = GetLookupFileAttributes(entry->GlossaryURI, false)) {
    ReportLog(kDuplicateURI, WideFromUtf8(entry->GlossaryURI).c_str());
    // The installed entry wins only if its file is unchanged on disk and its version is at least
    // as high. With version 3 installed, a new 3 is turned away with the negative kDuplicateURI
    // and a null entry, while a new 4 replaces it. If the file's time has changed, the new entry
    // replaces it whatever its version.
    if (installed->FileTimeMatchesKnownTime() && installed->ToVersionID >= entry->ToVersionID) {
      installed->DereferenceObject(nullptr);
      entry->DereferenceObject(nullptr);
      entry = nullptr;
      return kDuplicateURI;
    }
    // The reference from the look-up keeps the old entry alive through its removal, which drops
    // the map's own; it is given back afterwards.
    RemoveLookupFileFromMap(installed, context);
    installed->DereferenceObject(nullptr);
  }
  PutEntry(entry, cacheSize);
  // The map's reference is the one left: the caller gets none.
  entry->DereferenceObject(nullptr);
  return 0;
}

// Builds the entry from attributes already at hand instead of reading a file. There is no version
// check: with a counter, PutEntry replaces whatever the URI held. On a negative result entry is
// still set with its reference, which CreateDetachedEntry, facing the same result from MakeEntry,
// drops itself.
int CLookupFilesReference::CreateLookupFileReference(IBSTransContext* context,
                                                     const SCommonDictionaryAttributes& attributes,
                                                     const CGlossarySectionsPointer& sections, uint32_t counter,
                                                     const WString& headerXML, const WString& sourceCharacters,
                                                     CLookupFileAttributes*& entry, std::string* storedHeaderXML) {
  uint64_t cacheSize = 0;
  const int result = MakeEntry(context, attributes, sections, counter, headerXML, sourceCharacters, entry,
                               storedHeaderXML, cacheSize);
  if (result < 0) {
    return result;
  }
  if (counter != 0) {
    PutEntry(entry, cacheSize);
    // The map's reference is the one left: the caller gets none.
    entry->DereferenceObject(nullptr);
  }
  return 0;
}

int CLookupFilesReference::MakeEntry(IBSTransContext* context, const SCommonDictionaryAttributes& attributes,
                                     const CGlossarySectionsPointer& sections, uint32_t counter,
                                     const WString& headerXML, const WString& sourceCharacters,
                                     CLookupFileAttributes*& entry, std::string* storedHeaderXML,
                                     uint64_t& cacheSize) {
  // Reports through cacheSize what PutEntry must add to the total; with dynamic caching off that
  // is 0.
  cacheSize = IsDynamicCaching() ? m_initialCacheSize : 0;
  WString remotePath = attributes.FilePath;
  if (!m_remoteGlossariesFolder.empty()) {
    remotePath = m_remoteGlossariesFolder;
    // No separator is added between the two, so the configured remote folder must end with one:
    // "remote/" and "a/animals.tvd" give "remote/animals.tvd".
    remotePath += FileName(attributes.FilePath);
  }
  bool cacheFilled = true;
  int result = 0;
  // Every entry gets a tables cache, an empty one without an initial
  // size (its tables are then read from the file): a search attaches only
  // to an entry that has one.
  entry = new CLookupFileAttributes(attributes, sections, &m_priorities, context, m_times, counter, cacheSize,
                                    m_upgradeInProgress, headerXML, sourceCharacters, remotePath, cacheFilled, result,
                                    false);
  if (storedHeaderXML != nullptr) {
    // Moved out of the caller's string, whose content must not be relied on afterwards. This
    // happens before the result is checked, so it holds for a failed entry too.
    entry->SetStoredAttributesXML(std::move(*storedHeaderXML));
  }
  if (result < 0) {
    return result;
  }
  // One cache that cannot be filled ends dynamic caching for the whole map, not just for this
  // entry. The new entry is not in the map yet, so its own cache is emptied separately, and
  // cacheSize goes back to 0 so that nothing is added to the total. The method still succeeds.
  if (!cacheFilled) {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_dynamicCaching = false;
    }
    FreeDynamicCache();
    if (CTablesCache* own = entry->GetCachedTables()) {
      own->FreeDynamicCache();
      own->Release();
    }
    cacheSize = 0;
    ReportLog(kCacheAllocationFailed);
  }
  return 0;
}

// Adds a reference for the map and leaves the caller's in place, so the caller must still drop its
// own. An entry already held under the URI is replaced.
void CLookupFilesReference::PutEntry(CLookupFileAttributes* entry, uint64_t cacheSize) {
  CLookupFileAttributes* replaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The look-up creates an empty slot for a new URI, so a null here means that there is nothing
    // to replace.
    CLookupFileAttributes*& slot = m_entries[entry->GlossaryURI];
    replaced = slot;
    if (replaced != nullptr) {
      m_distribution->UnregisterFileForDistribution(replaced);
    }
    entry->AddObjectReference(nullptr);
    slot = entry;
    m_distribution->RegisterFileForDistribution(entry, static_cast<long long>(entry->FileSize));
    m_allocatedCacheSize += cacheSize;
  }
  // Dropped after the lock is gone, so that whatever a last release sets off does not run under
  // m_mutex.
  if (replaced != nullptr) {
    replaced->DereferenceObject(nullptr);
  }
  ReportLog(kAdded, entry->WideTitle.c_str(), entry->FilePath.c_str(), entry->GlossaryURI.c_str(),
            static_cast<int>(entry->GetInstallationCounter()));
}

int CLookupFilesReference::CreateDetachedEntry(IBSTransContext* context, const WString& path, uint32_t counter,
                                               CLookupFileAttributes*& entry, uint64_t& cacheSize) {
  ReportLog(kAddingFile, path.c_str());
  entry = nullptr;
  // Counted before the read, so files that turn out to be unreadable are included.
  ++m_filesRead;
  SGlossaryFileContents contents;
  WString headerXML;
  if (const int read = ReadGlossaryWithHeaders(context, path, contents, headerXML); read < 0) {
    return read;
  }
  cacheSize = 0;
  const int result = MakeEntry(context, contents.attributes, contents.sections, counter, headerXML,
                               contents.sourceCharacters, entry, nullptr, cacheSize);
  if (entry != nullptr) {
    entry->SetHeaderDateVersion(contents.headerDateVersion);
    entry->SetPhoneticRules(contents.phoneticRules);
  }
  // A half-made entry is released here, so the caller gets either an entry or a negative code,
  // never both.
  if (result < 0 && entry != nullptr) {
    entry->DereferenceObject(nullptr);
    entry = nullptr;
  }
  return result;
}

// Compares the pointer and not just the URI: an entry that has been replaced by a newer one of the
// same URI is no longer in the map.
bool CLookupFilesReference::IsInMap(const CLookupFileAttributes* entry) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = entry != nullptr ? m_entries.find(entry->GlossaryURI) : m_entries.end();
  return found != m_entries.end() && found->second == entry;
}

// Counts the key alone, so it still answers true for a URI whose entry DeleteAllEntries has just
// emptied, where GetLookupFileAttributes answers null.
bool CLookupFilesReference::HasEntry(const NString& uri) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_entries.count(uri) != 0;
}

// Walks the whole map, as it is keyed by URI. Paths are compared character by character, so
// "a//b.tvd" does not match "a/b.tvd".
bool CLookupFilesReference::IsInstalledPath(const WString& path) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (const auto& item : m_entries) {
    if (item.second != nullptr && item.second->FilePath == path) {
      return true;
    }
  }
  return false;
}

// The caller must hold a reference of its own, because the map's is dropped here and may be the
// last. If the URI now belongs to another entry, that one stays, the attempt is logged and the
// answer is still 0.
int CLookupFilesReference::RemoveLookupFileFromMap(CLookupFileAttributes* entry, IBSTransContext*) {
  if (entry == nullptr) {
    return 0;
  }
  bool held = false;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_entries.find(entry->GlossaryURI);
    held = found != m_entries.end() && found->second == entry;
    if (held) {
      m_entries.erase(found);
      m_distribution->UnregisterFileForDistribution(entry);
    }
  }
  if (!held) {
    ReportLog(kBadRemoval, WideFromUtf8(entry->GlossaryURI).c_str());
    return 0;
  }
  entry->DereferenceObject(nullptr);
  return 0;
}

// Adds a user to a glossary already installed. The content map is saved at once, so that the new
// count is not held in memory alone.
int CLookupFilesReference::IncrementInstallationCounter(const NString& uri) {
  CLookupFileAttributes* entry = GetLookupFileAttributes(uri, true);
  if (entry == nullptr) {
    return kMissingEntry;
  }
  const int count = entry->IncrementInstallationCounter();
  ReportLog(kOneMoreUser, count);
  SaveContentMapNow();
  entry->DereferenceObject(nullptr);
  return 0;
}

// Takes one user away: a count of 2 becomes 1 and the entry stays, a count of 1 becomes 0 and it
// leaves the map. The content map is saved in both cases. The reference taken here keeps the
// removed entry alive until the map has been saved without it.
int CLookupFilesReference::DeleteGlossaryForCurrentUser(const NString& uri, IBSTransContext* context) {
  CLookupFileAttributes* entry = GetLookupFileAttributes(uri, true);
  if (entry == nullptr) {
    return kNotInstalledAnswer;
  }
  int result = 0;
  if (entry->DecrementInstallationCounter() == 0) {
    result = RemoveLookupFileFromMap(entry, context);
    if (result >= 0) {
      UpdateDynamicState();
    }
  }
  if (result >= 0) {
    SaveContentMapNow();
  }
  entry->DereferenceObject(nullptr);
  return result;
}

// Works in two steps so that no entry is released under the lock. The slots are first set to null
// and their entries collected; after the releases the map itself is cleared. In between, other
// threads can meet a key with a null entry, which is why the loops over the map test for null.
void CLookupFilesReference::DeleteAllEntries() {
  ReportLog(kDeletingEntries);
  std::vector<CLookupFileAttributes*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto& [uri, entry] : m_entries) {
      if (entry != nullptr) dropped.push_back(entry);
      entry = nullptr;
    }
  }
  for (CLookupFileAttributes* entry : dropped) {
    entry->DereferenceObject(nullptr);
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  m_entries.clear();
  m_distribution->RemoveAllFiles();
}

// Drops entries whose files can no longer be read. The log line is written before the entry is let
// go, since it uses its path and title. Null entries are erased as well, without a log line.
// Nothing is saved here.
void CLookupFilesReference::ValidateContentMap() {
  std::vector<CLookupFileAttributes*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      CLookupFileAttributes* entry = it->second;
      if (entry != nullptr && UnicodeServices::CanFileBeRead(entry->FilePath)) {
        ++it;
        continue;
      }
      if (entry != nullptr) {
        ReportLog(ContentMapCodes::kFileMissing, entry->FilePath.c_str(), it->first.c_str(), entry->WideTitle.c_str());
        m_distribution->UnregisterFileForDistribution(entry);
        dropped.push_back(entry);
      }
      // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
      it = m_entries.erase(it);
    }
  }
  for (CLookupFileAttributes* entry : dropped) {
    entry->DereferenceObject(nullptr);
  }
}

// Run after the set of glossaries has changed, as when the last user's deletion removes an entry.
// A missing server or index is simply passed over.
void CLookupFilesReference::UpdateDynamicState() {
  // The index logs whether it still matches the installed glossaries.
  if (CGlossaryIndependentLookup* index = m_server != nullptr ? m_server->GetGlossaryIndependentLookup() : nullptr) {
    index->CalculateUpdatedState();
  }
  UpdateFileServerIndices();
}

void CLookupFilesReference::UpdateFileServerIndices() {
  if (!m_distribution->HasNetworkService()) {
    return;
  }
  // The distribution is worked out anew before the loop, because the loop copies its results into
  // the entries.
  m_distribution->UpdateNetworkFilesDistribution();
  std::lock_guard<std::mutex> guard(m_mutex);
  for (auto& [uri, entry] : m_entries) {
    if (entry != nullptr) {
      entry->SetFileServerIndex(m_distribution->GetServerIndexForFile(entry));
    }
  }
}

// Writes one "URI : path" line for each entry, in key order, between two rules; an emptied entry
// shows its URI with no path. The text is both logged and returned, and the logging waits until
// the lock is released.
WString CLookupFilesReference::Dump(IBSTransContext*) {
  WString text = L"\n";
  text += kDumpHeading;
  text += L"\n";
  text += kDumpRule;
  text += L"\n";
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& [uri, entry] : m_entries) {
      text += WideFromUtf8(uri);
      text += L" : ";
      if (entry != nullptr) text += entry->FilePath;
      text += L"\n";
    }
  }
  text += kDumpRule;
  text += L"\n\n";
  ReportLog(ContentMapCodes::kDump, text.c_str());
  return text;
}
