/*
 * Builds the lookup window's parts, wires them together and serves them to other programs on the
 * session bus. Start creates everything in one order and hands each part raw pointers and
 * callbacks into the shared m_parts; the bus is served last, so its calls find finished parts.
 * Requests from the bus, the selection and the window's commands go through the commands,
 * translator or browser objects. What those do comes back through callbacks that raise a counter
 * or extend a list in m_parts and then call AnswerWaits, which completes the test hooks' pending
 * bus calls.
 */
#include "app/gui/talvero_app.h"

#include "app/core/app_log.h"
#include "app/core/engine_bridge.h"
#include "app/core/languages.h"
#include "app/core/linked_engine.h"
#include "app/core/translator.h"
#include "app/gui/app_startup.h"
#include "app/gui/app_strings.h"
#include "app/gui/browser.h"
#include "app/gui/bus_requests.h"
#include "app/gui/bus_service.h"
#include "app/gui/install_queue.h"
#include "app/gui/lookup_window.h"
#include "app/gui/outside_text.h"
#include "app/gui/script_bridge.h"
#include "app/gui/script_bridge_webkit.h"
#include "app/gui/update_check.h"
#include "platform/http/curl_http_client.h"
#include "app/gui/talvero_bus_xml.h"
#include "app/prefs/activation_prefs.h"
#include "app/ipc/talvero_bus.h"
#include "platform/defaults/defaults.h"
#include "platform/opener/opener.h"
#include "platform/paths/paths.h"
#include "platform/runloop/glib_bridge.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/alerts.h"
#include "platform/ui/gtk_ui.h"
#include "platform/webview/webkit_web_view.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <gtk/gtk.h>
#include <sys/utsname.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvero {
namespace {

// The read-only interface of the window's tests, served only with
// --test-hooks: what the window shows, read back, and a wait for the
// results to be painted. Nothing here changes anything or runs a script.
constexpr char kTestInterface[] = "org.talvero.Talvero.Test";
// The names here have to match the keys of the hooks map in ServeTestHooks and the interface name
// in kTestInterface. The out types have to match the format strings given to g_variant_new there:
// History declares two u values, so its handler answers with "(uu)". A change on one side needs
// the same change on the other.
constexpr char kTestIntrospection[] = R"xml(<node>
  <interface name="org.talvero.Talvero.Test">
    <method name="FieldText"><arg name="text" type="s" direction="out"/></method>
    <method name="Results"><arg name="html" type="s" direction="out"/></method>
    <method name="Title"><arg name="title" type="s" direction="out"/></method>
    <method name="History">
      <arg name="index" type="u" direction="out"/><arg name="count" type="u" direction="out"/>
    </method>
    <method name="InstallInfo">
      <arg name="fileCount" type="x" direction="out"/><arg name="fileNum" type="x" direction="out"/>
      <arg name="fileName" type="s" direction="out"/><arg name="progressRange" type="x" direction="out"/>
      <arg name="progressValue" type="x" direction="out"/><arg name="running" type="b" direction="out"/>
    </method>
    <method name="InstallSteps"><arg name="steps" type="a(xxxx)" direction="out"/></method>
    <method name="WaitInstallRuns">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="Screenshot"><arg name="png" type="ay" direction="out"/></method>
    <method name="PreferencesScreenshot"><arg name="png" type="ay" direction="out"/></method>
    <method name="OutlineRows"><arg name="rows" type="as" direction="out"/></method>
    <method name="ActivationRows"><arg name="rows" type="as" direction="out"/></method>
    <method name="WaitDragBegun">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="WaitDropAccepted">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="WaitPreferencesStored">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="RenderCount"><arg name="count" type="u" direction="out"/></method>
    <method name="WrittenCount"><arg name="count" type="u" direction="out"/></method>
    <method name="WaitRendered">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="WaitWritten">
      <arg name="count" type="u" direction="in"/><arg name="reached" type="u" direction="out"/>
    </method>
    <method name="WaitBridgeLines">
      <arg name="count" type="u" direction="in"/><arg name="lines" type="as" direction="out"/>
    </method>
    <method name="LinkButton">
      <arg name="title" type="s" direction="out"/><arg name="address" type="s" direction="out"/>
      <arg name="shown" type="b" direction="out"/>
    </method>
    <method name="WaitOpened">
      <arg name="count" type="u" direction="in"/><arg name="addresses" type="as" direction="out"/>
    </method>
    <method name="WaitAlert">
      <arg name="count" type="u" direction="in"/><arg name="message" type="s" direction="out"/>
    </method>
    <signal name="Rendered"><arg name="count" type="u"/></signal>
  </interface>
</node>)xml";

// Given both to the online lookup as the client's version and to the update check as the running
// version, so the two stay in step.
constexpr char kTalveroVersion[] = "1.0";

// Takes the three leading numbers of the kernel release: "6.8.0-45-generic" gives "6.8.0". Parsing
// stops at the first mismatch and leaves the remaining numbers at 0, so "6.8-rc1" also gives
// "6.8.0", and a failed uname gives "0.0.0".
std::string SystemVersion() {
  utsname name {};
  int major = 0, minor = 0, patch = 0;
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// A missing, unparsable or non-dictionary table becomes an empty dictionary, so callers can look
// keys up without a separate error path. The resource is read and parsed anew on each call.
platform::CPlistValue UrlTable(const IResources& resources) {
  std::string text, error;
  platform::CPlistValue table;
  if (!resources.Text("URL", "plist", text) || !platform::ParsePlist(text, table, error) || !table.IsDict()) {
    return platform::CPlistValue::Dict();
  }
  return table;
}

// An absent key gives "", which Start uses to switch off the menu commands that depend on an
// address. The text is returned by value because the parsed table ends with this function.
std::string UrlTableEntry(const IResources& resources, const char* key) {
  const platform::CPlistValue table = UrlTable(resources);
  const platform::CPlistValue* address = table.Find(key);
  return address != nullptr ? address->Text() : "";
}

}  // namespace

