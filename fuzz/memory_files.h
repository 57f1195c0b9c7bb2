#pragma once
// An in-memory file environment for the fuzz targets whose readers open
// files: made on first use and put in place for the whole run, so that an
// input is written to memory and no input touches the disk.
#include "engine/foundation/files/file_environment.h"

inline CMemoryFileEnvironment& FuzzMemoryFiles() {
  static CMemoryFileEnvironment* memory = [] {
    auto* environment = new CMemoryFileEnvironment();
    SetFileEnvironment(environment);
    return environment;
  }();
  return *memory;
}
