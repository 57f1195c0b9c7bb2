#pragma once

// Records of the recognition entry (libocrkit.so) and the pipeline driver
// (libframesplit.so): the request and result of one recognition, the list of
// recognized characters the caller reads, the progress record handed to the
// segmentation, and the pipeline's flat result blocks. The scanner
// application, the entry, the driver and the segmentation compile against
// this one header; the static_asserts pin what they share. Pointers are
// 64 bits wide here.
//
// Coordinates: a result block (NAMECARD::_BLOCK2/_BLOCK3) holds a box in the
// binary line image, rows counted from the bottom; a COCRChar's rcBox is in
// the result image, rows counted from the top (y grows downwards), both ends
// inclusive.

#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>
#include <new>

#define OCRKIT_API __attribute__((visibility("default")))

// A rectangle of a packed DIB: inclusive, rows counted from the top.
struct tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The request of one recognition.
struct LMLX_INPUTINFO {
  uint32_t dwFlags;     // bit 0 mixed Latin (codes 100-109), bit 1 adds 0x40, bit 2 adds 0x80; 0 is refused
  uint32_t dwMode;      // not read
  uint32_t dwLanguage;  // recognition language 100-130
  uint32_t dwOutLanguage;  // decides the traditional/simplified conversion
  uint32_t dwDirection;    // 1031 not fixed, 1032 horizontal, 1033 vertical
  uint32_t dwRotation;     // 1027, 1028, 1029, anything else
  void* pDib;              // the line image, a packed DIB of 1, 8 or 24 bits per pixel
};

class COCRChar;
template <typename TYPE, typename ARG_TYPE>
class CSDKList;

// The result of one recognition; all zero when no result was made.
struct LMLX_RETURNTYPE {
  uint32_t dwType;     // 1-4: how the result image stands to the caller's image
  void* pDib;          // the result image, one malloc block
  uint32_t dwReserved1;
  uint32_t dwReserved2;
  int32_t nWidth;
  int32_t nHeight;
  CSDKList<COCRChar*, COCRChar*>* pList;
};

// One recognized character or space.
class COCRChar {
 public:
  COCRChar() = default;
  virtual ~COCRChar() = default;
  COCRChar(const COCRChar&) = default;
  COCRChar& operator=(const COCRChar&) = default;

  // A new object with the same content (nothrow: null when memory runs out).
  COCRChar* clone() const {
    COCRChar* copy = new (std::nothrow) COCRChar(*this);
    if (copy) copy->nValid = 1;
    return copy;
  }

  int32_t nValid = 1;
  uint16_t wCandCount = 0;
  uint16_t wCodes[10] = {};
  uint16_t wScores1[10] = {};
  uint16_t wScores2[10] = {};
  uint16_t wKind = 0;  // 1 character, 2 space
  tagRECT rcBox = {};
  uint16_t wCode = 0;
  uint16_t wReserved = 0;
  uint16_t wPointSize = 12;
};

// A block of list nodes: the link to the next block, then room for n nodes.
struct OCRKIT_API CSDKPlex {
  CSDKPlex* pNext;

  void* data() { return this + 1; }
  // A new block of n nodes of nodeSize bytes each, linked at the front of the
  // chain; null when memory runs out.
  static CSDKPlex* Create(CSDKPlex*& head, uint32_t n, uint32_t nodeSize);
  // Frees this block and every block after it.
  void FreeDataChain();
};

// A doubly linked list of element pointers with pooled nodes. The list never
// deletes its elements.
template <typename TYPE, typename ARG_TYPE>
class CSDKList {
 public:
  struct CSDKSeg {
    CSDKSeg* pNext;
    CSDKSeg* pPrev;
    TYPE data;
  };

  explicit CSDKList(int32_t blockSize = 10) : m_nBlockSize(blockSize) {}
  virtual ~CSDKList() { RemoveAll(); }
  CSDKList(const CSDKList&) = delete;
  CSDKList& operator=(const CSDKList&) = delete;

  CSDKSeg* GetHead() const { return m_pNodeHead; }
  CSDKSeg* GetTail() const { return m_pNodeTail; }
  int32_t GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  // Adds at the tail or the head; false (list unchanged) when no node block
  // can be had.
  bool AddTail(ARG_TYPE element) {
    CSDKSeg* node = NewSeg(m_pNodeTail, nullptr);
    if (!node) return false;
    node->data = element;
    if (m_pNodeTail) m_pNodeTail->pNext = node;
    else m_pNodeHead = node;
    m_pNodeTail = node;
    return true;
  }
  bool AddHead(ARG_TYPE element) {
    CSDKSeg* node = NewSeg(nullptr, m_pNodeHead);
    if (!node) return false;
    node->data = element;
    if (m_pNodeHead) m_pNodeHead->pPrev = node;
    else m_pNodeTail = node;
    m_pNodeHead = node;
    return true;
  }
  void RemoveAll() {
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
    if (m_pBlocks) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
  }

  CSDKSeg* NewSeg(CSDKSeg* prev, CSDKSeg* next) {
    if (!m_pNodeFree) {
      CSDKPlex* block = CSDKPlex::Create(m_pBlocks, static_cast<uint32_t>(m_nBlockSize), sizeof(CSDKSeg));
      if (!block) return nullptr;
      // Chain the block's nodes so that its first node is the head.
      CSDKSeg* nodes = static_cast<CSDKSeg*>(block->data());
      for (int32_t i = m_nBlockSize - 1; i >= 0; --i) {
        nodes[i].pNext = m_pNodeFree;
        m_pNodeFree = &nodes[i];
      }
    }
    CSDKSeg* node = m_pNodeFree;
    m_pNodeFree = node->pNext;
    node->pPrev = prev;
    node->pNext = next;
    node->data = TYPE();
    ++m_nCount;
    return node;
  }

