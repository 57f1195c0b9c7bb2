// Steps of the line pipeline that cut touching characters, merge broken
// ones, re-rank candidates by context and check spelling. They leave the
// line as it is until they are built; each reports that it changed nothing.
#include "ocr/alpharec/steps.h"

int32_t Merge_Broken_Char2(_OCRENGINE* /*engine*/, _BNODE* /*line*/, _BLIST_GRR& /*list*/, const _BITMAPPTR* /*image*/,
                           uint16_t /*majorWidth*/, uint16_t /*majorHeight*/, bool /*italic*/,
                           const uint16_t* /*valid*/, int16_t /*flags*/) {
  return 0;
}

int32_t LexicalAnalyze(_OCRENGINE* /*engine*/, _BLIST_GRR& /*list*/, _BNODE* /*line*/, const uint8_t* /*charSetAttr*/,
                       uint16_t /*majorHeight*/, uint16_t /*majorWidth*/, bool /*italic*/, const uint16_t* /*valid*/,
                       int32_t /*pass*/) {
  return 0;
}

void SpellChk(_BNODE* /*line*/, _BLIST_GRR& /*list*/) {}

void CheckEmailComma(_BNODE* /*line*/, _BLIST_GRR& /*list*/, uint16_t /*majorWidth*/) {}
