// The translation road against its peers, side by side in one run, on the
// FreeDict English-German dictionary (Debian dict-freedict-eng-deu) and one
// fixed 10,000-word mix (8,000 headwords and 2,000 misspelt ones: a letter
// replaced):
//   Road: each word of the mix as a line, click 0, through
//     CGlossarySearch::GetTranslations with the result XML written as UTF-8;
//     against dictd answering DEFINE for the same words over loopback on one
//     connection (its client re-arms TCP_QUICKACK before each read).
//   The road again on one load, the mix run once before the timing: served
//     from the definitions the glossary keeps.
//   Fallback road: the same on a copy of the glossary whose minimum
//     substring and prefix lengths are 4, so that misses run the substring
//     and prefix searches; against sdcv in its default mode (exact, then
//     similar words) over a StarDict copy of the same entries, the words
//     given on its standard input.
// Figures: words per second, median of three passes each.
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/dictd.h"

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using WString = TVO::BaseString<wchar_t>;

// A smoke run takes the small English-French dictionary (dict-freedict-eng-fra)
// and a short mix, once.
const char* const kBase =
    benchsmoke::SmokeOr("/usr/share/dictd/freedict-eng-deu", "/usr/share/dictd/freedict-eng-fra");
const size_t kHeadwords = benchsmoke::SmokeOr<size_t>(8000, 80);
const size_t kMisses = benchsmoke::SmokeOr<size_t>(2000, 20);
const int kPasses = benchsmoke::SmokeOr(3, 1);

using benchmix::SEntry;

std::string g_folder;

bool ReadEntries(std::vector<SEntry>& entries) { return benchmix::ReadFreeDictEntries(kBase, entries); }

// The compiled glossary: UTF-8, English to German, one case-insensitive
// term per entry; with minimums, a folded words sequence as well.
std::string BuildGlossary(const std::vector<SEntry>& entries, int minimum, const std::string& name) {
  STVDFixture f;
  f.properties[1] = "FreeDict English-German";
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.properties[17] = std::string("\x00\x00\x80\x00", 4);
  f.properties[26] = "U";
  f.properties[27] = "U";
  f.properties[55] = "bench!eng-deu!" + name;
  f.properties[67] = std::string(1, static_cast<char>(minimum));
  f.properties[68] = std::string(1, static_cast<char>(minimum));
  CSimilarCharactersMatch folding;
  folding.SetInputType(253, 0);
  f.fold = [folding](const std::string& bytes) { return folding.FoldBytes(bytes); };
  std::set<std::u16string> sequence;
  for (const SEntry& e : entries) {
    STVDFixtureTerm term;
    term.text = e.headword;
    term.definitions.push_back({FreeDict::TextMarkup(e.definition), "", std::nullopt});
    f.terms.push_back(std::move(term));
    if (minimum > 0) {
      WString folded;
      folding.TranslateSimilarCharacters(WideFromUtf8(e.headword), folded);
      std::u16string units;
      for (wchar_t c : folded) {
        units += static_cast<char16_t>(c);
      }
      sequence.insert(units);
    }
  }
  for (const auto& units : sequence) {
    f.wordsSequence.push_back({units, u""});
  }
  const std::string path = g_folder + "/" + name + ".tvd";
  if (!WriteTVDFixtureFile(WideFromUtf8(path), BuildTVDFixture(f))) {
    return {};
  }
  return path;
}

std::vector<std::string> MakeMix(const std::vector<SEntry>& entries) {
  return benchmix::MakeWordMix(entries, kHeadwords, kMisses);
}

// ---- The road --------------------------------------------------------------

struct SRoadRun {
  double wordsPerSecond = 0;
  size_t found = 0;
};

// One line through the road, its result XML written as UTF-8 to sink;
// true when the result has an XML text. Kept out of line so that a profiler
// can count the road alone (callgrind --toggle-collect=*TranslateLine*).
[[gnu::noinline]] bool TranslateLine(CGlossarySearch& search, CSimpleTransContext& context, const WString& line,
                                     std::string& sink) {
  BXMLResult result(&context, kResultTranslation);
  search.GetTranslations(line, 0, false, false, result, nullptr);
  result.SortResults();
  WString xml;
  if (!result.GetXML(xml)) {
    return false;
  }
  TVO::BaseString<char> utf8;
  ConvertTextFormat(xml.data(), static_cast<uint32_t>(xml.size()), kUtf8CodePage, utf8);
  sink.assign(utf8);
  return true;
}

