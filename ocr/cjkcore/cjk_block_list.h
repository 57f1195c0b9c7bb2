#pragma once

// The recognizers' own copies of the block-tree members they use on the
// tree their caller hands them (the image tools' library is not theirs to
// link): taking a character node from the pool and returning one.

#include "ocr/shared/pixeltools_records.h"

namespace cjkcore {

// A character node with the box, linked between prev and next under line
// (its first child when prev is null) and counted; null when the pool is
// exhausted.
pixeltools::_BNODE* RequestCharacter(pixeltools::_BLIST* list, pixeltools::_BNODE* line, pixeltools::_BNODE* prev,
                                     pixeltools::_BNODE* next, pixeltools::_MYRECT box);
// Unlinks a character node from its line, frees it and lowers the counts.
void ReturnCharacter(pixeltools::_BLIST* list, pixeltools::_BNODE* node);

}  // namespace cjkcore
