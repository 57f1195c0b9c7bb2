#include "pen/linecapture/direction_filter.h"

#include "pen/linecapture/stitch.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <new>

namespace {

constexpr int32_t kRing = 5;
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

struct SDirFilterState {
  ScanSettings* settings = nullptr;
  SSlot ring[kRing];
  uint32_t pushCount = 0;
  int64_t sumX = 0;
  int64_t sumY = 0;
  int32_t lastX = 0;
  int32_t lastY = 0;
  bool steadySeen = false;
  bool badTailOn = false;
  std::deque<CItem> badTail;
  int32_t countdown = 0;
  uint32_t direction = 0;
  bool frameArrived = false;
  bool emptyBefore = false;
  bool emptyAfter = false;
  bool stitcherStarted = false;
  _ScanError stitcherCode = kScanOk;
};

SDirFilterState gDir;

CItem LowlevelPush(CItem item, int32_t sx, int32_t sy) {
  SSlot& slot = gDir.ring[gDir.pushCount % kRing];
  CItem evicted = std::move(slot.item);
  slot.item = std::move(item);
  slot.sx = sx;
  slot.sy = sy;
  ++gDir.pushCount;
  return evicted;
}

bool Steady() {
  int32_t sx[kRing], sy[kRing];
  for (int32_t i = 0; i < kRing; ++i) sx[i] = gDir.ring[i].sx, sy[i] = gDir.ring[i].sy;
  return DirectionFilter_Variance(sx, sy) <= kSteady;
}

// Returns the frame that may go on to the stitcher, if any.
CItem Push(CItem item) {
  const int32_t sx = item->x - gDir.lastX, sy = item->y - gDir.lastY;
  gDir.sumX += sx;
  gDir.sumY += sy;
  gDir.lastX = item->x;
  gDir.lastY = item->y;
  if (gDir.pushCount < kRing) {
    LowlevelPush(std::move(item), sx, sy);
    return nullptr;
  }
  CItem evicted = LowlevelPush(std::move(item), sx, sy);
  if (Steady()) {
    gDir.steadySeen = gDir.badTailOn = true;
    gDir.countdown = kRing;
    return evicted;
  }
  if (gDir.countdown > 0) {
    --gDir.countdown;
    return evicted;
  }
  if (gDir.steadySeen) gDir.badTail.push_back(std::move(evicted));
  return nullptr;
}

_ScanError Stitch(CItem item) { return StitchNewImage(std::move(item->pixels), item->x, item->y); }

_ScanError FlushBadTail(bool atEnd) {
  _ScanError first = kScanOk;
  int32_t sent = 0;
  while (!gDir.badTail.empty()) {
    CItem item = std::move(gDir.badTail.front());
    gDir.badTail.pop_front();
    if (atEnd && sent >= kRing) continue;  // at the end only the first five go out
    const _ScanError code = Stitch(std::move(item));
    if (first == kScanOk) first = code;
    ++sent;
  }
  return first;
}

void StartStitcher() {
  if (gDir.stitcherStarted) return;
  gDir.stitcherStarted = true;
  gDir.stitcherCode = StitchStartScan(gDir.settings, gDir.direction);
  if (gDir.emptyBefore) StitchEmptyImage();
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
  return (5 * squaresX - sumX * sumX) * (5 * squaresY - sumY * sumY);
}

_ScanError DirFilterStartScan(ScanSettings* settings) {
  gDir = SDirFilterState{};
  gDir.settings = settings;
  if (settings->onlyHorizontal != 0) gDir.direction = 1;
  return kScanOk;
}

_ScanError DirFilterNewImage(CFramePixels pixels, int32_t x, int32_t y) {
  gDir.frameArrived = true;
  gDir.emptyAfter = false;
  CItem item(new (std::nothrow) SFrameItem);
  if (!item) return kScanOutOfMemory;
  item->pixels = std::move(pixels);
  item->x = x;
  item->y = y;
  CItem released = Push(std::move(item));
  if (!released) return kScanOk;
  if (gDir.direction == 0) gDir.direction = std::llabs(gDir.sumX) < std::llabs(gDir.sumY) ? 1 : 2;
  StartStitcher();
  if (gDir.stitcherCode != kScanOk) return gDir.stitcherCode;
  if (gDir.badTailOn && !gDir.badTail.empty()) {
    const _ScanError code = FlushBadTail(false);
    gDir.badTailOn = false;
    if (code != kScanOk) return code;
  }
  return Stitch(std::move(released));
}

_ScanError DirFilterEmptyImage() {
  (gDir.frameArrived ? gDir.emptyAfter : gDir.emptyBefore) = true;
  return kScanOk;
}

_ScanError DirFilterEndScan(OcrImage* image) {
  StartStitcher();
  _ScanError first = gDir.stitcherCode;
  auto stitch = [&](CItem item) {
    if (first != kScanOk) return;  // after a failure the frames are only released
    first = Stitch(std::move(item));
  };
  if (!gDir.badTail.empty()) {
    const _ScanError code = first == kScanOk ? FlushBadTail(true) : kScanOk;
    if (first == kScanOk) first = code;
    gDir.badTail.clear();
    for (SSlot& slot : gDir.ring) slot.item.reset();
  }
  if (gDir.pushCount <= kRing) {
    CItem item;
    while (!item && gDir.pushCount < kRing + 1) item = LowlevelPush(nullptr, 0, 0);
    while (item) {
      stitch(std::move(item));
      item = LowlevelPush(nullptr, 0, 0);
    }
  }
  for (int32_t i = 0; i < kRing; ++i) {
    CItem item = LowlevelPush(nullptr, 0, 0);
    if (!item) continue;
    if (gDir.countdown > 0) {
      stitch(std::move(item));
      --gDir.countdown;
    }
  }
  if (gDir.emptyAfter) StitchEmptyImage();
  const _ScanError ended = StitchEndScan(image);
  gDir = SDirFilterState{};
  return first != kScanOk ? first : ended;
}
