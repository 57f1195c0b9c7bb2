// Speed of the Unicode and regular-expression services.
//
// ParagraphBidi runs against fribidi on 1 MB of mixed Hebrew, Arabic, Latin
// and number text cut into paragraphs. The text avoids what the two
// legitimately do differently (explicit embeddings, brackets, which fribidi
// pairs and mirrors, combining marks, which it moves after their base in
// right-to-left runs, and trailing whitespace, which it resets), so the two
// visual orders can be compared by their positions (fribidi also shapes
// Arabic letters); the count of paragraphs that differ is reported.

#include "engine/services/regex/reg_exp.h"
#include "engine/services/unicode/unicode_properties.h"

#include <benchmark/benchmark.h>
#include <fribidi.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Times three services: putting mixed-direction text into visual order, looking up character
// properties, and matching regular expressions around a clicked position. The bidi benchmarks
// share one set of paragraphs and base directions, built on first use and kept in function-level
// statics, and run through one timing loop that takes the engine as a function pointer. The regex
// benchmarks search the same line with the same patterns, once from pattern text and once from
// expressions created beforehand. Random input comes from fixed seeds, so it repeats from run to
// run.
constexpr size_t kMixedTextBytes = 1 << 20;

// Paragraphs of words from several scripts, in UTF-32; about 1 MB of UTF-8.
std::vector<std::wstring> MixedParagraphs() {
  static const std::vector<std::wstring> words = {
      L"\x05E9\x05DC\x05D5\x05DD",  L"\x05E2\x05D5\x05DC\x05DD", L"\x05E1\x05E4\x05E8",
      L"\x0645\x0631\x062D\x0628\x0627", L"\x0643\x062A\x0627\x0628", L"\x0639\x0631\x0628\x064A",
      L"hello", L"world", L"glossary", L"term", L"12", L"3.14", L"1,000", L"42%", L"$5", L"-",
      L",", L".", L":", L"2024",
  };
  // The raw output of mt19937 is fixed by the standard, and % keeps it so; a library distribution
  // could give other text with another standard library.
  std::mt19937 random(7);
  std::vector<std::wstring> paragraphs;
  size_t bytes = 0;
  // The size is tested only between paragraphs, so the total may pass 1 MB by less than one
  // paragraph.
  while (bytes < kMixedTextBytes) {
    std::wstring paragraph;
    // 5 to 24 words, as the remainder is 0 to 19.
    int count = 5 + static_cast<int>(random() % 20);
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        paragraph += L' ';
      }
      paragraph += words[random() % words.size()];
    }
    for (wchar_t c : paragraph) {
      // UTF-8 length: one byte for ASCII, two up to U+07FF. The Hebrew and Arabic letters in the
      // word list stay below that; a word with a higher character would need a third case here.
      bytes += c < 0x80 ? 1 : 2;
    }
    paragraphs.push_back(paragraph);
  }
  return paragraphs;
}

const std::vector<std::wstring>& Paragraphs() {
  static const std::vector<std::wstring> paragraphs = MixedParagraphs();
  return paragraphs;
}

TextCharacterDirection DirectionOf(const std::wstring& paragraph) {
  // Any answer other than right-to-left becomes left-to-right, so both engines get a definite base
  // direction and neither has to choose its own.
  return GetUCP()->FindParagraphDirection(paragraph.data(), static_cast<int>(paragraph.size())) ==
                 kTextRightToLeft
             ? kTextRightToLeft
             : kTextLeftToRight;
}

// The visual text and, for each shown character, its logical index.
struct SVisual {
  std::wstring text;
  // For two Hebrew letters alone, shown right to left, this holds {1, 0}.
  std::vector<int> positions;
};

SVisual EngineVisual(const std::wstring& paragraph, TextCharacterDirection direction) {
  // Both buffers get their full size first, because ParagraphBidi receives bare pointers and no
  // capacity besides the paragraph's length.
  SVisual visual{std::wstring(paragraph.size(), L'\0'), std::vector<int>(paragraph.size())};
  GetUCP()->ParagraphBidi(paragraph.data(), static_cast<int>(paragraph.size()), direction, visual.text.data(),
                          visual.positions.data());
  return visual;
}

SVisual FribidiVisual(const std::wstring& paragraph, TextCharacterDirection direction) {
  // fribidi takes 32-bit characters, so the text is copied in and out here. These copies fall
  // inside the timed loop and count towards fribidi's time.
  std::vector<FriBidiChar> in(paragraph.begin(), paragraph.end());
  std::vector<FriBidiChar> out(paragraph.size() + 1);
  std::vector<FriBidiStrIndex> positions(paragraph.size());
  FriBidiParType base = direction == kTextRightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  // Of the two position maps fribidi can fill, the logical-to-visual one is passed as null and the
  // visual-to-logical one is kept, which matches what SVisual stores. The base direction goes by
  // address because fribidi writes the resolved one back.
  fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &base, out.data(), nullptr, positions.data(),
                  nullptr);
  return SVisual{std::wstring(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(paragraph.size())),
                 std::vector<int>(positions.begin(), positions.end())};
}

const std::vector<TextCharacterDirection>& Directions() {
  // Filled in the order of Paragraphs(), so the same index serves both lists.
  static const std::vector<TextCharacterDirection> directions = [] {
    std::vector<TextCharacterDirection> found;
    for (const auto& p : Paragraphs()) {
      found.push_back(DirectionOf(p));
    }
    return found;
  }();
  return directions;
}

