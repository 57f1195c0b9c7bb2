/*
 * Checks the stitcher, the direction filter in front of it and a whole parsed pass against pages
 * whose pixels are known. StitchTest puts a recording stage in the estimator's place, so the
 * totals of each batch and the decoded strip land in one SSeen that the tests read after EndScan.
 * DirFilterTest sends frames through the filter into the same stitcher and tells from the recorded
 * totals which of them went out. The record is not cleared when a pass starts, so a test that runs
 * several passes must replace it before each.
 */
#include "pen/linecapture/capture_fixture.h"
#include "pen/linecapture/direction_filter.h"
#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/rle_fragment.h"
#include "pen/linecapture/stitch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 16;

struct SSeen {
  std::vector<int32_t> batchAlong;  // stitch totals handed with each batch
  std::vector<int32_t> batchAcross;
  SGrayStrip strip;
  bool ended = false;
};

// Records what the stitcher hands on.
class CSeenStage : public IEstimatorStage {
 public:
  explicit CSeenStage(SSeen* seen) : seen_(seen) {}
  _ScanError StartScan(ScanSettings*, uint32_t) override { return kScanOk; }
  // The stitcher hands over its totals before adding the new frame's step, and once more at the
  // end. So n stitched frames give n entries, and entry i is the position of frame i relative to
  // the first.
  _ScanError NewRleFragment(const CFragmentBlock&, uint32_t, int32_t across, int32_t along) override {
    seen_->batchAcross.push_back(across);
    seen_->batchAlong.push_back(along);
    return kScanOk;
  }
  _ScanError EmptyImage() override { return kScanOk; }
  _ScanError EndScan(OcrImage*, std::unique_ptr<CFragmentBlock> block, uint32_t, uint32_t, int32_t,
                     int32_t) override {
    seen_->ended = true;
    // The block is owned here and freed on return, so it is decoded at once. A damaged list comes
    // back to the test as the result of EndScan.
    return DecodeStrip(*block, &seen_->strip) ? kScanOk : kScanInternal;
  }

 private:
  SSeen* seen_;
};

class StitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stitcher selects its estimator in StartScan, so the override has to be in place before a
    // pass starts.
    estimators_.SetOverride(&seenStage_);
    settings_.frameWidth = kSide;
    settings_.frameHeight = kSide;
  }

  // A frame (mirrored nibble order, as the matcher hands them on) cut from
  // a page of random ink whose pixel (across, along) is Page(across, along).
  static CFramePixels Cut(int32_t x, int32_t y, uint32_t seed = 5) {
    // Black pixels are only ORed in below, which relies on the new frame being all zero.
    CFramePixels frame = AllocateFramePixels(kSide / 8 * kSide);
    for (uint32_t r = 0; r < kSide; ++r)
      for (uint32_t c = 0; c < kSide; ++c)
        if (Page(x + static_cast<int32_t>(c), y + static_cast<int32_t>(r), seed))
          frame[r * (kSide / 8) + c / 8] |= 1u << (4 * (7 - c % 8));
    return frame;
  }
  // The value depends on position and seed alone, so overlapping frames agree on every pixel they
  // share. About one pixel in three is black.
  static bool Page(int32_t across, int32_t along, uint32_t seed) {
    return (std::minstd_rand(static_cast<uint32_t>(across * 7919 + along * 104729) + seed)() % 3) == 0;
  }

  // Positions (along) of the frames the stitcher received, relative to the first.
  std::vector<int32_t> Stitched() const { return seen_.batchAlong; }

  // The order of these members matters: each object that points to another is declared after it,
  // and so is destroyed before it.
  SSeen seen_;
  ScanSettings settings_;
  CSeenStage seenStage_{&seen_};
  CEstimatorChoice estimators_;
  CStitchStage stitch_{&estimators_};
  CDirFilterStage dirFilter_{&stitch_};
};

