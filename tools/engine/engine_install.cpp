// tvo-engine install, delete and list: the installed glossaries of a
// configuration changed and shown without starting the server, under the
// shared folder's lock as a running engine changes them.

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/glossary_installation.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/content/lookup_files_settings.h"
#include "engine/server/core/init_params.h"
#include "engine/server/core/trans_context.h"
#include "platform/files/file_environment.h"
#include "tools/common/args.h"
#include "tools/engine/engine_tool.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <ostream>
#include <string>

namespace EngineInstall {

constexpr char kToolName[] = "tvo-engine";
// The cast makes the value negative because its top bit is set, which is how the result checks in
// this file tell a failure from a success.
constexpr int kRefusedByUser = static_cast<int>(0xC0BB0016u);

// The switch names every relation it knows without a default; a value outside them falls through
// to the last return and reads "other" as well.
const char* RelationName(GlossaryVersionRelation relation) {
  switch (relation) {
    case kGlossaryNotInstalled:
      return "not installed";
    case kGlossaryOnline:
      return "online";
    case kGlossaryNewer:
      return "newer";
    case kGlossaryOlder:
      return "older";
    case kGlossarySameVersion:
      return "same version";
    case kGlossaryOtherVersion:
      return "other";
  }
  return "other";
}

// Prints what the installation asks and tells.
class CPrintingController : public IBGlossaryInstallationController {
public:
  // The stream is kept by reference and must outlive the controller. The two flags are fixed
  // answers, given to every question the installation asks.
  CPrintingController(std::ostream& out, bool reinstall, bool refuse)
      : m_out(out), m_reinstall(reinstall), m_refuse(refuse) {}
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation,
                                       int installations, bool& reinstall) override {
    m_out << "glossary: " << UtfString(provider->GetTitle()) << " (" << provider->GetURI() << ", version "
          << provider->GetTargetVersionID() << ")\n";
    m_out << "relation: " << RelationName(relation) << "\n";
    m_out << "users: " << installations << "\n";
    // The reinstall answer is set whatever the relation is, and also when the installation is
    // refused on the next line.
    reinstall = m_reinstall;
    return m_refuse ? kRefusedByUser : 0;
  }
  // One line per tenth.
  int NotifyProgress(int progress) override {
    // Progress counts in steps of 100 per tenth: 0 prints a line, 50 is still tenth 0 and stays
    // silent, 130 is tenth 1 and prints "progress: 130". The exact value is printed, not the
    // tenth.
    const int tenth = progress / 100;
    if (tenth != m_tenth) {
      m_tenth = tenth;
      m_out << "progress: " << progress << "\n";
    }
    return 0;
  }
  // Only reports the result; the 0 returned is the controller's own answer and does not repeat the
  // installation's code.
  int TerminateInstallation(int result) override {
    m_out << "result: " << EngineCodeText(result) << "\n";
    return 0;
  }

private:
  std::ostream& m_out;
  bool m_reinstall;
  bool m_refuse;
  // Starts below every tenth so that a first report of 0 is printed.
  int m_tenth = -1;
};

// Lets a unique_ptr hold a names tree, which is given back with Release and not with delete.
struct SNamesDeleter {
  void operator()(IBServerReg* tree) const { tree->Release(); }
};

// The configuration's map, taken over as a start takes it over.
struct SMap {
  // The order of the members matters: they are destroyed from the last to the first, so the map
  // goes before the names and parameters its settings were made from.
  TVSInitParams params;
  std::unique_ptr<IBServerReg, SNamesDeleter> names;
  std::unique_ptr<CLookupFilesReference> map;
};

// Fills m in the order its parts depend on each other: parameters, folder check, names, map,
// take-over. On any status but kExitOk, m may be only partly filled and its map must not be used.
int OpenMap(const std::string& configurationPath, SMap& m, std::ostream& out) {
  if (const int status = ReadEngineParameters(configurationPath, m.params, out); status != ToolArgs::kExitOk) {
    return status;
  }
  std::string folder;
  if (const int status = CheckGlossariesFolder(configurationPath, m.params, folder); status != ToolArgs::kExitOk) {
    return status;
  }
  // The settings below receive only the bare pointer, so the tree stays owned by m for as long as
  // the map lives.
  m.names.reset(LoadContentMapNames(m.params.savedMapNamesFile));
  // The map gets no server, as none is started here.
  m.map = std::make_unique<CLookupFilesReference>(nullptr, nullptr, LookupFilesSettingsFrom(m.params, m.names.get()));
  CDefaultTransContext context(m.params, nullptr);
  if (!m.map->RestoreContentMap(&context)) {
    return ToolArgs::Fail(kToolName, folder + ": the installed glossaries cannot be taken over");
  }
  return ToolArgs::kExitOk;
}

