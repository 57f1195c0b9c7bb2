#pragma once

// Measures of the block list's nodes that the grouping stages share.

#include "ocr/pixeltools/components.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace pixeltools {

// The first line of the first group; null when there is none.
inline _BNODE* FirstLine(_BLIST& list) { return list.pHead ? list.pHead->child : nullptr; }
inline int32_t CentreX(const _BNODE* n) { return (n->rect.left + n->rect.right) / 2; }
inline int32_t CentreY(const _BNODE* n) { return (n->rect.top + n->rect.bottom) / 2; }
inline int32_t H(const _BNODE* n) { return BoxHeight(n->rect); }
inline int32_t W(const _BNODE* n) { return BoxWidth(n->rect); }

}  // namespace pixeltools
