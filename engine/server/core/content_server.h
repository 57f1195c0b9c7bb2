#pragma once
// The running content server: the configuration record and every part the
// start-up sequence builds from it (the map of installed glossaries, the
// words-to-glossary index, the display templates, MIME types,
// classifications, localised headers, better names, the automatic-glossary
// map, the serving times, the client statistics, the request monitors and
// the repeated-request pool), the host's language detection it borrows, and
// the request counters. Request handlers reach the parts through the
// accessors. The document translation is the host's, borrowed.

#include "engine/foundation/strings/base_string.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/init_params.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

class CBetterDictionaryNames;
class CClientHabitsCollection;
class CDisplayTemplatesMap;
class CFamiliarClientRequestsPool;
class CGlossaryClassifications;
class CGlossaryIndependentLookup;
class CGlossaryLocalizationValues;
class CListenersTextDistribution;
class CMimeTypesMap;
class CServingTimes;
class IBServerReg;
class IBSTransContext;
class IContentMap;
class IDocumentTranslationReference;
class ITextLanguageDetection;
class ITVSHost;

// Codes of the start-up sequence.
namespace ContentServerCodes {
inline constexpr int kAlreadyInitialized = static_cast<int>(0xC0B600BAu);
inline constexpr int kInitializing = 0x40BB0053;
inline constexpr int kInitializingMap = 0x40BB0054;
inline constexpr int kMapFailed = static_cast<int>(0xC0BB004Au);
inline constexpr int kPhoneticsUnavailable = static_cast<int>(0xC0BB002Bu);
inline constexpr int kInitializingIndex = 0x40BB0055;
inline constexpr int kMimeTypesDone = static_cast<int>(0x80BB006Fu);
inline constexpr int kMimeTypesFailed = static_cast<int>(0xC0BB006Eu);
inline constexpr int kClassificationsDone = static_cast<int>(0x80BB0071u);
inline constexpr int kClassificationsFailed = static_cast<int>(0xC0BB0070u);
inline constexpr int kAutoGlossaryMissing = static_cast<int>(0x80BB008Eu);
inline constexpr int kAutoGlossaryMapDone = static_cast<int>(0x80BB008Fu);
inline constexpr int kLocalProviderMapDone = static_cast<int>(0x80BB0090u);
inline constexpr int kCommonWordsDone = static_cast<int>(0x80BB0089u);
inline constexpr int kCommonWordsFailed = static_cast<int>(0xC0BB008Au);
inline constexpr int kBetterNamesDone = static_cast<int>(0x80BB0087u);
inline constexpr int kBetterNamesFailed = static_cast<int>(0xC0BB0088u);
inline constexpr int kInitialized = 0x40BB002D;
inline constexpr int kInvalidClickPoint = static_cast<int>(0xC0BB0035u);
}  // namespace ContentServerCodes

// The one place the start-up sequence takes the map of installed
// glossaries over from its content map file (and the glossaries folder);
// false stops the start.
bool RestoreContentMap(CLookupFilesReference& map, IBSTransContext* context);

class BContentServer : public IContentMapServer {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // "main.xsl"
  static constexpr wchar_t kMainTemplateName[] = L"main.xsl";

  BContentServer();
  ~BContentServer() override;
  BContentServer(const BContentServer&) = delete;
  BContentServer& operator=(const BContentServer&) = delete;

  // Reads the configuration, keeps the host (borrowed) and runs the
  // start-up sequence: 0, or the code that stopped it.
  int InitCS(IBServerReg* configuration, ITVSHost* host, IBSTransContext* context);
  // Ends what a successful start built; always 0.
  int DeleteCS();
  bool IsInitialized() const { return m_initialized; }

  // Both counters move on, from any thread; answers the new total.
  int CountRequest();
  void ResetServerMeasurements();
  int GetNumberOfRequests() const { return m_requests.load(); }
  int GetNumberOfRequestsForStatistics() const { return m_requestsForStatistics.load(); }
  time_t GetServerStartTime() const { return m_startTime.load(); }
  time_t GetServerStatStartTime() const { return m_statStartTime.load(); }

  void SaveContentMap() override;
  int LoadContentMap(IBSTransContext* context);
  int LoadContentMapIfModified(IBSTransContext* context);
  bool BuildGlobalTermIndex(IBSTransContext* context);
  // Shares the cache budget out again when enough lookups came: the
  // number of caches rebuilt.
  int RedistributeCache(IBSTransContext* context);
  int SetGlossariesFolder(const WString& folder);
  int IncrementInstallationCount(const NString& uri);
  // 0 with the clicked word's first and last character, or a negative code.
  int GetDefaultLookupRange(const WString& line, int clickIndex, int* start, int* end);

