// The HTTP front door under load, in one run, beside dictd on loopback:
// the project's load client keeps N connections open (HTTP/1.1 keep-alive,
// or DICT) at N = 1, 8, 32, 64, each step ending at 20,000 requests or
// 20 s, and prints requests/s, p50/p95/p99, errors, answered counts and
// the resident memory of this process (the engine and the front door).
//   (floor) the listener with a fixed 32-byte reply, no engine;
//   (a) "inside" POSTs in the front end's form (raw Base64 after query=)
//       for the 10,000-word mix (8,000 eng-deu headwords, 2,000 misspelt),
//       eng-deu wanted, against DEFINE fd-eng-deu;
//   (b) the same with four glossaries wanted (German, French, English)
//       against DEFINE * on the four databases;
//   (c) translation messages posted by the administrator at N = 8, first
//       alone, then with one monitor (rt=im) whose client never reads: its
//       queue fills, it is dropped, and the p99 should stay within 2x.
// The DICT client turns Nagle off and acknowledges at once (dictd_peer.h);
// dictd's p50 is printed, and a p50 near 40 ms voids the run.
//   http_load_bench [CFG]
// CFG: an engine home of FreeDict eng-fra, fra-eng, eng-deu and deu-eng
// (tvo-enginekit); its phonetic data is checked with the stamp_key.txt
// beside CFG when there is one, and the words index of its glossaries is
// built before the first step (a home whose index cannot be built stops the
// run: every lookup would answer "no results"). Without CFG only the floor
// and dictd run. The smoke run (TVO_BENCH_SMOKE) sends a few requests per
// step.
//
// A step of ours whose share of answered requests is under half of the
// peer's measures something else than lookups: it is reported void, with
// both answered counts and no rate.
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "bench/common/smoke.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/http/front_door.h"
#include "engine/server/web/lite_client_replier.h"
#include "engine/server/web/web_request_handler.h"
#include "engine/server/core/content_server.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "platform/httpd/http_listener.h"
#include "tools/common/stamp_key_file.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct SStep {
  double perSecond = 0;
  std::vector<double> micros;
  size_t errors = 0;
  size_t answered = 0;
};

// One request of a connection: the bytes to send; answered says whether
// the reply counts as found.
using Request = std::function<std::string(size_t index)>;
using Exchange = std::function<bool(int fd, std::string& pending, const std::string& request, bool& answered)>;

size_t MaxRequests() { return benchsmoke::SmokeOr<size_t>(20000, 40); }
double MaxSeconds() { return benchsmoke::SmokeOr(20.0, 2.0); }

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Reads one HTTP reply with a Content-Length from the connection.
bool ReadHttpReply(int fd, std::string& pending, std::string& body, int& status) {
  char buffer[65536];
  size_t headEnd;
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  status = pending.size() > 12 ? std::atoi(pending.c_str() + 9) : 0;
  size_t length = 0;
  const size_t at = pending.find("Content-Length: ");
  if (at == std::string::npos || at > headEnd) return false;
  length = std::strtoul(pending.c_str() + at + 16, nullptr, 10);
  while (pending.size() < headEnd + 4 + length) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  body = pending.substr(headEnd + 4, length);
  pending.erase(0, headEnd + 4 + length);
  return true;
}

bool HttpExchange(int fd, std::string& pending, const std::string& request, bool& answered) {
  if (!benchpeer::SendAll(fd, request)) return false;
  std::string body;
  int status = 0;
  if (!ReadHttpReply(fd, pending, body, status)) return false;
  answered = status == 200 && (body.find("<tvo:Glossary ") != std::string::npos || body.size() == 32);
  return status == 200;
}

bool DictExchange(int fd, std::string& pending, const std::string& request, bool& answered) {
  if (!benchpeer::SendAll(fd, request)) return false;
  return benchpeer::ReadDefineReply(fd, pending, answered);
}

// N connections, each on a thread of its own, take requests from one
// counter until the step's count or time is up. The clock starts once
// every connection is open, so that the rate is that of the requests, not
// of a server's accepting N connections at once.
SStep RunStep(size_t connections, const std::function<int()>& connect, const Request& request,
              const Exchange& exchange) {
  SStep step;
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::latch connected(static_cast<std::ptrdiff_t>(connections));
  std::latch go(1);
  Clock::time_point start, deadline;
  std::vector<std::thread> threads;
  for (size_t c = 0; c < connections; ++c) {
    threads.emplace_back([&] {
      std::vector<double> micros;
      size_t errors = 0, answered = 0;
      int fd = connect();
      connected.count_down();
      go.wait();
      std::string pending;
      for (size_t i; (i = next.fetch_add(1)) < MaxRequests() && Clock::now() < deadline;) {
        if (fd < 0) {
          ++errors;
          fd = connect();
          continue;
        }
        const std::string text = request(i);
        const auto begin = Clock::now();
        bool found = false;
        if (!exchange(fd, pending, text, found)) {
          ++errors;
          close(fd);
          pending.clear();
          fd = connect();
          continue;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        answered += found ? 1 : 0;
      }
      if (fd >= 0) close(fd);
      std::lock_guard<std::mutex> hold(lock);
      step.micros.insert(step.micros.end(), micros.begin(), micros.end());
      step.errors += errors;
      step.answered += answered;
    });
  }
  connected.wait();
  start = Clock::now();
  deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(MaxSeconds()));
  go.count_down();
  for (std::thread& thread : threads) thread.join();
  step.perSecond = static_cast<double>(step.micros.size()) / std::chrono::duration<double>(Clock::now() - start).count();
  return step;
}

