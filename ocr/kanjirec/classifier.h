#pragma once

// The working record of one Japanese character recognition and the steps
// that share it: the classifier (classifier.cpp) and the similar-character
// tests (similar_chars.cpp).

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/kanjirec/kanjirec.h"

#include <cstdint>
#include <vector>

namespace kanjirec {

// One 8-connected component of the character image: its box (columns left
// to right, rows first to last, row 0 the top) and its ink.
struct SComponent {
  int16_t left, first, right, last;
  uint16_t pixels;
};

struct SClassifier {
  cjkcore::STemplateFile file;
  const CharInfo* pInfo = nullptr;
  uint16_t wAllowed = 0;
  bool bCjk = false, bEng = false, bNum = false, bCjkOnly = false;
  bool bExtSet = false, bExtSet2 = false, bMergeTest = false;
  uint16_t wCharType = 0;
  bool bVeryWide = false, bVeryTall = false;
  bool bNoDetail = false;
  uint8_t image[64 * 64] = {};
  uint8_t raw[640] = {};
  int16_t feat[64] = {};
  // Template indexes (closed by 0xFFFF) and their distances: room for every
  // template once and the favoured classes' templates again.
  std::vector<uint16_t> candTmpl;
  std::vector<uint16_t> candDist;
  int32_t nCand = 0;
  uint16_t bestTmpl[kBestCount + 1] = {};
  uint16_t bestDist[kBestCount + 1] = {};
  int32_t nBest = 0;
  int16_t nBestNode = -1, nSecondNode = -1;
  bool bFavour = false;
  uint16_t favourClass[kMaxFavoured + 1] = {};
  int32_t nFavour = 0;
  std::vector<SComponent> components;

  int32_t Width() const { return pInfo->width; }
  int32_t Height() const { return pInfo->height; }
  // Ink at (x, y) of the character image, row 0 the top; outside is paper.
  bool Ink(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < pInfo->width && y < pInfo->height &&
           pInfo->pImage[static_cast<size_t>(y) * pInfo->width + x] != 0;
  }
};

// The classifier's own insertion: an absent code is inserted at place and
// takes over the second value and distance there; a code present after the
// place moves up to it and takes over the distance there; a code at or
// before the place stays.
void InsertCand(_RECOGRESULT* result, uint16_t code, int32_t place);

// Steps the library offers beside its entries.
// Fills one-pixel gaps of a byte image: a paper pixel between two ink runs
// of a row (then of a column) becomes ink when the shorter run beside it is
// at least 3 long and not shorter than the ink run crossing it.
void PreProcess(int32_t width, int32_t height, uint8_t* image);
// Appends the templates of the listed classes, or of the digit classes,
// with their plain distances.
void AddDictSeq2Cand(SClassifier* g, const uint16_t* classes, int32_t count);
void AddNum2Cand(SClassifier* g);
// Adds the partial distances of one feature page (0 to 3: features 0-7,
// 8-15, 16-31, 32-63) to the candidates and keeps those below the cut that
// leaves the page's share (600, 300, 150, 20); the cut, or 10000 when the
// candidates are fewer.
uint32_t LevelCluster(SClassifier* g, int32_t level);
// Sorts the candidates into the best list keeping n; the number kept.
int32_t DSMatch(SClassifier* g, int32_t n);
// Exchanges the codes of two places of a result.
void SwapCandidate(_RECOGRESULT* result, int32_t a, int32_t b);

// Similar-character tests (similar_chars.cpp).
int32_t InsertSimilarChar(SClassifier* g, uint16_t code, uint16_t bestDistance, _RECOGRESULT* result);
bool IsMark(const SClassifier* g);
bool IsGreaterMark(const SClassifier* g);
void DetailMatch(SClassifier* g, _RECOGRESULT* result);
int32_t CheckSplit(const SClassifier* g, _RECOGRESULT* result);
bool IsCircle(const SClassifier* g);
bool IsDMark(const SClassifier* g);
bool Isi(const SClassifier* g);
bool IsEngDoubleBrace(const SClassifier* g);
int32_t Is3(const SClassifier* g);
int32_t IsJapLBrace(const SClassifier* g);
bool IsJapRBrace(const SClassifier* g);
bool IsTopBrace(SClassifier* g);
bool IsLeftJ4(const SClassifier* g);
bool Is0x9958(const SClassifier* g);
void EightCC(SClassifier* g);
void RemoveNoise(SClassifier* g, int32_t size);

// The mapped template file, checked; null when it is missing or refused
// (reported once on standard error).
const cjkcore::STemplateFile* Templates();
// The most templates a class of the mapped file owns (0 before it is mapped).
uint32_t WidestClass();
// The mapped phrase file's rows, or null.
const uint8_t* PhraseRows();

}  // namespace kanjirec
