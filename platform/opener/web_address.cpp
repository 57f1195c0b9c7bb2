#include "platform/opener/web_address.h"

#include <cctype>

namespace platform::opener {
namespace {

// The prefix must be in lower case, because only the text is lowered.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsSchemeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '+' || c == '-' || c == '.';
}

// The scheme the address starts with ("mailto" of "mailto:x"), or empty
// when it has none. "host:8080/..." has a port, not a scheme.
std::string_view SchemeOf(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(address[0]))) return {};
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(address[i])) return {};
  }
  // In "localhost:8080/x" the digit after the colon marks a port, so no scheme is reported;
  // "file:/etc" has none there and yields "file".
  const bool followedByPort = colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1]));
  if (followedByPort && address.compare(colon + 1, 2, "//") != 0) return {};
  return address.substr(0, colon);
}

}  // namespace

bool IsHttpAddress(std::string_view address) {
  for (std::string_view prefix : {std::string_view("http://"), std::string_view("https://")}) {
    if (StartsWithNoCase(address, prefix) && address.size() > prefix.size()) return true;
  }
  return false;
}

bool NormaliseWebAddress(std::string_view address, std::string& out, std::string& error) {
  // Cleared before address is read, so address must not view the storage of out.
  out.clear();
  if (address.empty()) {
    error = "the web address is empty";
    return false;
  }
  // A NUL would end the argument early once it is passed as a C string.
  if (address.find('\0') != std::string_view::npos) {
    error = "the web address holds a NUL character";
    return false;
  }
  if (address[0] == '-') {
    error = "a web address cannot start with \"-\"";
    return false;
  }
  if (IsHttpAddress(address)) {
    out.assign(address);
    return true;
  }
  const std::string_view scheme = SchemeOf(address);
  if (!scheme.empty() || address.find("://") != std::string_view::npos) {
    error = "only http and https addresses are opened, not \"" + std::string(address) + "\"";
    return false;
  }
  out = "http://";
  out.append(address);
  return true;
}

}  // namespace platform::opener
