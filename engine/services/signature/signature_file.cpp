#include "engine/services/signature/signature_file.h"

#include <cstdint>

namespace TVO {

bool WidePathToUtf8(const wchar_t* path, std::string& utf8) {
  utf8.clear();
  if (path == nullptr) {
    return false;
  }
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        return false;
      }
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

SignatureFilePtr OpenSignatureFile(const wchar_t* path, const char* mode) {
  std::string utf8;
  if (mode == nullptr || !WidePathToUtf8(path, utf8) || utf8.empty()) {
    return nullptr;
  }
  return SignatureFilePtr(std::fopen(utf8.c_str(), mode));
}

}  // namespace TVO
