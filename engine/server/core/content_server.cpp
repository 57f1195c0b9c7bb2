/*
 * Builds, runs and takes down the content server. InitCS reads the parameters and ContentInit then
 * makes the parts in a fixed order: the measuring objects, the map of installed glossaries, the
 * index over that map, and then the tables that the settings ask for. Later steps use the results
 * of earlier ones, so the order matters; a failed map ends the start, while the other parts log
 * their failure or go without. The index reaches the map through an adapter that asks the server
 * for it. Calls on a running server are mostly passed on to the part concerned, and DeleteCS drops
 * users before what they use.
 */
#include "engine/server/core/content_server.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/w2u/content_map.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/text_language_detection.h"
#include "engine/registry/server_reg.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_settings.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/host/host_interface.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/familiar_requests.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/server/stats/serving_times.h"

#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Both codes have the top bit set and so are negative as int, which is what callers testing for a
// result below 0 rely on.
constexpr int kContentMapUnreadable = static_cast<int>(0xC0BB002Eu);
constexpr int kMissingEntry = static_cast<int>(0x80BB003Eu);

WString WideURI(const NString& uri) {
  return WideFromUtf8(std::string_view(uri.data(), uri.size()));
}

// The index's work on the installed glossaries under the map's own
// cross-process lock: shared to read them, exclusive to install the index.
// A lock that finds another process's change rebuilds the map first, which
// the index takes as a sign that its work is out of date.
class CIndexMapLock final : public IContentMapProtector {
public:
  // Access other than kExclusive is treated as reading. Making the object does not prove that the
  // lock was obtained: the caller has to ask IsLocked, and HasBeenRebuilt before relying on
  // earlier work.
  CIndexMapLock(CLookupFilesReference& map, IContentMap::AccessType access)
      : m_lock(map, nullptr,
               access == IContentMap::kExclusive ? CFilesReferenceProtector::kWrite : CFilesReferenceProtector::kRead) {}
  bool IsLocked() const override { return m_lock.IsLocked(); }
  bool HasBeenRebuilt() const override { return m_lock.HasBeenRebuilt(); }

private:
  CFilesReferenceProtector m_lock;
};

}  // namespace

// The map of installed glossaries as the words-to-glossary index sees it.
class BContentServer::CIndexContentMap final : public IContentMap {
public:
  // The adapter keeps the server and not the map, because InitMap replaces the map object and a
  // stored pointer to the old one would dangle.
  explicit CIndexContentMap(BContentServer& server) : m_server(server) {}

