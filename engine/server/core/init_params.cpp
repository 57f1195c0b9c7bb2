/*
 * Turns the server's configuration tree into the plain values of TVSInitParams, and decides
 * whether a client's address and code match an entry allowed to translate text.
 * SetInitialParameters walks the configuration group by group, checks the version, the cache
 * settings and the log levels, and stops at the first bad value with the code ReportLog gives.
 * Values stored before that point stay, so after a failure the object is only partly filled. Some
 * lists are appended to without being cleared, so an object that is read into twice needs Reset in
 * between. Besides its own members, the load writes the log level table and hands the
 * configuration to the host's document translation.
 */
#include "engine/server/core/init_params.h"

#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/registry/accessors/dom_config.h"
#include "engine/server/core/host.h"
#include "engine/server/doctrans/document_translation.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

constexpr wchar_t kCacheSizeVariable[] = L"CSCACHESIZE";
// These texts only name the failed check in the log and are not evaluated. A changed condition in
// SetInitialParameters needs its text changed by hand.
constexpr wchar_t kMajorVersionCheck[] = L"iMajorVersion >= 0 && iMajorVersion < 100";
constexpr wchar_t kTermIndexingCheck[] = L"pTermIndexing";
constexpr wchar_t kMaxCacheSizeCheck[] = L"m_iMaxCacheSize >= 0";
constexpr wchar_t kInitialCacheSizeCheck[] = L"m_iCacheInitialSizePerGlossary >= 0";
constexpr wchar_t kCachePriorityValue[] = L"m_cpCachePriorities[iTVDRecordNumber]";

// The only priority names accepted; any other name in the configuration fails the whole load.
const struct {
  const wchar_t* name;
  CachePriority priority;
} kCachePriorityNames[] = {{L"none", kCachePriorityNone}, {L"try", kCachePriorityTry}, {L"always", kCachePriorityAlways}};

// The message-log elements in the order they are read, each with its log
// category and the text reported when its value is not a level name.
struct SLogLevelElement {
  // A pointer to the getter, so that one loop can read and check all the elements.
  int (BDomMessageLog::*get)(TVO::BaseString<wchar_t>&);
  // Index into the log level table that SetInitialParameters fills.
  int category;
  const wchar_t* text;
};
// The order matters when a name is bad: the elements before it have already changed the table,
// those after it have not. A bad cache level, for example, leaves category 11 set and category 6
// untouched.
const SLogLevelElement kLogLevelElements[] = {
    {&BDomMessageLog::GetGlossaryFilesLogLevel, 11, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_GLOSSARY_FILES)"},
    {&BDomMessageLog::GetCacheLogLevel, 8, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_CACHE)"},
    {&BDomMessageLog::GetServerLogLevel, 6, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_SERVER)"},
    {&BDomMessageLog::GetCorrectionsLogLevel, 10, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_CORRECTIONS)"},
    {&BDomMessageLog::GetUsersControlLogLevel, 9, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_USERS_CONTROL)"},
    {&BDomMessageLog::GetGeneralLogLevel, 1, L"FACILITY_LOG_LEVEL(STATUS_FACILITY_GENERAL)"},
};

// Both texts must hold at least n characters; the callers compare the sizes first.
bool EqualsIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (TVO::TypeManipulate<char>::ToLow(a[i]) != TVO::TypeManipulate<char>::ToLow(b[i])) {
      return false;
    }
  }
  return true;
}

// Equal texts, compared over every byte whatever the first difference, so
// that the time taken tells nothing of where two codes differ.
bool ConstantTimeEquals(const TVO::BaseString<char>& a, const TVO::BaseString<char>& b) {
  const size_t longest = std::max(a.size(), b.size());
  // Unequal sizes count as a difference from the start. The shorter text is padded with zeros
  // below, so without this a text would equal itself followed by a NUL byte.
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < longest; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    // Differences are gathered with OR, so a later equal byte cannot clear an earlier mismatch,
    // and the loop needs no early exit.
    difference |= static_cast<unsigned char>(x ^ y);
  }
  return difference == 0;
}

