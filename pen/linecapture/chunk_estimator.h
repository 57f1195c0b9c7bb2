#pragma once

// Rotation estimate by chunks (the default estimator): the path is cut into
// chunks of about half the scale length of travel; for each, 21 directions a
// degree apart around the direction of travel are tried and the one whose
// projection profile has the sharpest edges, the direction of the text
// lines, is kept. The table of steps blends from chunk to chunk and goes to
// post-processing with the fragment block.

#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/rotation_table.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int32_t kChunkCandidates = 21;
inline constexpr int32_t kMaxChunks = 50;
inline constexpr uint32_t kRotationTableEntries = 7000;
inline constexpr uint32_t kBlendHold = 27;  // entries of each chunk's own direction around a blend

struct SChunk {
  bool started = false;
  int32_t startAcross = 0;
  int32_t startAlong = 0;
  uint32_t first = 0;  // its first fragment
  int32_t endAcross = 0;
  int32_t endAlong = 0;
  uint32_t end = 0;  // the fragment after it; 0 for the final chunk
  int32_t length = 0;
  int32_t centreAcross = 0;
  int32_t centreAlong = 0;
  std::array<RotationStep, kChunkCandidates> candidates{};
  std::array<int32_t, kChunkCandidates> scores{};
  int32_t scored = 0;
  RotationStep best;
  bool closed = false;
};

// The 21 directions tried around a direction of travel (whole degrees), in
// candidate order: 0 the travel direction, odd ones above, even ones below;
// exact diagonals are skipped.
std::array<int32_t, kChunkCandidates> Chunks_CandidateAngles(int32_t travelDegrees);
// (int)(65536 sin), (int)(65536 cos) of a whole-degree angle.
RotationStep Chunks_Direction(int32_t degrees);
// Direction of travel in whole degrees: acos(across / length), negative when
// along is negative.
int32_t Chunks_TravelDegrees(int32_t across, int32_t along, int32_t length);
// Index of the highest score, the lowest index winning ties.
int32_t Chunks_MaxScore(const SChunk& chunk);
// Appends the entries from chunk P's direction to chunk C's: 27 of P's, a
// linear blend and 27 of C's, P.length / 2 + (C.length + 1) / 2 in all (half
// each direction when that is under 54), never past the table's end.
void Chunks_SmoothAngle(const SChunk& p, const SChunk& c, std::vector<RotationStep>* table);

class CChunkEstimator : public IEstimatorStage {
 public:
  _ScanError StartScan(ScanSettings* settings, uint32_t direction) override;
  _ScanError NewRleFragment(const CFragmentBlock& block, uint32_t first, int32_t across, int32_t along) override;
  _ScanError EmptyImage() override;
  _ScanError EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first, uint32_t last,
                     int32_t across, int32_t along) override;

  // The table of the last pass (tests and tools).
  const std::vector<RotationStep>& Table() const { return table_; }
  const std::vector<SChunk>& Chunks() const { return chunks_; }

 private:
  bool BuildChunk(const CFragmentBlock& block, uint32_t firstNew, int32_t across, int32_t along, bool final,
                  SChunk* chunk, const SChunk* previous);
  void EstimateRotation(const CFragmentBlock& block, SChunk* chunk);
  void CreateSinCosTable(uint32_t index);
  void Append(const RotationStep& step, uint32_t count);

  ScanSettings* settings_ = nullptr;
  uint32_t direction_ = 0;
  int64_t threshold_ = 0;
  std::vector<RotationStep> table_;
  std::vector<SChunk> chunks_;
  uint32_t completed_ = 0;
  bool emptyBefore_ = false;
  bool emptyAfter_ = false;
  bool running_ = false;
};
