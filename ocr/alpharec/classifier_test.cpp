#include "ocr/alpharec/classifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

TEST(AlpharecClassifier, InsertionKeepsDistancesAscendingAndArrivalOrderOnTies) {
  _PCCR_DM_CANDIDATE list[10];
  int32_t n = 0;
  for (uint16_t c = 0; c < 11; ++c) PccrInsertCandidateDist_grr(n, list, c, 50, 10);
  ASSERT_EQ(n, 10);
  for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(list[i].classIndex, i);  // the eleventh is dropped
  PccrInsertCandidateDist_grr(n, list, 20, 10, 10);
  PccrInsertCandidateDist_grr(n, list, 21, 10, 10);
  EXPECT_EQ(list[0].classIndex, 20);
  EXPECT_EQ(list[1].classIndex, 21);  // equal distance stays behind
  EXPECT_EQ(list[2].classIndex, 0);
  EXPECT_EQ(list[9].classIndex, 7);   // the last ones fell out
  n = 0;
  PccrInsertCandidateDist_grr(n, list, 1, 30, 3);
  PccrInsertCandidateDist_grr(n, list, 2, 40, 3);
  PccrInsertCandidateDist_grr(n, list, 3, 35, 3);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[1].classIndex, 3);
  EXPECT_EQ(list[2].classIndex, 2);
}

// A two-feature, three-class model whose transform and templates are easy to
// follow by hand.
class AlpharecTinyModel : public testing::Test {
 protected:
  void SetUp() override {
    matrix_.assign(kTransDim * 2, 0);
    matrix_[0] = 256;        // y0 = (256 f0 >> 7) - 10 = 2 f0 - 10
    matrix_[2 * 1 + 1] = -128; // y1 = (-128 f1 >> 7) = -f1
    means_.assign(kTransDim, 0);
    means_[0] = 10;
    for (int32_t q = 0; q < 256; ++q) real_[q] = static_cast<int16_t>((q - 128) * 8);
    // Class 0: one template at y = (0, 0, ...); class 1: two templates; class 2: y0 = 800.
    t0_.assign(kTransDim, 128);
    t1_.assign(2 * kTransDim, 128);
    t1_[0] = 138;               // 80
    t1_[kTransDim + 0] = 129;   // 8
    t1_[kTransDim + 1] = 127;   // -8
    t2_.assign(kTransDim, 128);
    t2_[0] = 228;               // 800
    templates_[0] = t0_.data();
    templates_[1] = t1_.data();
    templates_[2] = t2_.data();
    model_ = SAlphaModel{3, 2, matrix_.data(), means_.data(), real_, templates_, counts_};
    classifier_ = NewClassifier(3, 2, kTransDim, 2, 7);
    ASSERT_NE(classifier_, nullptr);
  }
  void TearDown() override { DeleteClassifier(classifier_); }

  std::vector<int16_t> matrix_;
  std::vector<int32_t> means_;
  int16_t real_[256];
  std::vector<uint8_t> t0_, t1_, t2_;
  const uint8_t* templates_[3];
  const uint8_t counts_[3] = {1, 2, 1};
  SAlphaModel model_{};
  _PCCR_CLASSIFIER* classifier_ = nullptr;
};

TEST_F(AlpharecTinyModel, TransformShiftsSubtractsTheMeanAndClamps) {
  const uint8_t f[2] = {9, 200};
  int16_t* y = FeatureTransform_grr(classifier_, model_, f, 0);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y[0], 8);
  EXPECT_EQ(y[1], -200);
  EXPECT_EQ(y[2], 0);
  std::free(y);
  matrix_[0] = 32767;
  means_[0] = -40000;
  const uint8_t big[2] = {255, 0};
  y = FeatureTransform_grr(classifier_, model_, big, 0);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y[0], 32767);
  std::free(y);
}

