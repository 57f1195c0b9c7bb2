// A whole compiled glossary read the way the compiler imports one: the word
// offsets (ReadWordOffsets), then the reverse links and ReadTerm for every
// definition, on a fixture the size of eng-deu (464,228 entries with
// definitions of about 200 bytes, terms from the wamerican word list).
// Beside it, in the same run, the peer named for the figure: dictfmt -c5
// and dictzip building a dictionary of the same entries (skipped when they
// are not installed).
#include "bench/common/smoke.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t kEntries = benchsmoke::SmokeOr<size_t>(464'228, 5'000);
constexpr size_t kDefinitionBytes = 200;
const char kWordList[] = "/usr/share/dict/words";

const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string f = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tvo_walk_bench_" +
                    std::to_string(getpid()) + "/";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  return folder;
}

struct SEntries {
  std::vector<std::string> terms;
  std::vector<std::string> definitions;
};

// The same entries for both sides: terms from the word list (numbered past
// its end), definitions of kDefinitionBytes letters and spaces.
const SEntries* Entries() {
  static const SEntries* entries = []() -> const SEntries* {
    std::ifstream in(kWordList);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word);) {
      if (!word.empty()) words.push_back(word);
    }
    if (words.empty()) return nullptr;
    auto* out = new SEntries;
    uint32_t state = 99;
    for (size_t i = 0; i < kEntries; ++i) {
      std::string term = words[i % words.size()];
      if (i >= words.size()) term += std::to_string(i / words.size());
      out->terms.push_back(term);
      std::string text;
      while (text.size() < kDefinitionBytes) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 8) % words.size()];
        text += ' ';
      }
      // Cut at a character's start (the list is UTF-8), then padded.
      text.resize(kDefinitionBytes);
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
      if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
      text.resize(kDefinitionBytes, ' ');
      out->definitions.push_back(text);
    }
    return out;
  }();
  return entries;
}

const std::string* GlossaryPath() {
  static const std::string* path = []() -> const std::string* {
    const SEntries* entries = Entries();
    if (entries == nullptr) return nullptr;
    STVDFixture fixture;
    fixture.terms.reserve(kEntries);
    for (size_t i = 0; i < kEntries; ++i) {
      STVDFixtureTerm term;
      term.text = entries->terms[i];
      STVDFixtureDefinition definition;
      definition.text = entries->definitions[i];
      term.definitions.push_back(definition);
      fixture.terms.push_back(std::move(term));
    }
    fixture.wordsSequence = {{u"x", u""}};  // not measured
    auto* p = new std::string(Folder() + "eng-deu-size.tvd");
    if (!WriteTVDFixtureFile(TVO::BaseString<wchar_t>(std::wstring(p->begin(), p->end()).c_str()),
                             BuildTVDFixture(fixture))) {
      return nullptr;
    }
    return p;
  }();
  return path;
}

void BM_WholeFileWalk(benchmark::State& state) {
  const std::string* path = GlossaryPath();
  if (path == nullptr) {
    state.SkipWithError("no word list at /usr/share/dict/words (Debian package wamerican)");
    return;
  }
  const TVO::BaseString<wchar_t> wide(std::wstring(path->begin(), path->end()).c_str());
  size_t definitions = 0;
  for (auto _ : state) {
    CTVDFileInterpreter reader(wide, nullptr);
    CBufferPointer words;
    reader.ReadWordsTable(words);
    std::vector<uint64_t> offsets;
    CExpressionWordsMatchVector matches;
    reader.ReadWordOffsets(words, offsets, matches);
    reader.PrepareForGlossaryExtraction(true);
    TVO::BaseString<char> term;
    bool caseSensitive = false;
    std::vector<TVO::BaseString<char>> others;
    CBufferPointer definition;
    bool longForm = false;
    definitions = 0;
    while (reader.ReadTerm(term, caseSensitive, others, definition, longForm)) {
      ++definitions;
    }
    benchmark::DoNotOptimize(definitions);
  }
  state.counters["entries"] = static_cast<double>(definitions);
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(definitions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeFileWalk)->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::SmokeOr(3, 1))->UseRealTime();

// dictfmt -c5 and dictzip on the same entries, timed as one command.
void BM_DictfmtAndDictzip(benchmark::State& state) {
  const SEntries* entries = Entries();
  if (entries == nullptr || system("command -v dictfmt >/dev/null && command -v dictzip >/dev/null") != 0) {
    state.SkipWithError("dictfmt and dictzip are not installed (Debian packages dictfmt and dictzip)");
    return;
  }
  const std::string source = Folder() + "eng-deu-size.c5";
  {
    std::ofstream out(source);
    for (size_t i = 0; i < kEntries; ++i) {
      out << "_____\n\n" << entries->terms[i] << "\n" << entries->definitions[i] << "\n";
    }
  }
  const std::string base = Folder() + "eng-deu-size";
  const std::string command = "dictfmt -c5 --utf8 -s bench " + base + " < " + source + " >/dev/null 2>&1 && dictzip -f " +
                              base + ".dict";
  for (auto _ : state) {
    if (system(command.c_str()) != 0) {
      state.SkipWithError("dictfmt or dictzip failed");
      break;
    }
  }
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(kEntries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DictfmtAndDictzip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