  std::unique_ptr<IContentMapProtector> Protect(AccessType access) override {
    return std::make_unique<CIndexMapLock>(Map(), access);
  }
  std::vector<NString> GetInstalledURIs() override { return Map().GetInstalledURIs(); }
  size_t GetNumberOfInstalledGlossaries() override { return Map().GetNumberOfEntries(); }
  bool GetLookupFileAttributes(const NString& uri, bool logMissing, SInstalledGlossaryCopy& out) override {
    CLookupFileAttributes* entry = Map().GetLookupFileAttributes(uri, logMissing, &out.attributes);
    if (entry == nullptr) return false;
    // The path is copied while the lookup's reference is still held. After DereferenceObject the
    // entry must not be touched.
    out.path = entry->FilePath;
    entry->DereferenceObject(nullptr);
    std::string narrow;
    SFileInfo info;
    // The cast comes before the multiplication so that it runs in 64 bits: a modified value of 5
    // becomes 5000000000, which no longer fits in 32. If the path cannot be narrowed or Stat fails
    // the time is 0, and the call still succeeds with the attributes and path.
    out.fileTime = NarrowFilePath(out.path, narrow) && FileEnvironment().Stat(narrow, info) == 0
                       ? static_cast<int64_t>(info.modified) * 1000000000
                       : 0;
    return true;
  }
  // Answers false for whatever pair is asked and leaves the output untouched.
  bool GetAutoGlossaryAttributes(const NString&, const NString&, SInstalledGlossaryCopy&) override { return false; }
  std::vector<NString> GetInstalledHebrewMorphologyDictionaries() override {
    return Map().GetInstalledTalveroHebrewMorphologyDictionaries();
  }
  WString GetGlossariesFolder() override { return Map().GetGlossariesFolder(); }
  int InitGlossaryLookup(CGlossarySearch& search, const NString& uri, IBSTransContext* context) override {
    return Map().InitGlossaryLookup(search, uri, context);
  }
  void RemoveLookupFileFromMap(const NString& uri) override {
    // An unknown URI is passed over without a log line. For a known one the lookup's reference is
    // held across the removal and given up afterwards, so the entry cannot vanish while the map is
    // still working on it.
    if (CLookupFileAttributes* entry = Map().GetLookupFileAttributes(uri, false)) {
      Map().RemoveLookupFileFromMap(entry, nullptr);
      entry->DereferenceObject(nullptr);
    }
  }
  int CreateLookupFileReference(IBSTransContext* context, const WString& path) override {
    // With a user the entry joins the map and the caller holds no
    // reference to it.
    CLookupFileAttributes* entry = nullptr;
    const int result = Map().CreateLookupFileReference(context, path, 1, entry);
    // Positive results are folded into 0 so that the index sees either success or a negative error
    // code.
    return result < 0 ? result : 0;
  }
  void SaveContentMap() override { m_server.SaveContentMap(); }
  const std::map<int32_t, NString>& GetAutoGlossaryMap() override { return m_server.GetAutoGlossaryMap(); }
  ITextLanguageDetection* GetTextLanguageDetection() override { return m_server.GetTextLanguageDetection(); }

private:
  // There is no check for a missing map, so the adapter may be used only while the server has one.
  // InitMap and DeleteCS keep to this by dropping the index before the map.
  CLookupFilesReference& Map() { return *m_server.GetLookupFilesReference(); }

  BContentServer& m_server;
};

bool RestoreContentMap(CLookupFilesReference& map, IBSTransContext* context) {
  return map.RestoreContentMap(context);
}

BContentServer::BContentServer() {
  // The phonetic keys are one process-wide object that requests may make
  // on first use; made here, before a server that lives in a static, it
  // outlives that server, whose last stop still unloads it.
  CMetaphone::Get();
}

BContentServer::~BContentServer() {
  // Does nothing if the server is not running. The saved names need their own release below,
  // because DeleteCS keeps them across a stop.
  DeleteCS();
  if (m_savedMapNames != nullptr) m_savedMapNames->Release();
}

int BContentServer::InitCS(IBServerReg* configuration, ITVSHost* host, IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"CS::InitCS()");
  if (m_initialized) {
    // A running server keeps its configuration: the refusal changes nothing.
    return ContentInit(context);
  }
  const int result = m_params.SetInitialParameters(configuration, host);
  // Only a negative result is a refusal. The host is stored after this check, so rejected
  // parameters leave the previous host in place and the server stopped.
  if (result < 0) return result;
  m_host = host;
  return ContentInit(context);
}

