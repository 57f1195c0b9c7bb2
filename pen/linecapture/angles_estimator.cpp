#include "pen/linecapture/angles_estimator.h"

#include "pen/linecapture/post_processing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int32_t kSameRowShift = 9;  // bins a followed row may move between windows
constexpr int64_t kFitLimit = 10000;
constexpr int64_t kFitAccepted = 10;
constexpr int32_t kBatchFragments = 2;  // fragments one stitcher step writes
constexpr size_t kEndChordPoints = 8;   // track points whose course the curve's ends continue
// Bins seen by less than this share of the best-seen bin's pixels are left
// out of the density profile: the sensor's edges cross them only now and then.
constexpr double kLeastCoverage = 0.5;
// Shifts are measured over at least this many bins seen in both windows, and
// taken only when the profiles agree at least this well.
constexpr int32_t kLeastOverlap = 32;
constexpr double kLeastAgreement = 0.3;
// The rows' movement is measured between stretches of this much travel
// (pixels) one after another: long enough that a few degrees' skew drifts
// the rows well over a bin, short enough that the rows change little.
constexpr int64_t kStretchTravel = 128;
constexpr int32_t kLargestShift = 24;  // bins: 10 degrees over a stretch

int64_t ISqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

std::array<int32_t, kFilterTaps> MakeKernel() {
  // A Gaussian of about 24 taps' deviation peaking at 1089 on taps 81 and 82;
  // the outer taps as the original table has them.
  std::array<int32_t, kFilterTaps> taps{};
  for (int32_t i = 0; i < kFilterTaps; ++i) {
    const double d = i - 81.5;
    taps[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(1088.8 * std::exp(-d * d / (2 * 23.88 * 23.88))));
  }
  const int32_t outer[10] = {3, 3, 4, 5, 6, 6, 7, 8, 10, 11};
  for (int32_t i = 0; i < 10; ++i) {
    taps[static_cast<size_t>(i)] = outer[i];
    taps[static_cast<size_t>(kFilterTaps - 1 - i)] = outer[i];
  }
  return taps;
}

}  // namespace

SRowList Angles_FindRowsInProjection(const int32_t* bins) {
  SRowList rows;
  bool inRow = false;
  for (int32_t k = 0; k < kHistogramBins; ++k) {
    if (!inRow && bins[k] != 0 && rows.count < kMaxRows) {
      const int32_t start = k == 0 ? 0 : k - 1;
      int32_t end = k;
      while (end + 1 < kHistogramBins && bins[end + 1] != 0) ++end;
      rows.starts[static_cast<size_t>(rows.count)] = start;
      rows.ends[static_cast<size_t>(rows.count)] = end;
      rows.middles[static_cast<size_t>(rows.count)] = (start + end) >> 1;
      ++rows.count;
      k = end;
    }
    inRow = bins[k] != 0;
  }
  return rows;
}

std::vector<double> Angles_InkDensity(const int32_t* ink, const int32_t* seen) {
  std::vector<double> density(kHistogramBins, -1);
  const int32_t most = *std::max_element(seen, seen + kHistogramBins);
  if (most <= 0) return density;
  for (int32_t k = 0; k < kHistogramBins; ++k) {
    if (seen[k] >= kLeastCoverage * most) density[static_cast<size_t>(k)] = ink[k] / (double{kGrayWhite} * seen[k]);
  }
  return density;
}

