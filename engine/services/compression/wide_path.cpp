/*
 * Encodes a wide path one character at a time; a null or unencodable path returns false with the
 * output emptied, so no partial path is left.
 */
#include "engine/services/compression/wide_path.h"

#include "engine/foundation/strings/utf8_codec.h"

bool WidePathToUtf8(const wchar_t* path, std::string& out) {
  out.clear();
  if (path == nullptr) {
    return false;
  }
  for (const wchar_t* p = path; *p != 0; ++p) {
    unsigned char bytes[4];
    const int n = int2utf8(static_cast<uint32_t>(*p), bytes);
    if (n == 0) {
      out.clear();
      return false;
    }
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return true;
}
