#include "app/gui/script_bridge.h"

#include "app/core/app_log.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace talvero {

using platform::CPlistValue;

namespace {

constexpr char kPageValuesKey[] = "Javascript";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr);
}

const SBridgeMethod* FindMethod(const std::string& name) {
  for (const SBridgeMethod& method : kBridgeMethods) {
    if (name == method.name) return &method;
  }
  return nullptr;
}

// The real path of a path, empty when it does not exist.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

std::optional<SBridgeMessage> DecodeBridgeMessage(const std::string& text, std::string& error) {
  if (text.size() > kBridgeMessageMaxBytes) {
    error = "message above " + std::to_string(kBridgeMessageMaxBytes) + " bytes";
    return std::nullopt;
  }
  SBridgeMessage message;
  bool haveId = false, haveMethod = false;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('&', at), text.size());
    const std::string field = text.substr(at, end - at);
    at = end + 1;
    const size_t equals = field.find('=');
    if (equals == std::string::npos) {
      error = "a field without \"=\"";
      return std::nullopt;
    }
    const std::string name = field.substr(0, equals);
    std::string value;
    if (!Unescaped(field.substr(equals + 1), value)) {
      error = "the field \"" + name + "\" is not percent-encoded UTF-8";
      return std::nullopt;
    }
    if (name == "id" && !haveId && !haveMethod) {
      if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoll(value) > INT32_MAX) {
        error = "a bad request number";
        return std::nullopt;
      }
      message.id = std::stoll(value);
      haveId = true;
    } else if (name == "m" && haveId && !haveMethod) {
      message.method = value;
      haveMethod = true;
    } else if (name == "a" && haveMethod) {
      if (value.size() > kBridgeArgumentMaxBytes) {
        error = "an argument above " + std::to_string(kBridgeArgumentMaxBytes) + " bytes";
        return std::nullopt;
      }
      message.arguments.push_back(std::move(value));
    } else {
      error = "an unexpected field \"" + name + "\"";
      return std::nullopt;
    }
  }
  const SBridgeMethod* method = haveMethod ? FindMethod(message.method) : nullptr;
  if (method == nullptr) {
    error = haveMethod ? "no method \"" + message.method + "\"" : "no method";
    return std::nullopt;
  }
  if (static_cast<int>(message.arguments.size()) != method->arguments) {
    error = message.method + " takes " + std::to_string(method->arguments) + " arguments";
    return std::nullopt;
  }
  return message;
}

std::string EncodeBridgeMessage(const SBridgeMessage& message) {
  auto escaped = [](const std::string& value) {
    gchar* text = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out = text;
    g_free(text);
    return out;
  };
  std::string text = "id=" + std::to_string(message.id) + "&m=" + escaped(message.method);
  for (const std::string& argument : message.arguments) text += "&a=" + escaped(argument);
  return text;
}

bool IsBundlePage(const std::string& committedAddress, const std::string& resourceFolder) {
  if (committedAddress.compare(0, 7, "file://") != 0) return false;
  // Without query or fragment; a host other than this machine is refused.
  const std::string address = committedAddress.substr(0, committedAddress.find_first_of("?#"));
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(address.c_str(), &host, nullptr);
  const bool thisMachine = host == nullptr || std::string(host) == "localhost";
  g_free(host);
  if (path == nullptr || !thisMachine) {
    g_free(path);
    return false;
  }
  const std::string page = RealPath(path);
  g_free(path);
  const std::string folder = RealPath(resourceFolder);
  if (page.empty() || folder.empty()) return false;
  return page.size() > folder.size() + 1 && page.compare(0, folder.size(), folder) == 0 && page[folder.size()] == '/';
}

CPageValues::CPageValues(platform::IDefaults& defaults) : m_defaults(defaults) {
  const CPlistValue* stored = m_defaults.Get(kPageValuesKey);
  if (stored == nullptr || !stored->IsDict()) return;
  for (const auto& [key, value] : stored->Entries()) {
    if (value.Kind() != CPlistValue::EKind::string || key.size() > kStoredKeyMaxBytes ||
        value.Text().size() > kStoredValueMaxBytes || m_values.size() == kStoredKeysMax) {
      continue;
    }
    m_values.emplace_back(key, value.Text());
  }
}

bool CPageValues::Set(const std::string& key, const std::string& value) {
  if (key.size() > kStoredKeyMaxBytes || value.size() > kStoredValueMaxBytes) {
    AppLog("A page's value for \"" + PageLogLine(key.substr(0, 64)).substr(4) + "\" was refused: above the size kept");
    return false;
  }
  auto found = std::find_if(m_values.begin(), m_values.end(), [&key](const auto& entry) { return entry.first == key; });
  if (found == m_values.end()) {
    if (m_values.size() >= kStoredKeysMax) {
      AppLog("A page's value was refused: pages keep " + std::to_string(kStoredKeysMax) + " values at most");
      return false;
    }
    m_values.emplace_back(key, value);
  } else {
    found->second = value;
  }
  CPlistValue stored = CPlistValue::Dict();
  for (const auto& [name, text] : m_values) stored.Set(name, CPlistValue::String(text));
  m_defaults.Set(kPageValuesKey, stored);
  m_defaults.Synchronize();
  return true;
}

std::optional<std::string> CPageValues::Get(const std::string& key) const {
  for (const auto& [name, value] : m_values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::vector<std::string> CPageValues::Flattened() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : m_values) {
    out.push_back(name);
    out.push_back(value);
  }
  return out;
}

std::string PageLogLine(const std::string& text) {
  std::string line = "JS: ";
  const char* end = text.data() + text.size();
  const char* at = text.data();
  while (at < end && line.size() < kLogLineMaxBytes) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
      ++at;
      continue;
    }
    const char* next = g_utf8_find_next_char(at, end);
    if (next == nullptr) next = end;
    if (!g_utf8_validate(at, next - at, nullptr)) {
      line += "\\x";
      line += "3f";
      at = next;
      continue;
    }
    if (line.size() + static_cast<size_t>(next - at) > kLogLineMaxBytes) break;
    line.append(at, next);
    at = next;
  }
  return line;
}

}  // namespace talvero
