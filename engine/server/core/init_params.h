#pragma once
// The content server's configuration, held as one plain record: every
// setting the server and its parts take from the configuration element
// CSI_ContentServerConfig. Filled once at start by SetInitialParameters,
// read without a lock afterwards. A missing element leaves the member's
// default; only an out-of-range or unknown value stops the start.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/utils/version_number.h"
#include "engine/glossary/search/cache_priority.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class IBServerReg;
class ITVSHost;

// "Setting CS initial parameters."
inline constexpr int kSettingInitialParametersCode = 0x40BB0052;
// "Sanity check on parameter failed: %ls."
inline constexpr int kSanityCheckFailedCode = static_cast<int>(0xC0BB0030u);

inline constexpr CachePriority kCachePriorityNone = kCacheNone;
inline constexpr CachePriority kCachePriorityTry = kCacheTry;
inline constexpr CachePriority kCachePriorityAlways = kCacheAlways;
inline constexpr int kTVDRecordCount = 16;

struct SLiteClientParameters {
  int32_t maxResults = 0;
  int32_t maxResultsForLanguage = 0;
  void Reset() { *this = {}; }
};

// One client that may use text translation: an address pattern (a "*"
// ends the part that is compared) and its access code.
struct SLiteClientTextTranslationAllowedEntry {
  SLiteClientTextTranslationAllowedEntry(const TVO::BaseString<char>& pattern, const TVO::BaseString<char>& code);
  // The address matches the pattern, without regard to case, and the code
  // is the access code exactly. The code is compared in time that does not
  // depend on where it differs, so that a client cannot find it byte by byte.
  bool IsValid(const TVO::BaseString<char>& address, const TVO::BaseString<char>& code) const;

  TVO::BaseString<char> addressPattern;
  TVO::BaseString<char> accessCode;
  int32_t wildcardPosition = -1;
};

struct SCampaignGlossaryCampaignEntry {
  TVO::BaseString<wchar_t> term;
  bool displayOtherResults = false;
  int32_t minClientVersion = -1;
  int32_t maxClientVersion = -1;
  int32_t clientType = -1;
};

struct SCampaignGlossary {
  TVO::BaseString<char> glossaryURI;
  std::vector<SCampaignGlossaryCampaignEntry> entries;
};

struct TVSInitParams {
  using WText = TVO::BaseString<wchar_t>;
  using Utf8 = TVO::BaseString<char>;

  TVSInitParams();
  void Reset();

  // Fills the record from the CSI_ContentServerConfig node; 0, or the code
  // of the first value that fails (logged). The host is asked only for its
  // document-translation reference. The message-log levels go into levels
  // (one per log category) when given, else into the process log's table
  // when the log is open; invalid names fail either way.
  int SetInitialParameters(IBServerReg* configuration, ITVSHost* host, uint16_t* levels = nullptr);

  // The bytes a CSCACHESIZE override may reach: half the physical memory.
  static int64_t MaximumCacheOverride();

  WText glossariesFolder;
  bool sharedGlossaryFolder = false;
  WText temporaryFilesFolder;
  WText phoneticDataFile;
  WText temporaryDispatchFolder;
  WText temporaryURLPrefix;
  WText permanentDispatchFolder;
  WText permanentURLPrefix;
  WText styleSheetFolder;
  WText styleSheetURLPrefix;
  WText installationTemporaryFolder;
  WText mimeTypesFile;
  WText classificationsFile;
  WText savedMapNamesFile;
  BLicVersion initialVersion{0};
  // False when the configuration names none (initialVersion is then 0).
  bool initialVersionConfigured = false;
  WText serverName;
  WText betterNamesFile;
  WText commonWordsFile;
  WText remoteFileServersFile;
  WText remoteGlossariesFolder;
  Utf8 autoGlossaryGroup;
  Utf8 translationGlossaryGroup;
  WText localisationFile;
  WText localisationNamesFile;
  int32_t minGlossaryTerms = 0;
  std::vector<Utf8> glossaryOrder;
  std::set<Utf8> excludedGlossaries;
  std::map<Utf8, Utf8> crossPairs;
  std::map<WText, std::vector<int>> allowedLanguagesByCountry;
  CachePriority m_cpCachePriorities[kTVDRecordCount];
  // 64 bits all the way to the map of installed glossaries: an override of
  // 2^32 bytes or more must not wrap to a small budget.
  int64_t m_iMaxCacheSize = 0;
  int32_t m_iCacheInitialSizePerGlossary = 0;
  bool fileServerPresent = false;
  int32_t maxRequestMonitors = 0;
  int32_t requestIdentificationArraySize = 0;
  int32_t maxIdenticalClientMessages = 0;
  int32_t maxIdenticalClients = 0;
  SLiteClientParameters liteClientLimits;
  int32_t collectLimit = 0;
  WText collectFile;
  std::vector<SLiteClientTextTranslationAllowedEntry> textTranslationAllowed;
  SCampaignGlossary campaignGlossary;
};
