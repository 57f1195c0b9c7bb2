#pragma once
// The server's map of installed glossaries: one installed compiled glossary
// (CLookupFileAttributes) per URI, with its open file and tables cache.
// Requests find glossaries here and attach their searches; installation
// and deletion add and remove entries. An entry handed out carries one
// reference for the receiver; the map holds one of its own on each entry,
// and a glossary file leaves the disk with the last reference of an entry
// whose users all deleted it.
//
// The map's mutex guards the entries only: it is never held while a
// glossary file is read or the content map is saved, and the map's
// reference on an entry is dropped after the mutex is released.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/utils/version_number.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/services/network/network_files_distribution.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class IBSTransContext;
class IBServerReg;
class BDomSaveTVDDetails;
class IStoredRecord;
template <class T>
class BDomList;
class CServingTimes;
class CGlossaryIndependentLookup;
class CSharedFolderFileLock;
class IGlossaryHeaderValues;
class IBGlossaryInstallationController;
class CInstallGlossProgressReporter;
class CContentServerGlossaryInstallationProvider;
struct SGlossaryFileContents;

// What the map needs of the server that owns it; each service may be
// missing while the server is not fully built.
class IContentMapServer {
public:
  virtual ~IContentMapServer() = default;
  // Writes the content map file after a change of the installed glossaries.
  virtual void SaveContentMap() = 0;
  // The words-to-glossary index, told when the installed glossaries change.
  virtual CGlossaryIndependentLookup* GetGlossaryIndependentLookup() { return nullptr; }
  // The localised header values of glossaries.
  virtual const IGlossaryHeaderValues* GetGlossaryHeaderValues() { return nullptr; }
};

// How the map was filled at start or at its last rebuild.
enum class EContentMapTakeOver : int32_t {
  none = 0,
  contentMap = 1,  // from "tvdmpers.dat"
  scan = 2,        // from the "*.tvd" files of the folder
  version4 = 3,    // from the version-4 layout (a ".dat" counter file beside each glossary)
};

// The map's settings, from the configuration.
struct SLookupFilesSettings {
  TVO::BaseString<wchar_t> glossariesFolder;
  // Empty: the glossaries folder.
  TVO::BaseString<wchar_t> installationTemporaryFolder;
  bool sharedFolder = false;
  TVO::BaseString<wchar_t> remoteConfigurationPath;
  // Empty when glossaries are not served from remote file servers.
  TVO::BaseString<wchar_t> remoteGlossariesFolder;
  uint64_t maxCacheSize = 0;
  uint64_t initialCacheSizePerGlossary = 0;
  // The product version the installed glossaries were kept by: below
  // 8.0.1 every record is read afresh from its file; major 4 or below
  // means the version-4 layout.
  BLicVersion initialVersion{80001};
  // False when the configuration names no initial version: a content map
  // file in the folder then shows the glossaries are kept as this version
  // keeps them, and it is taken over rather than the version-4 layout.
  bool initialVersionConfigured = true;
  // The names tree of the stored content map (borrowed); with it the map
  // is also written as "tvdmpers.xml".
  IBServerReg* saveNames = nullptr;
};

class CLookupFilesReference {
public:
  // server and times may be null.
  CLookupFilesReference(IContentMapServer* server, CServingTimes* times, const SLookupFilesSettings& settings);
  virtual ~CLookupFilesReference();
  CLookupFilesReference(const CLookupFilesReference&) = delete;
  CLookupFilesReference& operator=(const CLookupFilesReference&) = delete;

  // Both end with a folder separator.
  const TVO::BaseString<wchar_t>& GetGlossariesFolder() const { return m_glossariesFolder; }
  const TVO::BaseString<wchar_t>& GetInstallationTemporaryFolder() const { return m_temporaryFolder; }
  // A separator is added. The same text changes nothing; any other text
  // (another spelling of the same folder included) marks every entry's file
  // location as no longer valid.
  void SetGlossariesFolder(const TVO::BaseString<wchar_t>& folder);
  uint64_t GetMaxCacheSize() const { return m_maxCacheSize; }
  uint64_t GetAllocatedCacheSize() const;
  bool IsDynamicCaching() const;

