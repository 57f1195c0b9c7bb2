// The Chinese recognizer beside Tesseract (in process, chi_sim for the GB
// set and chi_tra for Big5) on the same images, in one run: a seeded
// sample of first-level hanzi and full-width symbols of each set, rendered
// alone in the two faces the template files were not trained on (Noto
// Serif CJK SC or TC, WenQuanYi Micro Hei), clean and degraded, read by
// RecogChar and by Tesseract in single-character mode (--psm 10); and a few
// lines read by RecogLine over the image tools' blocks and by Tesseract in
// line mode.
//
// Per set and variant: top-1 (and our top-10) accuracy over the whole
// sample and characters a second; per line set, the character error rate
// (edit distance over the text, white space removed). Each benchmark reads
// every image once on one thread: run with OMP_THREAD_LIMIT=1 to compare
// one core with one core.

#include "bench/common/edit_distance.h"
#include "bench/common/smoke.h"
#include "ocr/hanzirec/hanzirec.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_image.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/cjk_train/code_page.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using hanzirec::ESet;

// The files are font collections, so a face index goes with each path when it is opened: for this
// one 2 with the GB set and 3 with Big5, for the other 0 with both.
constexpr char kSerif[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr char kMicroHei[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int32_t kBorder = 12;  // paper around the peer's image

ESet SetOf(int64_t arg) { return arg == 0 ? ESet::kGb : ESet::kBig5; }

// One rendered character in the two forms the engines take. RecogChar gets ink, cropped to the
// strokes, and is judged by code; Tesseract gets paper, the whole render with a border, and is
// judged by truth.
struct SSample {
  char32_t truth = 0;
  uint16_t code = 0;
  int16_t width = 0, height = 0;
  std::vector<uint8_t> ink;     // rows top first, 1 ink
  int32_t paperW = 0, paperH = 0;
  std::vector<uint8_t> paper;   // top-down grey, 0 ink, 255 paper, with a border
};

// IsInk counts rows from the bottom and the paper runs from the top, so the rows are flipped: with
// a height of 40 and the border of 12, y = 0 lands in row 51 and y = 39 in row 12.
void ToPaper(const linerender::SLineImage& line, int32_t* w, int32_t* h, std::vector<uint8_t>* out) {
  *w = line.width + 2 * kBorder;
  *h = line.height + 2 * kBorder;
  // Filling with 255 first makes the border and the background; the loops then write the ink
  // pixels alone.
  out->assign(static_cast<size_t>(*w) * *h, 255);
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) (*out)[static_cast<size_t>(kBorder + line.height - 1 - y) * *w + kBorder + x] = 0;
}

// (code, character) of the first-level hanzi and the full-width symbols of
// a set that the converter knows, in class order.
std::vector<std::pair<uint16_t, char32_t>> Population(ESet set) {
  std::vector<std::pair<uint16_t, char32_t>> out;
  cjk_train::CCodePageDecoder decoder;
  std::string error;
  // Without the decoder the population is empty, and so are the samples drawn from it.
  if (!decoder.Open(set == ESet::kGb ? "GB2312" : "BIG5-HKSCS", &error)) return out;
  const hanzirec::SLayout& l = hanzirec::Layout(set);
  for (int32_t cls = 0; cls < l.engStart; ++cls) {
    // Skips the classes from level2Start up to fullStart, which leaves those below level2Start and
    // those from fullStart up to engStart.
    if (cls >= l.level2Start && cls < l.fullStart) continue;
    const uint16_t code = hanzirec::FixedClassCode(set, cls);
    char32_t u = 0;
    // A class without a code, or with one the decoder cannot turn into a character, is left out,
    // since Tesseract's answer could not be judged against it.
    if (code != 0 && decoder.Decode(code, &u)) out.push_back({code, u});
  }
  return out;
}

// 1,500 codes a set (seeded; a twentieth of them symbols), each rendered in
// both held-out faces: 3,000 images. Variant 1 is turned a degree, blurred
// and thresholded high.
const std::vector<SSample>& Samples(ESet set, int32_t variant) {
  static std::map<std::pair<int, int>, std::vector<SSample>> made;
  const auto key = std::make_pair(static_cast<int>(set), variant);
  if (const auto it = made.find(key); it != made.end()) return it->second;
  // The entry exists before it is filled, so an empty result is kept too and not tried again.
  // Later insertions into a std::map do not move it, so the returned reference stays valid.
  std::vector<SSample>& out = made[key];
  const auto all = Population(set);
  std::vector<std::pair<uint16_t, char32_t>> hanzi, symbols;
  for (const auto& entry : all) (hanzirec::HanziClass(set, entry.first) >= 0 ? hanzi : symbols).push_back(entry);
  // The seed depends on the set alone, so both variants draw the same characters and their
  // accuracies can be compared.
  std::mt19937 random(set == ESet::kGb ? 2312u : 5401u);
  std::shuffle(hanzi.begin(), hanzi.end(), random);
  std::shuffle(symbols.begin(), symbols.end(), random);
  // 1,500 gives 75 symbols and 1,425 hanzi. The smoke count of 3 gives no symbols, because 3 / 20
  // is 0.
  const size_t count = benchsmoke::SmokeOr<size_t>(1500, 3), symbolCount = count / 20;
  std::vector<std::pair<uint16_t, char32_t>> chosen(symbols.begin(), symbols.begin() + std::min(symbolCount, symbols.size()));
  // Hanzi fill whatever is left of count, also when there were fewer symbols than wanted.
  chosen.insert(chosen.end(), hanzi.begin(), hanzi.begin() + std::min(count - chosen.size(), hanzi.size()));
  const std::pair<const char*, int32_t> faces[] = {{kSerif, set == ESet::kGb ? 2 : 3}, {kMicroHei, 0}};
  for (const auto& [font, face] : faces) {
    linerender::CLineRenderer renderer;
    std::string error;
    // A face that does not open is passed over, and the samples then come from the other one
    // alone.
    if (!renderer.Open(font, face, &error)) continue;
    uint32_t seed = 0;
    for (const auto& [code, u] : chosen) {
      if (!renderer.HasGlyph(u)) continue;
      linerender::SRenderOptions o;
      o.pixelSize = 40;
      o.seed = ++seed;
      // Odd seeds turn one way and even seeds the other, so the degraded set leans to neither
      // side. The seed advances once for each glyph the face has, whatever the variant.
      if (variant == 1) o.rotation = seed % 2 ? 1 : -1, o.blur = 0.9, o.threshold = 0.55;
      linerender::SLineImage line;
      if (!renderer.Render(std::u32string(1, u), o, &line, &error)) continue;
      SSample s;
      s.truth = u;
      s.code = code;
      // The box starts inside out, so the first ink pixel sets all four sides. If x1 is still -1
      // afterwards the render had no ink, and the sample is dropped below.
      int32_t x0 = line.width, x1 = -1, y0 = line.height, y1 = -1;
      for (int32_t y = 0; y < line.height; ++y)
        for (int32_t x = 0; x < line.width; ++x)
          if (line.IsInk(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      if (x1 < 0) continue;
      s.width = static_cast<int16_t>(x1 - x0 + 1);
      s.height = static_cast<int16_t>(y1 - y0 + 1);
      // From the highest y down, because ink is stored top row first. A box from x0 = 5 to x1 = 40
      // gives rows of 36 bytes, without padding.
      for (int32_t y = y1; y >= y0; --y)
        for (int32_t x = x0; x <= x1; ++x) s.ink.push_back(line.IsInk(x, y) ? 1 : 0);
      ToPaper(line, &s.paperW, &s.paperH, &s.paper);
      out.push_back(std::move(s));
    }
  }
  return out;
}

// Both recognizer benchmarks call this before their first read. The slash is joined on at compile
// time, so HANZIREC_DATA_DIR has to be a string literal.
void BesideTheLibrary() { szPath = HANZIREC_DATA_DIR "/"; }

void BM_HanzirecChars(benchmark::State& state) {
  BesideTheLibrary();
  const ESet set = SetOf(state.range(0));
  // A copy, because RecogChar gets a plain pointer to the ink; the cached samples stay as rendered
  // whatever is done through it.
  std::vector<SSample> samples = Samples(set, static_cast<int32_t>(state.range(1)));
  if (samples.empty()) return state.SkipWithError("held-out faces missing");
  size_t top1 = 0, top10 = 0, done = 0;
  for (auto _ : state) {
    // The run count equals the full sample, so each image is read once. If some characters could
    // not be rendered, the index wraps and the first images are read again.
    SSample& s = samples[done++ % samples.size()];
    CharInfo info{};
    info.wFlag = 0xD0;
    info.wSubset = set == ESet::kGb ? 32 : 16;
    info.width = s.width;
    info.height = s.height;
    info.pImage = s.ink.data();
    _RECOGRESULT r{};
    if (hanzirec::RecogChar(&info, &r, nullptr) != 0) return state.SkipWithError("template file missing");
    top1 += r.wCount > 0 && r.wCodes[0] == s.code;
    // The search covers the first place as well, so the top-10 figure is never below the top-1
    // figure.
    top10 += std::find(r.wCodes, r.wCodes + r.wCount, s.code) != r.wCodes + r.wCount;
  }
  // kIsRate divides the count by the measured time, which is CPU time here because UseRealTime is
  // not set.
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["top1_percent"] = 100.0 * static_cast<double>(top1) / static_cast<double>(done);
  state.counters["top10_percent"] = 100.0 * static_cast<double>(top10) / static_cast<double>(done);
}

// One engine a language, made once and ended before the peer's own caches
// go at exit.
std::unique_ptr<tesseract::TessBaseAPI> engines[2];
tesseract::TessBaseAPI* Peer(ESet set) {
  static bool tried[2] = {};
  const int k = set == ESet::kGb ? 0 : 1;
  if (!tried[k]) {
    // Marked before Init, so a language that fails to load is tried once and gives null from then
    // on; the callers skip their benchmark on null.
    tried[k] = true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, k == 0 ? "chi_sim" : "chi_tra", tesseract::OEM_DEFAULT) == 0) {
      // The images are passed as bare pixels without a resolution, so one is given here instead of
      // being estimated by Tesseract.
      api->SetVariable("user_defined_dpi", "300");
      api->SetVariable("debug_file", "/dev/null");
      engines[k] = std::move(api);
    }
  }
  return engines[k].get();
}

std::u32string PeerRead(tesseract::TessBaseAPI* api, const std::vector<uint8_t>& paper, int32_t w, int32_t h) {
  // One byte a pixel and w bytes a row, which is how ToPaper lays the image out.
  api->SetImage(paper.data(), w, h, 1, w);
  // GetUTF8Text hands over an array made with new[], so the pointer has to be the array form to
  // release it with delete[].
  std::unique_ptr<char[]> utf8(api->GetUTF8Text());
  std::u32string text, kept;
  // No text or invalid UTF-8 counts as an empty reading: a miss for a character, and every
  // character missing for a line.
  if (utf8 == nullptr || !linerender::DecodeUtf8(utf8.get(), &text)) return {};
  // Tesseract ends its text with newlines and may put spaces between characters. Left in, they
  // would fail the one-character test and count as errors in the lines.
  for (const char32_t c : text)
    if (c != U' ' && c != U'\n' && c != U'\t' && c != U'\u3000') kept += c;
  return kept;
}

void BM_TesseractChars(benchmark::State& state) {
  const ESet set = SetOf(state.range(0));
  const std::vector<SSample>& samples = Samples(set, static_cast<int32_t>(state.range(1)));
  if (samples.empty()) return state.SkipWithError("held-out faces missing");
  tesseract::TessBaseAPI* api = Peer(set);
  if (api == nullptr) return state.SkipWithError("Tesseract lacks chi_sim or chi_tra (tesseract-ocr-chi-sim, -chi-tra)");
  // Set in each benchmark because the line benchmark shares this engine and leaves it in line
  // mode.
  api->SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
  size_t top1 = 0, done = 0;
  for (auto _ : state) {
    const SSample& s = samples[done++ % samples.size()];
    const std::u32string text = PeerRead(api, s.paper, s.paperW, s.paperH);
    // The answer must be exactly one character; the right one followed by a stray mark is a miss.
    top1 += text.size() == 1 && text[0] == s.truth;
  }
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["top1_percent"] = 100.0 * static_cast<double>(top1) / static_cast<double>(done);
}

// 1,500 characters in two faces, or 3 in two faces for a smoke run. This must follow the count in
// Samples if each image is to be read once.
const int64_t kCharRuns = benchsmoke::SmokeOr<int64_t>(3000, 6);
BENCHMARK(BM_HanzirecChars)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(kCharRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TesseractChars)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(kCharRuns)->Unit(benchmark::kMicrosecond);

// Written without spaces, because PeerRead strips white space from the reading while the truth is
// compared as it stands.
const char32_t* const kGbLines[] = {U"简体中文的识别", U"今天天气很好我们去公园散步", U"这本书是在图书馆借的",
                                    U"请在会议之前准备好资料", U"火车站前面有一家新开的商店", U"他每天早上七点起床"};
// Lines indexes both arrays up to the length of kGbLines, so this one needs at least as many
// entries.
const char32_t* const kBig5Lines[] = {U"繁體中文的辨識", U"今天天氣很好我們去公園散步", U"這本書是在圖書館借的",
                                      U"請在會議之前準備好資料", U"火車站前面有一家新開的商店", U"他每天早上七點起床"};

struct SLineSample {
  std::u32string truth;
  linerender::SLineImage image;
};

// Clean renders in the serif face alone, made once a set and kept, an empty result included.
const std::vector<SLineSample>& Lines(ESet set) {
  static std::map<int, std::vector<SLineSample>> made;
  if (const auto it = made.find(static_cast<int>(set)); it != made.end()) return it->second;
  std::vector<SLineSample>& out = made[static_cast<int>(set)];
  linerender::CLineRenderer renderer;
  std::string error;
  if (!renderer.Open(kSerif, set == ESet::kGb ? 2 : 3, &error)) return out;
  const size_t count = benchsmoke::SmokeOr<size_t>(std::size(kGbLines), 1);
  for (size_t i = 0; i < count; ++i) {
    SLineSample l;
    l.truth = set == ESet::kGb ? kGbLines[i] : kBig5Lines[i];
    linerender::SRenderOptions o;
    o.pixelSize = 40;
    if (renderer.Render(l.truth, o, &l.image, &error)) out.push_back(std::move(l));
  }
  return out;
}

std::u32string OurLine(ESet set, linerender::SLineImage& image) {
  // A 40-byte bitmap header written byte by byte, low byte first: a width of 300 becomes 2C 01 00
  // 00 at offset 4. The height at offset 8 is positive, which in this format means that the bottom
  // row comes first.
  uint8_t header[40] = {40};
  for (int i = 0; i < 4; ++i)
    header[4 + i] = static_cast<uint8_t>(image.width >> (8 * i)), header[8 + i] = static_cast<uint8_t>(image.height >> (8 * i));
  // One plane, and below it one bit a pixel.
  header[12] = 1;
  header[14] = 1;
  // Two entries of blue, green, red and a reserved byte: bit 0 is black and bit 1 is white.
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  pixeltools::_BLIST list{};
  if (list.Constructor(1000, 500) == 0) return {};
  const uint16_t charSet = set == ESet::kGb ? 0x03D0 : 0x02D0;
  SEGMENTATION::_SETTINGS settings{};
  settings.wCharSet = charSet;
  std::u32string text;
  cjk_train::CCodePageDecoder decoder;
  std::string error;
  decoder.Open(set == ESet::kGb ? "GB2312" : "BIG5-HKSCS", &error);
  // The steps build on one another through the list, so their order matters, and && stops at the
  // first that returns 0. The text then stays empty and the whole line counts as errors.
  if (Extract_Eight_Connected_Components(header, palette, image.bits.data(), &list) != 0 &&
      Noise_Filter1(header, palette, image.bits.data(), &list, 0, 0) != 0 &&
      Grouping(header, palette, image.bits.data(), &list, &settings, 17) != 0 && list.pHead != nullptr &&
      list.pHead->child != nullptr) {
    // The first child of the first block is the one line read; characters grouped anywhere else
    // count as missing.
    pixeltools::_BNODE* line = list.pHead->child;
    hanzirec::RecogLine(header, palette, image.bits.data(), &list, line, 0, 0, charSet, 1, 1, set == ESet::kGb, 0);
    for (pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->wCandNum == 0) continue;
      // Codes below 0x80 are taken as they are, so 0x41 gives A. Codes from 0x80 to 0xFF become a
      // question mark, and those from 0x100 go through the set's decoder.
      char32_t u = c->wCandCode[0] < 0x80 ? c->wCandCode[0] : U'?';
      if (c->wCandCode[0] >= 0x100) decoder.Decode(c->wCandCode[0], &u);
      text += u;
    }
  }
  // Reached whether or not the steps above succeeded, so a constructed list is always released.
  list.Destructor();
  return text;
}

