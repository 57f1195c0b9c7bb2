/*
 * Turns the fragments and positions of a scan into a table of rotation steps, about one entry per
 * unit of path length. StartScan sets up the buffers, NewRleFragment closes a chunk once the path
 * is long enough, and EndScan closes the last one and hands the table to post-processing.
 * BuildChunk measures a chunk and picks its direction; CreateSinCosTable then extends the table.
 * The calls share table_, chunks_ and completed_, so they must come in that order within a pass.
 */
#include "pen/linecapture/chunk_estimator.h"

#include "pen/linecapture/angles_estimator.h"
#include "pen/linecapture/post_processing.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519444445;  // pi as 3.1415926535, over 180
constexpr int32_t kTravelScore = 100;                        // the score of a lone travel direction
constexpr int32_t kScoreFrom = 400;                          // buffer positions scored: bins -200 to 198
constexpr int32_t kScoreTo = 798;

// Square root rounded down. The double estimate can be off for large values, so the loops settle
// it in integers: 10 gives 3.
int32_t ISqrt32(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<int32_t>(r);
}

}  // namespace

std::array<int32_t, kChunkCandidates> Chunks_CandidateAngles(int32_t travelDegrees) {
  std::array<int32_t, kChunkCandidates> out{};
  int32_t shift = 0;
  for (int32_t i = 0; i < kChunkCandidates; ++i) {
    // Once a diagonal is stepped over, shift moves the later angles up too, so the 21 stay
    // distinct. With travel 40, i = 15 gives 46 in place of 45 and i = 20 gives 51.
    int32_t angle = travelDegrees - 10 + i + shift;
    if (angle == 45 || angle == 135 || angle == -45 || angle == -135) {
      ++shift;
      ++angle;
    }
    // The angles climb while the slots fan out from the middle: i = 10 goes to slot 0, 11 to 1, 9
    // to 2, 20 to 19 and 0 to 20.
    const int32_t candidate = i == 10 ? 0 : i > 10 ? 2 * i - 21 : 20 - 2 * i;
    out[static_cast<size_t>(candidate)] = angle;
  }
  return out;
}

RotationStep Chunks_Direction(int32_t degrees) {
  const double radians = degrees * kRadiansPerDegree;
  return RotationStep{static_cast<int32_t>(65536 * std::sin(radians)), static_cast<int32_t>(65536 * std::cos(radians))};
}

int32_t Chunks_TravelDegrees(int32_t across, int32_t along, int32_t length) {
  if (length <= 0) return 0;
  const double ratio = std::clamp(static_cast<double>(across) / length, -1.0, 1.0);
  const int32_t degrees = static_cast<int32_t>(std::acos(ratio) / kRadiansPerDegree);
  return along < 0 ? -degrees : degrees;
}

int32_t Chunks_MaxScore(const SChunk& chunk) {
  int32_t best = 0;
  for (int32_t n = 1; n < chunk.scored; ++n) {
    if (chunk.scores[static_cast<size_t>(n)] > chunk.scores[static_cast<size_t>(best)]) best = n;
  }
  return best;
}

void Chunks_SmoothAngle(const SChunk& p, const SChunk& c, std::vector<RotationStep>* table) {
  // Runs from the middle of P to the middle of C. P's half rounds down and C's rounds up, so the
  // two halves of an odd chunk add up to its length. Lengths 100 and 101 give 50 + 51 = 101
  // entries: 27 held, 47 blended, 27 held.
  const int64_t n = p.length / 2 + (c.length + 1) / 2;
  auto put = [&](const RotationStep& step) {
    if (table->size() < kRotationTableEntries) table->push_back(step);
  };
  if (n < 2 * int64_t{kBlendHold}) {
    // Too short for the hold on both sides: half each direction, exactly n.
    for (int64_t i = 0; i < n; ++i) put(i < n / 2 ? p.best : c.best);
    return;
  }
  for (uint32_t i = 0; i < kBlendHold; ++i) put(p.best);
  const int64_t blend = n - 2 * kBlendHold;
  // With n at exactly 54 blend is 0, and the loop body, which divides by it, does not run.
  for (int64_t i = 0; i < blend; ++i) {
    put(RotationStep{static_cast<int32_t>(p.best.sin + i * (int64_t{c.best.sin} - p.best.sin) / blend),
                     static_cast<int32_t>(p.best.cos + i * (int64_t{c.best.cos} - p.best.cos) / blend)});
  }
  for (uint32_t i = 0; i < kBlendHold; ++i) put(c.best);
}

void CChunkEstimator::Append(const RotationStep& step, uint32_t count) {
  for (uint32_t i = 0; i < count && table_.size() < kRotationTableEntries; ++i) table_.push_back(step);
}

