/*
 * Converts wide paths to UTF-8 and opens files with them through the current file environment.
 */
#include "engine/services/signature/signature_file.h"

#include "platform/files/file_environment.h"
#include "platform/files/byte_order.h"

#include <cstdint>

namespace TVO {

// After a failure utf8 may hold part of the path, so look at the result first.
bool WidePathToUtf8(const wchar_t* path, std::string& utf8) {
  utf8.clear();
  if (path == nullptr) {
    return false;
  }
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (!AppendUtf8(utf8, static_cast<uint32_t>(*p))) {
      return false;
    }
  }
  return true;
}

SignatureFilePtr OpenSignatureFile(const wchar_t* path, const char* mode) {
  std::string utf8;
  // WidePathToUtf8 accepts an empty path, so it is refused here.
  if (mode == nullptr || !WidePathToUtf8(path, utf8) || utf8.empty()) {
    return nullptr;
  }
  return SignatureFilePtr(FileEnvironment().OpenStream(utf8, mode, 0666));
}

}  // namespace TVO
