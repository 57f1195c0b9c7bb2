// The Japanese recognizer beside Tesseract (in process, Japanese data) on
// the same images, in one run: single characters (a seeded sample of kana,
// symbols and first-level kanji rendered alone in the two faces the
// template file was not trained on, clean and degraded) read by
// RecogCharJAP and by Tesseract in single-character mode; and whole lines,
// horizontal and vertical, read by RecogLineJAP (the first path and its
// final check) over the image tools' blocks and by Tesseract in line mode
// (vertical lines: Tesseract's vertical block mode on the upright column,
// with its horizontal data; bench/ocr/kanjirec_rules_compare.py reads them
// with the vertical data).
//
// Per variant: top-1 (and our top-10) accuracy over the whole sample, and
// characters a second; per line set: the character error rate (edit
// distance over the rendered text, white space removed) and lines a second.
// Each benchmark reads every image once, one thread: run the peer with
// OMP_THREAD_LIMIT=1 to compare one core with one core.

#include "bench/common/edit_distance.h"
#include "bench/common/smoke.h"
#include "bench/ocr/kanjirec_line_blocks.h"
#include "ocr/kanjirec/kanjirec.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_image.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/cjk_train/jis_set.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kFaces[] = {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
                              "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"};
constexpr int32_t kMargin = 12;  // white border around the peer's image

struct SImage {
  char32_t truth = 0;
  uint16_t code = 0;
  int16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows top first, 1 ink
  int32_t greyWidth = 0, greyHeight = 0;
  std::vector<uint8_t> grey;    // top-down, 0 ink, 255 paper, with a margin
};

void MakeGrey(const linerender::SLineImage& line, int32_t* w, int32_t* h, std::vector<uint8_t>* grey) {
  *w = line.width + 2 * kMargin;
  *h = line.height + 2 * kMargin;
  grey->assign(static_cast<size_t>(*w) * *h, 255);
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) (*grey)[static_cast<size_t>(kMargin + line.height - 1 - y) * *w + kMargin + x] = 0;
}

// The seeded sample: kana, full-width symbols and first-level kanji by
// their classes, each with its Unicode character.
// Unicode of every class (the trainer's class set), 0 for none.
const std::vector<char32_t>& ClassCharacters() {
  static const std::vector<char32_t> unicode = [] {
    std::vector<char32_t> out;
    std::string error;
    if (!cjk_train::JapaneseClassCharacters(&out, &error)) out.assign(kanjirec::kClassEnd, 0);
    return out;
  }();
  return unicode;
}

std::vector<std::pair<uint16_t, char32_t>> Sample(size_t count, uint32_t seed) {
  std::vector<std::pair<uint16_t, char32_t>> all[3];
  const std::vector<char32_t>& unicode = ClassCharacters();
  for (int32_t cls = 0; cls < kanjirec::kEngStart; ++cls) {
    if (cls >= kanjirec::kLevel2Start && cls < kanjirec::kFullSymStart) continue;  // second level: not sampled
    const uint16_t code = kanjirec::ClassCode(cls);
    if (unicode[cls] == 0 || code == 0xDC81 || code == 0xDD81 || code == 0xCA81 || code == 0xC781) continue;
    all[cls < kanjirec::kLevel1Start ? 0 : cls < kanjirec::kFullSymStart ? 2 : 1].push_back({code, unicode[cls]});
  }
  std::mt19937 random(seed);
  std::vector<std::pair<uint16_t, char32_t>> out;
  const size_t share[3] = {count / 5, count / 20, count - count / 5 - count / 20};
  for (int r = 0; r < 3; ++r) {
    std::shuffle(all[r].begin(), all[r].end(), random);
    for (size_t i = 0; i < share[r] && i < all[r].size(); ++i) out.push_back(all[r][i]);
  }
  return out;
}

