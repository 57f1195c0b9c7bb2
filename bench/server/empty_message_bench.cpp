// Messages without requests through the engine's C interface against dictd
// answering STATUS, in one run, both driven from this program so that
// neither side pays an interpreter's cost per call:
//   ours   tvo_processXMLBuffer of "<DOM_ServerMessage></DOM_ServerMessage>"
//          in an engine started on CFG, reply freed;
//   dictd  STATUS on one loopback connection to dictd serving the packaged
//          FreeDict eng-fra, fra-eng, eng-deu and deu-eng, the reply's status
//          line read back, TCP_QUICKACK re-armed before each read.
// Each side runs COUNT messages three times; the median rate of the passes
// and the p50/p99 microseconds of all messages are printed, then the ratio
// of the median rates (target: at least 10). The machine's load is printed
// first: a busy machine's figures do not compare with a quiet one's.
//   empty_message_bench CFG [COUNT]
// CFG is the configuration of an engine home (startup_bench.sh makes one of
// the same four dictionaries); COUNT defaults to 20,000.
#include "bench/common/dictd_peer.h"
#include "bench/common/run_folder.h"
#include "engine/server/core/engine_interface.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kEmptyMessage[] = "<DOM_ServerMessage></DOM_ServerMessage>";

struct SPasses {
  std::vector<double> rates;   // messages per second, one a pass
  std::vector<double> micros;  // every message
  bool failed = false;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs one pass of count messages through send; false from send ends it.
template <typename Send>
void RunPass(size_t count, SPasses& passes, Send send) {
  const auto start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    const auto begin = Clock::now();
    if (!send()) {
      passes.failed = true;
      return;
    }
    passes.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  passes.rates.push_back(static_cast<double>(count) / std::chrono::duration<double>(Clock::now() - start).count());
}

bool OursOnce() {
  char* reply = nullptr;
  int length = 0;
  if (tvo_processXMLBuffer(kEmptyMessage, &reply, &length) != kTvoOk || reply == nullptr) return false;
  const bool answered = std::string_view(reply, static_cast<size_t>(length)).find("<DOM_ServerMessage") !=
                        std::string_view::npos;
  tvo_freeMem(reply);
  return answered;
}

// STATUS and its one status line ("210 ..."); false when the connection ends
// or dictd answers otherwise.
bool StatusOnce(int fd, std::string& pending) {
  static const std::string kStatus = "STATUS\r\n";
  if (!benchpeer::SendAll(fd, kStatus)) return false;
  char chunk[4096];
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      const bool status = pending.compare(0, 4, "210 ") == 0;
      pending.erase(0, end + 1);
      return status;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<size_t>(n));
  }
}

void Print(const char* name, const SPasses& passes) {
  std::printf("  %-22s %10.0f messages/s   p50 %6.1f us   p99 %6.1f us\n", name, Median(passes.rates),
              benchpeer::Percentile(passes.micros, 0.50), benchpeer::Percentile(passes.micros, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  const benchrun::CRunFolder runFolder("tvo-empty-message-bench");
  static const char kUsage[] =
      "usage: empty_message_bench CFG [COUNT]\n"
      "Times tvo_processXMLBuffer of a message without requests beside dictd's STATUS\n"
      "on one loopback connection (dictd serving FreeDict eng-fra, fra-eng, eng-deu\n"
      "and deu-eng), three passes a side, and prints the median rates, p50/p99 and\n"
      "their ratio (target: at least 10).\n"
      "  CFG    the configuration of an engine home (startup_bench.sh makes one)\n"
      "  COUNT  messages a pass (default 20000)\n"
      "Exit status: 0 measured, 1 a side failed or a file is missing, 2 a wrong command line.\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
    return 2;
  }
  size_t count = 20000;
  if (argc > 2) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || errno != 0 || value == 0 || value > 100000000 || argv[2][0] == '-') {
      std::cerr << "empty_message_bench: COUNT '" << argv[2] << "' is not a number from 1 to 100000000\n";
      return 2;
    }
    count = static_cast<size_t>(value);
  }
  std::string configuration;
  {
    std::error_code status;
    if (std::filesystem::is_directory(argv[1], status)) {
      std::cerr << "empty_message_bench: " << argv[1] << " is a folder, not an engine configuration\n";
      return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "empty_message_bench: cannot read " << argv[1] << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    configuration.assign(std::istreambuf_iterator<char>(in), {});
  }
  benchpeer::CDictdPeer dictd(benchpeer::FreeDictDatabases({"eng-fra", "fra-eng", "eng-deu", "deu-eng"}));
  if (!dictd.Ready()) {
    std::cerr << "empty_message_bench: dictd did not start (deps/lookup-bench.txt)\n";
    return 1;
  }
  char load[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(load, sizeof load, file) == nullptr) std::snprintf(load, sizeof load, "?");
    std::fclose(file);
  }
  std::printf("load: %.14s on %u cores; %zu messages a pass, 3 passes a side\n", load,
              std::thread::hardware_concurrency(), count);

  if (tvo_init(configuration.c_str(), nullptr) != kTvoOk) {
    std::cerr << "empty_message_bench: tvo_init failed on " << argv[1] << "\n";
    return 1;
  }
  SPasses ours;
  for (int pass = 0; pass < 3 && !ours.failed; ++pass) RunPass(count, ours, OursOnce);
  tvo_terminate();

  SPasses peer;
  const int fd = benchpeer::ConnectDictd(dictd.Port());
  std::string pending;
  for (int pass = 0; pass < 3 && fd >= 0 && !peer.failed; ++pass) {
    RunPass(count, peer, [&]() { return StatusOnce(fd, pending); });
  }
  if (fd >= 0) close(fd);
  if (ours.failed || peer.failed || fd < 0) {
    std::cerr << "empty_message_bench: " << (ours.failed ? "a message got no reply" : "dictd did not answer STATUS")
              << "\n";
    return 1;
  }
  Print("tvo_processXMLBuffer", ours);
  Print("dictd STATUS", peer);
  std::printf("ours / dictd: %.1fx (target: at least 10x)\n", Median(ours.rates) / Median(peer.rates));
  return 0;
}
