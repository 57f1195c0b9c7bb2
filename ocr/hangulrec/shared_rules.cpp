// The Korean side of the rules the CJK readers share: the policy they call
// back (reading a slot, measuring a box, putting a candidate first, the
// Korean codes they name) and the set FinalCheck runs them through.

#include "ocr/cjkcore/cjk_rules.h"
#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cstdlib>

namespace hangulrec {

namespace {

// 一 二 三 四 五 六 七 八 九, in the recognizer's code form.
constexpr uint16_t kHanjaNumerals[] = {0xE9EC, 0xA3EC, 0xB2DF, 0xCCDE, 0xE9E7, 0xBFD7, 0xD2F6, 0xA2F8, 0xFACE, 0};
constexpr uint16_t kQuotes[] = {kLeftSingleQuote, kRightSingleQuote, kLeftDoubleQuote, kRightDoubleQuote, 0};

const cjkcore::SRuleRows kKoreanRows = [] {
  cjkcore::SRuleRows r;
  // The vertical brackets are not classes of the model: only a forced code
  // reads as one.
  r.verticalOpen = 0xD2A1;
  r.verticalClose = 0xD3A1;
  r.dash = 0x2D;
  r.bar = kHanjaOne;
  r.numerals = kHanjaNumerals;
  // A well-read quote is tall and narrow by nature: never grown.
  r.tallCuts = kQuotes;
  r.rejectDistance = kGoodDistance;
  r.sizeSplitEveryLine = true;
  return r;
}();

// The rule line over the reader's state; the path length goes through a
// 16-bit count the rules write back.
struct SKoreanRuleLine {
  explicit SKoreanRuleLine(ParamStruct* p) : p_(p), count_(static_cast<int16_t>(p->nOut)) {
    line.path = p->PathLine();
    line.out = p->pOut;
    line.count = &count_;
    line.charSize = p->fCharSize;
    line.heightAverage = p->sfHeight.cx;
    line.rotated = p->nRotated;
    if (p->pLine != nullptr) line.lineBox = p->pLine->rect;
    line.kanjiWidth = p->nHangulWidth;
    line.kanjiHeight = p->nHangulHeight;
    line.numHeight = p->nNumHeight;
    line.engHeight = p->nEngHeight;
  }
  ~SKoreanRuleLine() { p_->nOut = count_; }
  SKoreanRuleLine(const SKoreanRuleLine&) = delete;
  SKoreanRuleLine& operator=(const SKoreanRuleLine&) = delete;

  cjkcore::SRuleLine line;

 private:
  ParamStruct* p_;
  int16_t count_;
};

template <void (*Rule)(const cjkcore::SRuleLine&, cjkcore::IRulePolicy&)>
void RunShared(ParamStruct* p) {
  CKoreanRules policy(p);
  SKoreanRuleLine l(p);
  Rule(l.line, policy);
}

// Hangul that is about as wide as high: a union growing towards square
// means something only then.
void MergeByRatioWhenSquare(ParamStruct* p) {
  const int32_t h = p->nHangulHeight, w = p->nHangulWidth;
  if (h == 0 || w == 0 || 5 * std::abs(h - w) > std::max(h, w)) return;
  RunShared<cjkcore::MergeByRatio>(p);
}

}  // namespace

int32_t CKoreanRules::RecogRecord(int32_t index, int32_t size) {
  return RecogBlock(p_, &p_->pRecog[index], size, 0, 1, 0);
}
int32_t CKoreanRules::CodeType(uint16_t code) const { return GetType(code); }
int32_t CKoreanRules::Height(const pixeltools::_MYRECT& box) const { return BoxH(box); }

void CKoreanRules::PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) {
  if (result.wCount == 0 && place == 0) {
    // A slot that read as nothing holds the code alone.
    SetRejected(&result);
    result.wCount = 1;
    result.wCodes[0] = code;
    result.wDistances[0] = kForcedDistance;
    result.dwReject = 0;
    forced_ = true;
    return;
  }
  InsertCand(&result, code, static_cast<int16_t>(place));
}
const cjkcore::SRuleRows& CKoreanRules::Rows() const { return kKoreanRows; }

int32_t SharedMergeBlock(ParamStruct* p, int32_t i, int32_t j, uint16_t code) {
  CKoreanRules policy(p);
  SKoreanRuleLine l(p);
  const int32_t slot = cjkcore::MergeBlock(l.line, policy, i, j, code);
  if (slot >= 0 && policy.Forced()) p->pRecog[slot].lCost = kForcedDistance;
  return slot;
}

int32_t SharedSplitBlockTest(ParamStruct* p, int32_t i, uint16_t code, uint16_t mask) {
  CKoreanRules policy(p);
  SKoreanRuleLine l(p);
  return cjkcore::SplitBlockTest(l.line, policy, i, code, mask);
}

void MergeTouchBlock(ParamStruct* p) { RunShared<cjkcore::MergeTouchBlock>(p); }
void MergeSmallBlock(ParamStruct* p) { RunShared<cjkcore::MergeSmallBlock>(p); }

SSharedRules& SharedRules() {
  static SSharedRules rules = [] {
    SSharedRules r;
    r.mergeBlock = SharedMergeBlock;
    r.splitBlockTest = SharedSplitBlockTest;
    r.mergeFullVPart = RunShared<cjkcore::MergeFullVPart>;
    r.splitTestBySize = RunShared<cjkcore::SplitTestBySize>;
    r.mergeByRatio = MergeByRatioWhenSquare;
    r.mergeBreakedOne = RunShared<cjkcore::MergeBreakedOne>;
    r.mergeEngBtwCBlock = RunShared<cjkcore::MergeEngBtwCBlock>;
    return r;
  }();
  return rules;
}

}  // namespace hangulrec