void BM_HanzirecLines(benchmark::State& state) {
  BesideTheLibrary();
  const ESet set = SetOf(state.range(0));
  std::vector<SLineSample> lines = Lines(set);
  if (lines.empty()) return state.SkipWithError("held-out face missing");
  size_t errors = 0, chars = 0, done = 0;
  for (auto _ : state) {
    SLineSample& l = lines[done++ % lines.size()];
    // The timed part covers finding the blocks as well as recognition, since OurLine does both.
    errors += benchtext::EditDistance(OurLine(set, l.image), l.truth);
    chars += l.truth.size();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  // Errors and characters are summed over all lines before dividing, so long lines weigh more: 2
  // errors in 7 characters and none in 13 give 10 percent. Extra characters count as errors too,
  // so the rate can pass 100.
  state.counters["cer_percent"] = 100.0 * static_cast<double>(errors) / static_cast<double>(chars);
}

void BM_TesseractLines(benchmark::State& state) {
  const ESet set = SetOf(state.range(0));
  const std::vector<SLineSample>& lines = Lines(set);
  if (lines.empty()) return state.SkipWithError("held-out face missing");
  tesseract::TessBaseAPI* api = Peer(set);
  if (api == nullptr) return state.SkipWithError("Tesseract lacks chi_sim or chi_tra");
  api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  std::vector<std::vector<uint8_t>> papers(lines.size());
  std::vector<int32_t> ws(lines.size()), hs(lines.size());
  // The papers are made before the loop so that their conversion is not timed.
  for (size_t i = 0; i < lines.size(); ++i) ToPaper(lines[i].image, &ws[i], &hs[i], &papers[i]);
  size_t errors = 0, chars = 0, done = 0;
  for (auto _ : state) {
    const size_t i = done++ % lines.size();
    errors += benchtext::EditDistance(PeerRead(api, papers[i], ws[i], hs[i]), lines[i].truth);
    chars += lines[i].truth.size();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["cer_percent"] = 100.0 * static_cast<double>(errors) / static_cast<double>(chars);
}

// One run for each line in the arrays, so each line is read once when all of them rendered.
const int64_t kLineRuns = benchsmoke::SmokeOr<int64_t>(std::size(kGbLines), 1);
BENCHMARK(BM_HanzirecLines)->Arg(0)->Arg(1)->Iterations(kLineRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TesseractLines)->Arg(0)->Arg(1)->Iterations(kLineRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The engines are ended here, while static objects still exist, rather than by the destructor of
  // the global array after main returns. An entry is null if its language was not loaded or no
  // benchmark asked for it.
  for (auto& engine : engines)
    if (engine) engine->End(), engine.reset();
  return 0;
}
