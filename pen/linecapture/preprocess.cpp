/*
 * Unpacks each run-length coded frame to four bits a pixel, can smooth it against printed raster
 * screens, and passes it to the matcher. Frames and empty-frame marks wait in one queue, which
 * keeps their order. The first ten frames are held back: their mean number of decoded rows becomes
 * the frame height, and their share of screen changes decides whether filtered frames go out.
 * After that a new frame pushes out the oldest one and the decision is measured again. StartScan
 * must come first; EndScan flushes the queue, ends the matcher and clears the state for the next
 * pass.
 */
#include "pen/linecapture/preprocess.h"

#include "pen/linecapture/matcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <new>
#include <utility>

namespace {

// One queue entry: either a mark for an empty frame, with no pixels, or a frame with its stamp
// and, when the filter ran, its filtered copy.
struct SEvent {
  bool empty = false;
  bool startsWhite = false;
  uint32_t stamp = 0;
  // Pixels the filter changed inside blocks judged to be a raster screen, not all the pixels it
  // changed.
  uint32_t changes = 0;
  CFramePixels frame;
  CFramePixels filtered;  // null when not filtered
};

}  // namespace

struct CPreprocessStage::SState {
  CMatcherStage* next = nullptr;  // kept across passes
  ScanSettings* settings = nullptr;
  bool running = false;
  uint32_t rasterState = 0;  // 0..10; frames go out filtered while above 0
  int phase = 1;             // 1 collecting, 2 running
  // The sum of changes over the frames now in the queue; it must rise and fall with the queue, or
  // the share measured from it drifts.
  uint32_t totalChanges = 0;
  // Counts frames only; empty-frame marks in the queue are left out.
  uint16_t queuedFrames = 0;
  uint16_t rowSum = 0;
  std::deque<SEvent> queue;
};

namespace {

using SPreState = CPreprocessStage::SState;

constexpr uint32_t kHeldBackFrames = 10;

// Clears the pass's state; the next stage stays.
void ResetState(SPreState& st) {
  CMatcherStage* next = st.next;
  st = SPreState{};
  st.next = next;
}

bool FrameRasterFilterOn(const SPreState& st) { return st.settings->frameRasterFilter == 1; }

// Forwards empty-frame events at the head to the matcher and removes the
// first frame event; false when no frame event is queued.
_ScanError PopOneImageEvent(SPreState& st, SEvent* out, bool* found) {
  *found = false;
  while (!st.queue.empty()) {
    SEvent event = std::move(st.queue.front());
    st.queue.pop_front();
    if (event.empty) {
      const _ScanError code = st.next->EmptyImage();
      if (code != kScanOk) return code;
      continue;
    }
    --st.queuedFrames;
    *out = std::move(event);
    *found = true;
    return kScanOk;
  }
  return kScanOk;
}

_ScanError SendFrame(SPreState& st, SEvent event) {
  // The choice is made when the frame leaves, not when it was queued, so a change of rasterState
  // also affects frames already waiting. Without a filtered copy the plain frame goes out.
  CFramePixels& chosen = (st.rasterState > 0 && event.filtered) ? event.filtered : event.frame;
  return st.next->NewImage(std::move(chosen), event.stamp);
}

// Sends every queued event in order; after the first failure the rest are
// dropped. Returns that first failure.
_ScanError SendQueuedMessages(SPreState& st) {
  _ScanError first = kScanOk;
  while (!st.queue.empty()) {
    SEvent event = std::move(st.queue.front());
    st.queue.pop_front();
    if (!event.empty) --st.queuedFrames;
    // The loop goes on after a failure so that the queue and its count still end at zero.
    if (first != kScanOk) continue;
    first = event.empty ? st.next->EmptyImage() : SendFrame(st, std::move(event));
  }
  return first;
}

// Leaves the collecting phase: sets the frame height to the mean decoded
// rows, starts the matcher and decides whether frames go out filtered.
_ScanError EnterRunningPhase(SPreState& st, uint32_t frames) {
  ScanSettings& s = *st.settings;
  // True when more than 5% of the decoded pixels were screen changes. With a width of 100 and 500
  // rows in all, that takes at least 2501 changes.
  const bool raster = FrameRasterFilterOn(st) &&
                      uint64_t{st.totalChanges} * 100 > uint64_t{5} * s.frameWidth * st.rowSum;
  // Whole-number mean: 955 rows over 10 frames give 95. It is written to the caller's settings
  // before the matcher starts with them, and later frames are unpacked to this height.
  s.frameHeight = frames == 0 ? 0 : st.rowSum / frames;
  st.rasterState = raster ? 1 : 0;
  st.phase = 2;
  _ScanError code = st.next->StartScan(st.settings);
  if (code == kScanOk && raster) code = st.next->EmptyImage();
  return code;
}

}  // namespace

