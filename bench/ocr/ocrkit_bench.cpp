// Speed of the recognition entry library on one core. Its BMP reading and
// its quarter and half turns side by side with Leptonica's pixRead and
// pixRotateOrth on the same files; and whole requests through
// LMLX_DoRecognize and LMLX_FreeResult over rendered lines of 1,000 to 2,000
// x 48 to 96 pixels, 1-bit and in the pen's 8-bit grey form, with the
// scripted segmentation answering at once, so that the figure is the cost of
// the entry and the pipeline without recognition.
//
// --write-lines DIR writes the 1-bit lines as DIR/line_NN.bmp, their list
// as DIR/list and their texts as DIR/texts, and exits, so that another
// reader can be timed on the same lines (ocrkit_tesseract_compare.py).

#include "ocr/glyphcut/test_glyphcut.h"
#include "ocr/ocrkit/dib_utils.h"
#include "ocr/ocrkit/ocrkit.h"
#include "testsupport/linerender/line_renderer.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Sentences of 55 to 70 characters; at 36 to 56 pixels a line is about
// 1,000 to 1,900 pixels wide and 60 to 94 high.
constexpr const char32_t* kTexts[] = {
    U"The pen reads a printed line of text, word by word and fast",
    U"Scanned lines come in one at a time, each a narrow strip of paper",
    U"A dictionary entry opens for the word under the tip of the pen.",
    U"Numbers such as 1,024 and 3.14 keep their digits and their points",
    U"Quick brown foxes jump over the lazy dogs, again and again (twice)",
    U"Every character gets a box, a code and up to ten candidates.",
    U"Lines turned upside down are read after the pipeline turns them",
    U"Printed pages, labels and menus are all read the same way here.",
};
constexpr int32_t kSizes[] = {36, 40, 44, 48, 52, 56, 40, 48};

struct SFree {
  void operator()(void* p) const { std::free(p); }
};
using DibPtr = std::unique_ptr<void, SFree>;

struct SLine {
  DibPtr oneBit;
  DibPtr grey;  // 8 bits, grey palette, dark ink on light paper
  std::string script;
};

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

const std::vector<SLine>& Lines() {
  static const std::vector<SLine> lines = [] {
    std::vector<SLine> out;
    linerender::CLineRenderer renderer;
    std::string error;
    if (!renderer.Open(kFont, 0, &error)) {
      std::fprintf(stderr, "ocrkit_bench: %s\n", error.c_str());
      std::exit(1);
    }
    for (size_t i = 0; i < std::size(kTexts); ++i) {
      linerender::SRenderOptions o;
      o.pixelSize = kSizes[i];
      o.blur = 0.6;
      o.noise = 0.05;
      o.seed = static_cast<uint32_t>(i + 1);
      linerender::SLineImage line;
      if (!renderer.Render(kTexts[i], o, &line, &error)) {
        std::fprintf(stderr, "ocrkit_bench: %s\n", error.c_str());
        std::exit(1);
      }
      SLine l;
      _BITMAPPTR one{}, grey{};
      if (!ocrkit::CreateImage(&one, line.width, line.height, 1, 11811, 11811) ||
          !ocrkit::CreateImage(&grey, line.width, line.height, 8, 11811, 11811))
        std::exit(1);
      std::memcpy(one.bits, line.bits.data(), line.bits.size());
      const uint32_t stride = ocrkit::RowSize(8, static_cast<uint32_t>(line.width));
      for (int32_t y = 0; y < line.height; ++y)
        for (int32_t x = 0; x < line.width; ++x)
          grey.bits[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(
              235 - line.coverage[static_cast<size_t>(y) * line.width + x] * 205 / 255);
      l.oneBit.reset(const_cast<uint8_t*>(one.header));
      l.grey.reset(const_cast<uint8_t*>(grey.header));
      l.script = "0:" + Utf8(kTexts[i]);
      out.push_back(std::move(l));
    }
    return out;
  }();
  return lines;
}

// A temporary folder for the files the loading and turning benchmarks read,
// removed with what is in it when the run ends.
struct STempFolder {
  std::string path;
  std::vector<std::string> files;
  STempFolder() {
    char name[] = "/tmp/ocrkit_bench_XXXXXX";
    if (!mkdtemp(name)) std::exit(1);
    path = name;
  }
  ~STempFolder() {
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(path.c_str());
  }
};

// The last line's three forms as BMP files, written once.
std::string FileOf(int bits) {
  static STempFolder temp;
  const std::string& folder = temp.path;
  const std::string path = folder + "/line_" + std::to_string(bits) + ".bmp";
  static bool written[25] = {};
  if (!written[bits]) {
    const SLine& line = Lines()[7];
    void* dib = bits == 1 ? line.oneBit.get() : line.grey.get();
    DibPtr colour;
    if (bits == 24) {
      // The grey line with a warm tint, as a colour camera would give it.
      const ocrkit::BITMAPINFOHEADER g = *static_cast<const ocrkit::BITMAPINFOHEADER*>(dib);
      _BITMAPPTR c{};
      if (!ocrkit::CreateImage(&c, g.biWidth, g.biHeight, 24, 11811, 11811)) std::exit(1);
      const _BITMAPPTR src = ocrkit::DibPointers(dib);
      const uint32_t gs = ocrkit::RowSize(8, static_cast<uint32_t>(g.biWidth));
      const uint32_t cs = ocrkit::RowSize(24, static_cast<uint32_t>(g.biWidth));
      for (int32_t y = 0; y < g.biHeight; ++y)
        for (int32_t x = 0; x < g.biWidth; ++x) {
          const uint8_t v = src.bits[static_cast<size_t>(y) * gs + x];
          uint8_t* p = c.bits + static_cast<size_t>(y) * cs + 3 * static_cast<size_t>(x);
          p[0] = static_cast<uint8_t>(v * 9 / 10);
          p[1] = v;
          p[2] = static_cast<uint8_t>(v / 2 + 127);
        }
      colour.reset(const_cast<uint8_t*>(c.header));
      dib = colour.get();
    }
    if (ocrkit::OutputBmpImage(dib, path.c_str()) != 0) std::exit(1);
    temp.files.push_back(path);
    written[bits] = true;
  }
  return path;
}

void BM_LoadBmp_Ocrkit(benchmark::State& state) {
  const std::string path = FileOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    _BITMAPPTR image{};
    if (ocrkit::LM_LoadDIBitmap(path.c_str(), &image) != 0) state.SkipWithError(ocrkit::LastLoadError());
    ocrkit::LM_FreeDIBitmap(&image);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadBmp_Ocrkit)->ArgName("bits")->Arg(1)->Arg(8)->Arg(24);

void BM_LoadBmp_LeptonicaPixRead(benchmark::State& state) {
  const std::string path = FileOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PIX* pix = pixRead(path.c_str());
    if (!pix) state.SkipWithError("pixRead failed");
    pixDestroy(&pix);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadBmp_LeptonicaPixRead)->ArgName("bits")->Arg(1)->Arg(8)->Arg(24);

void TurnArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"angle", "bits"});
  for (int bits : {1, 8, 24})
    for (int angle : {90, 180, 270}) b->Args({angle, bits});
}

