// Remote glossary file reads on 127.0.0.1, in one run beside:
//   - the floor: a raw TCP ping-pong of short lines and a raw bulk copy;
//   - dictd (Debian packages dictd and dict-freedict-eng-fra) answering
//     DEFINE on one connection, its client re-arming TCP_QUICKACK;
//   - our client against the project's loopback file server: one exchange
//     ("Read 64", a line and a small block) and sequential 64 KiB reads.
// Exchanges report their median and 99th percentile in microseconds; a
// 40 ms delayed-acknowledgement stall would show in p99.
#include "engine/services/network/network_file_client.h"
#include "bench/common/dictd_peer.h"
#include "bench/common/smoke.h"
#include "engine/services/network/testing/loopback_file_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Times short exchanges and bulk transfers over loopback TCP against bare sockets served by a
// thread, a dictd server, and the file server that CServedFile runs. The exchange benchmarks time
// each round trip themselves and hand the samples to Report, while the bulk ones give bytes per
// second. The file server and dictd sit in function-local statics, so they start with the first
// benchmark that asks for them and live until exit. Each raw benchmark closes its client socket
// before joining the peer thread, because that close ends the thread's receive loop.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using benchpeer::ConnectLoopback;
using benchpeer::ListenLoopback;
using benchpeer::SendAll;

// Both sizes are whole multiples of kBlock (1024 and 16 blocks). The bulk sender relies on this,
// since it sends only full blocks and the receiver counts to exactly kBulkBytes.
const size_t kBulkBytes = benchsmoke::SmokeOr<size_t>(64u << 20, 1u << 20);
constexpr unsigned kBlock = 64 * 1024;
const int kExchanges = benchsmoke::SmokeOr(20000, 200);

// Sorts the caller's samples in place and picks them by index: 20000 samples give median 10000 and
// 99th percentile 19800, counted from zero. An even count takes the upper of the two middle
// values, without averaging. The check for no samples matters because back() on an empty vector is
// undefined.
void Report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) {
    return;
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
}

double Micros(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The served folder with one file of kBulkBytes, made once.
class CServedFile {
public:
  CServedFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "netbenchXXXXXX").string();
    // mkdtemp writes the final name over the X's, so the pattern must be a mutable string. On
    // failure the root stays empty and no server is made, which Port reports as -1.
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    m_root = pattern;
    std::vector<char> bytes(kBulkBytes);
    std::mt19937 random(1);
    for (char& c : bytes) {
      c = static_cast<char>(random());
    }
    FILE* file = fopen((m_root + "/bulk.tvd").c_str(), "wb");
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      m_root.clear();
    }
    if (file != nullptr) {
      fclose(file);
    }
    m_server = std::make_unique<CLoopbackFileServer>(m_root);
    if (!m_server->Start()) {
      m_server.reset();
    }
  }
  ~CServedFile() {
    // The server goes first, so that it is no longer serving the folder when the files are
    // removed.
    m_server.reset();
    std::error_code ignored;
    // With the error_code overload a failed removal is not thrown out of the destructor, where it
    // would end the program. An empty root removes nothing.
    std::filesystem::remove_all(m_root, ignored);
  }
  int Port() const { return m_server ? m_server->GetPort() : -1; }

private:
  std::string m_root;
  std::unique_ptr<CLoopbackFileServer> m_server;
};

CServedFile& Served() {
  static CServedFile served;
  return served;
}

// dictd with the English-French dictionary, started once.
benchpeer::CDictdPeer& Dictd() {
  static benchpeer::CDictdPeer dictd("eng-fra", "/usr/share/dictd/freedict-eng-fra.dict.dz",
                                     "/usr/share/dictd/freedict-eng-fra.index");
  return dictd;
}

// Reads from fd until the buffer ends with a line that begins with one of
// the final status codes; re-arms TCP_QUICKACK after every receive, as the
// dict client does.
bool ReadDictReply(int fd, std::string& pending, const char* final) {
  char chunk[16384];
  for (;;) {
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (pending.compare(start, strlen(final), final) == 0) {
        pending.erase(0, end + 1);
        return true;
      }
    }
    // Drops the complete lines already checked but keeps an unfinished one, so a status split over
    // two receives is still found: "25" followed by "0 ok" and a newline matches "250 ".
    pending.erase(0, start);
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return false;
    }
    const int on = 1;
    // TCP_QUICKACK is not permanent: the kernel may return to delayed acknowledgements by itself,
    // so setting it once after connecting would not do.
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    pending.append(chunk, static_cast<size_t>(n));
  }
}

void BM_RawLoopbackPingPong(benchmark::State& state) {
  int port = 0;
  const int listener = ListenLoopback(port);
  std::thread echo([listener] {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char line[64];
    // The status line takes 12 bytes with its CR LF and the block 64, which makes the 76 bytes the
    // client waits for. The two must change together.
    static const char kReply[] = "Sending 64\r\n0123456789012345678901234567890123456789012345678901234567890123";
    while (recv(fd, line, sizeof line, 0) > 0) {
      if (!SendAll(fd, kReply, sizeof kReply - 1)) {
        break;
      }
    }
    close(fd);
  });
  const int fd = ConnectLoopback(port);
  std::vector<double> micros;
  // The iteration count is fixed at kExchanges, so the vector never has to grow inside the timed
  // loop.
  micros.reserve(kExchanges);
  char reply[128];
  for (auto _ : state) {
    const auto start = Clock::now();
    SendAll(fd, "Read 64\r\n", 9);
    size_t got = 0;
    // TCP keeps no message boundaries, so the reply may come in several pieces; reading goes on
    // until all 76 bytes are in.
    while (got < 76) {
      const ssize_t n = recv(fd, reply + got, sizeof reply - got, 0);
      if (n <= 0) {
        break;
      }
      got += static_cast<size_t>(n);
    }
    micros.push_back(Micros(start));
  }
  // Closing makes the echo thread's recv return 0 and its loop end. Joining first would wait
  // forever.
  close(fd);
  echo.join();
  close(listener);
  Report(state, micros);
}
BENCHMARK(BM_RawLoopbackPingPong)->Iterations(kExchanges)->Unit(benchmark::kMicrosecond);

