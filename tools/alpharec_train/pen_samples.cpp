/*
 * Prints the font's characters in shuffled groups of up to twelve, replays each printed line as a
 * USB byte stream through a new capture object, and cuts training samples out of the image that
 * comes back. Characters are paired with their classes purely by position: the k-th column run of
 * the print, the k-th run of the delivered line and the k-th entry of the shuffled order must be
 * the same character. Every step that could break this pairing is therefore followed by a count
 * check, and a line that fails one is dropped whole. Lines that pass also add their print and pen
 * measurements to the statistics.
 */
#include "tools/alpharec_train/pen_samples.h"

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/usb_parser.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/penstream/pen_pass.h"
#include "testsupport/penstream/pen_stream_writer.h"

#include <algorithm>
#include <memory>
#include <random>

namespace alpharec_train {

namespace {

// The last line of a variant takes what is left: 30 characters make lines of 12, 12 and 6.
constexpr size_t kPerLine = 12;
// Characters are set this many ems apart, so that the widest gap inside a
// glyph (the two strokes of a quotation mark) stays well below the gap
// between two glyphs, in print and after the pen's stretching alike.
constexpr double kTrackingEms = 0.7;
// Must stay below the tracking, or neighbouring characters would merge into one run and the line
// would be dropped.
constexpr double kSplitEms = 0.3;

// Filled by OnImage through the callback's context pointer, so it has to outlive the capture
// calls.
struct SDelivered {
  std::unique_ptr<ScanImage> image;
  int32_t images = 0;
};

// Takes ownership of the image. A further image replaces the one before it, but the count still
// rises, which lets the caller refuse passes that gave more than one.
void OnImage(void* context, ScanImage* image, uint32_t, _ScanError) {
  auto* delivered = static_cast<SDelivered*>(context);
  ++delivered->images;
  delivered->image.reset(image);
}

// The delivered image with rows bottom-up, as the recognizer stores lines.
linerender::SLineImage LineOf(const ScanImage& image) {
  linerender::SLineImage line;
  line.Reset(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
             static_cast<int32_t>(image.resolution));
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Pixels are packed eight to a byte with the leftmost in the highest bit: x = 10 is bit 5 of
      // the row's byte 1. A clear bit is ink, and pixels beyond the end of the buffer stay blank.
      const size_t at = size_t{y} * image.byteWidth + x / 8;
      if (at < image.bits.size() && ((image.bits[at] >> (7 - x % 8)) & 1) == 0)
        line.SetInk(static_cast<int32_t>(x), static_cast<int32_t>(image.height - 1 - y), true);
    }
  }
  return line;
}

// Runs of inked columns, merged across gaps narrower than minGap.
std::vector<std::pair<int32_t, int32_t>> ColumnRuns(const linerender::SLineImage& line, int32_t minGap) {
  // Runs come out left to right with both ends inclusive. With a run ending at column 10 and ink
  // next at 13, the gap is 2: a minGap of 3 merges them, a minGap of 2 starts a new run.
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (int32_t x = 0; x < line.width; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < line.height && !ink; ++y) ink = line.IsInk(x, y);
    if (!ink) continue;
    if (!runs.empty() && x - runs.back().second - 1 < minGap) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

// Ink, horizontal runs and 8-connected pieces of the columns left..right.
void Measure(const linerender::SLineImage& line, int32_t left, int32_t right, int64_t* ink, int64_t* runs,
             int64_t* pieces) {
  // The results are added to the caller's counters, never reset, so one set of totals can gather
  // many characters. A range that is empty after clamping adds nothing.
  left = std::max(left, 0);
  right = std::min(right, line.width - 1);
  if (right < left) return;
  const int32_t w = right - left + 1;
  std::vector<int32_t> label(static_cast<size_t>(w) * static_cast<size_t>(line.height), 0);
  auto at = [&](int32_t x, int32_t y) -> int32_t& {
    return label[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x - left)];
  };
  std::vector<std::pair<int32_t, int32_t>> stack;
  for (int32_t y = 0; y < line.height; ++y) {
    bool inRun = false;
    for (int32_t x = left; x <= right; ++x) {
      const bool on = line.IsInk(x, y);
      if (on) {
        ++*ink;
        if (!inRun) ++*runs;
      }
      // Has to be updated before the continue below, or a run's later pixels would each count as a
      // new run.
      inRun = on;
      if (!on || at(x, y) != 0) continue;
      ++*pieces;
      // Pixels are marked when pushed, not when popped, so each enters the stack once. The fill
      // stays within left..right, so ink outside the range cannot join two pieces.
      at(x, y) = 1;
      stack.emplace_back(x, y);
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx, ny = py + dy;
            if (nx < left || nx > right || ny < 0 || ny >= line.height || at(nx, ny) != 0 || !line.IsInk(nx, ny))
              continue;
            at(nx, ny) = 1;
            stack.emplace_back(nx, ny);
          }
        }
      }
    }
  }
}

