// Speed of the Greek recognizer: characters normalised, measured and
// classified against every class per second on one core, and whole lines
// through the library's line call.

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/features.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the Greek recognizer at three depths: feature extraction alone, recognition of single
// characters, and a whole rendered line. Characters renders the classes once into SCharImage
// values, one byte per pixel with 0 for ink and 255 for paper, and the first two benchmarks cycle
// through them. The line benchmark renders its own text and goes through the library's line call.
// Rendering and normalising are done before the timed loops.
struct SCharImage {
  uint16_t width;
  uint16_t height;
  std::vector<uint8_t> bytes;
};

// Every class of the build rendered once at 32 pixels, as the character
// images the line pipeline hands to the recognition.
const std::vector<SCharImage>& Characters() {
  static const std::vector<SCharImage> chars = [] {
    std::vector<SCharImage> out;
    for (int32_t c = 0; c < kGreekClasses; ++c) {
      alpharec_fixture::SRenderedLine r;
      std::string error;
      // A class that fails to render or yields no box is left out, so a position in the result is
      // not a class number.
      if (!alpharec_fixture::RenderLine(std::u32string(1, kGreekClassUnicode[static_cast<size_t>(c)]),
                                        alpharec_fixture::kSerifFont, 32, &r, &error) ||
          r.line.boxes.empty()) {
        continue;
      }
      const linerender::SCharBox& b = r.line.boxes[0];
      // The box edges are inclusive, hence the + 1: left 3 and right 10 make a width of 8.
      SCharImage image{static_cast<uint16_t>(b.right - b.left + 1), static_cast<uint16_t>(b.top - b.bottom + 1), {}};
      image.bytes.assign(static_cast<size_t>(image.width) * image.height, 255);
      for (int32_t y = b.bottom; y <= b.top; ++y) {
        for (int32_t x = b.left; x <= b.right; ++x) {
          // Rows are stored from the bottom of the box upwards: y equal to b.bottom goes to row 0.
          // The image starts as all paper, so only ink needs writing.
          if (r.line.IsInk(x, y)) image.bytes[static_cast<size_t>(y - b.bottom) * image.width + static_cast<size_t>(x - b.left)] = 0;
        }
      }
      out.push_back(std::move(image));
    }
    return out;
  }();
  return chars;
}

void BM_RecognizeCharacter(benchmark::State& state) {
  const std::vector<SCharImage>& chars = Characters();
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) {
    state.SkipWithError("no engine");
    return;
  }
  // A mutable copy of the table, made once so that copying it is not timed.
  std::vector<uint16_t> valid(_pValidChars_grr.begin(), _pValidChars_grr.end());
  // Calling it here keeps the expansion out of the first timed iteration.
  TemplateSet1();  // expanded once at the first recognition
  size_t i = 0;
  int64_t total = 0;
  for (auto _ : state) {
    const SCharImage& c = chars[i++ % chars.size()];
    const CharInfo info{c.width, c.height, 0, c.bytes.data()};
    _RECOGRESULT result{};
    benchmark::DoNotOptimize(RecogOneChar_grr(&engine, &info, &result, valid.data(), 7));
    ++total;
  }
  CloseOcrEngine_grr(&engine);
  state.SetItemsProcessed(total);
  // kIsRate divides the total by the measured time, giving characters per second.
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeCharacter);

// The feature bytes alone, from the normalised images of every class.
void BM_ExtractFeatures(benchmark::State& state) {
  const std::vector<SCharImage>& chars = Characters();
  std::vector<std::vector<uint8_t>> norms;
  for (const SCharImage& c : chars) {
    std::vector<uint8_t> norm(kNormSize * kNormSize);
    // Only images that normalise successfully are kept, so the timed loop needs no check for
    // failures.
    if (Normalization_grr(c.width, c.height, c.bytes.data(), norm.data()) == 1) norms.push_back(std::move(norm));
  }
  if (norms.empty()) {
    state.SkipWithError("no characters");
    return;
  }
  uint8_t features[kFeatureCount];
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& norm = norms[i++ % norms.size()];
    benchmark::DoNotOptimize(ExtracFeatures_grr(norm.data(), 20, 30, features));
    // Makes the compiler assume that memory is read here, so the writes to features cannot be
    // dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ExtractFeatures);

void BM_RecognizeLine(benchmark::State& state) {
  alpharec_fixture::SRenderedLine line;
  std::string error;
  const std::u32string text = U"Η γρήγορη καφέ αλεπού πηδά πάνω από το σκυλί 1234";
  if (!alpharec_fixture::RenderLine(text, alpharec_fixture::kSerifFont, 40, &line, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<int16_t> result(2048);
  int64_t lines = 0, chars = 0;
  for (auto _ : state) {
    if (EngineGetResult(line.Record(), result.data(), 7, 2) != 1) {
      state.SkipWithError("line not recognized");
      return;
    }
    ++lines;
    // The first element of the result is taken as the number of characters in the line, and its
    // sum gives the character rate.
    chars += result[0];
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeLine);

}  // namespace

BENCHMARK_MAIN();