// The results view as the lookup writes it, telling when a results page
// has been painted.
class CObservedView final : public platform::IWebView {
public:
  // Both callbacks are copied into the answer of each write, so a write still under way does not
  // need this object when it is answered. The wrapped view is held by reference and has to outlive
  // both this object and such answers.
  CObservedView(platform::CWebKitView& view, std::function<void()> written, std::function<void()> painted)
      : m_view(view), m_written(std::move(written)), m_painted(std::move(painted)) {}
  void HasDocument(Answer answer) override { m_view.HasDocument(std::move(answer)); }
  void SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) override {
    // Only a non-empty write into the element "results" counts as a results page. Clearing the
    // results or filling another element raises no counter.
    const bool results = id == "results" && !html.empty();
    platform::CWebKitView& view = m_view;
    std::function<void()> written = m_written, painted = m_painted;
    // The order matters to the test hooks: written is reported as soon as the page has taken the
    // text, painted is asked for after that, and the caller's own answer runs last. If the element
    // is absent neither is reported, but the caller still hears false. An empty answer is allowed.
    m_view.SetInnerHtmlIfPresent(id, html, [answer, results, &view, written, painted](bool present) {
      if (present && results) {
        written();
        view.WhenPainted(painted);
      }
      if (answer) answer(present);
    });
  }
  void SetTitle(const std::string& title) override { m_view.SetTitle(title); }
  void CallFunction(const std::string& name, const std::vector<SArgument>& arguments) override {
    m_view.CallFunction(name, arguments);
  }
  void LoadHtml(const std::string& html, const std::string& base) override { m_view.LoadHtml(html, base); }
  void StopLoading() override { m_view.StopLoading(); }
  bool IsHidden() const override { return m_view.IsHidden(); }
  void SetHidden(bool hidden) override { m_view.SetHidden(hidden); }
  void ReadPage(std::function<void(const SPageState&)> answer) override { m_view.ReadPage(std::move(answer)); }
  void RestorePage(const std::string& body, int64_t scroll) override { m_view.RestorePage(body, scroll); }
  void ReadInnerHtml(const std::string& id, std::function<void(const std::optional<std::string>&)> answer) override {
    m_view.ReadInnerHtml(id, std::move(answer));
  }
  double TextSize() const override { return m_view.TextSize(); }
  void SetTextSize(double multiplier) override { m_view.SetTextSize(multiplier); }
  void LoadAddress(const std::string& address) override { m_view.LoadAddress(address); }

private:
  platform::CWebKitView& m_view;
  std::function<void()> m_written;
  std::function<void()> m_painted;
};

// The opener, with the addresses handed to it kept for the test hooks.
class CKeptAddressesLauncher final : public platform::opener::ILauncher {
public:
  // Called after each attempt to open an address, successful or not. Start sets it to AnswerWaits,
  // and it may be left empty.
  std::function<void()> opened;
  bool OpenAddress(const std::string& address, std::string& error) override {
    // Kept before the attempt, so an address that fails to open is listed too. The callback
    // follows the attempt, so a WaitOpened call it completes is answered when the launcher has
    // already been asked. Documents and started programs are not listed.
    m_addresses.push_back(address);
    const bool started = m_launcher.OpenAddress(address, error);
    if (opened) opened();
    return started;
  }
  bool OpenDocument(const std::string& path, std::string& error) override { return m_launcher.OpenDocument(path, error); }
  bool Start(const std::vector<std::string>& argv, std::string& error) override { return m_launcher.Start(argv, error); }
  bool WaitAll(std::chrono::milliseconds timeout) { return m_launcher.WaitAll(timeout); }
  std::vector<int> Statuses() { return m_launcher.Statuses(); }
  const std::vector<std::string>& Addresses() const { return m_addresses; }

private:
  platform::opener::CSpawnLauncher m_launcher;
  std::vector<std::string> m_addresses;
};

// Alerts through GTK, counted and kept for the test hooks.
class CWindowAlerts final : public platform::ui::IAlerts {
public:
  // Receives each alert after it has been passed to GTK. Start sets it late, so an alert raised
  // before that is shown but not recorded.
  std::function<void(const platform::ui::SAlert&)> shown;
  void Alert(const platform::ui::SAlert& alert, std::function<void(int32_t button)> done) override {
    platform::ui::ShowGtkAlert(alert, std::move(done), true);
    if (shown) shown(alert);
  }
};

// The installation panel, with what it showed kept for the test hooks.
class CRecordingPanel final : public IInstallPanel {
public:
  // The panel is borrowed and has to outlive this object; here it is the lookup window, which
  // SParts declares earlier. The hidden callback may be empty.
  CRecordingPanel(IInstallPanel& panel, std::function<void()> hidden) : m_panel(panel), m_hidden(std::move(hidden)) {}
  void Show(const SInstallInfo& info) override {
    Keep(info);
    m_panel.Show(info);
  }
  void Update(const SInstallInfo& info) override {
    Keep(info);
    m_panel.Update(info);
  }
  void Hide() override {
    m_panel.Hide();
    // Counted before the callback, because that callback runs AnswerWaits, which reads Runs. The
    // other way round, a wait for this run would stay pending until some later event.
    ++m_runs;
    if (m_hidden) m_hidden();
  }
  // Each distinct (file, count, progress) shown, in order.
  const std::vector<SInstallInfo>& Steps() const { return m_steps; }
  // Counts the calls of Hide, so a run is counted when its panel goes away and not when it
  // appears.
  uint32_t Runs() const { return m_runs; }

private:
  // Compares with the last step alone, and only by file number, file count and progress. Progress
  // 50, 50, 60 for the same file keeps two steps, while 50, 60, 50 keeps three. A change of the
  // file name or the progress range by itself adds nothing.
  void Keep(const SInstallInfo& info) {
    if (!m_steps.empty()) {
      const SInstallInfo& last = m_steps.back();
      if (last.fileNum == info.fileNum && last.fileCount == info.fileCount && last.progressValue == info.progressValue) return;
    }
    m_steps.push_back(info);
  }
  IInstallPanel& m_panel;
  std::function<void()> m_hidden;
  std::vector<SInstallInfo> m_steps;
  uint32_t m_runs = 0;
};

