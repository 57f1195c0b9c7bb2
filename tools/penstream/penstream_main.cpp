// penstream: writes the USB byte stream of pen passes over a rendered line
// (or over a 1-bit BMP page), with the true position of every frame.

#include "testsupport/linerender/line_image.h"
#include "testsupport/penstream/pen_pass.h"
#include "tools/common/args.h"
#include "tools/linerender/line_args.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns a page, either read from a BMP or rendered from text, into the byte stream of one or more
// sensor passes over it. main gathers the options into one SPassOptions, prepares the page, then
// calls WritePass once per pass with an adjusted copy. All passes append to one stream writer and
// one list of true frame positions, and the next pass takes its first stamp from that list. The
// files are written only after every pass has succeeded.
constexpr char kProgram[] = "tvo-penstream";

// Stand-in for a position the tool works out from the page once it has one.
constexpr double kFromThePage = -1;

// Returns an empty string for success and otherwise the end of an error sentence; pass is changed
// only on success. The trailing %c catches leftovers: "128x64" converts two items and is accepted,
// "128x64a" converts three and is refused.
std::string ParseFrame(const std::string& value, penstream::SPassOptions* pass) {
  unsigned w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(value.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 4096 || h > 4096)
    return "is not WxH, two whole numbers of 1 to 4096";
  pass->frameWidth = w;
  pass->frameHeight = h;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  penstream::SPassOptions pass;
  linerender::SRenderArgs render;
  render.pixelSize = 40;
  // Zero means that no --dpi was given; the real value is chosen after parsing, when the frame
  // height is known.
  render.resolution = 0;
  std::string pagePath, text, outPath, truthPath, pageOut, direction = "ltr";
  bool haveText = false;
  // The options accept only 0 and above, so the marker -1 cannot be mistaken for a position typed
  // by the user.
  double startX = kFromThePage, endX = kFromThePage;
  // The option parser fills 64-bit integers. Those with a counterpart in pass start from its
  // value, so the defaults have one source, and all pass settings are narrowed after parsing.
  int64_t passes = 1, firstStamp = pass.firstStamp, stampStep = pass.stampStep, stampJitter = 0, raster = 0, emptyBefore = 0, emptyAfter = 0,
          coords = 0, functionPresses = 0, seed = pass.seed;

  ToolArgs::CParser args(kProgram,
                         "Slides the pen's sensor along a line of text, rendered with a font or read from a 1-bit "
                         "BMP page, and writes the raw stream the pen would send: start, frames, stop, for each "
                         "pass.");
  args.Text("page", 0, "FILE.bmp", &pagePath, "a 1-bit BMP page to pass over, in place of --font and --text", "none");
  linerender::DeclareRenderOptions(args, &render, 0, "; 0: 400, or 500 with 96-row frames");
  // A custom option rather than a plain text one, because haveText must tell an empty --text from
  // a missing one.
  args.Custom("text", 0, "TEXT", [&](const std::string& value) {
    text = value;
    haveText = true;
    return std::string();
  }, "the line to render with --font, UTF-8");
  args.Custom("frame", 0, "WxH", [&](const std::string& value) { return ParseFrame(value, &pass); },
              "the sensor's frame: W pixels across the line (a multiple of 16), H rows along the motion (64 for the "
              "400 dpi sensor, 96 for the 500 dpi one)", "128x64");
  args.Decimal("speed", 0, "PX", &pass.speed, 0.01, 999, "the travel between two frames, in page pixels");
  args.Decimal("speed-wave", 0, "F", &pass.speedJitter, 0, 0.99,
               "the relative amplitude of a slow wave of the speed (one every 25 frames); 0.3 is a hand that "
               "speeds up and slows down by 30 %");
  args.Decimal("jitter", 0, "PX", &pass.jitter, 0, 99,
               "the spread (standard deviation) of each frame's position across and along the path, in pixels");
  args.Decimal("skew", 0, "DEG", &pass.skew, -45, 45,
               "the angle between the path (with the sensor) and the text line, degrees counter-clockwise");
  args.Decimal("twist", 0, "DEG", &pass.twist, -45, 45, "the angle the sensor is turned against the path, degrees");
  args.Choice("direction", 0, {"ltr", "rtl"}, &direction,
              "the direction of the first pass: left to right or right to left");
  linerender::DecimalWithRule(args, "row", "Y", &pass.row, 0, 100000,
                              "the page row (counted from the bottom) the path's centre follows", "the middle row");
  linerender::DecimalWithRule(args, "start", "X", &startX, 0, 100000,
                              "the page column where the sensor's centre starts a left-to-right pass (where a "
                              "right-to-left pass ends)", "0, the page's left edge");
  linerender::DecimalWithRule(args, "end", "X", &endX, 0, 100000,
                              "the page column where the sensor's centre ends a left-to-right pass (where a "
                              "right-to-left pass starts)", "the page's right edge");
  args.Integer("first-stamp", 0, "US", &firstStamp, 0, 4000000000,
               "the first frame's stamp, in microseconds; a stream to be sent after another starts after its "
               "last stamp (--truth)");
  args.Integer("stamp-step", 0, "US", &stampStep, 1, 1000000,
               "the time between two frames' stamps, in microseconds (15000: about 67 frames a second)");
  args.Integer("stamp-jitter", 0, "US", &stampJitter, 0, 999999,
               "the spread of that step, in microseconds; below the step");
  args.Integer("raster", 0, "PERIOD", &raster, 0, 1000,
               "prints the dots of a raster screen on the paper every PERIOD pixels (0: none)");
  args.Integer("empty-before", 0, "N", &emptyBefore, 0, 100000, "empty frames (no paper seen) before the first frame");
  args.Integer("empty-after", 0, "N", &emptyAfter, 0, 100000, "empty frames after the last frame");
  args.Flag("buttons", 0, &pass.buttons, "presses the trigger before each start and releases it after the stop");
  args.Integer("function-presses", 0, "N", &functionPresses, 0, 1000,
               "presses and releases of the function button (the pen's second button) after each pass");
  args.Integer("coords", 0, "N", &coords, 0, 100000, "a coordinate message every N frames (0: none)");
  args.Flag("debug", 0, &pass.debug, "sends a debug record after each start");
  args.Integer("passes", 0, "N", &passes, 1, 1000, "passes, back and forth over the same line");
  args.Integer("seed", 0, "N", &seed, 0, UINT32_MAX, "the seed of the jitter and the speed wave (pass k uses N+k)");
  args.Text("out", 'o', "STREAM", &outPath, "where the stream goes (required; - writes standard output)");
  args.Text("truth", 0, "FILE", &truthPath,
            "also writes one line a frame: pass, stamp, page x, page y, sensor x, sensor y", "none");
  args.Text("page-out", 0, "FILE.bmp", &pageOut, "also writes the page the passes run over as a 1-bit BMP", "none");
  args.Epilog(
      "Give --page, or --font with --text; and --out. By default the pass runs over\n"
      "the whole line: the sensor's centre travels from the page's left edge to its\n"
      "right edge. The rendered page is 400 dpi (500 dpi for 96-row frames) at 40\n"
      "pixels an em unless --dpi and --size say otherwise. A summary goes to standard\n"
      "error.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (outPath.empty()) return args.UsageError("--out is required");
  // Exactly one source must be complete. The two sides are equal when there is neither a page nor
  // a full --font and --text pair, and also when both are there; either case is refused.
  if (pagePath.empty() == (render.font.empty() || !haveText))
    return args.UsageError("give either --page, or --font with --text");
  // Catches what the check above lets through: a page together with only one of --font and --text.
  if (!pagePath.empty() && (haveText || !render.font.empty()))
    return args.UsageError("--page cannot go with --font or --text");
  if (stampJitter >= stampStep) return args.UsageError("--stamp-jitter must be below --stamp-step");
  pass.rightToLeft = direction == "rtl";
  // The ranges declared with the options all fit 32 bits, so these conversions lose nothing: the
  // largest first stamp is 4000000000, below 4294967296.
  pass.firstStamp = static_cast<uint32_t>(firstStamp);
  pass.stampStep = static_cast<uint32_t>(stampStep);
  pass.stampJitter = static_cast<uint32_t>(stampJitter);
  pass.rasterPeriod = static_cast<uint32_t>(raster);
  pass.emptyBefore = static_cast<uint32_t>(emptyBefore);
  pass.emptyAfter = static_cast<uint32_t>(emptyAfter);
  pass.coordEvery = static_cast<uint32_t>(coords);
  pass.functionPresses = static_cast<uint32_t>(functionPresses);
  pass.seed = static_cast<uint32_t>(seed);

  std::string error;
  linerender::SLineImage page;
  if (!pagePath.empty()) {
    if (!linerender::ReadLineImage(pagePath, &page, &error)) return ToolArgs::Fail(kProgram, error);
  } else {
    // This has to follow Parse, since --frame may come after the other options on the command
    // line. A resolution set by the user is left alone.
    if (render.resolution == 0) render.resolution = pass.frameHeight == 96 ? 500 : 400;
    if (!linerender::RenderText(render, text, &page, &error)) return ToolArgs::Fail(kProgram, error);
  }
  pass.startX = startX == kFromThePage ? 0 : startX;
  // The default end is the last column, not the width: a page 1000 pixels wide ends at 999.
  pass.endX = endX == kFromThePage ? page.width - 1 : endX;
  // The dots are drawn into the page once, before the first pass, so every pass sees the same
  // screen and --page-out contains it too.
  penstream::AddRasterScreen(&page, pass.rasterPeriod);

  penstream::CPenStreamWriter writer;
  std::vector<penstream::SFrameTruth> truth;
  std::vector<uint32_t> passOf;
  uint32_t longPayloads = 0;
  for (uint32_t p = 0; p < passes; ++p) {
    // Each pass works on a fresh copy, so its seed, stamp and direction do not build on the
    // changes made for the pass before.
    penstream::SPassOptions one = pass;
    one.seed = pass.seed + p;
    // Leaves a gap of ten steps and one microsecond after the last recorded frame, so stamps go on
    // rising from pass to pass. With a step of 15000 and a last stamp of 1000000, the next pass
    // starts at 1150001.
    one.firstStamp = truth.empty() ? pass.firstStamp : truth.back().stamp + 10 * pass.stampStep + 1;
    // Passes count from 0, so the odd ones run against the chosen direction: with ltr, passes 0
    // and 2 go left to right and pass 1 comes back.
    if (passes > 1 && p % 2 == 1) one.rightToLeft = !pass.rightToLeft;  // back and forth
    if (!penstream::WritePass(page, one, &writer, &truth, &longPayloads, &error))
      return ToolArgs::Fail(kProgram, error);
    // Keeps passOf parallel to truth: resize fills only the new entries with p and leaves the
    // earlier ones. If pass 0 adds 40 frames and pass 1 adds 42, entries 40 to 81 hold 1.
    passOf.resize(truth.size(), p);
  }
  std::string truthText;
  if (!truthPath.empty()) {
    truthText = "# pass stamp page_x page_y sensor_x sensor_y\n";
    char line[160];
    for (size_t i = 0; i < truth.size(); ++i) {
      const auto& t = truth[i];
      std::snprintf(line, sizeof line, "%u %u %.2f %.2f %.2f %.2f\n", passOf[i], t.stamp, t.pageX, t.pageY,
                    t.sensorX, t.sensorY);
      truthText += line;
    }
  }
  // The files are written in the order page, stream, truth, and the chain stops at the first
  // failure. error then belongs to that file, and the files after it are not written.
  if ((!pageOut.empty() && !linerender::WriteBytes(pageOut, linerender::EncodeBmp(page), &error)) ||
      !linerender::WriteBytes(outPath, writer.Bytes(), &error) ||
      (!truthPath.empty() && !ToolArgs::WriteOutput(truthPath, truthText, error))) {
    return ToolArgs::Fail(kProgram, error);
  }
  // Goes to standard error because --out - sends the stream itself to standard output, where any
  // text would corrupt it.
  std::fprintf(stderr, "%s: %zu frames in %u pass(es), %zu bytes\n", kProgram, truth.size(),
               static_cast<uint32_t>(passes), writer.Bytes().size());
  // Only a warning: the stream has been written in full and the exit status stays that of success.
  if (longPayloads > 0) {
    std::fprintf(stderr, "%s: warning: %u frames need more than %zu payload bytes; only those are decoded\n",
                 kProgram, longPayloads, penstream::kDecodedPayloadLimit);
  }
  return ToolArgs::kExitOk;
}
