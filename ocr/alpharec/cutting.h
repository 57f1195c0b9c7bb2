#pragma once

// Cutting of touching characters: candidate cut columns, the decisions that
// recognise the pieces, the one-column search with its dictionary check,
// de-slanting, and the insertion of pieces as new nodes.

#include "ocr/alpharec/steps.h"

#include <cstdint>

// Major width (cx) and major height (cy) of a line.
struct tagSIZE {
  int32_t cx;
  int32_t cy;
};

// One recognised piece of a node: its box, its own image (freed with the
// piece unless a node takes it), its candidates, layout attribute and
// layout-fit cost.
struct SCutPiece {
  MYRECT box{};
  uint8_t* image = nullptr;
  _RECOGRESULT result{};
  uint16_t layout = 0;
  uint16_t cost = 0xFFFF;
  bool ok = false;

  SCutPiece() = default;
  SCutPiece(const SCutPiece&) = delete;
  SCutPiece& operator=(const SCutPiece&) = delete;
  ~SCutPiece() { Reset(); }
  void Reset();
  void Swap(SCutPiece& other) noexcept;
  // Code of the top candidate; 0 when the piece was not recognised.
  uint16_t Code() const;
};

// Cuts columns first..last out of a node, recognises the piece and lays it
// out between prev and next; false when the cut or the recognition fails.
bool EvaluatePiece(_OCRENGINE* engine, const _BNODE* node, int32_t first, int32_t last, const _BNODE* prev,
                   const _BNODE* next, uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid,
                   int16_t flags, SCutPiece& piece);
// The node takes the piece's box, image, candidates and layout.
void GivePieceToNode(_BNODE* node, SCutPiece& piece, uint8_t level);
// A new node before node takes the piece; null when the pool is full (the
// piece keeps its image).
_BNODE* InsertNewCharBefore(_BLIST_GRR& list, _BNODE* line, _BNODE* node, SCutPiece& piece, uint8_t level);

// wideCharacters: the line's characters are wide, so the margin kept free at
// both edges is a quarter of the major width instead of a half.
uint8_t CalcCutPosCandidate_grr(uint16_t* out, const _BNODE* node, uint16_t majorWidth, uint16_t majorHeight,
                                const uint16_t* projection, const uint16_t* contour, bool wideCharacters = false);
int32_t GetOptimalCutPos_grr(_OCRENGINE* engine, uint16_t* candidates, uint8_t count, const _BNODE* node,
                             uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid, int16_t flags);
void GetCurrentWord_grr(const _BNODE* node, char* word, int32_t& position, int32_t& length, int16_t repeat);
int32_t CheckWordExist_grr(uint16_t* costs, const uint16_t* classes, int16_t n, char* word, int32_t position);
int32_t GetNumberAmount_grr(const char* word, int32_t position, int16_t n);
int32_t OcrFindOneCutPoint1(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, tagSIZE majorSize,
                            const uint16_t* projection, const uint16_t* contour, uint16_t nodeCost, uint8_t mode,
                            const uint16_t* valid, int16_t flags);
int32_t OcrSlant_Removal_grr(_BNODE* node);
// Cuts one node; 1 when it was cut.
int32_t OcrFindCutPoint3(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, tagSIZE majorSize,
                         const uint16_t* valid, int16_t flags, bool wideCharacters = false);