struct STreeDeleter {
  void operator()(IBServerReg* tree) const { tree->Release(); }
};
// Root and id of the names used for messages. RunMessage opens them once and uses the same subtree
// to write the request and to parse the reply.
constexpr int kMessageNamesRoot = 10006;
constexpr int kMessageNamesId = 10;

// Starts the engine with the configuration, sends the message built by
// fill and hands the parsed reply to read; the engine is stopped after.
// With replyText the reply is handed over as the engine sent it and no
// error line is printed.
int RunMessage(const std::string& configurationPath, const std::function<void(BDomRequests&)>& fill,
               const std::function<int(BDomMessageMain&)>& read, std::ostream& out,
               std::string* replyText = nullptr) {
  // The configuration is read first, so an unreadable file ends the call before a message is built
  // or the engine is started.
  std::string configuration, error;
  if (!ToolArgs::ReadInput(configurationPath, configuration, error)) {
    return ToolArgs::Fail(kToolName, error);
  }
  const std::unique_ptr<IBServerReg, STreeDeleter> names(BuildEmbeddedNamesTree());
  IBServerReg* messageNames = names->open(kMessageNamesRoot, kMessageNamesId);
  BDomMessageMain message;
  // The caller adds its request to an otherwise empty message, and does so before the engine is
  // started.
  fill(*message.NewRequestGroup()->NewRequests());
  char* text = nullptr;
  int textLength = 0;
  std::string xml;
  // The text is copied into xml before sr_free gives the buffer back. If writing fails, xml stays
  // empty.
  if (message.GetRoot(false)->to_xml(&text, &textLength, messageNames, false) == 0 && text != nullptr) xml = text;
  GetSR()->sr_free(text);
  const int init = tvo_init(configuration.c_str(), nullptr);
  if (init != kTvoOk) {
    return ToolArgs::Fail(kToolName, configurationPath + ": tvo_init answered " + std::to_string(init) +
                                         " (tvo-engine status CFG shows the start-up log)");
  }
  char* reply = nullptr;
  int length = 0;
  const int result = tvo_processXMLBuffer(xml.c_str(), &reply, &length);
  // Stands as a failure until a reply has arrived; only then does read decide the status.
  int status = ToolArgs::kExitFailure;
  if (result == kTvoOk && reply != nullptr) {
    int consumed = 0, line = 0;
    // The parsed message lives in this block only, so read must copy out whatever it wants to
    // keep.
    BDomMessageMain parsed(GetSR()->from_xml(reply, &consumed, messageNames, &line), true);
    BDomServerReply* server = parsed.NewReplyGroup()->NewServerReply();
    if (replyText != nullptr) {
      replyText->assign(reply);
    } else if (BDomErrorReply* failure = server->OpenErrorReply()) {
      out << "error: " << EngineCodeText(failure->GetErrorCode(0)) << "\n";
    }
    status = read(parsed);
  } else {
    out << "tvo_processXMLBuffer: " << result << "\n";
  }
  // Runs for both outcomes above. The reply buffer is given back before the engine is stopped.
  tvo_freeMem(reply);
  tvo_terminate();
  return status;
}

// The columns follow the heading line printed by RunEngineList: URI, title, file, users, version.
// Both must change together.
void PrintGlossary(CLookupFileAttributes& entry, std::ostream& out) {
  out << entry.GlossaryURI << '\t' << UtfString(entry.WideTitle) << '\t' << UtfString(entry.FilePath) << '\t'
      << entry.GetInstallationCounter() << '\t' << entry.ToVersionID << '\n';
}

}  // namespace EngineInstall

