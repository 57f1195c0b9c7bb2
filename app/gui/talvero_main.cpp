// talvero: the translation application's window, or, given a lookup,
// files or --selection, a messenger that hands them to the running window
// over the session bus and exits.

#include "app/core/app_log.h"
#include "app/gui/talvero_app.h"
#include "app/ipc/services_status.h"
#include "app/ipc/talvero_bus.h"
#include "tools/common/args.h"

#include <gtk/gtk.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns a command line into at most one request and either hands it to the running window or
// becomes that window. main parses the options into an SRequest and checks that they fit together.
// Forward sends the request over the session bus, and its EForward result decides between exiting
// and going on. RunWindow is reached with no request, with the test hooks on, or when nothing owns
// the bus name; there the request waits in the options' pending function until the application
// runs it.
constexpr char kProgram[] = "talvero";
// How long a forwarded request waits for the window to answer (the bus
// may have to start it first).
constexpr int kForwardTimeoutMs = 60000;

// With none of the three kinds set, Any() is false and the start is a plain window start. index
// matters only beside lookup, and main sees to it that at most one kind is set.
struct SRequest {
  std::optional<std::string> lookup;
  int32_t index = talvero::ipc::kNoIndex;
  bool selection = false;
  std::vector<std::string> files;
  bool Any() const { return lookup || selection || !files.empty(); }
};

// A relative path is completed with this process's working directory, which the window receiving
// it need not share. Dots are resolved by text alone, whether or not the file exists: in /home,
// a/../b.tvd becomes /home/b.tvd.
std::string Absolute(const std::string& path) {
  gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  std::string out = absolute;
  g_free(absolute);
  return out;
}

// Tests lookup first, then selection, and takes files for whatever is left, so it expects a
// request whose Any() is true. The variant returned is floating: the bus call in Forward takes it
// over, and nobody else frees it.
GVariant* Arguments(const SRequest& request, const char** method) {
  if (request.lookup) {
    *method = talvero::ipc::kOpenMethod;
    return g_variant_new("(si)", request.lookup->c_str(), request.index);
  }
  if (request.selection) {
    *method = talvero::ipc::kTranslateSelectionMethod;
    return g_variant_new("()");
  }
  *method = talvero::ipc::kOpenFilesMethod;
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("as"));
  // The builder copies each string, so the temporary path may go at once; g_variant_new then uses
  // the builder up, which is why it is not cleared.
  for (const std::string& file : request.files) g_variant_builder_add(&paths, "s", Absolute(file).c_str());
  return g_variant_new("(as)", &paths);
}

enum class EForward { done, noInstance, failed };

// Sends the request to the running window (started by the bus through its
// service file when it has one).
EForward Forward(const SRequest& request) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::cerr << kProgram << ": no session bus: " << error->message << "\n";
    g_error_free(error);
    return EForward::failed;
  }
  const char* method = "";
  GVariant* arguments = Arguments(request, &method);
  // The flags leave automatic starting on. The call blocks until the window answers, so an exit
  // status of 0 means that it accepted the request.
  GVariant* reply = g_dbus_connection_call_sync(bus, talvero::ipc::kBusName, talvero::ipc::kObjectPath,
                                                talvero::ipc::kInterfaceName, method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return EForward::done;
  }
  // These two errors mean that no window is there and the bus knows no service to start. A timeout
  // or an error from the window itself counts as failed, so that no second window opens beside one
  // that is merely busy.
  const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  if (!absent) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    // Takes the GDBus prefix with the error's bus name off the message, leaving the text the
    // window sent.
    g_dbus_error_strip_remote_error(error);
    std::cerr << kProgram << ": the window refused " << method << ": " << error->message << "\n";
    g_free(remote);
  }
  g_error_free(error);
  return absent ? EForward::noInstance : EForward::failed;
}