_ScanError CChunkEstimator::StartScan(ScanSettings* settings, uint32_t direction) {
  settings_ = settings;
  direction_ = direction;
  table_.clear();
  chunks_.clear();
  completed_ = 0;
  emptyBefore_ = emptyAfter_ = false;
  running_ = false;
  const int64_t half = settings->scaleLength / 2;
  threshold_ = half * half;
  try {
    table_.reserve(kRotationTableEntries);
    // All slots exist from the start, so the references NewRleFragment takes into chunks_ stay
    // valid through the pass.
    chunks_.assign(kMaxChunks, SChunk{});
  } catch (const std::bad_alloc&) {
    // Fresh vectors give the memory back, where clear() would keep it. running_ stays false, so
    // NewRleFragment and EndScan report out of memory.
    table_ = std::vector<RotationStep>();
    chunks_ = std::vector<SChunk>();
    return kScanOutOfMemory;
  }
  running_ = true;
  return kScanOk;
}

void CChunkEstimator::EstimateRotation(const CFragmentBlock& block, SChunk* chunk) {
  const int32_t travel = Chunks_TravelDegrees(chunk->endAcross - chunk->startAcross,
                                              chunk->endAlong - chunk->startAlong, chunk->length);
  const std::array<int32_t, kChunkCandidates> angles = Chunks_CandidateAngles(travel);
  std::vector<SDecodedFragment> fragments;
  // A damaged list scores nothing: the travel direction then wins.
  if (!DecodeFragments(block, chunk->first, chunk->end, &fragments)) fragments.clear();
  int32_t bins[kHistogramBins];
  int32_t seen[kHistogramBins];
  for (int32_t n = 0; n < kChunkCandidates; ++n) {
    const RotationStep d = Chunks_Direction(angles[static_cast<size_t>(n)]);
    chunk->candidates[static_cast<size_t>(n)] = d;
    std::fill(bins, bins + kHistogramBins, 0);
    std::fill(seen, seen + kHistogramBins, 0);
    for (const SDecodedFragment& f : fragments) {
      LineCapture_Histogram(chunk->centreAcross, chunk->centreAlong, d.sin, -d.cos, bins, f);
      LineCapture_Coverage(chunk->centreAcross, chunk->centreAlong, d.sin, -d.cos, seen, f);
    }
    // Edges of the ink density rather than of the ink: where the text runs
    // out of the sensor's window the ink stops at the window's edge, which
    // lies along the travel and would otherwise outscore the text's own
    // edges. Bins the sensor saw too little of take no part; a bin seen in
    // full weighs as its ink did.
    const std::vector<double> density = Angles_InkDensity(bins, seen);
    const double full = double{kGrayWhite} * *std::max_element(seen, seen + kHistogramBins);
    int32_t low = 0, high = 0;
    for (int32_t i = kScoreFrom; i <= kScoreTo; ++i) {
      const double a = density[static_cast<size_t>(i)], b = density[static_cast<size_t>(i) + 1];
      if (a < 0 || b < 0) continue;
      // high ends as the steepest fall from one bin to the next and low, never above 0, as the
      // steepest rise. A fall of 900 and a rise of 700 score 1600.
      const int32_t diff = static_cast<int32_t>(std::lround((a - b) * full));
      low = std::min(low, diff);
      high = std::max(high, diff);
    }
    // The extra point puts candidate 0 ahead when all profiles are flat; another direction must
    // beat it by at least 2 to be chosen.
    chunk->scores[static_cast<size_t>(n)] = high - low + (n == 0 ? 1 : 0);
  }
  chunk->scored = kChunkCandidates;
}

