// The segmenters the shipped library builds, and the Latin run cutting and
// the merges the driver calls through them.

#include "ocr/glyphcut/segment.h"

namespace glyphcut {

std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter kind, SLineBitmap* bitmap) {
  switch (kind) {
    case ESegmenter::kLatin: return std::make_unique<CEngCharSeg>(bitmap);
    case ESegmenter::kMixed: return std::make_unique<CChiEngCharSeg>(bitmap);
    case ESegmenter::kSplitter: return std::make_unique<CMixSegCCExt>(bitmap);
    case ESegmenter::kChinese: break;
  }
  return std::make_unique<CChiCharSeg>(bitmap);
}

void FindSuccessiveLatin(CCharSegBase& splitter, _BLIST& blocks) {
  if (auto* s = dynamic_cast<CMixSegCCExt*>(&splitter)) s->FindSucsiveEng(blocks);
}

// The merges of a CJK and a Latin reading are not built yet: mode 6 of a
// set that asks for both readings refuses the line.
bool HaveMerges() { return false; }

void MergeReadings(CCharSegment&, _BLIST&, _BLIST&, bool) {}

}  // namespace glyphcut
