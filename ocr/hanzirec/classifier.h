#pragma once

// The working record of one Chinese character recognition and the steps
// that share it (classifier.cpp, detail_match.cpp).

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hanzirec/code_lists.h"
#include "ocr/hanzirec/hanzirec.h"

#include <cstdint>
#include <vector>

namespace hanzirec {

struct SClassifier {
  ESet set = ESet::kGb;
  const SLayout* layout = &kGbLayout;
  const SSetLists* lists = nullptr;
  cjkcore::STemplateFile file;
  const CharInfo* pInfo = nullptr;
  bool bCjk = false, bEng = false, bNum = false;
  bool bExtSet = false, bExtSet2 = false, bMergeTest = false;
  bool bBothHanziFlags = false;  // wFlag has both 0x10 and 0x20
  uint16_t wCharType = 0;
  bool bVeryWide = false, bVeryTall = false;
  bool bNoDetail = false;
  uint8_t image[64 * 64] = {};
  uint8_t raw[640] = {};
  int16_t feat[64] = {};
  std::vector<uint16_t> candTmpl;  // template indexes, closed by 0xFFFF
  std::vector<uint16_t> candDist;
  int32_t nCand = 0;
  uint16_t bestTmpl[kBestCount + 1] = {};
  uint16_t bestDist[kBestCount + 1] = {};
  int32_t nBest = 0;
  int16_t nBestNode = -1, nSecondNode = -1;
  uint32_t bestNodeCost = 0;
  uint16_t favourClass[kMaxFavoured] = {};
  int32_t nFavour = 0;

  int32_t Width() const { return pInfo->width; }
  int32_t Height() const { return pInfo->height; }
  bool Ink(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < pInfo->width && y < pInfo->height &&
           pInfo->pImage[static_cast<size_t>(y) * pInfo->width + x] != 0;
  }
  bool Big5() const { return set == ESet::kBig5; }
  // A code of the set written lead byte first (G(0xD2BB, 0xA440) is 一 in
  // either set).
  uint16_t G(uint16_t gbLeadFirst, uint16_t big5LeadFirst) const { return B(Big5() ? big5LeadFirst : gbLeadFirst); }
};

// Takes the data set, flags and mapped file of a character record: 0, -1
// for a record asking for both sets at once (said once on standard error)
// or out of memory, -2 when the set's file is missing.
int32_t ReadDataBase(SClassifier* g, const CharInfo* info);
// The normalised image and features of the record's image; false when it
// cannot be normalised.
bool ComputeFeatures(SClassifier* g);

// Takes the data set, flags and mapped file of a character record: 0, -1
// for a record asking for both sets at once (said once on standard error)
// or out of memory, -2 when the set's file is missing.
int32_t ReadDataBase(SClassifier* g, const CharInfo* info);
// The normalised image and features of the record's image; false when it
// cannot be normalised.
bool ComputeFeatures(SClassifier* g);

// The swapping insertion of this library: a code present after the place
// trades codes with the code at the place (distances stay); a code at or
// before it changes nothing; an absent code is inserted at the place,
// keeping the distance and second value there, the tenth dropped.
void InsertCand(_RECOGRESULT* result, uint16_t code, int32_t place);

// The detail match and the split check (detail_match.cpp).
void DetailMatch(SClassifier* g, _RECOGRESULT* result);
int32_t CheckSplit(const SClassifier* g, _RECOGRESULT* result);
bool IsSemiColon(const SClassifier* g);
bool IsMark(const SClassifier* g);
// Ink runs along row y (or column x when column is set) of the image.
int32_t GetCrossCount(const SClassifier* g, int32_t at, bool column);

// Steps the library offers with no caller in the pipeline.
// One smoothing pass over a byte image: a paper pixel whose opposite
// neighbours (left and right, or above and below) are ink becomes ink; an
// ink pixel with no ink on either diagonal side becomes paper.
void Smooth(int32_t width, int32_t height, uint8_t* image);
// 256 - 256 * first / second, 0 when second is 0.
int32_t Cost2Conf(uint32_t first, uint32_t second);
// Appends every template of the ten digit classes with its plain distance.
void AddNum2Cand(SClassifier* g);
// The n nearest candidates (at most the fifteen of the short list) into
// the short list, nearest first; how many it holds.
int32_t DSMatch(SClassifier* g, int32_t n);
// Appends every template of the ten digit classes with its plain distance.
void AddNum2Cand(SClassifier* g);
// The n nearest candidates (at most the fifteen of the short list) into
// the short list, nearest first; how many it holds.
int32_t DSMatch(SClassifier* g, int32_t n);

}  // namespace hanzirec
