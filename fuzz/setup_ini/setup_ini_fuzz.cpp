// The launcher's ini file on arbitrary bytes: the section choice, the
// window's values and control lines, and the command of every control.
// A refusal always says why; nothing outside the data folder, and nothing
// but http and https addresses, is ever opened.
#include "fuzz/memory_files.h"
#include "platform/opener/testing/recording_launcher.h"
#include "setup/setup_commands.h"
#include "setup/setup_config.h"
#include "setup/setup_misc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryFileEnvironment& files = FuzzMemoryFiles();
  EmptyFuzzMemoryFolder("/setup");
  const std::string path = "/setup/setup.ini";
  auto file = files.Open(path, "wb", 0644);
  if (!file || file->Write(data, size) != static_cast<int64_t>(size) || file->Close() != 0) std::abort();

  using namespace LumentaSetup;
  ULMiniMac ini;
  platform::opener::CRecordingLauncher launcher;
  // A folder that does not exist on disk: every OPEN is refused.
  CSetupCommands commands(ini, path, "/nonexistent/setup-fuzz-data", launcher);
  for (const char* language : {"en", "ja", ""}) {
    std::string section;
    SSetupError error;
    if (!GetLanguageSection(ini, path, language, section, error)) {
      if (error.explanation.empty()) std::abort();
      continue;
    }
    SSetupWindowInfo info;
    if (!GetInfoAndCreateControls(ini, path, section, info, error)) {
      if (error.explanation.empty()) std::abort();
      continue;
    }
    if (info.controls.size() > kMaxControls || info.width < 1 || info.width > kMaxDialogSide) std::abort();
    for (const SetupControl& control : info.controls) {
      if (control.right < control.left || control.bottom < control.top) std::abort();
      const SCommandOutcome outcome = commands.MyLMCommand_CALLBACKPROC(control.clickId);
      if (outcome.alert && outcome.alert->explanation.empty()) std::abort();
    }
  }
  for (const auto& argv : launcher.started) {
    const std::string& what = argv.back();
    if (what.rfind("http://", 0) != 0 && what.rfind("https://", 0) != 0) std::abort();
  }
  // The hex reader alone on the same bytes.
  std::u16string units;
  std::string why;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (Hex2StringU(text, units, why) ? units.size() * 4 != size : why.empty()) std::abort();
  (void)GetString2Value(text);
  return 0;
}
