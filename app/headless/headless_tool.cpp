/*
 * Parses the command line and runs one of two commands, each of which builds its own session of
 * engine, resources, registry, settings and server. Installing hands the files to the installation
 * queue and turns the run loop until the queue is idle, while callbacks print and count what was
 * recorded. Looking up drives a translator against a fake web view, turns the same loop until the
 * page has settled and prints what the page holds. Failures on the way come back as exit statuses,
 * with the reason on the error stream.
 */
#include "app/headless/headless_tool.h"

#include "app/core/app_log.h"
#include "app/core/engine_bridge.h"
#include "app/core/languages.h"
#include "app/core/linked_engine.h"
#include "app/core/lookup_text.h"
#include "app/core/translator.h"
#include "app/gui/app_strings.h"
#include "app/gui/install_queue.h"
#include "app/headless/headless_install_controller.h"
#include "platform/ui/alerts.h"
#include "platform/defaults/defaults.h"
#include "platform/paths/paths.h"
#include "platform/runloop/run_loop.h"
#include "platform/http/curl_http_client.h"
#include "platform/webview/web_view.h"
#include "platform/xml/xml_document.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace talvero {
namespace {

constexpr char kProgram[] = "talvero-headless";

// Everything the server needs, made from the environment.
struct SHeadlessSession {
  std::unique_ptr<CLinkedEngine> engine = std::make_unique<CLinkedEngine>();
  std::unique_ptr<CFolderResources> resources;
  std::unique_ptr<CGlossaryRegistry> registry;
  std::unique_ptr<platform::CFileDefaults> defaults;
  // The installation queue decides, with alerts answered by their default
  // button; the printing controller in front of it says what happens.
  CInstallQueue queue;
  platform::ui::CScriptedAlerts alerts;
  CAppStrings strings;
  std::unique_ptr<CPrintingInstallationController> controller;
  // Keep this below the members its setup points to: members are destroyed in reverse order, so
  // the server goes while the engine, resources, registry, defaults and controller still exist.
  std::unique_ptr<CServer> server;

  // The key file named on the command line; it has to be set before Start, which reads it first.
  std::string stampKey;

