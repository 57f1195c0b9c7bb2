// The block list of the image tools: a tree of groups, lines and characters
// over one pool of 65535 nodes, carved in steps and recycled through a free
// list so that building and rebuilding trees never calls the allocator.

#include "ocr/shared/pixeltools_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pixeltools {

namespace {

// Takes the node out of its sibling chain (and out of its parent's first
// child, or the list head for a group).
void Unlink(_BLIST* list, _BNODE* node) {
  // A node without prev is the first of its chain, so whatever points at the chain's start has to
  // move on: the parent's child, or pHead for a group. The node's own parent and child stay set,
  // since ReturnLine and ReturnGroup still need the children after unlinking.
  if (node->prev) {
    node->prev->next = node->next;
  } else if (node->parent) {
    if (node->parent->child == node) node->parent->child = node->next;
  } else if (list->pHead == node) {
    list->pHead = node->next;
  }
  if (node->next) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

// Stops at zero, because an unsigned counter would otherwise wrap to 4294967295.
void Decrement(uint32_t& counter) {
  if (counter > 0) --counter;
}

// Grows box until it covers both, and changes nothing but the four edges.
void Widen(_MYRECT& box, const _MYRECT& add) {
  box.left = std::min(box.left, add.left);
  box.bottom = std::min(box.bottom, add.bottom);
  box.right = std::max(box.right, add.right);
  box.top = std::max(box.top, add.top);
}

// Copies the character c as the first child of line in list.
bool CopyCharacter(_BLIST* list, _BNODE* line, const _BNODE* c) {
  // Each copy goes in front of the earlier ones, so copying A, B, C one after another leaves C, B,
  // A in the new line.
  _BNODE* copy = list->RequestCharacter(line, nullptr, line->child, c->rect);
  if (!copy) return false;
  // The cap bounds both copies below to kMaxCandidates entries, even if the source node carries a
  // larger count.
  const uint16_t n = std::min<uint16_t>(c->wCandNum, kMaxCandidates);
  copy->wCandNum = n;
  std::memcpy(copy->wCandCode, c->wCandCode, n * sizeof(uint16_t));
  std::memcpy(copy->wCandScore, c->wCandScore, n * sizeof(uint16_t));
  // Set whatever state the source had, so a state of 4, which Primary_Merge treats specially, does
  // not survive copying.
  copy->byState = 1;
  return true;
}

constexpr _MYRECT kEmptyBox = {0, 0, 0, 0, 0};

}  // namespace

// Chains the nodes through next and ends the chain with null. It returns the last node, not the
// first, so callers set pFree themselves.
_BNODE* InitFreeList_LUMENTA(_BNODE* nodes, uint32_t count) {
  if (!nodes || count == 0) return nullptr;
  for (uint32_t i = 0; i + 1 < count; ++i) nodes[i].next = &nodes[i + 1];
  nodes[count - 1].next = nullptr;
  return &nodes[count - 1];
}

// Fills in this node alone; its neighbours' links are not updated. Fields not named here, such as
// byState and wAttr, keep their old values.
void SetNode_LUMENTA(_BNODE* node, _MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
                     _BNODE* child) {
  node->rect = box;
  node->type = kind;
  node->prev = prev;
  node->next = next;
  node->parent = parent;
  node->child = child;
  node->wMark = 0;
  node->wCandNum = 0;
  node->dwCustom = 0;
}

bool IsEmptyChild_LUMENTA(_BNODE* node) { return node->child == nullptr; }

// n nodes are chained for use at once, and m is how many more are carved each time the free list
// runs dry. The list must have been zeroed or constructed before, because pPool and dwCapacity are
// read first. Constructing again makes every node pointer from the earlier use stale.
uint8_t _BLIST::Constructor(uint32_t n, uint32_t m) {
  if (n < 1 || n > kPoolNodes || m < 1) return 0;
  // A list constructed again keeps its pool (some 7 MB) and only takes its
  // nodes back: every node is cleared when it is requested, so the list
  // behaves as a fresh one.
  if (dwCapacity != kPoolNodes || !pPool) pPool = static_cast<_BNODE*>(std::malloc(sizeof(_BNODE) * kPoolNodes));
  if (!pPool) {
    // Without a pool all fields are zeroed, and RequestNode then returns null.
    pFree = pHead = nullptr;
    dwCapacity = dwGrowStep = dwCarved = dwUsed = dwGroups = dwLines = dwChars = 0;
    return 0;
  }
  pFree = pPool;
  pHead = nullptr;
  dwCapacity = kPoolNodes;
  dwGrowStep = m;
  dwCarved = n;
  dwUsed = dwGroups = dwLines = dwChars = 0;
  InitFreeList_LUMENTA(pPool, n);
  return 1;
}

// Releases all nodes at once, so pointers into the tree end here. The zeroed fields make a second
// call harmless and let Constructor allocate a new pool.
void _BLIST::Destructor() {
  std::free(pPool);
  pPool = pFree = pHead = nullptr;
  dwCapacity = dwGrowStep = dwCarved = dwUsed = dwGroups = dwLines = dwChars = 0;
}

_BNODE* _BLIST::GetHead() { return pHead; }
bool _BLIST::IsEmpty() { return pHead == nullptr; }
// The totals are kept up to date as nodes are requested and returned, not counted by walking the
// tree. Moving a node with ChangeLine leaves them unchanged.
uint32_t _BLIST::TotalGroups() { return dwGroups; }
uint32_t _BLIST::TotalLines() { return dwLines; }
uint32_t _BLIST::TotalCharacters() { return dwChars; }

// Hands out a zeroed node with the given links stored in it. The neighbours do not point back yet;
// Link does that for the public Request methods.
_BNODE* _BLIST::RequestNode(_MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent,
                            _BNODE* child) {
  if (!pPool) return nullptr;
  if (!pFree) {
    if (dwCarved >= kPoolNodes) return nullptr;
    // The last step is cut to what the pool still has: with 65500 nodes carved and a step of 100,
    // k is 35.
    const uint32_t k = std::min(dwGrowStep, kPoolNodes - dwCarved);
    if (k == 0) return nullptr;
    pFree = &pPool[dwCarved];
    InitFreeList_LUMENTA(pFree, k);
    dwCarved += k;
  }
  _BNODE* node = pFree;
  pFree = node->next;
  ++dwUsed;
  // A recycled node still holds its former data, so it is cleared. This must come after its next
  // was read for the free list.
  std::memset(static_cast<void*>(node), 0, sizeof *node);
  node->rect = box;
  node->type = kind;
  node->prev = prev;
  node->next = next;
  node->parent = parent;
  node->child = child;
  return node;
}

namespace {

// Makes the neighbours point at the new node. Without prev it becomes the first child of parent,
// or pHead when there is no parent, so the caller must pass the former first node as next, or that
// chain is no longer reachable. A null node, from an exhausted pool, passes straight through.
_BNODE* Link(_BLIST* list, _BNODE* node, _BNODE* parent) {
  if (!node) return nullptr;
  if (node->next) node->next->prev = node;
  if (node->prev) {
    node->prev->next = node;
  } else if (parent) {
    parent->child = node;
  } else {
    list->pHead = node;
  }
  return node;
}

}  // namespace

_BNODE* _BLIST::RequestGroup(_BNODE* prev, _BNODE* next, _MYRECT box) {
  _BNODE* node = Link(this, RequestNode(box, BLOCK_GROUP, prev, next, nullptr, nullptr), nullptr);
  if (node) ++dwGroups;
  return node;
}

_BNODE* _BLIST::RequestLine(_BNODE* group, _BNODE* prev, _BNODE* next, _MYRECT box) {
  if (!group) return nullptr;
  _BNODE* node = Link(this, RequestNode(box, BLOCK_LINE, prev, next, group, nullptr), group);
  if (node) {
    node->wAttr = 0;
    ++dwLines;
  }
  return node;
}

_BNODE* _BLIST::RequestCharacter(_BNODE* line, _BNODE* prev, _BNODE* next, _MYRECT box) {
  if (!line) return nullptr;
  _BNODE* node = Link(this, RequestNode(box, BLOCK_CHARACTER, prev, next, line, nullptr), line);
  if (node) ++dwChars;
  return node;
}

// Puts the node at the front of the free list, so the last one returned is the first reused. This
// overwrites next: callers must unlink the node and read its successor beforehand.
void _BLIST::ReturnNode(_BNODE* node) {
  node->next = pFree;
  pFree = node;
  Decrement(dwUsed);
}

void _BLIST::ReturnCharacter(_BNODE* node) {
  if (!node) return;
  Unlink(this, node);
  ReturnNode(node);
  Decrement(dwChars);
}

// Returns the line together with its characters. They are not unlinked one by one, as their whole
// chain goes back to the pool.
void _BLIST::ReturnLine(_BNODE* line) {
  if (!line) return;
  Unlink(this, line);
  for (_BNODE* c = line->child; c;) {
    // ReturnNode overwrites next, so the successor is saved first.
    _BNODE* next = c->next;
    ReturnNode(c);
    Decrement(dwChars);
    c = next;
  }
  line->child = nullptr;
  ReturnNode(line);
  Decrement(dwLines);
}

// Each ReturnLine unlinks the first line and so moves group->child on to the next, which ends the
// loop when the group is empty.
void _BLIST::ReturnGroup(_BNODE* group) {
  if (!group) return;
  Unlink(this, group);
  while (group->child) ReturnLine(group->child);
  ReturnNode(group);
  Decrement(dwGroups);
}

namespace {

// Moves node to the front of to's children; returns whether `to` had a child
// before the move.
bool MoveToFront(_BNODE* from, _BNODE* node, _BNODE* to) {
  // Taken before any link changes, because the callers use it to decide whether the parent's box
  // already means something. If node is the first child, from must be its actual parent, or the
  // old chain keeps pointing at it.
  const bool hadChild = to->child != nullptr;
  if (node->prev) node->prev->next = node->next;
  else if (from && from->child == node) from->child = node->next;
  if (node->next) node->next->prev = node->prev;
  // The old neighbours must be joined before this line, since it replaces node->next. Reading
  // to->child this late also makes a move within one parent work.
  node->next = to->child;
  if (node->next) node->next->prev = node;
  node->prev = nullptr;
  node->parent = to;
  to->child = node;
  return hadChild;
}

}  // namespace

// Moves a character to the front of another line and fits that line's box. The box of the line it
// left is not shrunk; AdjustGroupData can recompute it.
void _BLIST::ChangeLine(_BNODE* from, _BNODE* node, _BNODE* to) {
  if (!node || !to) return;
  const bool hadChild = MoveToFront(from, node, to);
  if (node->type == 0) return;
  const _MYRECT& r = node->rect;
  // An empty line takes over the box instead of growing, because a placeholder of zeros would hold
  // left and bottom at 0.
  if (!hadChild) {
    to->rect.left = r.left;
    to->rect.top = r.top;
    to->rect.right = r.right;
    to->rect.bottom = r.bottom;
    return;
  }
  // -1 marks an edge that is not set yet.
  if (r.left != -1) to->rect.left = std::min(to->rect.left, r.left);
  if (r.bottom != -1) to->rect.bottom = std::min(to->rect.bottom, r.bottom);
  to->rect.right = std::max(to->rect.right, r.right);
  to->rect.top = std::max(to->rect.top, r.top);
}

// Does the same for a line moved to another group, except that an edge of -1 counts here as an
// ordinary coordinate and pulls the minimum down.
void _BLIST::ChangeGroup(_BNODE* from, _BNODE* node, _BNODE* to) {
  if (!node || !to) return;
  const bool hadChild = MoveToFront(from, node, to);
  if (node->type == 0) return;
  const _MYRECT& r = node->rect;
  if (!hadChild) {
    to->rect.left = r.left;
    to->rect.top = r.top;
    to->rect.right = r.right;
    to->rect.bottom = r.bottom;
    return;
  }
  Widen(to->rect, r);
}

namespace {

// The order that a selection sort picking the extreme remaining node and
// moving it to the front leaves: ascending by key, and among nodes of equal
// key either reversed (when the first met is picked) or kept (when the last
// met is picked). Computed with one stable sort; the parent's box grows to
// cover every child, as each move to the front makes it.
template <typename Less>
void SortChildren(_BNODE* parent, bool reverseEquals, Less less, bool unsetEdges) {
  if (!parent || !parent->child) return;
  std::vector<_BNODE*> nodes;
  for (_BNODE* c = parent->child; c; c = c->next) nodes.push_back(c);
  // Reversing before a stable sort reverses nodes of equal key: 5a, 5b, 3c becomes 3c, 5b, 5a.
  if (reverseEquals) std::reverse(nodes.begin(), nodes.end());
  std::stable_sort(nodes.begin(), nodes.end(), less);
  _BNODE* prev = nullptr;
  for (_BNODE* c : nodes) {
    // All sibling links are rebuilt in the sorted order. next starts as null and is filled in by
    // the following round, so the last node ends the chain.
    c->prev = prev;
    c->next = nullptr;
    if (prev) prev->next = c;
    else parent->child = c;
    prev = c;
    // A node of type 0 keeps its place in the order but does not widen the parent's box.
    if (c->type == 0) continue;
    if (!unsetEdges || c->rect.left != -1) parent->rect.left = std::min(parent->rect.left, c->rect.left);
    if (!unsetEdges || c->rect.bottom != -1) parent->rect.bottom = std::min(parent->rect.bottom, c->rect.bottom);
    parent->rect.right = std::max(parent->rect.right, c->rect.right);
    parent->rect.top = std::max(parent->rect.top, c->rect.top);
  }
}

}  // namespace

// Sorts the children by left edge, then by right edge: with equal left edges, 10 to 20 comes
// before 10 to 30 when ascending. Nodes equal in both edges end up in reversed order.
void _BLIST::SortCharacter(_BNODE* node, bool ascending) {
  SortChildren(
      node, true,
      [ascending](const _BNODE* a, const _BNODE* b) {
        if (a->rect.left != b->rect.left) return ascending ? a->rect.left < b->rect.left : a->rect.left > b->rect.left;
        return ascending ? a->rect.right < b->rect.right : a->rect.right > b->rect.right;
      },
      true);
}

// The same sort in the vertical direction, by top edge and then by bottom edge.
void _BLIST::SortCharacterY(_BNODE* node, bool ascending) {
  SortChildren(
      node, true,
      [ascending](const _BNODE* a, const _BNODE* b) {
        if (a->rect.top != b->rect.top) return ascending ? a->rect.top < b->rect.top : a->rect.top > b->rect.top;
        return ascending ? a->rect.bottom < b->rect.bottom : a->rect.bottom > b->rect.bottom;
      },
      true);
}

// Compares left edges alone. Lines with the same left edge keep their order, and an edge of -1 is
// taken as a real coordinate.
void _BLIST::SortLine(_BNODE* group, bool ascending) {
  SortChildren(
      group, false,
      [ascending](const _BNODE* a, const _BNODE* b) {
        return ascending ? a->rect.left < b->rect.left : a->rect.left > b->rect.left;
      },
      false);
}

// Walks the children, so it needs no counter in the node. A null node gives 0.
int16_t _BLIST::GetLineCharCount(_BNODE* node) {
  int32_t n = 0;
  for (_BNODE* c = node ? node->child : nullptr; c; c = c->next) ++n;
  return static_cast<int16_t>(n);
}

// Returns lines without characters to the pool and rebuilds the boxes of the others from their
// characters. Unlike the moves and sorts, this can also shrink a box. The group's own box is left
// as it is.
void _BLIST::AdjustGroupData(_BNODE* group) {
  if (!group) return;
  for (_BNODE* line = group->child; line;) {
    // Saved first because ReturnLine puts the line on the free list and overwrites its next.
    _BNODE* next = line->next;
    if (!line->child) {
      ReturnLine(line);
    } else {
      // The starting values suit coordinates from 0 to 9999, where the first character replaces
      // them or equals them.
      int16_t left = 9999, bottom = 9999, right = 0, top = 0;
      for (_BNODE* c = line->child; c; c = c->next) {
        left = std::min(left, c->rect.left);
        bottom = std::min(bottom, c->rect.bottom);
        right = std::max(right, c->rect.right);
        top = std::max(top, c->rect.top);
        c->type = BLOCK_CHARACTER;
        c->parent = line;
      }
      line->rect.left = left;
      line->rect.bottom = bottom;
      line->rect.right = right;
      line->rect.top = top;
      line->type = BLOCK_LINE;
    }
    line = next;
  }
}

// Compares each pair of characters within a line and folds the later one, b, into the earlier one,
// a. The grown box of a counts for the characters still to come, but those already passed over are
// not compared with it again. The result tells whether anything was merged.
bool _BLIST::Primary_Merge() {
  bool merged = false;
  for (_BNODE* g = pHead; g; g = g->next) {
    g->dwCustom = 1002;
    for (_BNODE* line = g->child; line; line = line->next) {
      for (_BNODE* a = line->child; a; a = a->next) {
        for (_BNODE* b = a->next; b;) {
          // b may go back to the free list below, so its successor is read now.
          _BNODE* after = b->next;
          const _MYRECT& ra = a->rect;
          const _MYRECT& rb = b->rect;
          // The intersection of the two boxes with inclusive edges: 0 to 10 and 8 to 20 share 8 to
          // 10, which is 3 wide. Without an overlap, il exceeds ir or ib exceeds it.
          const int16_t il = std::max(ra.left, rb.left), ir = std::min(ra.right, rb.right);
          const int16_t it = std::min(ra.top, rb.top), ib = std::max(ra.bottom, rb.bottom);
          const int32_t overlap = (ir - il + 1) * (it - ib + 1);
          const uint32_t areaA = static_cast<uint32_t>(static_cast<uint16_t>(ra.right - ra.left + 1)) *
                                 static_cast<uint16_t>(ra.top - ra.bottom + 1);
          const uint32_t areaB = static_cast<uint32_t>(static_cast<uint16_t>(rb.right - rb.left + 1)) *
                                 static_cast<uint16_t>(rb.top - rb.bottom + 1);
          const uint32_t smaller = std::min(areaA, areaB);
          const float ratio = smaller ? static_cast<float>(overlap) / static_cast<float>(smaller) : 0.0f;
          bool merge;
          if (a->byState == 4 || b->byState == 4) {
            // State 4 asks for more than an overlap: the shared area must equal the whole smaller
            // box. The exact comparison works because equal integers convert to the same float.
            merge = ratio == 1.0f;
          } else {
            // The shared part must span at least two pixels each way, so boxes meeting in a single
            // column, il equal to ir, do not count. The second test adds an a that lies wholly
            // within b, however thin.
            const bool proper = overlap > 0 && static_cast<uint16_t>(il) < static_cast<uint16_t>(ir) &&
                                static_cast<uint16_t>(it) > static_cast<uint16_t>(ib);
            const bool inside = ra.left == il && ra.right == ir && ra.top == it && ra.bottom == ib;
            merge = proper || inside;
          }
          if (merge) {
            // Read before a changes. The merged character stays in state 4 if either part was,
            // keeps its own candidates and adds up dwCustom; b is handed back after its values are
            // used.
            const bool strict = a->byState == 4 || b->byState == 4;
            Widen(a->rect, rb);
            a->dwCustom += b->dwCustom;
            if (strict) a->byState = 4;
            ReturnCharacter(b);
            merged = true;
          }
          b = after;
        }
      }
    }
  }
  return merged;
}

// Moves characters out of the first line of the first group into a new group with one line, placed
// right after the first group. A character goes when the centre of its box lies in the given box,
// edges included.
uint8_t _BLIST::Char2Group(_MYRECT box) {
  _BNODE* g = pHead;
  if (!g || !g->child) return 0;
  _BNODE* source = g->child;
  // Passing g->next keeps the groups behind the first one in the chain.
  _BNODE* ng = RequestGroup(g, g->next, kEmptyBox);
  if (!ng) return 0;
  _BNODE* nl = RequestLine(ng, nullptr, nullptr, kEmptyBox);
  if (!nl) return 0;
  int16_t left = 9999, bottom = 9999, right = 0, top = 0;
  for (_BNODE* c = source->child; c;) {
    _BNODE* next = c->next;
    // Integer halves: left 10 and right 15 have their centre at 12.
    const int32_t cx = (c->rect.left + c->rect.right) / 2, cy = (c->rect.top + c->rect.bottom) / 2;
    if (box.left <= cx && cx <= box.right && box.bottom <= cy && cy <= box.top) {
      // Each character goes to the front, so the moved ones stand in reverse order. next was saved
      // above because this call changes it.
      ChangeLine(source, c, nl);
      left = std::min(left, c->rect.left);
      bottom = std::min(bottom, c->rect.bottom);
      right = std::max(right, c->rect.right);
      top = std::max(top, c->rect.top);
    }
    c = next;
  }
  ng->rect.left = left;
  ng->rect.bottom = bottom;
  ng->rect.right = right;
  ng->rect.top = top;
  return 1;
}

// Adds copies of the characters to the destination, a line of this same list, in reverse order. If
// the pool runs out it returns 0 and the copies made so far remain.
uint8_t _BLIST::CopyLine(_BNODE* destination, _BNODE* source) {
  if (!destination || !source) return 0;
  destination->rect = source->rect;
  for (_BNODE* c = source->child; c; c = c->next) {
    if (!CopyCharacter(this, destination, c)) return 0;
    Widen(destination->rect, c->rect);
  }
  return 1;
}

uint8_t _BLIST::CopyGroup() {
  _BNODE* g = pHead;
  if (!g || !g->child) return 0;
  // Marks the original, which becomes the second group; the copy in front of it does not take this
  // value.
  g->wAttr = 255;
  _BNODE* ng = RequestGroup(nullptr, g, g->rect);
  if (!ng) return 0;
  _BNODE* first = nullptr;
  for (_BNODE* src = g->child; src; src = src->next) {
    // Later lines are inserted directly behind the first, so A, B, C, D are copied as A, D, C, B.
    _BNODE* nl = first ? RequestLine(ng, first, first->next, src->rect) : RequestLine(ng, nullptr, nullptr, src->rect);
    if (!nl) return 0;
    if (!first) first = nl;
    if (!CopyLine(nl, src)) return 0;
    nl->type = BLOCK_LINE;
    nl->wAttr = src->wAttr;
  }
  return 1;
}

// Copies groups, lines and characters into another list. The groups keep their order, the lines
// after the first are reversed as in CopyGroup, and the characters are reversed as well.
uint8_t _BLIST::CopyBLIST(_BLIST* destination) {
  if (!destination) return 0;
  _BNODE* lastGroup = nullptr;
  for (_BNODE* g = pHead; g; g = g->next) {
    // The first group is requested without neighbours and so becomes the destination's pHead. The
    // destination should therefore be empty, or its former groups drop out of the chain.
    _BNODE* ng = destination->RequestGroup(lastGroup, nullptr, g->rect);
    if (!ng) return 0;
    lastGroup = ng;
    _BNODE* first = nullptr;
    for (_BNODE* src = g->child; src; src = src->next) {
      _BNODE* nl = first ? destination->RequestLine(ng, first, first->next, src->rect)
                         : destination->RequestLine(ng, nullptr, nullptr, src->rect);
      if (!nl) return 0;
      if (!first) first = nl;
      nl->type = BLOCK_LINE;
      nl->wAttr = src->wAttr;
      nl->dwCustom = src->dwCustom;
      nl->dwCustom2 = src->dwCustom2;
      for (_BNODE* c = src->child; c; c = c->next)
        if (!CopyCharacter(destination, nl, c)) return 0;
    }
  }
  return 1;
}

// Gathers copies of all characters of this list into a single line in a new group; the originals
// stay where they are. The line keeps the box it is given, whatever the characters cover.
uint8_t _BLIST::Merge2Line(_BLIST* destination, _MYRECT box, _BNODE* /*before*/) {
  if (!destination || !pHead) return 0;
  _BNODE* sourceHead = pHead;  // read before the destination (maybe this list) changes
  // The new group always goes in front of the destination's first group, so
  // that no group of the destination can drop out of its chain.
  _BNODE* ng = destination->RequestGroup(nullptr, destination->pHead, sourceHead->rect);
  if (!ng) return 0;
  _BNODE* line = destination->RequestLine(ng, nullptr, nullptr, box);
  if (!line) return 0;
  line->type = BLOCK_LINE;
  line->wAttr = 128;
  for (_BNODE* g = sourceHead; g; g = g->next) {
    if (g == ng) continue;
    for (_BNODE* l = g->child; l; l = l->next)
      for (_BNODE* c = l->child; c; c = c->next)
        if (!CopyCharacter(destination, line, c)) return 0;
  }
  return 1;
}

}  // namespace pixeltools
