// The compiler's scratch storage against plain write/read of the same bytes
// in the same folder: 1 GiB in 1 MiB transfers through the masked file
// series, and 1 GiB of 1 MiB records through the serial record store
// (written directly and through its writer thread, read back in chunks of
// a 1 MiB budget). Rates are reported per direction as counters, over all
// iterations.
#include "bench/common/smoke.h"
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
const int kTransfers = benchsmoke::SmokeOr(1024, 16);  // 1 GiB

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

// Seconds per direction, summed over the iterations.
struct STimes {
  double plainWrite = 0, plainRead = 0, write = 0, read = 0;
};

void Report(benchmark::State& state, const STimes& t) {
  const double bytes = static_cast<double>(kTransfer) * kTransfers * static_cast<double>(state.iterations());
  state.counters["plain_write_GBps"] = bytes / t.plainWrite / 1e9;
  state.counters["write_GBps"] = bytes / t.write / 1e9;
  state.counters["write_ratio"] = t.plainWrite / t.write;
  state.counters["plain_read_GBps"] = bytes / t.plainRead / 1e9;
  state.counters["read_GBps"] = bytes / t.read / 1e9;
  state.counters["read_ratio"] = t.plainRead / t.read;
}

// Plain write(2) and read(2) of the same bytes in the same folder.
double PlainWrite(benchmark::State& state, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int out = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  for (int i = 0; i < kTransfers; ++i) {
    if (write(out, Block().data(), kTransfer) != kTransfer) state.SkipWithError("write failed");
  }
  close(out);
  return Seconds(start);
}

double PlainRead(benchmark::State& state, const std::string& path, std::vector<unsigned char>& in) {
  const auto start = std::chrono::steady_clock::now();
  const int back = open(path.c_str(), O_RDONLY);
  for (int i = 0; i < kTransfers; ++i) {
    if (read(back, in.data(), kTransfer) != kTransfer) state.SkipWithError("read failed");
  }
  close(back);
  return Seconds(start);
}

// Each iteration writes the plain file and then the series, and reads them
// back in the same order, so that both meet the same machine.
void BM_MaskedFileSeriesBesidePlain(benchmark::State& state) {
  const std::string plain = Folder() + "plain.bin";
  std::vector<unsigned char> in(kTransfer);
  STimes t;
  for (auto _ : state) {
    CSizeLimitedFileSeries series(WideFolder(), L"bench", true);
    t.plainWrite += PlainWrite(state, plain);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      if (series.WriteBytes(Block().data(), kTransfer) != kTransfer) state.SkipWithError("write failed");
    }
    t.write += Seconds(start);
    t.plainRead += PlainRead(state, plain, in);
    series.SetPosition(0);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      if (series.ReadBytes(in.data(), kTransfer) != kTransfer) state.SkipWithError("read failed");
    }
    t.read += Seconds(start);
    unlink(plain.c_str());
  }
  Report(state, t);
}
BENCHMARK(BM_MaskedFileSeriesBesidePlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsmoke::SmokeOr(3, 1))
    ->UseRealTime();

void BM_SerialRecordsStorageBesidePlain(benchmark::State& state) {
  const bool threaded = state.range(0) != 0;
  const std::string plain = Folder() + "plain.bin";
  std::vector<unsigned char> in(kTransfer);
  STimes t;
  for (auto _ : state) {
    CSerialRecordsStorage storage(WideFolder(), L"bench", threaded);
    t.plainWrite += PlainWrite(state, plain);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
      storage.AddRecordDelayed(Block().data(), kTransfer);
    }
    storage.SetEndOfRecords();
    t.write += Seconds(start);
    t.plainRead += PlainRead(state, plain, in);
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
    t.read += Seconds(start);
    unlink(plain.c_str());
  }
  Report(state, t);
}
BENCHMARK(BM_SerialRecordsStorageBesidePlain)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("threaded")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsmoke::SmokeOr(3, 1))
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
