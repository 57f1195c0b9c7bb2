/*
 * Carries look-ups, corrections and glossary management to the translation engine. A request
 * starts as an XML template from the resources, has its values filled in and goes through Call;
 * the reply is parsed or handed on. Look-ups answer a delegate through Deliver on the run loop,
 * while the glossary methods return their result directly. Installed glossaries are kept in a
 * registry, and for translations the user's language settings decide which of them are asked and
 * in what order. Start has to succeed before there is a server to call.
 */
#include "app/core/engine_bridge.h"

#include "app/core/app_log.h"
#include "app/core/offline_reply.h"
#include "app/core/request_templates.h"
#include "app/core/lookup_text.h"
#include "app/core/utilities.h"
#include "engine/foundation/languages/language_tables.h"
#include "platform/files/file_environment.h"
#include "platform/runloop/run_loop.h"
#include "platform/xml/xml_document.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace talvero {
namespace {

using platform::CPlistValue;
using platform::CXmlDocument;

// The largest resource the bundle holds is far below this.
constexpr size_t kResourceMaxBytes = 4u << 20;

// A path as it may stand inside a quoted configuration value.
std::string ConfigurationPath(const std::string& path) {
  // Cuts the outer quotes again, since the value already stands between quotes: a quoted /home/a
  // has 9 characters, and substr(1, 7) leaves /home/a.
  const std::string quoted = QuotedValue(path);
  return quoted.substr(1, quoted.size() - 2);
}

std::string ErrorText(int code) {
  return "Talvero lib error " + std::to_string(code);
}

// A registry that could not be read counts as one without glossaries.
std::vector<std::string> RegistryKeys(const std::optional<CPlistValue>& registry) {
  std::vector<std::string> keys;
  if (registry) {
    for (const auto& [key, value] : registry->Entries()) keys.push_back(key);
  }
  return keys;
}

// Accepts one decimal number with blanks around it and nothing more: " 12\n" gives 12, while
// "12a", "French" and a blank text fail. value may be changed on failure too, so the caller has to
// set it again.
bool ParseLanguageNumber(const std::string& text, int64_t& value) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an older error would look like one
  // here.
  errno = 0;
  value = std::strtoll(text.c_str() + first, &end, 10);
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  return errno == 0 && *end == 0 && end != text.c_str() + first;
}

}  // namespace

// On false, text may be unchanged, empty or hold part of the file, so callers must not use it.
bool CFolderResources::Text(const std::string& name, const std::string& type, std::string& text) const {
  const std::string path = m_folder + "/" + name + "." + type;
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "r", 0);
  if (!file) return false;
  text.clear();
  char buffer[16384];
  for (;;) {
    const int64_t got = file->Read(buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    // Checked after each block, so at most one block is read past the limit; exactly 4194304 bytes
    // still pass.
    if (text.size() > kResourceMaxBytes) return false;
  }
  // A byte-order mark is no part of the text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return true;
}

std::unique_ptr<CServer> CServer::Start(const SServerSetup& setup) {
  // Both failure returns below destroy this server, and its destructor calls the engine's
  // Terminate even when Init has not run.
  std::unique_ptr<CServer> server(new CServer(setup));
  std::string configuration;
  if (!server->Template("CSConfig", configuration)) {
    AppLog("Talvero lib init error " + std::to_string(-1));
    return nullptr;
  }
  // Every temporary path of the configuration lands in the user's private
  // folder, the glossaries in the machine's shared folder.
  if (!setup.temporaryFolder.empty()) ReplaceAll(configuration, "/tmp", ConfigurationPath(setup.temporaryFolder));
  // An empty setting, here and in the next step, leaves the template's own path in place.
  if (!setup.sharedFolder.empty()) {
    ReplaceAll(configuration, "/var/lib/talvero", ConfigurationPath(setup.sharedFolder));
  }
  if (!setup.phoneticDataFile.empty()) {
    ReplaceAll(configuration, "/usr/share/talvero/metaphone.dat", ConfigurationPath(setup.phoneticDataFile));
  }
  const int result = setup.engine->Init(configuration, setup.controller);
  if (result != 0) {
    AppLog("Talvero lib init error " + std::to_string(result));
    return nullptr;
  }
  return server;
}

CServer::~CServer() {
  m_setup.engine->Terminate();
}

