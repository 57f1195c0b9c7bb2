#include "tools/alpharec_train/pen_samples.h"
#include "tools/alpharec_train/sym_eigen.h"
#include "tools/alpharec_train/trainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using alpharec_train::SClassSet;
using alpharec_train::SSample;
using alpharec_train::SVariant;

TEST(AlpharecTrainerEigen, DecomposesARandomSymmetricMatrix) {
  const int n = 12;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> a(n * n);
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) a[i * n + j] = a[j * n + i] = u(rng);
  }
  std::vector<double> values, vectors;
  alpharec_train::SymmetricEigen(a, n, &values, &vectors);
  for (int k = 0; k < n; ++k) {
    if (k > 0) {
      EXPECT_LE(values[k - 1], values[k]);
    }
    for (int i = 0; i < n; ++i) {
      double av = 0;
      for (int j = 0; j < n; ++j) av += a[i * n + j] * vectors[j * n + k];
      EXPECT_NEAR(av, values[k] * vectors[i * n + k], 1e-9);
    }
    for (int m = 0; m < n; ++m) {
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += vectors[i * n + k] * vectors[i * n + m];
      EXPECT_NEAR(dot, k == m ? 1.0 : 0.0, 1e-9);
    }
  }
}

TEST(AlpharecTrainer, LearnsLettersFromOneFontAndReadsThemAtAnotherSize) {
  // Twelve classes with distinct shapes, two of them look-alikes of each other.
  SClassSet classes;
  classes.unicode = {U'a', U'b', U'e', U'g', U'k', U'm', U'x', U'3', U'7', U'#', U'Σ', U'λ'};
  classes.lookAlikeGroup.assign(classes.unicode.size(), -1);
  const char font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::vector<SSample> train, test;
  std::string error;
  const std::vector<SVariant> variants{{24, 0, 0.5, 0, 0}, {40, 0, 0.5, 0, 0}, {32, 0.8, 0.35, 0, 0}};
  ASSERT_TRUE(alpharec_train::RenderSamples(font, classes, variants, 3, &train, &error)) << error;
  ASSERT_EQ(train.size(), 36u);
  ASSERT_TRUE(alpharec_train::RenderSamples(font, classes, {{30, 0, 0.5, 0, 0}}, 4, &test, &error)) << error;
  // Templates seeded at the farthest characters and by weighted draws.
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "weighted seeds" : "farthest seeds");
    alpharec_train::SModelTables model;
    alpharec_train::STrainOptions options;
    options.maxTemplates = 2;
    options.weightedSeeds = weighted;
    ASSERT_TRUE(alpharec_train::Train(train, 12, options, &model, &error)) << error;
    ASSERT_EQ(model.templates.size(), 12u);
    for (const auto& t : model.templates) {
      EXPECT_GE(t.size(), 64u);
      EXPECT_LE(t.size(), 128u);
    }
    for (int i = 1; i < 256; ++i) EXPECT_LT(model.real[i - 1], model.real[i]);
    for (int dim = 0; dim < 64; ++dim) {
      int64_t sum = 0;
      for (int j = 0; j < 385; ++j) sum += std::abs(model.matrix[dim * 385 + j]);
      EXPECT_LE(sum * 255, INT32_MAX);
    }
    const alpharec_train::SEvaluation e = alpharec_train::Evaluate(model, classes, test);
    EXPECT_EQ(e.samples, 12);
    EXPECT_EQ(e.top1, 12);
  }
  alpharec_train::SModelTables model;
  ASSERT_TRUE(alpharec_train::Train(train, 12, alpharec_train::STrainOptions{}, &model, &error)) << error;
  const std::string source = alpharec_train::ModelSource(model, "x.h", "kModel", "// test");
  EXPECT_NE(source.find("const SAlphaModel kModel{12, 385,"), std::string::npos);
  EXPECT_NE(source.find("ppRefTemplate1_11_grr"), std::string::npos);
}