// Variant 0 clean, 1 degraded (turned a degree, blurred, thresholded high).
const std::vector<SImage>& Images(int32_t variant) {
  static std::vector<SImage> sets[2];
  static bool made[2] = {};
  if (made[variant]) return sets[variant];
  made[variant] = true;
  const auto sample = Sample(benchsmoke::SmokeOr<size_t>(1500, 5), 81);
  for (const char* font : kFaces) {
    linerender::CLineRenderer renderer;
    std::string error;
    if (!renderer.Open(font, 0, &error)) continue;
    uint32_t n = 0;
    for (const auto& [code, u] : sample) {
      if (!renderer.HasGlyph(u)) continue;
      linerender::SRenderOptions o;
      o.pixelSize = 40;
      o.seed = ++n;
      if (variant == 1) o.rotation = n % 2 ? 1 : -1, o.blur = 0.9, o.threshold = 0.55;
      linerender::SLineImage line;
      if (!renderer.Render(std::u32string(1, u), o, &line, &error)) continue;
      SImage image;
      image.truth = u;
      image.code = code;
      int32_t left = line.width, right = -1, bottom = line.height, top = -1;
      for (int32_t y = 0; y < line.height; ++y)
        for (int32_t x = 0; x < line.width; ++x)
          if (line.IsInk(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
      if (right < 0) continue;
      image.width = static_cast<int16_t>(right - left + 1);
      image.height = static_cast<int16_t>(top - bottom + 1);
      for (int32_t y = top; y >= bottom; --y)
        for (int32_t x = left; x <= right; ++x) image.pixels.push_back(line.IsInk(x, y) ? 1 : 0);
      MakeGrey(line, &image.greyWidth, &image.greyHeight, &image.grey);
      sets[variant].push_back(std::move(image));
    }
  }
  return sets[variant];
}

void UseLibraryFolder() { szPath = KANJIREC_DATA_DIR "/"; }

void BM_KanjirecChars(benchmark::State& state) {
  UseLibraryFolder();
  std::vector<SImage> images = Images(static_cast<int32_t>(state.range(0)));
  if (images.empty()) return state.SkipWithError("held-out faces missing");
  size_t top1 = 0, top10 = 0, done = 0;
  for (auto _ : state) {
    SImage& image = images[done++ % images.size()];
    CharInfo info{};
    info.wFlag = 0xF0;
    info.wExtSet = 1;
    info.width = image.width;
    info.height = image.height;
    info.pImage = image.pixels.data();
    _RECOGRESULT result{};
    if (kanjirec::RecogChar(&info, &result, nullptr) != 0) return state.SkipWithError("jocr is missing");
    top1 += result.wCount > 0 && result.wCodes[0] == image.code;
    top10 += std::find(result.wCodes, result.wCodes + result.wCount, image.code) != result.wCodes + result.wCount;
  }
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["top1_percent"] = 100.0 * static_cast<double>(top1) / static_cast<double>(done);
  state.counters["top10_percent"] = 100.0 * static_cast<double>(top10) / static_cast<double>(done);
}

std::u32string PeerText(tesseract::TessBaseAPI& api, const std::vector<uint8_t>& grey, int32_t w, int32_t h) {
  api.SetImage(grey.data(), w, h, 1, w);
  std::unique_ptr<char[]> utf8(api.GetUTF8Text());
  std::u32string text, kept;
  if (utf8 == nullptr || !linerender::DecodeUtf8(utf8.get(), &text)) return {};
  for (char32_t c : text)
    if (c != U' ' && c != U'\n' && c != U'\t' && c != U'\u3000') kept += c;
  return kept;
}

void BM_TesseractChars(benchmark::State& state) {
  const std::vector<SImage>& images = Images(static_cast<int32_t>(state.range(0)));
  if (images.empty()) return state.SkipWithError("held-out faces missing");
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "jpn", tesseract::OEM_DEFAULT) != 0)
    return state.SkipWithError("Tesseract has no Japanese data (tesseract-ocr-jpn)");
  api.SetPageSegMode(tesseract::PSM_SINGLE_CHAR);
  api.SetVariable("user_defined_dpi", "300");
  size_t top1 = 0, done = 0;
  for (auto _ : state) {
    const SImage& image = images[done++ % images.size()];
    const std::u32string text = PeerText(api, image.grey, image.greyWidth, image.greyHeight);
    top1 += text.size() == 1 && text[0] == image.truth;
  }
  api.End();
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["top1_percent"] = 100.0 * static_cast<double>(top1) / static_cast<double>(done);
}

// Each benchmark reads every image of its sample once.
const int64_t kCharIterations = benchsmoke::SmokeOr<int64_t>(2900, 6);
BENCHMARK(BM_KanjirecChars)->Arg(0)->Arg(1)->Iterations(kCharIterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TesseractChars)->Arg(0)->Arg(1)->Iterations(kCharIterations)->Unit(benchmark::kMicrosecond);