  // The cross-process lock of the shared folder (null when the folder is
  // not shared or before RestoreContentMap).
  CSharedFolderFileLock* GetLockFile() const { return m_lockFile.get(); }
  bool IsSharedFolder() const { return m_sharedFolder; }
  bool IsUpgradeInProgress() const { return m_upgradeInProgress; }
  bool IsLayoutAfterVersion4() const { return m_layoutAfterV4; }
  EContentMapTakeOver GetLastTakeOver() const { return m_takeOver.load(); }

  // The take-over at start: the lock file of a shared folder is created or
  // locked (false, logged as 0xC0BB0041, when it cannot be), then the map
  // is rebuilt from the content map file, the folder or the version-4
  // layout, and saved when this process may write. The lock's counter is
  // left as it was. False too when the map must come from the folder and
  // the folder cannot be read: no start may take an empty map for one that
  // could not be seen.
  bool RestoreContentMap(IBSTransContext* context);
  // Every "*.tvd" file of the folder, each with one user; false, the map
  // left empty, when the folder cannot be read.
  bool BuildContentMap(IBSTransContext* context);
  // The version-4 layout: each glossary's ".dat" counter file gives its
  // users and is deleted once the entry exists; online glossaries are
  // dropped. False, the map left empty, when the folder cannot be read.
  bool BuildContentMapFromV4(IBSTransContext* context);
  // Reads the content map file afresh; when it cannot be read the folder
  // is scanned and, when writeAllowed, the map saved. False when neither
  // the file nor the folder can be read (nothing is saved then).
  bool RebuildContentMap(IBSTransContext* context, bool writeAllowed);

  // The entry with one reference added for the caller, or null; a missing
  // URI logs 0x80BB003E when logMissing. copy, when given, receives the
  // entry's attributes.
  CLookupFileAttributes* GetLookupFileAttributes(const TVO::BaseString<char>& uri, bool logMissing,
                                                 SCommonDictionaryAttributes* copy = nullptr);
  // The installed glossary (logged when missing) when crossURI is empty,
  // else the automatic glossary joining the two; one reference for the
  // caller.
  CLookupFileAttributes* GetLookupFileAttributes(const TVO::BaseString<char>& uri,
                                                 const TVO::BaseString<char>& crossURI);
  // A literal cross URI would otherwise pick the logging flag's overload.
  CLookupFileAttributes* GetLookupFileAttributes(const TVO::BaseString<char>& uri, const char* crossURI) {
    return GetLookupFileAttributes(uri, TVO::BaseString<char>(crossURI != nullptr ? crossURI : ""));
  }
  // An automatic glossary from the glossary of uri (A to B) and that of
  // crossURI (B to C): a new object outside the map, owned by the caller;
  // the first glossary itself when crossURI is not installed; null when
  // uri is not installed or C is A.
  CLookupFileAttributes* BuildAutoGlossAttributes(const TVO::BaseString<char>& uri,
                                                  const TVO::BaseString<char>& crossURI);
  // Reads a glossary file's attributes, table locations, header XML and
  // source characters without adding an entry: 0 or a logged negative code.
  int CalculateXMLAttributes(IBSTransContext* context, const TVO::BaseString<wchar_t>& path,
                             SCommonDictionaryAttributes& attributes, CGlossarySectionsPointer& sections,
                             TVO::BaseString<wchar_t>& headerXML, TVO::BaseString<wchar_t>& sourceCharacters);