// Our share of answered requests under half of the peer's: the step did
// not measure lookups.
bool AnsweredFarBelow(const SStep& ours, const SStep& peer) {
  if (peer.answered == 0) return false;
  if (ours.micros.empty()) return true;
  const double mine = static_cast<double>(ours.answered) / static_cast<double>(ours.micros.size());
  const double theirs = static_cast<double>(peer.answered) / static_cast<double>(peer.micros.size());
  return mine < 0.5 * theirs;
}

void PrintVoidStep(const char* side, size_t connections, const SStep& step, const SStep& peer) {
  std::printf("  %-22s N=%-3zu VOID: answered %zu/%zu beside dictd's %zu/%zu: no rate reported  errors %zu\n", side,
              connections, step.answered, step.micros.size(), peer.answered, peer.micros.size(), step.errors);
}

void PrintStep(const char* side, size_t connections, const SStep& step) {
  using benchpeer::Percentile;
  std::printf("  %-22s N=%-3zu %9.0f req/s  p50 %7.0f  p95 %7.0f  p99 %7.0f us  errors %zu  answered %zu/%zu  "
              "RSS %ld MiB\n",
              side, connections, step.perSecond, Percentile(step.micros, 0.5), Percentile(step.micros, 0.95),
              Percentile(step.micros, 0.99), step.errors, step.answered, step.micros.size(), ResidentKiB() / 1024);
}

std::string HttpPost(const std::string& body) {
  return "POST /tvo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The front end's form: raw Base64 of the packed pairs after "query=".
std::string InsideBody(const std::string& word, const std::string& languages) {
  const std::string packed = "Line=" + word + "&Ci=0&lv=" +
                             std::to_string(LiteClientCheckValue(TVO::BaseString<char>(word), 0)) +
                             "&Tlngs=" + languages;
  TVO::BaseString<char> base64;
  Base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<unsigned>(packed.size()), base64);
  return "rt=inside&query=" + std::string(base64.data(), base64.size());
}

// A DICT connection whose reads give up after 5 s, so that a connection
// dictd leaves unanswered counts as an error instead of stopping the step.
int ConnectDictdWithin(int port) {
  const int fd = benchpeer::ConnectLoopback(port);
  if (fd < 0) return -1;
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string banner;
  char c;
  while (recv(fd, &c, 1, 0) == 1) {
    if (c == '\n') return banner.rfind("220", 0) == 0 ? fd : (close(fd), -1);
    banner += c;
  }
  close(fd);
  return -1;
}

constexpr char kBenchToken[] = "load-bench-administrator-token";

std::string MessagePost(const std::string& word) {
  const std::string body =
      "<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests><CSI_TranslationRequest><CSI_RequestType>\"Translation\""
      "</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"" + word + "\"</CSI_SourceText><CSI_ClickIndexUTF>0"
      "</CSI_ClickIndexUTF></CSI_ClickContext><CSI_TransGlossInfoList><CSI_TransGlossInfo>\"FreeDict!freedict-eng-deu!"
      "eng-deu\"</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests>"
      "</CSI_RequestGroup></DOM_ServerMessage>";
  return "POST /tvo HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(kBenchToken) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool MessageExchange(int fd, std::string& pending, const std::string& request, bool& answered) {
  if (!benchpeer::SendAll(fd, request)) return false;
  std::string body;
  int status = 0;
  if (!ReadHttpReply(fd, pending, body, status)) return false;
  answered = body.find("CSI_GlossReply") != std::string::npos;
  return status == 200;
}

