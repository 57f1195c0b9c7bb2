// The segmenters the shipped library builds; a mode whose segmenter is not
// among them refuses the line, naming it.

#include "ocr/glyphcut/segment.h"

namespace glyphcut {

std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter kind, SLineBitmap* bitmap) {
  if (kind == ESegmenter::kLatin) return std::make_unique<CEngCharSeg>(bitmap);
  return nullptr;
}

void FindSuccessiveLatin(CCharSegBase&, _BLIST&) {}

bool HaveMerges() { return false; }

void MergeReadings(_BLIST&, _BLIST&, bool) {}

}  // namespace glyphcut
