// penstream: writes the USB byte stream of pen passes over a rendered line
// (or over a 1-bit BMP page), with the true position of every frame.

#include "testsupport/linerender/line_renderer.h"
#include "tools/linerender/number_args.h"
#include "testsupport/penstream/pen_pass.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kUsage[] =
    "usage: tvo-penstream (--page FILE.bmp | --font FILE [--face N] [--size PX] [--dpi N]\n"
    "                  [--above TEXT] [--below TEXT] [--line-spacing F] [--rotate DEG] [--blur SIGMA]\n"
    "                  [--noise SIGMA]\n"
    "                  --text TEXT)\n"
    "                 [--frame WxH] [--speed PX] [--speed-wave F] [--jitter PX] [--skew DEG]\n"
    "                 [--twist DEG]\n"
    "                 [--direction ltr|rtl] [--row Y] [--start X] [--end X] [--stamp-step N]\n"
    "                 [--stamp-jitter N] [--raster PERIOD] [--empty-before N] [--empty-after N]\n"
    "                 [--buttons] [--coords N] [--debug] [--passes N] [--seed N]\n"
    "                 --out STREAM [--truth FILE] [--page-out FILE.bmp]\n"
    "Slides a WxH sensor (default 128x64: W across the line, H rows along the motion)\n"
    "along the page's middle row and writes the raw stream (start, frames, stop, ...).\n"
    "The rendered page defaults to 400 dpi (500 dpi for 96-row frames), 40 px.\n"
    "--line-spacing puts the neighbouring lines' base lines F line heights away (0.5 to 4, default 1).\n"
    "--truth gets one line a frame: pass stamp page_x page_y sensor_x sensor_y.\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "tvo-penstream: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

bool ToDouble(const char* s, double* out) { return linerender::ParseDouble(s, out); }
bool ToInt(const char* s, int32_t* out) { return linerender::ParseInt32(s, out); }

