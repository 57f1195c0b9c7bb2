/*
 * Simulates a pen drawn across a page picture and writes the pass as a stream of sensor frames.
 * WritePass checks the options, lays a straight path over the page, and at each step samples the
 * ink under the sensor, run-length encodes it and hands it to the writer. Its random draws come
 * from one seeded generator, so the same page and options repeat the same pass. Two helpers add
 * dot patterns to a page and are meant to run before sampling, as they change the picture itself.
 */
#include "testsupport/penstream/pen_pass.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace penstream {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unit vectors on the page, at right angles to each other, for one step along a frame row and one
// step to the next row.
struct SAxes {
  double ax, ay;  // page direction of frame x
  double bx, by;  // page direction of frame y
};

// Page axes run right and up (rows bottom-up).
SAxes SensorAxes(const SPassOptions& o) {
  // Skew and twist add up for the sensor's orientation, while the path in WritePass follows the
  // skew alone.
  const double t = (o.skew + o.twist) * kPi / 180.0, c = std::cos(t), s = std::sin(t);
  auto turn = [&](double x, double y, double* rx, double* ry) {
    *rx = x * c - y * s;
    *ry = x * s + y * c;
  };
  SAxes axes;
  // With no angle, a frame 96 rows high has its x running down the page and its y to the right;
  // other heights have x running up and y to the left.
  if (o.frameHeight == 96) {
    turn(0, -1, &axes.ax, &axes.ay);
    turn(1, 0, &axes.bx, &axes.by);
  } else {
    turn(0, 1, &axes.ax, &axes.ay);
    turn(-1, 0, &axes.bx, &axes.by);
  }
  return axes;
}

}  // namespace

// Ranges are written as a negated "inside" test so that NaN, which fails every comparison, is
// refused too. The error pointer may be null.
bool CheckPassOptions(const SPassOptions& o, std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  if (o.frameWidth == 0 || o.frameHeight == 0 || o.frameWidth > 4096 || o.frameHeight > 4096) {
    return fail("frame size must be 1 to 4096 on each side");
  }
  if (!(o.speed > 0 && o.speed < 1000)) return fail("speed must be above 0 and below 1000 pixels a frame");
  if (!(o.speedJitter >= 0 && o.speedJitter < 1)) return fail("speed jitter must be 0 to below 1");
  if (!(o.jitter >= 0 && o.jitter < 100)) return fail("jitter must be 0 to below 100 pixels");
  if (!(std::fabs(o.skew) <= 45)) return fail("skew must be -45 to 45 degrees");
  if (!(std::fabs(o.twist) <= 45)) return fail("twist must be -45 to 45 degrees");
  // Keeps stamps rising: step 5 with jitter 4 advances by 1 to 9, never by 0.
  if (o.stampJitter >= o.stampStep && o.stampStep != 0) return fail("stamp jitter must be below the stamp step");
  return true;
}

std::vector<uint8_t> SampleFrame(const linerender::SLineImage& page, const SPassOptions& o, double cx, double cy) {
  const SAxes axes = SensorAxes(o);
  std::vector<uint8_t> frame(size_t{o.frameWidth} * o.frameHeight);
  // Whole-pixel half sizes: a sensor centred on a pixel samples whole pixels.
  const double hx = o.frameWidth / 2, hy = o.frameHeight / 2;
  for (uint32_t y = 0; y < o.frameHeight; ++y) {
    for (uint32_t x = 0; x < o.frameWidth; ++x) {
      // Offsets from the frame's middle are carried along the two axes, then rounded to the
      // nearest page pixel. For a 96-row frame at no angle, row 58 lies 10 past the middle row 48
      // and samples 10 pixels right of cx.
      const double px = cx + (x - hx) * axes.ax + (y - hy) * axes.bx;
      const double py = cy + (x - hx) * axes.ay + (y - hy) * axes.by;
      frame[size_t{y} * o.frameWidth + x] =
          page.IsInk(static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(py))) ? 1 : 0;
    }
  }
  return frame;
}

// Single ink pixels on a square grid from the bottom left corner: period 4 inks columns 0, 4, 8 of
// rows 0, 4, 8. Existing ink stays.
void AddRasterScreen(linerender::SLineImage* page, uint32_t period) {
  if (period == 0) return;
  for (int32_t y = 0; y < page->height; y += static_cast<int32_t>(period))
    for (int32_t x = 0; x < page->width; x += static_cast<int32_t>(period)) page->SetInk(x, y, true);
}

void AddHalftone(linerender::SLineImage* page, double period, double angle,
                 const std::function<double(double x, double y)>& tone) {
  if (!(period > 0)) return;
  const double t = angle * kPi / 180.0, c = std::cos(t), s = std::sin(t);
  for (int32_t y = 0; y < page->height; ++y) {
    for (int32_t x = 0; x < page->width; ++x) {
      // Cell coordinates of the pixel's centre, and its offsets from the
      // cell's centre (dots) and from the nearest cell corner (holes).
      const double u = (x * c + y * s) / period, v = (-x * s + y * c) / period;
      const double fu = u - std::floor(u) - 0.5, fv = v - std::floor(v) - 0.5;
      const double gu = 0.5 - std::fabs(fu), gv = 0.5 - std::fabs(fv);
      const double uc = std::floor(u) + 0.5, vc = std::floor(v) + 0.5;
      // The tone is asked for once per cell position, at the cell's centre turned back to page
      // coordinates, so all pixels of a cell share one level and its dot stays round.
      const double level = std::clamp(tone((uc * c - vc * s) * period, (uc * s + vc * c) * period), 0.0, 1.0);
      // The inked share of a cell equals the level. At 0.25 the dot's squared radius is 0.25 / pi,
      // about 0.28 cells across the radius, and its area is 0.25. Above 0.5 a growing dot would
      // soon cross the cell's sides, so white holes around the corners shrink instead.
      const bool ink = level <= 0.5 ? fu * fu + fv * fv <= level / kPi : gu * gu + gv * gv > (1 - level) / kPi;
      if (ink) page->SetInk(x, y, true);
    }
  }
}

