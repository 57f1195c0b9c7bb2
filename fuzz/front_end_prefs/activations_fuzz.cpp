// A fuzzed "Activations" setting, as the activations pane shows and edits
// it: every row's shortcut text is made, the setting brought up to date,
// and a capture run on each row; a refused capture changes nothing.
//
// Input: a property list (the defaults file) whose "Activations" the pane
// reads; the Services status file is written to a folder that cannot be
// made, so nothing reaches the disk.
#include "app/core/app_log.h"
#include "app/ipc/activation_codes.h"
#include "app/prefs/activation_prefs.h"
#include "platform/plist/plist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    talvero::SetAppLogSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  using namespace talvero::prefs;
  platform::CPlistValue root;
  std::string error;
  if (!platform::ParsePlist(std::string(reinterpret_cast<const char*>(data), size), root, error)) return 0;
  const platform::CPlistValue* activations = root.IsDict() ? root.Find(talvero::ipc::kActivationsKey) : nullptr;
  if (activations == nullptr) return 0;
  platform::CMemoryDefaults defaults;
  defaults.Set(talvero::ipc::kActivationsKey, *activations);
  int announced = 0;
  CActivationsModel model(SActivationsSetup{&defaults, "/proc/nonexistent/talvero/services.plist",
                                            [&announced](const std::string&) { ++announced; }, nullptr});
  for (size_t row = 0; row < model.RowCount(); ++row) {
    if (const platform::CPlistValue* entry = model.Row(row)) (void)DisplayStringForShortcut(*entry);
  }
  model.ReadServicesPreferences();
  model.UpdateDefault();
  for (size_t row = 0; row < model.RowCount(); ++row) {
    const platform::CPlistValue before = *defaults.Get(talvero::ipc::kActivationsKey);
    const int announcedBefore = announced;
    if (!model.BeginCapture(row)) continue;
    const SCapturedEvent event{row % 2 ? SCapturedEvent::EType::button : SCapturedEvent::EType::key,
                               static_cast<uint32_t>(row * 7), static_cast<int>(row), static_cast<uint32_t>(row * 31),
                               static_cast<int>(row % 5)};
    if (!model.ReceiveEvent(event) && (!(*defaults.Get(talvero::ipc::kActivationsKey) == before) || announced != announcedBefore)) {
      std::abort();
    }
  }
  return 0;
}