TEST_F(AlpharecTinyModel, MatchRanksTheGivenClassesByNearestTemplate) {
  const CTemplateSet set(model_);
  const uint8_t f[2] = {9, 8};  // y = (8, -8, 0, ...)
  const uint16_t all[3] = {2, 0, 1};
  ASSERT_EQ(MatchCBDist_grr(classifier_, set, f, all, 3, 0), 2);
  EXPECT_EQ(classifier_->found, 2);
  // Class 0 is at 16 >> 6 = 0; class 1's second template at 0 as well, but
  // it arrives later and stays behind; class 2 (800 >> 6) falls out.
  EXPECT_EQ(classifier_->candidates[0].classIndex, 0);
  EXPECT_EQ(classifier_->candidates[0].distance, 0u);
  EXPECT_EQ(classifier_->candidates[1].classIndex, 1);
  const uint8_t far[2] = {255, 0};  // y0 = 500
  ASSERT_EQ(MatchCBDist_grr(classifier_, set, far, all, 3, 0), 2);
  EXPECT_EQ(classifier_->candidates[0].classIndex, 2);
  EXPECT_EQ(classifier_->candidates[0].distance, 300u >> 6);
  EXPECT_EQ(classifier_->candidates[1].classIndex, 1);
  EXPECT_EQ(classifier_->candidates[1].distance, 420u >> 6);
  const uint16_t only[1] = {0};
  ASSERT_EQ(MatchCBDist_grr(classifier_, set, far, only, 1, 0), 1);
  EXPECT_EQ(classifier_->candidates[0].distance, 500u >> 6);
  EXPECT_EQ(MatchCBDist_grr(classifier_, set, far, only, 0, 0), 0);
}

// Matches random inputs against a random model of that many features and
// compares each list with the one the scalar definition makes.
void MatchAgainstTheDefinition(int32_t features) {
  std::mt19937 rng(11);
  const int32_t classes = 40;
  std::vector<int16_t> matrix(static_cast<size_t>(kTransDim * features));
  for (int16_t& m : matrix) m = static_cast<int16_t>(static_cast<int32_t>(rng() % 16001) - 8000);
  std::vector<int32_t> means(kTransDim, 0);
  int16_t real[256];
  for (int32_t q = 0; q < 256; ++q) real[q] = static_cast<int16_t>((q - 128) * 40);
  std::vector<std::vector<uint8_t>> templates(classes);
  std::vector<const uint8_t*> pointers(classes);
  std::vector<uint8_t> counts(classes);
  for (int32_t c = 0; c < classes; ++c) {
    counts[c] = static_cast<uint8_t>(1 + rng() % 10);
    for (int32_t k = 0; k < counts[c] * kTransDim; ++k) templates[c].push_back(static_cast<uint8_t>(120 + rng() % 16));
    pointers[c] = templates[c].data();
  }
  counts[5] = 0;  // a class without templates: the farthest of all
  const SAlphaModel model{classes, features, matrix.data(), means.data(), real, pointers.data(), counts.data()};
  const CTemplateSet set(model);
  _PCCR_CLASSIFIER* classifier = NewClassifier(classes, features, kTransDim, 10, 7);
  // Lists of 1 to 300 classes, within the matcher's block of 256 (chosen at
  // once) and beyond it (inserted one by one), with repeats and now and then
  // a class the model lacks.
  std::vector<uint16_t> order(300);
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = static_cast<uint16_t>(i % 50 == 49 ? classes + 3 : (i * 7) % classes);
  }
  for (const bool wide : {true, false}) {  // 512-bit registers where the processor has them, and not
    const bool before = AllowWideMatcher(wide);
    for (int trial = 0; trial < 200; ++trial) {
      // Odd trials drive the transformed values to the clamp; even ones
      // keep them small (two small features), so that distances tie.
      std::vector<uint8_t> f(static_cast<size_t>(features), 0);
      if (trial % 2 == 0) {
        for (int k = 0; k < 2; ++k) f[rng() % f.size()] = static_cast<uint8_t>(rng() % 4);
      } else {
        for (uint8_t& v : f) v = static_cast<uint8_t>(rng() % 256);
      }
      const int32_t n = static_cast<int32_t>(1 + rng() % order.size());
      const int32_t found = MatchCBDist_grr(classifier, set, f.data(), order.data(), n, 0);
      int16_t* y = FeatureTransform_grr(classifier, model, f.data(), 0);
      _PCCR_DM_CANDIDATE expected[10];
      int32_t length = 0;
      for (int32_t i = 0; i < n; ++i) {
        const uint16_t c = order[static_cast<size_t>(i)];
        if (c >= classes) continue;
        const uint32_t d = DistanceToCategory_grr(y, set.Templates(c), set.Count(c), kTransDim);
        PccrInsertCandidateDist_grr(length, expected, c, d >> 6, 10);
      }
      std::free(y);
      ASSERT_EQ(found, length) << trial;
      for (int32_t i = 0; i < length; ++i) {
        ASSERT_EQ(classifier->candidates[i].classIndex, expected[i].classIndex) << wide << " " << trial << " " << i;
        ASSERT_EQ(classifier->candidates[i].distance, expected[i].distance) << wide << " " << trial << " " << i;
      }
    }
    AllowWideMatcher(before);
  }
  DeleteClassifier(classifier);
}

