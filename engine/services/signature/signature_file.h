#pragma once

#include <cstdio>
#include <memory>
#include <string>

// File access of the signature service. Files are opened through the file
// layer's current environment (engine/foundation/files), so that the service
// reads and stamps the same files as the rest of the engine, in-memory and
// fault-injecting environments included.
namespace TVO {

struct SFileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};
using SignatureFilePtr = std::unique_ptr<std::FILE, SFileCloser>;

// A wide path as the UTF-8 bytes the file system takes; false when a
// character is not a Unicode scalar value (the path would change).
bool WidePathToUtf8(const wchar_t* path, std::string& utf8);

// Opens a file by wide path with an fopen mode through the current file
// environment; null when the path does not convert or the file does not
// open. Streams of environments without descriptors have fileno -1.
SignatureFilePtr OpenSignatureFile(const wchar_t* path, const char* mode);

}  // namespace TVO
