// The Greek recognizer beside Tesseract (in process, Greek data, single-line
// mode) on the same rendered Greek lines: lines a second for each, and the
// character error rate of each over the whole set, in one run.
//
// Both read the same pixels: the recognizer its 1-bit bottom-up bitmap, the
// peer the same image as 8-bit grey top-down with a white margin, prepared
// before timing. The error rate is the edit distance between the recognized
// and the rendered text, both with white space removed (the recognizer does
// not report spaces), divided by the rendered text's length. The argument
// picks the font: 0 serif, 1 sans.
//
// The peer spreads its work over OpenMP threads; run with
// OMP_THREAD_LIMIT=1 to compare one core with one core.

#include "ocr/alpharec/engine.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "testsupport/linerender/line_image.h"

#include "bench/common/edit_distance.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPixelSize = 40;
constexpr int32_t kMargin = 12;  // white border around the peer's image

const char32_t* const kTexts[] = {
    U"Η γρήγορη καφέ αλεπού πηδά πάνω από το σκυλί 1234",
    U"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία",
    U"Το πρωί της Τρίτης έφτασαν 25 επιβάτες",
    U"ΑΘΗΝΑ ΘΕΣΣΑΛΟΝΙΚΗ ΠΑΤΡΑ ΗΡΑΚΛΕΙΟ",
    U"Η τιμή είναι 48,50 ευρώ ανά κιλό.",
    U"Γράψε μου σύντομα, σε περιμένω!",
    U"Οι μαθητές διάβασαν δώδεκα βιβλία",
    U"Λίγο νερό και ψωμί αρκούν για σήμερα",
};

struct SLine {
  std::u32string truth;  // without white space
  alpharec_fixture::SRenderedLine rendered;
  int32_t grayWidth = 0;
  int32_t grayHeight = 0;
  std::vector<uint8_t> gray;  // top-down, 0 ink, 255 paper
};

std::u32string WithoutSpace(const std::u32string& s) {
  std::u32string out;
  for (char32_t c : s) {
    if (c != U' ' && c != U'\t' && c != U'\n' && c != U'\r' && c != 0x00A0) out += c;
  }
  return out;
}

using benchtext::EditDistance;

std::vector<SLine> RenderAll(const char* font) {
  std::vector<SLine> out;
  for (const char32_t* text : kTexts) {
    SLine l;
    std::string error;
    if (!alpharec_fixture::RenderLine(text, font, kPixelSize, &l.rendered, &error)) return {};
    l.truth = WithoutSpace(text);
    const linerender::SLineImage& img = l.rendered.line;
    l.grayWidth = img.width + 2 * kMargin;
    l.grayHeight = img.height + 2 * kMargin;
    l.gray.assign(static_cast<size_t>(l.grayWidth) * static_cast<size_t>(l.grayHeight), 255);
    for (int32_t y = 0; y < img.height; ++y) {
      for (int32_t x = 0; x < img.width; ++x) {
        if (!img.IsInk(x, y)) continue;
        const int32_t row = kMargin + (img.height - 1 - y);
        l.gray[static_cast<size_t>(row) * static_cast<size_t>(l.grayWidth) + static_cast<size_t>(kMargin + x)] = 0;
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

// Every text rendered once in the serif (0) or the sans font (1); empty when
// the font is missing.
const std::vector<SLine>& Lines(int64_t fontIndex) {
  static const std::vector<SLine> sets[2] = {RenderAll(alpharec_fixture::kSerifFont),
                                             RenderAll(alpharec_fixture::kSansFont)};
  return sets[fontIndex == 0 ? 0 : 1];
}

// The recognizer's text of one line, or false when it recognized nothing.
bool RecognizerText(SLine& line, std::vector<int16_t>& result, std::u32string* text) {
  if (EngineGetResult(line.rendered.Record(), result.data(), 7, 2) != 1) return false;
  text->clear();
  const int32_t count = std::clamp<int32_t>(result[0], 0, static_cast<int32_t>((result.size() - 1) / 5));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t code = static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF);
    const uint16_t cls = _EnglishCode2Index_grr[code];
    if (cls < kGreekClasses) *text += kGreekClassUnicode[cls];
  }
  return true;
}

std::u32string PeerText(tesseract::TessBaseAPI& api, const SLine& line) {
  api.SetImage(line.gray.data(), line.grayWidth, line.grayHeight, 1, line.grayWidth);
  std::unique_ptr<char[]> utf8(api.GetUTF8Text());
  std::u32string text;
  if (utf8 == nullptr || !linerender::DecodeUtf8(utf8.get(), &text)) return {};
  return WithoutSpace(text);
}

void SetCounters(benchmark::State& state, int64_t lines, size_t errors, size_t truthChars) {
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["cer_percent"] = truthChars == 0 ? 0.0 : 100.0 * static_cast<double>(errors) / truthChars;
}

void BM_GreekRecognizerLines(benchmark::State& state) {
  // The set is shared read-only; the recognizer takes a non-const record.
  std::vector<SLine> lines = Lines(state.range(0));
  if (lines.empty()) {
    state.SkipWithError("fonts missing");
    return;
  }
  std::vector<int16_t> result(4096);
  size_t errors = 0, truthChars = 0;
  for (SLine& line : lines) {
    std::u32string text;
    RecognizerText(line, result, &text);
    errors += EditDistance(text, line.truth);
    truthChars += line.truth.size();
  }
  size_t i = 0;
  int64_t done = 0;
  std::u32string text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RecognizerText(lines[i++ % lines.size()], result, &text));
    ++done;
  }
  SetCounters(state, done, errors, truthChars);
}
BENCHMARK(BM_GreekRecognizerLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TesseractLines(benchmark::State& state) {
  const std::vector<SLine>& lines = Lines(state.range(0));
  if (lines.empty()) {
    state.SkipWithError("fonts missing");
    return;
  }
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "ell", tesseract::OEM_DEFAULT) != 0) {
    state.SkipWithError("Tesseract has no Greek data (tesseract-ocr-ell)");
    return;
  }
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  api.SetVariable("user_defined_dpi", "300");
  size_t errors = 0, truthChars = 0;
  for (const SLine& line : lines) {
    errors += EditDistance(PeerText(api, line), line.truth);
    truthChars += line.truth.size();
  }
  size_t i = 0;
  int64_t done = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PeerText(api, lines[i++ % lines.size()]));
    ++done;
  }
  api.End();
  SetCounters(state, done, errors, truthChars);
}
BENCHMARK(BM_TesseractLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