// A test hook's call answered once a count is reached.
struct SPendingWait {
  // The total to reach since the window started, not a number of further events. For alerts it is
  // the position of the wanted alert, counted from 1.
  uint32_t count = 0;
  // Held unanswered until the count is reached. Returning a value gives the invocation up to
  // GDBus, so the entry has to leave its list in the same step and must not be answered twice.
  GDBusMethodInvocation* invocation = nullptr;
};

// Members are destroyed in reverse order of declaration, and later ones hold raw pointers to
// earlier ones: the server points to the engine, resources, registry, defaults and queue, and the
// window to the translator, browser, view and panes. A new member belongs below everything it
// points to, or it is left with dangling pointers during shutdown.
struct CTalveroApp::SParts {
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::CurrentShared();
  // Initialised from loop, so it has to stay declared after it.
  platform::CGlibRunLoopBridge bridge{loop};
  CLinkedEngine engine;
  std::unique_ptr<CFolderResources> resources;
  std::unique_ptr<platform::CFileDefaults> defaults;
  std::unique_ptr<CGlossaryRegistry> registry;
  CAppStrings strings;
  CInstallQueue queue;
  std::unique_ptr<CSharedServer> server;
  CKeptAddressesLauncher launcher;
  CWindowAlerts alerts;
  std::unique_ptr<platform::CWebKitView> view;
  std::unique_ptr<CObservedView> observed;
  std::unique_ptr<CBrowser> browser;
  std::shared_ptr<CTranslator> translator;
  platform::CCurlHttpClient http;
  std::unique_ptr<CUpdateCheck> update;
  std::unique_ptr<CPreferencesPanes> panes;
  std::unique_ptr<CLookupWindow> window;
  std::unique_ptr<CRecordingPanel> panel;
  // The results page's script bridge, gone before the view and window.
  std::unique_ptr<CScriptBridge> script;
  std::unique_ptr<CWebKitScriptBridge> scriptView;
  std::vector<std::string> bridgeLines;  // what the bridge logged
  std::vector<SPendingWait> bridgeWaits;
  std::vector<SPendingWait> openedWaits;  // for addresses handed to the opener
  std::unique_ptr<CBusCommands> commands;
  std::unique_ptr<CBusObject> bus;
  std::unique_ptr<CBusObject> hooks;
  // A reference owned by this object, released in the destructor; null when there is no session
  // bus.
  GDBusConnection* connection = nullptr;
  // The id from g_bus_own_name_on_connection, not the name itself; 0 means that no name was asked
  // for.
  unsigned name = 0;
  uint32_t rendered = 0;
  uint32_t written = 0;  // results written into the page (before they are painted)
  std::vector<SPendingWait> renderWaits;
  std::vector<SPendingWait> writeWaits;
  // The messages in the order shown, never shortened, because WaitAlert picks one by its position.
  std::vector<std::string> alertsShown;
  std::vector<SPendingWait> alertWaits;
  std::vector<SPendingWait> installWaits;
  uint32_t preferencesStored = 0;  // changes the preference panes stored
  std::vector<SPendingWait> storedWaits;
  uint32_t dragsBegun = 0;     // rows of the outline dragged
  std::vector<SPendingWait> dragWaits;
  uint32_t dropsAccepted = 0;  // drag positions over the outline that can drop
  std::vector<SPendingWait> dropWaits;
};

CTalveroApp::CTalveroApp(STalveroOptions options) : m_options(std::move(options)) {}

// Without Start there is nothing to undo. Otherwise the name is given up first, so that no new
// caller is led here, then both bus objects go, whose handlers use m_parts, and the connection
// they were registered on is released last. The remaining parts follow with m_parts itself.
CTalveroApp::~CTalveroApp() {
  if (!m_parts) return;
  if (m_parts->name != 0) g_bus_unown_name(m_parts->name);
  m_parts->hooks.reset();
  m_parts->bus.reset();
  if (m_parts->connection != nullptr) g_object_unref(m_parts->connection);
}

