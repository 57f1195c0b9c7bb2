// The export, the dispatcher, the line corrector's driver and the services
// that every correction uses: character kinds and candidate placement.

#include "ocr/fieldsense/understand.h"

#include "ocr/fieldsense/code_forms.h"
#include "ocr/fieldsense/fieldsense.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace fieldsense {

// A box's top is its larger coordinate, so the union takes the maximum of the tops and the minimum
// of the bottoms: tops 20 and 35 with bottoms 5 and 10 give 35 and 5. Fields besides the four
// edges keep a's values.
_MYRECT Union(const _MYRECT& a, const _MYRECT& b) {
  _MYRECT r = a;
  r.left = std::min(a.left, b.left);
  r.right = std::max(a.right, b.right);
  r.top = std::max(a.top, b.top);
  r.bottom = std::min(a.bottom, b.bottom);
  return r;
}

_BNODE* NewSpace(_BLIST& list, _BNODE* line, _BNODE* prev, _BNODE* next, const _MYRECT& box, bool spaceType) {
  _BNODE* node = list.RequestCharacter(line, prev, next, box);
  if (!node) return nullptr;
  if (spaceType) {
    node->type = pixeltools::BLOCK_SPACE;
    node->dwMark2 = 0;
  } else {
    node->wMark = 1;
  }
  node->wCandCode[0] = 0x20;
  node->wCandNum = 1;
  return node;
}

int CBizCardUdStd::Understanding(_BLIST&, uint8_t) { return 1; }

// Reads the borrowed bitmap's fields; see the export below for the attribute.
__attribute__((no_sanitize("vptr"))) CLumentaUdStd::CLumentaUdStd(CHDBitmap* image) : m_pImage(image) {
  // Without an image or a header the sizes stay 0 and the pointers null. With them the members are
  // views into the bitmap, which must outlive this object.
  if (!image || !image->pHeader) return;
  m_pHeader = reinterpret_cast<const uint8_t*>(image->pHeader);
  m_pPalette = reinterpret_cast<const uint8_t*>(image->pPalette);
  m_pBits = image->pBits;
  m_image = _BITMAPPTR{m_pHeader, m_pPalette, m_pBits};
  m_nWidth = image->pHeader->biWidth;
  m_nHeight = image->pHeader->biHeight;
  m_nBitCount = image->pHeader->biBitCount;
  // Rows are padded to 32 bits: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8 bytes. The product
  // is taken in 64 bits so that a large width cannot overflow it.
  m_nRowBytes = static_cast<int32_t>((static_cast<int64_t>(m_nBitCount) * m_nWidth + 31) / 32 * 4);
}

void CLumentaUdStd::SortBList(_BLIST& list, uint8_t orientation) { ::SortBList(list, orientation); }

int CLumentaUdStd::Understanding(_BLIST& list, uint8_t orientation) {
  if (!m_pSettings) return 1;
  SetCharSetWord(m_pSettings->wCharSet);
  const bool keepOrder = (m_pSettings->wFlags & kKeepOrderFlag) != 0;
  _BNODE* first = list.GetHead();
  // The attribute of the first group's first line decides for the whole list. With 64 the list is
  // sorted even under keepOrder, gets at most the Latin corrections, and skips the steps below
  // this branch.
  if (first && first->child && first->child->wAttr == 64) {
    SortBList(list, orientation);
    if (m_wSetHigh == kSetFrench || m_wSetHigh == kSetGerman || m_wSetHigh == kSetItalian ||
        m_wSetHigh == kSetSpanish) {
      Adjust_Conjunction(list);
      UpperLowCase_Modify(list);
      if (m_wSetHigh == kSetFrench) Adjust_Special_Char(list);
    }
    return 1;
  }
  if (!keepOrder) SortBList(list, orientation);
  if (Vertical(orientation)) {
    Merge2Dot(list);
    for (_BNODE* g = list.GetHead(); g; g = g->next)
      for (_BNODE* line = g->child; line; line = line->next) MergeChiDig(list, line, orientation);
  }
  if (!keepOrder) SortBList(list, orientation);
  const bool ascending = orientation != 2 && orientation != 3;
  for (_BNODE* g = list.GetHead(); g; g = g->next) {
    // The end marker stops the walk of this group: that line and those after it get no
    // corrections, and the walk goes on with the next group.
    for (_BNODE* line = g->child; line && line->dwCustom != kEndMarkerLine; line = line->next) {
      ParseUnDef(list, line, orientation);
      if (!keepOrder) {
        list.SortCharacter(line, ascending);
        int count = 0, printable = 0;
        for (_BNODE* c = line->child; c; c = c->next) {
          ++count;
          if (c->wCandCode[0] >= 0x20 && c->wCandCode[0] <= 0x7E) ++printable;
        }
        // A line whose first candidates are all printable ASCII gets no spaces added: 3 of 3 skips
        // the step, 2 of 3 runs it. An empty line does not count as printable and goes through
        // AddSpace too.
        if (!(count > 0 && printable == count)) {
          AddSpace(list, line, orientation);
          if (m_wSetHigh == kSetKorean) Space_Evaluation(list, line);
        }
      }
      Symbol_Correct(list, line);
    }
  }
  if (!keepOrder) SortBList(list, orientation);
  return 1;
}