  // Whether the context may use the installed glossary (0xC0BB0023 logged
  // when it is not installed).
  bool CanAttachGlossary(const TVO::BaseString<char>& uri, IBSTransContext* context);
  // Attaches the search to the installed glossary and its cache: 0,
  // 0xC0BB0023 not installed, 0xC0BB0024 no cache, or the refusal of the
  // glossary or the search. A refusal leaves no reference behind.
  int InitGlossaryLookup(CGlossarySearch& search, const TVO::BaseString<char>& uri, IBSTransContext* context);
  // The entry's tables cache with one reference for the caller, or null.
  // Unless a redistribution is under way, one lookup is counted for the
  // glossary (its cache's popularity) and one since the last
  // redistribution; request threads count without the map mutex.
  CTablesCache* GetCachedTables(CLookupFileAttributes* entry);
  // The sum of every entry's cache popularity.
  uint32_t GetTotalPopularityCount();
  uint32_t GetLookupsSinceRedistribution() const { return m_lookupsSinceRedistribution.load(); }
  // Drops the cached tables of every entry and sets the allocated size to
  // 0: the number of caches that held any. Each entry gets an empty cache
  // in place of its own, which lives on while searches still read it.
  int FreeDynamicCache();
  // Shares the budget left over after every entry's initial size out by
  // popularity, once at least as many lookups came since the last run as
  // there are entries, while dynamic caching is on and the initial sizes
  // leave room: the number of caches rebuilt (0 when nothing ran).
  int RedistributeCacheIfNecessary();
  // One run of the sharing out, whatever the counters say: an entry's
  // cache is rebuilt when its share drops below what it holds or reaches
  // its next table. Answers the caches rebuilt, or after a failed
  // allocation (caching then off for good) the caches released.
  int RedistributeCache();

  // Test seam: builds each cache a redistribution makes in place of the
  // entry's old one, as the CTablesCache constructor does.
  using TablesCacheFactory = std::function<CTablesCache*(const CLookupFileAttributes& glossary,
                                                         const CTablesCache& old, uint32_t popularity,
                                                         uint64_t& budget, bool& filled, int& result)>;
  void SetTablesCacheFactoryForTesting(TablesCacheFactory factory) { m_cacheFactory = std::move(factory); }

  // The request thread's readers of the remote file servers, created on
  // first need; null without thread variables.
  CNetworkFileReadersVector* PrepareNetworkFileReadersVector(IBSTransContext* context);

  std::vector<TVO::BaseString<char>> GetInstalledURIs();
  // Source language 14 with glossary type flag 0x2000.
  std::vector<TVO::BaseString<char>> GetInstalledTalveroHebrewMorphologyDictionaries();
  // 0 or 0x80BB003E (logged).
  int URItoTVDPath(const TVO::BaseString<char>& uri, TVO::BaseString<wchar_t>& path);

  // An entry from a glossary file: 0, 0x80BB0031 when an entry of the same
  // URI stays (its file unchanged and its version not lower), or a negative
  // code. With counter 0 the entry serves only the caller and stays out of
  // the map; entry then holds the caller's reference (else null or the
  // map's entry, without a reference for the caller).
  int CreateLookupFileReference(IBSTransContext* context, const TVO::BaseString<wchar_t>& path, uint32_t counter,
                                CLookupFileAttributes*& entry);
  // An entry from known attributes (a stored record, an automatic
  // glossary). On a negative answer entry holds the refused object, which
  // the caller releases; with counter 0 entry is the caller's. With
  // storedHeaderXML the header is those stored UTF-8 bytes (taken), widened
  // when first asked for, and headerXML is not used.
  int CreateLookupFileReference(IBSTransContext* context, const SCommonDictionaryAttributes& attributes,
                                const CGlossarySectionsPointer& sections, uint32_t counter,
                                const TVO::BaseString<wchar_t>& headerXML,
                                const TVO::BaseString<wchar_t>& sourceCharacters, CLookupFileAttributes*& entry,
                                std::string* storedHeaderXML = nullptr);
  // Takes the entry out of the map and drops the map's reference; the
  // caller holds a reference of its own meanwhile. Always 0.
  int RemoveLookupFileFromMap(CLookupFileAttributes* entry, IBSTransContext* context);
  // One more user: 0 or 0x80BB003E. The content map is saved.
  int IncrementInstallationCounter(const TVO::BaseString<char>& uri);
  // One user fewer: 0, or 1 when the URI is not installed. The last user
  // takes the entry out of the map; its file goes with the last reference.
  int DeleteGlossaryForCurrentUser(const TVO::BaseString<char>& uri, IBSTransContext* context);
  void DeleteAllEntries();
  // Drops entries whose file cannot be read (0xC0BB0083).
  void ValidateContentMap();
  void UpdateDynamicState();
  void UpdateFileServerIndices();
  // The URI and path of every entry, logged as 0x40BB0038; answers the text.
  TVO::BaseString<wchar_t> Dump(IBSTransContext* context);

  size_t GetNumberOfEntries();