CFramePixels Preprocess_RLEUnpackNibbles(const uint8_t* payload, size_t size, bool startsWhite, uint32_t width,
                                         uint32_t height, uint32_t* rows) {
  *rows = 0;
  if (width == 0) return nullptr;
  const size_t wordsPerRow = (width + 7) / 8;
  CFramePixels image = AllocateFramePixels(wordsPerRow * height);
  if (!image) return nullptr;
  const size_t total = size_t{width} * height;
  const size_t bytes = size < kMaxDecodedPayload ? size : kMaxDecodedPayload;
  // Five bytes, for example, are read as two words, so 16 nibbles; the padding nibbles are runs of
  // length 0 and add no pixels.
  const size_t nibbles = (bytes + 3) / 4 * 8;  // whole words; bytes past the payload read as zero
  size_t pixel = 0;
  bool white = startsWhite;
  for (size_t n = 0; n < nibbles && pixel < total; ++n) {
    const size_t byteAt = n / 2;
    const uint8_t byte = byteAt < bytes ? payload[byteAt] : 0;
    // The low nibble of a byte comes before the high one.
    const uint32_t length = (n % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
    const size_t end = pixel + length < total ? pixel + length : total;
    if (!white) {
      for (size_t p = pixel; p < end; ++p) {
        const size_t x = p % width, y = p / width;
        // Black is stored as 1 in the pixel's nibble. The OR relies on the allocated words being
        // zero, since white runs write nothing.
        image[y * wordsPerRow + x / 8] |= 1u << (4 * (x % 8));
      }
    }
    pixel = end;
    // A length of 15 means that the run goes on in the same colour. A run of 20 is coded 15, 5,
    // and one of exactly 15 needs a 0 after it.
    if (length != 15) white = !white;
  }
  *rows = static_cast<uint32_t>(pixel / width);
  return image;
}

int32_t Preprocess_RasterFilter_5_5_nibbles(const uint32_t* frame, uint32_t width, uint32_t height,
                                            CFramePixels* filtered) {
  const size_t wordsPerRow = width / 8;
  const size_t words = wordsPerRow * height;
  CFramePixels out = AllocateFramePixels(words);
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(size_t{width} * height);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (!out) return -1;
  // Starting from a copy leaves the two outermost rows and columns as they were, because the 5 x 5
  // window never centres on them.
  for (size_t i = 0; i < words; ++i) out[i] = frame[i];
  if (width % 8 == 0) {
    // A word (eight pixels) at a time.
    for (size_t i = 0; i < words; ++i) {
      const uint32_t word = frame[i];
      uint8_t* px = &pixels[8 * i];
      for (uint32_t n = 0; n < 8; ++n) px[n] = (word >> (4 * n)) & 0xF ? 1 : 0;
    }
  } else {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        pixels[size_t{y} * width + x] = (frame[y * wordsPerRow + x / 8] >> (4 * (x % 8))) & 0xF ? 1 : 0;
  }
  int32_t changes = 0;
  std::vector<uint32_t> columnSums(width);
  for (uint32_t r = 2; r + 2 < height; ++r) {
    // Black pixels of rows r - 2 .. r + 2 in each column: summed once, then
    // moved down a row by adding the row that enters and taking away the
    // one that leaves.
    if (r == 2) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t sum = 0;
        for (uint32_t k = 0; k <= 4; ++k) sum += pixels[size_t{k} * width + x];
        columnSums[x] = sum;
      }
    } else {
      const uint8_t* entering = &pixels[size_t{r + 2} * width];
      const uint8_t* leaving = &pixels[size_t{r - 3} * width];
      for (uint32_t x = 0; x < width; ++x) columnSums[x] = columnSums[x] + entering[x] - leaving[x];
    }
    if (width < 5) continue;
    uint32_t window = columnSums[0] + columnSums[1] + columnSums[2] + columnSums[3] + columnSums[4];
    for (uint32_t x = 2; x + 2 < width; ++x) {
      // The difference may wrap below zero in unsigned arithmetic, but the sum comes out right: a
      // window of 12 that gains 1 and loses 3 becomes 10.
      if (x > 2) window += columnSums[x + 2] - columnSums[x - 3];
      const bool black = pixels[size_t{r} * width + x] != 0;
      uint32_t& word = out[r * wordsPerRow + x / 8];
      const uint32_t shift = 4 * (x % 8);
      // The window counts the black pixels among 25, the centre included, and reads the unfiltered
      // pixels, so earlier changes don't influence later ones. A long stroke two pixels wide gives
      // 10 and is wiped; one three pixels wide gives 15 and stays. White turns black only from 21
      // up, and counts between leave both colours alone.
      if (black && window <= 14) {
        word &= ~(0xFu << shift);
        ++changes;
      } else if (!black && window > 20) {
        word |= 1u << shift;
        ++changes;
      }
    }
  }
  *filtered = std::move(out);
  return changes;
}

