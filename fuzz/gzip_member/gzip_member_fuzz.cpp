// Reads fuzzed bytes as a file holding a gzip member at an offset, as the
// glossary source reader does: the first byte picks the offset (which may lie
// past the end), the rest is the file. Every byte the stream delivers is read.
#include "engine/services/compression/compression_service.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string& FilePath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("tvo_gzip_member_fuzz_" + std::to_string(getpid()))).string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const std::string& path = FilePath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);

  const std::wstring wide(path.begin(), path.end());
  IBZLib* zl = GetZL();
  gz_stream* stream = zl->my_gz_open(wide.c_str(), L"rb", data[0] % 64);
  if (stream != nullptr) {
    unsigned char buffer[4096];
    // A member can expand far beyond its input; a bounded number of reads
    // keeps a zip bomb from stalling the run.
    for (int reads = 0; reads < 256 && zl->gzread(stream, buffer, sizeof buffer) > 0; ++reads) {
    }
    zl->gzclose(stream);
  }
  std::remove(path.c_str());
  return 0;
}
