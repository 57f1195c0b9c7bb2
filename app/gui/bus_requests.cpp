/*
 * Checks requests that arrive over the session bus and then carries them out. Open and OpenFiles
 * run their check first and return its error text before the window is raised or the user asked,
 * so a refused call has no visible effect. Accepted text goes to the translator, and accepted
 * paths go to the install queue once the user agrees.
 */
#include "app/gui/bus_requests.h"

#include "app/ipc/talvero_bus.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "platform/files/file_environment.h"

namespace talvero {
namespace {

// The code points of UTF-8 text, or nothing when it is not well formed
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<int64_t> CodePoints(const std::string& text) {
  std::wstring wide;
  if (!Utf8ToWideText(text, wide)) return std::nullopt;
  // One wide character is one code point only where wchar_t has 32 bits, as on Linux.
  return static_cast<int64_t>(wide.size());
}

}  // namespace

std::optional<std::string> CheckOpenRequest(const std::string& text, int32_t index) {
  // The size is tested first so that overlong text is never decoded.
  if (text.size() > ipc::kMaxOpenTextBytes) {
    return "The text is longer than " + std::to_string(ipc::kMaxOpenTextBytes) + " bytes";
  }
  const std::optional<int64_t> length = CodePoints(text);
  if (!length) return std::string("The text is not UTF-8");
  // An index equal to the length is accepted: "abc" allows -1 to 3.
  if (index < ipc::kNoIndex || index > *length) {
    return "The index " + std::to_string(index) + " is outside -1.." + std::to_string(*length);
  }
  return std::nullopt;
}

std::optional<std::string> CheckOpenFilesRequest(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::string("No file given");
  for (const std::string& path : paths) {
    if (path.empty() || path[0] != '/') return "Not an absolute path: \"" + path + "\"";
    SFileInfo info;
    if (FileEnvironment().Stat(path, info) != 0 || !info.isRegular) return "Not a regular file: \"" + path + "\"";
  }
  return std::nullopt;
}

}  // namespace talvero

namespace talvero {

std::optional<std::string> CBusCommands::Open(const std::string& text, int32_t index) {
  if (std::optional<std::string> error = CheckOpenRequest(text, index)) return error;
  if (m_setup.raiseWindow) m_setup.raiseWindow();
  m_setup.translator->TranslateText(text, index == ipc::kNoIndex ? std::nullopt : std::optional<int>(index));
  return std::nullopt;
}

std::optional<std::string> CBusCommands::OpenFiles(const std::vector<std::string>& paths) {
  if (std::optional<std::string> error = CheckOpenFilesRequest(paths)) return error;
  const CAppStrings& strings = *m_setup.strings;
  platform::ui::SAlert alert;
  const bool one = paths.size() == 1;
  alert.message = one ? strings.Text("install dictionary")
                      : strings.Format("install dictionaries", {std::to_string(paths.size())});
  alert.detail = strings.Text(one ? "install dictionary text" : "install dictionaries text");
  alert.buttons = {strings.Text("install dictionary yes"), strings.Text("install dictionary no")};
  if (m_setup.raiseWindow) m_setup.raiseWindow();
  CInstallQueue* queue = m_setup.queue;
  // The queue and the paths are captured by value, so the answer may come after this call has
  // returned. Button 0 is the "yes" text, listed first above.
  m_setup.alerts->Alert(alert, [queue, paths](int32_t button) {
    if (button == 0) queue->InstallGlossaries(paths);
  });
  return std::nullopt;
}

void CBusCommands::TranslateSelection(const std::string& text) {
  // There is no error to return here, so unsuitable text is dropped silently.
  if (text.size() > ipc::kMaxOpenTextBytes || !CodePoints(text)) return;
  m_setup.translator->TranslateText(text, std::nullopt);
}

}  // namespace talvero
