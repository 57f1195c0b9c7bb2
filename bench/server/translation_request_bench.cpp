// Translation requests through the engine's C interface against dictd, in
// one run, on an engine home of FreeDict eng-fra, fra-eng, eng-deu and
// deu-eng (made with tvo-enginekit; its configuration is the argument) and
// dictd serving the packaged files of the same four dictionaries on
// loopback. The words are the 10,000-word mix of the translation road's
// benchmark (8,000 eng-deu headwords, 2,000 misspelt ones); each is the whole
// line, clicked at 0, in a "Translation" request built per word, sent
// through tvo_processXMLBuffer and its reply freed:
//   (a) eng-deu listed alone, against DEFINE fd-eng-deu;
//   (b) the four glossaries listed, against DEFINE * on the four databases;
//   words per second and p50/p95/p99 latency per request for both sides;
//   (c) (a) from 1, 2, 4 and 8 threads (the mix dealt out among them)
//   against dictd with as many connections, both rates printed;
//   (d) one process per lookup on the first 200 words: tvo-engine
//   translate CFG against dict -h 127.0.0.1, median milliseconds.
// dictd's client re-arms TCP_QUICKACK before each read (dictd_peer.h).
//   translation_request_bench CFG [TVO-ENGINE]
// TVO-ENGINE defaults to the tvo-engine of this build tree.
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "bench/common/run_folder.h"
#include "engine/server/core/engine_interface.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng"};
constexpr size_t kProcessWords = 200;

struct SSide {
  double wordsPerSecond = 0;
  std::vector<double> micros;  // per request
  size_t found = 0;
};

std::string Uri(const char* pair) { return std::string("FreeDict!freedict-") + pair + "!" + pair; }

