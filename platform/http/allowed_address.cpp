/*
 * Judges an address by its spelling alone, with no name lookup: lower-cased first, it passes as
 * https with at least one character after the scheme, or as http when its host is localhost, [::1]
 * or a dotted 127 address.
 */
#include "platform/http/http_client.h"

#include <cctype>

namespace platform {

bool AllowedServiceAddress(const std::string& url) {
  std::string lower;
  for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("https://", 0) == 0) return lower.size() > 8;
  if (lower.rfind("http://", 0) != 0) return false;
  const std::string rest = lower.substr(7);
  const size_t end = rest.find_first_of("/?#");
  std::string host = rest.substr(0, end);
  if (host.find('@') != std::string::npos) return false;  // no credentials in the address
  if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
  const size_t colon = host.find(':');
  if (colon != std::string::npos) host.resize(colon);
  if (host == "localhost") return true;
  // 127.0.0.0/8 written as four decimal parts.
  int parts = 0, digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0 && host.rfind("127.", 0) == 0;
}

}  // namespace platform
