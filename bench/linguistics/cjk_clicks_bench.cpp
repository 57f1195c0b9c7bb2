// Clicks in Chinese and Japanese lines and on Korean words, segmented
// against a compiled glossary as a click in the engine is: the lexical
// parser of the language takes the clicked word (the whole line for the
// unspaced languages), then the morphology adds its search terms. One
// iteration runs every click of the file once; items per second are clicks
// per second. cjk_bench.py makes the lines, the glossaries and the peers'
// answers and reads the terms this program writes.
//
//   TVO_CJK_CLICKS    "LANGUAGE\tCLICK\tPEER\tLINE" lines (UTF-8; language
//                     numbers 8, 10, 12; PEER the peer's word at the click)
//   TVO_CJK_GLOSSARY  the compiled glossary the clicks are segmented against
//   TVO_CJK_TERMS     where the terms of every click are written, before
//                     anything is timed: per click one line, "1" or "0"
//                     (the glossary holds PEER), then a tab and
//                     "TERM:SOURCE,SOURCE" for each term, the sources being
//                     the source words of the term's translations; then
//                     the terms that begin at every position of every
//                     Chinese and Japanese line are searched both through
//                     the glossary's in-memory letters and by walking the
//                     sequence, and any difference ends the run
//
// Without TVO_CJK_CLICKS (the smoke run) a few clicks on a glossary of a
// few words are timed.

#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/morphology.h"
#include "engine/linguistics/morphology/testing/words_fixture.h"
#include "tools/lookup/tool_glossary.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

struct SClick {
  int32_t language = 0;
  int32_t click = 0;
  WString peer;
  WString line;
};

const char kSmokeClicks[] =
    "10\t2\t人民\t中华人民共和国\n"
    "8\t3\t書く\t本を書きました\n"
    "12\t0\t학생\t학생들이\n";

std::vector<SClick> ReadClicks(const std::string& text) {
  std::vector<SClick> clicks;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) {
      fields.push_back(cell);
    }
    if (fields.size() != 4) {
      throw std::runtime_error("not a click line: " + row);
    }
    SClick click;
    click.language = std::stoi(fields[0]);
    click.click = std::stoi(fields[1]);
    click.peer = WideFromUtf8(fields[2]);
    click.line = WideFromUtf8(fields[3]);
    clicks.push_back(click);
  }
  return clicks;
}

std::string Utf8(const WString& text) { return Utf8FromWide(std::wstring_view(text.data(), text.size())); }

// The clicks, the glossary and the services of each language, made once.
struct SBench {
  std::vector<SClick> clicks;
  CToolGlossary glossary;
  std::string smokeGlossary;

  SBench() {
    std::string clicksText = kSmokeClicks;
    std::string path;
    if (const char* file = std::getenv("TVO_CJK_CLICKS")) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        throw std::runtime_error(std::string(file) + ": cannot be read");
      }
      std::ostringstream all;
      all << in.rdbuf();
      clicksText = all.str();
      const char* glossaryFile = std::getenv("TVO_CJK_GLOSSARY");
      if (glossaryFile == nullptr) {
        throw std::runtime_error("TVO_CJK_CLICKS goes with TVO_CJK_GLOSSARY");
      }
      path = glossaryFile;
    } else {
      path = WriteSmokeGlossary();
    }
    clicks = ReadClicks(clicksText);
    std::string error;
    SGlossaryLoadOptions load;
    load.reading = ESectionReading::atOpen;
    if (!glossary.Open(path, load, error)) {
      throw std::runtime_error(error);
    }
    if (!smokeGlossary.empty()) {
      std::remove(smokeGlossary.c_str());
    }
  }

  // One glossary of the three languages' words would mix charsets; the
  // smoke run is Unicode throughout, language Chinese: enough to run every
  // path once.
  std::string WriteSmokeGlossary() {
    smokeGlossary = "/tmp/cjk_clicks_bench_" + std::to_string(getpid()) + ".tvd";
    const STVDFixture fixture =
        MakeWordsFixture(10, 'U', {{"中华"}, {"人民"}, {"人民共和国"}, {"書き", '2'}, {"학생"}}, "bench!cjk!smoke");
    if (!WriteTVDFixtureFile(WideFromUtf8(smokeGlossary), BuildTVDFixture(fixture))) {
      throw std::runtime_error(smokeGlossary + ": cannot be written");
    }
    return smokeGlossary;
  }
};

SBench& Bench() {
  static SBench bench;
  return bench;
}

// The parser and the morphology of one language, as the engine keeps them
// for a glossary.
struct SServices {
  std::unique_ptr<ILexicalParser> parser;
  std::unique_ptr<IMorphology> morphology;

  explicit SServices(int32_t language) {
    parser.reset(CreateLexicalParser(TVO::BaseString<char>(), kUtf8CodePage, language, true));
    int32_t reported = 0;
    morphology.reset(CreateMorphologicalServiceForLanguage(language, reported));
  }

