// The list of recognized characters the caller reads, and its filling from
// the pipeline's flat result blocks.

#include "ocr/ocrkit/entry.h"
#include "ocr/ocrkit/code_convert.h"
#include "ocr/notices/notices.h"
#include "ocr/poolfaults/pool_faults.h"

#include <new>

// Allocates chained memory blocks and turns the pipeline's flat result blocks into heap characters
// that the list owns. The fill empties the list through ClearObject, then takes the blocks in
// order, drops some and converts the box and codes of the others. A false return means that an
// allocation or insertion failed; characters added before that stay in the list until it is next
// cleared.
CSDKPlex* CSDKPlex::Create(CSDKPlex*& head, uint32_t n, uint32_t nodeSize) {
  if (n == 0 || nodeSize == 0 || ocrpool::FailNext()) return nullptr;
  // The link header and the node storage share one allocation. The cast widens the product where
  // size_t has 64 bits.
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
    // The link lies inside the memory about to be freed, so it is read first.
    CSDKPlex* next = block->pNext;
    delete[] reinterpret_cast<uint8_t*>(block);
    block = next;
  }
}

namespace ocrkit {

namespace {

COCRChar* NewChar() { return ocrpool::FailNext() ? nullptr : new (std::nothrow) COCRChar(); }

}  // namespace

void ClearObject(COCRCharList* list) {
  if (!list || list->IsEmpty()) return;
  for (auto* node = list->GetHead(); node; node = node->pNext) delete node->data;
  list->RemoveAll();
}

bool SetNewLumentaContent(SEGMENTATION::_LXRESULT result, COCRCharList* list, uint16_t width, uint16_t height,
                          uint8_t keepHalf, uint8_t, uint8_t boxByDirection, SEGMENTATION::_SETTINGS settings,
                          const LMLX_INPUTINFO* request) {
  // Runs before the null test, so a result without blocks yields an empty list and true.
  ClearObject(list);
  const auto* blocks = static_cast<const NAMECARD::_BLOCK2*>(result.pBlocks);
  if (!blocks) return true;
  const uint16_t language = request ? static_cast<uint16_t>(request->dwLanguage) : 0;
  const uint32_t output = request ? request->dwOutLanguage : 0;
  // Traditional and simplified: -1 none, 0 to traditional, 1 to simplified.
  int32_t tsDirection = -1;
  if ((output == 100 || output == 104) && (language == 102 || language == 103)) tsDirection = 0;
  if (output == 102 && (language == 100 || language == 101 || language == 104 || language == 105)) tsDirection = 1;
  const bool vertical = boxByDirection && settings.byDirection == 32;
  for (uint32_t i = 0; i < result.dwCount; ++i) {
    const NAMECARD::_BLOCK2& b = blocks[i];
    // The edges are inclusive: x1 = 10 with x2 = 9, or y2 = 10 with y1 = 9, is an empty box.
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
    // Ten codes and scores are copied below, so the count is capped to match.
    c->wCandCount = b.wCount > 10 ? 10 : b.wCount;
    c->wKind = 1;
    // Flips y: with height 100, y1 = 80 and y2 = 60 become top 20 and bottom 40.
    c->rcBox = tagRECT{b.x1, height - b.y1, b.x2, height - b.y2};
    if (vertical && iPenVersion == 2 && bHand) c->rcBox = tagRECT{b.x1, b.y2, b.x2, b.y1};
    else if (vertical && iPenVersion != 2) c->rcBox = tagRECT{width - b.x2, height - b.y1, width - b.x1, height - b.y2};
    for (int k = 0; k < 10; ++k) {
      c->wCodes[k] = b.wCodes[k];
      c->wScores1[k] = b.wSecond[k];
      c->wScores2[k] = b.wScores[k];
    }
    c->wCode = c->wCodes[0];
    if (!keepHalf && FullWidthType(language) >= 0) {
      TransferHalf2Full(&c->wCode, 1, FullWidthType(language));
      TransferHalf2Full(c->wCodes, 10, FullWidthType(language));
    }
    // Width conversion comes before the map and TransferTS after it. The map call gets just the
    // array, so wCode is refreshed from it.
    OpenUnicodeMap(language);
    TransCodes2UniCode(c->wCodes, c->wCandCount, language);
    c->wCode = c->wCodes[0];
    CloseUnicodeMap();
    if (tsDirection >= 0) {
      g_Ts.TransferTS(&c->wCode, tsDirection, 1);
      g_Ts.TransferTS(c->wCodes, tsDirection, 10);
    }
    const bool head = vertical && iPenVersion == 2 && bHand;
    // Until the insertion succeeds, the character still belongs to this function.
    if (!(head ? list->AddHead(c) : list->AddTail(c))) {
      delete c;
      return false;
    }
  }
  return true;
}

}  // namespace ocrkit
