// The section of a long text around a click that a free-text translation
// sends, against ICU's sentence BreakIterator growing whole sentences
// around the same clicks to the same limit, in one run. The texts are real
// prose read from installed packages (German, Italian, Russian and Chinese
// fortunes, the GPL's text); each gets 10,000 clicks from a fixed seed, at
// limits of 200 and 1,000 characters. Each of our cases also reports how
// often its section's start and end fall on ICU's sentence boundaries
// (icu_start, icu_end: fractions of the clicks).
//
// Then one "TVO!FullText!" request through the engine's C interface with a
// provider that answers at once, beside a one-glossary "Translation"
// request of the same line: what the free-text road costs beyond a lookup.
#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/doctrans/testing/test_providers.h"
#include "engine/server/doctrans/text_section_selection.h"
#include "engine/server/testing/small_glossaries.h"

#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SText {
  const char* language;
  const char* path;
  const char* locale;
};

const SText kTexts[] = {
    {"de", "/usr/share/games/fortunes/de/anekdoten.u8", "de"},
    {"it", "/usr/share/games/fortunes/it/italia.u8", "it"},
    {"ru", "/usr/share/games/fortunes/ru/love.u8", "ru"},
    {"zh", "/usr/share/games/fortunes/chinese.u8", "zh"},
    {"en", "/usr/share/common-licenses/GPL-3", "en"},
};

// One text in both forms with the clicks, and ICU's sentence boundaries as
// code-point positions.
struct SLoaded {
  std::wstring wide;
  icu::UnicodeString utf16;
  // Code point -> UTF-16 index, one past the end included.
  std::vector<int32_t> toUtf16;
  std::vector<int32_t> clicks;
  std::vector<bool> boundary;  // at code point i a sentence starts (or i is the end)
  std::unique_ptr<icu::BreakIterator> sentences;
  bool ok = false;

  // ICU puts a sentence's boundary after the white space that follows it:
  // a position counts as on a boundary when the first character from it
  // that is not white space starts a sentence.
  bool OnBoundary(size_t position) const {
    while (position < wide.size() && static_cast<uint32_t>(wide[position]) <= 32) ++position;
    return boundary[position];
  }
};

SLoaded& Loaded(size_t index) {
  static std::vector<std::unique_ptr<SLoaded>> loaded(std::size(kTexts));
  if (loaded[index]) return *loaded[index];
  loaded[index] = std::make_unique<SLoaded>();
  SLoaded& t = *loaded[index];
  std::ifstream in(kTexts[index].path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto wide = WideFromUtf8(bytes.str());
  t.wide.assign(wide.data(), wide.size());
  if (t.wide.size() < 1000) return t;
  const size_t cut = benchsmoke::SmokeOr<size_t>(t.wide.size(), 5000);
  t.wide.resize(cut);
  t.utf16 = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(t.wide.data()),
                                          static_cast<int32_t>(t.wide.size()));
  t.toUtf16.resize(t.wide.size() + 1);
  int32_t at = 0;
  for (size_t i = 0; i < t.wide.size(); ++i) {
    t.toUtf16[i] = at;
    at += static_cast<uint32_t>(t.wide[i]) > 0xFFFF ? 2 : 1;
  }
  t.toUtf16[t.wide.size()] = at;
  UErrorCode status = U_ZERO_ERROR;
  t.sentences.reset(icu::BreakIterator::createSentenceInstance(icu::Locale(kTexts[index].locale), status));
  if (U_FAILURE(status)) return t;
  t.sentences->setText(t.utf16);
  std::vector<bool> utf16Boundary(static_cast<size_t>(at) + 1, false);
  for (int32_t b = t.sentences->first(); b != icu::BreakIterator::DONE; b = t.sentences->next()) {
    utf16Boundary[static_cast<size_t>(b)] = true;
  }
  t.boundary.resize(t.wide.size() + 1);
  for (size_t i = 0; i <= t.wide.size(); ++i) t.boundary[i] = utf16Boundary[static_cast<size_t>(t.toUtf16[i])];
  std::mt19937 random(63);
  t.clicks.resize(benchsmoke::SmokeOr<size_t>(10000, 50));
  for (int32_t& click : t.clicks) click = static_cast<int32_t>(random() % t.wide.size());
  t.ok = true;
  return t;
}

void BM_Section(benchmark::State& state) {
  SLoaded& t = Loaded(static_cast<size_t>(state.range(0)));
  if (!t.ok) {
    state.SkipWithError("text missing (install deps/doctrans.txt)");
    return;
  }
  const int32_t limit = static_cast<int32_t>(state.range(1));
  int64_t starts = 0, ends = 0;
  for (auto _ : state) {
    starts = ends = 0;
    for (int32_t click : t.clicks) {
      CTextSectionSelection selection(t.wide.c_str(), static_cast<int32_t>(t.wide.size()), click, limit);
      selection.SelectSection();
      starts += t.OnBoundary(static_cast<size_t>(selection.GetSelectFrom())) ? 1 : 0;
      ends += t.OnBoundary(static_cast<size_t>(selection.GetSelectTo()) + 1) ? 1 : 0;
    }
  }
  state.SetLabel(kTexts[state.range(0)].language);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.clicks.size()));
  state.counters["icu_start"] = static_cast<double>(starts) / static_cast<double>(t.clicks.size());
  state.counters["icu_end"] = static_cast<double>(ends) / static_cast<double>(t.clicks.size());
}

