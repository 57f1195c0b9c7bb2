// The scanner core's two hot paths, each beside a reference in the same run:
// - LMWString::swprintf beside the C library's swprintf on the same
//   directives (integers, strings, floating point), in calls a second;
// - the queue's hand-off, from AddImage (QueueImage) on the pen client's
//   thread to the start of the recognition on the recognition thread,
//   beside a one-way eventfd wake between two threads (plain, and after a
//   copy of the same line); median and 99th percentile in microseconds
//   (counters median_us, p99_us). The hand-off and the wake after a copy
//   run in two settings: /0 back to back, where the scheduler places the
//   threads; /1 as a pen feeds lines, the waiting thread kept on another
//   CPU than the sender and asleep for a while before each line.
#include "bench/common/smoke.h"
#include "scanner/core/drv_man.h"
#include "scanner/lmwstring/lm_wstring.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void BM_LMWString_Integers(benchmark::State& state) {
  LMWCHAR out[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LMWString::swprintf(out, u"%d %5d %-8x %05u %ld|", i, -i, i * 7, i, 123456789L * i));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LMWString_Integers);

void BM_glibc_swprintf_Integers(benchmark::State& state) {
  wchar_t out[256];
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::swprintf(out, 256, L"%d %5d %-8x %05u %ld|", i, -i, i * 7, i, 123456789L * i));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_glibc_swprintf_Integers);

void BM_LMWString_Strings(benchmark::State& state) {
  LMWCHAR out[256];
  const LMWCHAR* word = u"recognition";
  const LMWCHAR* line = u"a line of printed text read by the pen";
  for (auto _ : state) benchmark::DoNotOptimize(LMWString::swprintf(out, u"%s [%20s] %-6.3s|%s", word, word, line, line));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LMWString_Strings);

void BM_glibc_swprintf_Strings(benchmark::State& state) {
  wchar_t out[256];
  const wchar_t* word = L"recognition";
  const wchar_t* line = L"a line of printed text read by the pen";
  for (auto _ : state) benchmark::DoNotOptimize(std::swprintf(out, 256, L"%ls [%20ls] %-6.3ls|%ls", word, word, line, line));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_glibc_swprintf_Strings);

void BM_LMWString_Floats(benchmark::State& state) {
  LMWCHAR out[256];
  double v = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LMWString::swprintf(out, u"%f %e %g %.3f", v, v, v, -v));
    v += 0.25;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LMWString_Floats);

void BM_glibc_swprintf_Floats(benchmark::State& state) {
  wchar_t out[256];
  double v = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::swprintf(out, 256, L"%f %e %g %.3f", v, v, v, -v));
    v += 0.25;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_glibc_swprintf_Floats);

// The setting of a latency benchmark (its argument).
struct SSetting {
  bool apart = false;
  std::chrono::microseconds gap{0};
};

SSetting SettingOf(const benchmark::State& state) {
  if (state.range(0) == 0) return {};
  return {true, std::chrono::microseconds(200)};
}

// Keeps the threads the caller starts while it lives on one CPU and the
// caller on another (when apart and the process may use two); the caller's
// CPUs come back when it goes.
class CApart {
public:
  explicit CApart(bool apart) {
    m_saved = sched_getaffinity(0, sizeof m_allowed, &m_allowed) == 0;
    if (!apart || !m_saved || CPU_COUNT(&m_allowed) < 2) return;
    const int here = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &m_allowed)) continue;
      if (cpu == here)
        m_sender = cpu;
      else if (m_waiter < 0)
        m_waiter = cpu;
    }
    if (m_sender < 0 || m_waiter < 0) return;
    Pin(m_waiter);  // the threads started now inherit this
  }
  // Call once the waiting threads have started.
  void Started() {
    if (m_sender >= 0 && m_waiter >= 0) Pin(m_sender);
  }
  ~CApart() {
    if (m_saved) sched_setaffinity(0, sizeof m_allowed, &m_allowed);
  }
  CApart(const CApart&) = delete;
  CApart& operator=(const CApart&) = delete;

private:
  static void Pin(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  cpu_set_t m_allowed{};
  bool m_saved = false;
  int m_sender = -1, m_waiter = -1;
};

void ReportLatencies(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["samples"] = static_cast<double>(us.size());
}