// With warm, the mix runs once untimed on the same load first, so that the
// timed run is served from the definitions the glossary keeps.
SRoadRun RunRoad(const std::string& path, const std::vector<std::string>& mix, bool warm = false) {
  SRoadRun run;
  CLookupFileAttributes* installed = nullptr;
  if (LoadInstalledGlossary(WideFromUtf8(path), SGlossaryLoadOptions(), installed) != 0) {
    return run;
  }
  CSimpleTransContext context;
  CGlossarySearch search;
  if (AttachGlossarySearch(installed, search, &context) == 0) {
    std::vector<WString> lines;
    for (const std::string& w : mix) {
      lines.push_back(WideFromUtf8(w));
    }
    std::string sink;
    if (warm) {
      for (const WString& line : lines) {
        TranslateLine(search, context, line, sink);
      }
    }
    const auto start = Clock::now();
    for (const WString& line : lines) {
      run.found += TranslateLine(search, context, line, sink) ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.wordsPerSecond = static_cast<double>(mix.size()) / seconds;
  }
  search.Detach();
  installed->DereferenceObject(nullptr);
  return run;
}

// A digest of every reply of the mix (FNV-1a over the UTF-8 result XML),
// fresh and then again on the same load: two builds that print the same
// digests answered alike.
void PrintDigest(const std::string& path, const std::vector<std::string>& mix) {
  for (const uint64_t budget : {UINT64_MAX, uint64_t{0}}) {
    SGlossaryLoadOptions options;
    options.cacheBudget = budget;
    CLookupFileAttributes* installed = nullptr;
    if (LoadInstalledGlossary(WideFromUtf8(path), options, installed) != 0) {
      return;
    }
    CSimpleTransContext context;
    CGlossarySearch search;
    if (AttachGlossarySearch(installed, search, &context) == 0) {
      for (const char* run : {"fresh", "again"}) {
        uint64_t digest = 1469598103934665603ull;
        std::string sink;
        for (const std::string& w : mix) {
          sink.clear();
          TranslateLine(search, context, WideFromUtf8(w), sink);
          for (const char c : sink + '\n') {
            digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
          }
        }
        std::printf("%s, %s: digest %016llx\n", budget == 0 ? "from the file" : "sections held", run,
                    static_cast<unsigned long long>(digest));
      }
    }
    search.Detach();
    installed->DereferenceObject(nullptr);
  }
}

// ---- dictd -----------------------------------------------------------------

double RunDictd(const std::vector<std::string>& mix, size_t& found) {
  found = 0;
  benchpeer::CDictdPeer dictd("eng-deu", std::string(kBase) + ".dict.dz", std::string(kBase) + ".index");
  const int fd = dictd.Ready() ? benchpeer::ConnectLoopback(dictd.Port()) : -1;
  double rate = 0;
  if (fd >= 0) {
    std::string pending;
    bool matched = false;
    // The banner: 220.
    char chunk[4096];
    while (pending.find("\n") == std::string::npos) {
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        break;
      }
      pending.append(chunk, static_cast<size_t>(n));
    }
    pending.clear();
    const auto start = Clock::now();
    for (const std::string& word : mix) {
      const std::string request = "DEFINE eng-deu \"" + word + "\"\r\n";
      if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
          !benchpeer::ReadDefineReply(fd, pending, matched)) {
        break;
      }
      found += matched ? 1 : 0;
    }
    rate = static_cast<double>(mix.size()) / std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
  }
  return rate;
}

// ---- sdcv ------------------------------------------------------------------