int BContentServer::ContentInit(IBSTransContext* context) {
  using namespace ContentServerCodes;
  TVO_CRASH_GUARD(guard, L"CS::ContentInit()");
  if (m_initialized) return ReportLog(kAlreadyInitialized);
  ReportLog(kInitializing);
  // Searches get the languages' own parsers and morphologies (base forms,
  // expressions), not the language-independent ones.
  UseMorphologyLanguageServices();
  ResetServerMeasurements();
  m_startTime = std::time(nullptr);
  if (!m_params.temporaryFilesFolder.empty()) TemporaryStorage::SetTemporaryFolder(m_params.temporaryFilesFolder);
  // Must exist before InitMap and InitDocumentTranslation, which both pass on a plain pointer to
  // it.
  m_servingTimes = std::make_unique<CServingTimes>();
  m_clientHabits = std::make_unique<CClientHabitsCollection>();
  m_requestMonitors = std::make_unique<CListenersTextDistribution>(m_params.maxRequestMonitors);
  InitLocalisation();
  // The one step whose failure ends the start. m_initialized is still false then, so InitCS can be
  // tried again and replaces the parts made so far.
  if (!InitMap(context)) return ReportLog(kMapFailed);
  InitPhonetics();
  InitIndex();
  InitTemplates();
  InitMimeTypes();
  // The next two glossary steps walk the classifications and look up the URIs in the map, so both
  // must be ready by now. Language detection in turn comes before document translation, which
  // receives it.
  InitClassifications();
  InitAutoGlossaries();
  InitLanguageDetection(context);
  InitDocumentTranslation(context);
  InitFamiliarRequestsPool();
  InitBetterNames();
  // Set only after the last step: DeleteCS, InitCS and ContentInit all take this flag as the sign
  // of a complete server.
  m_initialized = true;
  ReportLog(kInitialized);
  return 0;
}

void BContentServer::InitLocalisation() {
  // Made even when the files are not configured, so a running server has a values object to hand
  // out, if an empty one. Filling it takes both the values file and the names file.
  m_localisation = std::make_unique<CGlossaryLocalizationValues>();
  if (m_params.localisationFile.empty() || m_params.localisationNamesFile.empty()) return;
  int version = 0;
  IBServerReg* names = GetSR()->name_from_xml_file(m_params.localisationNamesFile.c_str(), &version, nullptr);
  if (names != nullptr && names->ok()) m_localisation->Init(m_params.localisationFile, names);
  // A tree that was returned but is not ok still has to be released, so this test is separate from
  // the one above.
  if (names != nullptr) names->Release();
}

bool BContentServer::InitMap(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"CS::InitMap()");
  ReportLog(ContentServerCodes::kInitializingMap);
  // The index goes first because it works on the map through the adapter.
  m_index.reset();
  m_map.reset();
  // These names may come from an earlier start, as a stop does not release them. They are loaded
  // before the settings, which are worked out from the parameters and the names together.
  if (m_savedMapNames != nullptr) m_savedMapNames->Release();
  m_savedMapNames = LoadContentMapNames(m_params.savedMapNamesFile);
  const SLookupFilesSettings settings = LookupFilesSettingsFrom(m_params, m_savedMapNames);
  m_map = std::make_unique<CLookupFilesReference>(this, m_servingTimes.get(), settings);
  return RestoreContentMap(*m_map, context);
}

void BContentServer::InitPhonetics() {
  // Lookups work without phonetic keys; corrections and installations then
  // fail with the same text.
  if (m_params.phoneticDataFile.empty()) return;
  // An exception here must not end the start, so it is turned into a log line. That line carries
  // the file name; the thrown text is taken and dropped.
  try {
    CMetaphone::Get().SetDataFilePath(m_params.phoneticDataFile);
  } catch (...) {
    TakeThrownText();
    ReportLog(ContentServerCodes::kPhoneticsUnavailable, m_params.phoneticDataFile.c_str());
  }
}

void BContentServer::InitIndex() {
  // The index logs 0x40BB0055 as it is made.
  m_index.reset();
  // The old index has to be gone before this assignment destroys the old adapter, whose address it
  // was given.
  m_indexMap = std::make_unique<CIndexContentMap>(*this);
  m_index = std::make_unique<CGlossaryIndependentLookup>(m_indexMap.get(), m_params.glossaryOrder,
                                                         &m_params.excludedGlossaries);
}

void BContentServer::InitTemplates() {
  TVO_CRASH_GUARD(guard, L"CS::IDT()");
  // Without a folder m_templates stays null, so its users must check the pointer. The MIME types,
  // classifications and better names differ: their objects are made in any case and stay empty
  // when nothing is configured.
  if (m_params.styleSheetFolder.empty()) return;
  m_templates = std::make_unique<CDisplayTemplatesMap>();
  m_templates->Init(m_params.styleSheetFolder, kMainTemplateName);
}

