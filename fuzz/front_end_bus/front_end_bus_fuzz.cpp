// Fuzzed arguments of the window's bus methods, handled as the window
// handles them with the page in memory: Open with a text and an index,
// OpenFiles with paths, a selection's text. Whatever arrives, a refused
// call changes nothing, nothing is installed without the scripted "yes",
// and the search field never holds more than the text sent.
//
// Input: one byte choosing the method, four bytes of index (Open), then the
// text; for OpenFiles the text is split at NUL bytes into paths.
#include "app/core/app_log.h"
#include "app/gui/bus_requests.h"
#include "platform/defaults/defaults.h"
#include "platform/runloop/run_loop.h"
#include "platform/webview/web_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

class CBusFuzzResources : public talvero::IResources {
public:
  bool Text(const std::string& name, const std::string& type, std::string& text) const override {
    if (name + "." + type != "ResultTemplate.html") return false;
    text = "<body> <div id=\"results\"></div></body>";
    return true;
  }
  std::string Folder() const override { return "/res"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    talvero::SetAppLogSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 5) return 0;
  const uint8_t method = data[0] % 3;
  const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                                             static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24);
  const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  platform::CFakeWebView view;
  platform::CMemoryDefaults defaults;
  CBusFuzzResources resources;
  talvero::CGlossaryRegistry registry("/nonexistent-talvero-fuzz");
  platform::ui::CScriptedAlerts alerts({1});  // "no": never install
  talvero::CAppStrings strings;
  int installs = 0;
  talvero::CInstallQueue queue;
  talvero::SInstallSetup install;
  install.mainLoop = loop.get();
  install.alerts = &alerts;
  install.strings = &strings;
  install.install = [&installs](const std::string&, int*) {
    ++installs;
    return true;
  };
  queue.SetUp(install);
  talvero::STranslatorSetup setup;
  setup.server = []() -> talvero::CServer* { return nullptr; };
  setup.registry = &registry;
  setup.defaults = &defaults;
  setup.resources = &resources;
  setup.view = &view;
  setup.loop = loop.get();
  std::shared_ptr<talvero::CTranslator> translator = talvero::CTranslator::Make(setup);
  talvero::CBusCommands commands({translator.get(), &queue, &alerts, &strings, nullptr});
  switch (method) {
    case 0: {
      const bool refused = commands.Open(text, index).has_value();
      if (refused && !translator->FieldText().empty()) std::abort();
      break;
    }
    case 1: {
      std::vector<std::string> paths;
      size_t start = 0;
      for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == '\0') {
          paths.push_back(text.substr(start, at - start));
          start = at + 1;
        }
      }
      commands.OpenFiles(paths);
      break;
    }
    default:
      commands.TranslateSelection(text);
      break;
  }
  for (int turn = 0; turn < 100 && loop->MillisToNextWork() >= 0; ++turn) loop->RunOnce(10);
  if (installs != 0) std::abort();
  if (translator->FieldText().size() > text.size()) std::abort();
  return 0;
}