const char32_t* const kLines[] = {
    U"日本語の文字を読む", U"東京駅から新幹線で大阪へ向かう", U"今日は天気が良いので散歩に出かけた",
    U"この本は図書館で借りました", U"私たちは毎朝七時に起きます", U"会議の資料を準備してください",
    U"駅前の店で新しい傘を買った", U"山田さんは医者になりたいそうです", U"電車が遅れて学校に遅刻した",
    U"夏休みに家族と海へ行きました", U"彼女は音楽を聴くのが好きだ", U"明日の予定を確認しておきます",
};

struct SLine {
  std::u32string truth;
  linerender::SLineImage image;   // as the recognizer reads it (a column laid along the width)
  linerender::SLineImage upright; // as the peer reads it
};

const std::vector<SLine>& Lines(int32_t orientation) {
  static std::vector<SLine> sets[2];
  static bool made[2] = {};
  const int32_t k = orientation == 0 ? 0 : 1;
  if (made[k]) return sets[k];
  made[k] = true;
  linerender::CLineRenderer renderer;
  std::string error;
  if (!renderer.Open(kFaces[0], 0, &error)) return sets[k];
  const size_t count = benchsmoke::SmokeOr<size_t>(std::size(kLines), 1);
  for (size_t i = 0; i < count; ++i) {
    SLine l;
    l.truth = kLines[i];
    linerender::SRenderOptions o;
    o.pixelSize = 40;
    o.vertical = orientation != 0;
    if (!renderer.Render(l.truth, o, &l.upright, &error)) continue;
    o.turn = orientation;
    if (!renderer.Render(l.truth, o, &l.image, &error)) continue;
    sets[k].push_back(std::move(l));
  }
  return sets[k];
}

using benchtext::EditDistance;

// The recognizer's first-path text of a line image.
std::u32string RecognizerLine(linerender::SLineImage& image, int32_t orientation) {
  std::u32string text;
  kanjibench::WithFirstLine(image, 0x04F0, [&](const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                               pixeltools::_BLIST* list, pixeltools::_BNODE* line) {
    kanjirec::RecogLine(header, palette, bits, list, line, orientation, 0, 0x04F0, 1);
    for (pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) {
      if (c->wCandNum == 0) continue;
      const int32_t cls = kanjirec::ClassOfCode(c->wCandCode[0]);
      text += cls >= 0 ? ClassCharacters()[cls] : U'?';
    }
  });
  return text;
}

void BM_KanjirecLines(benchmark::State& state) {
  UseLibraryFolder();
  const int32_t orientation = static_cast<int32_t>(state.range(0));
  std::vector<SLine> lines = Lines(orientation);
  if (lines.empty()) return state.SkipWithError("held-out face missing");
  size_t errors = 0, chars = 0, done = 0;
  for (auto _ : state) {
    SLine& l = lines[done++ % lines.size()];
    errors += EditDistance(RecognizerLine(l.image, orientation), l.truth);
    chars += l.truth.size();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["cer_percent"] = 100.0 * static_cast<double>(errors) / static_cast<double>(chars);
}

void BM_TesseractLines(benchmark::State& state) {
  const int32_t orientation = static_cast<int32_t>(state.range(0));
  const std::vector<SLine>& lines = Lines(orientation);
  if (lines.empty()) return state.SkipWithError("held-out face missing");
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "jpn", tesseract::OEM_DEFAULT) != 0)
    return state.SkipWithError("Tesseract has no Japanese data (tesseract-ocr-jpn)");
  api.SetPageSegMode(orientation == 0 ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
  api.SetVariable("user_defined_dpi", "300");
  std::vector<std::vector<uint8_t>> greys(lines.size());
  std::vector<int32_t> ws(lines.size()), hs(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) MakeGrey(lines[i].upright, &ws[i], &hs[i], &greys[i]);
  size_t errors = 0, chars = 0, done = 0;
  for (auto _ : state) {
    const size_t i = done++ % lines.size();
    errors += EditDistance(PeerText(api, greys[i], ws[i], hs[i]), lines[i].truth);
    chars += lines[i].truth.size();
  }
  api.End();
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["cer_percent"] = 100.0 * static_cast<double>(errors) / static_cast<double>(chars);
}

const int64_t kLineIterations = benchsmoke::SmokeOr<int64_t>(std::size(kLines), 1);
BENCHMARK(BM_KanjirecLines)->Arg(0)->Arg(1)->Iterations(kLineIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TesseractLines)->Arg(0)->Arg(1)->Iterations(kLineIterations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