// The callbacks made here capture this and look the part up through m_parts when they run, so they
// may name parts created further down; the browser's callback, for instance, uses the translator
// and the window. In return, none of them may run before the part it uses exists. That is why
// m_parts is set first and pages are loaded, and the bus served, only at the end.
void CTalveroApp::Start(GtkApplication* application) {
  m_parts = std::make_unique<SParts>();
  SParts& p = *m_parts;
  p.resources = std::make_unique<CFolderResources>(platform::ResourcesFolder());
  p.defaults = std::make_unique<platform::CFileDefaults>(platform::DefaultsFilePath(), AppLog);
  const std::string shared = platform::SharedFolder();
  p.registry = std::make_unique<CGlossaryRegistry>(shared);
  p.strings = CAppStrings(*p.resources);
  // Done once per settings file, as long as kInitializedKey reads false, and before the server,
  // browser and panes are given these defaults.
  if (!p.defaults->GetBool(kInitializedKey, false)) InitializePreferences(*p.defaults, *p.resources, InputLanguages(), prefs::ServicesStatusPath());
  const std::string phonetic = ToolArgs::FindToolData(ToolArgs::kPhoneticDataName);
  std::string error;
  // A failure here, as with the steps below, is logged and the start goes on, so that the window
  // still opens.
  if (!CreateSupportFolders(shared, phonetic, error)) AppLog(error);

  std::string keyUsed;
  if (!ToolArgs::UseStampKeyOrDefault(m_options.stampKey, keyUsed, error)) AppLog(error);
  std::string temporary = platform::PrivateTemporaryFolder(error);
  if (temporary.empty()) AppLog(error);
  // Skipped without a temporary folder, since the path would otherwise be "/installation" at the
  // root of the file system. Mode 0700 keeps the folder to the user alone.
  if (!temporary.empty() && !platform::MakeFolders(temporary + "/installation", 0700, error)) AppLog(error);
  // The setup carries plain pointers to parts that SParts declares before the server, so they are
  // still there when the server is destroyed.
  SServerSetup setup;
  setup.engine = &p.engine;
  setup.resources = p.resources.get();
  setup.registry = p.registry.get();
  setup.defaults = p.defaults.get();
  setup.loop = p.loop.get();
  setup.temporaryFolder = temporary;
  setup.sharedFolder = shared;
  setup.phoneticDataFile = phonetic;
  setup.controller = &p.queue;
  p.server = std::make_unique<CSharedServer>(setup);

  p.launcher.opened = [this]() { AnswerWaits(); };
  p.view = std::make_unique<platform::CWebKitView>();
  p.observed = std::make_unique<CObservedView>(
      *p.view,
      [this]() {
        // Raised before AnswerWaits, which compares the waits with the new value.
        ++m_parts->written;
        AnswerWaits();
      },
      [this]() { Painted(); });
  // The translator, browser and link handling share one observed view, so that results written by
  // any of them are counted. The browser does not yet have a translator or window here; its two
  // callbacks reach them through m_parts when called.
  p.browser = std::make_unique<CBrowser>(SBrowserSetup{p.observed.get(), p.defaults.get(), &p.launcher, p.resources.get(),
                                                       [this](const std::string& text) {
                                                         m_parts->translator->SetFieldText(text);
                                                         m_parts->window->Refresh();
                                                       },
                                                       [this]() { m_parts->window->ShowPreferences(); }});
  STranslatorSetup lookup;
  // The plain pointer is copied into the callbacks, which ask Get for the engine's server on each
  // use instead of keeping its result. Get may give null, as the installation callbacks below
  // allow for.
  CSharedServer* server = p.server.get();
  lookup.server = [server]() { return server->Get(); };
  lookup.registry = p.registry.get();
  lookup.defaults = p.defaults.get();
  lookup.resources = p.resources.get();
  lookup.view = p.observed.get();
  lookup.loop = p.loop.get();
  // Empty when the table has no such entry; the full-text command below is then switched off.
  lookup.serviceAddress = UrlTableEntry(*p.resources, "BIS");
  lookup.client.interfaceLanguage = "en";
  lookup.client.systemVersion = SystemVersion();
  lookup.client.executable = "talvero";
  lookup.client.appVersion = kTalveroVersion;
  lookup.client.machine = OnlineIdentifier(*p.defaults);
  // Captured as a plain pointer by the translator and the view's handlers. The translator is
  // declared after the browser and so ends before it.
  CBrowser* browser = p.browser.get();
  lookup.addCurrentPageToHistory = [browser]() { browser->AddCurrentPageToHistory(); };
  p.translator = CTranslator::Make(lookup);
  // Links clicked in the page, the menu's web commands and the preference panes' links all end in
  // the browser's LinkFollowed, which keeps the decision about an address in one place.
  p.view->SetLinkHandler([browser](const std::string& address) { browser->LinkFollowed(address); });
  p.view->SetLoadFailedHandler([browser](const std::string& description) { browser->LoadFailed(description); });
  p.browser->ApplyStoredTextSize();

  p.update = std::make_unique<CUpdateCheck>(SUpdateCheckSetup{&p.http, p.loop.get(), &p.alerts, &p.launcher, &p.strings,
                                                               UrlTableEntry(*p.resources, "UPDATE"), kTalveroVersion});
  SPreferencesPanesSetup panes;
  panes.defaults = p.defaults.get();
  panes.strings = &p.strings;
  panes.resources = p.resources.get();
  panes.registry = p.registry.get();
  panes.server = [server = p.server.get()]() { return server->Get(); };
  panes.install = [this](const std::vector<std::string>& paths) { m_parts->queue.InstallGlossaries(paths); };
  panes.openLink = [this](const std::string& address) { m_parts->browser->LinkFollowed(address); };
  // The bus object exists only once Serve has registered it, and never without a session bus, so a
  // change made in the panes is then stored without being announced.
  panes.announce = [this](const std::string& payload) {
    if (m_parts->bus) m_parts->bus->Emit(ipc::kPreferencesChangedSignal, g_variant_new("(s)", payload.c_str()));
  };
  panes.servicesPath = prefs::ServicesStatusPath();
  // Alerts of the panes do not come through p.alerts, so they are reported here and join the same
  // list that WaitAlert reads.
  panes.alertShown = [this](const std::string& message) { AlertShown(message); };
  panes.stored = [this]() {
    ++m_parts->preferencesStored;
    AnswerWaits();
  };
  panes.dragBegun = [this]() {
    ++m_parts->dragsBegun;
    AnswerWaits();
  };
  panes.dropAccepted = [this]() {
    ++m_parts->dropsAccepted;
    AnswerWaits();
  };
  p.panes = std::make_unique<CPreferencesPanes>(std::move(panes));
  // Filled by position, so the order follows the fields of SLookupWindowSetup. The empty braces
  // are the command list, which the lines below fill before the window is made from it.
  SLookupWindowSetup window{application, p.translator.get(), p.browser.get(), p.view.get(), p.defaults.get(),
                            &p.strings, &p.queue, {}, [this](const std::string& section) { OpenHelp(section); },
                            p.panes.get()};
  window.commands.push_back({"Preferences\u2026", true, [this]() { m_parts->window->ShowPreferences(); }});
  window.commands.push_back({"Background colour\u2026", true, [this]() { m_parts->window->ChooseBackground(); }});
  window.commands.push_back({"Help", true, [this]() { OpenHelp("Languages"); }});
  // The flag is false when the table has no address for the service, and likewise for the web
  // commands below.
  window.commands.push_back({"_Full-text translation", !lookup.serviceAddress.empty(), [this]() { ShowFullText(); }});
  const std::string searchPrefix = UrlTableEntry(*p.resources, "SEARCH_WEB");
  // The prefix is copied into the callback, while the field's text is read at the moment the
  // command is chosen, so the search is for what the field holds then.
  window.commands.push_back({"Search the _web", !searchPrefix.empty(), [this, searchPrefix]() {
                               m_parts->browser->LinkFollowed(SearchWebAddress(searchPrefix, m_parts->window->FieldText()));
                             }});
  for (const auto& [label, key] : {std::pair<const char*, const char*>{"Glossaries on the web", "GLOSSARIES"},
                                   std::pair<const char*, const char*>{"Support", "SUPPORT"}}) {
    const std::string address = UrlTableEntry(*p.resources, key);
    // The address is copied into the callback, because the local one ends with each turn of the
    // loop.
    window.commands.push_back({label, !address.empty(), [this, address]() { m_parts->browser->LinkFollowed(address); }});
  }
  window.commands.push_back({"Check for a newer version", p.update->Enabled(), [this]() { m_parts->update->Check(); }});
  window.commands.push_back({"Remove my settings\u2026", true, [this, application]() { Uninstall(application); }});
  p.window = std::make_unique<CLookupWindow>(window);
  // After the window, which the bridge's callbacks refresh, and before the welcome page is loaded,
  // because the scripts apply only to pages loaded after their installation.
  StartScriptBridge();
  SInstallSetup install;
  install.mainLoop = p.loop.get();
  install.alerts = &p.alerts;
  // The queue talks to the recorder, which passes each call on to the window. Hiding the panel
  // ends a run and answers the waits for it.
  p.panel = std::make_unique<CRecordingPanel>(*p.window, [this]() { AnswerWaits(); });
  install.panel = p.panel.get();
  install.strings = &p.strings;
  // Without a running server the installation fails with the result -1. Otherwise the result is
  // whatever InstallGlossary stores, and success is told by its returned optional holding a value.
  install.install = [server](const std::string& path, int* result) {
    CServer* running = server->Get();
    if (running == nullptr) {
      *result = -1;
      return false;
    }
    return running->InstallGlossary(path, result).has_value();
  };
  install.record = [server](const std::string& uri, const std::string& header) {
    // Without a server the record is dropped silently; the pointer is asked for anew because it
    // may be null at this time.
    if (CServer* running = server->Get()) running->RecordInstalledGlossary(uri, header);
  };
  // Before the bus commands and Serve, since OpenFiles and the preference panes can hand files to
  // the queue from then on.
  p.queue.SetUp(install);
  p.commands = std::make_unique<CBusCommands>(
      SBusCommandsSetup{p.translator.get(), &p.queue, &p.alerts, &p.strings, [this]() { m_parts->window->Present(); }});
  p.alerts.shown = [this](const platform::ui::SAlert& alert) { AlertShown(alert.message); };

  // The engine starts with the window: its failure is logged and the
  // window runs on without offline results.
  server->Get();
  p.translator->ClearResults();
  p.browser->LoadWelcomePage(UrlTableEntry(*p.resources, "WELCOME"), "en");
  // Last of the building steps: a call from the bus may use the translator, queue and window at
  // once.
  Serve(application);
  // Runs with every part in place, so the callback can use the same entry points as the bus, such
  // as Open or OpenFiles. It runs even if there is no session bus.
  if (m_options.pending) m_options.pending(*this);
}