void BM_Turn_Ocrkit(benchmark::State& state) {
  _BITMAPPTR image{};
  if (ocrkit::LM_LoadDIBitmap(FileOf(static_cast<int>(state.range(1))).c_str(), &image) != 0) std::exit(1);
  const auto angle = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    _BITMAPPTR turned{};
    if (!ocrkit::LM_RotateBitmap(image, &turned, angle)) state.SkipWithError("LM_RotateBitmap failed");
    ocrkit::LM_FreeDIBitmap(&turned);
  }
  ocrkit::LM_FreeDIBitmap(&image);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Turn_Ocrkit)->Apply(TurnArgs);

void BM_Turn_LeptonicaRotateOrth(benchmark::State& state) {
  PIX* pix = pixRead(FileOf(static_cast<int>(state.range(1))).c_str());
  if (!pix) std::exit(1);
  const int quads = static_cast<int>(state.range(0)) / 90;
  for (auto _ : state) {
    PIX* turned = pixRotateOrth(pix, quads);
    if (!turned) state.SkipWithError("pixRotateOrth failed");
    pixDestroy(&turned);
  }
  pixDestroy(&pix);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Turn_LeptonicaRotateOrth)->Apply(TurnArgs);

// Every line once per iteration: lines per second of processor time.
void BM_Entry(benchmark::State& state) {
  const bool grey = state.range(0) == 8;
  const std::vector<SLine>& lines = Lines();
  uint64_t characters = 0;
  LMLX_SetPenVersion_Hand(2, 0);
  for (auto _ : state) {
    characters = 0;
    for (const SLine& line : lines) {
      testglyphcut::SetScript(line.script);
      LMLX_INPUTINFO request{255, 1005, 110, 110, 1032, 1026, grey ? line.grey.get() : line.oneBit.get()};
      LMLX_RETURNTYPE result{};
      if (LMLX_DoRecognize(&request, &result) != 0) state.SkipWithError("LMLX_DoRecognize failed");
      if (result.pList) characters += static_cast<uint64_t>(result.pList->GetCount());
      LMLX_FreeResult(&result);
    }
  }
  state.counters["characters"] = static_cast<double>(characters);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_Entry)->ArgName("bits")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

int WriteLines(const std::string& folder) {
  std::ofstream list(folder + "/list"), texts(folder + "/texts");
  const std::vector<SLine>& lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/line_%02zu.bmp", i);
    const std::string path = folder + name;
    if (ocrkit::OutputBmpImage(lines[i].oneBit.get(), path.c_str()) != 0) {
      std::fprintf(stderr, "ocrkit_bench: cannot write %s\n", path.c_str());
      return 1;
    }
    list << path << '\n';
    texts << Utf8(kTexts[i]) << '\n';
  }
  return list && texts ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setMsgSeverity(L_SEVERITY_WARNING);  // no note on every 1-bit file's palette
  if (argc == 3 && std::string(argv[1]) == "--write-lines") return WriteLines(argv[2]);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
