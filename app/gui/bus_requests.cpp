#include "app/gui/bus_requests.h"

#include "app/ipc/talvero_bus.h"
#include "platform/files/file_environment.h"

namespace talvero {
namespace {

// The code points of UTF-8 text, or nothing when it is not well formed
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<int64_t> CodePoints(const std::string& text) {
  int64_t count = 0;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
      return std::nullopt;
    }
    at += length;
    ++count;
  }
  return count;
}

}  // namespace

std::optional<std::string> CheckOpenRequest(const std::string& text, int32_t index) {
  if (text.size() > ipc::kMaxOpenTextBytes) {
    return "The text is longer than " + std::to_string(ipc::kMaxOpenTextBytes) + " bytes";
  }
  const std::optional<int64_t> length = CodePoints(text);
  if (!length) return std::string("The text is not UTF-8");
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
  m_setup.alerts->Alert(alert, [queue, paths](int32_t button) {
    if (button == 0) queue->InstallGlossaries(paths);
  });
  return std::nullopt;
}

void CBusCommands::TranslateSelection(const std::string& text) {
  if (text.size() > ipc::kMaxOpenTextBytes || !CodePoints(text)) return;
  m_setup.translator->TranslateText(text, std::nullopt);
}

}  // namespace talvero