// Joins two halves: CWebKitScriptBridge carries messages out of the page and installs scripts into
// it, and CScriptBridge acts on the messages. Text from the page goes from the first to Receive of
// the second; changed values go back through Install.
void CTalveroApp::StartScriptBridge() {
  SParts& p = *m_parts;
  SScriptBridgeSetup bridge;
  bridge.view = p.observed.get();
  bridge.defaults = p.defaults.get();
  bridge.http = &p.http;
  bridge.loop = p.loop.get();
  bridge.resourceFolder = p.resources->Folder();
  // The hosts come from the same table as the menu's addresses, so an edit of that table changes
  // both.
  bridge.resourceHosts = ResourceHosts(UrlTable(*p.resources));
  bridge.fullText = [this](const std::string& text, int32_t source, int32_t target) {
    return m_parts->translator->FullTextRequest(text, source, target);
  };
  bridge.correctSpelling = [this](const std::string& text) {
    m_parts->translator->CorrectSpelling(text);
    // Refreshes at once, before the results are painted, so that the window follows the
    // translator's new text; Painted refreshes again when they appear.
    m_parts->window->Refresh();
  };
  bridge.translateWord = [this](const std::string& word, const std::string& glossary) {
    m_parts->translator->TranslateTextWithGlossary(word, glossary);
    m_parts->window->Refresh();
  };
  bridge.status = [this](const std::string& title, const std::string& address) {
    m_parts->window->ShowStatus(title, address);
  };
  // Two separate caches are emptied: that of the HTTP client and that of WebKit's context, which
  // belongs to the context and so is shared by any other view using it.
  bridge.purgeCaches = [this]() {
    m_parts->http.ClearCache();
    webkit_web_context_clear_cache(webkit_web_view_get_context(WEBKIT_WEB_VIEW(m_parts->view->Widget())));
  };
  // Scripts carry a copy of the values, so each change needs a new installation before the next
  // page load sees it. It uses scriptView, which is created after the bridge, so a change must not
  // be reported from within the bridge's constructor.
  bridge.valuesChanged = [this]() { m_parts->scriptView->Install(m_parts->script->Values().Flattened()); };
  bridge.log = [this](const std::string& line) {
    AppLog(line);
    // Added to the list before the waits are looked at, since WaitBridgeLines answers with the
    // whole list.
    m_parts->bridgeLines.push_back(line);
    AnswerWaits();
  };
  p.script = std::make_unique<CScriptBridge>(std::move(bridge));
  p.scriptView = std::make_unique<CWebKitScriptBridge>(
      *p.view, p.resources->Folder(),
      [this](const std::string& page, const std::string& text) { m_parts->script->Receive(page, text); });
  // The first installation, with the values the bridge starts with; later ones come through
  // valuesChanged.
  p.scriptView->Install(p.script->Values().Flattened());
}