namespace {

// Screens of 65 lines an inch and finer repeat within 10 pixels at 400 dpi,
// also along the diagonal of a screen turned by 45 degrees.
constexpr int32_t kLongestPeriod = 10;
// A peak of the normalised autocorrelation (1: the block equals itself
// shifted) and how far the shift halfway to it must lie below it.
constexpr double kPeakCorrelation = 0.3;
constexpr double kPeakClearance = 0.25;
// Blocks with less ink or less paper than this have no pattern to judge.
constexpr double kLeastInk = 0.02;
// Two peaks at least 30 degrees apart: sin^2(30) = 1/4.
constexpr double kLeastSinSquared = 0.25;

// The blocks along one axis of a frame.
std::vector<std::pair<uint32_t, uint32_t>> BlockSpans(uint32_t size) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (uint32_t start = 0; start < size; start += kRasterBlock) {
    const uint32_t end = std::min(start + kRasterBlock, size);
    // A remainder shorter than half a block is joined to the block before it, as too little to
    // judge alone. A frame that is short altogether still gets its one block.
    if (end - start < kRasterBlock / 2 && !spans.empty()) {
      spans.back().second = end;
    } else {
      spans.emplace_back(start, end);
    }
  }
  return spans;
}

bool FrameBlack(const uint32_t* frame, size_t wordsPerRow, uint32_t x, uint32_t y) {
  return ((frame[y * wordsPerRow + x / 8] >> (4 * (x % 8))) & 0xF) != 0;
}

}  // namespace