void BM_RawLoopbackBulkCopy(benchmark::State& state) {
  int port = 0;
  const int listener = ListenLoopback(port);
  std::thread source([listener] {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> block(kBlock, 'b');
    char request = 0;
    // One request byte asks for one whole copy, so the connection and the thread serve all
    // iterations.
    while (recv(fd, &request, 1, 0) == 1) {
      for (size_t sent = 0; sent < kBulkBytes; sent += kBlock) {
        if (!SendAll(fd, block.data(), block.size())) {
          break;
        }
      }
    }
    close(fd);
  });
  const int fd = ConnectLoopback(port);
  std::vector<char> buffer(kBlock);
  for (auto _ : state) {
    SendAll(fd, "g", 1);
    size_t got = 0;
    while (got < kBulkBytes) {
      // The limit keeps a receive from taking more than the rest of this copy.
      const ssize_t n = recv(fd, buffer.data(), std::min<size_t>(buffer.size(), kBulkBytes - got), 0);
      if (n <= 0) {
        break;
      }
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
  source.join();
  close(listener);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBulkBytes));
}
BENCHMARK(BM_RawLoopbackBulkCopy)->Iterations(benchsmoke::SmokeOr(8, 1))->Unit(benchmark::kMillisecond);

void BM_DictdDefine(benchmark::State& state) {
  if (!Dictd().Ready()) {
    state.SkipWithError("dictd with dict-freedict-eng-fra is not installed");
    return;
  }
  const int fd = ConnectLoopback(Dictd().Port());
  std::string pending;
  // The greeting has to be consumed before the first request, or it would still be waiting in
  // front of the first DEFINE reply.
  if (fd < 0 || !ReadDictReply(fd, pending, "220 ")) {
    state.SkipWithError("dictd did not greet");
    return;
  }
  static const char* kWords[] = {"house", "water", "book", "tree", "light", "road", "table", "window"};
  std::vector<double> micros;
  micros.reserve(kExchanges);
  size_t i = 0;
  for (auto _ : state) {
    // Built before the clock starts, so the sample covers only sending and the wait for the
    // closing 250 line.
    const std::string request = std::string("DEFINE eng-fra ") + kWords[i++ % 8] + "\r\n";
    const auto start = Clock::now();
    SendAll(fd, request.data(), request.size());
    if (!ReadDictReply(fd, pending, "250 ")) {
      state.SkipWithError("dictd stopped answering");
      // SkipWithError does not leave the loop by itself, so the break is needed.
      break;
    }
    micros.push_back(Micros(start));
  }
  SendAll(fd, "QUIT\r\n", 6);
  close(fd);
  Report(state, micros);
}
BENCHMARK(BM_DictdDefine)->Iterations(kExchanges)->Unit(benchmark::kMicrosecond);

void BM_ClientReadExchange(benchmark::State& state) {
  CNetworkFileClient client("127.0.0.1", Served().Port());
  if (client.OpenFileForReading(L"bulk.tvd") != 0) {
    state.SkipWithError("no loopback file server");
    return;
  }
  std::vector<double> micros;
  micros.reserve(kExchanges);
  char buffer[64];
  for (auto _ : state) {
    const auto start = Clock::now();
    // Only a full 64-byte read counts as an exchange. Even if the position advances each time,
    // 20000 reads need 1,280,000 bytes, well inside the file of 67,108,864.
    if (client.Read(buffer, sizeof buffer) != static_cast<int>(sizeof buffer)) {
      state.SkipWithError("read failed");
      break;
    }
    micros.push_back(Micros(start));
  }
  Report(state, micros);
}
BENCHMARK(BM_ClientReadExchange)->Iterations(kExchanges)->Unit(benchmark::kMicrosecond);

void BM_ClientSequential64KiBReads(benchmark::State& state) {
  CNetworkFileClient client("127.0.0.1", Served().Port());
  if (client.OpenFileForReading(L"bulk.tvd") != 0) {
    state.SkipWithError("no loopback file server");
    return;
  }
  std::vector<char> buffer(kBlock);
  for (auto _ : state) {
    // Rewinds, so that every iteration reads the whole file over the connection opened above.
    client.SetPosition(0);
    size_t got = 0;
    while (got < kBulkBytes) {
      const int n = client.Read(buffer.data(), kBlock);
      if (n <= 0) {
        break;
      }
      got += static_cast<size_t>(n);
    }
    // A read that fails or ends early stops the inner loop; this check keeps such a short pass
    // from being reported as a full transfer.
    if (got != kBulkBytes) {
      state.SkipWithError("short file");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBulkBytes));
}
BENCHMARK(BM_ClientSequential64KiBReads)->Iterations(benchsmoke::SmokeOr(8, 1))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
