#pragma once

// Grouping of the components of one scanned line image into text lines: the
// pieces of characters are merged, characters are chained into lines, line
// fragments joined, touching characters cut, the one line that the pen
// scanned kept and cleaned.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <vector>

namespace pixeltools {

struct tagPOINT {
  int32_t x;
  int32_t y;
};

struct tagSIZE {
  int32_t cx;
  int32_t cy;
};

// Statistics of one line for the choice of the scanned line.
struct LINE_ATTR {
  uint16_t charCount;
  uint16_t leftCount;
  uint16_t rightCount;
  uint16_t modalHeight;
  uint16_t leftMaxHeight;
  uint16_t leftModalHeight;
  uint16_t rightModalHeight;
  uint16_t maxModalHeight;
  uint16_t borderCount;
  uint16_t leftBorderCount;
  uint16_t rightBorderCount;
  uint16_t leftSmallCount;
  uint16_t rightSmallCount;
};

class CGroupingBase {
 public:
  virtual uint32_t DoGrouping(_BLIST& list) = 0;
  virtual ~CGroupingBase() = default;
};

class CGroupingLumenta : public CGroupingBase {
 public:
  static constexpr uint16_t kJapanese = 0x0400;
  static constexpr uint16_t kKorean = 0x0500;

  explicit CGroupingLumenta(CHDBitmap* image);
  ~CGroupingLumenta() override = default;

  // 1 when a group is left after the last stage, 0 when a stage emptied the list.
  uint32_t DoGrouping(_BLIST& list) override;

  // Height estimate and tail removal.
  uint16_t GetGroupCharHeight(_BLIST& list);
  uint16_t RemoveTailNoiseBlock(_BLIST& list);
  uint16_t RemoveTailNoiseBlockJap(_BLIST& list);

  // Merging the pieces of characters.
  uint32_t Primary_Merge(_BLIST& list);
  int32_t MergeSmallVerGapBlock(_BLIST& list);
  uint32_t ProjectLineAndMergeCharacter(_BLIST& list);
  uint32_t ProjectLineAndMergeCharacter1(_BLIST& list, _BNODE* line);

  // Chaining characters into lines.
  uint32_t Primary_Grouping_4_Lum1(_BLIST& list);
  void Group_Near_Char_4_Lum1(_BLIST& list);
  _BNODE* GetNearCharacter(_BNODE* c, int32_t h);
  _BNODE* GetNearCharacterJap(_BNODE* c, int32_t h);
  static int32_t Get2BlockCost(const _BNODE* a, const _BNODE* b);
  void RestructListBYdwCustom(_BLIST& list, _BNODE* line);

  // Older chaining path: near characters are joined in one sweep per line,
  // every group's lines, then lines merged by location.
  uint32_t Primary_Grouping_4_Lum(_BLIST& list);
  uint32_t Group_Near_Char_4_Lum(_BLIST& list, _BNODE* line);
  // Marks in seen[] the labels of the characters of c's line near c (c
  // included) and returns their smallest; labels above maxLabel are skipped.
  uint32_t FindNearCharacter_4_Lum(_BNODE* c, uint8_t* seen, uint32_t maxLabel);
  static bool Near_4_Lum(const _BNODE* a, const _BNODE* b);

  // Merging lines by location.
  int32_t MergeByLocation1(_BLIST& list);
  static void GetLineInfo(_BNODE* line, int32_t& centreRow, int32_t& height, int32_t& count);
  int32_t DecideMergeLine1(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb, int32_t na, int32_t nb);
  int32_t DecideMergeLine1Jap(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb, int32_t na, int32_t nb);
  // Older location merge of the lines of one group, with its own vote.
  int32_t MergeByLocation(_BLIST& list, _BNODE* group);
  int32_t DecideMergeLine(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb);

  // Cutting touching characters.
  uint32_t Cut_Connect_Char(_BLIST& list, CHDBitmap* image);
  int32_t FindCutPoint(_BLIST& list, _BNODE* c, const uint8_t* bits, uint16_t width, uint16_t height, tagSIZE size,
                       int32_t rotated);

  // Choosing the scanned line.
  uint32_t FindRealGroup(_BLIST& list);
  // Older choice by a score of count, height and position.
  uint32_t FindRealGroup1(_BLIST& list);
  void GetLineAttr(_BNODE* line, LINE_ATTR& attr);
  bool Is_Decent_Line(_BNODE* line, _BNODE* best, LINE_ATTR attr, LINE_ATTR bestAttr, int32_t& position);

  // Final noise removal.
  uint32_t DeleteNoiseLine(_BLIST& list);
  void RemoveNoise(_BLIST& list);
  static uint16_t StaticLineCharHeight(_BNODE* line);

  CHDBitmap* bitmap;
  int32_t width;
  int32_t stride;
  int32_t height;
  int32_t bitCount;
  SEGMENTATION::_SETTINGS* settings = nullptr;
  int32_t layout = 0;
  uint16_t charSetGroup = 0;
  uint32_t settingsFlags = 0;
  uint32_t charSetWord = 0;

 private:
  bool Japanese() const { return charSetGroup == kJapanese; }
  // Height of the tallest character of the line being chained (0: unknown).
  int32_t m_tallest = 0;
  // Letters of alphabetic text that took a mark above them in the current
  // run of MergeSmallVerGapBlock calls (emptied by the call that joins
  // nothing): a letter takes one mark, so a piece over the mark stays apart.
  std::vector<const _BNODE*> m_marked;
};

// Windowed mode of a height histogram between min and max, plus one.
uint16_t WindowedMode(const uint16_t* histogram, int32_t min, int32_t max);
uint16_t Static_Majority(const uint16_t* histogram, uint16_t n, uint16_t window);

// Pixel routines over a 1-bpp image (rows bottom-up, bit 0 ink).
void XY_Projection(uint16_t width, uint16_t height, const uint8_t* bits, tagPOINT p1, tagPOINT p2, uint16_t* out,
                   int32_t byRow);
void Conture_Projection(uint16_t width, uint16_t height, const uint8_t* bits, tagPOINT p1, tagPOINT p2,
                        uint16_t* out, int32_t byRow);
void Extract_Char(_BITMAPPTR* image, _MYRECT* box);
int32_t isEmptyRow(_BITMAPPTR* image, _MYRECT* box, uint16_t row);
int32_t isEmptyCol(_BITMAPPTR* image, _MYRECT* box, uint16_t column);

}  // namespace pixeltools
