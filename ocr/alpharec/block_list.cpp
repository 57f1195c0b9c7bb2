/*
 * Keeps the nodes of a line image in one fixed pool, linked as groups, their lines and their
 * characters, and fills that tree by joining runs of ink row by row into 8-connected components.
 * Each component paints its label into a label image, from which the later routines make a byte
 * image, thicken it and pack it back into bits. Row 0 is the lowest row, so a box's bottom is its
 * smallest row and its top the largest. Ink is a 0 bit or a 0 byte throughout. A node belongs
 * either to the tree or to the free list, and both use its next link, so it must be unlinked
 * before it is returned.
 */
#include "ocr/alpharec/block_list.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The outputs are written only on success. A negative height, read as a signed number, fails the
// lower bound.
bool ImageSize(const _BITMAPPTR& image, int32_t* width, int32_t* height) {
  if (image.header == nullptr || image.bits == nullptr) return false;
  const int32_t w = static_cast<int32_t>(GetLeU32(image.header + 4));
  const int32_t h = static_cast<int32_t>(GetLeU32(image.header + 8));
  // Boxes hold 16-bit coordinates; a top-down (negative height) image is not taken.
  if (w < 1 || h < 1 || w > INT16_MAX || h > INT16_MAX) return false;
  *width = w;
  *height = h;
  return true;
}

// ---- node pool ------------------------------------------------------------

void InitFreeList_grr(_BNODE* first, uint32_t count) {
  // While a node is free, its next field is the free-list link; the last of the stretch ends the
  // chain with null.
  for (uint32_t i = 0; i < count; ++i) {
    first[i].image = nullptr;
    first[i].next = i + 1 < count ? &first[i + 1] : nullptr;
  }
}

// Sets this node's side of the links only; the neighbours and the parent must be pointed at it by
// the caller, as RequestLinked does. Any image pointer is overwritten without being freed, so the
// node must not own one here.
void SetNode_grr(_BNODE* node, MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
                 _BNODE* child) {
  node->box = box;
  node->kind = kind;
  node->prev = prev;
  node->next = next;
  node->parent = parent;
  node->child = child;
  node->label = 0;
  node->mergedInside = 0;
  node->blank = 0;
  node->recognized = 0;
  node->image = nullptr;
  node->pixelCount = 0;
  node->result.count = 0;
  node->result.codes[0] = 0;
  node->result.scores[0] = 10000;
}

// Starts by releasing the old pool, so the pool pointer must be null or valid on entry: a list in
// raw memory has to be zeroed before its first call. Returns 0 when the pool can't be allocated,
// and RequestNode then gives null.
int32_t _BLIST_GRR::Constructor(int32_t n, uint32_t step) {
  Destructor();
  // A fresh pool starts cleared, so that no field of a node holds stale memory.
  pool = static_cast<_BNODE*>(std::calloc(kPoolSize, sizeof(_BNODE)));
  freeList = nullptr;
  head = nullptr;
  capacity = kPoolSize;
  growthStep = step;
  carved = 0;
  inUse = groups = lines = characters = 0;
  if (pool == nullptr) return 0;
  // At least one node is put on the free list, and never more than the pool holds: 0 gives 1 and
  // 5000 gives kPoolSize.
  const uint32_t first = static_cast<uint32_t>(std::clamp(n, 1, kPoolSize));
  InitFreeList_grr(pool, first);
  freeList = pool;
  carved = first;
  return 1;
}

void _BLIST_GRR::Destructor() {
  // Nodes own their images; a pool freed with nodes still in use (a list
  // handed to a new call without being released) must not lose them.
  if (pool != nullptr) {
    // Nodes past carved were never handed out, so they can't own an image.
    for (uint32_t i = 0; i < carved && i < static_cast<uint32_t>(kPoolSize); ++i) {
      std::free(pool[i].image);
      pool[i].image = nullptr;
    }
  }
  std::free(pool);
  pool = nullptr;
  freeList = nullptr;
  head = nullptr;
}

