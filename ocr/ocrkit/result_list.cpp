// The list of recognized characters the caller reads, and its filling from
// the pipeline's flat result blocks.

#include "ocr/ocrkit/entry.h"
#include "ocr/notices/notices.h"
#include "ocr/poolfaults/pool_faults.h"

#include <new>

CSDKPlex* CSDKPlex::Create(CSDKPlex*& head, uint32_t n, uint32_t nodeSize) {
  if (n == 0 || nodeSize == 0 || ocrpool::FailNext()) return nullptr;
  auto* bytes = new (std::nothrow) uint8_t[sizeof(CSDKPlex) + static_cast<size_t>(n) * nodeSize];
  if (!bytes) return nullptr;
  auto* block = reinterpret_cast<CSDKPlex*>(bytes);
  block->pNext = head;
  head = block;
  return block;
}

void CSDKPlex::FreeDataChain() {
  CSDKPlex* block = this;
  while (block) {
    CSDKPlex* next = block->pNext;
    delete[] reinterpret_cast<uint8_t*>(block);
    block = next;
  }
}

namespace ocrkit {

namespace {

constexpr uint16_t kWhiteSquare = 0x25A1;

COCRChar* NewChar() { return ocrpool::FailNext() ? nullptr : new (std::nothrow) COCRChar(); }

}  // namespace

void ClearObject(COCRCharList* list) {
  if (!list || list->IsEmpty()) return;
  for (auto* node = list->GetHead(); node; node = node->pNext) delete node->data;
  list->RemoveAll();
}

uint16_t TransCode2UniCode(uint16_t code, uint16_t) { return code < 0x80 ? code : kWhiteSquare; }

bool SetNewLumentaContent(SEGMENTATION::_LXRESULT result, COCRCharList* list, uint16_t width, uint16_t height,
                          uint8_t keepHalf, uint8_t, uint8_t boxByDirection, SEGMENTATION::_SETTINGS settings,
                          const LMLX_INPUTINFO* request) {
  ClearObject(list);
  (void)keepHalf;  // widening to full-width forms belongs to the code tables
  const auto* blocks = static_cast<const NAMECARD::_BLOCK2*>(result.pBlocks);
  if (!blocks) return true;
  const uint16_t language = request ? static_cast<uint16_t>(request->dwLanguage) : 0;
  const bool vertical = boxByDirection && settings.byDirection == 32;
  uint32_t squares = 0;
  for (uint32_t i = 0; i < result.dwCount; ++i) {
    const NAMECARD::_BLOCK2& b = blocks[i];
    if (b.wKind == 1 && (static_cast<uint16_t>(b.x2 + 1) == b.x1 || static_cast<uint16_t>(b.y1 + 1) == b.y2)) continue;
    if (b.wKind == 2) {
      COCRChar* space = NewChar();
      if (!space) return false;
      space->wCandCount = 1;
      space->wCodes[0] = 0x20;
      space->wKind = 2;
      space->wCode = 0x20;
      if (!list->AddTail(space)) {
        delete space;
        return false;
      }
      continue;
    }
    if (b.wKind == 4 || b.wCodes[0] == 0) continue;
    COCRChar* c = NewChar();
    if (!c) return false;
    c->wCandCount = b.wCount > 10 ? 10 : b.wCount;
    c->wKind = 1;
    c->rcBox = tagRECT{b.x1, height - b.y1, b.x2, height - b.y2};
    if (vertical && iPenVersion == 2 && bHand) c->rcBox = tagRECT{b.x1, b.y2, b.x2, b.y1};
    else if (vertical && iPenVersion != 2) c->rcBox = tagRECT{width - b.x2, height - b.y1, width - b.x1, height - b.y2};
    for (int k = 0; k < 10; ++k) {
      c->wCodes[k] = b.wCodes[k];
      c->wScores1[k] = b.wSecond[k];
      c->wScores2[k] = b.wScores[k];
    }
    for (int k = 0; k < c->wCandCount; ++k) {
      const uint16_t code = TransCode2UniCode(c->wCodes[k], language);
      if (code == kWhiteSquare && c->wCodes[k] != kWhiteSquare) ++squares;
      c->wCodes[k] = code;
    }
    c->wCode = c->wCodes[0];
    const bool head = vertical && iPenVersion == 2 && bHand;
    if (!(head ? list->AddHead(c) : list->AddTail(c))) {
      delete c;
      return false;
    }
  }
  if (squares)
    ocrnotes::Note("ocrkit", "%u candidate codes above 0x7F shown as U+25A1: the code tables are not built yet",
                   squares);
  return true;
}

}  // namespace ocrkit
