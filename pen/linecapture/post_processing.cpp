/*
 * Turns the decoded fragments of a finished pass into a straight gray image of the line and hands
 * it to the OCR feed. The column ranges are worked out first, from the fragments and from the ends
 * of the sampling lines; then the columns are allocated white, filled with the fragments' pixels
 * and resampled, one output column per rotation step. The order matters, because filling and
 * reading rely on the ranges set before them. Each stage's input is released once its result
 * exists, and the first failing stage ends the work with its code.
 */
#include "pen/linecapture/post_processing.h"

#include "pen/linecapture/ocr_feed.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Start values for a running minimum and maximum: a column that nothing touches keeps its bottom
// above its top, which is how the allocation step recognises it as empty.
constexpr int32_t kEmptyBottom = 32767;
constexpr int32_t kEmptyTop = -32768;
constexpr int64_t kMinTallest = 100;

// Masking alone serves values from zero up; negative ones are mirrored so that they still round
// down: 5 gives 4 and -3 gives -4. CeilEven mirrors once more, so 3 gives 4 and -3 gives -2.
int64_t FloorEven(int64_t v) { return v >= 0 ? v & ~int64_t{1} : -((-v + 1) & ~int64_t{1}); }
int64_t CeilEven(int64_t v) { return -FloorEven(-v); }

}  // namespace

// A miss reads white, so the resampling can ask for neighbours beyond the strip without testing
// bounds itself.
uint8_t CPrerotImage::At(int64_t along, int64_t across) const {
  const int64_t i = along - alongMin;
  if (i < 0 || i >= count) return kGrayWhite;
  const size_t c = static_cast<size_t>(i);
  if (across < bottom[c] || across >= top[c]) return kGrayWhite;
  return gray[c][static_cast<size_t>(across - bottom[c])];
}

bool CPrerotImage::Seen(int64_t along, int64_t across) const {
  const int64_t i = along - alongMin;
  if (i < 0 || i >= static_cast<int64_t>(dataBottom.size()) || i >= static_cast<int64_t>(dataTop.size())) return false;
  const size_t c = static_cast<size_t>(i);
  return across >= dataBottom[c] && across < dataTop[c];
}

bool CPrerotImage::HasData(int64_t along) const {
  const int64_t i = along - alongMin;
  if (i < 0 || i >= static_cast<int64_t>(dataBottom.size()) || i >= static_cast<int64_t>(dataTop.size())) return false;
  return dataBottom[static_cast<size_t>(i)] < dataTop[static_cast<size_t>(i)];
}

void CPrerotImage::Set(int32_t along, int32_t across, uint8_t value) {
  const int64_t i = int64_t{along} - alongMin;
  if (i < 0 || i >= count) return;
  const size_t c = static_cast<size_t>(i);
  if (across < bottom[c] || across >= top[c]) return;
  gray[c][static_cast<size_t>(across - bottom[c])] = value;
}

