#pragma once

// Text-line binarisation: turns the 8-bpp grey image of one scanned line into
// a 1-bpp image (ink 0, paper 1) in place, by one of a few recipes of
// smoothing, sharpening and thresholds chosen from how dark the image is,
// how bright its histogram is and how fragmented its edges are.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace pixeltools {

class CBinBase {
 public:
  explicit CBinBase(CHDBitmap* image);
  virtual ~CBinBase() = default;

  // Intermean threshold of a non-empty histogram.
  static int32_t CalThrByFB(const uint32_t* histogram);
  // Otsu threshold over bins 0..n-1; the highest t wins among equal scores.
  static int32_t CalThrByOtsu(const uint32_t* histogram, int32_t n);
  static int32_t ValueGrey(int32_t r, int32_t g, int32_t b);
  static int32_t ValueHue(int32_t r, int32_t g, int32_t b);

 protected:
  CHDBitmap* m_image;
  int32_t m_width;
  int32_t m_rowBytes;
  RGBQUAD* m_palette;
  int32_t m_height;
  int32_t m_bitCount;
  uint32_t m_histogram[256];
};

// Block of the mask pass: columns and rows inclusive, and the recipe's code.
struct inv_rect {
  inv_rect* next;
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
  uint8_t code;
};

class CBinTextLine : public CBinBase {
 public:
  // Which recipe the last binarisation took.
  enum ERecipe : uint8_t { kLight = 0, kMedium = 1, kDark = 2 };

  explicit CBinTextLine(CHDBitmap* image);
  ~CBinTextLine() override = default;

  // 1 after the image has become 1 bpp; 0 (image unchanged) when it has no
  // pixels or a buffer cannot be allocated.
  int32_t DoBinLumenta();

  // The building blocks over the box x0..x1, y0..y1 (memory coordinates).
  void Estimate_Histogram(const uint8_t* source, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t* histogram);
  void Image_Smooth(const uint8_t* source, uint8_t* destination);
  void Image_Sharpening(const uint8_t* source, uint8_t* destination, float k);
  void Sobel_Operator(const uint8_t* source, uint8_t* destination, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      bool threshold);
  int32_t Gray2Bin(int32_t t, const uint8_t* source, uint8_t* mask, bool force);
  static int32_t CalGrayLevelVar(const uint32_t* histogram);
  int32_t Estimate_Level(const uint8_t* source);
  int32_t CalSepSum(const uint8_t* source);
  int32_t Decide_Level(const uint8_t* image, int32_t level);
  // Chooses and applies a recipe from the source rows into a (scratch) and
  // mask; returns the code of the mask pass.
  int32_t Decide_LumBlock(uint8_t* scratch, uint8_t* mask);
  void LinearInv(const inv_rect& block, uint8_t* scratch, uint8_t* mask);
  uint8_t ImageBlocks_OR(const inv_rect& block, uint8_t* mask, const uint8_t* sourceMask);
  static inv_rect* inv_rect_new();
  static void delete_inv(inv_rect* chain);

  ERecipe lastRecipe() const { return m_recipe; }

 private:
  uint16_t m_edgeCut;  // 0 stands for 250
  ERecipe m_recipe = kLight;
  uint32_t m_sourceHistogram[256] = {};
  bool m_haveSourceHistogram = false;
  int32_t EdgeCut() const { return m_edgeCut == 0 ? 250 : m_edgeCut; }
};

}  // namespace pixeltools