// Registers the window's object, then the test hooks if asked for, and takes the name at the end.
// Without a session bus it logs the reason and returns, leaving connection null and name 0, which
// the destructor checks for; the window itself goes on working.
void CTalveroApp::Serve(GtkApplication* application) {
  SParts& p = *m_parts;
  GError* failure = nullptr;
  p.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (p.connection == nullptr) {
    AppLog(std::string("No session bus: other programs cannot reach the window: ") + failure->message);
    g_error_free(failure);
    return;
  }
  GDBusConnection* connection = p.connection;
  std::string error;
  std::map<std::string, CBusObject::Method> methods;
  methods[ipc::kOpenMethod] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    const gchar* text = nullptr;
    gint32 index = 0;
    // The & makes text point into arguments instead of copying it, so it is neither freed here nor
    // valid after the call.
    g_variant_get(arguments, "(&si)", &text, &index);
    // A value is the reason for refusing and becomes a bus error; no value means the request was
    // accepted. Both paths answer the invocation exactly once, which the early return ensures.
    if (std::optional<std::string> refused = Open(text, index)) {
      CBusObject::ReturnError(invocation, "InvalidArgs", *refused);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  };
  methods[ipc::kOpenFilesMethod] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    std::vector<std::string> paths;
    GVariantIter* iter = nullptr;
    const gchar* path = nullptr;
    // Allocates an iterator that has to be freed, while the strings read from it with "&s" still
    // belong to arguments. They are copied into paths before the iterator goes.
    g_variant_get(arguments, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &path)) paths.emplace_back(path);
    g_variant_iter_free(iter);
    if (std::optional<std::string> refused = OpenFiles(paths)) {
      CBusObject::ReturnError(invocation, "InvalidArgs", *refused);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  };
  // Replies at once, while the selection is still being fetched, so the reply says only that the
  // request was taken and not that anything was translated.
  methods[ipc::kTranslateSelectionMethod] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    TranslateSelection();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  };
  p.bus = CBusObject::Register(connection, ipc::kObjectPath, kTalveroBusIntrospection, ipc::kInterfaceName,
                               std::move(methods), error);
  if (!p.bus) AppLog(error);
  if (m_options.testHooks) ServeTestHooks(connection);
  // The name is taken once every object is served, so that a caller the
  // bus holds until then (the service file starts the window on a call)
  // finds them. A second window of the session gives up.
  p.name = g_bus_own_name_on_connection(
      connection, ipc::kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
      +[](GDBusConnection*, const gchar* name, gpointer data) {
        AppLog(std::string("Another window of this session holds ") + name + ": this one ends");
        g_application_quit(G_APPLICATION(data));
      },
      application, nullptr);
}

// The handlers fall into two kinds: those that read a state and answer, some only after the view
// or window calls back, and those that pass their invocation to Wait, where it stays until
// AnswerWaits finds the count reached. Either way an invocation is answered once.
void CTalveroApp::ServeTestHooks(GDBusConnection* connection) {
  SParts& p = *m_parts;
  std::map<std::string, CBusObject::Method> hooks;
  hooks["FieldText"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", m_parts->window->FieldText().c_str()));
  };
  hooks["Results"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    // The view answers later, so only the invocation is captured. A page without the element gives
    // "", the same as an empty element.
    m_parts->view->ReadInnerHtml("results", [invocation](const std::optional<std::string>& html) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", html.value_or("").c_str()));
    });
  };
  hooks["Title"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    m_parts->view->ReadPage([invocation](const platform::IWebView::SPageState& state) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", state.title.c_str()));
    });
  };
  hooks["History"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    const CBrowser& browser = *m_parts->browser;
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(uu)", static_cast<guint32>(browser.HistoryIndex()),
                                  static_cast<guint32>(browser.History().size())));
  };
  hooks["InstallInfo"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    const SInstallInfo info = m_parts->queue.Info();
    // The casts are needed because g_variant_new takes variable arguments: x reads a gint64 and b
    // a gboolean, and another width would make it misread the values after it.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(xxsxxb)", static_cast<gint64>(info.fileCount), static_cast<gint64>(info.fileNum),
                                  info.fileName.c_str(), static_cast<gint64>(info.progressRange),
                                  static_cast<gint64>(info.progressValue), info.running ? TRUE : FALSE));
  };
  hooks["InstallSteps"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    GVariantBuilder steps;
    g_variant_builder_init(&steps, G_VARIANT_TYPE("a(xxxx)"));
    for (const SInstallInfo& step : m_parts->panel->Steps()) {
      // The order here is number, count, value, range, whereas InstallInfo gives the count before
      // the number. A test comparing the two has to swap them.
      g_variant_builder_add(&steps, "(xxxx)", static_cast<gint64>(step.fileNum), static_cast<gint64>(step.fileCount),
                            static_cast<gint64>(step.progressValue), static_cast<gint64>(step.progressRange));
    }
    // The format consumes the builder, ending it, so it is neither ended nor cleared separately.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(xxxx))", &steps));
  };
  hooks["WaitInstallRuns"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->installWaits, arguments, invocation);
  };
  hooks["Screenshot"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    // Drawn after the window's next frame, when its layout is done.
    m_parts->window->AfterNextFrame([this, invocation]() {
      const std::vector<uint8_t> png = m_parts->window->Screenshot();
      // Copies the image bytes, so png may end with this callback. The array is a floating
      // reference, which the tuple below takes over.
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png.data(), png.size(), 1);
      g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&bytes, 1));
    });
  };
  hooks["PreferencesScreenshot"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    m_parts->window->AfterNextFrame([this, invocation]() {
      // The argument true selects the preferences instead of the main window; the rest is as for
      // Screenshot.
      const std::vector<uint8_t> png = m_parts->window->Screenshot(true);
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png.data(), png.size(), 1);
      g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&bytes, 1));
    });
  };
  for (const char* rows : {"OutlineRows", "ActivationRows"}) {
    // Worked out once here and captured by value, so that one handler serves both names and does
    // not depend on the loop variable.
    const bool outline = std::string(rows) == "OutlineRows";
    // Answered once the pane is on the screen: its rows have their places.
    hooks[rows] = [this, outline](GVariant*, GDBusMethodInvocation* invocation) {
      m_parts->panes->WhenShown(outline, [this, outline, invocation]() {
        const std::vector<std::string> texts = outline ? m_parts->panes->OutlineRows() : m_parts->panes->ActivationRows();
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const std::string& text : texts) g_variant_builder_add(&list, "s", text.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
      });
    };
  }
  hooks["WaitDragBegun"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->dragWaits, arguments, invocation);
  };
  hooks["WaitDropAccepted"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->dropWaits, arguments, invocation);
  };
  hooks["WaitPreferencesStored"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->storedWaits, arguments, invocation);
  };
  hooks["WrittenCount"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", m_parts->written));
  };
  hooks["RenderCount"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", m_parts->rendered));
  };
  hooks["WaitRendered"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->renderWaits, arguments, invocation);
  };
  hooks["WaitWritten"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->writeWaits, arguments, invocation);
  };
  hooks["WaitBridgeLines"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->bridgeWaits, arguments, invocation);
  };
  hooks["LinkButton"] = [this](GVariant*, GDBusMethodInvocation* invocation) {
    const CLookupWindow::SLinkButton button = m_parts->window->LinkButton();
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssb)", button.title.c_str(), button.address.c_str(), button.shown ? TRUE : FALSE));
  };
  hooks["WaitOpened"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->openedWaits, arguments, invocation);
  };
  hooks["WaitAlert"] = [this](GVariant* arguments, GDBusMethodInvocation* invocation) {
    Wait(m_parts->alertWaits, arguments, invocation);
  };
  std::string error;
  // Registered at the same object path as the main interface, under a name of its own, so a caller
  // tells the two apart by interface. Until p.hooks is set, Painted emits no Rendered signal.
  p.hooks = CBusObject::Register(connection, ipc::kObjectPath, kTestIntrospection, kTestInterface, std::move(hooks), error);
  if (!p.hooks) AppLog(error);
}

