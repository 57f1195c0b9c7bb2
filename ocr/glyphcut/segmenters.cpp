// The line segmenters and the merge of two readings are not built yet: a
// mode that needs one refuses the line, naming it.

#include "ocr/glyphcut/segment.h"

namespace glyphcut {

std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter, SLineBitmap*) { return nullptr; }

void FindSuccessiveLatin(CCharSegBase&, _BLIST&) {}

bool HaveMerges() { return false; }

void MergeReadings(_BLIST&, _BLIST&, bool) {}

}  // namespace glyphcut