  // The terms of one click; false when the parser finds no word there.
  bool Click(const SClick& click, CGlossarySearch& search, CSearchTermSet& terms) {
    WString word;
    int32_t wordClick = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t from = 0;
    int32_t to = 0;
    if (parser->GetClickedWord(click.line, click.click, word, wordClick, &left, &right, &from, &to, false, false) !=
        0) {
      return false;
    }
    return morphology->ChangeToBaseForm(word, wordClick, from, to, &search, &terms) >= 0;
  }
};

// The source words of the glossary's translations of a term.
std::set<std::string> SourceWords(CGlossarySearch& search, const CSearchTerm& term) {
  std::set<std::string> sources;
  CTVDWordRecordSet records;
  if (search.GetWordRecords(term, records) < 0) {
    return sources;
  }
  for (const CTVDWordRecord& record : records) {
    CTVDTranslationRecordSet translations;
    if (search.GetTranslationRecordsForWordRecord(record, translations) < 0) {
      continue;
    }
    for (const CTVDTranslationRecord& translation : translations) {
      WString source;
      if (translation.GetSourceWord(source) >= 0 && !source.empty()) {
        sources.insert(Utf8(source));
      }
    }
  }
  return sources;
}

void WriteTerms(SBench& bench, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error(path + ": cannot be written");
  }
  CGlossarySearch& search = bench.glossary.Search();
  std::vector<std::unique_ptr<SServices>> services(16);
  for (const SClick& click : bench.clicks) {
    auto& service = services.at(static_cast<size_t>(click.language));
    if (!service) {
      service = std::make_unique<SServices>(click.language);
    }
    CSearchTermSet terms;
    service->Click(click, search, terms);
    out << (search.DoesTermExist(click.peer) ? "1" : "0");
    for (const CSearchTerm& term : terms) {
      out << "\t" << Utf8(term.m_text) << ":";
      bool first = true;
      for (const std::string& source : SourceWords(search, term)) {
        out << (first ? "" : ",") << source;
        first = false;
      }
    }
    out << "\n";
  }
}

std::string Answer(const std::vector<SNonBrokenWordContent>& words) {
  std::string out;
  for (const SNonBrokenWordContent& word : words) {
    out += Utf8(word.word) + " " + std::to_string(word.position) + ";";
  }
  return out;
}

// The in-memory search beside the walk at every start of every unspaced
// line, as the morphologies ask (up to the longest term of the initial)
// and in prefix mode; the number of searches compared.
size_t CompareWithWalk(SBench& bench) {
  const CNonBrokenWordsFinder finder(&bench.glossary.Search(), true);
  size_t compared = 0;
  for (const SClick& click : bench.clicks) {
    if (click.language == 12) {
      continue;
    }
    for (size_t start = 0; start < click.line.size(); ++start) {
      const int longest = finder.GetLongestTermLength(click.line[start]);
      const WString rest = click.line.substr(start, static_cast<size_t>(std::max(longest, 1)));
      for (int minimum = 1; minimum <= 3; ++minimum) {
        for (bool prefix : {false, true}) {
          std::vector<SNonBrokenWordContent> shared;
          std::vector<SNonBrokenWordContent> walked;
          finder.FindBrokenWords(rest, minimum, static_cast<int>(rest.size()), prefix, shared);
          finder.FindBrokenWordsByWalk(rest, minimum, static_cast<int>(rest.size()), prefix, walked);
          if (Answer(shared) != Answer(walked)) {
            throw std::runtime_error("in-memory letters and walk differ at " + Utf8(rest) + ": " + Answer(shared) +
                                     " / " + Answer(walked));
          }
          ++compared;
        }
      }
    }
  }
  return compared;
}

void BM_Clicks(benchmark::State& state) {
  const auto language = static_cast<int32_t>(state.range(0));
  SBench& bench = Bench();
  std::vector<const SClick*> clicks;
  for (const SClick& click : bench.clicks) {
    if (click.language == language) {
      clicks.push_back(&click);
    }
  }
  if (clicks.empty()) {
    state.counters["clicks"] = 0;
    for (auto _ : state) {
    }
    return;
  }
  SServices services(language);
  CGlossarySearch& search = bench.glossary.Search();
  size_t found = 0;
  for (auto _ : state) {
    for (const SClick* click : clicks) {
      CSearchTermSet terms;
      services.Click(*click, search, terms);
      found += terms.size();
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clicks.size()));
  state.counters["clicks"] = static_cast<double>(clicks.size());
  state.counters["terms/click"] =
      static_cast<double>(found) / static_cast<double>(state.iterations() * clicks.size());
}

}  // namespace

BENCHMARK(BM_Clicks)->ArgName("language")->Arg(10)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  try {
    SBench& bench = Bench();
    if (const char* terms = std::getenv("TVO_CJK_TERMS")) {
      WriteTerms(bench, terms);
      std::fprintf(stderr, "cjk_clicks_bench: %zu searches answered as the walk answers\n", CompareWithWalk(bench));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "cjk_clicks_bench: %s\n", failure.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
