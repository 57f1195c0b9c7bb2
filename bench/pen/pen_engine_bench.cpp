// The pen framework end to end: an unpaced simulated pen sends passes over a
// rendered line through the C interface, and the frames that reach the image
// callback per second are set beside the pen's own 67 a second (target: 50
// times or more). And the latency of one message through the API port (post,
// handler on the other thread's run loop, reply) beside a raw eventfd
// ping-pong between two threads, in the same run.

#include "bench/common/smoke.h"
#include "pen/stylo_core.h"
#include "platform/msgport/message_port.h"
#include "platform/runloop/run_loop.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/penstream/pen_pass.h"

#include <benchmark/benchmark.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Used both for the passes written to the stream and for the images awaited in each iteration, so
// the wait ends only if the passes yield at least this many callbacks.
constexpr int kPasses = 10;
constexpr double kPenFramesPerSecond = 67;

struct SStream {
  std::string path;
  size_t frames = 0;
};

// Writes all passes through one writer into a single temporary file, once a process. The process
// id in the file name keeps simultaneous runs apart.
const SStream& Stream() {
  static const SStream stream = [] {
    SStream s;
    linerender::CLineRenderer renderer;
    linerender::SRenderOptions render;
    render.pixelSize = 40;
    render.resolution = 400;
    linerender::SLineImage page;
    std::string error;
    if (!renderer.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &error) ||
        !renderer.Render(U"The quick brown fox jumps over the lazy dog, 0123456789.", render, &page, &error)) {
      std::fprintf(stderr, "cannot render the page: %s\n", error.c_str());
      std::exit(1);
    }
    penstream::CPenStreamWriter writer;
    for (int i = 0; i < kPasses; ++i) {
      penstream::SPassOptions pass;
      // Seeds 1 to 10 give each pass its own seed, while the page and the other options stay the
      // same.
      pass.seed = static_cast<uint32_t>(i + 1);
      std::vector<penstream::SFrameTruth> truth;
      if (!penstream::WritePass(page, pass, &writer, &truth, nullptr, &error)) std::exit(1);
      s.frames += truth.size();
    }
    s.path = (std::filesystem::temp_directory_path() / ("tvo-pen-engine-bench-" + std::to_string(getpid()) + ".stream")).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(s.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(writer.Bytes().data()), static_cast<std::streamsize>(writer.Bytes().size()));
    return s;
  }();
  return stream;
}

int gImages = 0;
// Counts every callback whatever its status, and gives the image back through DestroyScanImage, as
// the callback owns it.
void OnImage(ScanImage* image, uint32_t, _StyloCoreScanError) {
  ++gImages;
  DestroyScanImage(image);
}

void BM_SimulatedPenFramesToImageCallback(benchmark::State& state) {
  const SStream& stream = Stream();
  // Both variables are set before the core is first initialised. The port name carries the process
  // id so that two runs don't meet on one port.
  setenv("TVO_PEN_SIMULATION", ("stream=" + stream.path).c_str(), 1);
  setenv("TVO_STYLO_PORT", ("org.talvero.bench.pen." + std::to_string(getpid())).c_str(), 1);
  size_t frames = 0;
  for (auto _ : state) {
    char owner[64] = {};
    // Start-up and shutdown lie inside the timed loop, so the frame rate includes their cost,
    // spread over ten passes.
    if (InitializeStyloCore("0.1.1", "bench", owner) != 0) {
      state.SkipWithError("InitializeStyloCore failed");
      return;
    }
    SetScanImageCallbackFunc(OnImage);
    // The count starts again from zero in each iteration; otherwise the wait below would end at
    // once from the second iteration on.
    gImages = 0;
    while (gImages < kPasses) platform::CRunLoop::Current().RunOnce(100);
    UnInitializeStyloCore();
    frames += stream.frames;
  }
  // Total frames divided by elapsed time. With 1000 frames a stream, five iterations in one second
  // would give 5000, about 75 times the pen's 67.
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["pen_frames_per_s"] = kPenFramesPerSecond;
}
BENCHMARK(BM_SimulatedPenFramesToImageCallback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsmoke::SmokeOr(5, 1));

// A port served by a thread of its own; each iteration posts a message and
// waits for the handler's reply.
void BM_PortPostToHandlerRoundTrip(benchmark::State& state) {
  const std::string name = "org.talvero.bench.port." + std::to_string(getpid());
  std::unique_ptr<platform::msgport::CLocalPort> port;
  platform::CRunLoop* loop = nullptr;
  std::mutex m;
  std::condition_variable cv;
  // The port is created, served and destroyed on this one thread, whose run loop carries the
  // handler. The handler returns its payload unchanged, so the round trip holds next to no work of
  // its own.
  std::thread server([&] {
    bool taken = false;
    auto made = platform::msgport::CLocalPort::Create(
        name, [](int32_t, std::any& payload) -> std::optional<std::any> { return payload; }, {}, nullptr, &taken);
    {
      std::lock_guard<std::mutex> hold(m);
      port = std::move(made);
      // Set after the port and under the same lock, because the main thread takes a non-null loop
      // as the sign that the port can be looked up.
      loop = &platform::CRunLoop::Current();
    }
    cv.notify_all();
    platform::CRunLoop::Current().Run();
    port.reset();
  });
  {
    std::unique_lock<std::mutex> hold(m);
    // The condition is checked before sleeping, so a notification sent before this thread got here
    // is not lost.
    cv.wait(hold, [&] { return loop != nullptr; });
  }
  std::shared_ptr<platform::msgport::CRemotePort> remote = platform::msgport::CRemotePort::Find(name);
  for (auto _ : state) {
    std::any reply;
    remote->Send(1008, std::any(uint32_t{1}), 5000, 1000, &reply);
    benchmark::DoNotOptimize(reply);
  }
  // Stop lets Run return, after which the server thread drops its port. The join must follow
  // before this function ends, since the thread uses its local variables by reference.
  loop->Stop();
  server.join();
}
BENCHMARK(BM_PortPostToHandlerRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The floor for the port's figure: two threads wake each other through a pair of blocking eventfd
// counters, with no message, handler or run loop between them.
void BM_EventfdPingPong(benchmark::State& state) {
  const int ping = eventfd(0, 0), pong = eventfd(0, 0);
  std::thread other([&] {
    uint64_t v;
    // A read returns the counter's sum and clears it. Each ping waits for its pong, so ones never
    // add up and a 2 can only be the stop mark.
    while (read(ping, &v, sizeof v) == sizeof v && v != 2) {
      const uint64_t one = 1;
      (void)!write(pong, &one, sizeof one);
    }
  });
  for (auto _ : state) {
    const uint64_t one = 1;
    uint64_t v;
    (void)!write(ping, &one, sizeof one);
    (void)!read(pong, &v, sizeof v);
  }
  const uint64_t stop = 2;
  (void)!write(ping, &stop, sizeof stop);
  // The thread must have left its loop before the descriptors it reads and writes are closed.
  other.join();
  close(ping);
  close(pong);
}
BENCHMARK(BM_EventfdPingPong)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