// Returns false while the chunk is still open. Once the path exceeds the threshold, or final is
// set, it fixes the ends and picks best.
bool CChunkEstimator::BuildChunk(const CFragmentBlock& block, uint32_t firstNew, int32_t across, int32_t along,
                                 bool final, SChunk* chunk, const SChunk* previous) {
  // Holds for the first chunk of a pass alone: NewRleFragment starts the later ones where the one
  // before ended.
  if (!chunk->started) {
    chunk->started = true;
    chunk->startAcross = 0;
    chunk->startAlong = 0;
    chunk->first = firstNew;
  }
  int64_t alongDisp = int64_t{along} - chunk->startAlong;
  const int64_t acrossDisp = int64_t{across} - chunk->startAcross;
  if (final) {
    const int64_t frameLength = direction_ == 2 ? settings_->frameWidth : settings_->frameHeight;
    // The last chunk also covers a frame's own extent. With startAlong 400, along 600 and a frame
    // of 100 the displacement is 300 and endAlong becomes 700.
    alongDisp += along < 0 ? -frameLength : frameLength;
  }
  const int64_t squared = alongDisp * alongDisp + acrossDisp * acrossDisp;
  if (!final && squared <= threshold_) return false;
  chunk->length = ISqrt32(squared);
  chunk->endAcross = across;
  chunk->endAlong = static_cast<int32_t>(chunk->startAlong + alongDisp);
  chunk->end = final ? 0 : firstNew;
  chunk->centreAcross = (chunk->startAcross + chunk->endAcross) >> 1;
  chunk->centreAlong = static_cast<int32_t>((alongDisp + 2 * int64_t{chunk->startAlong}) >> 1);
  chunk->scores.fill(0);
  chunk->scored = 0;
  if (final) {
    // The final chunk is not estimated afresh: it repeats the previous scores and so the same
    // best. Without a previous chunk the displacement itself is the direction, with a divisor of
    // at least 1 in case the length is 0.
    if (previous) {
      chunk->candidates = previous->candidates;
      chunk->scores = previous->scores;
      chunk->scored = previous->scored;
    } else {
      const int64_t length = std::max(chunk->length, 1);
      chunk->candidates[0] = RotationStep{static_cast<int32_t>(alongDisp * 65536 / length),
                                          static_cast<int32_t>(acrossDisp * 65536 / length)};
      chunk->scores[0] = kTravelScore;
      chunk->scored = 1;
    }
  } else {
    EstimateRotation(block, chunk);
  }
  chunk->best = chunk->candidates[static_cast<size_t>(Chunks_MaxScore(*chunk))];
  chunk->closed = true;
  return true;
}

// Chunk 0 adds its first half; each later chunk adds the stretch from the previous middle to its
// own. The second half waits for the next call or for EndScan, so this must run once per chunk, in
// order.
void CChunkEstimator::CreateSinCosTable(uint32_t index) {
  const SChunk& c = chunks_[index];
  if (index == 0) {
    Append(c.best, static_cast<uint32_t>((c.length + 1) / 2));
    return;
  }
  const SChunk& p = chunks_[index - 1];
  const uint32_t room = kRotationTableEntries - static_cast<uint32_t>(table_.size());
  // Chunks_SmoothAngle rounds C's half up, so with an odd length it may want one entry more than
  // this test allows for; its own limit drops that entry.
  if (room >= static_cast<uint32_t>(p.length / 2 + c.length / 2)) {
    Chunks_SmoothAngle(p, c, &table_);
  } else {
    Append(p.best, std::min(static_cast<uint32_t>(p.length / 2), room));
  }
}

_ScanError CChunkEstimator::NewRleFragment(const CFragmentBlock& block, uint32_t first, int32_t across,
                                           int32_t along) {
  if (!running_ || chunks_.empty()) return kScanOutOfMemory;
  // The last slot is kept for the chunk EndScan closes, so completed_ + 1 below stays within
  // chunks_.
  if (completed_ >= kMaxChunks - 1) return kScanTooLong;
  SChunk& chunk = chunks_[completed_];
  const SChunk* previous = completed_ > 0 ? &chunks_[completed_ - 1] : nullptr;
  if (!BuildChunk(block, first, across, along, false, &chunk, previous)) return kScanOk;
  CreateSinCosTable(completed_);
  SChunk& next = chunks_[completed_ + 1];
  next.started = true;
  next.startAcross = chunk.endAcross;
  next.startAlong = chunk.endAlong;
  next.first = chunk.end;
  ++completed_;
  return kScanOk;
}

// An empty image counts as coming before until the first chunk has closed, even if fragments have
// already arrived.
_ScanError CChunkEstimator::EmptyImage() {
  (completed_ > 0 ? emptyAfter_ : emptyBefore_) = true;
  return kScanOk;
}

_ScanError CChunkEstimator::EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first,
                                    uint32_t last, int32_t across, int32_t along) {
  image->emptyBefore = emptyBefore_;
  image->emptyAfter = emptyAfter_;
  image->scanDirection = direction_;
  image->pixels.clear();
  const bool ready = running_ && !chunks_.empty();
  running_ = false;
  if (!ready) return kScanOutOfMemory;
  if (first == last) return kScanNothingCaptured;  // a single frame
  const uint32_t index = std::min<uint32_t>(completed_, kMaxChunks - 1);
  SChunk& final = chunks_[index];
  BuildChunk(*block, last, across, along, true, &final, index > 0 ? &chunks_[index - 1] : nullptr);
  CreateSinCosTable(index);
  Append(final.best, std::min(static_cast<uint32_t>(final.length / 2),
                              kRotationTableEntries - static_cast<uint32_t>(table_.size())));
  const bool forward = chunks_[0].startAlong < final.endAlong;
  return MainPostProcessing(table_, *settings_, direction_, forward, std::move(block), image);
}