int RunWindow(const SRequest& request, bool testHooks, const std::string& stampKey) {
  talvero::STalveroOptions options;
  options.testHooks = testHooks;
  options.stampKey = stampKey;
  if (request.Any()) {
    // The function keeps its own copy of the request and is run by the application later. A
    // refusal can then only be logged, as the exit status comes from the main loop.
    options.pending = [request](talvero::CTalveroApp& app) {
      std::optional<std::string> refused;
      if (request.lookup) refused = app.Open(*request.lookup, request.index);
      if (request.selection) app.TranslateSelection();
      if (!request.files.empty()) {
        std::vector<std::string> files;
        for (const std::string& file : request.files) files.push_back(Absolute(file));
        refused = app.OpenFiles(files);
      }
      if (refused) talvero::AppLog(*refused);
    };
  }
  // The application takes its bus name itself, once it serves its
  // interface (CTalveroApp::Start).
  GtkApplication* application = gtk_application_new(talvero::ipc::kBusName, G_APPLICATION_NON_UNIQUE);
  // Gives this file, compiled without the sanitizer's vptr check, the
  // program's copy of the shared-pointer release (see CMakeLists.txt).
  { const std::shared_ptr<int> releasedHere = std::make_shared<int>(0); }
  auto app = std::make_unique<talvero::CTalveroApp>(options);
  g_signal_connect(application, "startup", G_CALLBACK(+[](GApplication* self, gpointer data) {
                     static_cast<talvero::CTalveroApp*>(data)->Start(GTK_APPLICATION(self));
                   }), app.get());
  // The window is built at startup, so nothing is left to do here, but GApplication warns when
  // activate has no handler.
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer) {}), nullptr);
  // GApplication gets an argument list with the program name alone; it would otherwise try to
  // parse options that main has already dealt with.
  char* arguments[] = {const_cast<char*>(kProgram), nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, arguments);
  app.reset();
  g_object_unref(application);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SRequest request;
  bool selection = false, testHooks = false;
  // The parser writes a 64-bit number; its limits of -1 and INT32_MAX make the narrowing to
  // request.index below lossless.
  int64_t index = talvero::ipc::kNoIndex;
  std::string stampKey;
  ToolArgs::CParser args(kProgram,
                         "The translation application's window. Given a text, files or --selection, it hands them "
                         "to the window already running (started when none is) and exits.");
  args.Custom(
      "lookup", 0, "TEXT",
      [&request](const std::string& value) {
        request.lookup = value;
        return std::string();
      },
      "looks the text up in the running window and brings it to the front", "none");
  args.Integer("index", 0, "N", &index, -1, INT32_MAX,
               "with --lookup: the clicked character's position in code points; -1 looks the whole text up");
  args.Flag("selection", 0, &selection, "looks up the PRIMARY selection, without raising the window");
  args.Flag("test-hooks", 0, &testHooks,
            "serves the read-only test interface org.talvero.Talvero.Test on the session bus (for the window's "
            "tests only)");
  args.Text("stamp-key", 0, "KEYFILE", &stampKey, "the public key that checks the phonetic data, as hexadecimal text",
            "stamp_key.txt of the data places, else the built-in project key");
  args.Rest("FILE", &request.files, 0, "glossary files to install (after the window asks)");
  args.Epilog(
      "Without arguments the window starts; while one runs in the session, a second one ends at once.\n"
      "\n"
      "environment:\n"
      "  TVO_TALVERO_SHARED     the shared folder (glossaries and their registry);\n"
      "                         default /var/lib/talvero when it exists, else\n"
      "                         $XDG_DATA_HOME/talvero\n"
      "  TVO_TALVERO_RESOURCES  the application's resources; default: beside the\n"
      "                         program\n"
      "  XDG_CONFIG_HOME        the settings: talvero/org.talvero.Talvero.plist;\n"
      "                         --selection does nothing (exit status 0) while\n"
      "                         \"enabled_services_menu\" of talvero/services.plist\n"
      "                         is off (the \"services\" activation)\n"
      "  TVO_DATA_DIR           where the phonetic data (metaphone.dat) is looked for\n"
      "                         first\n"
      "\n"
      "exit status: 0 done, 1 the window could not be reached or refused the\n"
      "request (standard error says why), 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  request.selection = selection;
  if (index != talvero::ipc::kNoIndex && !request.lookup) return args.UsageError("--index goes with --lookup");
  request.index = static_cast<int32_t>(index);
  // Each kind given counts as one: --lookup together with a file makes 2 and is refused.
  if ((request.lookup ? 1 : 0) + (request.selection ? 1 : 0) + (request.files.empty() ? 0 : 1) > 1) {
    return args.UsageError("give one of --lookup, --selection or files");
  }
  if (request.selection) {
    // Switched off in the preferences: nothing is looked up, and that is
    // no failure.
    std::string why;
    // Asked before anything is sent, because forwarding could make the bus start a window just to
    // do nothing.
    if (!talvero::ipc::SelectionCommandAllowed(talvero::ipc::ServicesStatusFile(), talvero::ipc::ESelectionCommand::services,
                                               why)) {
      std::cerr << kProgram << ": nothing looked up: " << why << "\n";
      return ToolArgs::kExitOk;
    }
  }
  // With the test hooks on, the request is not forwarded: this process becomes the window itself
  // and carries the request out through pending.
  if (request.Any() && !testHooks) {
    switch (Forward(request)) {
      case EForward::done:
        return ToolArgs::kExitOk;
      case EForward::failed:
        return ToolArgs::kExitFailure;
      case EForward::noInstance:
        break;  // this start becomes the window
    }
  }
  return RunWindow(request, testHooks, stampKey);
}