// The tests run in order and the first hit decides, so the result is a single bit or 0. A letter
// outside A to Z, whatever its case, counts as lower.
unsigned long CLumentaUdStd::CodeTypeA(uint16_t code) {
  int32_t kind = 0;
  if (IsSymbolA(code, kind)) return kTypeSymbol;
  if (IsAlphabet(code, kind)) return IsAsciiUpper(code) ? kTypeUpper : kTypeLower;
  if (IsDigit(code, kind)) return kTypeDigit;
  return 0;
}

namespace {

using CodeTest = bool (*)(uint16_t, int32_t&);

unsigned long DoubleByteType(uint16_t code, CodeTest symbol, CodeTest ideograph) {
  if (code < 256) return CLumentaUdStd::CodeTypeA(code);
  int32_t kind = 0;
  if (symbol(code, kind)) return kTypeWideSymbol;
  if (ideograph(code, kind)) return kTypeIdeograph;
  return 0;
}

}  // namespace

unsigned long CLumentaUdStd::CodeTypeBIG5(uint16_t code) { return DoubleByteType(code, IsSymbolBIG5, IsChineseBIG5); }
unsigned long CLumentaUdStd::CodeTypeGB(uint16_t code) { return DoubleByteType(code, IsSymbolGB, IsChineseGB); }
unsigned long CLumentaUdStd::CodeTypeJAP(uint16_t code) { return DoubleByteType(code, IsSymbolJAP, IsChineseJAP); }
unsigned long CLumentaUdStd::CodeTypeKSC(uint16_t code) { return DoubleByteType(code, IsSymbolKSC, IsChineseKSC); }

unsigned long CLumentaUdStd::CodeTypeOfSet(uint16_t code) const {
  unsigned long type = CodeTypeA(code);
  if (m_wSetHigh == kSetJapanese) return type | CodeTypeJAP(code);
  if (m_wSetHigh == kSetKorean) return type | CodeTypeKSC(code);
  // Outside Japanese and Korean both Chinese code pages are asked, so one code can carry two
  // kinds: a symbol in one and an ideograph in the other gives 32 | 1 = 33.
  return type | CodeTypeBIG5(code) | CodeTypeGB(code);
}

// Works at p, the next head slot, which advances when a code is placed. With candidates A B C,
// room for more, and codes B and X that the mask allows, B moves up to give B A C, then X goes in
// at slot 1 to give B X A C.
void CLumentaUdStd::PutCandidateCodes(_RESULT* result, unsigned long mask, std::span<const uint16_t> codes) const {
  constexpr int kMax = pixeltools::kMaxCandidates;
  int p = 0;
  for (uint16_t code : codes) {
    if (p >= kMax) break;
    const unsigned long type = CodeTypeOfSet(code);
    // A code of kind 0 passes whatever the mask says; the mask can reject known kinds alone.
    if (type != 0 && (type & mask) == 0) continue;
    const int count = std::min<int>(result->wCandNum, kMax);
    int at = -1;
    for (int i = p; i < count; ++i)
      if (result->wCandCode[i] == code) {
        at = i;
        break;
      }
    if (at < 0) {
      // In a full list the last candidate drops off the end: the shift then starts at kMax - 1 and
      // the count stays at kMax. The inserted code brings no scores, so both become 0.
      for (int i = std::min(count, kMax - 1); i > p; --i) {
        result->wCandCode[i] = result->wCandCode[i - 1];
        result->wCandAux[i] = result->wCandAux[i - 1];
        result->wCandScore[i] = result->wCandScore[i - 1];
      }
      result->wCandCode[p] = code;
      result->wCandAux[p] = 0;
      result->wCandScore[p] = 0;
      result->wCandNum = static_cast<uint16_t>(std::min(count + 1, kMax));
    } else if (at > p) {
      // A code that moves up keeps its own scores, which must be saved before the shift overwrites
      // its old slot.
      const uint16_t aux = result->wCandAux[at], score = result->wCandScore[at];
      for (int i = at; i > p; --i) {
        result->wCandCode[i] = result->wCandCode[i - 1];
        result->wCandAux[i] = result->wCandAux[i - 1];
        result->wCandScore[i] = result->wCandScore[i - 1];
      }
      result->wCandCode[p] = code;
      result->wCandAux[p] = aux;
      result->wCandScore[p] = score;
    }
    ++p;
  }
}

