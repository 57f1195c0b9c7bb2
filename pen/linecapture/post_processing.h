#pragma once

// Post-processing at the end of a pass: the fragments become a column-strip
// image (one column per along position, each only as tall as the data and
// sampling lines it holds), which is then resampled with bilinear
// interpolation along the normal of each rotation-table step into a straight
// gray image of the line, handed to the OCR feed.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/rle_fragment.h"
#include "pen/linecapture/rotation_table.h"

#include <cstdint>
#include <memory>
#include <vector>

// Pixel blocks of the column strip may not pass this many bytes.
inline constexpr uint32_t kPrerotLimit = 0xFFFFF;
// Columns a sampling line may reach past the fragments' along extent.
inline constexpr int32_t kPrerotGuard = 200;

// Which rows of a column of the straight image the sensor saw: [from, to).
// A column whose middle lies outside every frame is not part of the pass.
struct SColumnCover {
  int32_t from = 0;
  int32_t to = 0;
  bool inPass = false;
};

// The straight image: height rows across the line, width columns along it,
// 4-bit gray (0 black, 15 white) stored column after column.
struct SRotatedImage {
  uint32_t height = 0;
  uint32_t width = 0;
  bool forward = false;
  std::vector<uint8_t> gray;  // width x height, column-major
  std::vector<SColumnCover> cover;  // one per column
  bool cutAtEnd = false;  // the line was cut where it left the sensor's window

  uint8_t At(uint32_t column, uint32_t row) const { return gray[size_t{column} * height + row]; }
};

// Where resampling starts and how tall it samples.
struct STargetDescription {
  uint32_t height = 0;
  int64_t startAlong = 0;   // 16.16
  int64_t startAcross = 0;  // 16.16
  bool forward = false;
};

// The column strip: columns of along positions [alongMin, alongMin + count),
// column i holding across positions [bottom[i], top[i]) in gray[i]. Reads
// anywhere else are white.
class CPrerotImage {
 public:
  uint8_t At(int64_t along, int64_t across) const;
  void Set(int32_t along, int32_t across, uint8_t gray);
  // Whether a frame held the position: the fragments' own ranges
  // [dataBottom[i], dataTop[i]), before the sampling lines widened them.
  bool Seen(int64_t along, int64_t across) const;
  bool HasData(int64_t along) const;

  int32_t alongMin = 0;
  int32_t count = 0;
  std::vector<int32_t> bottom;
  std::vector<int32_t> top;
  std::vector<int32_t> dataBottom;
  std::vector<int32_t> dataTop;
  std::vector<std::vector<uint8_t>> gray;
};

// Builds the column ranges from the fragments and the sampling lines' ends.
// 5 when a sampling line leaves the fragments' along extent by more than 200
// columns.
_ScanError Rle2Prerot_InitializeColsTable(const std::vector<SDecodedFragment>& fragments,
                                          const std::vector<RotationStep>& table, const STargetDescription& target,
                                          CPrerotImage* image);
// Widens the ranges to even bounds and allocates the columns, white; 1 above
// the size limit or when memory runs out.
_ScanError Rle2Prerot_AllocatePreRotImage(CPrerotImage* image);
void Rle2Prerot_ConvertToNibbles(const std::vector<SDecodedFragment>& fragments, CPrerotImage* image);
// The three steps in one (no step of the pipeline uses it).
_ScanError Rle2Prerot_CreatePrerotImage(const std::vector<SDecodedFragment>& fragments,
                                        const std::vector<RotationStep>& table, const STargetDescription& target,
                                        CPrerotImage* image);
// One output column per table entry (the count rounded down to even), with
// the rows of each that the sensor saw.
_ScanError Rotate_SourceToTarget(const STargetDescription& target, const std::vector<RotationStep>& table,
                                 const CPrerotImage& source, SRotatedImage* out);

// The end of every pass through an estimator: the OCR feed's code, or 1
// (memory), 5 (the path leaves the fragments' extent). Takes the block.
_ScanError MainPostProcessing(const std::vector<RotationStep>& table, const ScanSettings& settings,
                              uint32_t direction, bool forward, std::unique_ptr<CFragmentBlock> block,
                              OcrImage* image);
