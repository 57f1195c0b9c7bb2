// The compiler's scratch storage against plain write/read of the same bytes
// in the same folder: 1 GiB in 1 MiB transfers through the masked file
// series, and 1 GiB of 1 MiB records through the serial record store
// (written directly and through its writer thread, read back in chunks of
// a 1 MiB budget). Rates are reported per direction as counters.
#include "engine/glossary/storage/masked_temporary_file.h"
#include "engine/glossary/storage/serial_records_storage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTransfer = 1 << 20;
constexpr int kTransfers = 1024;  // 1 GiB

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string f = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tvo_storage_bench_" +
                    std::to_string(getpid()) + "/";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  return folder;
}

TVO::BaseString<wchar_t> WideFolder() {
  const std::string& f = Folder();
  return TVO::BaseString<wchar_t>(std::wstring(f.begin(), f.end()).c_str());
}

const std::vector<unsigned char>& Block() {
  static const std::vector<unsigned char> block = [] {
    std::vector<unsigned char> b(kTransfer);
    uint32_t state = 7;
    for (auto& c : b) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<unsigned char>(state >> 24);
    }
    return b;
  }();
  return block;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(benchmark::State& state, double writeSeconds, double readSeconds) {
  const double bytes = static_cast<double>(kTransfer) * kTransfers;
  state.counters["write_GBps"] = bytes / writeSeconds / 1e9;
  state.counters["read_GBps"] = bytes / readSeconds / 1e9;
}

void BM_PlainWriteRead(benchmark::State& state) {
  const std::string path = Folder() + "plain.bin";
  std::vector<unsigned char> in(kTransfer);
  double writeSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int out = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    for (int i = 0; i < kTransfers; ++i) {
      if (write(out, Block().data(), kTransfer) != kTransfer) state.SkipWithError("write failed");
    }
    close(out);
    writeSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const int back = open(path.c_str(), O_RDONLY);
    for (int i = 0; i < kTransfers; ++i) {
      if (read(back, in.data(), kTransfer) != kTransfer) state.SkipWithError("read failed");
    }
    close(back);
    readSeconds = Seconds(start);
    unlink(path.c_str());
  }
  Report(state, writeSeconds, readSeconds);
}
BENCHMARK(BM_PlainWriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MaskedFileSeries(benchmark::State& state) {
  std::vector<unsigned char> in(kTransfer);
  double writeSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    CSizeLimitedFileSeries series(WideFolder(), L"bench", true);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      if (series.WriteBytes(Block().data(), kTransfer) != kTransfer) state.SkipWithError("write failed");
    }
    writeSeconds = Seconds(start);
    series.SetPosition(0);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      if (series.ReadBytes(in.data(), kTransfer) != kTransfer) state.SkipWithError("read failed");
    }
    readSeconds = Seconds(start);
  }
  Report(state, writeSeconds, readSeconds);
}
BENCHMARK(BM_MaskedFileSeries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SerialRecordsStorage(benchmark::State& state) {
  const bool threaded = state.range(0) != 0;
  double writeSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    CSerialRecordsStorage storage(WideFolder(), L"bench", threaded);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      storage.AddRecordDelayed(Block().data(), kTransfer);
    }
    storage.SetEndOfRecords();
    writeSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    CBufferPointer chunk;
    std::vector<uint32_t> offsets;
    for (int32_t first = 0; first < storage.GetTotalNumRecords();) {
      storage.GetRecords(first, kTransfer, chunk, offsets);
      if (offsets.empty()) {
        state.SkipWithError("read failed");
        break;
      }
      first += static_cast<int32_t>(offsets.size());
    }
    readSeconds = Seconds(start);
  }
  Report(state, writeSeconds, readSeconds);
}
BENCHMARK(BM_SerialRecordsStorage)->Arg(0)->Arg(1)->ArgName("threaded")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
