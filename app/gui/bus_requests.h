#pragma once
// The checks of what other programs send over the session bus, before any
// of it reaches a lookup or an installation: Open's text and index, and
// OpenFiles' paths. Any program of the session can call, so nothing here
// trusts the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

// Nothing when Open may look the text up; else the error answered: text
// longer than the limit or not UTF-8, or an index outside -1..length
// (length in code points).
std::optional<std::string> CheckOpenRequest(const std::string& text, int32_t index);

// Nothing when every path is absolute and names a regular file (links
// followed); else the error answered, naming the first path refused. An
// empty list is refused too.
std::optional<std::string> CheckOpenFilesRequest(const std::vector<std::string>& paths);

}  // namespace talvero

#include "app/core/translator.h"
#include "app/gui/app_strings.h"
#include "app/gui/install_queue.h"
#include "platform/ui/alerts.h"

#include <functional>

namespace talvero {

// What the bus's methods do once their arguments are checked: a lookup in
// the window (raised for Open, not for a selection), or glossary files
// offered for installation after the user has said yes.
struct SBusCommandsSetup {
  CTranslator* translator = nullptr;
  CInstallQueue* queue = nullptr;
  platform::ui::IAlerts* alerts = nullptr;
  const CAppStrings* strings = nullptr;
  std::function<void()> raiseWindow;
};

class CBusCommands {
public:
  explicit CBusCommands(SBusCommandsSetup setup) : m_setup(std::move(setup)) {}
  // Nothing on success, else the error to answer (nothing was done).
  std::optional<std::string> Open(const std::string& text, int32_t index);
  std::optional<std::string> OpenFiles(const std::vector<std::string>& paths);
  // The selection's text, looked up without raising the window; blanks
  // and empty text do nothing.
  void TranslateSelection(const std::string& text);

private:
  SBusCommandsSetup m_setup;
};

}  // namespace talvero