  // The content map file "tvdmpers.dat" in the glossaries folder (and its
  // XML form when a names tree is set). The write answers 0 or 0xC0BB007E
  // after the binary file; a failed XML form is only logged.
  int WriteContentMapToFile();
  // 0, 0xC0BB002E when the file cannot be loaded, or the take-over's answer.
  int ReadContentMapFromFile(IBSTransContext* context);
  // 1 when the file is unchanged since it was last written or read; else
  // it is read, and entries it no longer lists are dropped.
  int ReadContentMapFromFileIfModified(IBSTransContext* context);
  // One record per entry whose file location is valid, in URI order.
  void SetDOMContentMap(BDomList<BDomSaveTVDDetails>& list);
  // Takes the records over, stopping at the first one refused (0xC0BB002F:
  // no tables, or unsafe) or not created. A record is checked against its
  // file with a stat only: a file of the recorded time and size is not
  // opened, another one is read afresh, a missing one drops the record.
  // listed, when given, receives each URI taken over.
  int SetContentMapFromDOM(BDomList<BDomSaveTVDDetails>* list, IBSTransContext* context,
                           std::set<TVO::BaseString<char>>* listed = nullptr);
  // The same from any source of records: next gives each in turn, then null.
  int TakeOverRecords(const std::function<std::unique_ptr<IStoredRecord>()>& next, IBSTransContext* context,
                      std::set<TVO::BaseString<char>>* listed);
  // Glossary files read in full to make entries (a take-over whose records
  // match their files reads none).
  uint64_t GetGlossaryFilesRead() const { return m_filesRead.load(); }

  // Installs a glossary source, a compiled glossary or an update from
  // inputPath: compiled into a temporary output, then moved into the
  // glossaries folder and the map under the write lock. The controller
  // (null: the context's, or one that accepts) is asked before the build
  // and told the progress and, once, the result. 0 with the outputs set,
  // or the negative code of the failure; an installed glossary survives
  // every failure. flags go only to the context's controller.
  int InstallGlossary(IBSTransContext* context, const TVO::BaseString<wchar_t>& inputPath,
                      TVO::BaseString<char>& uri, TVO::BaseString<wchar_t>& title,
                      TVO::BaseString<wchar_t>& headerXML, TVO::BaseString<wchar_t>& installedPath, bool& online,
                      bool& update, int flags, IBGlossaryInstallationController* controller);
  // One round of an installation after its input was loaded: asks the
  // controller, re-registers or compiles, and places the result. entry
  // receives the installed (or, online, the caller's own) entry with one
  // reference for the caller. 0x80BB001A asks the caller to start over.
  int AcceptInputGlossary(IBSTransContext* context, CInstallGlossProgressReporter& progress,
                          CContentServerGlossaryInstallationProvider& provider, int flags,
                          CLookupFileAttributes*& entry);

  // Test seam: called at each step of placing an installed glossary:
  // "locked" (the write lock held), "renamed" (the output in place),
  // "swapped" (the map entry swapped, the content map not yet saved) and
  // "saved" (the content map written).
  void SetInstallationStepHookForTesting(std::function<void(const char* step)> hook) {
    m_installationStepHook = std::move(hook);
  }

