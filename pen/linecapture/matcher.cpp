/*
 * Works out how far the pen moved between frames by correlating them, and passes key frames to the
 * direction filter at absolute positions. A run's first frame seeds three branches, competing
 * chains of key-frame links that share pooled images by reference count. The next frame is
 * searched over the whole window at half resolution, later ones near each branch's predicted
 * position. Once at most one branch is active, the best chain is sent, oldest frame first.
 * StartScan must come before the first frame; EndScan flushes what is left and rebuilds the pools.
 */
#include "pen/linecapture/matcher.h"

#include "pen/linecapture/correlate.h"
#include "pen/linecapture/direction_filter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kImagePool = 100;
// An image is held by at most one edge per branch, so 3 x 100 edges cover a full image pool.
constexpr int32_t kEdgePool = 300;
constexpr int32_t kBranches = 3;
constexpr int32_t kNone = -1;
constexpr int32_t kHalfWords = 480;         // 1920-byte half-resolution buffers
// (12, 3) gives 153 and makes a key frame; (12, 2) gives 148 and does not.
constexpr int32_t kKeyFrameDistance2 = 150;  // squared displacement that makes a key frame
constexpr int64_t kBranchTimeout = 25000;    // stamp units a failing branch survives

// A match is accepted when its score reaches base - (overlap - area / 8) x
// span / (area - area / 8): the full base for a full overlap, less as the
// overlap shrinks. A frame matched without a prediction (the whole window at
// half resolution) must score higher than one found near its prediction.
struct SAcceptance {
  int32_t base;
  int32_t span;
};
constexpr SAcceptance kUnpredictedAcceptance = {30000, 10000};
constexpr SAcceptance kPredictedAcceptance = {28000, 8000};

// The offsets of the whole window a match without a prediction may take:
// steeper than diagonal, or at most one pixel across. Their indices into
// the window's scores (dy major, dx minor), in increasing order.
struct SUnpredictedOffsets {
  // Filled at compile time. (5, 6) and (1, 0) are in, (5, 5) is out. Because the indices increase,
  // the first of several equal scores wins in MatchNoPrediction.
  int32_t count = 0;
  int32_t at[kFullWindow * kFullWindow] = {};
  constexpr SUnpredictedOffsets() {
    for (int32_t i = 0; i < kFullWindow * kFullWindow; ++i) {
      const int32_t dx = i % kFullWindow - 24, dy = i / kFullWindow - 24;
      const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
      if (ax < ay || (dx >= -1 && dx <= 1)) at[count++] = i;
    }
  }
};
constexpr SUnpredictedOffsets kUnpredictedOffsets;

// Pool record that owns its frame's pixels. refs counts the edges holding it; a record at 0 is
// either on the free list or the frame being matched.
struct SMatchImage {
  CFramePixels pixels;
  uint32_t stamp = 0;
  int32_t nextFree = kNone;
  int32_t refs = 0;
};

struct SMatchEdge {
  int32_t dx = 0;  // displacement of this edge's image from the next older one's
  int32_t dy = 0;
  int32_t image = kNone;
  int32_t older = kNone;
  int32_t nextFree = kNone;
};

// One hypothesis of the pen's path. newest heads its chain of edges, and lastDx, lastDy is the
// last matched frame's displacement from that newest key frame. A branch that turns inactive keeps
// its chain, which can still be sent if no active branch is left.
struct SBranch {
  int32_t newest = kNone;
  bool active = false;
  bool sent = false;
  int32_t score = 0;
  int32_t vx = 0;  // 16.16 pixels per stamp unit
  int32_t vy = 0;
  int32_t lastDx = 0;
  int32_t lastDy = 0;
  uint32_t lastStamp = 0;
};

// posX, posY is where the next frame handed over belongs. current is the latest frame when no edge
// holds it; it is kept until the next frame arrives because Flush may still deliver it.
struct SMatchState {
  ScanSettings* settings = nullptr;
  SBranch branch[kBranches];
  uint8_t activeCount = 0;
  int32_t posX = 0;
  int32_t posY = 0;
  uint32_t framesInRun = 0;
  int32_t current = kNone;
  bool emptyFlag = false;
};

}  // namespace