// Installs through the map itself, with no engine started. Everything that can be checked
// beforehand, namely the configuration, the folder, the phonetic data and the path's encoding, is
// checked before InstallGlossary is called.
int RunEngineInstall(const std::string& configurationPath, const std::string& file, bool reinstall, bool refuse,
                     std::ostream& out) {
  using namespace EngineInstall;
  SMap m;
  if (const int status = OpenMap(configurationPath, m, out); status != ToolArgs::kExitOk) {
    return status;
  }
  // Checked up front so that a missing setting is reported by name before the installation begins.
  if (m.params.phoneticDataFile.empty()) {
    return ToolArgs::Fail(kToolName, configurationPath + ": no phonetic data file configured; compiling needs one");
  }
  try {
    // Set for the process-wide CMetaphone object before the installation, which may have to
    // compile. Anything thrown is turned into an error line while its handler is still active.
    CMetaphone::Get().SetDataFilePath(m.params.phoneticDataFile);
  } catch (...) {
    return ToolArgs::Fail(kToolName, UtfString(m.params.phoneticDataFile) + ": " + UtfString(TakeThrownText()));
  }
  std::wstring wide;
  if (!Utf8ToWideText(file, wide)) {
    return ToolArgs::Fail(kToolName, file + ": the path is not UTF-8");
  }
  const WString path(wide.c_str());
  CDefaultTransContext context(m.params, nullptr);
  CPrintingController controller(out, reinstall, refuse);
  TVO::BaseString<char> uri;
  WString title, headerXML, installedPath;
  // Filled in by InstallGlossary along with the texts above, and read only after the result check
  // below has passed.
  bool online = false, update = false;
  const int result = m.map->InstallGlossary(&context, path, uri, title, headerXML, installedPath, online, update, 0,
                                            &controller);
  // Only negative codes are failures; zero and positive results both go on to print the glossary.
  if (result < 0) {
    return ToolArgs::Fail(kToolName, file + ": not installed (" + EngineCodeText(result) + ")");
  }
  out << "uri: " << uri << "\n";
  out << "name: " << UtfString(title) << "\n";
  out << "path: " << UtfString(installedPath) << (online ? " (online: not kept)" : "") << "\n";
  out << "update: " << (update ? "true" : "false") << "\n";
  out << "headers: " << UtfString(headerXML) << "\n";
  return ToolArgs::kExitOk;
}

// Deletes for the current user only, so the glossary can stay installed for others. The closing
// lines tell how many users are left.
int RunEngineDelete(const std::string& configurationPath, const std::string& uri, std::ostream& out) {
  using namespace EngineInstall;
  SMap m;
  if (const int status = OpenMap(configurationPath, m, out); status != ToolArgs::kExitOk) {
    return status;
  }
  CDefaultTransContext context(m.params, nullptr);
  int result = 0;
  {
    // The write lock is held for this block alone: it covers the deletion and is released before
    // the outcome is reported. Without the lock nothing is deleted.
    CFilesReferenceProtector writing(*m.map, &context, CFilesReferenceProtector::kWrite);
    if (!writing.IsLocked()) {
      return ToolArgs::Fail(kToolName, uri + ": the glossaries folder cannot be locked (0xC0BB0034)");
    }
    result = m.map->DeleteGlossaryForCurrentUser(TVO::BaseString<char>(uri.c_str()), &context);
  }
  // 1 is not negative, so it needs its own test ahead of the failure check; otherwise an unknown
  // URI would be reported as deleted.
  if (result == 1) {
    return ToolArgs::Fail(kToolName, uri + ": not installed");
  }
  if (result < 0) {
    return ToolArgs::Fail(kToolName, uri + ": not deleted (" + EngineCodeText(result) + ")");
  }
  // Looked up again after the deletion: no entry means that no user is left and prints 0, while an
  // entry still there gives its remaining count.
  CLookupFileAttributes* entry = m.map->GetLookupFileAttributes(TVO::BaseString<char>(uri.c_str()), false);
  out << "deleted: " << uri << "\n";
  out << "users left: " << (entry != nullptr ? entry->GetInstallationCounter() : 0) << "\n";
  if (entry != nullptr) {
    // The lookup hands out a reference that has to be given back, here after the counter has been
    // read.
    entry->DereferenceObject(nullptr);
  }
  return ToolArgs::kExitOk;
}

// Installs by way of a running engine and an XML request, unlike RunEngineInstall, which works on
// the map directly. Success means that the reply holds a glossary-installed element.
int RunEngineInstallXML(const std::string& configurationPath, const std::string& file, std::ostream& out) {
  using namespace EngineInstall;
  std::string reply;
  const int status = RunMessage(
      configurationPath, [&](BDomRequests& requests) { requests.NewInstallGlossRequest()->SetGlossURL(file.c_str()); },
      [](BDomMessageMain& parsed) {
        return parsed.NewReplyGroup()->NewServerReply()->OpenGlossInstalledReply() != nullptr
                   ? ToolArgs::kExitOk
                   : ToolArgs::kExitFailure;
      },
      out, &reply);
  // The raw reply is printed before the status is looked at, so an error answered by the engine is
  // shown in full. It is empty when the engine did not start or gave no reply.
  out << reply;
  if (!reply.empty() && reply.back() != '\n') out << '\n';
  if (status != ToolArgs::kExitOk) {
    return ToolArgs::Fail(kToolName, file + ": not installed (the engine's log names the cause)");
  }
  return status;
}