void BContentServer::InitMimeTypes() {
  TVO_CRASH_GUARD(guard, L"CS::IMT()");
  m_mimeTypes = std::make_unique<CMimeTypesMap>();
  // With no file server neither the success nor the failure code is logged.
  if (!m_params.fileServerPresent) return;
  ReportLog(m_mimeTypes->Init(m_params.mimeTypesFile) ? ContentServerCodes::kMimeTypesDone
                                                      : ContentServerCodes::kMimeTypesFailed);
}

void BContentServer::InitClassifications() {
  TVO_CRASH_GUARD(guard, L"CS::IGC()");
  m_classifications = std::make_unique<CGlossaryClassifications>();
  if (m_params.classificationsFile.empty()) return;
  ReportLog(m_classifications->InitFromFile(m_params.classificationsFile)
                ? ContentServerCodes::kClassificationsDone
                : ContentServerCodes::kClassificationsFailed);
}

void BContentServer::InitAutoGlossaries() {
  TVO_CRASH_GUARD(guard, L"CS::IAG()");
  // A stop leaves this map filled, so it is emptied before the group is tested. A restart without
  // a group then ends with no auto glossaries instead of the previous ones.
  m_autoGlossaries.clear();
  const NString& group = m_params.autoGlossaryGroup;
  if (group.empty()) return;
  for (const auto& [uri, record] : m_classifications->GetAll()) {
    SGlossaryClassification* levels = m_classifications->GetGlossaryClassification(uri);
    if (levels == nullptr || levels->groups.count(group) == 0) continue;
    SCommonDictionaryAttributes attributes;
    if (CLookupFileAttributes* entry = m_map->GetLookupFileAttributes(uri, true, &attributes)) {
      // One glossary per target language: if two in the group share target index 7, the one walked
      // later replaces the earlier.
      m_autoGlossaries[attributes.TargetLanguageIndex] = uri;
      entry->DereferenceObject(nullptr);
    } else {
      ReportLog(ContentServerCodes::kAutoGlossaryMissing, WideURI(uri).c_str());
    }
    // The group name is struck off whether or not the glossary was found in the map. Only the set
    // inside the record shrinks, so the walk over the classifications is not disturbed.
    // InitDocumentTranslation tests the groups after this.
    levels->groups.erase(group);
  }
  ReportLog(ContentServerCodes::kAutoGlossaryMapDone);
}

void BContentServer::InitLanguageDetection(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"CS::ILD()");
  // Borrowed from the context: the server keeps the pointer but does not release it. Without a
  // context there is no detection, and without a common words file it is kept as it came.
  m_languageDetection = context != nullptr ? context->GetLanguageDetection() : nullptr;
  if (m_languageDetection == nullptr || m_params.commonWordsFile.empty()) return;
  if (m_languageDetection->InitCommonWordsForLanguageMap(m_params.commonWordsFile.c_str(),
                                                         CDefaultLexicalParser::GetWordDelimiters())) {
    ReportLog(ContentServerCodes::kCommonWordsDone);
  } else {
    ReportLog(ContentServerCodes::kCommonWordsFailed, m_params.commonWordsFile.c_str());
  }
}

void BContentServer::InitFamiliarRequestsPool() {
  m_familiarRequests = std::make_unique<CFamiliarClientRequestsPool>(m_params.requestIdentificationArraySize);
  m_familiarRequests->SetMaxIdenticalClientMessageNumbers(m_params.maxIdenticalClientMessages);
  m_familiarRequests->SetMaxIdenticalClients(m_params.maxIdenticalClients);
}