struct CMatcherStage::SState {
  CDirFilterStage* next = nullptr;
  CCorrelator correlator;
  SMatchImage images[kImagePool];
  SMatchEdge edges[kEdgePool];
  int32_t freeImage = kNone;
  int32_t freeEdge = kNone;
  int32_t imagesAvailable = 0;
  SMatchState match;
  uint32_t halfReference[kHalfWords];
  uint32_t halfCurrent[kHalfWords];
  int32_t scores[kFullWindow * kFullWindow];
  MatcherHandOverObserver observer = nullptr;
  void* observerContext = nullptr;

  uint32_t Width() { return match.settings->frameWidth; }
  uint32_t Height() { return match.settings->frameHeight; }

  // Builds both pools afresh, releasing any pixels an earlier pass left behind.
  void InitPools() {
    for (int32_t i = 0; i < kImagePool; ++i) {
      images[i].pixels.reset();
      images[i].refs = 0;
      images[i].nextFree = i + 1 < kImagePool ? i + 1 : kNone;
    }
    for (int32_t i = 0; i < kEdgePool; ++i) edges[i] = SMatchEdge{0, 0, kNone, kNone, i + 1 < kEdgePool ? i + 1 : kNone};
    freeImage = 0;
    freeEdge = 0;
    imagesAvailable = kImagePool;
  }

  // A request is refused while only one record is left.
  int32_t AllocMatchImage() {
    if (imagesAvailable <= 1 || freeImage == kNone) return kNone;
    const int32_t i = freeImage;
    freeImage = images[i].nextFree;
    --imagesAvailable;
    images[i].refs = 0;
    images[i].stamp = 0;
    return i;
  }

  // Returns the record once no edge holds it; its pixels, if still there, go too.
  void FreeMatchImage(int32_t i) {
    // Does nothing for kNone or an image still in use, so callers need not test first. A freed
    // index must be forgotten, since freeing it again would put the record on the free list twice.
    if (i == kNone || images[i].refs != 0) return;
    images[i].pixels.reset();
    images[i].nextFree = freeImage;
    freeImage = i;
    ++imagesAvailable;
  }

  // Takes a reference on the image; the caller must store the returned edge as the branch's
  // newest.
  int32_t Connect(int32_t older, int32_t image, int32_t dx, int32_t dy) {
    if (freeEdge == kNone) return kNone;
    const int32_t e = freeEdge;
    freeEdge = edges[e].nextFree;
    edges[e] = SMatchEdge{dx, dy, image, older, kNone};
    ++images[image].refs;
    return e;
  }

  // Drops the reference but does not free the image: the caller gets its index back to hand it
  // over first and then call FreeMatchImage.
  int32_t Break(int32_t e) {
    const int32_t image = edges[e].image;
    --images[image].refs;
    edges[e].nextFree = freeEdge;
    freeEdge = e;
    return image;
  }

  // Works in place, and a second call would restore the natural order, so a frame must pass here
  // once on its way to becoming a key frame.
  void Mirror(int32_t image) {
    Matcher_MirrorImage(images[image].pixels.get(), images[image].pixels.get(), Width(), Height());
  }

  _ScanError HandOver(int32_t image, _ScanError soFar) {
    // After the first error nothing more is passed on and that error is kept, while callers go on
    // freeing records. On success the pixels are moved out, so no branch may still need them.
    if (soFar != kScanOk) return soFar;
    if (observer) observer(observerContext, images[image].stamp, match.posX, match.posY);
    return next->NewImage(std::move(images[image].pixels), match.posX, match.posY);
  }

  // After a run ends the next one starts one frame further in the main direction.
  void JumpOneFrame() {
    // The sign of the position picks the side: from (-300, 40) the jump goes one width further
    // left, and from (0, 0) one height towards negative y.
    if (std::abs(match.posY) < std::abs(match.posX)) {
      match.posX += match.posX <= 0 ? -static_cast<int32_t>(Width()) : static_cast<int32_t>(Width());
    } else {
      match.posY += match.posY <= 0 ? -static_cast<int32_t>(Height()) : static_cast<int32_t>(Height());
    }
  }

