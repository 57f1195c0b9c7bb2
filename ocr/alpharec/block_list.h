#pragma once

// The recognizer's block list (members declared with the shared records),
// the 8-connected component extraction that fills it from a 1-bit line image,
// and the small image routines of the line pipeline.

#include "ocr/shared/alpharec_records.h"

#include <cstdint>

// Label image of a line: one label per pixel, row-major in stored rows,
// 0 = paper. Labels are 32-bit so that a line that starts very many
// components (most of them merged again) never reuses a label.
struct CC_Label {
  uint32_t* labels;
  uint32_t last;
};

// One run of ink in one row.
struct _RUN {
  uint16_t first;
  uint16_t last;
  _BNODE* node;
};

// Width and height of an image record, or false when the record is unusable
// (no header or bits, or a size outside 1 to 32767).
bool ImageSize(const _BITMAPPTR& image, int32_t* width, int32_t* height);
inline uint32_t ImageRowBytes(int32_t width) { return (static_cast<uint32_t>(width) + 31) / 32 * 4; }

// Scan state of the component extraction for one row.
struct SEccState {
  _BLIST_GRR* list;
  _BNODE* line;
  _BNODE* last;  // insertion point for new components
  CC_Label* label;
  int32_t width;
  int32_t row;
  _RUN* prevRuns;
  int32_t prevCount;
  int32_t p;
  _RUN* curRuns;
  int32_t curCount;
};

int32_t Extract_Eight_Connected_Components_grr(const _BITMAPPTR& image, _BLIST_GRR& list, CC_Label& label);
int32_t ECC_SetRunComponent_grr(uint16_t first, uint16_t last, SEccState& state);

void ConvertImg_grr(const _BITMAPPTR& image, const uint8_t* bytes, int32_t width, int32_t height,
                    uint32_t rowBytes, uint32_t stride);
void ExtendImg_grr(uint8_t* bytes, int32_t width, int32_t height, uint32_t stride);
int32_t EstimateCcAmount_grr(const _BNODE* line);
// The Western European form: a line whose components stand closer than
// 15 to 14 columns each is refused too, and one of fewer than 11 is never
// thickened.
int32_t EstimateCcAmount_neu(const _BNODE* line);
void myImageBit2Byte_grr(const _BITMAPPTR& image, uint8_t* bytes);
void Get_Image_Info_grr(const CC_Label& label, uint8_t* bytes, int32_t width, int32_t height, uint32_t stride);
void SortCharacter(_BLIST_GRR& list, _BNODE* line);
void InitFreeList_grr(_BNODE* first, uint32_t count);
void SetNode_grr(_BNODE* node, MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
                 _BNODE* child);
