// The line segmenters and the merge of two readings are not built yet: a
// mode that needs one refuses the line, naming it.

#include "ocr/glyphcut/segment.h"

namespace glyphcut {

std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter, SLineBitmap*) { return nullptr; }

bool MergeReadings(_BLIST&, _BLIST&, bool) { return false; }

}  // namespace glyphcut
