#include "pen/linecapture/capture_fixture.h"
#include "pen/linecapture/usb_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace capture_test {
namespace {

struct SPassResult {
  std::vector<penstream::SFrameTruth> truth;
  std::vector<SHandOver> handOvers;
  std::vector<_ScanError> imageCodes;
  _ScanError parsed = kScanOk;
};

SPassResult RunPass(const linerender::SLineImage& page, const penstream::SPassOptions& pass) {
  SPassResult result;
  penstream::CPenStreamWriter writer;
  std::string error;
  EXPECT_TRUE(penstream::WritePass(page, pass, &writer, &result.truth, nullptr, &error)) << error;
  CCaptureRecorder recorder;
  result.parsed = recorder.Parse(writer.Bytes());
  result.handOvers = recorder.handOvers;
  result.imageCodes = recorder.imageCodes;
  return result;
}

// Largest distance between a handed-over position and the true motion, both
// taken relative to the first frame handed over.
double WorstError(const SPassResult& r) {
  std::map<uint32_t, penstream::SFrameTruth> byStamp;
  for (const auto& t : r.truth) byStamp[t.stamp] = t;
  const SHandOver& first = r.handOvers.front();
  const penstream::SFrameTruth& t0 = byStamp.at(first.stamp);
  double worst = 0;
  for (const SHandOver& h : r.handOvers) {
    const penstream::SFrameTruth& t = byStamp.at(h.stamp);
    worst = std::max({worst, std::fabs(h.x - first.x - (t.sensorX - t0.sensorX)),
                      std::fabs(h.y - first.y - (t.sensorY - t0.sensorY))});
  }
  return worst;
}

TEST(Matcher, KeyFramePositionsFollowTheTrueMotion) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over lazy dogs");
  // Frames sample whole page pixels, so each frame's position is off its
  // true one by up to half a pixel, and by up to one pixel relative to the
  // first frame handed over.
  struct SCase {
    const char* name;
    uint32_t width, height;
    double speed, speedWave, jitter, skew;
    bool rightToLeft;
    uint32_t raster, stampJitter;
    double tolerance;
  } cases[] = {
      {"steady", 128, 64, 16, 0, 0, 0, false, 0, 0, 1.0},
      {"fast", 128, 64, 30, 0, 0, 0, false, 0, 0, 1.0},
      {"fractional speed", 128, 64, 13.7, 0, 0, 0, false, 0, 0, 1.0},
      {"backwards", 128, 64, 13.7, 0, 0, 0, true, 0, 0, 1.0},
      {"tall sensor", 144, 96, 21.3, 0, 0, 0, false, 0, 0, 1.0},
      {"tall sensor backwards", 144, 96, 9.5, 0, 0, 0, true, 0, 0, 1.0},
      {"uneven speed", 128, 64, 15, 0.3, 0, 0, false, 0, 0, 1.0},
      {"uneven stamps", 128, 64, 15, 0, 0, 0, false, 0, 3000, 1.0},
      // Stamps that stray by a fifth of a step from a motion that itself
      // speeds up and slows down: once the predicted search window misses
      // the true offset, and its edge still scores well enough to be taken.
      {"uneven speed and stamps", 128, 64, 15, 0.3, 0, 0, false, 0, 3000, 1.5},
      {"jitter", 128, 64, 15, 0, 0.7, 0, false, 0, 0, 1.0},
      {"skew", 128, 64, 15, 0, 0, 4, false, 0, 0, 1.0},
      {"raster screen", 128, 64, 15, 0, 0, 0, false, 3, 0, 1.0},
  };
  for (const SCase& c : cases) {
    linerender::SLineImage sheet = page;
    penstream::AddRasterScreen(&sheet, c.raster);
    penstream::SPassOptions pass;
    pass.frameWidth = c.width;
    pass.frameHeight = c.height;
    pass.speed = c.speed;
    pass.speedJitter = c.speedWave;
    pass.jitter = c.jitter;
    pass.skew = c.skew;
    pass.rightToLeft = c.rightToLeft;
    pass.stampJitter = c.stampJitter;
    const SPassResult r = RunPass(sheet, pass);
    EXPECT_EQ(r.parsed, kScanOk) << c.name;
    ASSERT_GT(r.handOvers.size(), r.truth.size() / 3) << c.name;
    EXPECT_LE(WorstError(r), c.tolerance) << c.name;
    // Positions advance along the sensor's y axis only, one way.
    for (size_t i = 1; i < r.handOvers.size(); ++i) {
      const int32_t step = r.handOvers[i].y - r.handOvers[i - 1].y;
      EXPECT_EQ(step > 0, r.handOvers[1].y > r.handOvers[0].y) << c.name << " at " << i;
    }
  }
}