// ICU's sentences around the click, grown one on each side in turn while
// the section stays within the limit (code points).
void BM_IcuSentences(benchmark::State& state) {
  SLoaded& t = Loaded(static_cast<size_t>(state.range(0)));
  if (!t.ok) {
    state.SkipWithError("text missing (install deps/doctrans.txt)");
    return;
  }
  const int32_t limit = static_cast<int32_t>(state.range(1));
  icu::BreakIterator& it = *t.sentences;
  const int32_t end16 = t.utf16.length();
  int64_t fitting = 0;
  // UTF-16 positions, converted back by code-point count only for the
  // length test: the texts hold few characters beyond the BMP.
  auto length = [&](int32_t from, int32_t to) { return t.utf16.countChar32(from, to - from); };
  for (auto _ : state) {
    fitting = 0;
    for (int32_t click : t.clicks) {
      const int32_t at = t.toUtf16[static_cast<size_t>(click)];
      int32_t start = it.isBoundary(at) ? at : it.preceding(at);
      int32_t end = it.following(at);
      if (start == icu::BreakIterator::DONE) start = 0;
      if (end == icu::BreakIterator::DONE) end = end16;
      bool grow = true;
      while (grow) {
        grow = false;
        const int32_t next = end < end16 ? it.following(end) : icu::BreakIterator::DONE;
        if (next != icu::BreakIterator::DONE && length(start, next) <= limit) {
          end = next;
          grow = true;
        }
        const int32_t previous = start > 0 ? it.preceding(start) : icu::BreakIterator::DONE;
        if (previous != icu::BreakIterator::DONE && length(previous, end) <= limit) {
          start = previous;
          grow = true;
        }
      }
      fitting += length(start, end) <= limit ? 1 : 0;
      benchmark::DoNotOptimize(start);
    }
  }
  state.SetLabel(kTexts[state.range(0)].language);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.clicks.size()));
  // A sentence longer than the limit is taken whole: the fraction that fits.
  state.counters["fits"] = static_cast<double>(fitting) / static_cast<double>(t.clicks.size());
}

void SectionArguments(benchmark::internal::Benchmark* b) {
  for (int64_t text = 0; text < static_cast<int64_t>(std::size(kTexts)); ++text) {
    for (int64_t limit : {200, 1000}) b->Args({text, limit});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Section)->Apply(SectionArguments);
BENCHMARK(BM_IcuSentences)->Apply(SectionArguments);

// The engine over one small English-French glossary, with providers that
// answer at once.
bool StartEngine() {
  static CTestProviderFactory factory;
  static const bool started = [] {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tvo_section_bench/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    if (!ServerTesting::WriteSmallGlossary(folder + "g/en-fr.tvd", "bench!en-fr!a", '\x01',
                                           {ServerTesting::SmallTerm("house", "maison")})) {
      return false;
    }
    factory.Add(L"instant", STestProviderScript::Echo());
    EngineSeams::SetProviderFactory(&factory);
    std::string configuration = ServerTesting::SmallEngineConfiguration(folder + "g/");
    const std::string open = "<CSI_ContentServerConfig>";
    configuration.insert(configuration.find(open) + open.size(),
                         "<CSI_DocumentTranslationServices><CSI_WebTranslationProviderList>"
                         "<CSI_WebTranslationProvider><CSI_DocTransProviderName>\"instant\""
                         "</CSI_DocTransProviderName></CSI_WebTranslationProvider></CSI_WebTranslationProviderList>"
                         "</CSI_DocumentTranslationServices>");
    return tvo_init(configuration.c_str(), nullptr) == kTvoOk;
  }();
  return started;
}

std::string Request(const std::string& item) {
  return "<DOM_ServerMessage><CSI_MessageNumber>1</CSI_MessageNumber><CSI_RequestGroup><CSI_Requests>"
         "<CSI_TranslationRequest><CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_ClickContext>"
         "<CSI_SourceText>\"the house is big\"</CSI_SourceText><CSI_ClickIndexUTF>4</CSI_ClickIndexUTF>"
         "<CSI_FullCtx>\"the house is big\"</CSI_FullCtx><CSI_FullCtxIndex>4</CSI_FullCtxIndex>"
         "</CSI_ClickContext><CSI_TransGlossInfoList><CSI_TransGlossInfo>" +
         item + "</CSI_TransGlossInfo></CSI_TransGlossInfoList></CSI_TranslationRequest></CSI_Requests>"
                "</CSI_RequestGroup></DOM_ServerMessage>";
}

void Serve(benchmark::State& state, const std::string& request, const char* expected) {
  if (!StartEngine()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  for (auto _ : state) {
    char* reply = nullptr;
    int length = 0;
    if (tvo_processXMLBuffer(request.c_str(), &reply, &length) != kTvoOk ||
        std::string(reply).find(expected) == std::string::npos) {
      state.SkipWithError("no reply with the expected text");
      tvo_freeMem(reply);
      return;
    }
    tvo_freeMem(reply);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FullTextRequest(benchmark::State& state) {
  Serve(state,
        Request("\"TVO!FullText!\"<CSI_SourceLang>0</CSI_SourceLang><CSI_TargetLang>1</CSI_TargetLang>"
                "<CSI_GlsReqFlags>2</CSI_GlsReqFlags>"),
        "%3Ctvo:Meaning%3E[0%26gt;1]the house is big%3C/tvo:Meaning%3E");
}

void BM_OneGlossaryRequest(benchmark::State& state) {
  Serve(state, Request("\"bench!en-fr!a\""), "maison");
}

BENCHMARK(BM_FullTextRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneGlossaryRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