_ScanError Rle2Prerot_InitializeColsTable(const std::vector<SDecodedFragment>& fragments,
                                          const std::vector<RotationStep>& table, const STargetDescription& target,
                                          CPrerotImage* image) {
  int64_t alongMin = INT64_MAX, alongEnd = INT64_MIN;
  for (const SDecodedFragment& f : fragments) {
    alongMin = std::min<int64_t>(alongMin, f.header.u);
    alongEnd = std::max<int64_t>(alongEnd, int64_t{f.header.u} + f.header.rows);
  }
  // Without fragments the inverted start values would give a meaningless count; zeroing both
  // leaves a strip of no columns.
  if (fragments.empty()) alongMin = alongEnd = 0;
  image->alongMin = static_cast<int32_t>(alongMin);
  image->count = static_cast<int32_t>(alongEnd - alongMin);
  // Ranges of the columns and of the guard columns on each side; the guard
  // columns read white whatever their range.
  const size_t entries = static_cast<size_t>(image->count) + 2 * kPrerotGuard;
  std::vector<int32_t> bottom(entries, kEmptyBottom), top(entries, kEmptyTop);
  // The index is shifted by the guard, so position alongMin - 200 is entry 0. Nothing is checked
  // here: callers must stay within the guard.
  auto extend = [&](int64_t along, int64_t from, int64_t to) {
    const size_t i = static_cast<size_t>(along - alongMin + kPrerotGuard);
    bottom[i] = static_cast<int32_t>(std::min<int64_t>(bottom[i], from));
    top[i] = static_cast<int32_t>(std::max<int64_t>(top[i], to));
  };
  for (const SDecodedFragment& f : fragments) {
    for (int32_t r = 0; r < f.header.rows; ++r) extend(f.header.u + r, f.header.v, f.header.v + f.header.rowLength);
  }
  // Copied before the sampling lines are added, because Seen and HasData must answer for the
  // frames' own data only.
  image->dataBottom.assign(bottom.begin() + kPrerotGuard, bottom.end() - kPrerotGuard);
  image->dataTop.assign(top.begin() + kPrerotGuard, top.end() - kPrerotGuard);
  int64_t a = target.startAlong, d = target.startAcross;
  const int64_t h = target.height;
  for (const RotationStep& step : table) {
    // Both ends of the sampling line, half the target height to either side of the path point,
    // shifted down to whole pixels. With h = 110, cos = 65536 and sin = 0 they lie 55 columns
    // after and before the point.
    const int64_t ends[2][2] = {{(a + h * step.cos / 2) >> 16, (d - h * step.sin / 2) >> 16},
                                {(a - h * step.cos / 2) >> 16, (d + h * step.sin / 2) >> 16}};
    for (const auto& end : ends) {
      // Both ends are tested before either is entered, which keeps extend inside its tables. With
      // fragments over [0, 500), positions -200 to 699 pass and 700 fails.
      if (end[0] < alongMin - kPrerotGuard || end[0] >= alongEnd + kPrerotGuard) return kScanInternal;
    }
    for (const auto& end : ends) {
      // An across position past 16 bits lies far outside every fragment.
      if (end[1] >= kEmptyTop && end[1] < kEmptyBottom) extend(end[0], end[1], end[1] + 1);
    }
    a += step.sin;
    d += step.cos;
  }
  // The guard entries are dropped here, so a sampling line that ends among them widens no stored
  // column.
  image->bottom.assign(bottom.begin() + kPrerotGuard, bottom.end() - kPrerotGuard);
  image->top.assign(top.begin() + kPrerotGuard, top.end() - kPrerotGuard);
  return kScanOk;
}

_ScanError Rle2Prerot_AllocatePreRotImage(CPrerotImage* image) {
  int64_t tallest = 0, sum = 0;
  for (size_t i = 0; i < image->bottom.size(); ++i) {
    if (image->bottom[i] >= image->top[i]) {
      image->bottom[i] = image->top[i] = 0;
    } else {
      image->bottom[i] = static_cast<int32_t>(FloorEven(image->bottom[i]));
      image->top[i] = static_cast<int32_t>(CeilEven(image->top[i]));
    }
    const int64_t height = image->top[i] - image->bottom[i];
    tallest = std::max(tallest, height);
    sum += height;
  }
  // The size of the original's packed layout: a margin, one white byte and
  // two pixels a byte for each column. Its limit keeps a pass within a
  // megabyte.
  const int64_t size = 4 * std::max(kMinTallest, tallest) + (sum + 2 * int64_t{image->count} + 1) / 2 + 4;
  // For example, 100 columns of 60 pixels count as 4 * 100 + (6000 + 200 + 1) / 2 + 4 = 3504
  // bytes; the first term uses 100 because the tallest column is lower than that.
  if (size > kPrerotLimit) return kScanOutOfMemory;
  try {
    image->gray.assign(image->bottom.size(), {});
    for (size_t i = 0; i < image->bottom.size(); ++i) {
      image->gray[i].assign(static_cast<size_t>(image->top[i] - image->bottom[i]), kGrayWhite);
    }
  } catch (const std::bad_alloc&) {
    image->gray.clear();
    return kScanOutOfMemory;
  }
  return kScanOk;
}

void Rle2Prerot_ConvertToNibbles(const std::vector<SDecodedFragment>& fragments, CPrerotImage* image) {
  for (const SDecodedFragment& f : fragments) {
    const uint8_t* g = f.gray.data();
    for (int32_t r = 0; r < f.header.rows; ++r) {
      // A fragment's row becomes part of one strip column. Where fragments overlap, the later one
      // overwrites the earlier.
      for (int32_t k = 0; k < f.header.rowLength; ++k) image->Set(f.header.u + r, f.header.v + k, *g++);
    }
  }
}

_ScanError Rle2Prerot_CreatePrerotImage(const std::vector<SDecodedFragment>& fragments,
                                        const std::vector<RotationStep>& table, const STargetDescription& target,
                                        CPrerotImage* image) {
  _ScanError code = Rle2Prerot_InitializeColsTable(fragments, table, target, image);
  if (code == kScanOk) code = Rle2Prerot_AllocatePreRotImage(image);
  if (code == kScanOk) Rle2Prerot_ConvertToNibbles(fragments, image);
  return code;
}