bool ToUnsigned(const char* s, uint32_t* out) {
  int32_t v = 0;
  if (!ToInt(s, &v) || v < 0) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  penstream::SPassOptions pass;
  linerender::SRenderOptions render;
  render.pixelSize = 40;
  render.resolution = 0;
  std::string pagePath, font, text, outPath, truthPath, pageOut;
  int32_t face = 0;
  uint32_t passes = 1;
  bool haveText = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage("");
    if (arg == "--buttons") {
      pass.buttons = true;
      continue;
    }
    if (arg == "--debug") {
      pass.debug = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + arg);
    const char* v = argv[++i];
    bool ok = true;
    if (arg == "--page") pagePath = v;
    else if (arg == "--font") font = v;
    else if (arg == "--face") ok = ToInt(v, &face);
    else if (arg == "--size") ok = ToInt(v, &render.pixelSize);
    else if (arg == "--dpi") ok = ToInt(v, &render.resolution);
    else if (arg == "--above") ok = linerender::DecodeUtf8(v, &render.above);
    else if (arg == "--below") ok = linerender::DecodeUtf8(v, &render.below);
    else if (arg == "--line-spacing") ok = ToDouble(v, &render.lineSpacing);
    else if (arg == "--rotate") ok = ToDouble(v, &render.rotation);
    else if (arg == "--blur") ok = ToDouble(v, &render.blur);
    else if (arg == "--noise") ok = ToDouble(v, &render.noise);
    else if (arg == "--text") text = v, haveText = true;
    else if (arg == "--frame") {
      unsigned w = 0, h = 0;
      char tail = 0;
      ok = std::sscanf(v, "%ux%u%c", &w, &h, &tail) == 2;
      pass.frameWidth = w;
      pass.frameHeight = h;
    } else if (arg == "--speed") ok = ToDouble(v, &pass.speed);
    else if (arg == "--speed-wave") ok = ToDouble(v, &pass.speedJitter);
    else if (arg == "--jitter") ok = ToDouble(v, &pass.jitter);
    else if (arg == "--skew") ok = ToDouble(v, &pass.skew);
    else if (arg == "--twist") ok = ToDouble(v, &pass.twist);
    else if (arg == "--direction") {
      ok = std::string(v) == "ltr" || std::string(v) == "rtl";
      pass.rightToLeft = std::string(v) == "rtl";
    } else if (arg == "--row") ok = ToDouble(v, &pass.row);
    else if (arg == "--start") ok = ToDouble(v, &pass.startX);
    else if (arg == "--end") ok = ToDouble(v, &pass.endX);
    else if (arg == "--stamp-step") ok = ToUnsigned(v, &pass.stampStep);
    else if (arg == "--stamp-jitter") ok = ToUnsigned(v, &pass.stampJitter);
    else if (arg == "--raster") ok = ToUnsigned(v, &pass.rasterPeriod);
    else if (arg == "--empty-before") ok = ToUnsigned(v, &pass.emptyBefore);
    else if (arg == "--empty-after") ok = ToUnsigned(v, &pass.emptyAfter);
    else if (arg == "--coords") ok = ToUnsigned(v, &pass.coordEvery);
    else if (arg == "--passes") ok = ToUnsigned(v, &passes) && passes > 0 && passes <= 1000;
    else if (arg == "--seed") ok = ToUnsigned(v, &pass.seed);
    else if (arg == "--out") outPath = v;
    else if (arg == "--truth") truthPath = v;
    else if (arg == "--page-out") pageOut = v;
    else return Usage("unknown option " + arg);
    if (!ok) return Usage("bad value for " + arg);
  }
  if (outPath.empty()) return Usage("--out is required");
  if (pagePath.empty() == (font.empty() || !haveText)) return Usage("give either --page or --font with --text");

  std::string error;
  linerender::SLineImage page;
  if (!pagePath.empty()) {
    std::vector<uint8_t> bytes;
    if (!linerender::ReadFileBytes(pagePath, &bytes, &error) ||
        !linerender::DecodeBmp(bytes.data(), bytes.size(), &page, &error)) {
      std::fprintf(stderr, "tvo-penstream: %s\n", error.c_str());
      return 1;
    }
  } else {
    std::u32string codes;
    if (!linerender::DecodeUtf8(text, &codes)) return Usage("--text is not valid UTF-8");
    if (render.resolution == 0) render.resolution = pass.frameHeight == 96 ? 500 : 400;
    linerender::CLineRenderer renderer;
    if (!renderer.Open(font, face, &error) || !renderer.Render(codes, render, &page, &error)) {
      std::fprintf(stderr, "tvo-penstream: %s\n", error.c_str());
      return 1;
    }
  }
  penstream::AddRasterScreen(&page, pass.rasterPeriod);
  if (!pageOut.empty() && !linerender::WriteFileBytes(pageOut, linerender::EncodeBmp(page), &error)) {
    std::fprintf(stderr, "tvo-penstream: %s\n", error.c_str());
    return 1;
  }

  penstream::CPenStreamWriter writer;
  std::vector<penstream::SFrameTruth> truth;
  std::vector<uint32_t> passOf;
  uint32_t longPayloads = 0;
  for (uint32_t p = 0; p < passes; ++p) {
    penstream::SPassOptions one = pass;
    one.seed = pass.seed + p;
    one.firstStamp = truth.empty() ? pass.firstStamp : truth.back().stamp + 10 * pass.stampStep + 1;
    if (passes > 1 && p % 2 == 1) one.rightToLeft = !pass.rightToLeft;  // back and forth
    if (!penstream::WritePass(page, one, &writer, &truth, &longPayloads, &error)) {
      std::fprintf(stderr, "tvo-penstream: %s\n", error.c_str());
      return 1;
    }
    passOf.resize(truth.size(), p);
  }
  if (!linerender::WriteFileBytes(outPath, writer.Bytes(), &error)) {
    std::fprintf(stderr, "tvo-penstream: %s\n", error.c_str());
    return 1;
  }
  if (!truthPath.empty()) {
    FILE* f = std::fopen(truthPath.c_str(), "w");
    if (!f) {
      std::fprintf(stderr, "tvo-penstream: cannot create %s\n", truthPath.c_str());
      return 1;
    }
    std::fprintf(f, "# pass stamp page_x page_y sensor_x sensor_y\n");
    for (size_t i = 0; i < truth.size(); ++i) {
      const auto& t = truth[i];
      std::fprintf(f, "%u %u %.2f %.2f %.2f %.2f\n", passOf[i], t.stamp, t.pageX, t.pageY, t.sensorX, t.sensorY);
    }
    if (std::fclose(f) != 0) {
      std::fprintf(stderr, "tvo-penstream: cannot write %s\n", truthPath.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "tvo-penstream: %zu frames in %u pass(es), %zu bytes\n", truth.size(), passes,
               writer.Bytes().size());
  if (longPayloads > 0) {
    std::fprintf(stderr, "tvo-penstream: warning: %u frames need more than %zu payload bytes; only those are decoded\n",
                 longPayloads, penstream::kDecodedPayloadLimit);
  }
  return 0;
}