// Takes the first free node; when there is none, it carves growthStep more from the untouched end
// of the pool. Nodes never move, so pointers to them stay valid until the pool is freed. Returns
// null once all are in use.
_BNODE* _BLIST_GRR::RequestNode(MYRECT box, _BLOCKTYPE kind, _BNODE* prevNode, _BNODE* nextNode,
                                _BNODE* parentNode, _BNODE* firstChild) {
  if (pool == nullptr) return nullptr;
  if (freeList == nullptr) {
    if (carved >= static_cast<uint32_t>(kPoolSize)) return nullptr;
    // A step of 0 still yields one node, and the last stretch is cut to what remains: with 1000 of
    // 1024 carved and a step of 50, 24 are added.
    const uint32_t more = std::min(std::max(growthStep, 1u), static_cast<uint32_t>(kPoolSize) - carved);
    InitFreeList_grr(pool + carved, more);
    freeList = pool + carved;
    carved += more;
  }
  _BNODE* node = freeList;
  // Must come before SetNode_grr, which overwrites next with the sibling link.
  freeList = node->next;
  ++inUse;
  SetNode_grr(node, box, kind, prevNode, nextNode, parentNode, firstChild);
  return node;
}

namespace {

// Takes a node and links it between its siblings; with no prev it becomes the
// first child of its parent (for a group: the head). Counts it by kind.
_BNODE* RequestLinked(_BLIST_GRR& list, MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
                      int32_t& counter) {
  // The node is requested before any neighbour is touched, so a full pool leaves the tree and the
  // counter unchanged. With no prev, the caller must pass the present first child as next, or the
  // parent loses its hold on the older children.
  _BNODE* node = list.RequestNode(box, kind, prev, next, parent, nullptr);
  if (node == nullptr) return nullptr;
  if (next != nullptr) next->prev = node;
  if (prev != nullptr) {
    prev->next = node;
  } else if (parent != nullptr) {
    parent->child = node;
  } else {
    list.head = node;
  }
  ++counter;
  return node;
}

}  // namespace

_BNODE* _BLIST_GRR::RequestGroup(_BNODE* prevNode, _BNODE* nextNode, MYRECT box) {
  return RequestLinked(*this, box, BLOCK_GROUP, prevNode, nextNode, nullptr, groups);
}

_BNODE* _BLIST_GRR::RequestLine(_BNODE* group, _BNODE* prevNode, _BNODE* nextNode, MYRECT box) {
  return RequestLinked(*this, box, BLOCK_LINE, prevNode, nextNode, group, lines);
}

_BNODE* _BLIST_GRR::RequestCharacter(_BNODE* line, _BNODE* prevNode, _BNODE* nextNode, MYRECT box) {
  return RequestLinked(*this, box, BLOCK_CHARACTER, prevNode, nextNode, line, characters);
}

