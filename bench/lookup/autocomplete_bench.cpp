// Auto-complete against dictd's prefix match, in one run on the FreeDict
// English-German data (Debian packages dict-freedict-eng-deu and dictd):
//   AutoComplete: GetAutoComplete (at most 20 words) of the first three
//     letters of each of 6,000 headwords drawn with a fixed seed, on a
//     compiled glossary of every eng-deu headword built with the fixture
//     writer (sections cached);
//   DictdMatchPrefix: "MATCH fd-eng-deu prefix" with the same prefixes to
//     dictd on loopback, one connection, TCP_QUICKACK re-armed after each
//     receive as the dict client does.
// Each reports requests per second; the ratio is printed at the end.
#include "bench/common/dictd_peer.h"
#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <benchmark/benchmark.h>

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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using WString = TVO::BaseString<wchar_t>;
using Clock = std::chrono::steady_clock;
using benchpeer::ConnectLoopback;
using benchpeer::SendAll;

// A smoke run takes the small English-French dictionary (dict-freedict-eng-fra).
const size_t kHeadwords = benchsmoke::SmokeOr<size_t>(6000, 200);
constexpr uint32_t kMaximumWords = 20;
const char* const kIndex =
    benchsmoke::SmokeOr("/usr/share/dictd/freedict-eng-deu.index", "/usr/share/dictd/freedict-eng-fra.index");
const char* const kData =
    benchsmoke::SmokeOr("/usr/share/dictd/freedict-eng-deu.dict.dz", "/usr/share/dictd/freedict-eng-fra.dict.dz");

// Filled by the two benchmarks and read by main once both are done; a rate still at 0 means that
// side was skipped or not run. The answered counts are for one pass over the prefixes.
double g_ourRate = 0;
double g_dictdRate = 0;
size_t g_ourAnswered = 0;
size_t g_dictdAnswered = 0;

std::string Narrow(const WString& wide, uint32_t codePage) {
  TVO::BaseString<char> out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), codePage, out);
  return out;
}

// prefixes[i] and utf8Prefixes[i] are the same draw, wide for the glossary and UTF-8 for dictd, so
// both sides get equal requests in equal order. ok turns true only once the file is written and
// the prefixes are drawn.
struct SData {
  bool ok = false;
  std::string path;
  std::vector<WString> prefixes;
  std::vector<std::string> utf8Prefixes;
  size_t terms = 0;
};

// Builds the glossary file and the prefixes on the first call and returns the same object
// afterwards. Both benchmarks call it before their clocks start, so the building is not timed.
const SData& Data() {
  static const SData data = [] {
    SData d;
    std::ifstream in(kIndex);
    if (!in) {
      return d;
    }
    // Every distinct headword that the Western code page can hold.
    std::vector<WString> headwords;
    std::set<WString> seen;
    for (std::string line; std::getline(in, line);) {
      const std::string head = line.substr(0, line.find('\t'));
      // The headword is what stands before the first tab. dictd's own entries, such as
      // 00databaseinfo, describe the dictionary and are no headwords.
      if (head.empty() || head.rfind("00database", 0) == 0 || head.rfind("00-database", 0) == 0) {
        continue;
      }
      const WString wide = WideFromUtf8(head);
      WString back;
      const std::string bytes = Narrow(wide, 1252);
      ConvertTextFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), 1252, back);
      // A headword passes only if it survives the trip to code page 1252 and back unchanged:
      // "café" can, a Greek word cannot. insert().second is false for a repeat, which drops
      // duplicates while headwords keeps the index order.
      if (back == wide && seen.insert(wide).second) {
        headwords.push_back(wide);
      }
    }
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    STVDFixture f;
    f.properties[1] = "FreeDict English-German";
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte and be empty.
    f.properties[7] = std::string("\x00", 1);
    f.properties[8] = std::string("\x06", 1);
    f.properties[17] = std::string("\x00\x00", 2);
    f.properties[26] = "B";
    f.properties[27] = "B";
    f.properties[55] = "bench!eng-deu!x";
    // Folds with the same input type as folding above, so that the writer's folded terms and the
    // words sequence agree.
    f.fold = [](const std::string& bytes) {
      CSimilarCharactersMatch fold;
      fold.SetInputType(0, 0);
      return fold.FoldBytes(bytes);
    };
    for (const WString& h : headwords) {
      STVDFixtureTerm term;
      term.text = Narrow(h, 1252);
      term.definitions.push_back({"d", "", std::nullopt});
      f.terms.push_back(term);
      // The sequence holds the folded term, as the search folds what is typed.
      WString folded;
      folding.TranslateSimilarCharacters(h, folded);
      std::u16string units;
      for (const wchar_t c : folded) units.push_back(static_cast<char16_t>(c));
      f.wordsSequence.push_back({units, u""});
    }
    d.terms = f.terms.size();
    const char* tmp = getenv("TMPDIR");
    d.path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tvo_autocomplete_bench_" +
             std::to_string(getpid()) + ".tvd";
    if (!WriteTVDFixtureFile(WideFromUtf8(d.path), BuildTVDFixture(f))) {
      return d;
    }
    // The fixed seed gives the same draws in each run over the same index. Draws are with
    // replacement, so a prefix can come up more than once.
    std::mt19937 random(19);
    for (size_t i = 0; i < kHeadwords; ++i) {
      const WString& h = headwords[random() % headwords.size()];
      // substr stops at the end of a short headword: "go" gives "go", "house" gives "hou".
      const WString prefix(h.substr(0, 3));
      d.prefixes.push_back(prefix);
      d.utf8Prefixes.push_back(Utf8FromWide(prefix));
    }
    d.ok = true;
    return d;
  }();
  return data;
}