void BContentServer::InitDocumentTranslation(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"CS::ITT()");
  // The local provider: glossaries of the translation group serve as its
  // language pairs.
  static const WString localProvider(L"TVO");
  m_docTranslation = context != nullptr ? context->GetDocumentReference() : nullptr;
  if (m_docTranslation == nullptr) return;
  // This hands over a pointer to an object the server owns, which is why DeleteCS calls Init again
  // with null.
  m_docTranslation->Init(m_servingTimes.get(), m_languageDetection);
  const NString& group = m_params.translationGlossaryGroup;
  // The translation object outlives the server and could still list the local provider from an
  // earlier start, so an empty group removes it explicitly.
  if (group.empty()) {
    m_docTranslation->RemoveProvider(localProvider.c_str());
    return;
  }
  for (const auto& [uri, record] : m_classifications->GetAll()) {
    SGlossaryClassification* levels = m_classifications->GetGlossaryClassification(uri);
    if (levels == nullptr || levels->groups.count(group) == 0) continue;
    SCommonDictionaryAttributes attributes;
    if (CLookupFileAttributes* entry = m_map->GetLookupFileAttributes(uri, true, &attributes)) {
      // Each glossary of the group adds one direction, from its source to its target language. The
      // reverse direction needs a glossary of its own.
      m_docTranslation->AddProviderLang(localProvider.c_str(), attributes.SourceLanguageIndex,
                                        attributes.TargetLanguageIndex, uri);
      entry->DereferenceObject(nullptr);
    } else {
      ReportLog(ContentServerCodes::kAutoGlossaryMissing, WideURI(uri).c_str());
    }
  }
  ReportLog(ContentServerCodes::kLocalProviderMapDone);
}

bool BContentServer::SelectLengthLimitedTextSection(const wchar_t* text, int length, int click, int limit, int* from,
                                                    int* to) {
  // Without a document translation the answer is false and neither output is written.
  return m_docTranslation != nullptr &&
         m_docTranslation->SelectLengthLimitedTextSection(text, length, click, limit, from, to);
}

void BContentServer::InitBetterNames() {
  TVO_CRASH_GUARD(guard, L"CS::IBDNM()");
  // Made before the file name is tested, so a running server has this object even when no names
  // are configured.
  m_betterNames = std::make_unique<CBetterDictionaryNames>();
  if (m_params.betterNamesFile.empty()) return;
  if (m_betterNames->Init(m_params.betterNamesFile)) {
    ReportLog(ContentServerCodes::kBetterNamesDone);
  } else {
    ReportLog(ContentServerCodes::kBetterNamesFailed, m_params.betterNamesFile.c_str());
  }
}

int BContentServer::DeleteCS() {
  // Makes repeated stops harmless and lets the destructor call this without asking whether a start
  // ever succeeded.
  if (!m_initialized) return 0;
  // The document translation outlives the server: it must not keep the
  // serving times deleted below.
  if (m_docTranslation != nullptr) m_docTranslation->Init(nullptr, m_languageDetection);
  // The order runs from user to used: the index holds the adapter, the adapter reaches the map,
  // and the map was given the serving times, which go further down.
  m_index.reset();
  m_indexMap.reset();
  m_map.reset();
  m_templates.reset();
  m_mimeTypes.reset();
  m_classifications.reset();
  m_servingTimes.reset();
  m_clientHabits.reset();
  // The listeners (the request collector among them) are released here.
  m_requestMonitors.reset();
  m_familiarRequests.reset();
  m_betterNames.reset();
  m_localisation.reset();
  // The phonetic keys belong to the whole process, so this unloads them for other users too. The
  // next start sets the data file again in InitPhonetics.
  CMetaphone::Get().Terminate();
  m_initialized = false;
  return 0;
}

int BContentServer::CountRequest() {
  m_requestsForStatistics.fetch_add(1);
  // fetch_add returns the value before the addition, hence the + 1: with the counter at 0 the
  // caller gets 1. Two requests arriving together still get different numbers, which a separate
  // read after the addition would not guarantee.
  return m_requests.fetch_add(1) + 1;
}