  // Builds the members in the order they need each other and stops at the first step that fails,
  // with the reason on err. After false the server may be null, so callers must give up the
  // session.
  bool Start(std::ostream& out, std::ostream& err) {
    std::string error, keyUsed;
    if (!ToolArgs::UseStampKeyOrDefault(stampKey, keyUsed, error)) {
      err << kProgram << ": " << error << "\n";
      return false;
    }
    // An empty name is the sign of failure here; error then holds the reason.
    const std::string temporary = platform::PrivateTemporaryFolder(error);
    if (temporary.empty()) {
      err << kProgram << ": " << error << "\n";
      return false;
    }
    const std::string shared = platform::SharedFolder();
    // The second folder is tried only when the first was made, so error belongs to the one that
    // failed. The shared folder is meant for several users (0775), the temporary one for its owner
    // alone (0700).
    if (!platform::MakeFolders(shared + "/glossaries", 0775, error) ||
        !platform::MakeFolders(temporary + "/installation", 0700, error)) {
      err << kProgram << ": " << error << "\n";
      return false;
    }
    resources = std::make_unique<CFolderResources>(platform::ResourcesFolder());
    registry = std::make_unique<CGlossaryRegistry>(shared);
    defaults = std::make_unique<platform::CFileDefaults>(platform::DefaultsFilePath(), AppLog);
    controller = std::make_unique<CPrintingInstallationController>(out, queue);
    // Reads from the resources, so it has to come after they are made.
    strings = CAppStrings(*resources);
    SServerSetup setup;
    setup.engine = engine.get();
    setup.resources = resources.get();
    setup.registry = registry.get();
    setup.defaults = defaults.get();
    setup.loop = &platform::CRunLoop::Current();
    setup.temporaryFolder = temporary;
    setup.sharedFolder = shared;
    setup.phoneticDataFile = ToolArgs::FindToolData(ToolArgs::kPhoneticDataName);
    setup.controller = controller.get();
    server = CServer::Start(setup);
    if (!server) {
      err << kProgram << ": the engine did not start (resources in " << resources->Folder() << ", shared folder "
          << shared << ")\n";
      return false;
    }
    // The first run: languages from the user's own.
    if (defaults->Get(kLanguagesKey) == nullptr) {
      // Only an absent key counts as a first run. A language list that is stored already, even an
      // empty one, is left as it is.
      RestoreDefaultLanguages(*resources, *defaults, InputLanguages());
      defaults->Synchronize();
    }
    return true;
  }
};

// Success is judged by counting the record callbacks: with two files of which one is refused,
// recorded ends at 1 and the exit status is a failure, although the other glossary stays
// installed.
int Install(const std::vector<std::string>& files, const std::string& stampKey, std::ostream& out, std::ostream& err) {
  SHeadlessSession session;
  session.stampKey = stampKey;
  if (!session.Start(out, err)) return ToolArgs::kExitFailure;
  platform::CRunLoop& loop = platform::CRunLoop::Current();
  CServer* server = session.server.get();
  // The record callback holds this by reference, so it must run before Install returns.
  size_t recorded = 0;
  SInstallSetup setup;
  setup.mainLoop = &loop;
  setup.alerts = &session.alerts;
  setup.strings = &session.strings;
  // An empty optional from the server means the glossary was not installed. The engine's code is
  // then read from result, which therefore must not be null.
  setup.install = [server, &out](const std::string& file, int* result) {
    out << "installing " << file << "\n";
    const bool done = server->InstallGlossary(file, result).has_value();
    if (!done) out << "failed: " << file << " (engine result " << *result << ")\n";
    return done;
  };
  setup.record = [server, &out, &recorded](const std::string& uri, const std::string& header) {
    server->RecordInstalledGlossary(uri, header);
    ++recorded;
    // The registry is read back after the write, so the printed line shows what was stored and not
    // what was passed in. The entry points into this copy, which must live until the line is
    // finished.
    const std::optional<platform::CPlistValue> registry = server->ReadInstalledGlossaries();
    const platform::CPlistValue* entry = registry ? registry->Find(uri) : nullptr;
    out << "recorded: " << uri;
    if (entry != nullptr && entry->Find(kEntryName) != nullptr) {
      out << " \"" << entry->Find(kEntryName)->Text() << "\" language " << entry->Find(kEntryLanguage)->IntegerValue();
    }
    out << "\n";
  };
  // The queue needs its callbacks before it is given files.
  session.queue.SetUp(setup);
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(file);
  // The loop below turns until the queue has stopped and nothing more is scheduled; a negative
  // MillisToNextWork means no work is waiting. Testing the queue alone could leave scheduled work
  // undone.
  session.queue.InstallGlossaries(paths);
  while (session.queue.Running() || loop.MillisToNextWork() >= 0) loop.RunOnce(1000);
  // Alerts are listed after the run, so they do not stand beside the progress lines they belong
  // to.
  for (const platform::ui::SAlert& alert : session.alerts.Asked()) out << "alert: " << alert.message << "\n";
  return recorded == files.size() ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}

// Hears the offline reply alone.
class CWaitingDelegate : public ILookupDelegate {
public:
  // Lookup turns the run loop until this is set, so each kind of answer has to set it.
  bool done = false;
  std::optional<std::string> reply;
  void ReceiveTranslations(const std::optional<std::string>& data) override {
    reply = data;
    done = true;
  }
  // Corrections also end the wait. The reply then stays empty and is printed as "(none)".
  void ReceiveCorrections(const std::optional<std::string>&) override { done = true; }
};

// The kernel's version as "%d.%d.%d".
std::string SystemVersion() {
  utsname name {};
  // Parts that sscanf does not reach keep their 0: release "6.1.0-18-amd64" gives "6.1.0",
  // "6.8-rc1" gives "6.8.0", and a failed uname gives "0.0.0".
  int major = 0, minor = 0, patch = 0;
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The online lookup service: the "BIS" string of the bundle's "URL"
// table unless one is given.
std::string ServiceAddress(const IResources& resources, const std::string& given) {
  // A given address wins without the table being read.
  if (!given.empty()) return given;
  std::string text, error;
  platform::CPlistValue table;
  // The order matters: the text must be loaded before it is parsed, and parsed before its kind is
  // asked. A failure at any step gives the empty address, which means no online lookup, and is not
  // reported.
  if (!resources.Text("URL", "plist", text) || !platform::ParsePlist(text, table, error) || !table.IsDict()) return "";
  const platform::CPlistValue* address = table.Find("BIS");
  return address != nullptr ? address->Text() : "";
}

// Shows the text through the translator, as the window would, then reads the result back from the
// fake page. The translator gets the raw text and index; the prepared line serves the check for
// blanks and the offline reply.
int Lookup(const std::string& text, std::optional<int> index, bool offlineReply, const std::string& stampKey,
           const std::string& service, std::ostream& out, std::ostream& err) {
  // Done before the session is made, so that blank text ends the command without starting the
  // engine.
  const std::optional<SPreparedLookup> prepared = PrepareReceivedText(text, index);
  if (!prepared) return ToolArgs::kExitOk;  // blanks only: nothing at all
  SHeadlessSession session;
  session.stampKey = stampKey;
  if (!session.Start(out, err)) return ToolArgs::kExitFailure;
  platform::CRunLoop& loop = platform::CRunLoop::Current();
  // The view and the HTTP client are handed over as plain pointers. Both are declared before the
  // translator, so this function lets go of the translator first.
  platform::CFakeWebView view;
  CServer* server = session.server.get();
  STranslatorSetup setup;
  setup.server = [server]() { return server; };
  setup.registry = session.registry.get();
  setup.defaults = session.defaults.get();
  setup.resources = session.resources.get();
  setup.view = &view;
  setup.loop = &loop;
  platform::CCurlHttpClient http;
  setup.http = &http;
  setup.serviceAddress = ServiceAddress(*session.resources, service);
  setup.client.interfaceLanguage = "en";
  setup.client.systemVersion = SystemVersion();
  setup.client.executable = kProgram;
  setup.client.machine = OnlineIdentifier(*session.defaults);
  std::shared_ptr<CTranslator> translator = CTranslator::Make(setup);
  translator->TranslateText(text, index);
  // Done once the page shows something and no reply is due.
  for (int turns = 0; turns < 600; ++turns) {
    // All three are needed: the translator may have finished loading before the page is filled,
    // and a page with results may still have work scheduled that changes it.
    if (!translator->Loading() && !view.InnerHtml("results").empty() && loop.MillisToNextWork() < 0) break;
    loop.RunOnce(100);
  }
  out << "field: " << translator->FieldText() << "\n";
  out << "title: " << view.Title() << "\n";
  out << "results: " << view.InnerHtml("results") << "\n";
  if (offlineReply) {
    // Asks the server directly with the prepared line and index, apart from the lookup the
    // translator has made.
    auto delegate = std::make_shared<CWaitingDelegate>();
    server->TranslateLine(prepared->line, prepared->index, delegate);
    while (!delegate->done) loop.RunOnce(1000);
    out << "offline reply: " << delegate->reply.value_or("(none)") << "\n";
  }
  // Success is read from the page's markup, so this text must match what the page is built with,
  // quotes included. Results without such an element give status 3.
  const bool found = view.InnerHtml("results").find("class=\"glossary\"") != std::string::npos;
  return found ? ToolArgs::kExitOk : 3;
}

}  // namespace

int RunHeadless(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string command;
  std::vector<std::string> rest;
  // -2 stands for an option that was not given, because -1 is a value the user may pass.
  int64_t index = -2;
  bool offlineReply = false;
  std::string keyFile, service;
  // The parser is given pointers to the locals above and fills them in Parse, so their values
  // count only after that call.
  ToolArgs::CParser args(kProgram,
                         "The translation application without a window: installs glossaries and records them in "
                         "the machine's registry (install), or looks up a clicked word of a line as the lookup "
                         "window does and prints what it would show (lookup).");
  // The callback answers with an empty string when the value is taken and with the complaint
  // otherwise.
  args.Custom(
      "index", 0, "N",
      [&index](const std::string& value) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an older error would make a
        // good number look bad.
        errno = 0;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        // "12x" fails because end stops at the x. An empty value parses as 0 with end at its
        // terminator, hence its own test. The upper bound lets the index be narrowed to int
        // further down without loss.
        if (value.empty() || *end != 0 || errno != 0 || number < -1 || number > INT32_MAX) {
          return "'" + value + "' is not a click index (-1 or more)";
        }
        index = number;
        return std::string();
      },
      "lookup: the click index in code points; without it the whole text is shown and sent with -1", "none");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "the public key that checks the phonetic data, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Text("service", 0, "URL", &service,
            "lookup: the online lookup service (https, or http on this machine) in place of the "
            "resources' URL.plist \"BIS\", which is empty (no online lookup) by default");
  args.Flag("offline-reply", 0, &offlineReply, "lookup: print the offline reply the engine bridge made");
  args.Positional("COMMAND", &command, "install or lookup");
  args.Rest("ARG", &rest, 1, "install: the glossary files (.tvg, .tvd); lookup: the text");
  args.Epilog(
      "commands:\n"
      "  install FILE...        installs each glossary file through the engine and\n"
      "                         records it in the registry of the shared folder;\n"
      "                         prints each glossary's relation to the installed one\n"
      "                         (0 not installed and 2 newer are accepted, others\n"
      "                         refused), the progress, what was recorded and the\n"
      "                         alerts the window would have shown (answered by\n"
      "                         their default button: an installed copy is kept)\n"
      "  lookup TEXT [--index N] [--offline-reply]\n"
      "                         prints the search field's text (field:) and looks the\n"
      "                         line up in the glossaries the Languages setting turns on\n"
      "\n"
      "environment:\n"
      "  TVO_TALVERO_SHARED     the shared folder (glossaries and their registry);\n"
      "                         default /var/lib/talvero when it exists, else\n"
      "                         $XDG_DATA_HOME/talvero\n"
      "  TVO_TALVERO_RESOURCES  the application's resources; default: beside the\n"
      "                         program\n"
      "  XDG_CONFIG_HOME        the settings: talvero/org.talvero.Talvero.plist\n"
      "  TVO_DATA_DIR           where the phonetic data (metaphone.dat) and the\n"
      "                         stamp key are looked for first\n"
      "  XDG_RUNTIME_DIR        the private temporary folder: talvero (else\n"
      "                         /tmp/talvero-UID)\n"
      "  XKB_DEFAULT_LAYOUT     the keyboard layouts whose languages are turned on\n"
      "                         at the first run (default: XKBLAYOUT of\n"
      "                         /etc/default/keyboard)\n"
      "  LANGUAGE, LANG         the languages turned on at the first run when no\n"
      "                         layout names one\n"
      "\n"
      "exit status: 0 done, 1 a failure (standard error says which), 2 bad usage,\n"
      "3 lookup: nothing found offline.");
  // A status here means that parsing has already settled the run, so no command is started.
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (command == "install") {
    // Options of the other command are refused instead of ignored. The stamp key is not among
    // them, since both commands start a session that uses it.
    if (index != -2 || offlineReply || !service.empty()) {
      return args.UsageError("--index, --service and --offline-reply go with lookup only");
    }
    return Install(rest, keyFile, out, err);
  }
  if (command == "lookup") {
    // A text of several words has to be quoted into one argument.
    if (rest.size() != 1) return args.UsageError("lookup takes one text");
    // The mark for a missing option becomes an empty optional here, so -2 never reaches the lookup
    // as an index.
    return Lookup(rest[0], index == -2 ? std::nullopt : std::optional<int>(static_cast<int>(index)), offlineReply,
                  keyFile, service, out, err);
  }
  return args.UsageError("unknown command '" + command + "' (install or lookup)");
}

}  // namespace talvero