bool Angles_ProfileShift(const std::vector<double>& reference, const std::vector<double>& current, int32_t largest,
                         double* shift) {
  const int32_t n = static_cast<int32_t>(std::min(reference.size(), current.size()));
  const int32_t span = 2 * largest + 1;
  std::vector<double> agreement(static_cast<size_t>(span), -2);
  for (int32_t d = -largest; d <= largest; ++d) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int32_t count = 0;
    for (int32_t k = std::max(0, d); k < std::min(n, n + d); ++k) {
      const double a = current[static_cast<size_t>(k)], b = reference[static_cast<size_t>(k - d)];
      if (a < 0 || b < 0) continue;
      sa += a;
      sb += b;
      saa += a * a;
      sbb += b * b;
      sab += a * b;
      ++count;
    }
    if (count < kLeastOverlap) continue;
    const double va = saa - sa * sa / count, vb = sbb - sb * sb / count;
    if (va <= 1e-9 || vb <= 1e-9) continue;
    agreement[static_cast<size_t>(d + largest)] = (sab - sa * sb / count) / std::sqrt(va * vb);
  }
  const size_t best = static_cast<size_t>(std::max_element(agreement.begin(), agreement.end()) - agreement.begin());
  if (agreement[best] < kLeastAgreement) return false;
  double offset = 0;
  if (best > 0 && best + 1 < agreement.size() && agreement[best - 1] > -2 && agreement[best + 1] > -2) {
    // The peak between bins: the vertex of the parabola through it and its neighbours.
    const double l = agreement[best - 1], c = agreement[best], r = agreement[best + 1];
    const double curvature = l - 2 * c + r;
    if (curvature < 0) offset = 0.5 * (l - r) / curvature;
  }
  *shift = static_cast<double>(best) - largest + offset;
  return true;
}

int32_t Angles_MiddleRow(const SRowList& rows) {
  if (rows.count == 0) return -1;
  const int32_t mid = (rows.starts[0] + rows.ends[static_cast<size_t>(rows.count - 1)]) / 2;
  int32_t best = 0;
  for (int32_t i = 1; i < rows.count; ++i) {
    if (std::abs(rows.middles[static_cast<size_t>(i)] - mid) < std::abs(rows.middles[static_cast<size_t>(best)] - mid)) {
      best = i;
    }
  }
  return best;
}

int32_t Angles_FindRemoveRow(const int32_t* longer, const int32_t* shorter, int32_t k) {
  if (k <= 1) return -1;
  int32_t winner = -1;
  int64_t winnerFit = kFitLimit;
  for (int32_t i = 0; i <= k; ++i) {
    const int64_t shift = i == 0 ? longer[1] - shorter[0] : longer[0] - shorter[0];
    int64_t sum = 0;
    for (int32_t j = 0, jj = 0; j <= k; ++j) {
      if (j == i) continue;
      const int64_t d = longer[j] - shift - shorter[jj++];
      sum += d * d;
    }
    const int64_t fit = sum / k;
    if (fit < winnerFit && shift >= -kSameRowShift && shift <= kSameRowShift) {
      winnerFit = fit;
      winner = i;
    }
  }
  return winner >= 0 && winnerFit <= kFitAccepted ? winner : -1;
}

size_t Angles_SanityCheck(std::vector<STrackPoint>* points) {
  if (points->size() < 3) return points->size();
  const bool up = (*points)[2].along > (*points)[1].along;
  for (size_t i = 1; i < points->size(); ++i) {
    const int32_t a = (*points)[i - 1].along, b = (*points)[i].along;
    if (a == b || (b > a) != up) {
      points->resize(i);
      break;
    }
  }
  return points->size();
}

const std::array<int32_t, kFilterTaps>& Angles_FilterKernel() {
  static const std::array<int32_t, kFilterTaps> kernel = MakeKernel();
  return kernel;
}

void Angles_Filter(std::vector<int64_t>* curve) {
  const std::vector<int64_t> in(*curve);
  const int64_t n = static_cast<int64_t>(in.size());
  if (n == 0) return;
  const auto& taps = Angles_FilterKernel();
  // Reflection through an end value; a curve shorter than the kernel
  // reflects no further than its other end.
  auto value = [&](int64_t i) {
    if (i < 0) return 2 * in[0] - in[static_cast<size_t>(std::min(-i, n - 1))];
    if (i >= n) return 2 * in[static_cast<size_t>(n - 1)] - in[static_cast<size_t>(std::max(2 * (n - 1) - i, int64_t{0}))];
    return in[static_cast<size_t>(i)];
  };
  for (int64_t s = 0; s < n; ++s) {
    int64_t sum = 0;
    for (int32_t k = 0; k < kFilterTaps; ++k) sum += (taps[static_cast<size_t>(k)] * (value(s + k - 82) >> 8)) >> 8;
    (*curve)[static_cast<size_t>(s)] = sum;
  }
}