void BContentServer::ResetServerMeasurements() {
  TVO_CRASH_GUARD(guard, L"CS::RSM()");
  // Only the statistics counter restarts. The one that numbers the requests keeps rising, also
  // across a stop and a new start of the same object.
  m_requestsForStatistics = 0;
  m_statStartTime = std::time(nullptr);
}

const IGlossaryHeaderValues* BContentServer::GetGlossaryHeaderValues() {
  // The server keeps ownership. The pointer is null after a stop and must not be kept beyond one.
  return m_localisation.get();
}

void BContentServer::SaveContentMap() {
  TVO_CRASH_GUARD(guard, L"TVS::SaveCM()");
  if (m_map != nullptr) m_map->WriteContentMapToFile();
}

int BContentServer::LoadContentMap(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"TVS::LoadCM()");
  // The test is for the map and not for m_initialized, so the adapter can already use the map
  // during the start. With no map the caller gets an error code, whereas SaveContentMap silently
  // does nothing.
  return m_map != nullptr ? m_map->ReadContentMapFromFile(context) : kContentMapUnreadable;
}

int BContentServer::LoadContentMapIfModified(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"TVS::LoadCMIM()");
  return m_map != nullptr ? m_map->ReadContentMapFromFileIfModified(context) : kContentMapUnreadable;
}

bool BContentServer::BuildGlobalTermIndex(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"TVS::BGTI()");
  // False covers two cases, no index and a build that did not report success, and the caller
  // cannot tell them apart.
  return m_index != nullptr && m_index->BuildLookupFileIfNecessary(context);
}

int BContentServer::RedistributeCache(IBSTransContext*) {
  // Having no map counts as nothing to do here and gives 0, unlike the loading methods, which
  // report an error.
  return m_map != nullptr ? m_map->RedistributeCacheIfNecessary() : 0;
}

int BContentServer::SetGlossariesFolder(const WString& folder) {
  if (m_map == nullptr) return kContentMapUnreadable;
  m_map->SetGlossariesFolder(folder);
  return 0;
}

int BContentServer::IncrementInstallationCount(const NString& uri) {
  // With no map the caller gets the negative missing-entry code, not a count of zero.
  return m_map != nullptr ? m_map->IncrementInstallationCounter(uri) : kMissingEntry;
}

int BContentServer::GetDefaultLookupRange(const WString& line, int clickIndex, int* start, int* end) {
  // The click must fall on a character: in a line of 5, indexes 0 to 4 pass and 5 is refused, and
  // an empty line refuses them all. The sign is tested first because the cast would turn a
  // negative index into a huge one.
  if (clickIndex < 0 || static_cast<size_t>(clickIndex) >= line.size()) {
    return ReportLog(ContentServerCodes::kInvalidClickPoint, clickIndex);
  }
  std::unique_ptr<ILexicalParser> parser(CreateLexicalParser("", kUtf8CodePage, 17, true));
  WString word;
  int32_t position = 0;
  // The range starts at -1 to -1, so a parser that succeeds without setting it leaves a
  // recognisable value instead of garbage.
  int32_t from = -1;
  int32_t to = -1;
  const int result =
      parser->GetClickedWord(line, clickIndex, word, position, nullptr, nullptr, &from, &to, false, false);
  if (result < 0) return result;
  // Either output may be null if the caller does not want it. On the error returns above neither
  // is written, so callers must look at the result first.
  if (start != nullptr) *start = from;
  if (end != nullptr) *end = to;
  return 0;
}

bool BContentServer::GetCollectDataParams(WString& file, int& limit) const {
  file = m_params.collectFile;
  limit = m_params.collectLimit;
  // Both outputs are filled even when the answer is false. A limit of 0 means that nothing is
  // collected; other values, negative ones included, count as switched on.
  return limit != 0;
}
