// Worst cases of the spell check's candidate search: words of the letters
// with the most confusions (l and o, four each, and l pairs that the
// two-for-one table rewrites), 15 and 30 characters long, matched against
// the full word dictionary made at build time. The search must stay well
// under 0.1 s a word on one core.

#include "ocr/alpharec/postprocess.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& Dictionary() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(ALPHAREC_GR_DICTIONARY, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_StrMatchWorstCase(benchmark::State& state, const char* word) {
  const std::vector<uint8_t>& dict = Dictionary();
  const char* reason = nullptr;
  if (dict.empty() || !CheckDictionaryImage(dict.data(), static_cast<uint32_t>(dict.size()), &reason)) {
    state.SkipWithError("dict_gr.dat missing or refused (install hunspell-el and wamerican)");
    return;
  }
  InitCharAttr_grr();
  SetDictionaryImage(dict.data(), static_cast<uint32_t>(dict.size()));
  StrCandType candidates[kMaxSpellCandidates];
  int32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StrMatch(word, candidates, count));
    benchmark::DoNotOptimize(count);
  }
  state.counters["candidates"] = count;
  SetDictionaryImage(nullptr, 0);
}

BENCHMARK_CAPTURE(BM_StrMatchWorstCase, fifteen, "lolollolollolol")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrMatchWorstCase, thirty, "lolollolollolollolollolollolol")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StrMatchWorstCase, twelve_greek, "\xE9\xEF\xED\xF0\xE8\xE9\xEF\xED\xF0\xE8\xE9\xEF")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
