#pragma once

// The word pick behind the exports: the Latin words of a recognized line,
// ranked by their distance from the pen tip (the middle of the line image)
// and by whether the English word list knows them.

#include "ocr/shared/pixeltools_records.h"
#include "ocr/spellfix/spellfix.h"

#include <cstdint>

namespace linetrans {

using pixeltools::_BLIST;
using pixeltools::_BNODE;

// The handle of the English word list; null when none is loaded.
extern SEngDictionary* Dict;

// One word candidate. The box is the union of the word's character boxes in
// stored rows (row 0 at the bottom of the image, top >= bottom).
struct _WORDBLOCK {
  int32_t left, top, right, bottom;
  char word[72];  // at most 71 letters, zero-ended
  int32_t dictionary;  // non-zero: the word gets the dictionary discount
  int32_t dx, dy;      // the reference point's distance from the box; <= 0 inside
  float cost;          // lower ranks first
  int32_t id;          // running number of the word within the call, from 1
};

// An integer approximation of the distance between two points.
uint32_t length(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The distances of the reference point (px, py) from the record's box.
void Decide_Distance(_WORDBLOCK& record, int32_t px, int32_t py);
// The record's ranking cost.
float Decide_Cost(const _WORDBLOCK& record);
// Puts the record before the first one of greater cost.
void Insert_by_Priority(const _WORDBLOCK& record, int32_t& count, _WORDBLOCK* records);
// Grows box (left, top, right, bottom) by the node's box, unless the node
// stands far above or below the one before it in its line.
void Expand_Block(int32_t* box, const _BNODE* node);

// Decides each closed word's distances, dictionary flag and cost in the
// order the words close, against the nearest word so far.
class CWordScorer {
 public:
  CWordScorer(int32_t px, int32_t py) : m_px(px), m_py(py) {}
  // found: the word list holds the record's word.
  void Score(_WORDBLOCK& record, bool found);

 private:
  int32_t m_px, m_py;
  _WORDBLOCK m_nearest{};
  bool m_haveNearest = false;
  int32_t m_a = 0, m_b = 0;  // the dx and dy of the record that last became the nearest
};

class CTranslateBase {
 public:
  virtual ~CTranslateBase() = default;
};

class CLumentaTrans : public CTranslateBase {
 public:
  explicit CLumentaTrans(pixeltools::CHDBitmap* image);
  // Turns the line's characters into words, removes every character that is
  // not part of one and writes each character's word rank into its group id
  // field (dwCustom); a character whose digit or symbol was taken for a
  // letter records which candidate it moved to the front (dwMark2). 1, or 0
  // when no word list can be loaded.
  int32_t Translation_4_Lum(_BLIST* list, uint8_t orientation);

 private:
  pixeltools::CHDBitmap* m_image;  // borrowed
  int32_t m_width = 0, m_height = 0;
};

}  // namespace linetrans
