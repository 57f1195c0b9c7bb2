#pragma once

// The line state of the Japanese line reader and the steps over it: the
// line driver (line_driver.cpp) and block recognition, the size estimates
// and the small code tests (block_recog.cpp).

#include "ocr/cjkcore/cjk_path.h"
#include "ocr/kanjirec/kanjirec.h"
#include "ocr/shared/alpharec_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kanjirec {

inline constexpr int32_t kMaxBlocks = 300;

struct SIZEF {
  float cx = 0, cy = 0;
};

using ClassifyFn = std::function<bool(const pixeltools::_MYRECT&, CharInfo&, _RECOGRESULT&, const uint16_t*)>;

struct ParamStruct {
  cjkcore::SBlockSize pBlkSize[kMaxBlocks] = {};
  int16_t pBlkGap[kMaxBlocks] = {};
  uint16_t pBlkShape[kMaxBlocks] = {};
  SIZEF sfWidth, sfHeight, sfGap;
  int16_t nBlock = 0;
  RECT_RECOG_RESULT* pRecog = nullptr;
  uint16_t* pState = nullptr;
  int16_t* pPath = nullptr;
  int16_t* pOut = nullptr;
  int16_t nPath = 0;
  float fCharSize = 0;
  uint16_t nColonRefSize = 0;
  int16_t nColonPos = -1;
  int16_t nNumHeight = 0, nNumWidth = 0, nKanjiHeight = 0, nKanjiWidth = 0, nKanaHeight = 0, nKanaWidth = 0,
          nEngHeight = 0, nEngWidth = 0;
  int16_t nSpare = 0;
  int16_t nChiNumWidth = 0, nChiNumStart = 0, nChiNumEnd = 0;
  _BITMAPPTR image{};
  pixeltools::_BLIST* pBlist = nullptr;
  pixeltools::_BNODE* pLine = nullptr;
  int32_t nOrient = 0;
  int32_t nRotated = 0;
  uint16_t wCharSet = 0;
  uint8_t bExtSet2 = 0;
  uint8_t bExtSet = 0;
  uint8_t bVertical = 0;
  int16_t nOut = 0;
  // Test seam: when set, the classification of a crop goes here (the
  // record's box, the character record, the result, and the code list of a
  // restricted reading or null).
  ClassifyFn classify;
  // The record table and state words when a step rebuilt them for more
  // blocks (SplitConnectChar); empty while the driver's own are in use.
  std::vector<RECT_RECOG_RESULT> ownRecords;
  std::vector<int16_t> ownWords;

  cjkcore::SPathLine PathLine() const;
};

// Block recognition: crops and turns the record's box, classifies it,
// corrects a thin first code in a square box and sets lCost (when adjust).
// The cost, 0 without adjust, negative when the crop failed.
int32_t RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust);
// The cost of a recognized record by the shape of its crop (w x h).
int32_t BlockCost(const ParamStruct* p, RECT_RECOG_RESULT* record, int32_t w, int32_t h, int32_t size);
void RecogSpecWord(ParamStruct* p, RECT_RECOG_RESULT* record, const uint16_t* codes);
void EstAvgSizeByRecogResult(ParamStruct* p);
// Promotes a numeral when a narrow, tall box reads better as one.
void RecogFlatChiNum(ParamStruct* p, RECT_RECOG_RESULT* record);
// Whether the record's first candidate is plausible for a character of the
// given width (n initial blocks; numerals: the numeral set is in play).
bool IsLegalChar(const RECT_RECOG_RESULT* records, int16_t index, int16_t width, int16_t n, int32_t numerals);
// The box of the blocks first to last: the record's own once it is
// recognized, else built from the single blocks.
pixeltools::_MYRECT GetRect(const ParamStruct* p, int16_t first, int16_t last);
// A byte image of a box of the line image (1 ink), rows from the top; empty
// when memory runs out.
std::vector<uint8_t> GetRectImg(const ParamStruct* p, const pixeltools::_MYRECT& box);
// The best path over the pieces that cut columns make of one box (its byte
// image given, rows from the top): each run of up to 6 pieces narrower than
// 1.5 x nKanjiWidth is recognized into pieces[k * m + j]; the chosen piece
// records, last first, go to path. Their number, -1 when memory runs out.
int32_t SearchBestPath(ParamStruct* p, const pixeltools::_MYRECT& box, const uint8_t* image, RECT_RECOG_RESULT* pieces,
                       const int16_t* cuts, int16_t cutCount, int16_t* path);

// The path policy of the Japanese reader.
class CJapanesePath : public cjkcore::IPathPolicy {
 public:
  explicit CJapanesePath(ParamStruct* p) : p_(p) {}
  int32_t RecogRecord(int32_t index, int32_t size) override;
  int32_t CodeType(uint16_t code) const override;

 private:
  ParamStruct* p_;
};

// Small tests of codes and boxes.
int32_t GetType(uint16_t code);
bool IsThinCode(uint16_t code);
bool IsChiNum(uint16_t code);
bool IsEngNum(uint16_t code);
bool isSquareCode(uint16_t code);
bool isVerJap(uint16_t code);
bool IsJapRTPCode(uint16_t code);
bool IsSplitChar(uint16_t code, int32_t vertical);
bool IsExcludCode(uint16_t code);
bool isSymbol(uint16_t code);
bool InVerChinaR(uint16_t code);
extern const uint16_t kChiPhoneSet[16];  // closed by 0

// Box height as the reader measures it: max(top - bottom, bottom - top + 1) + 1.
int32_t BoxHeight(const pixeltools::_MYRECT& r);
int32_t BoxWidth(const pixeltools::_MYRECT& r);

// The line driver of RecogLineJAP, its classifier calls going to classify
// when that is set. stagesOff (a test seam, for measuring what a stage
// brings) leaves out the correction stages it names.
inline constexpr uint32_t kStagePostProcess = 1, kStageFinalCheck = 2, kStageUnderstand = 4;
void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
              int32_t rotated, uint16_t charSet, uint8_t extSet, const ClassifyFn& classify, uint32_t stagesOff = 0);

// Line driver steps.
// The shape and position flags of a block box against the block before it
// in reading order (none: shape flags only).
uint16_t BlockShape(const pixeltools::_MYRECT& box, const pixeltools::_MYRECT* ref);
int16_t GetLineInfo(ParamStruct* p);
int32_t MergeLineBlock(ParamStruct* p);
void RecogLineBlock(ParamStruct* p);
void DumpResult(ParamStruct* p);

}  // namespace kanjirec
