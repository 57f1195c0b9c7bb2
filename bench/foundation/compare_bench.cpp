// The engine's case-insensitive comparison and search against strncasecmp
// and std::search with a C-library case fold.

#include "engine/foundation/strings/base_string.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;

std::vector<std::pair<NString, NString>> WordPairs() {
  const char* words[] = {"Translation", "dictionary", "Pronunciation", "Conjugation", "Glossary",
                         "MORPHOLOGY",  "expression", "Correction",    "Vocabulary",  "Reference"};
  std::vector<std::pair<NString, NString>> pairs;
  for (const char* word : words) {
    // The two strings of a pair are equal but for case, so no comparison can settle before the
    // last character. "Translation" gives "Translation-suffix-long" and "translation-SUFFIX-LONG",
    // 23 characters each.
    NString a(word);
    NString b(word);
    b.MakeLower();
    a += "-suffix-long";
    b += "-SUFFIX-LONG";
    pairs.emplace_back(a, b);
  }
  return pairs;
}

NString LongDocument() {
  NString text;
  while (text.size() < 65536) {
    text += "<p class=\"entry\">Some words of a definition, with <b>bold</b> parts and links.</p>\n";
  }
  // The document's one match for "</body>" is this upper-case tag, at offset 65581: 790 lines of
  // 83 bytes, then the 11 bytes of "<P>last</P>". Before it, the "</b>" and "</p>" of each line
  // agree with the needle's first characters and then fail, so the search meets many near misses.
  text += "<P>last</P></BODY></HTML>";
  return text;
}

void BM_CompareI(benchmark::State& state) {
  const auto pairs = WordPairs();
  size_t i = 0;
  for (auto _ : state) {
    const auto& pair = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(pair.first.CompareI(pair.second, 0, NString::npos));
  }
}

void BM_Strncasecmp(benchmark::State& state) {
  const auto pairs = WordPairs();
  size_t i = 0;
  for (auto _ : state) {
    const auto& pair = pairs[i++ % pairs.size()];
    // The bound is one more than the first length, so the terminating null is compared too and a
    // longer second string would not pass as equal.
    benchmark::DoNotOptimize(strncasecmp(pair.first.c_str(), pair.second.c_str(), pair.first.size() + 1));
  }
}

void BM_FindI(benchmark::State& state) {
  const NString text = LongDocument();
  const NString needle("</body>");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.FindI(needle, 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_StdSearchFolded(benchmark::State& state) {
  const NString text = LongDocument();
  const std::string needle("</body>");
  auto equalFolded = [](char a, char b) {
    // The casts are needed because tolower is undefined for negative values other than EOF, and a
    // plain char of 0x80 or above may be negative.
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::search(text.begin(), text.end(), needle.begin(), needle.end(), equalFolded));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_CompareI);
BENCHMARK(BM_Strncasecmp);
BENCHMARK(BM_FindI);
BENCHMARK(BM_StdSearchFolded);
BENCHMARK_MAIN();