std::vector<RotationStep> Angles_CreateCosSin(const std::vector<int64_t>& curve, int32_t step) {
  std::vector<RotationStep> table;
  const int64_t n = static_cast<int64_t>(curve.size());
  if (n < 2) return table;
  auto segment = [&](int64_t j, double* da, double* dc, double* length) {
    *da = step;
    *dc = static_cast<double>(curve[static_cast<size_t>(j + 1)] - curve[static_cast<size_t>(j)]) / 65536.0;
    *length = std::max(1.0, std::sqrt(*da * *da + *dc * *dc));
  };
  int64_t j = 0;
  double done = 0;  // length walked in segment j
  double da, dc, length;
  segment(0, &da, &dc, &length);
  while (j < n - 2 && table.size() < static_cast<size_t>(2 * n)) {
    double left = 1.0, along = 0, across = 0;
    bool ended = false;
    while (left > length - done) {
      const double part = length - done;
      along += da * part / length;
      across += dc * part / length;
      left -= part;
      ++j;
      done = 0;
      if (j >= n - 2) {
        ended = true;
        break;
      }
      segment(j, &da, &dc, &length);
    }
    if (ended) break;
    along += da * left / length;
    across += dc * left / length;
    done += left;
    table.push_back(RotationStep{static_cast<int32_t>(std::lround(along * 65536)),
                                 static_cast<int32_t>(std::lround(across * 65536))});
  }
  return table;
}

void Angles_FilterProjection(int32_t* bins) {
  for (int32_t k = kHistogramBins - 1; k >= 0; --k) {
    for (int32_t d = 1; d <= 3 && k - d >= 0; ++d) bins[k] += bins[k - d];
  }
}

bool AnglesChunkLimits(const std::vector<SDecodedFragment>& fragments, bool skipTwo, int32_t box[4]) {
  const size_t from = skipTwo ? 2 : 0;
  if (fragments.size() <= from) return false;
  box[0] = box[2] = INT32_MAX;
  box[1] = box[3] = INT32_MIN;
  for (size_t i = from; i < fragments.size(); ++i) {
    const RleFragment& f = fragments[i].header;
    box[0] = std::min<int32_t>(box[0], f.u);
    box[1] = std::max<int32_t>(box[1], f.u + f.rows);
    box[2] = std::min<int32_t>(box[2], f.v);
    box[3] = std::max<int32_t>(box[3], f.v + f.rowLength);
  }
  return true;
}

