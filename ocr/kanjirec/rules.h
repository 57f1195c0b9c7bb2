#pragma once

// The final check of a Japanese line: the fixed chain of split, merge and
// correction rules over the chosen path (final_check.cpp), with the rules of
// their own here (split_rules.cpp, merge_rules.cpp, code_sequences.cpp) and
// the shared ones of ocr/cjkcore/cjk_rules.h filled with Japanese rows.

#include "ocr/cjkcore/cjk_rules.h"
#include "ocr/kanjirec/line.h"

#include <functional>
#include <string>
#include <vector>

namespace kanjirec {

// The Japanese rows and measures of the shared rules.
class CJapaneseRules : public cjkcore::IRulePolicy {
 public:
  explicit CJapaneseRules(ParamStruct* p) : p_(p) {}
  int32_t RecogRecord(int32_t index, int32_t size) override;
  int32_t CodeType(uint16_t code) const override;
  int32_t Height(const pixeltools::_MYRECT& box) const override;
  void PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) override;
  const cjkcore::SRuleRows& Rows() const override;

 private:
  ParamStruct* p_;
};

// The records of the best path over blocks first to last (mask as the path
// search takes it, 0 for none), in line order; empty when the search fails,
// runs out of memory or finds nothing.
std::vector<int16_t> BestPathRecords(ParamStruct* p, CJapaneseRules& policy, int32_t first, int32_t last,
                                     uint16_t mask);

// The shared rules' view of the line state (read afresh before each step).
cjkcore::SRuleLine RuleLine(ParamStruct* p);

// The path as the trace prints it (ASCII as itself, other codes in
// Shift-JIS hex, merged entries with their block count), and whether
// TVO_OCR_TRACE asks for it.
std::string PathText(const ParamStruct* p);
bool TraceOn();

// Called after each step of the chain with its name.
using StepObserver = std::function<void(const char* step)>;
void FinalCheck(ParamStruct* p, const StepObserver& after = StepObserver());

// Local re-segmentation of doubtful entries, after the first path and
// before the final check; PostProcess2 is its older form (not in the chain).
void PostProcess(ParamStruct* p);
void PostProcess2(ParamStruct* p);
// Final-check rules of their own: the Latin-looking run of an address line,
// bracket pairing (BraceCheckV, its vertical form, is not in the chain) and
// voicing marks cut off a kana.
void CheckByAddress(ParamStruct* p);
void BraceCheck(ParamStruct* p);
void BraceCheckV(ParamStruct* p);
void MergeJapRTPoint(ParamStruct* p);

// Split tests.
void SplitTestBySize(ParamStruct* p);
void SplitTest2(ParamStruct* p);
void SplitTest3(ParamStruct* p);
void SplitTest4(ParamStruct* p);
void SplitByPostMark(ParamStruct* p);
int32_t SplitBlockTest(ParamStruct* p, int16_t pos, uint16_t code, uint16_t mask);
void SplitChinaBtwEng(ParamStruct* p);
// Cuts wide single blocks holding touching characters into pieces that
// become blocks of their own: the record table, the path and the blocks'
// sizes, gaps and shapes are rebuilt (needs a kanji width).
void SplitConnectChar(ParamStruct* p);
// The column profile of a byte image (1 ink, rows from the top): the ink
// height of each column and its flatness against its neighbours.
struct SProfile {
  std::vector<int16_t> height;
  std::vector<float> flat;
};
bool ComputePRF(const uint8_t* image, int16_t width, int16_t height, SProfile* out);
// The cut columns of a profile: 0, the columns at a flat valley, width - 1,
// cuts too close together thinned. Their number.
int32_t SearchCutPoint(const SProfile& profile, int16_t width, uint16_t height, std::vector<int16_t>* cuts);
// Merge rules.
int16_t RecogMergeBlock(ParamStruct* p, int16_t first, int16_t last, uint16_t code);
int16_t MergeBlock(ParamStruct* p, int16_t first, int16_t last, uint16_t code);
void MergeSpecVerCode(ParamStruct* p);
void MergeBySpcCodeSeq(ParamStruct* p);
// How many numbered rules a group of the code-sequence tables holds (1 or 2).
int32_t CodeSequenceRuleCount(int32_t group);
void MergeSmallBlock(ParamStruct* p);
void MergeByRatio(ParamStruct* p);
void MergeSpecCode(ParamStruct* p);
void MergeBreakedOne(ParamStruct* p);
void MergeTouchBlock(ParamStruct* p);
void MergeEngBtwCBlock(ParamStruct* p);
void MergeContinueVerBlock(ParamStruct* p);
void MergeIllegalBlock(ParamStruct* p);
void MergeOneChar(ParamStruct* p);
void MergeName(ParamStruct* p);
void MergeFullVPart(ParamStruct* p);
// Numerals of vertical lines.
void SplitIllegalChiNum(ParamStruct* p);
void CheckChinaNum(ParamStruct* p);
void MergeChinaNum(ParamStruct* p);
int32_t GetFlatChiNumRange(ParamStruct* p);

}  // namespace kanjirec
