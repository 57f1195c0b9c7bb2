/*
 * Holds back the newest five frames of a scan and passes older ones to the stitcher while the
 * movement is steady. Push puts each frame in a ring and judges the steps between frames; the
 * frame it evicts is released, dropped, or kept in badTail until the movement steadies again. The
 * first release settles the direction and starts the stitcher. EndScan sends what may still go
 * out, ends the next stage and resets the state that all the calls share.
 */
#include "pen/linecapture/direction_filter.h"

#include "pen/linecapture/stitch.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <new>

namespace {

// DirectionFilter_Variance has 5 written into its formula and parameters, so they must change
// together.
constexpr int32_t kRing = 5;
// Limits the product of two values that are each 25 times a variance, so the variances of the x
// and y steps may multiply to 48 at most.
constexpr int64_t kSteady = 30000;

struct SFrameItem {
  CFramePixels pixels;
  int32_t x = 0;
  int32_t y = 0;
};
using CItem = std::unique_ptr<SFrameItem>;

struct SSlot {
  CItem item;
  int32_t sx = 0;
  int32_t sy = 0;
};

}  // namespace

struct CDirFilterStage::SState {
  CStitchStage* next = nullptr;  // kept across passes
  ScanSettings* settings = nullptr;
  SSlot ring[kRing];
  // Counts empty pushes too. Modulo 5 it names the next slot to fill, which holds the oldest frame
  // once the ring is full.
  uint32_t pushCount = 0;
  int64_t sumX = 0;
  int64_t sumY = 0;
  int32_t lastX = 0;
  int32_t lastY = 0;
  bool steadySeen = false;
  bool badTailOn = false;
  std::deque<CItem> badTail;
  // How many more evicted frames may pass after the steps stop being steady.
  int32_t countdown = 0;
  uint32_t direction = 0;
  bool frameArrived = false;
  bool emptyBefore = false;
  bool emptyAfter = false;
  bool stitcherStarted = false;
  _ScanError stitcherCode = kScanOk;
};

namespace {

using SDirState = CDirFilterStage::SState;

// Clears the pass's state; the next stage stays.
void ResetState(SDirState& st) {
  CStitchStage* next = st.next;
  st = SDirState{};
  st.next = next;
}

CItem LowlevelPush(SDirState& st, CItem item, int32_t sx, int32_t sy) {
  SSlot& slot = st.ring[st.pushCount % kRing];
  CItem evicted = std::move(slot.item);
  slot.item = std::move(item);
  slot.sx = sx;
  slot.sy = sy;
  ++st.pushCount;
  return evicted;
}

bool Steady(const SDirState& st) {
  int32_t sx[kRing], sy[kRing];
  for (int32_t i = 0; i < kRing; ++i) sx[i] = st.ring[i].sx, sy[i] = st.ring[i].sy;
  return DirectionFilter_Variance(sx, sy) <= kSteady;
}

// Returns the frame that may go on to the stitcher, if any.
CItem Push(SDirState& st, CItem item) {
  const int32_t sx = item->x - st.lastX, sy = item->y - st.lastY;
  st.sumX += sx;
  st.sumY += sy;
  st.lastX = item->x;
  st.lastY = item->y;
  if (st.pushCount < kRing) {
    LowlevelPush(st, std::move(item), sx, sy);
    return nullptr;
  }
  CItem evicted = LowlevelPush(st, std::move(item), sx, sy);
  if (Steady(st)) {
    st.steadySeen = st.badTailOn = true;
    // The five frames now in the ring made up the steady window, so they may still leave after the
    // movement turns unsteady.
    st.countdown = kRing;
    return evicted;
  }
  if (st.countdown > 0) {
    --st.countdown;
    return evicted;
  }
  // Unsteady frames from before the first steady stretch are dropped; later ones wait in case the
  // movement steadies again.
  if (st.steadySeen) st.badTail.push_back(std::move(evicted));
  return nullptr;
}

_ScanError Stitch(SDirState& st, CItem item) { return st.next->NewImage(std::move(item->pixels), item->x, item->y); }

_ScanError FlushBadTail(SDirState& st, bool atEnd) {
  _ScanError first = kScanOk;
  int32_t sent = 0;
  while (!st.badTail.empty()) {
    CItem item = std::move(st.badTail.front());
    st.badTail.pop_front();
    if (atEnd && sent >= kRing) continue;  // at the end only the first five go out
    const _ScanError code = Stitch(st, std::move(item));
    if (first == kScanOk) first = code;
    ++sent;
  }
  return first;
}

void StartStitcher(SDirState& st) {
  if (st.stitcherStarted) return;
  st.stitcherStarted = true;
  st.stitcherCode = st.next->StartScan(st.settings, st.direction);
  if (st.emptyBefore) st.next->EmptyImage();
}

}  // namespace

