// penreplay: runs a recorded or generated pen stream through the capture
// library and prints what happens: every message, the decoded frames, the
// key frames the matcher hands on and the events of each pass; the stitched
// strip of each pass can be written as an image.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/matcher.h"
#include "pen/linecapture/usb_parser.h"
#include "testsupport/linerender/line_image.h"
#include "tools/common/args.h"
#include "tools/linerender/line_args.h"
#include "tools/penreplay/stream_walk.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads a whole pen stream into memory and pushes it through CLineCapture with WalkStream, while
// the library's events come back through the callbacks and are printed on standard output. The
// callbacks use the file-level variables set by the options rather than their context pointer.
// OnStart numbers the passes in gPass, which the strip stage reads through a pointer to name its
// files. main then derives the exit status from the walk's counts and the write-failure flags.
constexpr char kProgram[] = "tvo-penreplay";

// Preview columns at most; each character stands for a box of pixels.
constexpr uint32_t kPreviewColumns = 100;

bool gFrames = false;
bool gQuiet = false;
std::string gStripPrefix;
std::string gImagePrefix;
// Holds the number of the next pass. Once a pass has started it is one above that pass's own
// number, which is why CStripStage subtracts one.
uint32_t gPass = 0;
size_t gImageCount = 0;
bool gWriteFailed = false;