  const TVSInitParams& GetParameters() const { return m_params; }
  ITVSHost* GetHostInterface() const { return m_host; }
  CLookupFilesReference* GetLookupFilesReference() const { return m_map.get(); }
  // The installed glossaries as the words-to-glossary index sees them.
  IContentMap* GetIndexContentMap() const { return m_indexMap.get(); }
  CGlossaryIndependentLookup* GetGlossaryIndependentLookup() override { return m_index.get(); }
  const IGlossaryHeaderValues* GetGlossaryHeaderValues() override;
  CDisplayTemplatesMap* GetDisplayTemplatesMap() const { return m_templates.get(); }
  CMimeTypesMap* GetMimeTypesMap() const { return m_mimeTypes.get(); }
  CGlossaryClassifications* GetGlossaryClassificationsMap() const { return m_classifications.get(); }
  CServingTimes* GetServingTimes() const { return m_servingTimes.get(); }
  // Null before the start and after the stop.
  CClientHabitsCollection* GetClientHabitsCollection() const { return m_clientHabits.get(); }
  // Null before the start and after the stop.
  CListenersTextDistribution* GetRequestMonitors() const { return m_requestMonitors.get(); }
  CFamiliarClientRequestsPool* GetFamiliarRequestsPool() const { return m_familiarRequests.get(); }
  CBetterDictionaryNames* GetBetterDictionaryNamesMap() const { return m_betterNames.get(); }
  CGlossaryLocalizationValues* GetGlossaryLocalizationMap() const { return m_localisation.get(); }
  ITextLanguageDetection* GetTextLanguageDetection() const { return m_languageDetection; }
  // Null when the host has none.
  IDocumentTranslationReference* GetDocTranslationReference() const { return m_docTranslation; }
  // The document translation's section of a long text around the click;
  // false without a document translation or when the text fits.
  bool SelectLengthLimitedTextSection(const wchar_t* text, int length, int click, int limit, int* from, int* to);
  const std::map<int32_t, NString>& GetAutoGlossaryMap() const { return m_autoGlossaries; }
  bool GetCollectDataParams(WString& file, int& limit) const;
  const WString& GetXSLTemplatesDirectory() const { return m_params.styleSheetFolder; }
  const WString& GetXSLTemplatesURLPrefix() const { return m_params.styleSheetURLPrefix; }
  const WString& GetServerName() const { return m_params.serverName; }
  const SCampaignGlossary& GetCampaignGlossary() const { return m_params.campaignGlossary; }
  // The least number of terms a glossary needs to offer corrections.
  int GetMinTermsForCorrections() const { return m_params.minGlossaryTerms; }
  // The configured cross URI of a glossary (exact key); false when none.
  bool GetGlossaryCrossURI(const NString& uri, NString& crossURI) const {
    const auto it = m_params.crossPairs.find(uri);
    if (it == m_params.crossPairs.end()) return false;
    crossURI = it->second;
    return true;
  }
  // The free online client's language indexes of the country (exact key);
  // false when the country is not configured.
  bool GetClientAllowedLanguages(const WString& country, std::vector<int>& languages) const {
    const auto it = m_params.allowedLanguagesByCountry.find(country);
    if (it == m_params.allowedLanguagesByCountry.end()) return false;
    languages = it->second;
    return true;
  }
  // Whether the country (exactly as configured) has free online languages.
  bool IsCountryAllowed(const WString& country) const {
    return m_params.allowedLanguagesByCountry.count(country) != 0;
  }

private:
  class CIndexContentMap;

  int ContentInit(IBSTransContext* context);
  void InitLocalisation();
  bool InitMap(IBSTransContext* context);
  void InitPhonetics();
  void InitIndex();
  void InitTemplates();
  void InitMimeTypes();
  void InitClassifications();
  void InitAutoGlossaries();
  void InitLanguageDetection(IBSTransContext* context);
  void InitFamiliarRequestsPool();
  void InitDocumentTranslation(IBSTransContext* context);
  void InitBetterNames();

  bool m_initialized = false;
  std::atomic<int> m_requests{0};
  std::atomic<int> m_requestsForStatistics{0};
  std::atomic<time_t> m_startTime{0};
  std::atomic<time_t> m_statStartTime{0};
  std::unique_ptr<CServingTimes> m_servingTimes;
  std::unique_ptr<CClientHabitsCollection> m_clientHabits;
  std::unique_ptr<CListenersTextDistribution> m_requestMonitors;
  std::unique_ptr<CFamiliarClientRequestsPool> m_familiarRequests;
  std::unique_ptr<CGlossaryLocalizationValues> m_localisation;
  std::unique_ptr<CLookupFilesReference> m_map;
  std::unique_ptr<IContentMap> m_indexMap;
  std::unique_ptr<CGlossaryIndependentLookup> m_index;
  std::unique_ptr<CDisplayTemplatesMap> m_templates;
  std::unique_ptr<CMimeTypesMap> m_mimeTypes;
  std::unique_ptr<CGlossaryClassifications> m_classifications;
  std::unique_ptr<CBetterDictionaryNames> m_betterNames;
  ITextLanguageDetection* m_languageDetection = nullptr;
  IDocumentTranslationReference* m_docTranslation = nullptr;
  std::map<int32_t, NString> m_autoGlossaries;
  IBServerReg* m_savedMapNames = nullptr;
  TVSInitParams m_params;
  ITVSHost* m_host = nullptr;
};