  void Deactivate(SBranch& b) {
    if (!b.active) return;
    b.active = false;
    --match.activeCount;
  }

  void CleanBranch(int32_t i) {
    SBranch& b = match.branch[i];
    while (b.newest != kNone) {
      const int32_t e = b.newest;
      // The older link is read before Break puts the edge on the free list. Images shared with
      // other branches survive until their last edge goes.
      b.newest = edges[e].older;
      FreeMatchImage(Break(e));
    }
    if (b.active) {
      Deactivate(b);
      b.sent = false;
    }
  }

  // Hands every key frame of the branch but its newest downstream, oldest first.
  _ScanError SendBranch(int32_t i) {
    // The chain is gathered newest first and sent from its far end. Links (0, 0), (3, 12), (2, 13)
    // starting at (0, 0) send frames at (0, 0) and (3, 12) and leave the position at (5, 25),
    // where the newest belongs. The newest stays because later frames are matched against it.
    SBranch& b = match.branch[i];
    int32_t chain[kEdgePool];
    int32_t n = 0;
    for (int32_t e = b.newest; e != kNone; e = edges[e].older) chain[n++] = e;
    _ScanError code = kScanOk;
    for (int32_t k = n - 1; k >= 1; --k) {
      const int32_t image = Break(chain[k]);
      // An image that another branch still holds is not handed over, which is why EmptyQueue
      // cleans the other branches before sending.
      if (images[image].refs == 0) code = HandOver(image, code);
      FreeMatchImage(image);
      match.posX += edges[chain[k - 1]].dx;
      match.posY += edges[chain[k - 1]].dy;
      b.sent = true;
    }
    if (n > 0) {
      // The kept edge becomes the oldest of the chain. Its displacement is already in the position
      // and is not added again, as the loop adds only those of newer edges.
      edges[chain[0]].older = kNone;
      b.newest = chain[0];
    }
    return code;
  }

  int32_t BestBranch(bool activeOnly) {
    int32_t best = kNone;
    for (int32_t i = 0; i < kBranches; ++i) {
      const SBranch& b = match.branch[i];
      if (activeOnly ? !b.active : b.newest == kNone) continue;
      if (best == kNone || b.score > match.branch[best].score) best = i;
    }
    return best;
  }

  // Commits to the best branch, preferring active ones, and drops the others. An active branch
  // keeps its newest key frame for further matching. An inactive one has ended its run, so its
  // newest frame goes out too and the position jumps ahead.
  _ScanError EmptyQueue() {
    int32_t chosen = BestBranch(true);
    if (chosen == kNone) chosen = BestBranch(false);
    if (chosen == kNone) return kScanOk;
    for (int32_t i = 0; i < kBranches; ++i) {
      if (i != chosen) CleanBranch(i);
    }
    _ScanError code = SendBranch(chosen);
    SBranch& b = match.branch[chosen];
    if (b.active) return code;
    const int32_t image = Break(b.newest);
    b.newest = kNone;
    // Nothing was sent, so the chain held a single frame that no motion was linked to; it is
    // dropped.
    if (!b.sent) {
      FreeMatchImage(image);
      return code;
    }
    code = HandOver(image, code);
    FreeMatchImage(image);
    JumpOneFrame();
    return code;
  }

  // Ends the run. EmptyQueue leaves at most the newest key frame of an active branch; that one
  // goes out first, then the current frame at lastDx, lastDy from it. If the branch had sent
  // nothing, both frames are dropped.
  _ScanError Flush(int32_t current) {
    const _ScanError emptied = EmptyQueue();
    const int32_t chosen = BestBranch(true);
    if (chosen == kNone) {
      FreeMatchImage(current);
      return emptied;
    }
    SBranch& b = match.branch[chosen];
    const int32_t image = Break(b.newest);
    b.newest = kNone;
    Deactivate(b);
    if (!b.sent) {
      FreeMatchImage(image);
      FreeMatchImage(current);
      return emptied;
    }
    _ScanError code = HandOver(image, emptied);
    FreeMatchImage(image);
    match.posX += b.lastDx;
    match.posY += b.lastDy;
    if (current != kNone) {
      Mirror(current);
      code = HandOver(current, code);
      FreeMatchImage(current);
    }
    JumpOneFrame();
    return code;
  }

