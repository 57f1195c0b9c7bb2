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

void MergeReadings(CCharSegment& segment, _BLIST& main, _BLIST& latin, bool vertical) {
  if (vertical) segment.Merge2OcrResultVer(main, latin);
  else segment.Merge2OcrResultHor(main, latin);
}

}  // namespace glyphcut