  CSDKSeg* m_pNodeHead = nullptr;
  CSDKSeg* m_pNodeTail = nullptr;
  int32_t m_nCount = 0;
  CSDKSeg* m_pNodeFree = nullptr;
  CSDKPlex* m_pBlocks = nullptr;
  int32_t m_nBlockSize;
};

using COCRCharList = CSDKList<COCRChar*, COCRChar*>;

// Handed to the segmentation, which hands it on to its segmenters; neither
// callback is ever called.
struct SProgressInfo {
  uint32_t dwReserved;
  void (*pfnProgress)(void* context, uint16_t value);
  void* pProgressContext;
  uint16_t wStart;
  uint16_t wEnd;
  void (*pfnCharacter)(void* context, uint16_t code);
  void* pCharacterContext;
};

namespace NAMECARD {

// One character of pipeline mode 0.
struct _BLOCK2 {
  uint16_t x1;
  uint16_t x2;
  uint16_t y1;
  uint16_t y2;
  uint16_t wKind;   // 1 character, 2 space
  uint16_t wCount;  // candidates, at most 10
  uint16_t wCodes[10];
  uint16_t wSecond[10];
  uint16_t wScores[10];
};

// One character of pipeline mode 1: a mode-0 block, its word's rank and the
// candidate the word pick moved to the front.
struct _BLOCK3 {
  _BLOCK2 block;
  uint32_t dwGroupId;
  uint32_t dwSwapIndex;
};

}  // namespace NAMECARD

namespace SEGMENTATION {

// What the pipeline hands back: the orientation class, the averages (mode 0)
// and the malloc'ed array of result blocks.
struct _LXRESULT {
  uint8_t byOrientClass;  // 16 horizontal, 32 vertical
  uint16_t wAvgWidth;
  uint16_t wAvgHeight;
  uint16_t wAvgSpace;
  uint32_t dwCount;
  void* pBlocks;  // NAMECARD::_BLOCK2 (mode 0) or NAMECARD::_BLOCK3 (mode 1)
};

}  // namespace SEGMENTATION

// Result codes of a recognition.
namespace ocrkit_codes {
inline constexpr int32_t kNoImage = -100;
inline constexpr int32_t kBadHeader = -101;  // the request's DIB header is refused
inline constexpr int32_t kNoFlags = -102;
inline constexpr int32_t kNoComponents = 0xE100;
inline constexpr int32_t kComponentsFailed = 0xE101;
inline constexpr int32_t kGroupingFailed = 0xE102;
inline constexpr int32_t kUnderstandingFailed = 0xE103;
inline constexpr int32_t kSegmentationFailed = 0xE104;
inline constexpr int32_t kWordPickFailed = 0xE105;
inline constexpr int32_t kNoMemory = 0xEC01;
// LM_LoadDIBitmap's refusal of a file whose header it does not take.
inline constexpr int32_t kBadBmpHeader = -5;
}  // namespace ocrkit_codes

// COCRChar and the list carry a table of virtual operations; their layout
// is still fixed by the one compiler that builds every library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(tagRECT) == 16);
static_assert(offsetof(LMLX_INPUTINFO, dwRotation) == 20);
static_assert(offsetof(LMLX_INPUTINFO, pDib) == 24);
static_assert(sizeof(LMLX_INPUTINFO) == 32);
static_assert(offsetof(LMLX_RETURNTYPE, pDib) == 8);
static_assert(offsetof(LMLX_RETURNTYPE, dwReserved1) == 16);
static_assert(offsetof(LMLX_RETURNTYPE, nWidth) == 24);
static_assert(offsetof(LMLX_RETURNTYPE, pList) == 32);
static_assert(sizeof(LMLX_RETURNTYPE) == 40);
static_assert(offsetof(COCRChar, nValid) == sizeof(void*));
static_assert(offsetof(COCRChar, wCandCount) == sizeof(void*) + 4);
static_assert(offsetof(COCRChar, wCodes) == sizeof(void*) + 6);
static_assert(offsetof(COCRChar, wKind) == sizeof(void*) + 66);
static_assert(offsetof(COCRChar, rcBox) == sizeof(void*) + 68);
static_assert(offsetof(COCRChar, wCode) == sizeof(void*) + 84);
static_assert(offsetof(COCRChar, wPointSize) == sizeof(void*) + 88);
static_assert(sizeof(CSDKPlex) == sizeof(void*));
static_assert(offsetof(COCRCharList, m_pNodeHead) == sizeof(void*));
static_assert(offsetof(COCRCharList, m_nCount) == 3 * sizeof(void*));
static_assert(offsetof(COCRCharList, m_nBlockSize) == 6 * sizeof(void*));
static_assert(offsetof(SProgressInfo, pfnProgress) == 8);
static_assert(offsetof(SProgressInfo, wStart) == 24);
static_assert(offsetof(SProgressInfo, wEnd) == 26);
static_assert(offsetof(SProgressInfo, pfnCharacter) == 32);
static_assert(sizeof(SProgressInfo) == 48);
static_assert(sizeof(NAMECARD::_BLOCK2) == 72);
static_assert(offsetof(NAMECARD::_BLOCK2, wCodes) == 12);
static_assert(offsetof(NAMECARD::_BLOCK2, wScores) == 52);
static_assert(sizeof(NAMECARD::_BLOCK3) == 80);
static_assert(offsetof(SEGMENTATION::_LXRESULT, wAvgWidth) == 2);
static_assert(offsetof(SEGMENTATION::_LXRESULT, dwCount) == 8);
static_assert(offsetof(SEGMENTATION::_LXRESULT, pBlocks) == 16);
#pragma GCC diagnostic pop
