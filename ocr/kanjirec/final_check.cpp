// The final check of a Japanese line: its fixed order of steps, each run
// unconditionally (the steps test orientation and sizes themselves), and
// the Japanese rows of the shared rules.

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace kanjirec {

namespace {

// Written as stored: lead byte low.
constexpr uint16_t kTallCuts[] = {0xE882, 0x4383, 0x5E83, 0x6783, 0x6883, 0x7183, 0x7E83, 0x8183, 0x8A83, 0x868D, 0x6D96, 0};

// The two-byte codes in these rows have the lead byte low, as the shared rules meet them in the
// records: 0x4281 is 81 42. The lists numerals and tallCuts are closed by 0, so a code added to
// either must go before that 0.
const cjkcore::SRuleRows kRows = [] {
  cjkcore::SRuleRows r;
  r.verticalOpen = 0xDC81;
  r.verticalClose = 0xDD81;
  r.dash = '-';
  r.bar = 0xEA88;
  r.smallStop = 0x4281;
  r.ellipsis = 0x6381;
  r.cornerOpen = 0x7581;
  r.cornerClose = 0x7681;
  r.touchLeft = 0x4383;
  r.touchRight = 0x6783;
  r.slashStroke = 0x6D83;
  r.lastKana = 0x8394;
  r.numerals = kChiPhoneSet;
  r.tallCuts = kTallCuts;
  r.rejectDistance = 2000;
  return r;
}();

}  // namespace

// The path as text for the trace: ASCII as itself, other codes in hex
// (Shift-JIS order), each with its block count.
std::string PathText(const ParamStruct* p) {
  std::string text;
  char buffer[24];
  for (int32_t i = 0; i < p->nOut; ++i) {
    // pOut holds record indexes, not codes, so the text is found through pRecog and shows the
    // first candidate only.
    const int32_t r = p->pOut[i];
    const uint16_t c = p->pRecog[r].result.wCodes[0];
    // Blank and code 0 fall outside the printable range and appear in hex, 0 as 0000. J turns a
    // stored 0x4281 into the readable 8142.
    if (c >= 0x21 && c < 0x7F) std::snprintf(buffer, sizeof buffer, " %c", static_cast<char>(c));
    else std::snprintf(buffer, sizeof buffer, " %04X", J(c));
    text += buffer;
    // Records lie in rows of nBlock by the number of blocks they join. With nBlock 10, record 7 is
    // a single block and gets no suffix, while record 23 gets /3.
    if (r >= p->nBlock) text += "/" + std::to_string(r / p->nBlock + 1);
  }
  return text;
}

bool TraceOn() {
  const char* v = std::getenv("TVO_OCR_TRACE");
  return v != nullptr && *v != '\0';
}

int32_t CJapaneseRules::RecogRecord(int32_t index, int32_t size) {
  // A rule reads a record again with no previous code (0) and with adjust 1, so that lCost is set
  // and the cost comes back, negative when the crop failed.
  return RecogBlock(p_, &p_->pRecog[index], size, 0, 1);
}
int32_t CJapaneseRules::CodeType(uint16_t code) const { return GetType(code); }
int32_t CJapaneseRules::Height(const pixeltools::_MYRECT& box) const { return BoxHeight(box); }
void CJapaneseRules::PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) {
  InsertCand(&result, code, place);
}
const cjkcore::SRuleRows& CJapaneseRules::Rows() const { return kRows; }

// Builds the view of the line that a shared rule works on. The output path and its count are
// pointers, so a rule's edits land in p, while the sizes are copies. The view is built anew for
// each call, because a step may change the sizes or replace the path buffers.
cjkcore::SRuleLine RuleLine(ParamStruct* p) {
  cjkcore::SRuleLine l;
  l.path = p->PathLine();
  l.out = p->pOut;
  l.count = &p->nOut;
  l.charSize = p->fCharSize;
  l.heightAverage = p->sfHeight.cx;
  l.rotated = p->nRotated;
  if (p->pLine != nullptr) l.lineBox = p->pLine->rect;
  l.kanjiWidth = p->nKanjiWidth;
  l.kanjiHeight = p->nKanjiHeight;
  l.numHeight = p->nNumHeight;
  l.engHeight = p->nEngHeight;
  return l;
}

