#pragma once

// Operations the library offers on a block tree and on 1-bit images:
// projections of a rectangle, statistics of a line's characters, and
// re-grouping of overlapping characters, close characters and lines that
// continue each other. Column ranges are clipped to the line's box and
// rectangles to the image, so no input reads or writes outside them.

#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace hanzirec {

// The average run of empty columns in x0..x1 over the characters lying in
// it; 0 without any (or when memory is short).
int32_t AVGGAP(const pixeltools::_BNODE* line, int32_t x0, int32_t x1);
// The right edge before and the left edge after the widest gap in x0..x1.
std::pair<int16_t, int16_t> MaxGap(const pixeltools::_BNODE* line, int32_t x0, int32_t x1);
// The average gap between neighbours below limit, or 999.
int32_t AvMaxGap(const pixeltools::_BNODE* line, int32_t limit);
// Average width (capped by the line's height) and height of the characters.
std::pair<int32_t, int32_t> AVGSIZE(const pixeltools::_BNODE* line);
// The same over the characters overlapping x0..x1 (0, 0 without any).
std::pair<int32_t, int32_t> AVGSIZER(const pixeltools::_BNODE* line, int32_t x0, int32_t x1);
// Largest capped width and height of the characters centred in x0..x1.
std::pair<int32_t, int32_t> MaxWidthHeight(const pixeltools::_BNODE* line, int32_t x0, int32_t x1);
// Ink counts per column (mode 0) or row of rect added into counts, indexed
// from the rectangle's left or bottom; entries past length are not written.
void XY_Projection(const _BITMAPPTR& image, pixeltools::_MYRECT rect, int32_t* counts, size_t length, int32_t mode);
// The extent of ink per column (mode 0) or row of rect.
void Contour_Projection(const _BITMAPPTR& image, pixeltools::_MYRECT rect, int32_t* out, size_t length, int32_t mode);
// The characters of each line whose columns overlap become one; 0 when
// memory is short, the list then as it was.
int32_t ProjectLineAndMergeCharacter(pixeltools::_BLIST* list);
// Close neighbours that together are about square become one (modes 0 and
// 2 do nothing).
void Gap_Merge(pixeltools::_BLIST* list, int32_t mode);
// Lines level with each other and near join (modes 0 and 2 do nothing).
bool MergeByCharNo(pixeltools::_BLIST* list, int32_t mode);

// Node operations of the block tree offered beside these. InitFreeList
// chains count nodes through their next links and returns the last (null
// for none); SetNode fills a node's box, type and four links and clears its
// candidate count; IsEmptyChild tells whether a node has no first child.
pixeltools::_BNODE* InitFreeList(pixeltools::_BNODE* nodes, int32_t count);
void SetNode(pixeltools::_BNODE* node, pixeltools::_MYRECT box, pixeltools::_BLOCKTYPE kind, pixeltools::_BNODE* prev,
             pixeltools::_BNODE* next, pixeltools::_BNODE* parent, pixeltools::_BNODE* child);
bool IsEmptyChild(const pixeltools::_BNODE* node);
// Whether two row runs (first and last columns) touch in the 8-connected
// sense: they share a column or one ends a column before the other starts.
bool RunOverlap(int32_t startA, int32_t endA, int32_t startB, int32_t endB);

}  // namespace hanzirec