TEST(Matcher, OnlyDisplacementsBeyondTheKeyFrameDistanceMakeKeyFrames) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over lazy dogs");
  penstream::SPassOptions pass;
  pass.speed = 12;  // 144: not a key frame on its own; two steps are
  const SPassResult slow = RunPass(page, pass);
  pass.speed = 13;  // 169: every frame is one
  const SPassResult quick = RunPass(page, pass);
  EXPECT_EQ(quick.handOvers.size(), quick.truth.size());
  EXPECT_NEAR(static_cast<double>(slow.handOvers.size()), slow.truth.size() / 2.0, 2.0);
  EXPECT_LE(WorstError(slow), 1.0);
}

TEST(Matcher, FramesWithoutMotionHandNothingOn) {
  const linerender::SLineImage page = RenderPage(U"standing still");
  penstream::SPassOptions pass;
  pass.speed = 0.1;
  pass.endX = pass.frameHeight / 2 + 2.0;  // about twenty frames on one spot
  const SPassResult r = RunPass(page, pass);
  EXPECT_TRUE(r.handOvers.empty());
  ASSERT_EQ(r.imageCodes.size(), 1u);
  EXPECT_EQ(r.imageCodes[0], kScanNothingCaptured);
}

TEST(Matcher, EqualStampsDoNotStopTracking) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over lazy dogs");
  penstream::SPassOptions pass;
  pass.stampStep = 0;  // every frame carries the same stamp
  const SPassResult r = RunPass(page, pass);
  EXPECT_EQ(r.parsed, kScanOk);
  ASSERT_FALSE(r.handOvers.empty());
  EXPECT_EQ(r.imageCodes, std::vector<_ScanError>{kScanOk});
}

}  // namespace
}  // namespace capture_test

namespace capture_test {
namespace {

// The start of the line repeats one 24-pixel stretch of it, so the first
// frames fit the motion at several offsets: the search starts a branch on
// each, the true one among them but not first, and the branches link the
// same frames until the line stops repeating. Every branch must correlate
// the frame in its natural order, also after an earlier branch has taken it
// as a key frame; the true branch then survives and every frame is placed.
TEST(Matcher, BranchesLinkingTheSameFrameEachSeeItUnmirrored) {
  const linerender::SLineImage text = RenderPage(U"Quick brown foxes jump over lazy dogs");
  constexpr int32_t kPeriod = 24, kRepeated = 240, kFrom = 300;
  linerender::SLineImage page = text;
  for (int32_t x = 0; x < kRepeated; ++x)
    for (int32_t y = 0; y < page.height; ++y) page.SetInk(x, y, text.IsInk(kFrom + x % kPeriod, y));
  for (const double speed : {14.0, 16.0, 18.0}) {
    penstream::SPassOptions pass;
    pass.speed = speed;
    const SPassResult r = RunPass(page, pass);
    EXPECT_EQ(r.parsed, kScanOk) << speed;
    ASSERT_EQ(r.handOvers.size(), r.truth.size()) << speed;
    EXPECT_LE(WorstError(r), 1.0) << speed;
  }
}

}  // namespace
}  // namespace capture_test