int RunEngineList(const std::string& configurationPath, bool recalculate, const std::vector<std::string>& asked,
                  std::ostream& out) {
  using namespace EngineInstall;
  // URI:VERSION, or a URI alone: the request then names no version, which
  // the engine reads as -1.
  std::vector<std::pair<std::string, std::optional<int>>> glossaries;
  // The last colon splits the item only if a number follows it. "a:b:12" gives URI "a:b" and
  // version 12, "a:b:-1" gives version -1, and "a:b" stays whole because "b" is not a number.
  for (const std::string& item : asked) {
    const size_t colon = item.rfind(':');
    const std::string number = colon == std::string::npos ? std::string() : item.substr(colon + 1);
    const size_t first = !number.empty() && number[0] == '-' ? 1 : 0;
    // At most nine digits are accepted, so the largest value is 999999999 and std::stoi cannot
    // overflow an int. A longer number, or a lone minus sign, leaves the whole item as the URI.
    if (number.size() > first && number.size() <= first + 9 &&
        number.find_first_not_of("0123456789", first) == std::string::npos) {
      glossaries.emplace_back(item.substr(0, colon), std::stoi(number));
    } else {
      glossaries.emplace_back(item, std::nullopt);
    }
  }
  {
    // The block closes this map before RunMessage starts an engine on the same configuration.
    SMap m;
    if (const int status = OpenMap(configurationPath, m, out); status != ToolArgs::kExitOk) {
      return status;
    }
    // The plain listing needs only the map and returns here without an engine start. Asking for
    // glossaries or for a recalculation takes the message road below.
    if (!recalculate && glossaries.empty()) {
      out << "URI\ttitle\tfile\tusers\tversion\n";
      for (const TVO::BaseString<char>& uri : m.map->GetInstalledURIs()) {
        // A URI without an entry is skipped. An entry found must be dereferenced after printing,
        // before the loop moves on.
        if (CLookupFileAttributes* entry = m.map->GetLookupFileAttributes(uri, false)) {
          PrintGlossary(*entry, out);
          entry->DereferenceObject(nullptr);
        }
      }
      return ToolArgs::kExitOk;
    }
    // A recalculation with no glossaries named covers all installed ones, each without a version.
    // The URIs are copied, as the map is gone when the request is built.
    if (glossaries.empty()) {
      for (const TVO::BaseString<char>& uri : m.map->GetInstalledURIs()) {
        glossaries.emplace_back(uri.c_str(), std::nullopt);
      }
    }
  }
  return RunMessage(
      configurationPath,
      [&](BDomRequests& requests) {
        BDomGlossaryListSyncRequest* sync = requests.NewGlossaryListSyncRequest();
        if (recalculate) sync->SetAlwaysRecalculateHeaders(true);
        BDomList<BDomGlossSyncReqInfo>* items = sync->NewGlossSyncReqInfoList();
        for (const auto& [uri, version] : glossaries) {
          BDomGlossSyncReqInfo* item = items->AddKey(BString(uri.c_str()));
          // The version is left out of the item when none was given, which keeps "no version"
          // apart from a version of 0.
          if (version) item->SetGlossVersion(*version);
        }
      },
      [&](BDomMessageMain& reply) {
        BDomGlossaryListSyncReply* sync = reply.NewReplyGroup()->NewServerReply()->OpenGlossaryListSyncReply();
        if (sync == nullptr) {
          return ToolArgs::kExitFailure;
        }
        std::map<std::string, std::string> answered;  // URI to headers ("" when current)
        if (BDomList<BDomGlossSyncRepInfo>* list = sync->OpenGlossSyncRepInfoList()) {
          // Puts the list back to its start, since GetNext walks on from the current position
          // until it answers null.
          list->Reset();
          while (BDomGlossSyncRepInfo* info = list->GetNext()) {
            TVO::BaseString<char> uri, headers;
            info->GetGlossURI(uri);
            // Headers that are absent are stored as an empty string, which the output below shows
            // as "current". A URI with no answer at all is shown as "not installed".
            answered[uri.c_str()] = info->GetGlossHeaders(headers) == 0 ? std::string(headers.c_str()) : "";
          }
        }
        // Goes through the glossaries in the order asked, not the order of the reply, so a URI
        // asked twice gets two lines. URIs are matched exactly, letter case included.
        for (const auto& [uri, version] : glossaries) {
          const auto found = answered.find(uri);
          out << uri << '\t'
              << (found == answered.end() ? "not installed" : found->second.empty() ? "current" : found->second)
              << '\n';
        }
        return ToolArgs::kExitOk;
      },
      out);
}

