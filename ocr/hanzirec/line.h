#pragma once

// The line state of the Chinese line reader and the steps over it: the line
// driver (line_driver.cpp), block recognition, the size estimates and the
// small code tests (block_recog.cpp), the box mapping (rotation.cpp) and the
// final check (final_check.cpp, code_sequences.cpp).

#include "ocr/cjkcore/cjk_path.h"
#include "ocr/cjkcore/cjk_rules.h"
#include "ocr/hanzirec/hanzirec.h"
#include "ocr/shared/alpharec_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hanzirec {

inline constexpr int32_t kMaxBlocks = 300;

struct SIZEF {
  float cx = 0, cy = 0;
};

// Test seam: the classification of a crop (the record's box, the character
// record, the result, the code list of a restricted reading or null).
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
  int16_t nNumHeight = 0, nNumWidth = 0, nKanjiHeight = 0, nKanjiWidth = 0, nEngHeight = 0, nEngWidth = 0;
  int16_t nSpare[2] = {};
  _BITMAPPTR image{};
  pixeltools::_BLIST* pBlist = nullptr;
  pixeltools::_BNODE* pLine = nullptr;
  int32_t nOrient = 0;
  int32_t nRotated = 0;
  uint16_t wCharSet = 0;
  uint8_t bExtSet2 = 0;
  uint8_t bGB = 0;
  uint8_t bSpare = 0;
  uint8_t bExtSet = 0;
  int16_t nOut = 0;
  ClassifyFn classify;
  // Test seam: MergeLineBlock's scratch allocation fails.
  bool failMergeScratch = false;

  cjkcore::SPathLine PathLine() const;
  ESet Set() const { return bGB != 0 ? ESet::kGb : ESet::kBig5; }
  // A code of the line's set, written lead byte first.
  uint16_t G(uint16_t gbLeadFirst, uint16_t big5LeadFirst) const { return B(bGB != 0 ? gbLeadFirst : big5LeadFirst); }
  bool Vertical() const { return nRotated == 0 && (nOrient == 1 || nOrient == 3); }
};

// Box height as this library measures it: |top - bottom| + 1.
int32_t BoxHeight(const pixeltools::_MYRECT& r);
int32_t BoxWidth(const pixeltools::_MYRECT& r);

// The box mapping (rotation.cpp). deRotationRECT maps a box of a frame
// turned by the orientation into the frame of extents x, y: 1 (left b, top
// x-1-l, right t, bottom x-1-r), 2 the half turn, 3 to 5 (left y-1-b, top r,
// right y-1-t, bottom l); then left and right, top and bottom are ordered.
void deRotationRECT(int16_t x, int16_t y, pixeltools::_MYRECT& box, int16_t orientation);
void deRotationNODE(int16_t x, int16_t y, pixeltools::_BNODE* node, int16_t orientation);
// The box cut out of the line image (clipped to it; |top - bottom| + 1 rows)
// and turned upright by the orientation (1 a quarter turn clockwise, 2 a
// half turn, 3 three quarters, others none), as a byte image, 1 ink, rows
// from the top. 1 on success, -1 when the box misses the image or memory
// runs out (the output then holds nothing).
struct SCrop {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
int32_t RotateImage(const _BITMAPPTR& source, pixeltools::_MYRECT box, int16_t orientation, SCrop* out);
// Offered beside the cut-outs: a bitmap made by the CJK image code turned by
// 0, 90, 180 or 270 degrees in place; -1 with the caller's bitmap untouched
// for another angle or when memory runs out.
int32_t Rotate_BinaryBitmap(_BITMAPPTR& image, int32_t angle);

// Block recognition: crops and turns the record's box, classifies it and
// sets lCost. A failed crop leaves the record as it was.
void RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust);
// The shape penalty of a recognized record (crop w x h).
int32_t ShapePenalty(const ParamStruct* p, const RECT_RECOG_RESULT* record, int32_t w, int32_t h, int32_t size);
bool IsLegalPosition(const ParamStruct* p, const RECT_RECOG_RESULT* record, int32_t size);
void EstAvgSizeByRecogResult(ParamStruct* p);
// The three-band average: mode 0 widths, 1 heights, 2 gaps.
int32_t GetAvg(const int16_t* values, const uint16_t* shapes, int16_t count, float& first, float& second, int16_t mode);

// Small tests of codes.
int32_t GetType(uint16_t code, bool gb);
int32_t IsSplitChar(uint16_t codeSetOrder, bool gb);
int32_t ChiNum(uint16_t code, bool gb);
int32_t IsLegalChar(uint16_t code, uint16_t distance, int16_t, int16_t, uint16_t);
// The nine numerals of a set, closed by 0.
const uint16_t* Numerals(bool gb);

// The first grouping of the blocks into runs of at most six by the
// estimates width, height and gap (simple_merge.cpp): each run's record
// index goes to path, a record at state 0 takes the run's box and state 1.
// The count written.
int16_t SimpleMerge(const cjkcore::SPathLine& line, float width, float height, float gap, uint16_t* states,
                    int16_t* path);