void CLumentaUdStd::PutCandidateCodes(_BNODE* node, unsigned long mask, std::span<const uint16_t> codes) const {
  _RESULT r{};
  r.wCandNum = node->wCandNum;
  std::copy(std::begin(node->wCandCode), std::end(node->wCandCode), r.wCandCode);
  std::copy(std::begin(node->wCandAux), std::end(node->wCandAux), r.wCandAux);
  std::copy(std::begin(node->wCandScore), std::end(node->wCandScore), r.wCandScore);
  PutCandidateCodes(&r, mask, codes);
  node->wCandNum = r.wCandNum;
  std::copy(std::begin(r.wCandCode), std::end(r.wCandCode), node->wCandCode);
  std::copy(std::begin(r.wCandAux), std::end(r.wCandAux), node->wCandAux);
  std::copy(std::begin(r.wCandScore), std::end(r.wCandScore), node->wCandScore);
}

void CLumentaUdStd::PutCandidateCode(_RESULT* result, unsigned long mask, bool unused, ...) {
  std::vector<uint16_t> codes;
  va_list args;
  va_start(args, unused);
  // Arguments narrower than int arrive promoted, hence the reads as int. The 0 ends the list and
  // so cannot itself be put as a code.
  for (int code = va_arg(args, int); code != 0; code = va_arg(args, int)) codes.push_back(static_cast<uint16_t>(code));
  va_end(args);
  PutCandidateCodes(result, mask, codes);
}

uint16_t CLumentaUdStd::SetCode(uint16_t gb, uint16_t big5, uint16_t jap, uint16_t ksc) const {
  switch (m_wSetHigh) {
    case kSetBig5: return InMemory(big5);
    case kSetJapanese: return InMemory(jap);
    case kSetKorean: return InMemory(ksc);
    default: return InMemory(gb);
  }
}

int CUnderStand::DoUnderStand(_BLIST& list, uint8_t orientation, int mode) {
  if (mode == 0) {
    CBizCardUdStd card(m_pImage);
    card.Understanding(list, orientation);
  } else if (mode == 1 && m_pSettings) {
    CLumentaUdStd lumenta(m_pImage);
    const uint16_t high = static_cast<uint16_t>(m_pSettings->wCharSet & 0xFF00);
    lumenta.SetSettings(m_pSettings);
    lumenta.SetGB(high == kSetGB);
    lumenta.SetCharSetHigh(high);
    lumenta.Understanding(list, orientation);
  }
  return 1;
}

}  // namespace fieldsense

// The image tools export the bitmap class's members but not its type
// information, which the sanitizer's check of virtual calls would look up.
extern "C" __attribute__((no_sanitize("vptr"))) int32_t Understanding_4_Lum(_BITMAPPTR* image, int32_t, int32_t, pixeltools::_BLIST* blocks,
                                       SEGMENTATION::_SETTINGS* settings, uint8_t orientation) {
  if (!image || !image->header || !blocks || !settings) return 1;
  pixeltools::CHDBitmap bitmap(*image);
  // An image that IsBWImage refuses gets neither corrections nor a sort, yet the answer is 1 as
  // after a full run, so the caller cannot tell the two apart.
  if (bitmap.IsBWImage()) {
    fieldsense::CUnderStand dispatcher(&bitmap);
    dispatcher.SetSettings(settings);
    dispatcher.DoUnderStand(*blocks, orientation, 1);
  }
  return 1;
}