// Looks for a pattern that repeats in two directions. The block is compared with shifted copies of
// itself; shifts at which it matches clearly better than at the shifts around and before them are
// peaks, and two peaks at a wide enough angle mean a screen. Parallel strokes repeat in one
// direction only and don't pass.
bool Preprocess_IsRasterScreen(const uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t height) {
  // A row is packed into one 64-bit word so that a shift is compared with a single AND; columns
  // past the 64th are not judged.
  const uint32_t w = std::min<uint32_t>(width, 64);
  // Shifts stay within half the smaller side, so at least half of each side still overlaps. Below
  // 2 there is no shift worth testing.
  const int32_t reach = std::min<int32_t>(kLongestPeriod, static_cast<int32_t>(std::min(w, height) / 2));
  if (reach < 2) return false;
  std::vector<uint64_t> rows(height, 0);
  uint64_t ink = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      if (pixels[size_t{y} * stride + x] != 0) rows[y] |= uint64_t{1} << x;
    }
    ink += static_cast<uint64_t>(std::popcount(rows[y]));
  }
  const double m = static_cast<double>(ink) / (double{1} * w * height);
  // This also keeps m - m * m, the divisor further down, away from zero.
  if (m < kLeastInk || m > 1 - kLeastInk) return false;
  // The full width is handled apart because shifting a 64-bit value by 64 is undefined.
  const uint64_t mask = w == 64 ? ~uint64_t{0} : (uint64_t{1} << w) - 1;

  // Correlation of every shift with dy >= 0; the others by symmetry.
  const int32_t side = 2 * reach + 1;
  std::vector<double> grid(static_cast<size_t>(side) * (reach + 1));
  for (int32_t dy = 0; dy <= reach; ++dy) {
    for (int32_t dx = -reach; dx <= reach; ++dx) {
      uint64_t both = 0;
      for (uint32_t y = 0; y + static_cast<uint32_t>(dy) < height; ++y) {
        const uint64_t other = rows[y + static_cast<uint32_t>(dy)];
        // Brings pixel x + dx of the lower row under pixel x. The left shift can push bits past
        // the block's width, and the mask removes them.
        const uint64_t shifted = dx >= 0 ? other >> dx : (other << -dx) & mask;
        both += static_cast<uint64_t>(std::popcount(rows[y] & shifted));
      }
      const double overlap = double{1} * (w - static_cast<uint32_t>(std::abs(dx))) * (height - static_cast<uint32_t>(dy));
      // Chance agreement, m * m, is taken off and the rest scaled by the variance. With half the
      // block black, a shared share of 0.5 gives (0.5 - 0.25) / 0.25 = 1, and 0.25 gives 0.
      grid[static_cast<size_t>(dy) * side + static_cast<size_t>(dx + reach)] =
          (static_cast<double>(both) / overlap - m * m) / (m - m * m);
    }
  }
  const auto corr = [&](int32_t dx, int32_t dy) {
    if (dy < 0) {
      dx = -dx;
      dy = -dy;
    }
    return grid[static_cast<size_t>(dy) * side + static_cast<size_t>(dx + reach)];
  };
  const auto inside = [&](int32_t dx, int32_t dy) { return std::abs(dx) <= reach && std::abs(dy) <= reach; };

  std::vector<std::pair<int32_t, int32_t>> peaks;
  for (int32_t dy = 0; dy <= reach; ++dy) {
    // In the row dy = 0 a shift to the left mirrors one to the right, so only the right half is
    // searched there, from the shortest shift allowed.
    for (int32_t dx = dy == 0 ? 2 : -reach; dx <= reach; ++dx) {
      if (dx * dx + dy * dy < 4) continue;
      const double c = corr(dx, dy);
      if (c < kPeakCorrelation) continue;
      bool highest = true;
      for (int32_t ny = -1; ny <= 1 && highest; ++ny) {
        for (int32_t nx = -1; nx <= 1; ++nx) {
          // The zero shift is passed over because its correlation is 1 and would defeat each peak
          // beside it. Equal neighbours don't defeat a peak either.
          if ((nx == 0 && ny == 0) || !inside(dx + nx, dy + ny) || (dx + nx == 0 && dy + ny == 0)) continue;
          if (corr(dx + nx, dy + ny) > c) {
            highest = false;
            break;
          }
        }
      }
      if (!highest) continue;
      double lowest = c;
      // A solid shape correlates smoothly from shift zero outwards, while a repeating pattern dips
      // in between. For the peak (6, 0) the shifts (2, 0), (3, 0) and (4, 0) are looked at, and
      // one of them must lie at least 0.25 lower.
      for (double t : {1.0 / 3, 0.5, 2.0 / 3}) {
        const int32_t ex = static_cast<int32_t>(std::lround(t * dx)), ey = static_cast<int32_t>(std::lround(t * dy));
        if ((ex == 0 && ey == 0) || (ex == dx && ey == dy)) continue;
        lowest = std::min(lowest, corr(ex, ey));
      }
      if (lowest <= c - kPeakClearance) peaks.emplace_back(dx, dy);
    }
  }
  for (size_t i = 0; i < peaks.size(); ++i) {
    for (size_t j = i + 1; j < peaks.size(); ++j) {
      const double ax = peaks[i].first, ay = peaks[i].second, bx = peaks[j].first, by = peaks[j].second;
      const double cross = ax * by - ay * bx;
      // Compares the squared sine of the angle without dividing. Peaks (4, 0) and (0, 4) give 256
      // against 64 and pass; (4, 0) and (8, 0) give 0 and fail.
      if (cross * cross >= kLeastSinSquared * (ax * ax + ay * ay) * (bx * bx + by * by)) return true;
    }
  }
  return false;
}

uint32_t Preprocess_RasterChanges(const uint32_t* frame, const uint32_t* filtered, uint32_t width,
                                  uint32_t height) {
  const size_t wordsPerRow = width / 8;
  std::vector<uint8_t> pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[size_t{y} * width + x] = FrameBlack(frame, wordsPerRow, x, y);
  uint32_t changes = 0;
  for (const auto& [y0, y1] : BlockSpans(height)) {
    for (const auto& [x0, x1] : BlockSpans(width)) {
      // Blocks are judged on the unfiltered pixels, where a screen is still visible. Changes
      // elsewhere, such as thin strokes the filter wiped, are not counted.
      if (!Preprocess_IsRasterScreen(&pixels[size_t{y0} * width + x0], width, x1 - x0, y1 - y0)) continue;
      for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x)
          changes += FrameBlack(filtered, wordsPerRow, x, y) != (pixels[size_t{y} * width + x] != 0);
      }
    }
  }
  return changes;
}

CPreprocessStage::CPreprocessStage(CMatcherStage* next) : st_(std::make_unique<SState>()) { st_->next = next; }

CPreprocessStage::~CPreprocessStage() = default;

// Keeps the pointer, so the settings must live until EndScan; their frameHeight is overwritten
// during the pass.
_ScanError CPreprocessStage::StartScan(ScanSettings* settings) {
  if (st_->running) return kScanWrongState;
  ResetState(*st_);
  st_->settings = settings;
  st_->running = true;
  return kScanOk;
}