// A StarDict dictionary of the entries: .ifo, .idx (sorted as StarDict
// sorts: ASCII case-insensitively, then byte-wise) and .dict.
bool WriteStarDict(const std::vector<SEntry>& entries, const std::string& folder) {
  std::vector<const SEntry*> sorted;
  for (const SEntry& e : entries) {
    sorted.push_back(&e);
  }
  auto fold = [](const std::string& s) {
    std::string out = s;
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c + 32);
      }
    }
    return out;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const SEntry* a, const SEntry* b) {
    const std::string fa = fold(a->headword);
    const std::string fb = fold(b->headword);
    return fa != fb ? fa < fb : a->headword < b->headword;
  });
  std::filesystem::create_directories(folder);
  std::ofstream dict(folder + "/eng-deu.dict", std::ios::binary);
  std::ofstream idx(folder + "/eng-deu.idx", std::ios::binary);
  uint32_t offset = 0;
  uint64_t idxSize = 0;
  for (const SEntry* e : sorted) {
    dict << e->definition;
    const uint32_t size = static_cast<uint32_t>(e->definition.size());
    idx << e->headword << '\0';
    const uint32_t be[2] = {htonl(offset), htonl(size)};
    idx.write(reinterpret_cast<const char*>(be), sizeof be);
    idxSize += e->headword.size() + 1 + 8;
    offset += size;
  }
  std::ofstream ifo(folder + "/eng-deu.ifo", std::ios::binary);
  ifo << "StarDict's dict ifo file\nversion=2.4.2\nbookname=FreeDict English-German\nwordcount=" << sorted.size()
      << "\nidxfilesize=" << idxSize << "\nsametypesequence=m\n";
  return static_cast<bool>(dict) && static_cast<bool>(idx) && static_cast<bool>(ifo);
}

// sdcv takes the words as arguments (it reads no words from a pipe); a
// first call with one word writes its index cache, outside the timing.
double RunSdcv(const std::vector<std::string>& mix, const std::string& dataDir) {
  if (access("/usr/bin/sdcv", X_OK) != 0) {
    return 0;
  }
  const std::string home = "HOME=" + g_folder;
  auto run = [&](const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"sdcv", "-n", "--utf8-input", "--utf8-output", "--data-dir", dataDir.c_str()};
    for (const std::string& w : words) {
      argv.push_back(w.c_str());
    }
    argv.push_back(nullptr);
    const char* environment[] = {home.c_str(), "LANG=C.UTF-8", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/usr/bin/sdcv", &actions, nullptr, const_cast<char**>(argv.data()),
                                    const_cast<char**>(environment));
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned == 0) {
      waitpid(pid, &status, 0);
    }
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  if (!run({mix.front()})) {
    return 0;
  }
  const auto start = Clock::now();
  const bool ok = run(mix);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok ? static_cast<double>(mix.size()) / seconds : 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// With --road-only [PASSES [GLOSSARY]], only the road's passes run (for
