// Reads the input as a file server configuration for the machine "fuzzhost",
// then places a fixed set of files on whatever servers it names and asks
// for every file's server.
#include "engine/services/network/network_files_distribution.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const std::string path = "/tmp/network_config_fuzz_" + std::to_string(getpid()) + ".cfg";
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  fwrite(data, 1, size, file);
  fclose(file);

  CNetworkFilesDistribution distribution;
  distribution.SetClientHostName("fuzzhost");
  distribution.ReadFileNetworkConfigurationFile(std::wstring(path.begin(), path.end()).c_str());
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
  unlink(path.c_str());
  return 0;
}
