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

}  // namespace

struct CStitchStage::SState {
  ScanSettings* settings = nullptr;
  IEstimatorStage* estimator = nullptr;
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

namespace {

using SStitchState = CStitchStage::SState;

// Frame (mirrored nibble order) to a stitch buffer whose rows run along the motion.
void NibbleToAssemble(const SStitchState& st, const uint32_t* frame, std::vector<uint8_t>* buffer) {
  const uint32_t w = st.settings->frameWidth, h = st.settings->frameHeight;
  const uint32_t wordsPerRow = w / 8;
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint32_t word = frame[size_t{y} * wordsPerRow + x / 8];
    return ((word >> (4 * (7 - x % 8))) & 0xF) != 0 ? kBlackPixel : kWhitePixel;
  };
  uint8_t* out = buffer->data();
  if (st.direction != 2) {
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
  CAssembler(SStitchState& st, uint32_t writeAt) : st_(st), at_(writeAt) {}

  // Writes old-buffer rows [row0, row0 + rows), columns [col0, col0 + length)
  // as one fragment at (u, v).
  bool Fragment(int32_t u, int32_t v, uint32_t row0, uint32_t rows, uint32_t col0, uint32_t length) {
    CRleFragmentWriter writer(st_.block.get(), at_);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = st_.oldBuffer.data() + size_t{row0 + r} * st_.columns + col0;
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
  SStitchState& st_;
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
bool Assemble(SStitchState& st, int32_t dx, int32_t dy, uint32_t* next) {
  const int32_t f = static_cast<int32_t>(st.rows), end = static_cast<int32_t>(st.columns);
  const int32_t a = std::clamp(dx, -end, end), c = std::clamp(dy, -f, f);
  const int32_t across = st.totalAcross, along = st.totalAlong;
  CAssembler out(st, st.writeAt);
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
    const uint8_t* src = st.oldBuffer.data() + size_t{oldRow} * st.columns + (a < 0 ? 0 : edge);
    uint8_t* dst = st.newBuffer.data() + size_t{newRow} * st.columns + (a < 0 ? edge : 0);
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

void Release(SStitchState& st) {
  st.oldBuffer = std::vector<uint8_t>();
  st.newBuffer = std::vector<uint8_t>();
  st.block.reset();
  st.started = false;
}

}  // namespace

size_t Stitch_BlockSize(uint32_t width, uint32_t height) {
  // Each assembly writes every pixel of one buffer at most once, 1.5 nibbles
  // a pixel at worst (a lone white costs two), plus three headers and their
  // padding: two of them (last frame and final flush) and the closing header.
  return size_t{kStitchBlockLimit} + 1 + 2 * (size_t{width} * height + 64) + 64;
}

CStitchStage::CStitchStage(CEstimatorChoice* estimators)
    : estimators_(estimators), st_(std::make_unique<SState>()) {}

CStitchStage::~CStitchStage() = default;

_ScanError CStitchStage::StartScan(ScanSettings* settings, uint32_t direction) {
  Release(*st_);
  *st_ = SState{};
  st_->settings = settings;
  st_->direction = direction;
  const uint32_t w = settings->frameWidth, h = settings->frameHeight;
  st_->rows = direction == 2 ? w : h;
  st_->columns = direction == 2 ? h : w;
  st_->estimator = &estimators_->Select(settings->deskewForAsianCharacters == 1);
  try {
    st_->oldBuffer.assign(size_t{w} * h, 0);
    st_->newBuffer.assign(size_t{w} * h, 0);
  } catch (const std::bad_alloc&) {
    Release(*st_);
    return kScanOutOfMemory;
  }
  st_->block = CFragmentBlock::Create(Stitch_BlockSize(w, h));
  if (!st_->block) {
    Release(*st_);
    return kScanOutOfMemory;
  }
  const _ScanError code = st_->estimator->StartScan(settings, direction);
  if (code != kScanOk) {
    Release(*st_);
    return code;
  }
  st_->started = true;
  return kScanOk;
}

_ScanError CStitchStage::NewImage(CFramePixels pixels, int32_t x, int32_t y) {
  if (!st_->started) return kScanInternal;
  if (st_->writeAt > kStitchBlockLimit) return kScanOk;
  if (st_->direction == 2) {
    const int32_t across = -y;
    y = x;
    x = across;
  }
  ++st_->stitched;
  if (st_->firstFrame) {
    st_->originX = x;
    st_->originY = y;
    NibbleToAssemble(*st_, pixels.get(), &st_->oldBuffer);
    st_->firstFrame = false;
    return kScanOk;
  }
  const int32_t dx = x - st_->originX - st_->totalAcross;
  const int32_t dy = y - st_->originY - st_->totalAlong;
  NibbleToAssemble(*st_, pixels.get(), &st_->newBuffer);
  pixels.reset();
  const uint32_t batch = st_->writeAt;
  uint32_t next = 0;
  if (!Assemble(*st_, dx, dy, &next)) return kScanInternal;
  st_->writeAt = next;
  const _ScanError code = st_->estimator->NewRleFragment(*st_->block, batch, st_->totalAcross,
                                                            st_->totalAlong);
  st_->totalAcross += dx;
  st_->totalAlong += dy;
  std::swap(st_->oldBuffer, st_->newBuffer);
  return code;
}

_ScanError CStitchStage::EmptyImage() {
  if (!st_->estimator) return kScanOk;
  return st_->estimator->EmptyImage();
}

_ScanError CStitchStage::EndScan(OcrImage* image) {
  if (!st_->started) {  // its start failed and reported why
    Release(*st_);
    return kScanInternal;
  }
  if (st_->stitched == 0) {
    Release(*st_);
    return kScanNothingCaptured;
  }
  const int32_t flush = static_cast<int32_t>(std::max(st_->rows, st_->columns)) + 100;
  const uint32_t batch = st_->writeAt;
  uint32_t next = 0;
  _ScanError code = Assemble(*st_, flush, flush, &next) ? kScanOk : kScanInternal;
  if (code == kScanOk) {
    st_->writeAt = next;
    // The closing header must lie inside the block.
    if (size_t{next} + kRleFragmentHeaderSize > st_->block->Capacity()) code = kScanInternal;
  }
  if (code == kScanOk) {
    code = st_->estimator->NewRleFragment(*st_->block, batch, st_->totalAcross, st_->totalAlong);
  }
  if (code == kScanOk) {
    code = st_->estimator->EndScan(image, std::move(st_->block), 0, batch, st_->totalAcross,
                                      st_->totalAlong);
  }
  Release(*st_);
  return code;
}