// The list has to be one that AnswerWaits goes through, or the call would never be answered.
// Looking at once after adding covers a count already reached: with three pages painted,
// WaitRendered(2) is answered straight away with 3.
void CTalveroApp::Wait(std::vector<SPendingWait>& waits, GVariant* arguments, GDBusMethodInvocation* invocation) {
  guint32 count = 0;
  g_variant_get(arguments, "(u)", &count);
  waits.push_back({count, invocation});
  AnswerWaits();
}

// The count goes up first, so the signal and the waits carry the same number. The window is
// refreshed before either goes out, so a test that reacts to them reads the updated window.
void CTalveroApp::Painted() {
  SParts& p = *m_parts;
  ++p.rendered;
  p.window->Refresh();
  if (p.hooks) p.hooks->Emit("Rendered", g_variant_new("(u)", p.rendered));
  AnswerWaits();
}

void CTalveroApp::AlertShown(const std::string& message) {
  m_parts->alertsShown.push_back(message);
  AnswerWaits();
}

namespace {

// Answers the waits whose count has been reached, with the count reached.
void AnswerCountWaits(std::vector<SPendingWait>& waits, uint32_t reached) {
  for (auto wait = waits.begin(); wait != waits.end();) {
    if (reached < wait->count) {
      ++wait;
      continue;
    }
    g_dbus_method_invocation_return_value(wait->invocation, g_variant_new("(u)", reached));
    wait = waits.erase(wait);
  }
}

// Answers the waits for a list that has reached their count, with the
// whole list.
void AnswerListWaits(std::vector<SPendingWait>& waits, const std::vector<std::string>& list) {
  for (auto wait = waits.begin(); wait != waits.end();) {
    if (list.size() < wait->count) {
      ++wait;
      continue;
    }
    // Built afresh for each wait, since g_variant_new consumes the builder.
    GVariantBuilder lines;
    g_variant_builder_init(&lines, G_VARIANT_TYPE("as"));
    for (const std::string& line : list) g_variant_builder_add(&lines, "s", line.c_str());
    g_dbus_method_invocation_return_value(wait->invocation, g_variant_new("(as)", &lines));
    wait = waits.erase(wait);
  }
}

}  // namespace

// Goes through all the lists whichever counter changed, so a caller needs only to update its
// counter or list first and then call this. The totals never go down, so a wait cannot miss an
// event that came before it.
void CTalveroApp::AnswerWaits() {
  SParts& p = *m_parts;
  AnswerCountWaits(p.renderWaits, p.rendered);
  AnswerCountWaits(p.writeWaits, p.written);
  // The panel is created late in Start, and callbacks set earlier can already lead here, so until
  // then the runs count as 0.
  AnswerCountWaits(p.installWaits, p.panel ? p.panel->Runs() : 0);
  AnswerCountWaits(p.storedWaits, p.preferencesStored);
  AnswerCountWaits(p.dragWaits, p.dragsBegun);
  AnswerCountWaits(p.dropWaits, p.dropsAccepted);
  AnswerListWaits(p.bridgeWaits, p.bridgeLines);
  AnswerListWaits(p.openedWaits, p.launcher.Addresses());
  for (auto wait = p.alertWaits.begin(); wait != p.alertWaits.end();) {
    // A count of 0 names no alert and is kept out of the index below, where subtracting 1 would
    // wrap around to the largest value.
    if (wait->count == 0 || p.alertsShown.size() < wait->count) {
      ++wait;
      continue;
    }
    // Unlike the other waits, this one answers with the alert at that position, not with the
    // latest: after alerts "a", "b" and "c", a count of 2 gives "b".
    g_dbus_method_invocation_return_value(wait->invocation,
                                          g_variant_new("(s)", p.alertsShown[wait->count - 1].c_str()));
    wait = p.alertWaits.erase(wait);
  }
}

