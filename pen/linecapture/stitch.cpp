#include "pen/linecapture/stitch.h"

#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/rle_fragment.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint8_t kBlackPixel = 0x10;  // covered once, white in none
constexpr uint8_t kWhitePixel = 0x11;  // covered once, white once

struct SStitchState {
  ScanSettings* settings = nullptr;
  const SEstimatorStage* estimator = nullptr;
  bool started = false;
  uint32_t direction = 1;
  uint32_t rows = 0;     // f: buffer rows, along the motion
  uint32_t columns = 0;  // end: pixels a row, across
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t totalAcross = 0;
  int32_t totalAlong = 0;
  bool firstFrame = true;
  uint32_t stitched = 0;
  std::vector<uint8_t> oldBuffer;
  std::vector<uint8_t> newBuffer;
  std::unique_ptr<CFragmentBlock> block;
  uint32_t writeAt = 0;
};

SStitchState gStitch;

// Frame (mirrored nibble order) to a stitch buffer whose rows run along the motion.
void NibbleToAssemble(const uint32_t* frame, std::vector<uint8_t>* buffer) {
  const uint32_t w = gStitch.settings->frameWidth, h = gStitch.settings->frameHeight;
  const uint32_t wordsPerRow = w / 8;
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint32_t word = frame[size_t{y} * wordsPerRow + x / 8];
    return ((word >> (4 * (7 - x % 8))) & 0xF) != 0 ? kBlackPixel : kWhitePixel;
  };
  uint8_t* out = buffer->data();
  if (gStitch.direction != 2) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) *out++ = pixel(x, y);
  } else {
    // Rows along the frame's x axis; across runs against the frame's rows so
    // that the picture is turned, not mirrored (across = -y).
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t j = 0; j < h; ++j) *out++ = pixel(x, h - 1 - j);
  }
}

class CAssembler {
 public:
  explicit CAssembler(uint32_t writeAt) : at_(writeAt) {}

  // Writes old-buffer rows [row0, row0 + rows), columns [col0, col0 + length)
  // as one fragment at (u, v).
  bool Fragment(int32_t u, int32_t v, uint32_t row0, uint32_t rows, uint32_t col0, uint32_t length) {
    CRleFragmentWriter writer(gStitch.block.get(), at_);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = gStitch.oldBuffer.data() + size_t{row0 + r} * gStitch.columns + col0;
      for (uint32_t k = 0; k < length; ++k) {
        const uint32_t count = row[k] >> 4, whites = row[k] & 0xF;
        if (count == 0) return false;  // a pixel no frame covered
        writer.PutGray(static_cast<uint8_t>(whites * 15 / count));
      }
    }
    return writer.Finish(u, v, rows, length, &at_);
  }
  uint32_t At() const { return at_; }

 private:
  uint32_t at_;
};

// A pixel counts at most 15 covers: a further cover leaves the average of the
// counted ones as it is (the new frame's own value does not replace them).
void AddInto(uint8_t& target, uint8_t source) {
  const uint32_t sum = uint32_t{target} + source;
  target = static_cast<uint8_t>(sum <= 255 ? sum : source);
}

// Writes the parts of the old buffer that the new frame, dx across and dy
// along from it, does not cover, and adds the rest into the new buffer.
// Returns false on a coverage fault or a full block.
bool Assemble(int32_t dx, int32_t dy, uint32_t* next) {
  const int32_t f = static_cast<int32_t>(gStitch.rows), end = static_cast<int32_t>(gStitch.columns);
  const int32_t a = std::clamp(dx, -end, end), c = std::clamp(dy, -f, f);
  const int32_t across = gStitch.totalAcross, along = gStitch.totalAlong;
  CAssembler out(gStitch.writeAt);
  int32_t overlapOld = 0, overlapU = along;
  if (c > 0) {
    if (!out.Fragment(along, across, 0, static_cast<uint32_t>(c), 0, static_cast<uint32_t>(end))) return false;
    overlapOld = c;
    overlapU = along + c;
  }
  const uint32_t overlapRows = static_cast<uint32_t>(f - std::abs(c));
  const uint32_t edge = static_cast<uint32_t>(std::abs(a));
  const uint32_t kept = static_cast<uint32_t>(end) - edge;
  if (a < 0) {
    if (!out.Fragment(overlapU, across + a + end, static_cast<uint32_t>(overlapOld), overlapRows, kept, edge)) {
      return false;
    }
  } else if (!out.Fragment(overlapU, across, static_cast<uint32_t>(overlapOld), overlapRows, 0, edge)) {
    return false;
  }
  for (uint32_t r = 0; r < overlapRows; ++r) {
    const uint32_t oldRow = static_cast<uint32_t>(overlapOld) + r;
    const uint32_t newRow = static_cast<uint32_t>(static_cast<int32_t>(oldRow) - c);
    const uint8_t* src = gStitch.oldBuffer.data() + size_t{oldRow} * gStitch.columns + (a < 0 ? 0 : edge);
    uint8_t* dst = gStitch.newBuffer.data() + size_t{newRow} * gStitch.columns + (a < 0 ? edge : 0);
    for (uint32_t k = 0; k < kept; ++k) AddInto(dst[k], src[k]);
  }
  if (c < 0 &&
      !out.Fragment(along + c + f, across, static_cast<uint32_t>(f + c), static_cast<uint32_t>(-c), 0,
                    static_cast<uint32_t>(end))) {
    return false;
  }
  *next = out.At();
  return true;
}

