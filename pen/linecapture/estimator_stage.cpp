/*
 * Owns both rotation estimators for as long as it lives and returns one of them per pass, with an
 * override taking precedence over the settings.
 */
#include "pen/linecapture/estimator_stage.h"

#include "pen/linecapture/angles_estimator.h"
#include "pen/linecapture/chunk_estimator.h"

CEstimatorChoice::CEstimatorChoice()
    : chunks_(std::make_unique<CChunkEstimator>()), tracker_(std::make_unique<CAnglesEstimator>()) {}

CEstimatorChoice::~CEstimatorChoice() = default;

IEstimatorStage& CEstimatorChoice::Select(bool deskewForAsianCharacters) {
  if (override_) return *override_;
  return deskewForAsianCharacters ? *tracker_ : *chunks_;
}