// Lower-case words for the lines of print above and below.
std::u32string NeighbourText(const std::u32string& letters, std::mt19937& rng) {
  std::u32string text;
  for (int32_t word = 0; word < 14 && !letters.empty(); ++word) {
    if (!text.empty()) text.push_back(U' ');
    // Gives words of 2 to 8 letters. With no letters in the font the loop never runs and the text
    // stays empty.
    const uint32_t length = 2 + rng() % 7;
    for (uint32_t k = 0; k < length; ++k) text.push_back(letters[rng() % letters.size()]);
  }
  return text;
}

}  // namespace

// A counter added to the struct has to be summed here too, or merged totals will miss it.
void SPenStats::Add(const SPenStats& other) {
  lines += other.lines;
  delivered += other.delivered;
  aligned += other.aligned;
  characters += other.characters;
  printInk += other.printInk;
  printRuns += other.printRuns;
  penInk += other.penInk;
  penRuns += other.penRuns;
  printPieces += other.printPieces;
  penPieces += other.penPieces;
}

// Appends to out and adds to stats without clearing either. It returns false with error set when
// the font, a rendering, a simulated pass or the capture library fails, and samples gathered
// before that stay in out. Lines that merely cannot be aligned are skipped and do not count as
// failure.
bool RenderPenSamples(const std::string& fontPath, const SClassSet& classes, const std::vector<SPenVariant>& variants,
                      uint32_t seed, std::vector<SSample>* out, SPenStats* stats, std::string* error) {
  linerender::CLineRenderer renderer;
  if (!renderer.Open(fontPath, 0, error)) return false;
  std::vector<uint16_t> present;
  for (size_t c = 0; c < classes.unicode.size(); ++c) {
    const char32_t u = classes.unicode[c];
    // Spaces leave no ink and so no column run, which would make the count checks below fail for
    // their whole line.
    if (u != U' ' && u != 0x00A0 && renderer.HasGlyph(u)) present.push_back(static_cast<uint16_t>(c));
  }
  std::u32string letters;
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    if (renderer.HasGlyph(c)) letters.push_back(c);
  }
  for (size_t vi = 0; vi < variants.size(); ++vi) {
    const SPenVariant& v = variants[vi];
    // Each variant has its own generator, so its shuffle does not depend on how many numbers
    // earlier variants drew. Within a variant the order of the draws matters: moving one changes
    // every later line.
    std::mt19937 rng(seed + static_cast<uint32_t>(vi) * 7727u);
    std::vector<uint16_t> order = present;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t first = 0; first < order.size(); first += kPerLine) {
      const size_t count = std::min(kPerLine, order.size() - first);
      std::u32string text;
      for (size_t k = 0; k < count; ++k) text.push_back(classes.unicode[order[first + k]]);
      linerender::SRenderOptions print;
      print.pixelSize = v.pixelSize;
      print.resolution = 400;
      print.margin = v.pixelSize;
      print.tracking = static_cast<int32_t>(kTrackingEms * v.pixelSize);
      print.blur = v.blur;
      print.threshold = v.threshold;
      print.seed = static_cast<uint32_t>(rng());
      if (v.neighbours) {
        print.above = NeighbourText(letters, rng);
        print.below = NeighbourText(letters, rng);
      }
      linerender::SLineImage page;
      if (!renderer.Render(text, print, &page, error)) return false;
      // Every character needs its own box, in reading order.
      if (page.boxes.size() != count) continue;
      penstream::SPassOptions pass;
      pass.speed = v.speed;
      pass.speedJitter = v.speedWave;
      pass.jitter = v.jitter;
      // Even lines lean one way and odd lines the other, so a variant covers both signs of its
      // skew.
      pass.skew = (first / kPerLine) % 2 == 0 ? v.skew : -v.skew;
      pass.seed = static_cast<uint32_t>(rng());
      penstream::CPenStreamWriter writer;
      if (!penstream::WritePass(page, pass, &writer, nullptr, nullptr, error)) return false;
      ++stats->lines;
      SDelivered delivered;
      scanlib::SCaptureCallbacks callbacks;
      callbacks.context = &delivered;
      callbacks.image = OnImage;
      scanlib::CLineCapture capture;
      ScanSettings settings;
      if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk || capture.UseSettings(&settings) != kScanOk) {
        *error = "the capture library does not start";
        return false;
      }
      const std::vector<uint8_t>& bytes = writer.Bytes();
      capture.ParseUSBData(bytes.data(), bytes.size());
      // The delivered image is looked at only after Exit has returned.
      capture.Exit();
      if (delivered.images != 1 || delivered.image == nullptr || delivered.image->width == 0) continue;
      ++stats->delivered;
      const linerender::SLineImage line = LineOf(*delivered.image);
      // The print's glyphs and the delivered line's column runs, split at the
      // same share of the em; the pen stretches the line a little, so the
      // delivered gap is scaled by the ratio of the two inked extents.
      const int32_t printSplit = std::max(2, static_cast<int32_t>(kSplitEms * v.pixelSize));
      // At 40 pixels an em the split is 12 columns. A print whose own glyphs do not fall into
      // exactly one run each cannot serve as the reference and is dropped.
      const auto printRuns = ColumnRuns(page, printSplit);
      if (printRuns.size() != count) continue;
      // Only the first and last inked columns of this pass are used, and the gap setting does not
      // change those.
      const auto rough = ColumnRuns(line, printSplit);
      if (rough.empty()) continue;
      const double stretch = static_cast<double>(rough.back().second - rough.front().first + 1) /
                             static_cast<double>(printRuns.back().second - printRuns.front().first + 1);
      const auto runs = ColumnRuns(line, std::max(2, static_cast<int32_t>(printSplit * stretch)));
      if (runs.size() != count) continue;
      ++stats->aligned;
      for (size_t k = 0; k < count; ++k) {
        SSample sample;
        sample.cls = order[first + k];
        linerender::SCharBox glyph = page.boxes[k];
        // The box in delivered pixels: the pen may stretch or squeeze the width.
        glyph.right = glyph.left + static_cast<int32_t>((glyph.right - glyph.left) * std::min(stretch, 1.0));
        // CutCharacter refuses ink smaller than six tenths of the box in either direction, which
        // is why a squeezed line needs the narrower box. A refused character is also left out of
        // the measurements.
        if (!CutCharacter(line, glyph, runs[k].first, runs[k].second, &sample)) continue;
        out->push_back(sample);
        ++stats->characters;
        // Print and pen are measured over the same characters, so their totals can be compared
        // directly.
        Measure(page, printRuns[k].first, printRuns[k].second, &stats->printInk, &stats->printRuns,
                &stats->printPieces);
        Measure(line, runs[k].first, runs[k].second, &stats->penInk, &stats->penRuns,
                &stats->penPieces);
      }
    }
  }
  return true;
}

}  // namespace alpharec_train