  // The cache priorities every entry shares (all "try").
  const std::vector<CachePriority>& GetCachePriorities() const { return m_priorities; }

private:
  int InstallWithController(IBSTransContext* context, const TVO::BaseString<wchar_t>& inputPath,
                            TVO::BaseString<char>& uri, TVO::BaseString<wchar_t>& title,
                            TVO::BaseString<wchar_t>& headerXML, TVO::BaseString<wchar_t>& installedPath,
                            bool& online, bool& update, int flags, IBGlossaryInstallationController& controller);
  // Under the write lock: moves the compiled output into place and swaps
  // the entry. outputTaken says the output no longer lies at its path or
  // belongs to the new entry.
  int PlaceInstalledGlossary(IBSTransContext* context, const SInputFileBasicProperties& input,
                             const TVO::BaseString<wchar_t>& temporaryPath, CLookupFileAttributes* installed,
                             bool reinstall, bool& outputTaken, CLookupFileAttributes*& out);
  // An entry read from the file with the counter, kept out of the map
  // until PutEntry: entry holds the caller's reference, cacheSize the
  // cache bytes it took.
  int CreateDetachedEntry(IBSTransContext* context, const TVO::BaseString<wchar_t>& path, uint32_t counter,
                          CLookupFileAttributes*& entry, uint64_t& cacheSize);
  // Builds the entry object; cacheSize receives the cache bytes it took.
  int MakeEntry(IBSTransContext* context, const SCommonDictionaryAttributes& attributes,
                const CGlossarySectionsPointer& sections, uint32_t counter, const TVO::BaseString<wchar_t>& headerXML,
                const TVO::BaseString<wchar_t>& sourceCharacters, CLookupFileAttributes*& entry,
                std::string* storedHeaderXML, uint64_t& cacheSize);
  // Puts the entry into the map (the map takes a reference of its own) in
  // place of whatever held its URI, at once: no lookup finds neither;
  // the map's reference on the replaced entry is dropped.
  void PutEntry(CLookupFileAttributes* entry, uint64_t cacheSize);
  bool IsInMap(const CLookupFileAttributes* entry) const;
  // Under the write lock: removes each glossary file that an installation
  // moved in under a path of its own and died before the content map
  // listed it (its marker left beside it), and the stale markers of files
  // that were listed. Placements under way in this process are left alone.
  void SweepDeadPlacements();
  bool HasEntry(const TVO::BaseString<char>& uri) const;
  bool IsInstalledPath(const TVO::BaseString<wchar_t>& path) const;
  int ReadContentMap(IBSTransContext* context, std::set<TVO::BaseString<char>>* listed);
  // CalculateXMLAttributes into the loader's record (with the header's
  // date version).
  int ReadGlossaryWithHeaders(IBSTransContext* context, const TVO::BaseString<wchar_t>& path,
                              SGlossaryFileContents& contents, TVO::BaseString<wchar_t>& headerXML);
  // Through the server when there is one, else straight to the file.
  void SaveContentMapNow();
  bool ContentMapFileExists() const;
  const IGlossaryHeaderValues* HeaderValues() const;
  // The "*.tvd" files of the glossaries folder, in the order listed; false
  // when the folder cannot be listed.
  bool GlossaryFiles(std::vector<TVO::BaseString<wchar_t>>& files) const;

  IContentMapServer* m_server;
  CServingTimes* m_times;
  TVO::BaseString<wchar_t> m_glossariesFolder;
  TVO::BaseString<wchar_t> m_temporaryFolder;
  bool m_sharedFolder;
  BLicVersion m_initialVersion;
  bool m_initialVersionConfigured;
  bool m_upgradeInProgress = false;
  bool m_layoutAfterV4 = true;
  std::unique_ptr<CSharedFolderFileLock> m_lockFile;
  std::atomic<EContentMapTakeOver> m_takeOver{EContentMapTakeOver::none};
  TVO::BaseString<wchar_t> m_remoteGlossariesFolder;
  uint64_t m_maxCacheSize;
  uint64_t m_initialCacheSize;
  std::vector<CachePriority> m_priorities;
  std::unique_ptr<CNetworkFilesDistribution> m_distribution;
  IBServerReg* m_saveNames;
  std::atomic<uint64_t> m_filesRead{0};
  std::function<void(const char*)> m_installationStepHook;
  TablesCacheFactory m_cacheFactory;
  // The content map file as last written or read: size and modification
  // time in nanoseconds (-1 before).
  std::mutex m_fileStateMutex;
  int64_t m_contentMapTime = -1;
  uint64_t m_contentMapSize = 0;

  mutable std::mutex m_mutex;
  // Guarded by m_mutex: the entries, each holding the map's reference, and
  // the cache bookkeeping.
  std::map<TVO::BaseString<char>, CLookupFileAttributes*> m_entries;
  // The targets this process is placing under marked paths of their own.
  std::set<TVO::BaseString<wchar_t>> m_placing;
  uint64_t m_allocatedCacheSize = 0;
  bool m_dynamicCaching = true;
  // While set, lookups are not counted.
  std::atomic<bool> m_redistributing{false};
  std::atomic<uint32_t> m_lookupsSinceRedistribution{0};
};