// profiling); a GLOSSARY path is written on the first such run and used as
// it is afterwards, so that a profiled run does not build it.
// --fallback-only [PASSES [GLOSSARY]] does the same for the road with its
// fallback, on the copy with minimum substring and prefix lengths of 4;
// --warm-road-only for the road timed on its second run of the mix;
// --digest [0 GLOSSARY] prints digests of the replies instead of timing them.
int main(int argc, char** argv) {
  const bool fallbackOnly = argc > 1 && std::strcmp(argv[1], "--fallback-only") == 0;
  const bool warmOnly = argc > 1 && std::strcmp(argv[1], "--warm-road-only") == 0;
  const bool digestOnly = argc > 1 && std::strcmp(argv[1], "--digest") == 0;
  const bool roadOnly =
      fallbackOnly || warmOnly || digestOnly || (argc > 1 && std::strcmp(argv[1], "--road-only") == 0);
  const std::string kept = roadOnly && argc > 3 ? argv[3] : "";
  std::string pattern = (std::filesystem::temp_directory_path() / "tvo_translation_benchXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return 1;
  }
  g_folder = pattern;
  UseMorphologyLanguageServices();
  std::vector<SEntry> entries;
  if (!ReadEntries(entries)) {
    std::cerr << "translation_bench: needs " << kBase << ".index and .dict.dz (dict-freedict-eng-deu)\n";
    return 1;
  }
  const std::vector<std::string> mix = MakeMix(entries);
  std::string glossary;
  if (!kept.empty() && access(kept.c_str(), R_OK) == 0) {
    glossary = kept;
  } else {
    glossary = fallbackOnly ? BuildGlossary(entries, 4, "eng-deu-min4") : BuildGlossary(entries, 0, "eng-deu");
    if (!kept.empty() && !glossary.empty()) {
      std::filesystem::copy_file(glossary, kept, std::filesystem::copy_options::overwrite_existing);
      glossary = kept;
    }
  }
  if (digestOnly) {
    PrintDigest(glossary, mix);
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
  }
  if (roadOnly) {
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : kPasses;
    for (int pass = 0; pass < passes; ++pass) {
      const SRoadRun r = RunRoad(glossary, mix, warmOnly);
      std::printf("%s: %.0f words/s, %zu answered\n", fallbackOnly ? "road with fallback" : "translation road",
                  r.wordsPerSecond, r.found);
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
  }
  const std::string copy = BuildGlossary(entries, 4, "eng-deu-min4");
  const std::string stardict = g_folder + "/stardict";
  if (glossary.empty() || copy.empty() || !WriteStarDict(entries, stardict)) {
    std::cerr << "translation_bench: cannot write the dictionaries\n";
    return 1;
  }
  std::printf("FreeDict %s: %zu entries; mix: %zu headwords + %zu misspelt, median of %d passes\n",
              std::strrchr(kBase, '/') + std::strlen("/freedict-"), entries.size(), kHeadwords, kMisses, kPasses);
  std::vector<double> road, warmRoad, dictd, fallback, sdcv;
  size_t roadFound = 0, warmFound = 0, dictdFound = 0, fallbackFound = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const SRoadRun r = RunRoad(glossary, mix);
    road.push_back(r.wordsPerSecond);
    roadFound = r.found;
    const SRoadRun w = RunRoad(glossary, mix, true);
    warmRoad.push_back(w.wordsPerSecond);
    warmFound = w.found;
    dictd.push_back(RunDictd(mix, dictdFound));
    const SRoadRun f = RunRoad(copy, mix);
    fallback.push_back(f.wordsPerSecond);
    fallbackFound = f.found;
    sdcv.push_back(RunSdcv(mix, stardict));
  }
  const double roadRate = Median(road), warmRate = Median(warmRoad), dictdRate = Median(dictd),
               fallbackRate = Median(fallback), sdcvRate = Median(sdcv);
  std::printf("%-44s %12s %10s\n", "", "words/s", "answered");
  std::printf("%-44s %12.0f %10zu\n", "translation road (result XML)", roadRate, roadFound);
  std::printf("%-44s %12.0f %10zu\n", "dictd DEFINE over loopback", dictdRate, dictdFound);
  std::printf("%-44s %12.1fx   (target >= 10x)\n", "  ratio", dictdRate > 0 ? roadRate / dictdRate : 0.0);
  std::printf("%-44s %12.0f %10zu\n", "road, second run of the mix on one load", warmRate, warmFound);
  std::printf("%-44s %12.1fx   (definitions kept)\n", "  ratio", dictdRate > 0 ? warmRate / dictdRate : 0.0);
  std::printf("%-44s %12.0f %10zu\n", "road with substring/prefix fallback (min 4)", fallbackRate, fallbackFound);
  std::printf("%-44s %12.0f %10s\n", "sdcv default mode (exact, then similar)", sdcvRate, "-");
  std::printf("%-44s %12.1fx   (target >= 2x)\n", "  ratio", sdcvRate > 0 ? fallbackRate / sdcvRate : 0.0);
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
  // A measured run prints a side that did not run as 0; a smoke run fails.
  if (benchsmoke::Smoke() &&
      (roadFound == 0 || warmFound != roadFound || dictdFound == 0 || fallbackFound == 0 || sdcvRate <= 0)) {
    std::cerr << "translation_bench: a side answered nothing or did not run\n";
    return 1;
  }
  return 0;
}
