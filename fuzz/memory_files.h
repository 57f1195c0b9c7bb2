#pragma once
// An in-memory file environment for the fuzz targets whose readers open
// files: made on first use and put in place for the whole run, so that an
// input is written to memory and no input touches the disk.
#include "platform/files/testing/file_environment_doubles.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline CMemoryFileEnvironment& FuzzMemoryFiles() {
  static CMemoryFileEnvironment* memory = [] {
    auto* environment = new CMemoryFileEnvironment();
    SetFileEnvironment(environment);
    return environment;
  }();
  return *memory;
}

// Makes the folder (one level) or removes the files in it, so that what an
// input writes out goes with the input and a long run does not fill memory.
inline void EmptyFuzzMemoryFolder(const std::string& folder) {
  CMemoryFileEnvironment& files = FuzzMemoryFiles();
  std::vector<std::string> names;
  if (files.ListFolder(folder, names) != 0) {
    if (files.MakeFolder(folder, 0755) != 0) std::abort();
    return;
  }
  for (const std::string& name : names) files.Remove(folder + "/" + name);
}

// Writes a file into a folder of the memory environment (made, or emptied,
// on the first call for that folder).
inline void WriteFuzzMemoryFile(const std::string& folder, const std::string& name, const uint8_t* data, size_t size) {
  static std::vector<std::string> prepared;
  if (std::find(prepared.begin(), prepared.end(), folder) == prepared.end()) {
    EmptyFuzzMemoryFolder(folder);
    prepared.push_back(folder);
  }
  std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(folder + "/" + name, "wb", 0644);
  if (!file || file->Write(data, size) != static_cast<int64_t>(size)) std::abort();
}
