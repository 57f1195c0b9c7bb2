#pragma once

// What one scenario of the segmentation loads: a temporary folder holding a
// copy of libglyphcut.so (the shipped one or a test build), the fake kernels
// and any real library a scenario wants beside them, and the segmentation
// opened from there, so that it finds its kernels in its own folder. A line
// image with its grouped block list to hand to it.

#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/cjk_records.h"
#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fakekernels {

// Every library file the segmentation loads, as the fakes are named.
extern const char* const kFakeFiles[10];

class CKernelFolder {
 public:
  CKernelFolder();
  ~CKernelFolder();
  CKernelFolder(const CKernelFolder&) = delete;
  CKernelFolder& operator=(const CKernelFolder&) = delete;

  // Copies the fake of that file name; missingEntry takes the build that
  // lacks the last entry of its row (hanzirec, alpharecNEU, latindetect).
  void AddFake(const std::string& file, bool missingEntry = false);
  void AddAllFakes();
  // Copies any file into the folder under the name given.
  void Add(const std::string& from, const std::string& as);
  void Remove(const std::string& file);
  // The folder with its trailing separator.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

using PFN_TestSegment = uint32_t (*)(_BITMAPPTR** image, pixeltools::_BLIST* blocks,
                                     SEGMENTATION::_SETTINGS* settings, SProgressInfo* progress, uint8_t* layout,
                                     int16_t mode);
using PFN_MyRecognition = int32_t (*)(_BITMAPPTR* image, pixeltools::_MYRECT box, _CHARINFO info,
                                      _RECOGRESULT* result);

// The segmentation library of a folder, opened by its path; null entries
// when it cannot be opened.
struct SSegmentation {
  explicit SSegmentation(const CKernelFolder& folder);
  ~SSegmentation();
  SSegmentation(const SSegmentation&) = delete;
  SSegmentation& operator=(const SSegmentation&) = delete;
  void* handle = nullptr;
  PFN_TestSegment TestSegment = nullptr;
  PFN_MyRecognition MyRecognition = nullptr;
};

// A 96 x 32 line image of eight ink blocks (8 x 24 pixels, 11 apart from
// x = 4, rows 4 to 27) and the block list grouping makes of it: one group,
// one line, a character a block.
struct SLine {
  explicit SLine(uint16_t bitCount = 1);
  ~SLine();
  SLine(const SLine&) = delete;
  SLine& operator=(const SLine&) = delete;

  // Runs TestSegment on the line with the character-set word, the mode and
  // the layout code, which receives the orientation.
  uint32_t Segment(PFN_TestSegment segment, uint16_t charSet, int16_t mode, uint8_t& layout);
  uint32_t Segment(PFN_TestSegment segment, uint16_t charSet, int16_t mode = 0);
  // Groups, lines and characters with their boxes and attributes, one word
  // a node, to compare a list before and after.
  std::string Shape() const;

  std::vector<uint8_t> header, palette, bits;
  _BITMAPPTR record{};
  _BITMAPPTR* pointer = &record;
  pixeltools::_BLIST blocks{};
  SEGMENTATION::_SETTINGS settings{};
};

}  // namespace fakekernels