TEST(AlpharecTrainer, CutsTouchingSamplesBetweenTheNeighbours) {
  SClassSet classes;
  classes.unicode = {U'a', U'm', U'7', U'\u03c9', U'#', U','};
  classes.lookAlikeGroup.assign(classes.unicode.size(), -1);
  const char font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  std::vector<SSample> alone, touching;
  std::string error;
  ASSERT_TRUE(alpharec_train::RenderSamples(font, classes, {{32, 0, 0.5, 0, 0}}, 3, &alone, &error)) << error;
  ASSERT_EQ(alone.size(), 6u);
  SVariant tight{32, 0, 0.5, 0, 0};
  tight.tracking = -3;
  ASSERT_TRUE(alpharec_train::RenderSamples(font, classes, {tight}, 3, &touching, &error)) << error;
  // Letters and digits only: a mark between two letters is no such sample.
  ASSERT_EQ(touching.size(), 4u);
  for (size_t i = 0; i < touching.size(); ++i) {
    EXPECT_EQ(touching[i].cls, alone[i].cls);
    // The cut falls between the neighbours: some of their ink, never a whole
    // neighbour, and most of the character itself.
    EXPECT_LE(std::abs(touching[i].width - alone[i].width), 6) << i;
  }
}

TEST(AlpharecTrainer, CutsPenDeliveredCharactersInReadingOrder) {
  // A model of clean renders reads the characters cut out of the pen's
  // delivered lines as their own classes: a sample given its neighbour's
  // class, or a line whose pieces were paired wrongly, reads as another.
  SClassSet classes;
  classes.unicode = {U'a', U'b', U'e', U'g', U'k', U'm', U'x', U'3', U'7', U'#', U'W', U'Q', U'"', U'i', U'j', U'%'};
  classes.lookAlikeGroup.assign(classes.unicode.size(), -1);
  const char font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::vector<SSample> train;
  std::string error;
  const std::vector<SVariant> variants{{30, 0, 0.5, 0, 0}, {38, 0, 0.5, 0, 0}, {46, 0, 0.5, 0, 0}};
  ASSERT_TRUE(alpharec_train::RenderSamples(font, classes, variants, 3, &train, &error)) << error;
  alpharec_train::SModelTables model;
  alpharec_train::STrainOptions options;
  options.maxTemplates = 3;
  ASSERT_TRUE(alpharec_train::Train(train, static_cast<int32_t>(classes.unicode.size()), options, &model, &error))
      << error;

  struct SCase {
    const char* name;
    alpharec_train::SPenVariant pen;
  };
  alpharec_train::SPenVariant steady, hand, crowded;
  hand.speedWave = 0.3, hand.jitter = 0.5, hand.skew = 1.5;
  crowded.neighbours = true;
  for (const SCase& c : {SCase{"steady", steady}, SCase{"by hand", hand}, SCase{"neighbour lines", crowded}}) {
    std::vector<SSample> pen;
    alpharec_train::SPenStats stats;
    ASSERT_TRUE(alpharec_train::RenderPenSamples(font, classes, {c.pen}, 5, &pen, &stats, &error)) << error;
    EXPECT_EQ(stats.lines, 2) << c.name;  // sixteen characters, a dozen a line
    EXPECT_EQ(stats.characters, static_cast<int32_t>(pen.size())) << c.name;
    // Lines of print above and below may leave pieces in the delivered line
    // (or the capture may wear it down) so that its characters cannot be
    // told apart: then it gives no samples rather than wrong ones.
    if (!c.pen.neighbours) {
      EXPECT_GE(pen.size(), 12u) << c.name;
    }
    const alpharec_train::SEvaluation e = alpharec_train::Evaluate(model, classes, pen);
    EXPECT_GE(e.top1 * 10, e.samples * 9) << c.name;
    // The pen neither doubles nor halves the strokes of a steady pass.
    if (c.pen.speedWave == 0 && !pen.empty()) {
      EXPECT_NEAR(static_cast<double>(stats.penInk) / static_cast<double>(stats.printInk), 1.0, 0.25) << c.name;
    }
  }
}

}  // namespace
