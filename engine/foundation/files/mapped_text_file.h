#pragma once
// Reading a whole small file of outside text at once, through the file
// environment, for readers that take it line by line.

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"

#include <memory>
#include <string>

// Calls read(bytes, length) with the whole file; false, without calling it,
// when the file cannot be read (missing, a folder, not permitted).
template <class Read>
bool ReadMappedTextFile(const TVO::BaseString<wchar_t>& path, Read&& read) {
  std::string narrow;
  std::unique_ptr<IFileMap> map;
  if (!NarrowFilePath(path, narrow) || FileEnvironment().MapFile(narrow, map, true) != 0 || map == nullptr) {
    return false;
  }
  read(reinterpret_cast<const char*>(map->Data()), map->Size());
  return true;
}
