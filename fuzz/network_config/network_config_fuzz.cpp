// Reads the input as a file server configuration for the machine "fuzzhost",
// then places a fixed set of files on whatever servers it names and asks
// for every file's server. The file is written to memory.
#include "engine/services/network/network_files_distribution.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.cfg", "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) return 0;
  }

  CNetworkFilesDistribution distribution;
  distribution.SetClientHostName("fuzzhost");
  distribution.ReadFileNetworkConfigurationFile(L"/fuzz.cfg");
  static int keys[6];
  const long long sizes[6] = {0, 1, 1LL << 40, INT64_MAX, -5, 1};
  for (int i = 0; i < 6; ++i) {
    distribution.RegisterFileForDistribution(&keys[i], sizes[i]);
  }
  distribution.UpdateNetworkFilesDistribution();
  const int servers = static_cast<int>(distribution.GetServers().size());
  for (int i = 0; i < 6; ++i) {
    const int index = distribution.GetServerIndexForFile(&keys[i]);
    if (index < -1 || index >= servers || (servers > 0 && index < 0)) __builtin_trap();
  }
  distribution.UnregisterFileForDistribution(&keys[2]);
  if (distribution.GetServerIndexForFile(&keys[2]) != -1) __builtin_trap();
  return 0;
}
