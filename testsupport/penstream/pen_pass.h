#pragma once

// Slides the pen's sensor window along a path over a page image and writes
// the pass as the pen would send it.
//
// Sensor geometry: a frame is width pixels across the text line by height
// rows along the motion; frame pixel (x, y) is pixel x of row y. With
// 96-row frames (the 500 dpi sensor) x runs down the page and y runs in the
// reading direction; with any other height the sensor is mounted the other
// way round: x runs up the page and y against the reading direction. A pass
// whose frames move towards higher y is a forward pass.

#include "testsupport/linerender/line_image.h"
#include "testsupport/penstream/pen_stream_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace penstream {

struct SPassOptions {
  uint32_t frameWidth = 128;   // pixels across the line, a multiple of 16
  uint32_t frameHeight = 64;   // rows along the motion
  double speed = 16;           // pixels of travel per frame
  double speedJitter = 0;      // relative amplitude of a slow wave of the speed (period 25 frames)
  double jitter = 0;           // spread of the position (pixels) across and along the path
  double skew = 0;             // degrees between the path (and sensor) and the text line, counter-clockwise
  double twist = 0;            // degrees the sensor is turned against the path (the usual hand error)
  bool rightToLeft = false;    // pass direction over the page
  double row = -1;             // page row (bottom-up) of the path's centre; -1: the middle
  double startX = -1;          // page column where the sensor centre starts; -1: the sensor's half length in
  double endX = -1;            // where it stops; -1: the sensor's half length from the far end
  uint32_t firstStamp = 1000;
  uint32_t stampStep = 15000;  // about 67 frames a second in microseconds
  uint32_t stampJitter = 0;    // spread of the step
  uint32_t rasterPeriod = 0;   // dots of a printed raster screen every that many pixels on paper (0: none)
  uint32_t emptyBefore = 0;    // empty frames before the first frame
  uint32_t emptyAfter = 0;     // and after the last
  bool buttons = false;        // trigger pressed before the start, released after the stop
  uint32_t functionPresses = 0;  // presses (and releases) of the function button after the pass
  uint32_t coordEvery = 0;     // a coordinate message every that many frames (0: none)
  bool debug = false;          // a debug record after the start
  uint32_t seed = 1;
};

// Where each frame really was: the sensor centre on the page, and its
// position in sensor axes (x across, y along), which is what the frame
// matcher's absolute positions measure up to a constant.
struct SFrameTruth {
  uint32_t stamp = 0;
  double pageX = 0;
  double pageY = 0;
  double sensorX = 0;
  double sensorY = 0;
};

bool CheckPassOptions(const SPassOptions& options, std::string* error);

// One frame of the sensor centred at (cx, cy) on the page: width x height
// values, row after row, 1 black.
std::vector<uint8_t> SampleFrame(const linerender::SLineImage& page, const SPassOptions& options, double cx,
                                 double cy);

// Payload bytes the pen's decoder reads of a frame at most.
inline constexpr size_t kDecodedPayloadLimit = 1028;

// Appends one pass (start .. stop) to the writer. longPayloads (optional)
// counts frames whose code is longer than the decoder reads.
bool WritePass(const linerender::SLineImage& page, const SPassOptions& options, CPenStreamWriter* writer,
               std::vector<SFrameTruth>* truth, uint32_t* longPayloads, std::string* error);

// Puts the dots of a raster screen on the paper of a page.
void AddRasterScreen(linerender::SLineImage* page, uint32_t period);

// Prints a halftone over the page as a press does: round dots on a square
// grid of the given period (pixels) turned by angle degrees, each dot as
// large as the tone (0 paper .. 1 ink) at its place asks; above half tone
// the paper left between the dots shrinks to round holes.
void AddHalftone(linerender::SLineImage* page, double period, double angle,
                 const std::function<double(double x, double y)>& tone);

}  // namespace penstream