TEST(AlpharecClassifier, VectorMatchEqualsTheScalarDefinition) {
  // Random models and inputs, with close and tied distances and transformed
  // values beyond 16 bits of difference: the vector matcher must return
  // exactly the list of the scalar definition. Two features, and an odd
  // number of them as the real models have (the transform goes by pairs).
  for (const int32_t features : {2, 385}) {
    SCOPED_TRACE(features);
    MatchAgainstTheDefinition(features);
  }
}

TEST_F(AlpharecTinyModel, AllClassFormsKeepTheUndividedDistance) {
  const CTemplateSet set(model_);
  const uint8_t far[2] = {255, 0};  // y0 = 500: classes 2 (300), 1 (420), 0 (500)
  ASSERT_EQ(MatchCBDist_grr(classifier_, set, far, 0), 2);
  EXPECT_EQ(classifier_->candidates[0].classIndex, 2);
  EXPECT_EQ(classifier_->candidates[0].distance, 300u);
  EXPECT_EQ(classifier_->candidates[1].distance, 420u);
  int16_t* y = FeatureTransform_grr(classifier_, model_, far, 0);
  ASSERT_NE(y, nullptr);
  const uint16_t classes[3] = {0, 1, 2};
  _PCCR_DM_CANDIDATE out[2];
  ASSERT_EQ(FineClassify_grr(classifier_, set, y, classes, 3, out, 0), 2);
  EXPECT_EQ(out[0].classIndex, 2);
  EXPECT_EQ(out[1].classIndex, 1);
  EXPECT_EQ(out[1].distance, 420u);
  // Beyond 80 classes the first 32 dimensions choose whom to rank: here
  // only y0 differs, so the ranking is the same.
  std::vector<uint16_t> many(90);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i % 3);
  ASSERT_EQ(FineClassify_grr(classifier_, set, y, many.data(), 90, out, 0), 2);
  EXPECT_EQ(out[0].classIndex, 2);
  EXPECT_EQ(out[1].classIndex, 2);
  std::free(y);
}

TEST(AlpharecClassifier, LookAlikeListsHoldTheOtherMembersInGroupOrder) {
  const uint16_t members[] = {3, 1, 4, 0, 2};
  const uint8_t sizes[] = {3, 2};
  uint16_t lists[6][10] = {};
  uint8_t counts[6];
  GetExtremeSimilarChars_grr(lists, counts, 6, members, sizes, 2);
  EXPECT_EQ(counts[5], 0);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(lists[1][0], 3);
  EXPECT_EQ(lists[1][1], 4);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(lists[2][0], 0);
}

}  // namespace