_ScanError CPreprocessStage::NewImage(std::vector<uint8_t> payload, bool startsWhite, uint32_t stamp) {
  if (!st_->running) return kScanWrongState;
  ScanSettings& s = *st_->settings;
  SEvent event;
  event.startsWhite = startsWhite;
  event.stamp = stamp;
  uint32_t rows = 0;
  event.frame = Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), startsWhite, s.frameWidth,
                                            s.frameHeight, &rows);
  payload = std::vector<uint8_t>();
  if (!event.frame) return kScanOutOfMemory;
  _ScanError code = kScanOk;
  if (FrameRasterFilterOn(*st_)) {
    const int32_t changes =
        Preprocess_RasterFilter_5_5_nibbles(event.frame.get(), s.frameWidth, s.frameHeight, &event.filtered);
    if (changes < 0) {
      // While collecting, the failure is reported although the frame is still queued. Once
      // running, it is not reported and the frame goes out unfiltered.
      if (st_->phase == 1) code = kScanOutOfMemory;
    } else if (changes > 0) {
      event.changes = Preprocess_RasterChanges(event.frame.get(), event.filtered.get(), s.frameWidth,
                                               s.frameHeight);
    }
  }
  st_->totalChanges += event.changes;
  try {
    st_->queue.push_back(std::move(event));
  } catch (const std::bad_alloc&) {
    // Takes back the addition above, since the frame never reached the queue.
    st_->totalChanges -= event.changes;
    return kScanOutOfMemory;
  }
  ++st_->queuedFrames;

  if (st_->phase == 1) {
    st_->rowSum = static_cast<uint16_t>(st_->rowSum + rows);
    // The tenth frame starts the matcher but sends nothing yet; the eleventh pushes out the first.
    if (st_->queuedFrames < kHeldBackFrames) return code;
    const _ScanError started = EnterRunningPhase(*st_, kHeldBackFrames);
    return started != kScanOk ? started : code;
  }

  SEvent popped;
  bool found = false;
  // Marks at the head of the queue go to the matcher first, so it sees them in the order they
  // arrived.
  code = PopOneImageEvent(*st_, &popped, &found);
  if (code != kScanOk || !found) return code;
  const uint32_t counted = st_->queuedFrames + 1u;  // the popped frame included
  // Once running, 4% is enough. At width 100, height 95 and 11 frames the area is 104500 pixels,
  // so more than 4180 changes are needed.
  const bool measure = uint64_t{st_->totalChanges} * 100 > uint64_t{4} * s.frameWidth * s.frameHeight * counted;
  if (st_->rasterState > 0) {
    // Works as a slow switch: it climbs by one a frame up to 10 and falls by one, so after a long
    // screen ten frames below the limit must pass before plain frames go out again.
    st_->rasterState = measure ? (st_->rasterState < 10 ? st_->rasterState + 1 : 10) : st_->rasterState - 1;
  } else if (measure) {
    st_->rasterState = 1;
  }
  // Subtracted only after the measurement, whose area still includes the popped frame.
  st_->totalChanges -= popped.changes;
  return SendFrame(*st_, std::move(popped));
}

// The mark is only queued, to keep its place among the frames; it doesn't count towards the ten
// held back.
_ScanError CPreprocessStage::EmptyImage() {
  if (!st_->running) return kScanWrongState;
  try {
    SEvent event;
    event.empty = true;
    st_->queue.push_back(std::move(event));
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  return kScanOk;
}

_ScanError CPreprocessStage::EndScan(OcrImage* image) {
  if (!st_->running) return kScanWrongState;
  // Marks alone are not a capture. In that case the matcher was never started, so it isn't ended
  // either.
  bool anyFrame = st_->phase == 2 || st_->queuedFrames > 0;
  if (!anyFrame) {
    ResetState(*st_);
    return kScanNothingCaptured;
  }
  _ScanError first = kScanOk;
  // A pass of fewer than ten frames starts the matcher here, with the mean height and the screen
  // share of the frames it has.
  if (st_->phase == 1) first = EnterRunningPhase(*st_, st_->queuedFrames);
  const _ScanError sent = SendQueuedMessages(*st_);
  if (first == kScanOk) first = sent;
  if (st_->rasterState > 0) {
    const _ScanError code = st_->next->EmptyImage();
    if (first == kScanOk) first = code;
  }
  // The matcher is ended whatever happened, so that every later stage
  // releases its buffers; the first failure of the pass is what is reported.
  const _ScanError ended = st_->next->EndScan(image);
  ResetState(*st_);
  return first != kScanOk ? first : ended;
}
