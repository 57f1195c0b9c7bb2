#pragma once

// Trains the template file of a CJK recognizer build from rendered fonts:
// renders every class, measures the shared features, fits a 64-dimension
// discriminant projection, picks each class's templates, builds the
// pre-classifier map and writes the whole file.

#include "ocr/cjkcore/cjk_template_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cjk_train {

struct SVariant {
  const char* name = "clean";
  int32_t pixelSize = 32;
  double blur = 0;
  double threshold = 0.5;
  int32_t erosion = 0;  // > 0 thins, < 0 thickens
  double breakRate = 0;
  int32_t breakWidth = 1;
  double rotation = 0;  // degrees, alternately either way
  // > 0: the character stands between two Hangul syllables that close in by
  // this fraction of the em, and is cut out halfway to their boxes.
  double touching = 0;
  // The 17 neighbours a touching render picks from (Hangul syllables when
  // null).
  const char32_t* neighbours = nullptr;
};

// One character image cut out of a render: rows top first, 1 ink.
struct SImage {
  uint16_t cls = 0;
  uint8_t variant = 0;
  int16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Renders the classes (Unicode per class; only those listed in which) that
// face faceIndex of the font draws, once per variant. present[c] is set for
// every class the font draws.
bool RenderImages(const std::string& fontPath, int32_t faceIndex, const std::vector<char32_t>& unicode,
                  const std::vector<int32_t>& which, const std::vector<SVariant>& variants, uint32_t seed,
                  std::vector<SImage>* out, std::vector<uint8_t>* present, std::string* error);

struct SSample {
  uint16_t cls = 0;
  uint8_t raw[640] = {};
};

// The raw features of an image (false when it cannot be normalised).
bool RawFeatures(const SImage& image, uint8_t* raw);

struct STrainOptions {
  double rightDistance = 1500;  // the 95th percentile of training distances to the own class's mean
  double ridge = 0.02;          // relative to the mean within-class variance
  int32_t mapIterations = 12;
  int32_t templateIterations = 8;
  uint32_t seed = 1;
};

struct STrainReport {
  double scale = 0;             // feature units per whitened unit
  int64_t worstRowSum = 0;      // largest |row| . 255 of the matrix (must stay within 32 bits)
  int32_t classesWithoutSamples = 0;
  std::vector<int32_t> emptyClasses;
  int32_t memberEntries = 0;
};

// Builds the file of the build's counts. classCode gives the code of a
// class; records are the build's extra records (counts.extraRecords of
// counts.extraRecordSize bytes).
bool Train(const std::vector<SSample>& samples, const cjkcore::STemplateCounts& counts,
           uint16_t (*classCode)(int32_t), const std::vector<uint8_t>& records, const STrainOptions& options,
           std::vector<uint8_t>* file, STrainReport* report, std::string* error);

}  // namespace cjk_train