_ScanError Rotate_SourceToTarget(const STargetDescription& target, const std::vector<RotationStep>& table,
                                 const CPrerotImage& source, SRotatedImage* out) {
  const uint32_t h = target.height;
  // Clearing the lowest bit drops an odd last step: 601 steps give 600 columns.
  const uint32_t width = static_cast<uint32_t>(table.size()) & ~1u;
  out->height = h;
  out->width = width;
  out->forward = target.forward;
  try {
    out->gray.assign(size_t{width} * h, kGrayWhite);
    out->cover.assign(width, SColumnCover{});
  } catch (const std::bad_alloc&) {
    out->gray.clear();
    out->cover.clear();
    return kScanOutOfMemory;
  }
  int64_t b = target.startAlong, c = target.startAcross;
  const int64_t half = h / 2;
  uint8_t* pixel = out->gray.data();
  for (uint32_t i = 0; i < width; ++i) {
    const RotationStep& step = table[i];
    // Sampling starts half the height away from the path point and reaches the point itself at k =
    // h / 2.
    int64_t g = b + step.cos * half, f = c - step.sin * half;
    SColumnCover& cover = out->cover[i];
    cover.inPass = source.HasData(b >> 16);
    for (uint32_t k = 0; k < h; ++k) {
      // The shift rounds down for negative positions too, and the mask below then yields a
      // matching positive fraction: -0.25 is column -1 with fraction 0.75.
      const int64_t column = g >> 16, row = f >> 16;
      if (source.Seen(column, row)) {
        // The two bounds are equal only until the first seen sample, since the next line puts the
        // end one past it. Unseen samples between two seen ones stay inside the range.
        if (cover.from == cover.to) cover.from = static_cast<int32_t>(k);
        cover.to = static_cast<int32_t>(k) + 1;
      }
      // Fractions towards the next column and row. At fraction 0 the near pixel's weight is 65534,
      // not 65536, yet the final rounding keeps white intact: (65534 * 15 + 32768) >> 16 = 15.
      const uint64_t m = static_cast<uint64_t>(g & 0xFFFF), o = static_cast<uint64_t>(f & 0xFFFF);
      const uint64_t t = 0xFFFF - m, u = 0xFFFF - o;
      const uint64_t value = (((t * u + 0x8000) >> 16) * source.At(column, row) +
                              ((t * o + 0x8000) >> 16) * source.At(column, row + 1) +
                              ((u * m + 0x8000) >> 16) * source.At(column + 1, row) +
                              ((o * m + 0x8000) >> 16) * source.At(column + 1, row + 1) + 0x8000) >>
                             16;
      *pixel++ = static_cast<uint8_t>(value);
      f += step.sin;
      g -= step.cos;
    }
    b += step.sin;
    c += step.cos;
  }
  return kScanOk;
}

_ScanError MainPostProcessing(const std::vector<RotationStep>& table, const ScanSettings& settings,
                              uint32_t direction, bool forward, std::unique_ptr<CFragmentBlock> block,
                              OcrImage* image) {
  const uint32_t across = direction == 2 ? settings.frameHeight : settings.frameWidth;
  const uint32_t along = direction == 2 ? settings.frameWidth : settings.frameHeight;
  STargetDescription target;
  // Ten rows more than the frame measures across the line. The path starts in the middle of that
  // measure (100 gives 50.0 in 16.16), at position 0 going forward and at the far end of the frame
  // otherwise.
  target.height = across + 10;
  target.startAlong = forward ? 0 : int64_t{along} * 65536;
  target.startAcross = int64_t{across} * 32768;
  target.forward = forward;
  std::vector<SDecodedFragment> fragments;
  CPrerotImage prerot;
  _ScanError code = kScanOk;
  try {
    if (!DecodeFragments(*block, 0, 0, &fragments)) code = kScanInternal;
  } catch (const std::bad_alloc&) {
    code = kScanOutOfMemory;
  }
  block.reset();
  if (code == kScanOk) code = Rle2Prerot_InitializeColsTable(fragments, table, target, &prerot);
  if (code == kScanOk) code = Rle2Prerot_AllocatePreRotImage(&prerot);
  if (code != kScanOk) return code;
  Rle2Prerot_ConvertToNibbles(fragments, &prerot);
  fragments = std::vector<SDecodedFragment>();
  SRotatedImage rotated;
  code = Rotate_SourceToTarget(target, table, prerot, &rotated);
  prerot = CPrerotImage{};
  if (code != kScanOk) return code;
  return OcrFeed_Main(settings, &rotated, image);
}