void OnImage(void*, ScanImage* image, uint32_t sequence, _ScanError code) {
  // Ownership of the image passes to this callback; the unique_ptr frees it on each of the early
  // returns below.
  std::unique_ptr<ScanImage> owned(image);
  ++gImageCount;
  std::printf("image sequence %u code %d size %ux%u direction %u\n", sequence, code, image->width, image->height,
              image->scanDirection);
  if (code == kScanLineCut) std::printf("line cut: the text left the sensor's window before the pass ended\n");
  if (gImagePrefix.empty() || image->width == 0 || image->height == 0) return;
  // A set bit is white and the leftmost pixel is the highest bit of its byte. Pixel x = 10 is in
  // byte 1, shifted right by 7 - 2 = 5.
  const auto white = [&](uint32_t x, uint32_t y) {
    return ((image->bits[size_t{y} * image->byteWidth + x / 8] >> (7 - x % 8)) & 1) != 0;
  };
  // Guards the pixel reads below: a buffer shorter than its stated rows would be read past its
  // end.
  if (image->bits.size() < size_t{image->byteWidth} * image->height) return;
  linerender::SLineImage line;
  line.Reset(static_cast<int32_t>(image->width), static_cast<int32_t>(image->height),
             static_cast<int32_t>(image->resolution));
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      // Rows are turned upside down on the way into SLineImage: with a height of 64, image row 0
      // becomes row 63.
      if (!white(x, y)) line.SetInk(static_cast<int32_t>(x), static_cast<int32_t>(image->height - 1 - y), true);
    }
  }
  const std::string path = gImagePrefix + "-" + std::to_string(sequence) + ".bmp";
  std::string error;
  if (!linerender::WriteBytes(path, linerender::EncodeBmp(line), &error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    gWriteFailed = true;
    return;
  }
  std::printf("line image written to %s\n", path.c_str());
  // Rounds up so that the preview stays within 100 columns, with boxes at least 2 pixels wide. A
  // width of 1000 gives boxes of 10 and 100 columns; 1001 gives 11 and 91 columns.
  const uint32_t cell = std::max<uint32_t>(2, (image->width + kPreviewColumns - 1) / kPreviewColumns);
  // A box is twice as high as it is wide, to suit the usual shape of a terminal character.
  for (uint32_t y0 = 0; y0 < image->height; y0 += 2 * cell) {
    std::string row;
    for (uint32_t x0 = 0; x0 < image->width; x0 += cell) {
      uint32_t ink = 0;
      for (uint32_t y = y0; y < std::min(image->height, y0 + 2 * cell); ++y)
        for (uint32_t x = x0; x < std::min(image->width, x0 + cell); ++x) ink += !white(x, y);
      // A full box holds 2 * cell * cell pixels, so the limit between '.' and '#' is one eighth of
      // it. With a cell of 10 that is 25 of 200 pixels: 24 give '.', 25 give '#'. Boxes cut off at
      // the right or bottom edge keep the same limit.
      row += ink == 0 ? ' ' : ink * 4 < cell * cell ? '.' : '#';
    }
    std::printf("| %s\n", row.c_str());
  }
}
void OnCoord(void*, uint32_t a, uint32_t b, uint32_t c, uint32_t d) { std::printf("coord %u %u %u %u\n", a, b, c, d); }
void OnButton(void*, uint8_t button, uint8_t state) { std::printf("button %u state %u\n", button, state); }
// The first pass gets 0, and gPass is already 1 when the rest of that pass runs.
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
  bool noRasterFilter = false, asian = false, noLineExtraction = false;
  ToolArgs::CParser args(kProgram,
                         "Parses STREAM (raw pen messages) message by message through the capture library and prints "
                         "each message, the capture events (start, stop, image, button, coord) and the key frames with "
                         "their positions (keyframe stamp x y). After a failed message the walk goes on with the next "
                         "one, as the next USB transfer would.");
  args.Flag("frames", 0, &gFrames, "also prints every decoded frame ('#' black)");
  args.Flag("quiet", 'q', &gQuiet, "leaves out the frame messages and the key frames");
  args.Flag("no-raster-filter", 0, &noRasterFilter, "turns the frames' raster filter off");
  args.Flag("asian", 0, &asian, "turns the text-row tracker on in place of the chunk estimator");
  args.Flag("no-line-extraction", 0, &noLineExtraction, "delivers the whole strip rather than the line in it");
  args.Text("strip", 0, "PREFIX", &gStripPrefix,
            "ends each pass after the stitcher and writes its strip as PREFIX-N.pgm (one row per across "
            "position, one column per along position)", "none");
  args.Text("image", 0, "PREFIX", &gImagePrefix,
            "writes each pass's delivered line image as PREFIX-N.bmp (1 bit a pixel) and prints a small preview",
            "none");
  args.Positional("STREAM", &path, "the pen stream; - reads standard input");
  args.Epilog("Passes are numbered from 0. Exit status 1 when the file is not a pen stream, a\n"
              "message failed or an image could not be written.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  // --strip puts CStripStage in the estimator's place, and that stage produces no line image for
  // --image to write.
  if (!gStripPrefix.empty() && !gImagePrefix.empty()) return args.UsageError("--strip and --image cannot go together");
  if (noRasterFilter) settings.frameRasterFilter = 0;
  if (asian) settings.deskewForAsianCharacters = 1;
  if (noLineExtraction) settings.lineExtraction = 0;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!linerender::ReadBytes(path, &bytes, &error)) return ToolArgs::Fail(kProgram, error);
  const std::string name = path == "-" ? "standard input" : path;
  // Without this check an empty input would pass: the walk would do no turn, count no failure and
  // end with status 0.
  if (bytes.empty()) return ToolArgs::Fail(kProgram, name + ": empty, not a pen stream");
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = OnImage;
  callbacks.coord = OnCoord;
  callbacks.button = OnButton;
  callbacks.start = OnStart;
  callbacks.stop = OnStop;
  scanlib::CLineCapture capture;
  if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk || capture.UseSettings(&settings) != kScanOk)
    return ToolArgs::Fail(kProgram, "cannot start the capture library");
  capture.Matcher().SetHandOverObserver(OnHandOver, nullptr);
  // The stage gets the address of gPass, not its value, so it sees the number move on with each
  // start.
  penreplay::CStripStage stripStage(stdout, gStripPrefix, &gPass);
  if (!gStripPrefix.empty()) LineCapture_SetEstimatorOverride(capture, &stripStage);
  penreplay::SWalkOptions options;
  options.frames = gFrames;
  options.quiet = gQuiet;
  const penreplay::SWalkCounts counts = penreplay::WalkStream(capture, bytes.data(), bytes.size(), options, stdout);
  capture.Exit();
  std::printf("%zu messages, %zu failed, %zu images\n", counts.messages, counts.failures, gImageCount);
  // Pushes the events and the counts out before an error message follows on the unbuffered
  // standard error, so they come in order when both go to one place.
  std::fflush(stdout);
  // A stopped walk is reported ahead of failed messages because the rest of the input was not
  // read. Stopping at byte 0 means not even the first message was recognised, so the message gives
  // no offset.
  if (counts.stopped) {
    return ToolArgs::Fail(kProgram, counts.stoppedAt == 0 ? name + ": not a pen stream"
                                                           : name + ": not a pen message at byte " +
                                                                 std::to_string(counts.stoppedAt));
  }
  if (counts.failures > 0)
    return ToolArgs::Fail(kProgram, name + ": " + std::to_string(counts.failures) + " of " +
                                        std::to_string(counts.messages) + " messages failed");
  if (gWriteFailed || stripStage.WriteFailed()) return ToolArgs::kExitFailure;
  return ToolArgs::kExitOk;
}