bool CServer::Template(const std::string& name, std::string& text) const {
  if (m_setup.resources->Text(name, "xml", text)) return true;
  AppLog("The resource " + name + ".xml is missing from " + m_setup.resources->Folder());
  return false;
}

// result, when given, receives the engine's code on failure as well as on success. Any code but 0
// is logged and the reply is dropped.
std::optional<std::string> CServer::Call(const std::string& request, int* result) {
  std::string reply;
  const int code = m_setup.engine->Process(request, reply);
  if (result != nullptr) *result = code;
  if (code != 0) {
    AppLog(ErrorText(code));
    return std::nullopt;
  }
  return reply;
}

// Posts the answer rather than calling the delegate, so a look-up returns to its caller first. The
// delegate is held weakly: if it is gone when the task runs, the answer is dropped. Missing data
// is delivered too, as the sign of a failure.
void CServer::Deliver(std::weak_ptr<ILookupDelegate> delegate, std::optional<std::string> data, bool corrections) {
  m_setup.loop->PostAfter(std::chrono::milliseconds(1), [delegate = std::move(delegate), data = std::move(data),
                                                        corrections]() {
    if (std::shared_ptr<ILookupDelegate> target = delegate.lock()) {
      if (corrections) {
        target->ReceiveCorrections(data);
      } else {
        target->ReceiveTranslations(data);
      }
    }
  });
}

void CServer::TranslateLine(const std::string& line, int clickIndex, const std::vector<std::string>& glossaries,
                            std::weak_ptr<ILookupDelegate> delegate) {
  std::string request;
  std::optional<std::string> offline;
  if (Template("TranslationRequest", request) && FillCData(request, "CSI_SourceText", line) &&
      FillContent(request, "CSI_ClickIndexUTF", std::to_string(clickIndex)) &&
      FillList(request, "CSI_TransGlossInfoList", glossaries)) {
    if (std::optional<std::string> reply = Call(request)) offline = BuildOfflineReply(*reply, line);
  } else {
    AppLog("The resource TranslationRequest.xml lacks the elements it must hold");
  }
  // Reached on success and failure alike, so the delegate is not left waiting when the template,
  // the engine or the reply fails.
  Deliver(std::move(delegate), std::move(offline), false);
}

void CServer::TranslateLine(const std::string& line, int clickIndex, std::weak_ptr<ILookupDelegate> delegate) {
  TranslateLine(line, clickIndex, OrderedUris(nullptr), std::move(delegate));
}

// Asks just the switched-on glossaries whose recorded language has this number. If there are none,
// the request still goes out, with an empty list.
void CServer::TranslateLineToLanguage(const std::string& line, int64_t language,
                                      std::weak_ptr<ILookupDelegate> delegate) {
  TranslateLine(line, -1, OrderedUris(&language), std::move(delegate));
}

// A single URI is sent as given, without checking that it is installed or switched on;
// kAllGlossaries takes the user's ordered list instead.
void CServer::TranslateLineWithGlossary(const std::string& line, const std::string& uri,
                                        std::weak_ptr<ILookupDelegate> delegate) {
  if (uri == kAllGlossaries) {
    TranslateLine(line, -1, std::move(delegate));
  } else {
    TranslateLine(line, -1, std::vector<std::string>{uri}, std::move(delegate));
  }
}

// Unlike a translation, this asks the installed glossaries in registry order, including those the
// user has switched off.
void CServer::CorrectLine(const std::string& line, std::weak_ptr<ILookupDelegate> delegate) {
  std::string request;
  std::optional<std::string> corrections;
  if (Template("CorrectionRequest", request) && FillCData(request, "CSI_SourceText", line) &&
      FillList(request, "CSI_TransGlossInfoList", RegistryKeys(ReadInstalledGlossaries()))) {
    if (std::optional<std::string> reply = Call(request)) {
      std::string error;
      if (std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(*reply, error)) {
        const std::vector<CXmlDocument::Node> texts = doc->Select("//CSI_ResultText");
        // Only the first result is used; without one, corrections stays empty.
        if (!texts.empty()) corrections = DecodeEngineValue(CXmlDocument::OwnText(texts.front()));
      } else {
        AppLog("The engine's reply does not parse: " + error);
      }
    }
  } else {
    AppLog("The resource CorrectionRequest.xml lacks the elements it must hold");
  }
  // A failure delivers nothing, which shows the no-results page rather
  // than leave the page blank.
  Deliver(std::move(delegate), std::move(corrections), true);
}