TEST_F(StitchTest, TwoFramesReproduceThePageWhateverTheDisplacement) {
  // All four sign combinations, a move along one axis only, a jump past the frame's side with no
  // overlap, and a step of exactly one side, where the frames meet at a corner.
  const int32_t displacements[][2] = {{3, 5}, {-3, 5}, {3, -5}, {-3, -5}, {0, 9}, {40, -40}, {-16, 16}};
  for (const auto& d : displacements) {
    seen_ = SSeen{};
    ASSERT_EQ(stitch_.StartScan(&settings_, 1), kScanOk);
    ASSERT_EQ(stitch_.NewImage(Cut(100, 200), 100, 200), kScanOk);
    ASSERT_EQ(stitch_.NewImage(Cut(100 + d[0], 200 + d[1]), 100 + d[0], 200 + d[1]), kScanOk);
    ASSERT_EQ(stitch_.EndScan(nullptr), kScanOk);
    ASSERT_TRUE(seen_.ended);
    const SGrayStrip& s = seen_.strip;
    // Strip coordinates start at the first frame.
    for (int32_t along = -50; along < 70; ++along) {
      for (int32_t across = -50; across < 70; ++across) {
        const bool inFirst = along >= 0 && along < 16 && across >= 0 && across < 16;
        const bool inSecond = along >= d[1] && along < d[1] + 16 && across >= d[0] && across < d[0] + 16;
        // Pixels seen twice had the same value both times, so averaging leaves them at 0 or 15:
        // two whites are stored as 0x22, and 2 * 15 / 2 = 15.
        const uint8_t want = !(inFirst || inSecond) ? kGrayWhite : Page(100 + across, 200 + along, 5) ? 0 : 15;
        ASSERT_EQ(s.At(along, across), want) << d[0] << "," << d[1] << " at " << along << "," << across;
      }
    }
  }
}

TEST_F(StitchTest, CoverageIsAveragedAndASixteenthCoveringIsIgnored) {
  ASSERT_EQ(stitch_.StartScan(&settings_, 1), kScanOk);
  auto frame = [](bool blackAt00, bool blackAt01) {
    CFramePixels f = AllocateFramePixels(kSide / 8 * kSide);
    if (blackAt00) f[0] |= 1u << 28;  // pixel 0 of row 0 (mirrored order)
    if (blackAt01) f[0] |= 1u << 24;  // pixel 1
    return f;
  };
  // Pixel 0: black 15 times, then white twice. Pixel 1: black once, then white.
  for (int i = 0; i < 17; ++i) ASSERT_EQ(stitch_.NewImage(frame(i < 15, i == 0), 0, 0), kScanOk);
  // Pixel 0 stands at 0xF0 after 15 blacks; adding a white, 0x11, would pass 255, so the old value
  // is kept. Pixel 1 goes from 0x10 to 0x10 + 14 * 0x11 = 0xFE, which is 15 covers with 14 whites
  // and gives 14 * 15 / 15 = 14.
  ASSERT_EQ(stitch_.EndScan(nullptr), kScanOk);
  EXPECT_EQ(seen_.strip.At(0, 0), 0) << "the two late white covers are not counted";
  EXPECT_EQ(seen_.strip.At(0, 1), 14) << "14 white of the 15 counted covers";
}

TEST_F(StitchTest, BlockStopsTakingFramesBeforeItOverflows) {
  // Worst-case content (alternating pixels) and full steps: every frame writes a whole buffer.
  ASSERT_EQ(stitch_.StartScan(&settings_, 1), kScanOk);
  auto checker = [] {
    CFramePixels f = AllocateFramePixels(kSide / 8 * kSide);
    // A row is two words, so i / 2 is the row number and the pattern shifts by one pixel from row
    // to row.
    for (uint32_t i = 0; i < kSide / 8 * kSide; ++i) f[i] = (i / 2) % 2 ? 0x01010101 : 0x10101010;
    return f;
  };
  int32_t y = 0;
  // Steps of 16 leave no overlap, so each new frame pushes out all 256 pixels of the one before.
  // Frames past the limit still return kScanOk, which is why all 4000 calls must succeed.
  for (int i = 0; i < 4000; ++i, y += 16) ASSERT_EQ(stitch_.NewImage(checker(), 0, y), kScanOk) << i;
  ASSERT_EQ(stitch_.EndScan(nullptr), kScanOk);
  // At about 1.5 nibbles a pixel a frame takes some 190 bytes before headers, so the limit of
  // 299999 is passed within about 1600 frames, between the two bounds.
  EXPECT_GT(seen_.strip.alongCount, 16 * 1000);
  EXPECT_LT(seen_.strip.alongCount, 16 * 4000) << "frames past the limit are ignored";
}

