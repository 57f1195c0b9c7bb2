#pragma once

// Trains the template classifier of an alphabetic recognizer build: renders
// every class in several fonts, sizes and degradations, measures the engine's
// own features, fits a 64-dimension discriminant projection, picks at most
// ten templates per class and quantises everything into the model tables.

#include "ocr/alpharec/classifier.h"
#include "testsupport/linerender/line_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace alpharec_train {

// The classes of a build and the look-alike groups that only the later
// steps (layout, dictionary) can tell apart.
struct SClassSet {
  std::vector<char32_t> unicode;       // per class
  std::vector<int32_t> lookAlikeGroup; // per class, -1 when in no group
};

struct SVariant {
  int32_t pixelSize = 32;
  double blur = 0;
  double threshold = 0.5;
  double noise = 0;
  int32_t erosion = 0;
  // < 0: the character is rendered between two letters with this tracking,
  // so that their ink touches it, and cut out between the neighbours' boxes
  // the way the recognizer cuts a blob of touching letters.
  int32_t tracking = 0;
  // Degrees either way: each character is turned by this much, counter-
  // clockwise and clockwise in turn, before the blur.
  double rotation = 0;
  double breakRate = 0;    // chance that a glyph gets a gap cut through it
  int32_t breakWidth = 1;  // of such a gap, pixels
};

struct SSample {
  uint16_t cls = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t features[385] = {};
};

// Measures one character cut out of a line image: the ink between two
// columns. A character that a degradation wore down to much less than its
// glyph's box (glyph: the box it had in print) is no sample of its class.
bool CutCharacter(const linerender::SLineImage& line, const linerender::SCharBox& glyph, int32_t left,
                  int32_t right, SSample* sample);

// Renders every class of the set that the font has a glyph for, once per
// variant. Returns false with an error when the font cannot be used.
bool RenderSamples(const std::string& fontPath, const SClassSet& classes, const std::vector<SVariant>& variants,
                   uint32_t seed, std::vector<SSample>* out, std::string* error);

// The model in its integer form, as the library links it.
struct SModelTables {
  int32_t classCount = 0;
  std::vector<int16_t> matrix;  // 64 x 385
  std::vector<int32_t> mean;    // 64
  std::vector<int16_t> real;    // 256
  std::vector<std::vector<uint8_t>> templates;  // per class, count x 64 bytes
  double scale = 0;   // transformed units per whitened unit
  double ridge = 0;   // regularisation used, relative to the mean feature variance
  double saturated = 0;  // share of the training samples' transformed values at the clamp

  SAlphaModel View(std::vector<const uint8_t*>* pointers, std::vector<uint8_t>* counts) const;
};

struct STrainOptions {
  double scale = 450;     // sets the distance scale of the model
  int32_t maxTemplates = 10;
  int32_t refineEpochs = 4;  // learning vector quantisation of the templates
  double refineRate = 30;    // first step, in transformed units
  uint32_t seed = 1;
  double minRidge = 0.01;  // least regularisation of the within-class scatter
  bool weightedSeeds = false;  // templates seeded by distance-weighted draws, not the farthest member
};

bool Train(const std::vector<SSample>& samples, int32_t classCount, const STrainOptions& options,
           SModelTables* model, std::string* error);

struct SEvaluation {
  int32_t samples = 0;
  int32_t top1 = 0;           // first candidate is the class
  int32_t top1LookAlike = 0;  // first candidate is the class or one of its look-alikes
  int32_t top10 = 0;
  std::vector<uint32_t> rightDistances;  // distances of right first choices (look-alikes count as right)
  std::vector<uint32_t> wrongDistances;
  std::vector<std::pair<uint16_t, uint16_t>> confusions;  // (truth, first choice) of wrong first choices
  // Per class, the samples and those read as the class first; and every
  // first choice other than the class, look-alikes included.
  std::vector<int32_t> classSamples, classTop1;
  std::vector<std::pair<uint16_t, uint16_t>> misreads;
};

// Classifies the samples with the engine's matcher over all classes.
SEvaluation Evaluate(const SModelTables& model, const SClassSet& classes, const std::vector<SSample>& samples);

// The C++ source of the model tables: the header to include, the name of the
// model record it defines, and comment lines that say how it was made.
std::string ModelSource(const SModelTables& model, const std::string& header, const std::string& symbol,
                        const std::string& provenance, const std::string& names = "1_grr");

}  // namespace alpharec_train