std::optional<std::string> CServer::GetGlossaryList() {
  std::string request;
  if (!Template("GlossaryListSyncRequest", request)) return std::nullopt;
  std::string items;
  // Each installed glossary gets its own item, filled before the items are joined. With none
  // installed, the request is sent with an empty list.
  for (const std::string& uri : RegistryKeys(ReadInstalledGlossaries())) {
    std::string item = "<CSI_GlossSyncReqInfo><CSI_GlossURI><![CDATA[]]></CSI_GlossURI></CSI_GlossSyncReqInfo>";
    FillCData(item, "CSI_GlossURI", uri);
    items += item;
  }
  if (!FillContent(request, "CSI_GlossSyncReqInfoList", items)) {
    AppLog("The resource GlossaryListSyncRequest.xml lacks the elements it must hold");
    return std::nullopt;
  }
  return Call(request);
}

// result is -1 when no request could be built, otherwise the engine's code. The reply is returned
// even if a glossary could not be recorded, so it does not prove that the registry has the entry.
std::optional<std::string> CServer::InstallGlossary(const std::string& path, int* result) {
  std::string request;
  if (!Template("InstallGlossRequest", request) || !FillCData(request, "CSI_GlossURL", path)) {
    if (result != nullptr) *result = -1;
    return std::nullopt;
  }
  std::optional<std::string> reply = Call(request, result);
  if (!reply) return std::nullopt;
  std::string error;
  if (std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(*reply, error)) {
    for (CXmlDocument::Node info : doc->Select("//CSI_GlossInstalledInfo")) {
      const std::optional<std::string> uri = DecodeEngineValue(CXmlDocument::OwnText(doc->Last("CSI_GlossURI", info)));
      const std::optional<std::string> header = DecodeEngineValue(CXmlDocument::OwnText(doc->Last("CSI_Headers", info)));
      if (uri && header && !uri->empty()) RecordInstalledGlossary(*uri, *header);
    }
  }
  return reply;
}

bool CServer::RecordInstalledGlossary(const std::string& uri, const std::string& header) {
  // Parsed before the registry is touched, so a bad header leaves an earlier entry for the same
  // URI as it was.
  std::optional<CPlistValue> entry = ParseGlossaryXML(header);
  if (!entry) {
    AppLog("The header of " + uri + " does not parse; the glossary is not recorded");
    return false;
  }
  return m_setup.registry->Update([&](CPlistValue& registry) { registry.Set(uri, *entry); });
}

bool CServer::DeleteGlossary(const std::string& uri) {
  std::string request;
  if (!Template("DeleteGlossRequest", request) || !FillCData(request, "", uri)) return false;
  if (!Call(request)) return false;  // the entry stays while the glossary does
  return m_setup.registry->Update([&uri](CPlistValue& registry) { registry.Remove(uri); });
}

std::optional<CPlistValue> CServer::ReadInstalledGlossaries() const {
  return m_setup.registry->Read();
}

bool CServer::WriteInstalledGlossaries(const CPlistValue& registry) {
  return m_setup.registry->Write(registry);
}

std::optional<CPlistValue> CServer::ParseGlossaryXML(const std::string& header) {
  std::string error;
  const std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(header, error);
  if (!doc) return std::nullopt;
  int64_t language = 0;
  const std::string target = CXmlDocument::StringValue(doc->Last("//tvo:TargetLanguage"));
  // A number is taken as it stands, "3" as 3; other text is looked up as a name.
  if (!ParseLanguageNumber(target, language)) {
    // The engine writes the language's English name ("French"): its number.
    const std::string name = TrimBlanksAndLineEnds(target);
    // Widening byte by byte is right for ASCII alone. A name with other characters, such as
    // "Français", is not looked up and gets 0, as an unknown name does.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::wstring wide(name.begin(), name.end());
    const int index = ascii && !name.empty() ? TargetLanguage::GetIndexByName(wide.c_str()) : -1;
    language = index >= 0 ? index : 0;
  }
  CPlistValue entry = CPlistValue::Dict();
  entry.Set(kEntryLanguage, CPlistValue::Integer(language));
  entry.Set(kEntryName, CPlistValue::String(CXmlDocument::StringValue(doc->Last("//tvo:Title"))));
  entry.Set(kEntryHeader, CPlistValue::String(header));
  return entry;
}