void Release() {
  gStitch.oldBuffer = std::vector<uint8_t>();
  gStitch.newBuffer = std::vector<uint8_t>();
  gStitch.block.reset();
  gStitch.started = false;
}

}  // namespace

size_t Stitch_BlockSize(uint32_t width, uint32_t height) {
  // Each assembly writes every pixel of one buffer at most once, 1.5 nibbles
  // a pixel at worst (a lone white costs two), plus three headers and their
  // padding: two of them (last frame and final flush) and the closing header.
  return size_t{kStitchBlockLimit} + 1 + 2 * (size_t{width} * height + 64) + 64;
}

_ScanError StitchStartScan(ScanSettings* settings, uint32_t direction) {
  Release();
  gStitch = SStitchState{};
  gStitch.settings = settings;
  gStitch.direction = direction;
  const uint32_t w = settings->frameWidth, h = settings->frameHeight;
  gStitch.rows = direction == 2 ? w : h;
  gStitch.columns = direction == 2 ? h : w;
  gStitch.estimator = &LineCapture_SelectEstimator(settings->deskewForAsianCharacters == 1);
  try {
    gStitch.oldBuffer.assign(size_t{w} * h, 0);
    gStitch.newBuffer.assign(size_t{w} * h, 0);
  } catch (const std::bad_alloc&) {
    Release();
    return kScanOutOfMemory;
  }
  gStitch.block = CFragmentBlock::Create(Stitch_BlockSize(w, h));
  if (!gStitch.block) {
    Release();
    return kScanOutOfMemory;
  }
  const _ScanError code = gStitch.estimator->startScan(settings, direction);
  if (code != kScanOk) {
    Release();
    return code;
  }
  gStitch.started = true;
  return kScanOk;
}

_ScanError StitchNewImage(CFramePixels pixels, int32_t x, int32_t y) {
  if (!gStitch.started) return kScanInternal;
  if (gStitch.writeAt > kStitchBlockLimit) return kScanOk;
  if (gStitch.direction == 2) {
    const int32_t across = -y;
    y = x;
    x = across;
  }
  ++gStitch.stitched;
  if (gStitch.firstFrame) {
    gStitch.originX = x;
    gStitch.originY = y;
    NibbleToAssemble(pixels.get(), &gStitch.oldBuffer);
    gStitch.firstFrame = false;
    return kScanOk;
  }
  const int32_t dx = x - gStitch.originX - gStitch.totalAcross;
  const int32_t dy = y - gStitch.originY - gStitch.totalAlong;
  NibbleToAssemble(pixels.get(), &gStitch.newBuffer);
  pixels.reset();
  const uint32_t batch = gStitch.writeAt;
  uint32_t next = 0;
  if (!Assemble(dx, dy, &next)) return kScanInternal;
  gStitch.writeAt = next;
  const _ScanError code = gStitch.estimator->newRleFragment(*gStitch.block, batch, gStitch.totalAcross,
                                                            gStitch.totalAlong);
  gStitch.totalAcross += dx;
  gStitch.totalAlong += dy;
  std::swap(gStitch.oldBuffer, gStitch.newBuffer);
  return code;
}

_ScanError StitchEmptyImage() {
  if (!gStitch.estimator) return kScanOk;
  return gStitch.estimator->emptyImage();
}

_ScanError StitchEndScan(OcrImage* image) {
  if (!gStitch.started) {  // its start failed and reported why
    Release();
    return kScanInternal;
  }
  if (gStitch.stitched == 0) {
    Release();
    return kScanNothingCaptured;
  }
  const int32_t flush = static_cast<int32_t>(std::max(gStitch.rows, gStitch.columns)) + 100;
  const uint32_t batch = gStitch.writeAt;
  uint32_t next = 0;
  _ScanError code = Assemble(flush, flush, &next) ? kScanOk : kScanInternal;
  if (code == kScanOk) {
    gStitch.writeAt = next;
    // The closing header must lie inside the block.
    if (size_t{next} + kRleFragmentHeaderSize > gStitch.block->Capacity()) code = kScanInternal;
  }
  if (code == kScanOk) {
    code = gStitch.estimator->newRleFragment(*gStitch.block, batch, gStitch.totalAcross, gStitch.totalAlong);
  }
  if (code == kScanOk) {
    code = gStitch.estimator->endScan(image, std::move(gStitch.block), 0, batch, gStitch.totalAcross,
                                      gStitch.totalAlong);
  }
  Release();
  return code;
}