// The word as a quoted registry text: a quote or a backslash escaped.
std::string Quoted(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

std::string RequestText(const std::string& word, const std::vector<std::string>& uris) {
  std::string text =
      "<DOM_ServerMessage><CSI_InterfaceVersion>\"1.0.3.0\"</CSI_InterfaceVersion>"
      "<CSI_MessageNumber>1</CSI_MessageNumber><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>-1</CSI_UserID>"
      "<CSI_ClientVersion>\"5.2\"</CSI_ClientVersion></CSI_ClientInfo><CSI_Requests><CSI_TranslationRequest>"
      "<CSI_ClickContext><CSI_SourceText>" +
      Quoted(word) +
      "</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext>"
      "<CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_TransGlossInfoList>";
  for (size_t i = 0; i < uris.size(); ++i) {
    text += "<CSI_TransGlossInfo>\"" + uris[i] + "\"<CSI_UserOrder>" + std::to_string(i + 1) +
            "</CSI_UserOrder></CSI_TransGlossInfo>";
  }
  return text + "</CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup>"
                "</DOM_ServerMessage>";
}

// Our side over words[first], words[first + step], ...; latencies appended.
SSide RunOurs(const std::vector<std::string>& words, const std::vector<std::string>& uris, size_t first = 0,
              size_t step = 1) {
  SSide side;
  const auto start = Clock::now();
  for (size_t i = first; i < words.size(); i += step) {
    const auto begin = Clock::now();
    const std::string request = RequestText(words[i], uris);
    char* reply = nullptr;
    int length = 0;
    const int result = tvo_processXMLBuffer(request.c_str(), &reply, &length);
    if (result == kTvoOk && std::string_view(reply, static_cast<size_t>(length)).find("CSI_ResultText") !=
                                std::string_view::npos) {
      ++side.found;
    }
    tvo_freeMem(reply);
    side.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  side.wordsPerSecond = static_cast<double>(side.micros.size()) / seconds;
  return side;
}

SSide RunDictd(int port, const std::string& database, const std::vector<std::string>& words, size_t first = 0,
               size_t step = 1) {
  SSide side;
  const int fd = benchpeer::ConnectDictd(port);
  if (fd < 0) {
    return side;
  }
  std::string pending;
  const auto start = Clock::now();
  for (size_t i = first; i < words.size(); i += step) {
    const auto begin = Clock::now();
    bool matched = false;
    if (!benchpeer::SendAll(fd, "DEFINE " + database + " " + Quoted(words[i]) + "\r\n") ||
        !benchpeer::ReadDefineReply(fd, pending, matched)) {
      break;
    }
    side.found += matched ? 1 : 0;
    side.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  side.wordsPerSecond = static_cast<double>(side.micros.size()) / seconds;
  close(fd);
  return side;
}

using benchpeer::Percentile;

void PrintSides(const char* title, const SSide& ours, const SSide& dictd) {
  std::printf("%s\n", title);
  std::printf("  %-28s %10s %9s %9s %9s %9s\n", "", "words/s", "p50 us", "p95 us", "p99 us", "answered");
  for (const auto& [name, side] : {std::pair{"tvo_processXMLBuffer", &ours}, std::pair{"dictd DEFINE", &dictd}}) {
    std::printf("  %-28s %10.0f %9.1f %9.1f %9.1f %9zu\n", name, side->wordsPerSecond,
                Percentile(side->micros, 0.5), Percentile(side->micros, 0.95), Percentile(side->micros, 0.99),
                side->found);
  }
  const double p99 = Percentile(ours.micros, 0.99), median = Percentile(dictd.micros, 0.5);
  std::printf("  ratio %.1fx (target >= 10x); our p99 %.1f us %s dictd's median %.1f us\n",
              dictd.wordsPerSecond > 0 ? ours.wordsPerSecond / dictd.wordsPerSecond : 0.0, p99,
              p99 < median ? "under" : "NOT under", median);
}

// Threads of one side, each over its share of the words; the rate of all.
template <typename Run>
double Threaded(size_t threads, size_t words, Run run) {
  std::vector<std::thread> pool;
  std::atomic<size_t> done{0};
  const auto start = Clock::now();
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] { done += run(t, threads).micros.size(); });
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return done == words ? static_cast<double>(words) / seconds : 0;
}

// The milliseconds of one process from its start to its end (output
// dropped); negative when it could not run or failed.
double TimeProcess(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  // 3: the lookup ran and found nothing, as dict's 20 is.
  const int code = WEXITSTATUS(status);
  if (code != 0 && code != 3 && code != 20 && code != 21) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const benchrun::CRunFolder runFolder("tvo-request-bench");
  if (argc < 2) {
    std::cerr << "usage: translation_request_bench CFG [TVO-ENGINE]\n"
                 "CFG: the configuration of an engine home made with\n"
                 "  tvo-enginekit home DIR --glossary freedict:eng-fra --glossary freedict:fra-eng \\\n"
                 "    --glossary freedict:eng-deu --glossary freedict:deu-eng\n";
    return 2;
  }
  const std::string configurationPath = argv[1];
  const std::string engine = argc > 2 ? argv[2] : TVO_ENGINE_TOOL;
  std::string configuration;
  {
    std::ifstream in(configurationPath, std::ios::binary);
    if (!in) {
      std::cerr << "translation_request_bench: cannot read " << configurationPath << "\n";
      return 1;
    }
    configuration.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<benchmix::SEntry> entries;
  if (!benchmix::ReadFreeDictEntries("/usr/share/dictd/freedict-eng-deu", entries)) {
    std::cerr << "translation_request_bench: needs dict-freedict-eng-deu\n";
    return 1;
  }
  const std::vector<std::string> mix = benchmix::MakeWordMix(entries, 8000, 2000);
  std::vector<benchpeer::SDictdDatabase> databases;
  std::vector<std::string> allUris;
  for (const char* pair : kPairs) {
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
    allUris.push_back(Uri(pair));
  }
  benchpeer::CDictdPeer dictd(databases);
  if (!dictd.Ready()) {
    std::cerr << "translation_request_bench: dictd did not start (deps/lookup-bench.txt)\n";
    return 1;
  }
  if (tvo_init(configuration.c_str(), nullptr) != kTvoOk) {
    std::cerr << "translation_request_bench: tvo_init failed on " << configurationPath << "\n";
    return 1;
  }
  char load[64] = "?";
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(load, sizeof load, file) == nullptr) {
      std::snprintf(load, sizeof load, "?");
    }
    std::fclose(file);
  }
  std::printf("load: %.14s on %u cores; %zu words (8,000 eng-deu headwords, 2,000 misspelt)\n", load,
              std::thread::hardware_concurrency(), mix.size());
  const std::vector<std::string> engDeu = {Uri("eng-deu")};
  RunOurs({mix.begin(), mix.begin() + 200}, allUris);  // the glossaries' first pages in memory
  PrintSides("(a) eng-deu alone", RunOurs(mix, engDeu), RunDictd(dictd.Port(), "fd-eng-deu", mix));
  PrintSides("(b) four glossaries listed / DEFINE *", RunOurs(mix, allUris), RunDictd(dictd.Port(), "*", mix));

  std::printf("(c) eng-deu alone from threads (dictd: as many connections)\n");
  std::printf("  %8s %12s %12s %8s %14s\n", "threads", "ours w/s", "dictd w/s", "ratio", "ours vs 1 thr");
  double single = 0;
  for (const size_t threads : {1u, 2u, 4u, 8u}) {
    const double ours = Threaded(threads, mix.size(), [&](size_t t, size_t n) { return RunOurs(mix, engDeu, t, n); });
    const double peer = Threaded(threads, mix.size(),
                                 [&](size_t t, size_t n) { return RunDictd(dictd.Port(), "fd-eng-deu", mix, t, n); });
    single = threads == 1 ? ours : single;
    std::printf("  %8zu %12.0f %12.0f %7.1fx %13.2fx\n", threads, ours, peer, peer > 0 ? ours / peer : 0.0,
                single > 0 ? ours / single : 0.0);
  }
  std::printf("  aim: 4 threads at least 2.5x one thread\n");
  tvo_terminate();

  std::vector<double> oursMs, dictMs;
  const std::string port = std::to_string(dictd.Port());
  const bool haveDict = access("/usr/bin/dict", X_OK) == 0;
  for (size_t i = 0; i < kProcessWords && i < mix.size(); ++i) {
    oursMs.push_back(TimeProcess({engine, "translate", configurationPath, "--text=" + mix[i], "--click", "0",
                                  "--glossary", Uri("eng-deu")}));
    if (haveDict) {
      dictMs.push_back(TimeProcess({"/usr/bin/dict", "-h", "127.0.0.1", "-p", port, "-d", "fd-eng-deu", mix[i]}));
    }
  }
  const auto failed = [](const std::vector<double>& v) { return std::count_if(v.begin(), v.end(), [](double ms) { return ms < 0; }); };
  std::printf("(d) one process per lookup, %zu words: tvo-engine translate median %.1f ms (%td failed), "
              "dict -h 127.0.0.1 median %.1f ms (%td failed%s)\n",
              oursMs.size(), Percentile(oursMs, 0.5), failed(oursMs), Percentile(dictMs, 0.5), failed(dictMs),
              haveDict ? "" : "; dict is not installed");
  return 0;
}