// Asks the engine which of the words the glossary lacks and prints one line per word, in the order
// given.
int RunEngineCheckWords(const std::string& configurationPath, const std::string& uri,
                        const std::vector<std::string>& words, std::ostream& out) {
  using namespace EngineInstall;
  return RunMessage(
      configurationPath,
      [&](BDomRequests& requests) {
        BDomGlossaryCorrectionList* list = requests.NewGlossaryCorrectionList();
        list->SetGlossURI(uri.c_str());
        BDomList<BDomClickContext>* contexts = list->NewClickContextList();
        // One click context is added for every word, empty ones too, so that positions in the
        // request stay equal to indexes in words. Skipping a word here would shift the answers.
        for (const std::string& word : words) contexts->AddNew()->SetSourceText(word.c_str());
      },
      [&](BDomMessageMain& reply) {
        BDomGlossaryCorrectionListReply* found = reply.NewReplyGroup()->NewServerReply()->OpenGlossaryCorrectionListReply();
        BDomList<BDomWordForCorrection>* lacking = found != nullptr ? found->OpenWordForCorrectionList() : nullptr;
        // A reply without the list is a failure, not a sign that every word is held.
        if (lacking == nullptr) {
          return ToolArgs::kExitFailure;
        }
        std::vector<bool> missing(words.size(), false);
        lacking->Reset();
        while (BDomWordForCorrection* word = lacking->GetNext()) {
          // A missing index reads as -1 and is ignored, as is one past the end. With three words,
          // only 0, 1 and 2 mark anything.
          const int index = word->GetWordIndex(-1);
          if (index >= 0 && static_cast<size_t>(index) < words.size()) missing[static_cast<size_t>(index)] = true;
        }
        for (size_t i = 0; i < words.size(); ++i) {
          // An empty word is shown as "not checked" whatever the reply says about its index.
          out << words[i] << '\t' << (words[i].empty() ? "not checked" : missing[i] ? "missing" : "held") << '\n';
        }
        return ToolArgs::kExitOk;
      },
      out);
}

// Asks the engine for words starting with the prefix. The words are printed one per line, followed
// by a "from:" line for each glossary the reply names.
int RunEngineComplete(const std::string& configurationPath, const std::string& prefix, int maximum,
                      const std::vector<std::string>& glossaries, std::ostream& out) {
  using namespace EngineInstall;
  return RunMessage(
      configurationPath,
      [&](BDomRequests& requests) {
        BDomGlossaryWordsList* list = requests.NewGlossaryWordsList();
        list->SetWordPrefix(prefix.c_str());
        // The maximum is passed on as given; no range is checked here.
        list->SetMaxResultsCount(maximum);
        BDomList<BDomTransGlossInfo>* items = list->NewTransGlossInfoList();
        for (const std::string& uri : glossaries) items->AddNew()->SetGlossURI(uri.c_str());
      },
      [&](BDomMessageMain& reply) {
        BDomGlossaryWordsListReply* words = reply.NewReplyGroup()->NewServerReply()->OpenGlossaryWordsListReply();
        // Only a missing reply element is a failure. If the word list or the glossary list inside
        // it is absent, that part prints nothing and the status is still kExitOk.
        if (words == nullptr) {
          return ToolArgs::kExitFailure;
        }
        if (BDomList<BDomWord>* list = words->OpenWordList()) {
          list->Reset();
          while (BDomWord* word = list->GetNext()) {
            TVO::BaseString<char> text;
            word->GetWordText(text);
            out << text << '\n';
          }
        }
        if (BDomList<BDomTransGlossInfo>* from = words->OpenTransGlossInfoList()) {
          from->Reset();
          while (BDomTransGlossInfo* item = from->GetNext()) {
            TVO::BaseString<char> uri;
            item->GetGlossURI(uri);
            out << "from: " << uri << '\n';
          }
        }
        return ToolArgs::kExitOk;
      },
      out);
}