// Joins the registry with the user's language list and sorts by the language's place, then by the
// glossary's place within it. Say language 5 lists b, a and language 7 has no list: entries a and
// b of 5 and c of 7 get (0, 1), (0, 0) and (1, kNotListed), and come out as b, a, c.
std::vector<CPlistValue> CServer::UserOrderedGlossaries() const {
  std::vector<CPlistValue> records;
  const std::optional<CPlistValue> registry = ReadInstalledGlossaries();
  const CPlistValue* languages = m_setup.defaults != nullptr ? m_setup.defaults->Get(kLanguagesKey) : nullptr;
  if (!registry || languages == nullptr || languages->Kind() != CPlistValue::EKind::array) return records;
  for (const auto& [uri, entry] : registry->Entries()) {
    const CPlistValue* language = entry.IsDict() ? entry.Find(kEntryLanguage) : nullptr;
    if (language == nullptr) continue;
    const std::vector<CPlistValue>& list = languages->Items();
    size_t l = 0;
    // Stops at the first language with the entry's number; if none has it, the glossary is left
    // out below.
    while (l < list.size() && !(list[l].IsDict() && list[l].Find(kLanguageValue) != nullptr &&
                                list[l].Find(kLanguageValue)->IntegerValue() == language->IntegerValue())) {
      ++l;
    }
    if (l == list.size()) continue;
    const CPlistValue* on = list[l].Find(kLanguageOn);
    // A language without a switch counts as off.
    if (on == nullptr || !on->BooleanValue()) continue;
    int64_t g = kNotListed;
    if (const CPlistValue* glossaries = list[l].Find(kLanguageGlossaries);
        glossaries != nullptr && glossaries->Kind() == CPlistValue::EKind::array) {
      const std::vector<CPlistValue>& items = glossaries->Items();
      for (size_t i = 0; i < items.size(); ++i) {
        const CPlistValue* listed = items[i].IsDict() ? items[i].Find(kLanguageUri) : nullptr;
        if (listed != nullptr && listed->Text() == uri) {
          g = static_cast<int64_t>(i);
          break;
        }
      }
      if (g != kNotListed) {
        const CPlistValue* glossaryOn = items[static_cast<size_t>(g)].Find(kLanguageOn);
        // A glossary without a switch counts as on, the reverse of the rule for languages.
        if (glossaryOn != nullptr && !glossaryOn->BooleanValue()) continue;
      }
    }
    CPlistValue record = entry;
    record.Set(kRecordUri, CPlistValue::String(uri));
    record.Set(kRecordLanguageIndex, CPlistValue::Integer(static_cast<int64_t>(l)));
    record.Set(kRecordGlossaryIndex, CPlistValue::Integer(g));
    records.push_back(std::move(record));
  }
  // Each record was given both places above, so these Find calls have a value to return. Records
  // with equal places, such as two unlisted glossaries of one language, keep the registry's order.
  std::stable_sort(records.begin(), records.end(), [](const CPlistValue& a, const CPlistValue& b) {
    const int64_t la = a.Find(kRecordLanguageIndex)->IntegerValue(), lb = b.Find(kRecordLanguageIndex)->IntegerValue();
    if (la != lb) return la < lb;
    return a.Find(kRecordGlossaryIndex)->IntegerValue() < b.Find(kRecordGlossaryIndex)->IntegerValue();
  });
  return records;
}

// A null language takes the glossaries of all switched-on languages. Entries without a language
// number were already left out, so the comparison can rely on one.
std::vector<std::string> CServer::OrderedUris(const int64_t* language) const {
  std::vector<std::string> uris;
  for (const CPlistValue& record : UserOrderedGlossaries()) {
    if (language != nullptr && record.Find(kEntryLanguage)->IntegerValue() != *language) continue;
    uris.push_back(record.Find(kRecordUri)->Text());
  }
  return uris;
}

// The engine starts at the first call. A failed start leaves m_server empty, so the next call
// tries again; callers must handle null and do not own the pointer.
CServer* CSharedServer::Get() {
  if (!m_server) m_server = CServer::Start(m_setup);
  return m_server.get();
}

}  // namespace talvero
