#pragma once

// Training characters as the pen delivers them: rows of characters set far
// apart are printed, passed over by the simulated pen, run through the
// capture library, and each character is cut out of the delivered line.
// The delivered lines are also measured against the print, so that the
// renderer's degradations can be set to what the pen does to strokes.

#include "tools/alpharec_train/trainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace alpharec_train {

struct SPenVariant {
  int32_t pixelSize = 40;   // em size of the print, page pixels at 400 dpi
  double blur = 0;          // of the print, before thresholding
  double threshold = 0.5;
  double speed = 16;        // page pixels of travel a frame
  double speedWave = 0;     // relative amplitude of the hand's slow speed wave
  double jitter = 0;        // pixels of spread of each frame's position
  double skew = 0;          // degrees, either way in turn
  bool neighbours = false;  // lines of print above and below in the sensor's window
};

// What the pen did to the print, summed over the delivered lines.
struct SPenStats {
  int32_t lines = 0;      // passes made
  int32_t delivered = 0;  // passes that delivered a line image
  int32_t aligned = 0;    // delivered lines whose characters could be told apart one by one
  int32_t characters = 0; // characters cut out of aligned lines
  // Ink pixels and horizontal ink runs of the aligned lines' characters, in
  // the print and delivered: ink over runs is the mean stroke width across.
  int64_t printInk = 0, printRuns = 0;
  int64_t penInk = 0, penRuns = 0;
  // Connected pieces (8-connected) of the characters, in the print and delivered.
  int64_t printPieces = 0, penPieces = 0;

  void Add(const SPenStats& other);
};

// Renders the classes the font has, a dozen to a line, once per variant,
// through the pen simulation and the capture library. A line whose
// characters cannot be told apart in the delivered image gives no samples.
bool RenderPenSamples(const std::string& fontPath, const SClassSet& classes, const std::vector<SPenVariant>& variants,
                      uint32_t seed, std::vector<SSample>* out, SPenStats* stats, std::string* error);

}  // namespace alpharec_train
