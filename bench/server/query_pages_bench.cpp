// Glossary pages ("gp") through the engine facade and the hosts' request
// context against dictd's MATCH on loopback, in one run, on an engine home
// of FreeDict eng-fra, fra-eng, eng-deu and deu-eng (made with
// tvo-enginekit; its configuration is the argument) and dictd serving the
// packaged files of the same four dictionaries:
//   (a) auto-complete pages (auto=1, page size 100) of eng-deu for the
//       three-letter prefixes of its headwords (at most 3,000, spread over
//       the alphabet), against MATCH fd-eng-deu prefix PREFIX;
//   (b) words pages merged over the four glossaries for each letter A-Z
//       (page size 100), against MATCH * prefix LETTER;
//   requests per second and p50/p95/p99 latency per request for both sides.
// Our side includes decoding the request, dispatch, the page and sending
// it to a sink that keeps the bytes; dictd's includes the loopback round
// trip and reading its whole reply.
//   query_pages_bench CFG
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/web/query_request_context.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng"};
constexpr size_t kMostPrefixes = 3000;

struct SSide {
  double perSecond = 0;
  std::vector<double> micros;
  size_t answered = 0;
  size_t bytes = 0;
};

std::string Uri(const char* pair) { return std::string("FreeDict!freedict-") + pair + "!" + pair; }

class CCountingSink : public IQueryReplySink {
public:
  size_t bytes = 0;
  std::string last;
  bool SendHeaders(const char*, int length) override {
    bytes += static_cast<size_t>(length);
    return true;
  }
  bool SendBody(const unsigned char* data, int length) override {
    bytes += static_cast<size_t>(length);
    last.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return true;
  }
  bool SetAutomaticFlush(bool) override { return true; }
};

SSide RunOurs(const std::vector<std::string>& queries) {
  SSide side;
  IBContent* engine = GetCS(nullptr);
  const auto start = Clock::now();
  for (const std::string& query : queries) {
    const auto begin = Clock::now();
    CCountingSink sink;
    CQueryRequestContext context({"http://127.0.0.1/tvo", "localhost", "127.0.0.1"}, &sink);
    if (context.Init(query, "") && engine->ProcessRequest(&context, nullptr, nullptr) == 0 &&
        sink.last.find("<tvo:Term>") != std::string::npos) {
      ++side.answered;
    }
    side.bytes += sink.bytes;
    side.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  side.perSecond = static_cast<double>(side.micros.size()) /
                   std::chrono::duration<double>(Clock::now() - start).count();
  return side;
}

SSide RunDictd(int port, const std::vector<std::string>& commands) {
  benchpeer::SDictdRun run = benchpeer::RunDictdCommands(port, commands);
  SSide side;
  side.perSecond = run.perSecond;
  side.micros = std::move(run.micros);
  side.answered = run.answered;
  return side;
}

using benchpeer::Percentile;

void PrintSides(const char* title, const SSide& ours, const SSide& dictd, double target, bool latency) {
  std::printf("%s\n", title);
  std::printf("  %-22s %10s %9s %9s %9s %9s\n", "", "requests/s", "p50 us", "p95 us", "p99 us", "answered");
  for (const auto& [name, side] : {std::pair{"gp (ProcessRequest)", &ours}, std::pair{"dictd MATCH", &dictd}}) {
    std::printf("  %-22s %10.0f %9.1f %9.1f %9.1f %9zu\n", name, side->perSecond, Percentile(side->micros, 0.5),
                Percentile(side->micros, 0.95), Percentile(side->micros, 0.99), side->answered);
  }
  const double ratio = dictd.perSecond > 0 ? ours.perSecond / dictd.perSecond : 0.0;
  std::printf("  ratio %.1fx (target >= %.0fx)", ratio, target);
  if (latency) {
    const double p99 = Percentile(ours.micros, 0.99), median = Percentile(dictd.micros, 0.5);
    std::printf("; our p99 %.1f us %s dictd's median %.1f us", p99, p99 < median ? "under" : "NOT under", median);
  }
  std::printf("; our reply bytes %zu\n", ours.bytes);
}

// Three-letter lower-case prefixes of the headwords, every n-th of the
// distinct ones so that the whole alphabet is covered.
std::vector<std::string> Prefixes(const std::vector<benchmix::SEntry>& entries) {
  std::set<std::string> distinct;
  for (const benchmix::SEntry& entry : entries) {
    std::string prefix;
    for (char c : entry.headword) {
      if (prefix.size() == 3) break;
      if (!std::isalpha(static_cast<unsigned char>(c))) break;
      prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (prefix.size() == 3) distinct.insert(prefix);
  }
  std::vector<std::string> all(distinct.begin(), distinct.end());
  const size_t step = all.size() > kMostPrefixes ? all.size() / kMostPrefixes + 1 : 1;
  std::vector<std::string> chosen;
  for (size_t i = 0; i < all.size(); i += step) chosen.push_back(all[i]);
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: query_pages_bench CFG\n";
    return 2;
  }
  std::string configuration;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "query_pages_bench: cannot read " << argv[1] << "\n";
      return 1;
    }
    configuration.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<benchmix::SEntry> entries;
  if (!benchmix::ReadFreeDictEntries("/usr/share/dictd/freedict-eng-deu", entries)) {
    std::cerr << "query_pages_bench: needs dict-freedict-eng-deu\n";
    return 1;
  }
  const std::vector<std::string> prefixes = Prefixes(entries);
  std::vector<benchpeer::SDictdDatabase> databases;
  std::string allUris;
  for (const char* pair : kPairs) {
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
    allUris += (allUris.empty() ? "" : ",") + Uri(pair);
  }
  benchpeer::CDictdPeer dictd(databases);
  if (!dictd.Ready()) {
    std::cerr << "query_pages_bench: dictd did not start (deps/lookup-bench.txt)\n";
    return 1;
  }
  if (tvo_init(configuration.c_str(), nullptr) != kTvoOk) {
    std::cerr << "query_pages_bench: tvo_init failed on " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::string> ourPrefixQueries, dictdPrefixCommands;
  for (const std::string& prefix : prefixes) {
    ourPrefixQueries.push_back("rt=gp&uri=" + Uri("eng-deu") + "&auto=1&pagesize=100&cinitial=" + prefix);
    dictdPrefixCommands.push_back("MATCH fd-eng-deu prefix \"" + prefix + "\"\r\n");
  }
  std::vector<std::string> ourLetterQueries, dictdLetterCommands;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    ourLetterQueries.push_back("rt=gp&uris=" + allUris + "&pagesize=100&cinitial=" + std::string(1, letter));
    dictdLetterCommands.push_back("MATCH * prefix \"" + std::string(1, static_cast<char>(letter + 32)) + "\"\r\n");
  }
  // One warming pass of each kind opens the glossaries.
  RunOurs({ourPrefixQueries.front(), ourLetterQueries.front()});
  std::printf("prefixes: %zu three-letter prefixes of %zu eng-deu headwords; letters A-Z over 4 glossaries\n",
              prefixes.size(), entries.size());
  PrintSides("(a) auto-complete pages of eng-deu", RunOurs(ourPrefixQueries),
             RunDictd(dictd.Port(), dictdPrefixCommands), 10, true);
  PrintSides("(b) merged letter pages over four glossaries", RunOurs(ourLetterQueries),
             RunDictd(dictd.Port(), dictdLetterCommands), 2, false);
  tvo_terminate();
  return 0;
}