// With no frame the stitcher returns before it calls the estimator's EndScan, so no strip is
// handed on.
TEST_F(StitchTest, NothingStitchedEndsWithNothingCaptured) {
  ASSERT_EQ(stitch_.StartScan(&settings_, 1), kScanOk);
  EXPECT_EQ(stitch_.EndScan(nullptr), kScanNothingCaptured);
  EXPECT_FALSE(seen_.ended);
}

class DirFilterTest : public StitchTest {
 protected:
  // Pushes frames at the given (across, along) positions and ends the pass.
  std::vector<int32_t> Run(const std::vector<std::pair<int32_t, int32_t>>& positions) {
    seen_ = SSeen{};
    EXPECT_EQ(dirFilter_.StartScan(&settings_), kScanOk);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    for (const auto& p : positions) EXPECT_EQ(dirFilter_.NewImage(Cut(p.first, p.second), p.first, p.second), kScanOk);
    EXPECT_EQ(dirFilter_.EndScan(nullptr), kScanOk);
    return Stitched();
  }
  // Along positions of the given frames relative to the first of them.
  static std::vector<int32_t> Along(const std::vector<std::pair<int32_t, int32_t>>& p, std::vector<size_t> which) {
    std::vector<int32_t> out;
    // The stitcher's totals start at 0 with the first frame it receives, so the first listed frame
    // is the origin here too.
    for (size_t i : which) out.push_back(p[i].second - p[which[0]].second);
    return out;
  }
  static std::vector<size_t> Range(size_t from, size_t to) {
    std::vector<size_t> r;
    for (size_t i = from; i < to; ++i) r.push_back(i);
    return r;
  }
  static void Steady(std::vector<std::pair<int32_t, int32_t>>* p, int n) {
    // Equal steps of 20 along and none across, so neither axis varies.
    for (int i = 0; i < n; ++i) p->push_back({0, p->empty() ? 0 : p->back().second + 20});
  }
  static void Jerky(std::vector<std::pair<int32_t, int32_t>>* p, int n) {
    // Steps along alternate between 60 and 5 while the across position flips between 30 and 0, so
    // both axes vary. The list must already hold a frame, since the first step is measured from
    // its last one.
    for (int i = 0; i < n; ++i) p->push_back({i % 2 ? 0 : 30, p->back().second + (i % 2 ? 5 : 60)});
  }
};

TEST_F(DirFilterTest, ShortAndSteadyPassesAreStitchedWhole) {
  std::vector<std::pair<int32_t, int32_t>> p;
  Steady(&p, 4);
  EXPECT_EQ(Run(p), Along(p, Range(0, 4)));
  p.clear();
  Steady(&p, 12);
  EXPECT_EQ(Run(p), Along(p, Range(0, 12)));
}

TEST_F(DirFilterTest, AJerkyStretchWaitsAndGoesOutInOrderOnceSteadyAgain) {
  std::vector<std::pair<int32_t, int32_t>> p;
  Steady(&p, 10);
  Jerky(&p, 12);
  Steady(&p, 10);
  // 10 + 12 + 10 frames: none may be lost, and a frame sent out of turn would change the list.
  EXPECT_EQ(Run(p), Along(p, Range(0, 32)));
}

