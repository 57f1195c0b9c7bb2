/*
 * Hands out and takes back character nodes of a block tree whose storage is one fixed array. A
 * node is either on the free chain, linked through next, or among its line's doubly linked
 * children, and the two counters follow it.
 */
#include "ocr/cjkcore/cjk_block_list.h"

#include <algorithm>
#include <cstring>

namespace cjkcore {

using pixeltools::_BLIST;
using pixeltools::_BNODE;

namespace {

// Stops at zero, where an unsigned counter would wrap.
void Decrement(uint32_t& counter) {
  if (counter > 0) --counter;
}

}  // namespace

_BNODE* RequestCharacter(_BLIST* list, _BNODE* line, _BNODE* prev, _BNODE* next, pixeltools::_MYRECT box) {
  if (list == nullptr || line == nullptr || list->pPool == nullptr) return nullptr;
  if (list->pFree == nullptr) {
    // The pool is carved in steps up to its capacity.
    if (list->dwCarved >= list->dwCapacity) return nullptr;
    // With capacity 100, 90 carved and a step of 50, k is 10.
    const uint32_t k = std::min(list->dwGrowStep, list->dwCapacity - list->dwCarved);
    if (k == 0) return nullptr;
    _BNODE* carved = &list->pPool[list->dwCarved];
    for (uint32_t i = 0; i + 1 < k; ++i) carved[i].next = &carved[i + 1];
    carved[k - 1].next = nullptr;
    list->pFree = carved;
    list->dwCarved += k;
  }
  _BNODE* node = list->pFree;
  list->pFree = node->next;
  ++list->dwUsed;
  // Wipes the old free link too, so pFree has to move on first.
  std::memset(static_cast<void*>(node), 0, sizeof *node);
  node->rect = box;
  node->type = pixeltools::BLOCK_CHARACTER;
  node->prev = prev;
  node->next = next;
  node->parent = line;
  if (next != nullptr) next->prev = node;
  if (prev != nullptr) prev->next = node;
  else line->child = node;
  ++list->dwChars;
  return node;
}

void ReturnCharacter(_BLIST* list, _BNODE* node) {
  if (list == nullptr || node == nullptr) return;
  // A first child has no prev, so its line must point to the next one instead.
  if (node->prev != nullptr) node->prev->next = node->next;
  else if (node->parent != nullptr && node->parent->child == node) node->parent->child = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = list->pFree;
  list->pFree = node;
  Decrement(list->dwUsed);
  Decrement(list->dwChars);
}

}  // namespace cjkcore