// Each use defines a function with the signature that the step table of FinalCheck needs. The
// policy and the line view live for that one call, so nothing is carried from one step to the next
// except through p.
#define KANJIREC_SHARED_RULE(name)    \
  void name(ParamStruct* p) {         \
    CJapaneseRules policy(p);         \
    cjkcore::name(RuleLine(p), policy); \
  }
KANJIREC_SHARED_RULE(SplitTestBySize)
KANJIREC_SHARED_RULE(MergeSmallBlock)
KANJIREC_SHARED_RULE(MergeByRatio)
KANJIREC_SHARED_RULE(MergeBreakedOne)
KANJIREC_SHARED_RULE(MergeTouchBlock)
KANJIREC_SHARED_RULE(MergeEngBtwCBlock)
KANJIREC_SHARED_RULE(MergeFullVPart)
#undef KANJIREC_SHARED_RULE

int32_t SplitBlockTest(ParamStruct* p, int16_t pos, uint16_t code, uint16_t mask) {
  CJapaneseRules policy(p);
  return cjkcore::SplitBlockTest(RuleLine(p), policy, pos, code, mask);
}
int16_t RecogMergeBlock(ParamStruct* p, int16_t first, int16_t last, uint16_t code) {
  CJapaneseRules policy(p);
  return static_cast<int16_t>(cjkcore::RecogMergeBlock(RuleLine(p), policy, first, last, code));
}
int16_t MergeBlock(ParamStruct* p, int16_t first, int16_t last, uint16_t code) {
  CJapaneseRules policy(p);
  return static_cast<int16_t>(cjkcore::MergeBlock(RuleLine(p), policy, first, last, code));
}

// Runs the steps in table order on the one path in p, each starting from what the step before it
// left. Moving an entry therefore changes what the later ones see.
void FinalCheck(ParamStruct* p, const StepObserver& after) {
  struct SStep {
    const char* name;
    void (*run)(ParamStruct*);
  };
  static const SStep kSteps[] = {
      {"CheckByAddress", CheckByAddress}, {"BraceCheck", BraceCheck},
      {"EstAvgSizeByRecogResult", EstAvgSizeByRecogResult},
      {"SplitTestBySize", SplitTestBySize}, {"SplitTest2", SplitTest2},
      {"MergeSpecVerCode", MergeSpecVerCode}, {"MergeBySpcCodeSeq", MergeBySpcCodeSeq},
      {"MergeSmallBlock", MergeSmallBlock}, {"MergeByRatio", MergeByRatio},
      {"SplitTest3", SplitTest3},       {"SplitTest4", SplitTest4},
      {"SplitByPostMark", SplitByPostMark}, {"MergeSpecCode", MergeSpecCode},
      {"CheckChinaNum", CheckChinaNum}, {"MergeChinaNum", MergeChinaNum},
      {"MergeBreakedOne", MergeBreakedOne}, {"MergeTouchBlock", MergeTouchBlock},
      {"MergeEngBtwCBlock", MergeEngBtwCBlock}, {"MergeJapRTPoint", MergeJapRTPoint},
      {"MergeContinueVerBlock", MergeContinueVerBlock}, {"MergeIllegalBlock", MergeIllegalBlock},
  };
  // Adding or removing a step must change this number too.
  static_assert(sizeof kSteps / sizeof kSteps[0] == 21, "the final check has 21 steps");
  const bool tracing = TraceOn();
  std::string before;
  if (tracing) {
    try {
      before = PathText(p);
    } catch (const std::bad_alloc&) {
    }
  }
  for (const SStep& step : kSteps) {
    // A step that runs out of memory ends there; its changes so far leave
    // a whole path (each rule builds what it puts in before changing it).
    try {
      step.run(p);
    } catch (const std::bad_alloc&) {
      Trace("final %s: out of memory", step.name);
    }
    if (tracing) {
      try {
        std::string now = PathText(p);
        // Only a change in the text is reported. A step that alters just sizes, costs or lower
        // candidates leaves no trace line.
        if (now != before) Trace("final %s:%s ->%s", step.name, before.c_str(), now.c_str());
        before = std::move(now);
      } catch (const std::bad_alloc&) {
        // Without a text for the current path, an older one would credit this step's changes to
        // the next step. The next trace line then starts from an empty left side.
        before.clear();
      }
    }
    // The observer hears of each step, including one that ran out of memory. It is called outside
    // the try blocks, so an exception it throws ends the check.
    if (after) after(step.name);
  }
}

}  // namespace kanjirec