// Closes the gap between the siblings, or moves the parent's child pointer or the head on when the
// node was first. The node keeps its parent and child, which lets ReturnLine and ReturnGroup
// unlink first and empty the node afterwards.
void _BLIST_GRR::Unlink(_BNODE* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else if (node->parent != nullptr) {
    if (node->parent->child == node) node->parent->child = node->next;
  } else if (head == node) {
    head = node->next;
  }
  if (node->next != nullptr) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

// Frees the image the node owns and puts it at the front of the free list, so it is the next one
// handed out. The counters by kind are left to the callers.
void _BLIST_GRR::ReturnNode(_BNODE* node) {
  std::free(node->image);
  node->image = nullptr;
  node->next = freeList;
  freeList = node;
  --inUse;
}

void _BLIST_GRR::ReturnCharacter(_BNODE* node) {
  Unlink(node);
  ReturnNode(node);
  --characters;
}

// Each ReturnCharacter moves line->child on to the next sibling, which is what ends the loop.
void _BLIST_GRR::ReturnLine(_BNODE* line) {
  Unlink(line);
  while (line->child != nullptr) ReturnCharacter(line->child);
  ReturnNode(line);
  --lines;
}

void _BLIST_GRR::ReturnGroup(_BNODE* group) {
  Unlink(group);
  while (group->child != nullptr) ReturnLine(group->child);
  ReturnNode(group);
  --groups;
}

// Moves a node to the head of another line, or of its own, and widens that line's box. The box of
// the line it leaves is not shrunk; AdjustGroupData recomputes boxes from the children.
void _BLIST_GRR::ChangeLine(_BNODE* from, _BNODE* node, _BNODE* to) {
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (from->child == node) from->child = node->next;
  // Asked after the node has been taken out, so an only child moved within its own line counts as
  // entering an empty one.
  const bool hadChildren = to->child != nullptr;
  node->prev = nullptr;
  node->next = to->child;
  node->parent = to;
  if (to->child != nullptr) to->child->prev = node;
  to->child = node;
  if (!hadChildren) {
    // An empty line's box may be a mere placeholder, so the first child's box replaces it instead
    // of being merged with it.
    to->box = node->box;
    return;
  }
  // A left or bottom of -1 is kept out of the minimum, which it would otherwise win over every
  // real coordinate.
  if (node->box.left != -1) to->box.left = std::min(to->box.left, node->box.left);
  if (node->box.bottom != -1) to->box.bottom = std::min(to->box.bottom, node->box.bottom);
  to->box.right = std::max(to->box.right, node->box.right);
  to->box.top = std::max(to->box.top, node->box.top);
}

void _BLIST_GRR::SortCharacter(_BNODE* line, bool ascending) {
  // Orders the children by left edge, keeping the order of equal edges, and
  // widens the line box by every child as moving each one to the head with
  // ChangeLine would: a line with one child takes that child's box. A stable
  // sort of the links replaces picking the extreme node again and again,
  // which took quadratic time on lines of many components.
  _BNODE* first = line->child;
  if (first == nullptr) return;
  if (first->next == nullptr) {
    line->box = first->box;
    return;
  }
  // Every node of a line comes from the one pool, so the pool size bounds the count.
  _BNODE* nodes[kPoolSize];
  size_t count = 0;
  for (_BNODE* n = first; n != nullptr && count < static_cast<size_t>(kPoolSize); n = n->next) {
    nodes[count++] = n;
    // The line's present box takes part in the union: one that starts at 0 keeps left and bottom
    // at 0 even if all children lie further in. A caller that wants the exact union first sets
    // both to a large value.
    if (n->box.left != -1) line->box.left = std::min(line->box.left, n->box.left);
    if (n->box.bottom != -1) line->box.bottom = std::min(line->box.bottom, n->box.bottom);
    line->box.right = std::max(line->box.right, n->box.right);
    line->box.top = std::max(line->box.top, n->box.top);
  }
  if (ascending) {
    std::stable_sort(nodes, nodes + count, [](const _BNODE* a, const _BNODE* b) { return a->box.left < b->box.left; });
  } else {
    std::stable_sort(nodes, nodes + count, [](const _BNODE* a, const _BNODE* b) { return a->box.left > b->box.left; });
  }
  // Both links are rebuilt for every node, since the old ones still describe the order before the
  // sort.
  for (size_t i = 0; i < count; ++i) {
    nodes[i]->prev = i > 0 ? nodes[i - 1] : nullptr;
    nodes[i]->next = i + 1 < count ? nodes[i + 1] : nullptr;
    nodes[i]->parent = line;
  }
  line->child = nodes[0];
}

// Brings a group back into order after its lines were changed: empty lines go back to the pool,
// and the others get the exact union of their children's boxes, with kind and parent set again.
void _BLIST_GRR::AdjustGroupData(_BNODE* group) {
  _BNODE* line = group->child;
  while (line != nullptr) {
    // Read before the line may be returned, because ReturnNode reuses next for the free list.
    _BNODE* nextLine = line->next;
    if (line->child == nullptr) {
      ReturnLine(line);
    } else {
      MYRECT box = line->child->box;
      for (_BNODE* c = line->child; c != nullptr; c = c->next) {
        box.left = std::min(box.left, c->box.left);
        box.right = std::max(box.right, c->box.right);
        box.top = std::max(box.top, c->box.top);
        box.bottom = std::min(box.bottom, c->box.bottom);
        c->kind = BLOCK_CHARACTER;
        c->parent = line;
      }
      line->box = box;
      line->kind = BLOCK_LINE;
    }
    line = nextLine;
  }
}

void SortCharacter(_BLIST_GRR& list, _BNODE* line) {
  list.SortCharacter(line, true);
}

// ---- connected components ---------------------------------------------------

int32_t ECC_SetRunComponent_grr(uint16_t first, uint16_t last, SEccState& s) {
  _BNODE* comp = nullptr;
  while (s.p < s.prevCount && s.prevRuns[s.p].first <= last + 1) {
    _RUN& prev = s.prevRuns[s.p];
    if (prev.last + 1 < first) {
      ++s.p;
      continue;
    }
    _BNODE* other = prev.node;
    if (comp == nullptr) {
      comp = other;
    } else if (comp != other) {
      // The component with the lower bottom survives; on a tie, the one the
      // run joined first.
      _BNODE* survivor = other->box.bottom < comp->box.bottom ? other : comp;
      _BNODE* absorbed = survivor == comp ? other : comp;
      // The survivor takes over the box, pixels and count of the absorbed component. Repainting
      // can stay within the absorbed box, as all its pixels lie there.
      survivor->box.left = std::min(survivor->box.left, absorbed->box.left);
      survivor->box.right = std::max(survivor->box.right, absorbed->box.right);
      survivor->box.top = std::max(survivor->box.top, absorbed->box.top);
      const MYRECT b = absorbed->box;
      for (int32_t r = b.bottom; r <= b.top; ++r) {
        uint32_t* row = s.label->labels + static_cast<size_t>(r) * static_cast<size_t>(s.width);
        for (int32_t c = b.left; c <= b.right; ++c) {
          if (row[c] == absorbed->label) row[c] = survivor->label;
        }
      }
      absorbed->label = survivor->label;
      survivor->pixelCount += absorbed->pixelCount;
      // Runs of both rows may still point at the absorbed node, which is about to return to the
      // free list and may be handed out again as another component.
      for (int32_t i = 0; i < s.prevCount; ++i) {
        if (s.prevRuns[i].node == absorbed) s.prevRuns[i].node = survivor;
      }
      for (int32_t i = 0; i < s.curCount; ++i) {
        if (s.curRuns[i].node == absorbed) s.curRuns[i].node = survivor;
      }
      // Read before ReturnCharacter clears prev; otherwise the next new component would be linked
      // after a free node. The survivor is in the same list, so there is a node before the last
      // one.
      if (s.last == absorbed) s.last = absorbed->prev;
      s.list->ReturnCharacter(absorbed);
      comp = survivor;
    }
    // A lower run that ends past this one stays current, as it may touch the next run too. One
    // ending at the same column can't: the next run starts at least two columns further on.
    if (prev.last >= last) {
      if (prev.last == last) ++s.p;
      break;
    }
    ++s.p;
  }
  const uint32_t length = static_cast<uint32_t>(last - first + 1);
  if (comp != nullptr) {
    // Rows come in rising order, so the current row is always the new top, and bottom keeps the
    // row the component began in.
    comp->box.top = static_cast<int16_t>(s.row);
    comp->box.left = std::min<int16_t>(comp->box.left, static_cast<int16_t>(first));
    comp->box.right = std::max<int16_t>(comp->box.right, static_cast<int16_t>(last));
    comp->pixelCount += length;
  } else {
    const MYRECT box{static_cast<int16_t>(first), static_cast<int16_t>(s.row), static_cast<int16_t>(last),
                     static_cast<int16_t>(s.row)};
    // Appending after s.last keeps the components in the order of their first runs. If the pool is
    // used up, the run is neither painted nor recorded, so its pixels keep label 0 and the next
    // row doesn't see it.
    comp = s.list->RequestCharacter(s.line, s.last, nullptr, box);
    if (comp == nullptr) return 0;
    comp->pixelCount = length;
    // Counting up before use keeps 0 free for paper.
    comp->label = ++s.label->last;
    s.last = comp;
  }
  uint32_t* row = s.label->labels + static_cast<size_t>(s.row) * static_cast<size_t>(s.width);
  std::fill(row + first, row + last + 1, comp->label);
  s.curRuns[s.curCount++] = _RUN{first, last, comp};
  return 1;
}

// Builds one group with one line and hangs the components under it; returns 1 if there is at least
// one, else 0 with both nodes given back. The label image must hold width times height zeros,
// since only ink is painted. The line's box stays zero here.
int32_t Extract_Eight_Connected_Components_grr(const _BITMAPPTR& image, _BLIST_GRR& list, CC_Label& label) {
  int32_t w = 0, h = 0;
  if (!ImageSize(image, &w, &h) || label.labels == nullptr) return 0;
  // Runs are at least one paper pixel apart, so a row of 5 holds at most 3, as in ink, paper, ink,
  // paper, ink.
  const size_t maxRuns = (static_cast<size_t>(w) + 1) / 2;
  std::vector<_RUN> runsA, runsB;
  try {
    runsA.resize(maxRuns);
    runsB.resize(maxRuns);
  } catch (...) {
    return 0;
  }
  const MYRECT zero{0, 0, 0, 0};
  _BNODE* group = list.RequestGroup(nullptr, nullptr, zero);
  if (group == nullptr) return 0;
  _BNODE* line = list.RequestLine(group, nullptr, nullptr, zero);
  if (line == nullptr) {
    list.ReturnGroup(group);
    return 0;
  }
  SEccState s{&list, line, nullptr, &label, w, 0, runsA.data(), 0, 0, runsB.data(), 0};
  const uint32_t rowBytes = ImageRowBytes(w);
  const int32_t wholeBytes = w / 8;
  for (int32_t r = 0; r < h; ++r) {
    s.row = r;
    s.p = 0;
    s.curCount = 0;
    const uint8_t* bits = image.bits + static_cast<size_t>(r) * rowBytes;
    int32_t start = -1;
    // A run is handed on at the first paper pixel after it, with the column before as its end.
    auto pixel = [&](int32_t x, bool ink) {
      if (ink) {
        if (start < 0) start = x;
      } else if (start >= 0) {
        ECC_SetRunComponent_grr(static_cast<uint16_t>(start), static_cast<uint16_t>(x - 1), s);
        start = -1;
      }
    };
    for (int32_t b = 0; b < wholeBytes; ++b) {
      const uint8_t v = bits[b];
      // A byte of all ink only opens a run if none is open, and a byte of all paper only needs to
      // close one, so both are settled in one step.
      if (v == 0x00) {
        if (start < 0) start = b * 8;
      } else if (v == 0xFF) {
        pixel(b * 8, false);
      } else {
        for (int32_t k = 0; k < 8; ++k) pixel(b * 8 + k, (v & (0x80 >> k)) == 0);
      }
    }
    // Reads just the bits that belong to the image; with a width divisible by 8, the byte after
    // the last is not touched.
    for (int32_t k = 0; k < w % 8; ++k) pixel(wholeBytes * 8 + k, (bits[wholeBytes] & (0x80 >> k)) == 0);
    // A run that reaches the right edge has no paper pixel after it to close it.
    if (start >= 0) ECC_SetRunComponent_grr(static_cast<uint16_t>(start), static_cast<uint16_t>(w - 1), s);
    // The finished row becomes the row below for the next one, and the older buffer is reused.
    std::swap(s.prevRuns, s.curRuns);
    s.prevCount = s.curCount;
  }
  if (line->child != nullptr) return 1;
  list.ReturnGroup(group);
  return 0;
}

// ---- image routines ------------------------------------------------------------

int32_t EstimateCcAmount_grr(const _BNODE* line) {
  int32_t n = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) ++n;
  if (n > 1024) return 2;
  const int32_t width = line->box.right - line->box.left + 1;
  return 5 * width < 48 * n ? 1 : 0;
}

