// penreplay: runs a recorded or generated pen stream through the capture
// library and prints what happens: every message, the decoded frames, the
// key frames the matcher hands on and the events of each pass; the stitched
// strip of each pass can be written as an image.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/matcher.h"
#include "pen/linecapture/usb_parser.h"
#include "testsupport/linerender/line_image.h"
#include "tools/penreplay/stream_walk.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tvo-penreplay [--frames] [--quiet] [--no-raster-filter] [--asian] [--no-line-extraction]\n"
    "                 [--strip PREFIX | --image PREFIX] STREAM\n"
    "Parses STREAM (raw pen messages) message by message, printing each message,\n"
    "the capture events (start, stop, image, button, coord), the key frames with\n"
    "their positions (keyframe stamp x y) and, with --frames, every decoded frame\n"
    "('#' black). After a failed message the walk goes on with the next one, as\n"
    "the next USB transfer would. --strip writes each pass's stitched strip as\n"
    "PREFIX-N.pgm (one row per across position, one column per along position)\n"
    "and ends each pass there. Otherwise each pass runs to the delivered line\n"
    "image; --image writes it as PREFIX-N.bmp (1 bit a pixel) and prints a small\n"
    "preview. --asian turns the text-row tracker on in place of the chunk estimator.\n";

// Preview columns at most; each character stands for a box of pixels.
constexpr uint32_t kPreviewColumns = 100;

bool gFrames = false;
bool gQuiet = false;
std::string gStripPrefix;
std::string gImagePrefix;
uint32_t gPass = 0;
size_t gImageCount = 0;

void OnImage(void*, ScanImage* image, uint32_t sequence, _ScanError code) {
  std::unique_ptr<ScanImage> owned(image);
  ++gImageCount;
  std::printf("image sequence %u code %d size %ux%u direction %u\n", sequence, code, image->width, image->height,
              image->scanDirection);
  if (gImagePrefix.empty() || image->width == 0 || image->height == 0) return;
  const auto white = [&](uint32_t x, uint32_t y) {
    return ((image->bits[size_t{y} * image->byteWidth + x / 8] >> (7 - x % 8)) & 1) != 0;
  };
  if (image->bits.size() < size_t{image->byteWidth} * image->height) return;
  linerender::SLineImage line;
  line.Reset(static_cast<int32_t>(image->width), static_cast<int32_t>(image->height),
             static_cast<int32_t>(image->resolution));
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      if (!white(x, y)) line.SetInk(static_cast<int32_t>(x), static_cast<int32_t>(image->height - 1 - y), true);
    }
  }
  const std::string path = gImagePrefix + "-" + std::to_string(sequence) + ".bmp";
  std::string error;
  if (!linerender::WriteFileBytes(path, linerender::EncodeBmp(line), &error)) {
    std::fprintf(stderr, "tvo-penreplay: %s\n", error.c_str());
    return;
  }
  std::printf("line image written to %s\n", path.c_str());
  const uint32_t cell = std::max<uint32_t>(2, (image->width + kPreviewColumns - 1) / kPreviewColumns);
  for (uint32_t y0 = 0; y0 < image->height; y0 += 2 * cell) {
    std::string row;
    for (uint32_t x0 = 0; x0 < image->width; x0 += cell) {
      uint32_t ink = 0;
      for (uint32_t y = y0; y < std::min(image->height, y0 + 2 * cell); ++y)
        for (uint32_t x = x0; x < std::min(image->width, x0 + cell); ++x) ink += !white(x, y);
      row += ink == 0 ? ' ' : ink * 4 < cell * cell ? '.' : '#';
    }
    std::printf("| %s\n", row.c_str());
  }
}
void OnCoord(void*, uint32_t a, uint32_t b, uint32_t c, uint32_t d) { std::printf("coord %u %u %u %u\n", a, b, c, d); }
void OnButton(void*, uint8_t button, uint8_t state) { std::printf("button %u state %u\n", button, state); }
uint32_t OnStart(void*) {
  std::printf("start sequence %u\n", gPass);
  return gPass++;
}
void OnStop(void*, uint32_t sequence) { std::printf("stop sequence %u\n", sequence); }
void OnHandOver(void*, uint32_t stamp, int32_t x, int32_t y) {
  if (!gQuiet) std::printf("keyframe stamp %u x %d y %d\n", stamp, x, y);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  ScanSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames") gFrames = true;
    else if (arg == "--quiet") gQuiet = true;
    else if (arg == "--no-raster-filter") settings.frameRasterFilter = 0;
    else if (arg == "--asian") settings.deskewForAsianCharacters = 1;
    else if (arg == "--no-line-extraction") settings.lineExtraction = 0;
    else if (arg == "--strip" && i + 1 < argc) gStripPrefix = argv[++i];
    else if (arg == "--image" && i + 1 < argc) gImagePrefix = argv[++i];
    else if (arg.rfind("--", 0) == 0 || !path.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      path = arg;
    }
  }
  if (path.empty() || (!gStripPrefix.empty() && !gImagePrefix.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!linerender::ReadFileBytes(path, &bytes, &error)) {
    std::fprintf(stderr, "tvo-penreplay: %s\n", error.c_str());
    return 1;
  }
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = OnImage;
  callbacks.coord = OnCoord;
  callbacks.button = OnButton;
  callbacks.start = OnStart;
  callbacks.stop = OnStop;
  scanlib::CLineCapture capture;
  if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk || capture.UseSettings(&settings) != kScanOk) {
    std::fprintf(stderr, "tvo-penreplay: cannot start the capture library\n");
    return 1;
  }
  capture.Matcher().SetHandOverObserver(OnHandOver, nullptr);
  penreplay::CStripStage stripStage(stdout, gStripPrefix, &gPass);
  if (!gStripPrefix.empty()) LineCapture_SetEstimatorOverride(capture, &stripStage);
  penreplay::SWalkOptions options;
  options.frames = gFrames;
  options.quiet = gQuiet;
  const penreplay::SWalkCounts counts = penreplay::WalkStream(capture, bytes.data(), bytes.size(), options, stdout);
  capture.Exit();
  std::printf("%zu messages, %zu failed, %zu images\n", counts.messages, counts.failures, gImageCount);
  return 0;
}