  void PushFirstImage(int32_t image) {
    for (SBranch& b : match.branch) {
      b = SBranch{};
      b.newest = Connect(kNone, image, 0, 0);
      b.lastStamp = images[image].stamp;
    }
    match.activeCount = 0;
    // The reduction must read the frame before Mirror reorders it. The half-size copy is then
    // mirrored by itself, because the correlator is given a mirrored reference and a new frame in
    // natural order.
    Matcher_Downsample(images[image].pixels.get(), Width(), Height(), halfReference);
    Matcher_MirrorImage(halfReference, halfReference, Width() / 2, Height() / 2);
    Mirror(image);
  }

  // Widened before subtracting, so stamps 5 and 9 give 4 rather than an unsigned wrap.
  int64_t StampDistance(uint32_t a, uint32_t b) { return std::llabs(int64_t{a} - int64_t{b}); }

  // Velocity from a displacement over dt stamp units; frames with equal stamps
  // carry no time, so the velocity is kept.
  void SetVelocity(int32_t& v, int32_t displacement, int64_t dt) {
    if (dt != 0) v = static_cast<int32_t>(int64_t{displacement} * 65536 / dt);
  }

  // Moving 3 pixels in 20 units is a velocity of 9830; 40 units later that adds 5 pixels after
  // truncation, so with last = 3 the prediction is 8.
  int32_t Predict(int32_t velocity, int64_t dt, int32_t last) {
    return static_cast<int32_t>(int64_t{velocity} * dt / 65536) + last;
  }

  // The limit is base - span at full overlap and base when an eighth of the area overlaps. For an
  // unpredicted match in a 100 x 80 frame, no displacement needs 20000 and (0, 40) needs 30000 -
  // 3000 x 10000 / 7000 = 25715.
  bool Accepted(int32_t score, int32_t dx, int32_t dy, const SAcceptance& limit) {
    const int64_t f = int64_t{Width()} * Height();
    const int64_t o = (int64_t{Width()} - std::abs(dx)) * (int64_t{Height()} - std::abs(dy));
    return score >= limit.base - (o - f / 8) * limit.span / (f - f / 8);
  }

  // Takes the three best offsets of the half-resolution window as one hypothesis per branch. A
  // branch whose peak is missing or refused stays inactive but keeps its link to the run's first
  // frame.
  void MatchNoPrediction(int32_t image, uint32_t stamp) {
    correlator.Init(Width() / 16 * 8, Height() / 2);
    correlator.AllScores(halfReference, halfCurrent, scores);
    struct SPeak {
      bool accepted;
      int32_t dx, dy, score;
    } peaks[kBranches];
    for (SPeak& peak : peaks) {
      peak.accepted = false;
      int32_t pick = kNone;
      for (int32_t i = 0; i < kUnpredictedOffsets.count; ++i) {
        const int32_t at = kUnpredictedOffsets.at[i];
        if (scores[at] > 0 && (pick == kNone || scores[at] > scores[pick])) pick = at;
      }
      if (pick == kNone) continue;
      peak.score = scores[pick];
      // Indices are turned back into offsets around 24 and doubled to full-resolution pixels: 4
      // pixels at half size become 8.
      peak.dx = 2 * (pick % kFullWindow - 24);
      peak.dy = 2 * (pick / kFullWindow - 24);
      peak.accepted = Accepted(peak.score, peak.dx, peak.dy, kUnpredictedAcceptance);
      // Clear the peak's 3 x 3 neighbourhood so that the next branch takes another one.
      for (int32_t ry = -1; ry <= 1; ++ry) {
        for (int32_t rx = -1; rx <= 1; ++rx) {
          const int32_t at = pick + ry * kFullWindow + rx;
          if (at >= 0 && at < kFullWindow * kFullWindow) scores[at] = 0;
        }
      }
    }
    // Half resolution finds even offsets only. The offset found is settled at
    // full resolution among its neighbours, since a run's first key-frame link
    // carries its error into every later position of the run. Every branch
    // still refers to the run's first frame here, and the new frame stays in
    // natural order until all of them have been settled.
    correlator.Init(Width(), Height());
    bool links = false;
    for (int32_t i = 0; i < kBranches; ++i) {
      SBranch& b = match.branch[i];
      SPeak& peak = peaks[i];
      if (!peak.accepted) {
        b.score = 0;
        continue;
      }
      correlator.Correlate(images[edges[b.newest].image].pixels.get(), images[image].pixels.get(), peak.dx - 1, peak.dx + 1,
                peak.dy - 1, peak.dy + 1, &peak.dx, &peak.dy);
      const int64_t dt = StampDistance(stamp, b.lastStamp);
      SetVelocity(b.vx, peak.dx, dt);
      SetVelocity(b.vy, peak.dy, dt);
      b.score = peak.score;
      b.lastDx = peak.dx;
      b.lastDy = peak.dy;
      links = links || peak.dx * peak.dx + peak.dy * peak.dy > kKeyFrameDistance2;
      b.lastStamp = stamp;
      b.active = true;
      ++match.activeCount;
    }
    // Mirrored once however many branches link to it, since a second pass would undo the first.
    if (links) Mirror(image);
    for (SBranch& b : match.branch) {
      if (!b.active || b.lastDx * b.lastDx + b.lastDy * b.lastDy <= kKeyFrameDistance2) continue;
      b.newest = Connect(b.newest, image, b.lastDx, b.lastDy);
      // Displacements now count from the new key frame, which is this frame itself.
      b.lastDx = b.lastDy = 0;
    }
  }