// The power of two a CSCACHESIZE value "2^N" gives (N from 0 to 63); false
// for any other value, which is ignored.
bool CacheSizeOverride(const TVO::BaseString<wchar_t>& value, int64_t& bytes) {
  // At least three characters are needed, so a bare "2^" is refused; testing the size first also
  // keeps the two index reads within the text.
  if (value.size() < 3 || value[0] != L'2' || value[1] != L'^') {
    return false;
  }
  int n = 0;
  for (size_t i = 2; i < value.size(); ++i) {
    // Testing n before each new digit keeps it small: it is at most 63 when multiplied, so it
    // never passes 639 and cannot overflow. "2^1000" stops here at the fourth digit, while "2^100"
    // ends the loop with n at 100 and is refused just after it.
    if (!std::iswdigit(value[i]) || n > 63) {
      return false;
    }
    n = n * 10 + (value[i] - L'0');
  }
  if (n > 63) {
    return false;
  }
  // 2^63 is one more than int64_t can hold, so N = 63 gives the largest value instead; "2^30"
  // gives 1073741824.
  bytes = n == 63 ? INT64_MAX : (int64_t{1} << n);
  return true;
}

}  // namespace

SLiteClientTextTranslationAllowedEntry::SLiteClientTextTranslationAllowedEntry(const TVO::BaseString<char>& pattern,
                                                                               const TVO::BaseString<char>& code)
    : addressPattern(pattern), accessCode(code) {
  // Only the first star counts, and its position is the length of the prefix to compare: "10.1.*"
  // gives 5. Without a star the position is -1 and the address must match in full.
  const size_t star = pattern.find('*');
  wildcardPosition = star == std::string::npos ? -1 : static_cast<int32_t>(star);
}

bool SLiteClientTextTranslationAllowedEntry::IsValid(const TVO::BaseString<char>& address,
                                                     const TVO::BaseString<char>& code) const {
  bool addressMatches = false;
  // A star in front accepts every address, even an empty one.
  if (wildcardPosition == 0) {
    addressMatches = true;
  } else if (wildcardPosition > 0) {
    const size_t n = static_cast<size_t>(wildcardPosition);
    // Whatever follows the star in the pattern is ignored. "10.1.*" accepts "10.1.7" and also
    // "10.1." itself, but not "10.10.1", whose fifth character is not a dot.
    addressMatches = address.size() >= n && EqualsIgnoringCase(address.c_str(), addressPattern.c_str(), n);
  } else {
    addressMatches = address.size() == addressPattern.size() &&
                     EqualsIgnoringCase(address.c_str(), addressPattern.c_str(), address.size());
  }
  // Worked out before the results are joined, so the code is compared in full even when the
  // address has already failed.
  const bool codeMatches = ConstantTimeEquals(code, accessCode);
  return addressMatches && codeMatches;
}

// Goes through Reset so that a new object and a reset one start from the same defaults.
TVSInitParams::TVSInitParams() {
  Reset();
}

void TVSInitParams::Reset() {
  glossariesFolder.clear();
  sharedGlossaryFolder = false;
  for (WText* text : {&temporaryFilesFolder, &phoneticDataFile, &temporaryDispatchFolder, &temporaryURLPrefix,
                      &permanentDispatchFolder, &permanentURLPrefix, &styleSheetFolder, &styleSheetURLPrefix,
                      &installationTemporaryFolder, &mimeTypesFile, &classificationsFile, &savedMapNamesFile,
                      &serverName, &betterNamesFile, &commonWordsFile, &remoteFileServersFile, &remoteGlossariesFolder,
                      &localisationFile, &localisationNamesFile, &collectFile}) {
    text->clear();
  }
  autoGlossaryGroup.clear();
  translationGlossaryGroup.clear();
  initialVersion = BLicVersion(0);
  minGlossaryTerms = 0;
  glossaryOrder.clear();
  excludedGlossaries.clear();
  crossPairs.clear();
  allowedLanguagesByCountry.clear();
  // Records that the configuration does not list keep this priority, because SetInitialParameters
  // overwrites only the listed ones.
  std::fill(std::begin(m_cpCachePriorities), std::end(m_cpCachePriorities), kCachePriorityTry);
  m_iMaxCacheSize = 0;
  m_iCacheInitialSizePerGlossary = 0;
  fileServerPresent = false;
  maxRequestMonitors = 0;
  requestIdentificationArraySize = 0;
  maxIdenticalClientMessages = 0;
  maxIdenticalClients = 0;
  liteClientLimits.Reset();
  collectLimit = 0;
  textTranslationAllowed.clear();
  campaignGlossary = SCampaignGlossary();
}

