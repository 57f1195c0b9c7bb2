#pragma once
// Test support: sweeps a producer of one file with every kind of write
// fault, armed at the first call, then the second, and so on until the
// producer gets through. After each run the caller checks that the file at
// the path is the old one whole or the new one whole, and that nothing else
// was left in its folder.

#include "platform/files/atomic_file.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct SWriteFault {
  const char* name;
  std::function<void(CFaultyFileEnvironment&, int)> arm;
};

// The nth write failing, a short nth write followed by a full disk, the nth
// sync (file or folder) failing, the nth rename failing.
inline const std::vector<SWriteFault>& WriteFaults() {
  static const std::vector<SWriteFault> faults = {
      {"the nth write fails", [](CFaultyFileEnvironment& f, int n) { f.FailWrite(n); }},
      {"the nth write is short, the next finds the disk full",
       [](CFaultyFileEnvironment& f, int n) { f.ShortWrite(n); f.FailWrite(n + 1, ENOSPC); }},
      {"the nth sync fails", [](CFaultyFileEnvironment& f, int n) { f.FailSync(n); }},
      {"the nth rename fails", [](CFaultyFileEnvironment& f, int n) { f.FailRename(n); }},
  };
  return faults;
}

// The whole file at path, or "<missing>".
inline std::string WholeFile(IFileEnvironment& env, const std::string& path) {
  std::unique_ptr<IFileMap> map;
  if (env.MapFile(path, map) != 0) {
    return "<missing>";
  }
  return std::string(reinterpret_cast<const char*>(map->Data()), map->Size());
}

// For each fault and n = 1, 2 ... (at most limit): a memory environment
// whose folder of path holds only path with "old" in it, the fault armed,
// then produce(error). A failure must name path in its error and leave the
// old file, unless only the folder sync after the rename failed; a success,
// or that late failure, is handed to checkNew with the environment. A
// success is handed to checkNew again after a simulated crash: what the
// producer made must have been synced, its name with its folder. Every
// fault must fail at least once and be got through in the end.
inline void SweepWriteFaults(const std::string& path, int limit, const std::function<bool(std::string&)>& produce,
                             const std::function<void(CMemoryFileEnvironment&)>& checkNew) {
  for (const SWriteFault& fault : WriteFaults()) {
    bool written = false;
    int failures = 0;
    for (int n = 1; n <= limit && !written; ++n) {
      SCOPED_TRACE(std::string(fault.name) + ", n = " + std::to_string(n));
      CMemoryFileEnvironment memory;
      CFaultyFileEnvironment faulty(memory);
      CScopedFileEnvironment scope(faulty);
      ASSERT_TRUE(ReplaceFileAtomically(path, "old", 3));
      memory.SyncEverything();
      fault.arm(faulty, n);
      std::string error;
      written = produce(error);
      faulty.Reset();
      std::vector<std::string> names;
      memory.ListFolder(FolderOfPath(path), names);
      EXPECT_EQ(names, std::vector<std::string>{path.substr(path.rfind('/') + 1)});
      if (!written) {
        ++failures;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // Only a failed sync of the folder comes after the new file is in
        // place; anything earlier keeps the old one.
        if (error.find("Cannot sync the folder") == std::string::npos) {
          EXPECT_TRUE(WholeFile(memory, path) == "old") << error;
          continue;
        }
      }
      checkNew(memory);
      if (written) {
        memory.SimulateCrash();
        SCOPED_TRACE("after a crash");
        checkNew(memory);
      }
    }
    EXPECT_TRUE(written) << fault.name;
    EXPECT_GE(failures, 1) << fault.name;
  }
}
