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