void StalledListenerStep(int port, const std::vector<std::string>& mix) {
  std::vector<std::string> posts;
  for (const std::string& word : mix) posts.push_back(MessagePost(word));
  const auto connect = [port] { return benchpeer::ConnectLoopback(port); };
  const auto request = [&posts](size_t i) { return posts[i % posts.size()]; };
  std::printf("(c) translation messages, N=8, beside a monitor that never reads\n");
  const SStep alone = RunStep(8, connect, request, MessageExchange);
  PrintStep("no monitor", 8, alone);
  // The stalled monitor: a small receive buffer, and nothing read.
  const int stalled = benchpeer::ConnectLoopback(port);
  const int small = 4096;
  setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  benchpeer::SendAll(stalled, "GET /tvo?rt=im&mr=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                  std::string(kBenchToken) + "\r\n\r\n");
  auto& facade = static_cast<BContentImpl&>(*GetCS(nullptr));
  CListenersTextDistribution* monitors = facade.GetServer().GetRequestMonitors();
  for (int i = 0; i < 200 && monitors != nullptr && monitors->GetListenerCount() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const size_t registered = monitors != nullptr ? monitors->GetListenerCount() : 0;
  if (registered == 0) {
    std::printf("  VOID: the monitor was not registered (CSI_MaxRequestMonitors)\n");
    close(stalled);
    return;
  }
  const SStep beside = RunStep(8, connect, request, MessageExchange);
  PrintStep("one stalled monitor", 8, beside);
  std::printf("  monitor registered %zu, listening at the end %zu; p99 %.2fx of the run alone (aim under 2x)\n",
              registered, monitors != nullptr ? monitors->GetListenerCount() : 0,
              benchpeer::Percentile(beside.micros, 0.99) / std::max(1.0, benchpeer::Percentile(alone.micros, 0.99)));
  close(stalled);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<size_t> steps = benchsmoke::Smoke() ? std::vector<size_t>{1, 8} : std::vector<size_t>{1, 8, 32, 64};
  char load[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(load, sizeof load, file) == nullptr) std::snprintf(load, sizeof load, "?");
    std::fclose(file);
  }
  std::printf("load: %.14s on %u cores; each step ends at %zu requests or %.0f s\n", load,
              std::thread::hardware_concurrency(), MaxRequests(), MaxSeconds());
  signal(SIGPIPE, SIG_IGN);

  // The floor: the listener alone with a fixed 32-byte reply.
  // Every connection of the load client comes from 127.0.0.1: the limit per
  // address is raised above the largest step.
  platform::SHttpListenerOptions options;
  options.maxConnectionsPerAddress = 128;
  std::string error;
  platform::CHttpListener floor([](const platform::SHttpRequestView&) {
    platform::SHttpReply reply;
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = std::string(31, 'x') + "\n";
    return reply;
  });
  if (!floor.Start(options, error)) {
    std::fprintf(stderr, "http_load_bench: %s\n", error.c_str());
    return 1;
  }
  const int floorPort = floor.Port();
  const auto connectFloor = [floorPort] { return benchpeer::ConnectLoopback(floorPort); };
  const std::string fixed = "GET /fixed HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<double> floorRates;
  std::printf("(floor) fixed 32-byte reply\n");
  for (const size_t n : steps) {
    const SStep step = RunStep(n, connectFloor, [&](size_t) { return fixed; }, HttpExchange);
    floorRates.push_back(step.perSecond);
    PrintStep("floor", n, step);
  }
  floor.Stop();

  std::vector<benchmix::SEntry> entries;
  const bool haveMix = benchmix::ReadFreeDictEntries("/usr/share/dictd/freedict-eng-deu", entries);
  const std::vector<std::string> mix =
      haveMix ? benchmix::MakeWordMix(entries, benchsmoke::SmokeOr<size_t>(8000, 80), benchsmoke::SmokeOr<size_t>(2000, 20))
              : std::vector<std::string>{"house", "dog", "cat"};
  static const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng"};
  std::vector<benchpeer::SDictdDatabase> databases;
  for (const char* pair : kPairs) {
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
  }
  // dictd queues 10 connections by default: more opening at once wait for
  // the retransmission of their SYN, a second or more.
  benchpeer::CDictdPeer dictd(databases, {"--depth", "128"});
  const int dictPort = dictd.Ready() ? dictd.Port() : -1;
  const auto connectDict = [dictPort] { return ConnectDictdWithin(dictPort); };
  const auto define = [&mix](const char* database) {
    return [&mix, database](size_t i) {
      return std::string("DEFINE ") + database + " \"" + mix[i % mix.size()] + "\"\r\n";
    };
  };

  // Options of the smoke runner (--benchmark_...) are not a configuration.
  const bool withEngine = argc > 1 && argv[1][0] != '-';
  std::string configuration;
  if (withEngine) {
    std::ifstream in(argv[1], std::ios::binary);
    configuration.assign(std::istreambuf_iterator<char>(in), {});
    // The kit home's phonetic data is stamped with the key beside its
    // configuration; without that key the words index cannot be built.
    const std::string besideKey = (std::filesystem::path(argv[1]).parent_path() / "stamp_key.txt").string();
    std::string keyUsed;
    if (!ToolArgs::UseStampKeyOrDefault(std::filesystem::exists(besideKey) ? besideKey : "", keyUsed, error)) {
      std::fprintf(stderr, "http_load_bench: %s\n", error.c_str());
      return 1;
    }
    // Room for the stalled monitor of (c), as a kit home has none.
    const size_t end = configuration.rfind("</CSI_ContentServerConfig>");
    if (configuration.find("CSI_MaxRequestMonitors") == std::string::npos && end != std::string::npos) {
      configuration.insert(end, "<CSI_ParallelService><CSI_MaxRequestMonitors>2</CSI_MaxRequestMonitors>"
                                "</CSI_ParallelService>");
    }
    if (configuration.empty() || tvo_init(configuration.c_str(), nullptr) != kTvoOk) {
      std::fprintf(stderr, "http_load_bench: the engine does not start with %s\n", argv[1]);
      return 1;
    }
    auto& facade = static_cast<BContentImpl&>(*GetCS(nullptr));
    facade.BuildGlobalTermIndex();
    const CGlossaryIndependentLookup* index = facade.GetServer().GetGlossaryIndependentLookup();
    if (index == nullptr || !index->GetLastBuildFailure().empty()) {
      std::fprintf(stderr, "http_load_bench: the words index of %s cannot be built: %ls\n", argv[1],
                   index != nullptr ? index->GetLastBuildFailure().c_str() : L"the engine has no index");
      tvo_terminate();
      return 1;
    }
  }
  SFrontDoorSettings settings;
  settings.adminToken = kBenchToken;
  settings.messages = true;
  SetWebAdministration({true, ""});
  CHttpFrontDoor door(GetCS(nullptr), settings);
  door.SetReady(true);
  platform::CHttpListener ours([&door](const platform::SHttpRequestView& request) { return door.Handle(request); });
  if (withEngine && !ours.Start(options, error)) {
    std::fprintf(stderr, "http_load_bench: %s\n", error.c_str());
    return 1;
  }
  const int oursPort = ours.Port();
  const auto connectOurs = [oursPort] { return benchpeer::ConnectLoopback(oursPort); };
  const std::string german = std::to_string(TargetLanguage::GetIndexByIsoName(L"de"));
  const std::string four = german + "," + std::to_string(TargetLanguage::GetIndexByIsoName(L"fr")) + ",0";

  struct SComparison {
    const char* title;
    const char* database;
    std::string languages;
  };
  size_t voidSteps = 0;
  for (const SComparison& c : {SComparison{"(a) eng-deu / DEFINE fd-eng-deu", "fd-eng-deu", german},
                               SComparison{"(b) four glossaries / DEFINE *", "*", four}}) {
    std::printf("%s\n", c.title);
    std::vector<std::string> bodies;
    for (const std::string& word : mix) bodies.push_back(HttpPost(InsideBody(word, c.languages)));
    for (size_t s = 0; s < steps.size(); ++s) {
      const size_t n = steps[s];
      SStep mine;
      if (withEngine) {
        mine = RunStep(n, connectOurs, [&bodies](size_t i) { return bodies[i % bodies.size()]; }, HttpExchange);
      }
      if (dictPort < 0) {
        // Without the peer nothing tells whether our answers are real.
        if (withEngine) PrintStep("ours (inside)", n, mine);
        std::printf("  dictd did not start (deps/lookup-bench.txt)\n");
        continue;
      }
      const SStep peer = RunStep(n, connectDict, define(c.database), DictExchange);
      const bool voidStep = withEngine && AnsweredFarBelow(mine, peer);
      if (voidStep) {
        ++voidSteps;
        PrintVoidStep("ours (inside)", n, mine, peer);
      } else if (withEngine) {
        PrintStep("ours (inside)", n, mine);
      }
      PrintStep("dictd", n, peer);
      const double peerMedian = benchpeer::Percentile(peer.micros, 0.5);
      if (peerMedian > 30000) std::printf("  VOID: dictd's p50 is %.0f us: its client waits on delayed acks\n", peerMedian);
      if (withEngine && !voidStep && peer.perSecond > 0 && floorRates[s] > 0) {
        std::printf("  ours/dictd %.2fx (aim 3x at N=8, 32)  ours/floor %.2f (aim 0.5)  our p99 %s dictd's p50\n",
                    mine.perSecond / peer.perSecond, mine.perSecond / floorRates[s],
                    benchpeer::Percentile(mine.micros, 0.99) < peerMedian ? "under" : "over");
      }
    }
  }
  if (withEngine) StalledListenerStep(oursPort, mix);
  ours.Stop();
  if (withEngine) tvo_terminate();
  if (voidSteps != 0) {
    std::printf("VOID run: %zu steps of ours answered far less than dictd; their rates are not reported\n", voidSteps);
    return 1;
  }
  return 0;
}