_ScanError CAnglesEstimator::StartScan(ScanSettings* settings, uint32_t direction) {
  *this = CAnglesEstimator{};
  settings_ = settings;
  direction_ = direction;
  scale2_ = int64_t{settings->scaleLength} * settings->scaleLength;
  try {
    points_.reserve(kMaxTrackPoints);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  running_ = true;
  return kScanOk;
}

void CAnglesEstimator::Link(const CFragmentBlock& block, int32_t across, int32_t along, bool first) {
  newestAlong_ = along;
  if (first || !linked_) {
    linked_ = true;
    windowStart_ = firstFragment_;
    dirAcross_ = across;
    dirAlong_ = along;
    centreAcross_ = across / 2;
    centreAlong_ = along / 2;
    firstDirAcross_ = across;
    firstDirAlong_ = along;
  } else {
    for (int32_t i = 0; i < kBatchFragments; ++i) {
      RleFragment f;
      if (!block.ReadFragment(windowStart_, &f) || f.next <= windowStart_) break;
      windowStart_ = f.next;
    }
    const int32_t c = ring_[2 * writeAt_], d = ring_[2 * writeAt_ + 1];
    dirAcross_ = int64_t{across} - c;
    dirAlong_ = int64_t{along} - d;
    centreAcross_ = (int64_t{across} + c) / 2;
    centreAlong_ = (int64_t{along} + d) / 2;
  }
}

void CAnglesEstimator::Analyse(const CFragmentBlock& block) {
  const int64_t length = ISqrt(dirAcross_ * dirAcross_ + dirAlong_ * dirAlong_);
  if (length == 0) return;
  if (points_.size() >= kMaxTrackPoints) return;
  const int32_t s = static_cast<int32_t>(dirAlong_ * 65536 / length);
  const int32_t t = static_cast<int32_t>(-(dirAcross_ * 65536 / length));
  std::vector<SDecodedFragment> fragments;
  if (!DecodeFragments(block, windowStart_, 0, &fragments)) return;
  // Only the newest stretch of the window: two stretches that share ink
  // project it to the same bins whatever the skew, and would hold the
  // measured shift near nothing.
  std::vector<int32_t> bins(kHistogramBins, 0);
  std::vector<int32_t> seen(kHistogramBins, 0);
  int64_t alongSum = 0, rowSum = 0;
  for (const SDecodedFragment& f : fragments) {
    const int64_t middle = int64_t{f.header.u} + f.header.rows / 2;
    if (std::abs(middle - newestAlong_) > kStretchTravel) continue;
    LineCapture_Histogram(static_cast<int32_t>(centreAcross_), static_cast<int32_t>(centreAlong_), s, t, bins.data(), f);
    LineCapture_Coverage(static_cast<int32_t>(centreAcross_), static_cast<int32_t>(centreAlong_), s, t, seen.data(), f);
    alongSum += middle * f.header.rows;
    rowSum += f.header.rows;
  }
  if (rowSum == 0) return;
  const int64_t stretchAlong = alongSum / rowSum;
  if (!reference_.empty() && std::abs(stretchAlong - referenceAlong_) < kStretchTravel) return;
  std::vector<double> density = Angles_InkDensity(bins.data(), seen.data());
  double q;
  if (reference_.empty()) {
    // The track starts at the row nearest the middle of the first stretch;
    // from there on only its movement counts.
    const SRowList rows = Angles_FindRowsInProjection(bins.data());
    if (rows.count == 0) return;  // no row: no point
    q = rows.middles[static_cast<size_t>(Angles_MiddleRow(rows))] - kHistogramCentre;
  } else {
    double shift;
    if (!Angles_ProfileShift(reference_, density, kLargestShift, &shift)) return;
    q = referenceQ_ + shift;
  }
  reference_ = std::move(density);
  referenceQ_ = q;
  referenceAlong_ = stretchAlong;
  // The row crosses the stretch's middle at a signed distance q from the
  // window's centre line: q scaled by the slant of the window.
  const int64_t q16 = std::llround(q * 65536);
  STrackPoint point;
  point.along = static_cast<int32_t>(stretchAlong);
  point.across = dirAlong_ != 0 ? q16 * length / dirAlong_ + centreAcross_ * 65536 : q16;
  points_.push_back(point);
}

_ScanError CAnglesEstimator::NewRleFragment(const CFragmentBlock& block, uint32_t first, int32_t across,
                                            int32_t along) {
  if (!running_) return kScanOutOfMemory;
  if (!haveFirst_) {
    haveFirst_ = true;
    firstFragment_ = first;
  }
  ring_[2 * writeAt_] = across;
  ring_[2 * writeAt_ + 1] = along;
  if (!started_) {
    ++stored_;
    writeAt_ = stored_ < kRingPositions ? stored_ : 0;
    if (int64_t{across} * across + int64_t{along} * along > scale2_ || stored_ >= kRingPositions) {
      started_ = true;
      ringSize_ = std::max<uint32_t>(stored_ - 1, 1);
      writeAt_ = 0;
      Link(block, across, along, true);
      Analyse(block);
    }
    return kScanOk;
  }
  writeAt_ = (writeAt_ + 1) % ringSize_;
  Link(block, across, along, false);
  Analyse(block);
  return kScanOk;
}

_ScanError CAnglesEstimator::EmptyImage() {
  (haveFirst_ ? emptyAfter_ : emptyBefore_) = true;
  return kScanOk;
}

_ScanError CAnglesEstimator::EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first,
                                     uint32_t last, int32_t across, int32_t along) {
  image->emptyBefore = emptyBefore_;
  image->emptyAfter = emptyAfter_;
  image->scanDirection = direction_;
  image->pixels.clear();
  if (!running_) return kScanOutOfMemory;
  running_ = false;
  if (first == last) return kScanNothingCaptured;  // a single frame
  if (!started_) {
    if (!haveFirst_) firstFragment_ = first;
    Link(*block, across, along, true);
    Analyse(*block);
  }
  // A track that turns back keeps what came before: the line is delivered
  // from it rather than the scan lost.
  Angles_SanityCheck(&points_);
  std::vector<SDecodedFragment> fragments;
  if (!DecodeFragments(*block, 0, 0, &fragments) || fragments.empty()) return kScanInternal;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const SDecodedFragment& f : fragments) {
    lo = std::min<int64_t>(lo, f.header.u);
    hi = std::max<int64_t>(hi, int64_t{f.header.u} + f.header.rows);
  }
  fragments = std::vector<SDecodedFragment>();
  RleFragment firstHeader;
  block->ReadFragment(firstFragment_, &firstHeader);
  const bool forward = firstHeader.u < along;
  const int32_t step = forward ? 1 : -1;
  const int64_t n = hi - lo + 1;
  std::vector<int64_t> curve;
  try {
    curve.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return kScanOutOfMemory;
  }
  // The curve: sample k at along lo + k (forward) or hi - k.
  if (points_.size() >= 2) {
    std::vector<STrackPoint> p(points_);
    const int64_t start = forward ? lo : hi, end = forward ? hi : lo;
    auto extrapolate = [](const STrackPoint& from, int64_t dirA, int64_t dirB, int64_t to) {
      if (dirB == 0) return from.across + dirA * (to - from.along) * 65536;
      return from.across + dirA * (to - from.along) * 65536 / dirB;
    };
    // The ends continue the row's own course over the last few points: the
    // windows' direction is the pen's path, and continuing along it would
    // leave the skew of both ends of the line uncorrected.
    const size_t reach = std::min<size_t>(kEndChordPoints, p.size() - 1);
    const auto chord = [&](size_t from, size_t to, int64_t* dirA, int64_t* dirB) {
      // Across in 16.16 over along scaled alike: the slope keeps its fraction.
      *dirB = (int64_t{p[to].along} - p[from].along) * 65536;
      *dirA = *dirB != 0 ? p[to].across - p[from].across : 0;
      if (*dirB == 0) *dirB = 65536;
    };
    int64_t headA = firstDirAcross_, headB = firstDirAlong_, tailA = dirAcross_, tailB = dirAlong_;
    if (p.size() >= 3) {
      chord(1, reach, &headA, &headB);
      chord(p.size() - 1 - reach, p.size() - 2, &tailA, &tailB);
    }
    p.front().across = extrapolate(p[1], headA, headB, start);
    p.front().along = static_cast<int32_t>(start);
    p.back().across = extrapolate(p[p.size() - 2], tailA, tailB, end);
    p.back().along = static_cast<int32_t>(end);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      const int64_t a0 = p[i].along, a1 = p[i + 1].along;
      const int64_t from = std::min(a0, a1), to = std::max(a0, a1);
      for (int64_t a = from; a <= to; ++a) {
        const int64_t k = forward ? a - lo : hi - a;
        if (k < 0 || k >= n) continue;
        curve[static_cast<size_t>(k)] =
            a1 == a0 ? p[i].across : p[i].across + (p[i + 1].across - p[i].across) * (a - a0) / (a1 - a0);
      }
    }
    // Samples are relative: only the steps between them reach the table.
    const int64_t base = curve[0];
    for (int64_t& v : curve) v -= base;
  }
  Angles_Filter(&curve);
  table_ = Angles_CreateCosSin(curve, step);
  return MainPostProcessing(table_, *settings_, direction_, forward, std::move(block), image);
}