// Line driver steps.
int16_t GetLineInfo(ParamStruct* p);
// 1 on success; 0 after a failed scratch allocation, which has released the
// line's four arrays (the driver then stops).
int32_t MergeLineBlock(ParamStruct* p);
void RecogLineBlock(ParamStruct* p);
void DumpResult(ParamStruct* p);
// Measuring seam of the stage benchmark: the corrections a line is read
// without (the library's entry runs them all).
inline constexpr uint32_t kOffPostProcess = 1, kOffFinalCheck = 2, kOffUnderstand = 4, kOffPhraseCheck = 8;
void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
              int32_t rotated, uint16_t charSet, uint8_t extSet, uint8_t extSet2, uint8_t gb, uint8_t spare,
              const ClassifyFn& classify, bool failMergeScratch = false, uint32_t stagesOff = 0);

// The rules' policy over the line state (final_check.cpp).
class CChineseRules : public cjkcore::IRulePolicy {
 public:
  explicit CChineseRules(ParamStruct* p);
  int32_t RecogRecord(int32_t index, int32_t size) override;
  int32_t CodeType(uint16_t code) const override;
  int32_t Height(const pixeltools::_MYRECT& box) const override;
  void PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) override;
  const cjkcore::SRuleRows& Rows() const override;

 private:
  ParamStruct* p_;
  cjkcore::SRuleRows rows_;
};

// The rule line over the reader's state; the path length goes through a
// 16-bit count the rules write back.
struct SChineseRuleLine {
  explicit SChineseRuleLine(ParamStruct* p);
  ~SChineseRuleLine() { p_->nOut = count_; }
  SChineseRuleLine(const SChineseRuleLine&) = delete;
  SChineseRuleLine& operator=(const SChineseRuleLine&) = delete;

  cjkcore::SRuleLine line;

 private:
  ParamStruct* p_;
  int16_t count_;
};

// The record of the path positions first to last (recognized when it was
// not and no code is forced; a forced code on a record never recognized is
// its one candidate at 1500); -1 past 6 blocks.
int32_t RecogMergeBlock(ParamStruct* p, int32_t first, int32_t last, uint16_t code);
// RecogMergeBlock, then the positions become the one record; -1 with the
// path unchanged.
int32_t MergeBlock(ParamStruct* p, int32_t first, int32_t last, uint16_t code);
int32_t SplitBlockTest(ParamStruct* p, int32_t pos, uint16_t code, uint16_t mask);

// The final check and its own rules.
void FinalCheck(ParamStruct* p);
// Runs a step; with the trace on, prints the path when the step changed it.
void RunStep(const char* name, void (*step)(ParamStruct*), ParamStruct* p);
void MergeOneChar(ParamStruct* p);
void MergeByRatio(ParamStruct* p);
void MergeSpecVerCode(ParamStruct* p);
// Low pieces near the middle row of a horizontal line become one dash, or
// 一 when it is as wide as a character or stands beside one.
void MergeBreakedOne(ParamStruct* p);
// The tall half of a full-width character joins the nearer neighbour that
// reads a hanzi when together they are about square.
void MergeFullVPart(ParamStruct* p);
// Offered beside the final check: a two-block hanzi whose blocks read as
// two well-read single-byte characters (not 1, l or I) becomes those two.
void SplitTest2(ParamStruct* p);
// Wide merged entries re-segmented by recognition on every line; a GB entry
// reading 门 is kept whole.
void SplitTestBySize(ParamStruct* p);
void MergeBySpcCodeSeq(ParamStruct* p);
// Doubtful entries read again over their own blocks or with both
// neighbours (post_process.cpp).
void PostProcess(ParamStruct* p);
// Brackets paired: an empty pair becomes '0', a lone bracket is looked for
// inside a two-block entry before it (post_process.cpp).
void BraceCheck(ParamStruct* p);
// Offered beside the final check: on a line with two address words, the
// narrow run around an early letter is read again with letters costing more.
void CheckByAddress(ParamStruct* p);
// Offered beside PostProcess: its older form, which moves the walk by the
// entries a window added or took.
void PostProcess2(ParamStruct* p);
// Runs of entries that cannot stand, between double-byte entries or
// brackets, cut again about a character wide (vertical.cpp).
void MergeContinueVerBlock(ParamStruct* p);
// Offered beside the final check, on lines read top to bottom with a
// character height: stroke-like readings fixed, entries holding more than
// one stroke group split and strokes joined into 一 二 三
// (numeral_strokes.cpp).
void MergeChinaNum(ParamStruct* p);
// Characters re-labelled by their neighbours, size and position, and on
// traditional lines an alternative candidate taken when the next
// character's usual predecessors list it and not the first reading
// (understand.cpp).
void Understand(ParamStruct* p);
void CheckByForePhrase(ParamStruct* p);

}  // namespace hanzirec
