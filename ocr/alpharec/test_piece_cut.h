#pragma once

// The one-column cut search on a hand-made node for the builds' tests: a
// node of 20 columns whose left stroke (columns 0-4) and right body (8-19)
// stand apart, and a test classifier that reads a piece by its width, so
// that a build's cut refusals are tried on the pieces they name.

#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"

#include <cstdint>

namespace alpharec_test {

struct SPieceReading {
  uint16_t narrow = 'l';  // a piece of at most 8 columns
  uint16_t wide = 'n';
  uint16_t score = 1500;
};

inline SPieceReading& PieceReading() {
  static SPieceReading reading;
  return reading;
}

inline int32_t ReadPieceOfWidth(const CharInfo* info, _RECOGRESULT* result) {
  const SPieceReading& r = PieceReading();
  result->count = 1;
  result->classes[0] = ClassOfCode(info->width <= 8 ? r.narrow : r.wide);
  result->distances[0] = r.score;
  result->flag = 1;
  return 1;
}

// Adds "a", the two-piece node read as code, and "e"; tall pieces reach the
// capitals' height, the others stand 13 rows high.
inline _BNODE* AddTwoPieceNode(SLine& l, uint16_t code, uint16_t score, bool leftTall, bool rightTall) {
  l.AddText("a");
  _BNODE* n = l.Add(code, MYRECT{12, 20, 31, 1}, score);
  n->pixelCount = 0;
  for (int32_t row = 0; row < 20; ++row) {
    for (int32_t col = 0; col < 20; ++col) {
      const bool ink = col < 5 ? (leftTall || row < 13) : (col > 7 && (rightTall || row < 13));
      n->image[row * 20 + col] = ink ? 0 : 255;
      n->pixelCount += ink ? 1 : 0;
    }
  }
  l.Add('e', MYRECT{34, 20, 43, 1});
  return n;
}

// Runs the one-column cut search over the node; non-zero when it cut.
inline int32_t SearchOneCut(_OCRENGINE* engine, SLine& l, _BNODE* n, uint16_t toBeat, uint8_t mode,
                            const uint16_t* valid, int16_t flags) {
  const int32_t w = BoxWidth(n->box), h = BoxHeight(n->box);
  uint16_t columns[64] = {};
  uint16_t contour[64] = {};
  VProjection_grr(n->image, static_cast<int16_t>(w), static_cast<int16_t>(h), columns);
  VContourProfile_grr(n->image, static_cast<int16_t>(w), static_cast<int16_t>(h), contour);
  SetTestClassifier(ReadPieceOfWidth);
  const int32_t cut = OcrFindOneCutPoint1(engine, l.list, n, tagSIZE{10, 20}, columns, contour, toBeat, mode, valid, flags);
  SetTestClassifier(nullptr);
  return cut;
}

}  // namespace alpharec_test
