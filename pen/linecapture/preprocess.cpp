#include "pen/linecapture/preprocess.h"

#include "pen/linecapture/matcher.h"

#include <deque>
#include <new>

namespace {

struct SEvent {
  bool empty = false;
  bool startsWhite = false;
  uint32_t stamp = 0;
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
  uint32_t totalChanges = 0;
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
    if (first != kScanOk) continue;
    first = event.empty ? st.next->EmptyImage() : SendFrame(st, std::move(event));
  }
  return first;
}

// Leaves the collecting phase: sets the frame height to the mean decoded
// rows, starts the matcher and decides whether frames go out filtered.
_ScanError EnterRunningPhase(SPreState& st, uint32_t frames) {
  ScanSettings& s = *st.settings;
  const bool raster = FrameRasterFilterOn(st) &&
                      uint64_t{st.totalChanges} * 100 > uint64_t{5} * s.frameWidth * st.rowSum;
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
  const size_t nibbles = (bytes + 3) / 4 * 8;  // whole words; bytes past the payload read as zero
  size_t pixel = 0;
  bool white = startsWhite;
  for (size_t n = 0; n < nibbles && pixel < total; ++n) {
    const size_t byteAt = n / 2;
    const uint8_t byte = byteAt < bytes ? payload[byteAt] : 0;
    const uint32_t length = (n % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
    const size_t end = pixel + length < total ? pixel + length : total;
    if (!white) {
      for (size_t p = pixel; p < end; ++p) {
        const size_t x = p % width, y = p / width;
        image[y * wordsPerRow + x / 8] |= 1u << (4 * (x % 8));
      }
    }
    pixel = end;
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
      if (x > 2) window += columnSums[x + 2] - columnSums[x - 3];
      const bool black = pixels[size_t{r} * width + x] != 0;
      uint32_t& word = out[r * wordsPerRow + x / 8];
      const uint32_t shift = 4 * (x % 8);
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

CPreprocessStage::CPreprocessStage(CMatcherStage* next) : st_(std::make_unique<SState>()) { st_->next = next; }

CPreprocessStage::~CPreprocessStage() = default;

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
      if (st_->phase == 1) code = kScanOutOfMemory;
    } else {
      event.changes = static_cast<uint32_t>(changes);
    }
  }
  st_->totalChanges += event.changes;
  try {
    st_->queue.push_back(std::move(event));
  } catch (const std::bad_alloc&) {
    st_->totalChanges -= event.changes;
    return kScanOutOfMemory;
  }
  ++st_->queuedFrames;

  if (st_->phase == 1) {
    st_->rowSum = static_cast<uint16_t>(st_->rowSum + rows);
    if (st_->queuedFrames < kHeldBackFrames) return code;
    const _ScanError started = EnterRunningPhase(*st_, kHeldBackFrames);
    return started != kScanOk ? started : code;
  }

  SEvent popped;
  bool found = false;
  code = PopOneImageEvent(*st_, &popped, &found);
  if (code != kScanOk || !found) return code;
  const uint32_t counted = st_->queuedFrames + 1u;  // the popped frame included
  const bool measure = uint64_t{st_->totalChanges} * 100 > uint64_t{4} * s.frameWidth * s.frameHeight * counted;
  if (st_->rasterState > 0) {
    st_->rasterState = measure ? (st_->rasterState < 10 ? st_->rasterState + 1 : 10) : st_->rasterState - 1;
  } else if (measure) {
    st_->rasterState = 1;
  }
  st_->totalChanges -= popped.changes;
  return SendFrame(*st_, std::move(popped));
}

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
  bool anyFrame = st_->phase == 2 || st_->queuedFrames > 0;
  if (!anyFrame) {
    ResetState(*st_);
    return kScanNothingCaptured;
  }
  _ScanError first = kScanOk;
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