// The window is refreshed even when the request is refused, and the reason goes back to the bus
// handler, which turns it into an error.
std::optional<std::string> CTalveroApp::Open(const std::string& text, int32_t index) {
  std::optional<std::string> refused = m_parts->commands->Open(text, index);
  m_parts->window->Refresh();
  return refused;
}

std::optional<std::string> CTalveroApp::OpenFiles(const std::vector<std::string>& paths) {
  return m_parts->commands->OpenFiles(paths);
}

void CTalveroApp::TranslateSelection() {
  // The selection as text, else the characters of its HTML or RTF form.
  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  // The clipboard calls return at once and answer later through plain function pointers, so this
  // object travels as their data argument and has to stay alive until the last answer. Each form
  // is requested only after the one before it has failed. The text form counts as found when it is
  // not null, even if empty.
  gtk_clipboard_request_text(primary, +[](GtkClipboard* clipboard, const gchar* text, gpointer data) {
    auto& self = *static_cast<CTalveroApp*>(data);
    if (text != nullptr) {
      self.SelectionText(text);
      return;
    }
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("text/html"),
                                   +[](GtkClipboard* again, GtkSelectionData* html, gpointer owner) {
      auto& app = *static_cast<CTalveroApp*>(owner);
      // GTK gives a length of -1 when the form could not be delivered, so the test also keeps a
      // negative number from being turned into a huge size below.
      if (gtk_selection_data_get_length(html) > 0) {
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(html));
        // The bytes are taken with their length and not as a terminated string. If no characters
        // can be had from the HTML, control falls through to the RTF request.
        if (std::optional<std::string> characters =
                HtmlCharacters(std::string(bytes, static_cast<size_t>(gtk_selection_data_get_length(html))))) {
          app.SelectionText(*characters);
          return;
        }
      }
      gtk_clipboard_request_contents(again, gdk_atom_intern_static_string("text/rtf"),
                                     +[](GtkClipboard*, GtkSelectionData* rtf, gpointer last) {
        // The last form: if it too is missing or cannot be read, nothing is translated and the
        // window stays as it is.
        if (gtk_selection_data_get_length(rtf) <= 0) return;
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(rtf));
        if (std::optional<std::string> characters =
                RtfCharacters(std::string(bytes, static_cast<size_t>(gtk_selection_data_get_length(rtf))))) {
          static_cast<CTalveroApp*>(last)->SelectionText(*characters);
        }
      }, owner);
    }, data);
  }, this);
}

void CTalveroApp::ShowFullText() {
  // The service's page is asked for with its form, so it comes through the
  // HTTP client rather than as an address the view loads.
  if (const std::optional<platform::SHttpRequest> request = m_parts->translator->FullTextPageRequest()) {
    // Reached only when the translator has a request to offer; otherwise the command does nothing.
    m_parts->browser->LoadServicePage(*request, m_parts->http, *m_parts->loop);
  }
}

// The section is put straight into the file name: "Languages" opens HelpLanguages.html in the
// resources folder. The string therefore has to match a file name there exactly.
void CTalveroApp::OpenHelp(const std::string& section) {
  std::string error;
  const std::string page = m_parts->resources->Folder() + "/Help" + section + ".html";
  if (!m_parts->launcher.OpenDocument(page, error)) AppLog("Cannot open the help " + page + ": " + error);
}

// Asks first, then runs the script with the configuration and state folders as its arguments, and
// ends the application only if the script reports success. On any failure the reason is logged and
// the window stays open.
void CTalveroApp::Uninstall(GtkApplication* application) {
  const CAppStrings& strings = m_parts->strings;
  platform::ui::SAlert alert;
  alert.message = strings.Text("uninstall message");
  alert.detail = strings.Text("uninstall text");
  // The default (Return) keeps everything.
  alert.buttons = {strings.Text("uninstall no"), strings.Text("uninstall yes")};
  alert.stop = true;
  m_parts->alerts.Alert(alert, [this, application](int32_t button) {
    // Buttons are numbered from 0 in the order of alert.buttons, so 1 is the confirming one.
    // Reordering the buttons means changing this number; any other value leaves the settings
    // alone.
    if (button != 1) return;
    std::string error;
    const std::vector<std::string> argv = {m_parts->resources->Folder() + "/uninstall.sh", platform::ConfigFolder(),
                                           platform::StateFolder()};
    if (!m_parts->launcher.Start(argv, error)) {
      AppLog("Cannot run the uninstaller: " + error);
      return;
    }
    // Waits up to 30 seconds on the calling thread, because quitting depends on how the script
    // ended.
    if (!m_parts->launcher.WaitAll(std::chrono::seconds(30))) {
      AppLog("The uninstaller did not end");
      return;
    }
    const std::vector<int> statuses = m_parts->launcher.Statuses();
    // The last status is the one judged, and having none counts as a failure, which also keeps
    // back() away from an empty list.
    if (statuses.empty() || statuses.back() != 0) {
      AppLog("The uninstaller failed");
      return;
    }
    g_application_quit(G_APPLICATION(application));
  });
}

// The common end of the three forms TranslateSelection tries. It runs from a clipboard callback,
// after the bus call has been answered, so a result here cannot reach that caller.
void CTalveroApp::SelectionText(const std::string& text) {
  m_parts->commands->TranslateSelection(text);
  m_parts->window->Refresh();
}

}  // namespace talvero
