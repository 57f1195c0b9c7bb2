// Reading lines with the engine's text reader against std::getline, and
// writing small records through the buffered file writer against fwrite, on
// files of about 16 MB in the temporary folder.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

constexpr size_t kFileBytes = 16u << 20;

// The process id keeps concurrent runs apart and makes the path the same on each call within one
// run, which the cleanup at exit relies on to find the lines file again.
std::string TempPath(const char* name) {
  const char* base = getenv("TMPDIR");
  return std::string(base != nullptr ? base : "/tmp") + "/" + name + std::to_string(getpid());
}

// The file is written once, by whichever benchmark asks first. The stream is destroyed when the
// lambda returns, so the data is flushed and the file closed before a caller gets the path.
const std::string& LinesFile() {
  static const std::string path = [] {
    const std::string p = TempPath("tvo_lines_bench_");
    std::ofstream out(p, std::ios::binary);
    size_t written = 0;
    for (int i = 0; written < kFileBytes; ++i) {
      const std::string line = "entry " + std::to_string(i) + "\tsome definition text of a typical length here\n";
      out << line;
      // Lines grow with the number of digits in i (54 bytes for entry 0, 59 for entry 100000), so
      // the real length is summed. The last line may run past kFileBytes.
      written += line.size();
    }
    return p;
  }();
  return path;
}

void BM_ReadTextLine_TextFileReader(benchmark::State& state) {
  const std::string& path = LinesFile();
  for (auto _ : state) {
    TextFileReader reader(path.c_str(), nullptr);
    TVO::BaseString<char> line;
    size_t lines = 0;
    while (reader.ReadTextLine(line)) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ReadTextLine_TextFileReader)->Unit(benchmark::kMillisecond);

void BM_ReadTextLine_Memory(benchmark::State& state) {
  // The file is loaded before the timed loop, so this case measures line splitting without file
  // access.
  std::ifstream in(LinesFile(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string data = s.str();
  for (auto _ : state) {
    // The reader is used up by one pass, so each iteration needs a new one. It must be declared
    // before the read-ahead reader, which holds its address and is destroyed first.
    BufferReader reader(data.data(), static_cast<int>(data.size()));
    CReadAheadBReader buffered(&reader, false, 1 << 20);
    TVO::BaseString<char> line;
    size_t lines = 0;
    while (buffered.ReadTextLine(line)) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ReadTextLine_Memory)->Unit(benchmark::kMillisecond);

void BM_ReadTextLine_StdGetline(benchmark::State& state) {
  const std::string& path = LinesFile();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_ReadTextLine_StdGetline)->Unit(benchmark::kMillisecond);

constexpr int kRecord = 48;

void BM_Write_BufferedFileWriter(benchmark::State& state) {
  const std::string path = TempPath("tvo_writer_bench_");
  // Each byte becomes one wide character, which keeps the path intact as long as it is plain
  // ASCII.
  const WString wide(std::wstring(path.begin(), path.end()).c_str());
  const std::string record(kRecord, 'r');
  for (auto _ : state) {
    BufferedFileWriter writer(wide, 1 << 20);
    // 48 does not divide 16 MiB, so the loop makes 349,526 writes and ends 32 bytes past
    // kFileBytes.
    for (size_t n = 0; n < kFileBytes; n += kRecord) {
      writer.WriteBytes(record.data(), kRecord);
    }
    benchmark::DoNotOptimize(writer.Close());
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Write_BufferedFileWriter)->Unit(benchmark::kMillisecond);

void BM_Write_Fwrite(benchmark::State& state) {
  const std::string path = TempPath("tvo_fwrite_bench_");
  const std::string record(kRecord, 'r');
  for (auto _ : state) {
    // Mode "wb" truncates, so each iteration writes the file from the start and it does not grow.
    FILE* out = fopen(path.c_str(), "wb");
    for (size_t n = 0; n < kFileBytes; n += kRecord) {
      fwrite(record.data(), 1, kRecord, out);
    }
    // fclose hands the rest of the stdio buffer to the system, so it belongs inside the timed
    // loop.
    benchmark::DoNotOptimize(fclose(out));
  }
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Write_Fwrite)->Unit(benchmark::kMillisecond);

// The lines file goes when the benchmark ends.
struct SCleanup {
  // The path is built again instead of calling LinesFile(), which would create the file if no line
  // benchmark had run. In that case unlink merely fails.
  ~SCleanup() { unlink(TempPath("tvo_lines_bench_").c_str()); }
} g_cleanup;

}  // namespace