  // The further the predicted move, the wider the search: a prediction of 12 searches 6 pixels to
  // both sides, one of 25 uses far.
  int32_t SearchHalfWidth(int32_t p, int32_t far) {
    p = std::abs(p);
    return p <= 4 ? 3 : p <= 9 ? 4 : p <= 19 ? 6 : far;
  }

  void Match(int32_t image, uint32_t stamp) {
    const int32_t w = static_cast<int32_t>(Width()), h = static_cast<int32_t>(Height());
    correlator.Init(Width(), Height());
    struct SLink {
      int32_t branch, dx, dy, score;
    } links[kBranches];
    int32_t linkCount = 0;
    for (int32_t i = 0; i < kBranches; ++i) {
      SBranch& b = match.branch[i];
      if (!b.active) continue;
      const int64_t dt = StampDistance(stamp, b.lastStamp);
      const int32_t px = Predict(b.vx, dt, b.lastDx), py = Predict(b.vy, dt, b.lastDy);
      const int32_t ex = SearchHalfWidth(px, 8), ey = SearchHalfWidth(py, 10);
      // The range stops at half a width and three quarters of a height. A prediction beyond that
      // can leave it empty: for w = 100, px = 60 gives 52 to 50, which counts as no match.
      const int32_t xmin = std::max(px - ex, -(w / 2)), xmax = std::min(px + ex, w / 2);
      const int32_t ymin = std::max(py - ey, -(3 * h / 4)), ymax = std::min(py + ey, 3 * h / 4);
      int32_t dx = 0, dy = 0, score = kNoCorrelation;
      // The frame is still in natural order here for every branch: key frames
      // are mirrored only after all branches have been searched.
      if (xmin <= xmax && ymin <= ymax) {
        score = correlator.Correlate(images[edges[b.newest].image].pixels.get(), images[image].pixels.get(), xmin, xmax, ymin,
                          ymax, &dx, &dy);
      }
      if (score != kNoCorrelation && Accepted(score, dx, dy, kPredictedAcceptance)) {
        // Both displacements refer to the same key frame, so their difference is the move since
        // the last match. It has to be taken before lastDx is overwritten.
        SetVelocity(b.vx, dx - b.lastDx, dt);
        SetVelocity(b.vy, dy - b.lastDy, dt);
        b.lastDx = dx;
        b.lastDy = dy;
        if (dx * dx + dy * dy > kKeyFrameDistance2) {
          links[linkCount++] = {i, dx, dy, score};
          b.lastDx = b.lastDy = 0;
        }
        b.lastStamp = stamp;
      } else if (dt > kBranchTimeout || std::abs(px) > w / 4 || std::abs(py) > h / 4) {
        // A failed match alone does not end a branch. lastStamp stays put, so dt and the
        // prediction grow until one of the limits is passed.
        Deactivate(b);
      }
    }
    if (linkCount > 0) Mirror(image);
    for (int32_t k = 0; k < linkCount; ++k) {
      SBranch& b = match.branch[links[k].branch];
      b.newest = Connect(b.newest, image, links[k].dx, links[k].dy);
      // A branch is rated by its weakest key-frame link, so one poor link keeps counting against
      // it.
      if (links[k].score < b.score) b.score = links[k].score;
    }
  }