TEST_F(DirFilterTest, AtTheEndOnlyFiveFramesOfAPendingJerkyTailGoOut) {
  std::vector<std::pair<int32_t, int32_t>> p;
  Steady(&p, 10);
  Jerky(&p, 15);
  // Of 25 frames the 10 steady ones and the first 5 jerky ones are expected; the last 10 are
  // dropped.
  EXPECT_EQ(Run(p), Along(p, Range(0, 15)));
}

TEST_F(DirFilterTest, JerkyFramesBeforeAnySteadyStretchAreDropped) {
  std::vector<std::pair<int32_t, int32_t>> p = {{0, 0}};
  Jerky(&p, 9);
  const size_t steadyFrom = p.size();
  for (int i = 0; i < 12; ++i) p.push_back({0, p.back().second + 20});
  const std::vector<int32_t> stitched = Run(p);
  ASSERT_FALSE(stitched.empty());
  EXPECT_LT(stitched.size(), p.size() - 4);
  // What went out is the tail of the pass, in order, ending with the last frame.
  const std::vector<int32_t> tail = Along(p, Range(p.size() - stitched.size(), p.size()));
  EXPECT_EQ(stitched, tail);
  // Ten of the 22 frames lie before the steady stretch, and at least six must have been dropped.
  EXPECT_GE(p.size() - stitched.size(), steadyFrom - 4);
}

TEST(DirectionFilterVariance, MotionAlongOneAxisIsAlwaysSteady) {
  const int32_t still[5] = {0, 0, 0, 0, 0}, even[5] = {20, 20, 20, 20, 20}, rough[5] = {0, 30, 0, 30, 0};
  EXPECT_EQ(DirectionFilter_Variance(still, rough), 0);
  EXPECT_EQ(DirectionFilter_Variance(even, even), 0);
  // Each axis gives 5 * (sum of squares) - (sum) squared: for rough 5 * 1800 - 60 * 60 = 5400. The
  // result is the product of both axes, so a constant axis makes it 0.
  EXPECT_EQ(DirectionFilter_Variance(rough, rough), (5 * 1800 - 3600) * (5 * 1800 - 3600));
}

}  // namespace

namespace capture_test {
namespace {

TEST(Stitching, StripOfASteadyPassIsThePageUnderTheSensor) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over lazy dogs");
  penstream::SPassOptions pass;  // 128 x 64: frame x runs up the page, frame y to the left
  penstream::CPenStreamWriter writer;
  std::vector<penstream::SFrameTruth> truth;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &writer, &truth, nullptr, &error)) << error;
  CCaptureRecorder r;
  ASSERT_EQ(r.Parse(writer.Bytes()), kScanOk);
  ASSERT_EQ(r.strips.size(), 1u);
  const SGrayStrip& s = r.strips[0];
  const penstream::SFrameTruth* first = nullptr;
  // Finds the true page position of the first frame handed over, matched by its stamp; frames
  // before it are not part of the strip.
  for (const auto& t : truth) first = t.stamp == r.handOvers.front().stamp ? &t : first;
  ASSERT_NE(first, nullptr);
  // The strip starts at the first frame handed over: along u is its row, across v its column.
  const int32_t cx = static_cast<int32_t>(first->pageX), cy = static_cast<int32_t>(first->pageY);
  int32_t compared = 0;
  for (int32_t u = s.alongMin; u < s.alongMin + s.alongCount; ++u) {
    for (int32_t v = s.acrossMin; v < s.acrossMin + s.acrossCount; ++v) {
      // Frame centre is row 32, column 64. Along runs against the page's x: u = 0 is cx + 32 and u
      // = 32 is cx.
      const bool ink = page.IsInk(cx - (u - 32), cy + (v - 64));
      ASSERT_EQ(s.At(u, v), ink ? 0 : kGrayWhite) << "along " << u << " across " << v;
      ++compared;
    }
  }
  // Keeps an empty or very short strip from passing: at full width this asks for more than 600
  // rows.
  EXPECT_GT(compared, 128 * 600);
}

}  // namespace
}  // namespace capture_test