int64_t DirectionFilter_Variance(const int32_t sx[5], const int32_t sy[5]) {
  int64_t sumX = 0, sumY = 0, squaresX = 0, squaresY = 0;
  for (int32_t i = 0; i < kRing; ++i) {
    sumX += sx[i];
    sumY += sy[i];
    squaresX += int64_t{sx[i]} * sx[i];
    squaresY += int64_t{sy[i]} * sy[i];
  }
  // Each factor is 25 times a variance, exact in integers. Steps 10, 10, 10, 10, 15 give 5 x 625 -
  // 55 x 55 = 100; with 0, 0, 0, 0, 5 on the other axis, also 100, the product is 10000 and counts
  // as steady. An axis with equal steps makes it 0 whatever the other does.
  return (5 * squaresX - sumX * sumX) * (5 * squaresY - sumY * sumY);
}

CDirFilterStage::CDirFilterStage(CStitchStage* next) : st_(std::make_unique<SState>()) { st_->next = next; }

CDirFilterStage::~CDirFilterStage() = default;

_ScanError CDirFilterStage::StartScan(ScanSettings* settings) {
  ResetState(*st_);
  st_->settings = settings;
  if (settings->onlyHorizontal != 0) st_->direction = 1;
  return kScanOk;
}

_ScanError CDirFilterStage::NewImage(CFramePixels pixels, int32_t x, int32_t y) {
  st_->frameArrived = true;
  st_->emptyAfter = false;
  CItem item(new (std::nothrow) SFrameItem);
  if (!item) return kScanOutOfMemory;
  item->pixels = std::move(pixels);
  item->x = x;
  item->y = y;
  CItem released = Push(*st_, std::move(item));
  if (!released) return kScanOk;
  // Settled once, because the stitcher is started with it: 1 when the net movement is mainly in y,
  // 2 when it is mainly in x or equal.
  if (st_->direction == 0) st_->direction = std::llabs(st_->sumX) < std::llabs(st_->sumY) ? 1 : 2;
  StartStitcher(*st_);
  if (st_->stitcherCode != kScanOk) return st_->stitcherCode;
  // The held frames are older than the released one and must reach the stitcher before it.
  if (st_->badTailOn && !st_->badTail.empty()) {
    const _ScanError code = FlushBadTail(*st_, false);
    st_->badTailOn = false;
    if (code != kScanOk) return code;
  }
  return Stitch(*st_, std::move(released));
}

_ScanError CDirFilterStage::EmptyImage() {
  (st_->frameArrived ? st_->emptyAfter : st_->emptyBefore) = true;
  return kScanOk;
}

_ScanError CDirFilterStage::EndScan(OcrImage* image) {
  StartStitcher(*st_);
  _ScanError first = st_->stitcherCode;
  auto stitch = [&](CItem item) {
    if (first != kScanOk) return;  // after a failure the frames are only released
    first = Stitch(*st_, std::move(item));
  };
  if (!st_->badTail.empty()) {
    const _ScanError code = first == kScanOk ? FlushBadTail(*st_, true) : kScanOk;
    if (first == kScanOk) first = code;
    st_->badTail.clear();
    // The ring's frames are newer than the tail's and are dropped, so the loops below find nothing
    // to send.
    for (SSlot& slot : st_->ring) slot.item.reset();
  }
  // Five frames or fewer have evicted nothing, so all are sent. Empty pushes turn the ring to the
  // oldest: with 3 frames, slots 3 and 4 come up empty and slot 0 gives the first.
  if (st_->pushCount <= kRing) {
    CItem item;
    while (!item && st_->pushCount < kRing + 1) item = LowlevelPush(*st_, nullptr, 0, 0);
    while (item) {
      stitch(std::move(item));
      item = LowlevelPush(*st_, nullptr, 0, 0);
    }
  }
  for (int32_t i = 0; i < kRing; ++i) {
    CItem item = LowlevelPush(*st_, nullptr, 0, 0);
    if (!item) continue;
    // After a longer scan the frames leave oldest first, and those beyond the countdown are
    // dropped as an unsteady end.
    if (st_->countdown > 0) {
      stitch(std::move(item));
      --st_->countdown;
    }
  }
  if (st_->emptyAfter) st_->next->EmptyImage();
  // Runs after a failure too, but the earlier code is the one returned.
  const _ScanError ended = st_->next->EndScan(image);
  ResetState(*st_);
  return first != kScanOk ? first : ended;
}