  int32_t EdgeImage(int32_t e) { return e == kNone ? kNone : edges[e].image; }

  // Two active branches count as the same path when their displacement and their last two key
  // frames agree. The lower score is cleaned away, on a tie the lower index, which can bring
  // activeCount down to the 1 that lets NewImage send.
  void TryMerge() {
    if (match.activeCount < 2) return;
    for (int32_t i = 0; i < kBranches; ++i) {
      for (int32_t j = i + 1; j < kBranches; ++j) {
        SBranch& bi = match.branch[i];
        SBranch& bj = match.branch[j];
        if (!bi.active || !bj.active) continue;
        if (bi.lastDx != bj.lastDx || bi.lastDy != bj.lastDy) continue;
        if (EdgeImage(bi.newest) != EdgeImage(bj.newest)) continue;
        const int32_t si = bi.newest == kNone ? kNone : edges[bi.newest].older;
        const int32_t sj = bj.newest == kNone ? kNone : edges[bj.newest].older;
        if (EdgeImage(si) != EdgeImage(sj)) continue;
        CleanBranch(bj.score < bi.score ? j : i);
      }
    }
  }

  // An empty frame ends the run when the pen should have moved at least three quarters of the
  // shorter side since the newest key frame: for 100 x 80 that is 60, reached by (36, 48). Without
  // an active branch there is nothing to bridge the gap with.
  bool EmptyFrameEndsRun(uint32_t stamp) {
    const int32_t best = BestBranch(true);
    if (best == kNone || match.branch[best].score <= 0) return true;
    const SBranch& b = match.branch[best];
    const int64_t dt = StampDistance(stamp, b.lastStamp);
    const int64_t px = Predict(b.vx, dt, b.lastDx), py = Predict(b.vy, dt, b.lastDy);
    const int64_t l = std::min(Width(), Height()) * 3 / 4;
    return px * px + py * py >= l * l;
  }

  void ReleaseCurrent() {
    FreeMatchImage(match.current);
    match.current = kNone;
  }



  _ScanError StartScan(ScanSettings* settings) {
    InitPools();
    match = SMatchState{};
    match.settings = settings;
    return next->StartScan(settings);
  }

  _ScanError NewImage(CFramePixels frame, uint32_t stamp) {
    // Nothing can be matched in a frame without pixels (and the acceptance
    // thresholds divide by the frame area).
    if (!match.settings || Width() == 0 || Height() == 0) return kScanInternal;
    _ScanError code = kScanOk;
    // An empty frame is just noted when it comes; its effect is judged here, where the next
    // frame's stamp tells how long the gap was.
    if (match.emptyFlag) {
      if (EmptyFrameEndsRun(stamp)) {
        code = Flush(match.current);
        match.current = kNone;
        match.framesInRun = 0;
        for (SBranch& b : match.branch) b.active = false;
        match.activeCount = 0;
      }
      match.emptyFlag = false;
    }
    // Comes after the flush above, which may still deliver this frame.
    ReleaseCurrent();
    int32_t image = AllocMatchImage();
    if (image == kNone) {
      // The pool is used up, so the matcher settles on the best branch now; sending its chain and
      // cleaning the others frees records.
      const _ScanError emptied = EmptyQueue();
      if (code == kScanOk) code = emptied;
      image = AllocMatchImage();
      if (image == kNone) return kScanOutOfMemory;
    }
    images[image].pixels = std::move(frame);
    images[image].stamp = stamp;
    if (match.framesInRun == 0 || code != kScanOk) {
      PushFirstImage(image);
      ++match.framesInRun;
      return code;
    }
    ++match.framesInRun;
    if (match.activeCount > 0) {
      Match(image, stamp);
      TryMerge();
      // One active branch leaves no choice, so its key frames can go out. With none left the run
      // has ended, and this frame becomes the reference of a new one.
      if (match.activeCount <= 1) {
        code = EmptyQueue();
        if (match.activeCount == 0) PushFirstImage(image);
      }
    } else {
      Matcher_Downsample(images[image].pixels.get(), Width(), Height(), halfCurrent);
      MatchNoPrediction(image, stamp);
      if (match.activeCount == 0) {
        code = EmptyQueue();
        PushFirstImage(image);
      }
    }
    // A key frame belongs to its edges; another frame is remembered here so that it can be
    // released or flushed later.
    match.current = images[image].refs > 0 ? kNone : image;
    return code;
  }