int32_t EstimateCcAmount_neu(const _BNODE* line) {
  int32_t n = 0;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) ++n;
  const int32_t width = line->box.right - line->box.left + 1;
  // Tested before the small count, so even 10 components in 9 columns give 2 (140 >= 135). Thirty
  // in 28 columns do too (420 >= 420), but in 29 columns they give 1.
  if (n > 1024 || 14 * n >= 15 * width) return 2;
  if (n < 11) return 0;
  return 5 * width < 48 * n ? 1 : 0;
}

void ExtendImg_grr(uint8_t* bytes, int32_t width, int32_t height, uint32_t stride) {
  if (width < 3 || height < 3) return;
  // A paper pixel with more than four ink neighbours becomes ink. Every
  // decision reads the image as it was: rows are changed in place, so the
  // row above and the current row are kept as they were, and the row below
  // is still untouched. Per column, the ink of the three rows is summed once.
  const size_t w = static_cast<size_t>(width);
  // If the three row buffers can't be had, the image stays as it is. The outermost rows and
  // columns never change, as they lack neighbours.
  uint8_t* keep = static_cast<uint8_t*>(std::malloc(3 * w));
  if (keep == nullptr) return;
  uint8_t* above = keep;
  uint8_t* current = keep + w;
  uint8_t* column = keep + 2 * w;
  std::memcpy(above, bytes, w);
  for (int32_t y = 1; y + 1 < height; ++y) {
    uint8_t* row = bytes + static_cast<size_t>(y) * stride;
    const uint8_t* below = row + stride;
    std::memcpy(current, row, w);
    for (size_t x = 0; x < w; ++x) {
      column[x] = static_cast<uint8_t>((above[x] == 0) + (current[x] == 0) + (below[x] == 0));
    }
    for (size_t x = 1; x + 1 < w; ++x) {
      // The pixel itself is paper wherever it can change, so it adds nothing.
      const int32_t ink = column[x - 1] + column[x] + column[x + 1];
      row[x] = current[x] != 0 && ink > 4 ? 0 : row[x];
    }
    // The row as it was before its changes serves as the row above for the next one.
    std::swap(above, current);
  }
  std::free(keep);
}