// Reorders the whole mixed text once per iteration with `visualOf`.
void ReorderMixedText(benchmark::State& state, SVisual (*visualOf)(const std::wstring&, TextCharacterDirection)) {
  // Both lists are fetched before the loop, which keeps building the text and finding directions
  // out of the measured time.
  const auto& paragraphs = Paragraphs();
  const auto& directions = Directions();
  int64_t characters = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      SVisual visual = visualOf(paragraphs[i], directions[i]);
      benchmark::DoNotOptimize(visual.text.data());
      characters += static_cast<int64_t>(visual.text.size());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMixedTextBytes));
  // The count runs over all iterations, and kIsRate divides it by the elapsed time.
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate);
}

void BM_ParagraphBidi(benchmark::State& state) {
  ReorderMixedText(state, EngineVisual);
  const auto& paragraphs = Paragraphs();
  int differing = 0;
  // Runs after the timed loop has ended, so the comparison adds nothing to the reported time.
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    bool same = EngineVisual(paragraphs[i], Directions()[i]).positions ==
                FribidiVisual(paragraphs[i], Directions()[i]).positions;
    differing += same ? 0 : 1;
  }
  state.counters["paragraphs"] = static_cast<double>(paragraphs.size());
  state.counters["differ_from_fribidi"] = differing;
}
BENCHMARK(BM_ParagraphBidi)->Unit(benchmark::kMillisecond);

void BM_FribidiLog2Vis(benchmark::State& state) { ReorderMixedText(state, FribidiVisual); }
BENCHMARK(BM_FribidiLog2Vis)->Unit(benchmark::kMillisecond);

// Lookups of code points spread over the whole table, entries and gaps.
void BM_CharacterPropertyLookup(benchmark::State& state) {
  std::mt19937 random(11);
  std::vector<wchar_t> probes(1 << 16);
  for (wchar_t& c : probes) {
    // Four equally likely kinds of probe, so hits, misses and the scripts of interest are mixed in
    // an order that is hard to predict.
    int pick = static_cast<int>(random() % 4);
    c = pick == 0 ? static_cast<wchar_t>(random() % 0x10000)                                         // anywhere in the BMP
        : pick == 1 ? static_cast<wchar_t>(
                          g_uctTvoUnicodeCharactersTable[random() % g_iTvoUnicodeCharactersCount].code)  // an entry
        : pick == 2 ? static_cast<wchar_t>(0x0590 + random() % 0x200)                                // Hebrew, Arabic
                    : static_cast<wchar_t>(random() % 0x250);                                        // Latin
  }
  int64_t found = 0;
  for (auto _ : state) {
    for (wchar_t c : probes) {
      found += CUnicodeCharacterProperties::FindUnicodeCharEntry(c) != nullptr ? 1 : 0;
    }
  }
  // Using the sum keeps the compiler from dropping the lookups.
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(probes.size()));
}
BENCHMARK(BM_CharacterPropertyLookup);

// The clicked-word search: 20 patterns over one UTF-8 line.
const char kLine[] = "The glossary term \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D appears in 3 entries: foo-bar, e-mail and x2";
// Counted in bytes, 70 is the final 2 of "x2". The four Hebrew letters take two bytes each, so the
// line has 71 bytes but 67 characters; changing the text moves this place.
constexpr int kClick = 70;
const std::vector<std::string>& Patterns() {
  // The range arrays in both benchmarks below have 20 places, one per pattern; adding a pattern
  // means enlarging them and the capacity passed to ParseLineWithRE.
  static const std::vector<std::string> patterns = {
      "\\w+",           "[a-z]+-[a-z]+", "[A-Z][a-z]+",    "\\d+",           "\\w+\\s\\w+",
      "e-mail",         "[^ ]+",         "\\p{L}+",        "(?i)glossary",   "[a-z]+\\d",
      "\\w+(?:-\\w+)*", "\\S+,",         "entries?",       "\\b\\w{3}\\b",   "[\\w-]+",
      "\\w+ \\w+ \\w+", "(\\w)\\1",      "[aeiou]\\w*",    "\\w*[rs]\\b",    "(?:foo|bar)-?\\w*",
  };
  return patterns;
}

void BM_ParseLineCompiledPerCall(benchmark::State& state) {
  std::string list;
  for (const std::string& p : Patterns()) {
    list += p;
    list.push_back('\0');
  }
  // Each pattern ends in a zero and a further zero ends the list, as in "a\0b\0\0". An empty
  // pattern would look like the end of the list.
  list.push_back('\0');
  _rng ranges[20];
  int filled = 0;
  for (auto _ : state) {
    filled = ParseLineWithRE(kLine, 0, list.c_str(), 0, kClick, 0, nullptr, ranges, 20, kReUtf8);
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["ranges"] = filled;
}
BENCHMARK(BM_ParseLineCompiledPerCall)->Unit(benchmark::kMicrosecond);

void BM_ParseLineCompiledOnce(benchmark::State& state) {
  std::vector<BRegExp*> compiled;
  for (const std::string& p : Patterns()) {
    BRegExp* re = nullptr;
    // Zero means success. A pattern that fails is left out of the timed set, and an object handed
    // back despite the failure is closed at once.
    if (BRegExp::Create(p.c_str(), &re, kReUtf8) == 0) {
      compiled.push_back(re);
    } else if (re != nullptr) {
      re->Close();
    }
  }
  _rng ranges[20];
  int filled = 0;
  for (auto _ : state) {
    filled = 0;
    for (BRegExp* re : compiled) {
      // The returned count moves the write position on, so a pattern that returns 0 leaves its
      // place to the next one.
      filled += GetBestMatch(re, kLine, &ranges[filled], kClick, true);
    }
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["ranges"] = filled;
  // Closed only here, since every iteration uses the same expressions.
  for (BRegExp* re : compiled) {
    re->Close();
  }
}
BENCHMARK(BM_ParseLineCompiledOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