// Reads until a line with a final status: 250 (matches sent), 552 (no
// match) or another 5xx error; "answered" tells whether matches came.
bool ReadMatchReply(int fd, std::string& pending, bool& answered) {
  char chunk[16384];
  for (;;) {
    // Scans the complete lines in pending. With "152 ...\r\nfd-eng-deu ...\r\n25" the two full
    // lines are passed over and erased below, and "25" waits for the next receive to complete it.
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string code = pending.substr(start, 4);
      if (code == "250 " || (code.size() == 4 && code[0] == '5' && code[3] == ' ')) {
        answered = code == "250 ";
        // Whatever follows the final line stays in pending for the next call.
        pending.erase(0, end + 1);
        return true;
      }
    }
    pending.erase(0, start);
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return false;
    }
    const int on = 1;
    // Linux may go back to delayed acknowledgements on its own, so setting the option once would
    // not last.
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    pending.append(chunk, static_cast<size_t>(n));
  }
}

void BM_AutoComplete(benchmark::State& state) {
  const SData& d = Data();
  if (!d.ok) {
    state.SkipWithError("dict-freedict-eng-deu is not installed");
    return;
  }
  CLookupFileAttributes* installed = nullptr;
  CGlossarySearch search;
  CSimpleTransContext context;
  if (LoadInstalledGlossary(WideFromUtf8(d.path), SGlossaryLoadOptions(), installed) != 0 ||
      AttachGlossarySearch(installed, search, &context) != 0) {
    state.SkipWithError("the glossary did not load");
    return;
  }
  size_t answered = 0;
  std::vector<WString> words;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const WString& prefix : d.prefixes) {
      // An answer is judged by words.empty(), so words from the previous prefix must not remain.
      words.clear();
      uint32_t position = 0;
      search.GetAutoComplete(prefix, kMaximumWords, words, position);
      answered += words.empty() ? 0 : 1;
      benchmark::DoNotOptimize(words.data());
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double requests = static_cast<double>(state.iterations()) * static_cast<double>(d.prefixes.size());
  g_ourRate = requests / seconds;
  // The loop adds up all passes; dividing by the iterations gives the count for one pass, which
  // main prints beside kHeadwords. With 3 iterations and 5,900 prefixes answered in each, 17,700 /
  // 3 = 5,900.
  g_ourAnswered = answered / static_cast<size_t>(state.iterations());
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["answered"] = static_cast<double>(g_ourAnswered);
  state.counters["terms"] = static_cast<double>(d.terms);
  // The search lets go of the glossary before the reference from the load is given back.
  search.Detach();
  installed->DereferenceObject(nullptr);
}
BENCHMARK(BM_AutoComplete)->Iterations(benchsmoke::SmokeOr(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DictdMatchPrefix(benchmark::State& state) {
  const SData& d = Data();
  static benchpeer::CDictdPeer dictd("fd-eng-deu", kData, kIndex);
  if (!d.ok || !dictd.Ready()) {
    state.SkipWithError("dictd with dict-freedict-eng-deu is not installed");
    return;
  }
  const int fd = ConnectLoopback(dictd.Port());
  std::string pending;
  bool greeted = false;
  if (fd < 0) {
    state.SkipWithError("dictd did not answer");
    return;
  }
  // The greeting is 220; read it as a reply of its own.
  {
    char chunk[4096];
    while (pending.find('\n') == std::string::npos) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      pending.append(chunk, static_cast<size_t>(n));
    }
    greeted = pending.rfind("220 ", 0) == 0;
    // If no newline ever came, find gives npos, and npos + 1 wraps to 0, so the erase removes
    // nothing.
    pending.erase(0, pending.find('\n') + 1);
  }
  if (!greeted) {
    state.SkipWithError("dictd did not greet");
    close(fd);
    return;
  }
  size_t answered = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (const std::string& prefix : d.utf8Prefixes) {
      // The quotes keep a prefix with a space in one argument, such as "to " from "to be". The
      // next request goes out only after the previous reply is read, so each one pays a full round
      // trip.
      if (!SendAll(fd, "MATCH fd-eng-deu prefix \"" + prefix + "\"\r\n")) {
        state.SkipWithError("dictd stopped answering");
        break;
      }
      bool matched = false;
      if (!ReadMatchReply(fd, pending, matched)) {
        state.SkipWithError("dictd stopped answering");
        break;
      }
      answered += matched ? 1 : 0;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double requests = static_cast<double>(state.iterations()) * static_cast<double>(d.utf8Prefixes.size());
  g_dictdRate = requests / seconds;
  g_dictdAnswered = answered / static_cast<size_t>(state.iterations());
  state.counters["requests/s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["answered"] = static_cast<double>(g_dictdAnswered);
  SendAll(fd, "QUIT\r\n");
  close(fd);
}
// Wall time matters here: the matching is done in dictd's process, and the CPU time of this one
// would miss it.
BENCHMARK(BM_DictdMatchPrefix)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio needs both sides; if one was skipped or filtered out, its rate is still 0 and
  // nothing is printed.
  if (g_ourRate > 0 && g_dictdRate > 0) {
    std::printf("auto-complete %.0f requests/s (%zu of %zu answered), dictd MATCH prefix %.0f requests/s "
                "(%zu answered): %.1fx\n",
                g_ourRate, g_ourAnswered, kHeadwords, g_dictdRate, g_dictdAnswered, g_ourRate / g_dictdRate);
  }
  // path stays empty when the index could not be opened, and then there is no file to remove.
  if (!Data().path.empty()) {
    std::remove(Data().path.c_str());
  }
  return 0;
}