void ConvertImg_grr(const _BITMAPPTR& image, const uint8_t* bytes, int32_t width, int32_t height,
                    uint32_t rowBytes, uint32_t stride) {
  const int32_t whole = width / 8;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* bits = image.bits + static_cast<size_t>(y) * rowBytes;
    const uint8_t* src = bytes + static_cast<size_t>(y) * stride;
    // Eight pixels at a time: each byte becomes 1 when not zero, and one
    // multiplication gathers the eight low bits, the first pixel highest.
    for (int32_t b = 0; b < whole; ++b) {
      uint64_t v;
      std::memcpy(&v, src + 8 * b, sizeof(v));
      // The shifts add up to 7, so the low bit of each byte collects just that byte's own bits;
      // what spills from the byte above stays at bit 1 or higher, and the mask removes it.
      v |= v >> 4;
      v |= v >> 2;
      v |= v >> 1;
      v &= 0x0101010101010101ULL;
      bits[b] = static_cast<uint8_t>((v * 0x8040201008040201ULL) >> 56);
    }
    for (int32_t x = 8 * whole; x < width; ++x) {
      // The rest of the row is changed bit by bit, so the padding bits in the last byte keep their
      // values.
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
      if (src[x] != 0) {
        bits[x / 8] |= mask;
      } else {
        bits[x / 8] &= static_cast<uint8_t>(~mask);
      }
    }
  }
}

// Writes only the ink, as 0, in rows of exactly width bytes. Paper bytes are left alone, so the
// caller must fill the buffer with a non-zero value first.
void myImageBit2Byte_grr(const _BITMAPPTR& image, uint8_t* bytes) {
  int32_t w = 0, h = 0;
  if (!ImageSize(image, &w, &h)) return;
  const uint32_t rowBytes = ImageRowBytes(w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* bits = image.bits + static_cast<size_t>(y) * rowBytes;
    uint8_t* out = bytes + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      if ((bits[x / 8] & (0x80 >> (x % 8))) == 0) out[x] = 0;
    }
  }
}

// Marks every labelled pixel as 0 and keeps the other bytes, which must already hold a paper
// value. The labels have no row padding, while the byte rows are stride apart.
void Get_Image_Info_grr(const CC_Label& label, uint8_t* bytes, int32_t width, int32_t height, uint32_t stride) {
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = label.labels + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = bytes + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) out[x] = row[x] != 0 ? 0 : out[x];
  }
}