// Marks the time the recognition thread starts each line; the benchmark
// waits (blocked, as the eventfd reference does) until the line's result
// has been delivered.
class CStampingRecognizer : public Lumenta::IRecognizer, public Lumenta::IResultSink {
public:
  int32_t Recognize(const uint8_t*, int32_t, const Lumenta::CConfigData&, Lumenta::SRecogResult&) override {
    started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    return 0;
  }
  void Deliver(const Lumenta::SRecogResult&) override {
    const uint64_t one = 1;
    if (write(delivered, &one, sizeof one) != sizeof one) std::abort();
  }
  bool WaitDelivered() {
    uint64_t v = 0;
    return read(delivered, &v, sizeof v) == sizeof v;
  }
  std::atomic<int64_t> started{0};
  int delivered = eventfd(0, 0);
};

void BM_QueueHandOff(benchmark::State& state) {
  char folder[] = "/tmp/scanner_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const SSetting setting = SettingOf(state);
  CStampingRecognizer recognizer;
  std::vector<double> us;
  {
    CApart apart(setting.apart);
    Lumenta::SDrvManOptions options;
    options.config.folder = folder;
    options.config.getenv = [](const char*) -> const char* { return nullptr; };
    options.recognizer = &recognizer;
    options.results = &recognizer;
    Lumenta::CDrvMan man(options);
    apart.Started();
    std::vector<uint8_t> line(64 * 1024, 0x55);
    for (auto _ : state) {
      if (setting.gap.count()) {
        state.PauseTiming();
        std::this_thread::sleep_for(setting.gap);
        state.ResumeTiming();
      }
      recognizer.started.store(0);
      const int64_t before = Clock::now().time_since_epoch().count();
      if (!man.QueueImage(line.data(), static_cast<int32_t>(line.size()), 64, 1024)) {
        state.SkipWithError("queue full");
        break;
      }
      if (!recognizer.WaitDelivered()) {
        state.SkipWithError("eventfd");
        break;
      }
      us.push_back(static_cast<double>(recognizer.started.load(std::memory_order_acquire) - before) / 1000.0);
    }
  }
  std::string cleanup = std::string("rm -rf ") + folder;
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
  close(recognizer.delivered);
  ReportLatencies(state, us);
}
BENCHMARK(BM_QueueHandOff)->Arg(0)->Arg(1)->Iterations(benchsmoke::SmokeOr(2000, 5))->UseRealTime();

// One-way wakes through an eventfd, the partner answering through another.
// With copy set, the waker first copies a line of the hand-off's size, as
// AddImage does, so that the partner has been asleep as long as the
// recognition thread has between two lines.
void EventfdWakes(benchmark::State& state, bool copy, SSetting setting) {
  const int ping = eventfd(0, 0), pong = eventfd(0, 0);
  std::atomic<int64_t> woke{0};
  CApart apart(setting.apart);
  std::thread partner([&] {
    uint64_t v = 0;
    for (;;) {
      if (read(ping, &v, sizeof v) != sizeof v) break;
      woke.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      if (v > 1) break;  // the end
      const uint64_t one = 1;
      if (write(pong, &one, sizeof one) != sizeof one) break;
    }
  });
  apart.Started();
  std::vector<uint8_t> line(64 * 1024, 0x55), ring(64 * 1024);
  std::vector<double> us;
  for (auto _ : state) {
    if (setting.gap.count()) {
      state.PauseTiming();
      std::this_thread::sleep_for(setting.gap);
      state.ResumeTiming();
    }
    const int64_t before = Clock::now().time_since_epoch().count();
    if (copy) {
      std::memcpy(ring.data(), line.data(), line.size());
      benchmark::ClobberMemory();
    }
    const uint64_t one = 1;
    if (write(ping, &one, sizeof one) != sizeof one) break;
    uint64_t v = 0;
    if (read(pong, &v, sizeof v) != sizeof v) break;
    us.push_back(static_cast<double>(woke.load(std::memory_order_acquire) - before) / 1000.0);
  }
  const uint64_t end = 2;
  if (write(ping, &end, sizeof end) != sizeof end) std::abort();
  partner.join();
  close(ping);
  close(pong);
  ReportLatencies(state, us);
}

void BM_EventfdPingPong(benchmark::State& state) { EventfdWakes(state, false, {}); }
BENCHMARK(BM_EventfdPingPong)->Iterations(benchsmoke::SmokeOr(2000, 5))->UseRealTime();

void BM_EventfdAfterLineCopy(benchmark::State& state) { EventfdWakes(state, true, SettingOf(state)); }
BENCHMARK(BM_EventfdAfterLineCopy)->Arg(0)->Arg(1)->Iterations(benchsmoke::SmokeOr(2000, 5))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
