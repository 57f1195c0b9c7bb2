// talvero-select: the selection lookup. Hosts TalveroMenu's objects as a
// contextual menu would: with the "contextual" activation on, it sends the
// PRIMARY selection (the text last selected in any application) to Talvero
// without an index. Meant to be bound to a key by the user.

#include "agents/menu/menu_plugin.h"
#include "agents/menu/primary_selection.h"
#include "agents/tap/front_end_client.h"
#include "app/ipc/services_status.h"
#include "platform/defaults/defaults.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace talvero::agents;
using namespace talvero::agents::menu;

constexpr const char* kHelp =
    "Usage: talvero-select [--help]\n"
    "\n"
    "Looks up the text selected last in any application (the X PRIMARY\n"
    "selection) in Talvero: sends it to org.talvero.Talvero on the session bus,\n"
    "which starts Talvero when it is not running. Bind it to a key of your\n"
    "desktop.\n"
    "\n"
    "Nothing is sent when the \"contextual\" activation is off in Talvero's\n"
    "preferences ($XDG_CONFIG_HOME/talvero/org.talvero.Talvero.plist, key\n"
    "\"Activations\"; and \"enabled_context_menu\" of\n"
    "$XDG_CONFIG_HOME/talvero/services.plist, when that file exists), or when\n"
    "the selection is not UTF-8 text or is longer than 64 KiB. The clipboard is\n"
    "never touched.\n"
    "\n"
    "Exit status: 0 when the text was sent or the lookup is off, 1 when there\n"
    "was nothing to send or Talvero did not answer, 2 for a bad argument.\n"
    "\n"
    "Options:\n"
    "  --help  show this text and exit\n";

// Bounds the wait for the selection's owner, which is another application and may never answer.
constexpr std::chrono::milliseconds kSelectionTimeout{3000};

void Log(const std::string& line) {
  std::fprintf(stderr, "talvero-select: %s\n", line.c_str());
}

// Connects at the first Send, so a run with nothing to send never opens a connection to the front
// end. A failed connection leaves the client null and sent false.
class CBusSender final : public ILookupSender {
public:
  bool Send(const SLookup& lookup, std::string& error) override {
    if (!m_client) {
      m_client = CFrontEndClient::Connect(error);
      if (!m_client) {
        return false;
      }
    }
    sent = m_client->Open(lookup, error);
    return sent;
  }
  // Read by main for the exit status, since PluginHandleSelection answers kPluginOk whether or not
  // the text went out.
  bool sent = false;

private:
  std::unique_ptr<CFrontEndClient> m_client;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    std::fprintf(stderr, "talvero-select: unknown argument \"%s\" (see --help)\n", argv[1]);
    return 2;
  }
  std::string why;
  // This gate is separate from the "contextual" activation that the handler reads. It comes first,
  // so a refusal ends the run before the selection is touched, and it exits with 0 because a
  // lookup that is switched off is not a failure.
  if (!talvero::ipc::SelectionCommandAllowed(talvero::ipc::ServicesStatusFile(),
                                             talvero::ipc::ESelectionCommand::contextual, why)) {
    Log("nothing sent: " + why);
    return 0;
  }
  CPrimarySelection selection(kSelectionTimeout);
  CBusSender sender;
  // Filled by position: selection, sender, preferences path, log. The instance refers to this
  // object and through it to the two above, so all three must live until the last release.
  SMenuServices services{&selection, &sender, platform::DefaultsFilePath(), Log};
  SetMenuServices(&services);

  // Despite its name, this holds a plug-in instance with one reference. The query below stores the
  // same pointer in instance and raises the count to 2.
  void* factory = PluginFactory(nullptr, kContextualMenuPluginType);
  void* instance = nullptr;
  if (!factory || PluginQueryInterface(factory, kContextualMenuInterface, &instance) != kPluginOk) {
    Log("the menu plug-in could not be made");
    return 1;
  }
  auto* plugin = static_cast<SMenuPlugin*>(instance);
  // Copied now, because the handler is gone by the time the exit status is computed.
  const bool off = plugin->handler->Disabled();
  SCommandList commands;
  plugin->table->examineContext(instance, nullptr, &commands);
  if (!commands.empty()) {
    plugin->table->handleSelection(instance, nullptr, commands.front().commandId);
  }
  plugin->table->postMenuCleanup(instance);
  // Takes the count from 2 to 1; the PluginRelease that follows takes it to 0 and frees the
  // object, so plugin must not be used after that.
  plugin->table->release(instance);
  PluginRelease(factory);
  SetMenuServices(nullptr);
  // Groups as (off || sent) ? 0 : 1, so a run that sent nothing still succeeds when the lookup was
  // off.
  return off || sender.sent ? 0 : 1;
}
