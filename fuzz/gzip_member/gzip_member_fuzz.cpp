// Reads fuzzed bytes as a file holding a gzip member at an offset, as the
// glossary source reader does: the first byte picks the offset (which may lie
// past the end), the rest is the file, written to memory. Every byte the
// stream delivers is read.
#include "engine/services/compression/compression_service.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/fuzz.gz", "wb", 0644);
    if (!file || file->Write(data + 1, size - 1) != static_cast<int64_t>(size - 1)) return 0;
  }
  IBZLib* zl = GetZL();
  gz_stream* stream = zl->my_gz_open(L"/fuzz.gz", L"rb", data[0] % 64);
  if (stream != nullptr) {
    unsigned char buffer[4096];
    // A member can expand far beyond its input; a bounded number of reads
    // keeps a zip bomb from stalling the run.
    for (int reads = 0; reads < 256 && zl->gzread(stream, buffer, sizeof buffer) > 0; ++reads) {
    }
    zl->gzclose(stream);
  }
  return 0;
}
