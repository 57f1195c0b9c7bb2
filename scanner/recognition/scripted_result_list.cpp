// The result list's node blocks for the scanner's scripted entry library
// and its in-process fakes, which build result lists as the real entry does.

#include "ocr/shared/ocrkit_records.h"

#include <cstdlib>

CSDKPlex* CSDKPlex::Create(CSDKPlex*& head, uint32_t n, uint32_t nodeSize) {
  void* block = std::malloc(sizeof(CSDKPlex) + static_cast<size_t>(n) * nodeSize);
  if (!block) return nullptr;
  CSDKPlex* plex = static_cast<CSDKPlex*>(block);
  plex->pNext = head;
  head = plex;
  return plex;
}

void CSDKPlex::FreeDataChain() {
  CSDKPlex* p = this;
  while (p) {
    CSDKPlex* next = p->pNext;
    std::free(p);
    p = next;
  }
}