// Gives the most bytes the environment may ask for: half the physical memory, or no real limit
// when sysconf cannot tell the memory size.
int64_t TVSInitParams::MaximumCacheOverride() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) {
    return INT64_MAX;
  }
  // Halving the page count first keeps the product smaller. With 2097152 pages of 4096 bytes,
  // which is 8 GiB, the result is 4294967296, or 4 GiB.
  return static_cast<int64_t>(pages) / 2 * pageSize;
}

// Returns 0 when everything was read, otherwise the result of ReportLog for the first failed
// check. A null host skips document translation, and null levels means the process-wide table
// G_CatLevels is written.
int TVSInitParams::SetInitialParameters(IBServerReg* configuration, ITVSHost* host, uint16_t* levels) {
  TVO_CRASH_GUARD(guard, L"CSIP:Set()");
  ReportLog(kSettingInitialParametersCode);
  BDomCSConfig config(configuration, false);

  // Read early because the installation's temporary folder falls back on it further down.
  config.GetGlossariesFolder(glossariesFolder);

  WText versionText;
  config.GetInitialVersion(versionText);
  initialVersion = BLicVersion(versionText.c_str());
  // Remembers whether a version was given at all, which the parsed version alone does not show.
  initialVersionConfigured = !versionText.empty();
  if (initialVersion.m_major < 0 || initialVersion.m_major > 99) {
    return ReportLog(kSanityCheckFailedCode, kMajorVersionCheck);
  }

  BDomCorrections* corrections = config.NewCorrections();
  corrections->GetMetaphoneDataFilePath(phoneticDataFile);
  minGlossaryTerms = corrections->GetMinGlossaryTerms(0);

  BDomTermIndexing* indexing = config.NewTermIndexing();
  if (indexing == nullptr || !indexing->Safe()) {
    return ReportLog(kSanityCheckFailedCode, kTermIndexingCheck);
  }
  // Cleared first so that a repeated load does not double the entries; when the configuration has
  // no such list it stays empty. The order of the list is kept.
  glossaryOrder.clear();
  if (auto* list = indexing->OpenGlossariesOrderList()) {
    list->Reset();
    while (BDomGlossariesOrder* item = list->GetNext()) {
      Utf8 uri;
      item->GetGlossURI(uri);
      glossaryOrder.push_back(uri);
    }
  }
  excludedGlossaries.clear();
  if (auto* list = indexing->OpenExcludedGlossaryList()) {
    list->Reset();
    while (BDomExcludedGlossary* item = list->GetNext()) {
      Utf8 uri;
      item->GetGlossURI(uri);
      excludedGlossaries.insert(uri);
    }
  }
  indexing->GetGlossariesOrderFile(classificationsFile);
  crossPairs.clear();
  if (auto* list = indexing->OpenGlossariesCrossPairsList()) {
    list->Reset();
    while (BDomGlossariesCrossPairs* item = list->GetNext()) {
      Utf8 uri;
      Utf8 cross;
      item->GetGlossURI(uri);
      item->GetCrossURI(cross);
      // When a glossary appears in several pairs, the last one read wins.
      crossPairs[uri] = cross;
    }
  }

  BDomGlossaryFilesManagement* files = config.NewGlossaryFilesManagement();
  sharedGlossaryFolder = files->isSharedGlossFolder(false);
  files->GetGlossaryInstallationTempFolder(installationTemporaryFolder);
  // Without a folder of its own, installation works inside the glossaries folder.
  if (installationTemporaryFolder.empty()) {
    installationTemporaryFolder = glossariesFolder;
  }
  files->GetSaveNamesXMLFilePath(savedMapNamesFile);
  files->GetFileNetworkConfigurationFilePath(remoteFileServersFile);
  files->GetRemoteGlossariesFolder(remoteGlossariesFolder);

  BDomCacheConfiguration* cache = config.NewCacheConfiguration();
  m_iMaxCacheSize = cache->GetMaxCacheSize(0);
  // Checked before the environment is looked at, so CSCACHESIZE cannot rescue a negative
  // configured size.
  if (m_iMaxCacheSize < 0) {
    return ReportLog(kSanityCheckFailedCode, kMaxCacheSizeCheck);
  }
  WText overrideText;
  int64_t overrideBytes = 0;
  // A variable that is absent or not of the form "2^N" leaves the configured size as it is,
  // without a message.
  if (UnicodeServices::GetEnvironmentVariableValue(kCacheSizeVariable, overrideText) &&
      CacheSizeOverride(overrideText, overrideBytes)) {
    // The override is meant for measurements; a power past what the
    // machine holds would let the cache take all memory, so it is held to
    // half the physical memory.
    const int64_t bound = MaximumCacheOverride();
    // On a machine with 8 GiB, "2^40" is cut to 4 GiB and noted in the log, while "2^30" passes
    // unchanged.
    if (overrideBytes > bound) {
      WText note;
      note.Format(L"CSCACHESIZE=%ls is above half the physical memory; the cache size is %lld bytes",
                  overrideText.c_str(), static_cast<long long>(bound));
      ReportLog(kPlainTextLogCode, note.c_str());
      overrideBytes = bound;
    }
    // The override replaces the configured size whether it is larger or smaller; the initial size
    // per glossary is not affected.
    m_iMaxCacheSize = overrideBytes;
  }
  m_iCacheInitialSizePerGlossary = cache->GetInitialCacheSizePerGlossary(0);
  if (m_iCacheInitialSizePerGlossary < 0) {
    return ReportLog(kSanityCheckFailedCode, kInitialCacheSizeCheck);
  }

  if (auto* list = cache->OpenCachePriorityForTVDRecordList()) {
    list->Reset();
    // Priorities go by position: the first item is for record 0, the second for record 1. A
    // shorter list leaves the remaining records unchanged, and items past kTVDRecordCount are
    // never read.
    for (int record = 0; record < kTVDRecordCount; ++record) {
      BDomCachePriorityForTVDRecord* item = list->GetNext();
      if (item == nullptr) {
        break;
      }
      WText name;
      item->GetPriority(name);
      bool known = false;
      for (const auto& entry : kCachePriorityNames) {
        if (name.Compare(entry.name, true) == 0) {
          m_cpCachePriorities[record] = entry.priority;
          known = true;
          break;
        }
      }
      if (!known) {
        return ReportLog(kInvalidConfigurationValueCode, kCachePriorityValue);
      }
    }
  }

  // As with the other groups fetched by an Open call here, null means the group is absent and the
  // values it would set are left alone.
  if (BDomMessageLog* log = config.OpenMessageLog()) {
    uint16_t* table = levels != nullptr ? levels : G_CatLevels.levels;
    for (const SLogLevelElement& element : kLogLevelElements) {
      WText name;
      (log->*element.get)(name);
      uint16_t level = kLogLevelMaximal;
      if (!LogLevelFromName(name.c_str(), level)) {
        return ReportLog(kInvalidConfigurationValueCode, element.text);
      }
      // The names are checked even when there is no table to write, so a bad one still fails the
      // load.
      if (table != nullptr) {
        table[element.category] = level;
      }
    }
  }

  BDomEmbeddedFiles* embedded = config.NewEmbeddedFiles();
  embedded->GetTemporaryFilesDispatchDirectory(temporaryDispatchFolder);
  embedded->GetTemporaryFilesURLPrefix(temporaryURLPrefix);
  embedded->GetPermanentFilesDispatchDirectory(permanentDispatchFolder);
  embedded->GetPermanentFilesURLPrefix(permanentURLPrefix);
  config.GetTemporaryFilesFolder(temporaryFilesFolder);
  config.GetServerName(serverName);

  BDomWebServices* web = config.NewWebServices();
  BDomXSLTemplates* templates = web->NewXSLTemplates();
  templates->GetXSLTemplatesDirectory(styleSheetFolder);
  templates->GetXSLTemplatesURLPrefix(styleSheetURLPrefix);
  // The presence of the group is itself the switch: fileServerPresent becomes true whatever file
  // name the group holds.
  if (BDomFileServer* fileServer = web->OpenFileServer()) {
    fileServerPresent = true;
    fileServer->GetMimeTypesFileName(mimeTypesFile);
  }
  if (BDomLiteClientResultLimits* limits = web->OpenLiteClientResultLimits()) {
    TVO_CRASH_GUARD(limitsGuard, L"LCRL::Set()");
    liteClientLimits.maxResults = limits->GetMaxLiteClientResults(0);
    liteClientLimits.maxResultsForLanguage = limits->GetMaxLiteClientResultsForLanguage(0);
  }
  if (BDomSearchEnginePatches* patches = web->OpenSearchEnginePatches()) {
    patches->GetBetterDictionaryNamesFilePath(betterNamesFile);
  }

  // Document translation reads its own configuration group.
  if (host != nullptr) {
    // Every check that can end the load early lies above this line, so the providers are set up
    // only once those have passed. The outcome of InitProviders is not looked at and does not
    // change the result.
    if (IDocumentTranslationReference* reference = host->GetDocumentReference()) reference->InitProviders(configuration);
  }

  maxRequestMonitors = config.NewParallelService()->GetMaxRequestMonitors(0);
  if (BDomServerProtection* protection = config.OpenServerProtection()) {
    requestIdentificationArraySize = protection->GetRequestIdentificationArraySize(0);
    maxIdenticalClientMessages = protection->GetMaxIdenticalClientMessageNumbers(0);
    maxIdenticalClients = protection->GetMaxIdenticalClients(0);
  }
  if (BDomTextLanguageDetection* detection = config.OpenTextLanguageDetection()) {
    detection->GetCommonWordsForLanguagesFilePath(commonWordsFile);
  }

  config.GetAutoGlossGroup(autoGlossaryGroup);
  config.GetTalveroGlossGroup(translationGlossaryGroup);

  if (BDomServerCollectData* collect = config.OpenServerCollectData()) {
    collectLimit = collect->GetServerCollectLimit(0);
    collect->GetServerCollectFileName(collectFile);
  }

  if (auto* list = config.OpenTextTranslationAllowedItemList()) {
    list->Reset();
    while (BDomTextTranslationAllowedItem* item = list->GetNext()) {
      Utf8 pattern;
      Utf8 code;
      item->GetIPAddress(pattern);
      item->GetCode(code);
      // Appended in configuration order; the entry's constructor finds the star in the pattern.
      textTranslationAllowed.emplace_back(pattern, code);
    }
  }

  config.GetGlossLocalizationFile(localisationFile);

  allowedLanguagesByCountry.clear();
  if (auto* list = config.OpenFreeOnlineAllowedLanguagesList()) {
    list->Reset();
    while (BDomFreeOnlineAllowedLanguages* item = list->GetNext()) {
      WText country;
      item->GetAllowedCountry(country);
      auto* languages = item->OpenAllowedTargetLanguageList();
      // A country without a language list is skipped, and reading goes on with the next one.
      if (languages == nullptr) {
        continue;
      }
      std::vector<int> indexes;
      languages->Reset();
      while (BDomAllowedTargetLanguage* language = languages->GetNext()) {
        WText name;
        language->GetLanguageName(name);
        const int index = TargetLanguage::GetIndexByName(name.c_str());
        // A language name that is not known is dropped without a message, and the country keeps
        // its other languages.
        if (index >= 0) {
          indexes.push_back(index);
        }
      }
      // A country left with no known language gets no entry at all rather than an empty one. If a
      // country is listed twice, the later list replaces the earlier one.
      if (!indexes.empty()) {
        allowedLanguagesByCountry[country] = indexes;
      }
    }
  }

  config.GetCSINamesXMLFilePath(localisationNamesFile);

  if (BDomCampaignGlossary* campaign = config.OpenCampaignGlossary()) {
    campaign->GetGlossaryURI(campaignGlossary.glossaryURI);
    if (auto* list = campaign->OpenCampaignList()) {
      list->Reset();
      while (BDomCampaign* item = list->GetNext()) {
        SCampaignGlossaryCampaignEntry entry;
        item->GetCampaignTerm(entry.term);
        entry.term.Trim();
        entry.displayOtherResults = item->isDisplayOtherResults(false);
        entry.minClientVersion = item->GetMinClientVersion(-1);
        entry.maxClientVersion = item->GetMaxClientVersion(-1);
        entry.clientType = item->GetClientType(-1);
        // Puts the bounds in order, so every stored entry has its minimum at or below its maximum;
        // 9 and 5 are stored as 5 and 9.
        if (entry.minClientVersion > entry.maxClientVersion) {
          std::swap(entry.minClientVersion, entry.maxClientVersion);
        }
        campaignGlossary.entries.push_back(entry);
      }
    }
  }
  return 0;
}