bool WritePass(const linerender::SLineImage& page, const SPassOptions& o, CPenStreamWriter* writer,
               std::vector<SFrameTruth>* truth, uint32_t* longPayloads, std::string* error) {
  if (!CheckPassOptions(o, error)) return false;
  const SAxes axes = SensorAxes(o);
  const double t = o.skew * kPi / 180.0;
  const double half = o.frameHeight / 2;
  // A negative start or end means the default, half a frame height in from the page's edge: a page
  // 1000 wide with 96 rows gives 48 to 951.
  double from = o.startX >= 0 ? o.startX : half;
  double to = o.endX >= 0 ? o.endX : page.width - 1 - half;
  if (o.rightToLeft) std::swap(from, to);
  const double length = std::fabs(to - from);
  // Taken from the two ends, so a start beyond the end also moves left without rightToLeft.
  const double sign = to >= from ? 1.0 : -1.0;
  const double dirX = sign * std::cos(t), dirY = sign * std::sin(t);
  const double row = o.row >= 0 ? o.row : (page.height - 1) / 2;

  std::mt19937 random(o.seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The order of draws is part of what a seed reproduces: the phase first, then for each frame the
  // jitter across, the jitter along and the stamp noise.
  const double phase = 2 * kPi * unit(random);
  std::uniform_int_distribution<int64_t> stampNoise(-static_cast<int64_t>(o.stampJitter),
                                                    static_cast<int64_t>(o.stampJitter));
  if (o.buttons) writer->Button(1);
  writer->Start();
  if (o.debug) writer->Debug("penstream", 2, {0x34, 0x12});
  for (uint32_t i = 0; i < o.emptyBefore; ++i) writer->EmptyFrame();

  double travelled = 0;
  uint32_t stamp = o.firstStamp;
  uint32_t index = 0;
  // Inclusive, so even a path of length 0 gives one frame. Length 100 at a steady 50 gives frames
  // at 0, 50 and 100.
  while (travelled <= length) {
    // The sensor centre moves along the path; jitter moves it off it.
    const double across = o.jitter > 0 ? o.jitter * normal(random) : 0.0;
    const double along = o.jitter > 0 ? o.jitter * normal(random) : 0.0;
    const double cx = from + (travelled + along) * dirX - across * dirY;
    const double cy = row + (travelled + along) * dirY + across * dirX;
    bool startsWhite = true;
    const std::vector<uint8_t> payload = EncodeFrameRle(SampleFrame(page, o, cx, cy), &startsWhite);
    if (payload.size() > 0xFFFF) {
      if (error) *error = "a frame's run-length code does not fit its 16-bit size";
      return false;
    }
    // Such a frame is still written, only counted. The count is added to, so the caller sets its
    // starting value.
    if (payload.size() > kDecodedPayloadLimit && longPayloads) ++*longPayloads;
    writer->Frame(stamp, static_cast<uint16_t>(o.frameWidth), static_cast<uint16_t>(o.frameHeight),
                  startsWhite ? 1 : 0, payload);
    if (truth) {
      // The last two values are the centre projected on the frame's axes; their differences
      // between frames are the movement in frame x and y.
      truth->push_back({stamp, cx, cy, cx * axes.ax + cy * axes.ay, cx * axes.bx + cy * axes.by});
    }
    if (o.coordEvery != 0 && index % o.coordEvery == 0) {
      const uint32_t values[6] = {index, static_cast<uint32_t>(std::lround(cx)),
                                  static_cast<uint32_t>(std::lround(cy)), stamp, 0, 0};
      writer->Coord(values);
    }
    ++index;
    // A hand speeds up and slows down smoothly: one wave every 25 frames.
    const double step = o.speed * std::max(0.05, 1.0 + o.speedJitter * std::sin(phase + 2 * kPi * index / 25.0));
    travelled += step;
    // A negative noise wraps as unsigned, and the sum wraps back: step 10 with noise -3 adds 7.
    stamp += o.stampStep + static_cast<uint32_t>(o.stampJitter ? stampNoise(random) : 0);
  }
  for (uint32_t i = 0; i < o.emptyAfter; ++i) writer->EmptyFrame();
  writer->Stop();
  if (o.buttons) writer->Button(0);
  constexpr uint8_t kFunctionButton = 2;  // bit 1 of the button state
  for (uint32_t i = 0; i < o.functionPresses; ++i) {
    writer->Button(kFunctionButton);
    writer->Button(0);
  }
  return true;
}

}  // namespace penstream