  _ScanError EmptyImage() {
    match.emptyFlag = true;
    return next->EmptyImage();
  }

  _ScanError EndScan(OcrImage* image) {
    _ScanError code = kScanOk;
    if (match.settings && Width() != 0 && Height() != 0) code = Flush(match.current);
    match.current = kNone;
    if (match.emptyFlag) {
      // Repeated after the flush, so that the next stage sees the empty frame behind the frames
      // just delivered.
      const _ScanError empty = next->EmptyImage();
      if (code == kScanOk) code = empty;
      match.emptyFlag = false;
    }
    // The later stages end in every case so that they release their buffers.
    const _ScanError ended = next->EndScan(image);
    for (int32_t i = 0; i < kBranches; ++i) CleanBranch(i);
    InitPools();
    return code != kScanOk ? code : ended;
  }
};


// Reverses the eight 4-bit pixels inside each word, 0x12345678 to 0x87654321, and leaves the order
// of the words alone. Source and destination may be the same buffer.
void Matcher_MirrorImage(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t rows) {
  const size_t words = size_t{width / 8} * rows;
  for (size_t i = 0; i < words; ++i) {
    uint32_t v = source[i];
    v = ((v >> 4) & 0x0F0F0F0F) | ((v & 0x0F0F0F0F) << 4);
    v = ((v >> 8) & 0x00FF00FF) | ((v & 0x00FF00FF) << 8);
    destination[i] = (v >> 16) | (v << 16);
  }
}

// Keeps the even pixels of the even rows without averaging. evenNibbles packs the four even
// nibbles of a word into 16 bits, 0x87654321 to 0x7531, so two source words fill one output word.
void Matcher_Downsample(const uint32_t* frame, uint32_t width, uint32_t rows, uint32_t* destination) {
  const uint32_t wordsPerRow = width / 8, outWords = width / 16;
  auto evenNibbles = [](uint32_t w) {
    w &= 0x0F0F0F0F;
    w = (w | (w >> 4)) & 0x00FF00FF;
    return (w | (w >> 8)) & 0x0000FFFF;
  };
  for (uint32_t r = 0; r < rows / 2; ++r) {
    const uint32_t* src = frame + size_t{2 * r} * wordsPerRow;
    uint32_t* dst = destination + size_t{r} * outWords;
    for (uint32_t j = 0; j < outWords; ++j) dst[j] = evenNibbles(src[2 * j]) | (evenNibbles(src[2 * j + 1]) << 16);
  }
}

CMatcherStage::CMatcherStage(CDirFilterStage* next) : st_(std::make_unique<SState>()) { st_->next = next; }

CMatcherStage::~CMatcherStage() = default;

// The observer is called just before a frame moves downstream; passing null turns it off.
void CMatcherStage::SetHandOverObserver(MatcherHandOverObserver observer, void* context) {
  st_->observer = observer;
  st_->observerContext = context;
}

_ScanError CMatcherStage::StartScan(ScanSettings* settings) { return st_->StartScan(settings); }
_ScanError CMatcherStage::NewImage(CFramePixels frame, uint32_t stamp) { return st_->NewImage(std::move(frame), stamp); }
_ScanError CMatcherStage::EmptyImage() { return st_->EmptyImage(); }
_ScanError CMatcherStage::EndScan(OcrImage* image) { return st_->EndScan(image); }
