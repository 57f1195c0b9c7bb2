/*
 * Turns one line image into an array of result blocks. Run copies and binarizes the caller's DIB
 * and gives the binary image to a new CLumentaProcess, whose Lumenta cleans the pixels, collects
 * them into a block list of groups, lines and characters, and has the later steps edit that list
 * in place before one of two dumps flattens it. The steps depend on their order: segmentation
 * settles the orientation that corrections and sorting then use. The list dies with the run, while
 * on success the result blocks and the binary image pass to the caller.
 */
#include "ocr/framesplit/pipeline.h"

#include "ocr/bmpcodec/dib_shape.h"
#include "ocr/fieldsense/fieldsense.h"
#include "ocr/framesplit/framesplit.h"
#include "ocr/glyphcut/glyphcut.h"
#include "ocr/linetrans/linetrans.h"
#include "ocr/notices/notices.h"
#include "ocr/poolfaults/pool_faults.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace framesplit {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::BITMAPINFOHEADER;

namespace {

struct SShape {
  int32_t width;
  int32_t height;
  uint32_t stride;
};

SShape ShapeOf(const _BITMAPPTR& image) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, image.header, sizeof h);
  return SShape{h.biWidth, h.biHeight, bmpcodec::RowSize(1, static_cast<uint32_t>(h.biWidth))};
}

// The next pointer is read after f returns, so f must not move or free its character.
// Sort_by_Group_ID therefore gathers the characters first and moves them afterwards.
template <typename F>
void ForEachCharacter(_BLIST& list, F f) {
  for (_BNODE* g = list.GetHead(); g; g = g->next)
    for (_BNODE* l = g->child; l; l = l->next)
      for (_BNODE* c = l->child; c; c = c->next) f(c);
}

uint32_t CountCharacters(_BLIST& list) {
  uint32_t n = 0;
  ForEachCharacter(list, [&](_BNODE*) { ++n; });
  return n;
}

// The block list as one line: groups, lines and the first code of each
// character ('.' for none, '_' for a space).
std::string Describe(_BLIST& list) {
  std::string text;
  for (_BNODE* g = list.GetHead(); g; g = g->next) {
    text += "[";
    for (_BNODE* l = g->child; l; l = l->next) {
      text += "(";
      for (_BNODE* c = l->child; c; c = c->next) {
        if (c->type == pixeltools::BLOCK_SPACE) text += '_';
        else if (c->wCandNum == 0) text += '.';
        else if (c->wCandCode[0] >= 0x21 && c->wCandCode[0] < 0x7F) text += static_cast<char>(c->wCandCode[0]);
        else {
          // Other codes in hexadecimal, a double-byte code lead byte first.
          const uint16_t code = c->wCandCode[0];
          // Six characters and the end mark fit. Code 0x40A4 prints as {A440}, since the lead byte
          // is the low one.
          char hex[8];
          if (code < 256) std::snprintf(hex, sizeof hex, "{%02X}", code);
          else std::snprintf(hex, sizeof hex, "{%02X%02X}", code & 0xFF, code >> 8);
          text += hex;
        }
      }
      text += ")";
    }
    text += "]";
  }
  return text;
}

bool TraceOn() {
  const char* v = std::getenv("TVO_OCR_TRACE");
  return v && *v;
}

int32_t Clamp(int32_t v, int32_t high, bool* clamped) {
  if (v < 0 || v > high) {
    *clamped = true;
    return v < 0 ? 0 : high;
  }
  return v;
}

}  // namespace

void Trace(const char* format, ...) {
  // The arguments are evaluated before this test, so a call that passes Describe(list) walks the
  // list even with tracing off.
  if (!TraceOn()) return;
  std::va_list args;
  va_start(args, format);
  std::fputs("framesplit: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

void CLumentaProcess::Set_Black_is_1(_BITMAPPTR& image) {
  const SShape s = ShapeOf(image);
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* row = image.bits + static_cast<size_t>(y) * s.stride;
    for (int32_t x = 0; x < s.width / 8; ++x) row[x] = static_cast<uint8_t>(~row[x]);
    // The last partial byte: at width 11 three pixels remain, 0xFF00 >> 3 is 0x1FE0, and its low
    // byte 0xE0 flips those three bits and leaves the padding.
    if (s.width % 8) row[s.width / 8] ^= static_cast<uint8_t>(0xFF00u >> (s.width % 8));
  }
}

void CLumentaProcess::Set_Black_is_0(_BITMAPPTR& image) {
  // The palette is the one in the caller's binary image, so the change shows there too. Swapping a
  // white and black palette together with inverting the pixels keeps the picture's look.
  auto* palette = const_cast<uint8_t*>(image.palette);
  const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
  std::memcpy(palette, black, 4);
  std::memcpy(palette + 4, white, 4);
  // Only the pixels are inverted: inverted padding would read as ink.
  Set_Black_is_1(image);
}

void CLumentaProcess::FixPic(_BITMAPPTR& image) {
  const SShape s = ShapeOf(image);
  if (s.width < 3) return;
  // A column is a one-pixel stripe when in every row its pixel differs from
  // both neighbours. Counting a pixel that differs from either would take
  // the stripe's neighbours too, and inverting all three leaves two stripes
  // where there was one (and cuts a full-height bar into four). A byte at a
  // time: a bit of `stripes` stays set while its column differs from both
  // neighbours in every row so far.
  const uint32_t bytes = s.stride;
  std::vector<uint8_t> stripes(bytes, 0xFF);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = image.bits + static_cast<size_t>(y) * s.stride;
    for (uint32_t k = 0; k < bytes; ++k) {
      const uint32_t v = row[k];
      // The high bit is the leftmost pixel, so shifting right lines each pixel up with its left
      // neighbour, and the bits at the byte's ends come from the bytes beside it. For a lone v =
      // 0x10, left is 0x08 and right 0x20: 0x18 & 0x30 leaves 0x10, the stripe's own column.
      const uint32_t left = (v >> 1 | (k ? row[k - 1] << 7 : 0u)) & 0xFF;
      const uint32_t right = (v << 1 | (k + 1 < bytes ? row[k + 1] >> 7 : 0u)) & 0xFF;
      stripes[k] &= static_cast<uint8_t>((v ^ left) & (v ^ right));
    }
  }
  // Only columns 1 to width - 2 have two neighbours.
  stripes[0] &= 0x7F;
  const auto last = static_cast<uint32_t>(s.width - 1);
  // Clears the last column and the bits after it in this byte: at width 11 last is 10, the mask is
  // ~(0xFF >> 2) = 0xC0, and columns 8 and 9 stay.
  stripes[last >> 3] &= static_cast<uint8_t>(~(0xFFu >> (last & 7)));
  for (uint32_t k = (last >> 3) + 1; k < bytes; ++k) stripes[k] = 0;
  // The first and last rows take part in the detection but are not changed. In the others,
  // inverting a lone stripe makes it equal to both neighbours, so it vanishes.
  for (int32_t y = 1; y <= s.height - 2; ++y) {
    uint8_t* row = image.bits + static_cast<size_t>(y) * s.stride;
    for (uint32_t k = 0; k < bytes; ++k) row[k] ^= stripes[k];
  }
}

void CLumentaProcess::DumpQRKNode(NAMECARD::_BLOCK2* block, const _BNODE* node, int32_t W, int32_t H,
                                  uint8_t orientation) {
  block->wKind = static_cast<uint16_t>(node->type);
  if (node->type == pixeltools::BLOCK_SPACE) {
    block->x1 = block->x2 = block->y1 = block->y2 = 1;
    block->wCount = 1;
    block->wCodes[0] = 0x20;
    block->wScores[0] = 100;
    return;
  }
  const int32_t L = node->rect.left, T = node->rect.top, R = node->rect.right, B = node->rect.bottom;
  int32_t x1, x2, y1, y2, xMax = W, yMax = H;
  // Maps the box into the turned image's coordinates; 1 and 3 swap the axes and with them the
  // limits. With W 400, H 50 and a box of L 30, R 49, B 10, T 40, orientation 1 gives x 10 to 40
  // and y 370 to 351. When L <= R and B <= T, each case gives x1 <= x2 and y1 >= y2.
  switch (orientation) {
    case 1: x1 = B; x2 = T; y1 = W - L; y2 = W - R; xMax = H; yMax = W; break;
    case 2: x1 = W - R; x2 = W - L; y1 = H - B; y2 = H - T; break;
    case 3: x1 = H - T; x2 = H - B; y1 = R; y2 = L; xMax = H; yMax = W; break;
    default: x1 = L; x2 = R; y1 = T; y2 = B; break;
  }
  // A box reaching outside the image would wrap in 16 bits.
  bool clamped = false;
  block->x1 = static_cast<uint16_t>(Clamp(x1, xMax, &clamped));
  block->x2 = static_cast<uint16_t>(Clamp(x2, xMax, &clamped));
  block->y1 = static_cast<uint16_t>(Clamp(y1, yMax, &clamped));
  block->y2 = static_cast<uint16_t>(Clamp(y2, yMax, &clamped));
  if (clamped)
    ocrnotes::Note("framesplit", "a character box (%d, %d, %d, %d) reaches outside the %d x %d image; clamped", L, T,
                   R, B, W, H);
  block->wCount = std::min<uint16_t>(node->wCandNum, pixeltools::kMaxCandidates);
  for (uint16_t k = 0; k < block->wCount; ++k) {
    block->wCodes[k] = node->wCandCode[k];
    block->wSecond[k] = node->wCandAux[k];
    block->wScores[k] = node->wCandScore[k];
  }
}

bool CLumentaProcess::DumpQRKResult(_BLIST& list, SEGMENTATION::_LXRESULT* result, int32_t W, int32_t H,
                                    uint8_t orientation) {
  const uint32_t count = CountCharacters(list);
  auto* blocks = static_cast<NAMECARD::_BLOCK2*>(ocrpool::AllocateZeroed(count ? count : 1, sizeof(NAMECARD::_BLOCK2)));
  if (!blocks) return false;
  uint32_t next = 0;
  ForEachCharacter(list, [&](_BNODE* c) {
    // The index moves on for written characters alone, while the count covers the skipped ones as
    // well: with 5 characters of which one, not a space, has no candidates, 4 blocks are filled
    // and the fifth stays zero.
    if (c->type == pixeltools::BLOCK_SPACE || c->wCandNum != 0) DumpQRKNode(&blocks[next++], c, W, H, orientation);
  });
  result->dwCount = count;
  result->pBlocks = blocks;
  return true;
}

bool CLumentaProcess::DumpTranslateResult(_BLIST& list, SEGMENTATION::_LXRESULT* result) {
  const uint32_t count = CountCharacters(list);
  auto* blocks = static_cast<NAMECARD::_BLOCK3*>(ocrpool::AllocateZeroed(count ? count : 1, sizeof(NAMECARD::_BLOCK3)));
  if (!blocks) return false;
  uint32_t next = 0;
  ForEachCharacter(list, [&](_BNODE* c) {
    NAMECARD::_BLOCK3& b = blocks[next++];
    // Orientation 0 leaves the axes as they are, and with 0x7FFF as both limits the coordinates
    // are held to 0 to 32767 instead of to the image's size.
    DumpQRKNode(&b.block, c, 0x7FFF, 0x7FFF, 0);
    if (c->type == pixeltools::BLOCK_SPACE) {
      // A space keeps the count and arrays the node holds.
      b.block.wCount = std::min<uint16_t>(c->wCandNum, pixeltools::kMaxCandidates);
      for (int k = 0; k < pixeltools::kMaxCandidates; ++k) {
        b.block.wCodes[k] = c->wCandCode[k];
        b.block.wSecond[k] = c->wCandAux[k];
        b.block.wScores[k] = c->wCandScore[k];
      }
    }
    b.dwGroupId = c->dwCustom;
    b.dwSwapIndex = c->dwMark2;
  });
  result->dwCount = count;
  result->pBlocks = blocks;
  return true;
}

bool CLumentaProcess::Sort_by_Group_ID(_BLIST& list) {
  // Characters of ids 1 .. the largest id present, by id and then in list
  // order; characters of no reached id (0) follow in list order.
  std::vector<_BNODE*> order;
  uint32_t largest = 0;
  ForEachCharacter(list, [&](_BNODE* c) {
    order.push_back(c);
    largest = std::max(largest, c->dwCustom);
  });
  std::stable_sort(order.begin(), order.end(), [&](const _BNODE* a, const _BNODE* b) {
    // Id 0 gets a key above the largest id, and 64 bits keep that sum from wrapping to 0. Ids 2,
    // 0, 1, 2 come out as 1, 2, 2, 0 with the two 2s in list order.
    const uint64_t ka = a->dwCustom ? a->dwCustom : uint64_t{largest} + 1;
    const uint64_t kb = b->dwCustom ? b->dwCustom : uint64_t{largest} + 1;
    return ka < kb;
  });
  _BNODE* group = list.RequestGroup(nullptr, list.GetHead(), pixeltools::_MYRECT{0, 0, 0, 0, 0});
  _BNODE* line = group ? list.RequestLine(group, nullptr, nullptr, pixeltools::_MYRECT{0, 0, 0, 0, 0}) : nullptr;
  if (!line) return false;
  // ChangeLine puts each at the front, so the characters go in backwards.
  for (auto it = order.rbegin(); it != order.rend(); ++it) list.ChangeLine((*it)->parent, *it, line);
  group->rect = line->rect;
  // The new group is the head, so the sweep starts after it and gives back the lines and groups
  // left empty. Each next pointer is read before its node goes back to the list.
  for (_BNODE* g = list.GetHead()->next; g;) {
    _BNODE* nextGroup = g->next;
    for (_BNODE* l = g->child; l;) {
      _BNODE* nextLine = l->next;
      if (!l->child) list.ReturnLine(l);
      l = nextLine;
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
  return true;
}

int32_t CLumentaProcess::Lumenta(_BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings, SEGMENTATION::_LXRESULT* result,
                                 uint8_t hand, uint32_t mode) {
  if (mode > 1) return 0;
  pSettings = settings;
  bGB = (settings->wCharSet & 0xFF00) == 0x0300;
  wExtraFlag = settings->wExtra;
  dwCharSet = settings->wCharSet;
  wCharSetPage = static_cast<uint16_t>(settings->wCharSet & 0xFF00);
  dwReserved = settings->wFlags;
  wAltForm = settings->wAltForm;
  pModifiedImage = nullptr;
  // This copies pointers, not pixels: the inversion and the stripe removal change the image that
  // the caller gets back in bin.
  _BITMAPPTR image = *bin;
  // The code is 16 or 32 from hand plus 1 to 3 from the direction: hand 0 and direction 16 give 32
  // + 2 = 34. The largest, 35, fits the byte that TestSegment takes.
  dwLayout = (hand ? 16u : 32u) + (settings->byDirection == 0 ? 3u : settings->byDirection == 16 ? 2u : 1u);
  Trace("layout code %u", dwLayout);

  const uint8_t* p = image.palette;
  if (!(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[4] == 255 && p[5] == 255 && p[6] == 255)) Set_Black_is_0(image);

  // Value-initialised because Destructor also runs when Constructor failed or was skipped by
  // FailNext.
  _BLIST list{};
  if (ocrpool::FailNext() || !list.Constructor(1000, 500)) {
    list.Destructor();
    return ocrkit_codes::kNoMemory;
  }
  auto fail = [&](int32_t code) {
    list.Destructor();
    return code;
  };
  FixPic(image);
  const SShape s = ShapeOf(image);
  const uint8_t components = Extract_Eight_Connected_Components(image.header, image.palette, image.bits, &list);
  if (components == 0) return fail(ocrkit_codes::kComponentsFailed);
  Trace("%u components%s", CountCharacters(list), components == pixeltools::kComponentsTruncated ? " (pool full)" : "");
  Noise_Filter1(image.header, image.palette, image.bits, &list, 2, 2);
  if (CountCharacters(list) == 0) return fail(ocrkit_codes::kNoComponents);
  if (!Grouping(image.header, image.palette, image.bits, &list, settings, static_cast<int32_t>(dwLayout)))
    return fail(ocrkit_codes::kGroupingFailed);
  uint32_t lines = 0;
  for (_BNODE* g = list.GetHead(); g; g = g->next)
    for (_BNODE* l = g->child; l; l = l->next) ++lines;
  Trace("%u lines kept, %u characters", lines, CountCharacters(list));

  _BITMAPPTR segmentImage = image;
  _BITMAPPTR* segmentPointer = &segmentImage;
  uint8_t layout = static_cast<uint8_t>(dwLayout);
  // The layout code goes in through layout and the orientation comes back in it. The image pointer
  // is passed by address too and can come back changed, so later steps use segmentPointer, while
  // the boxes are dumped against the size taken before this call.
  if (!TestSegment(&segmentPointer, &list, settings, pProgress, &layout, 0)) return fail(ocrkit_codes::kSegmentationFailed);
  const uint8_t orientation = layout;
  Trace("orientation %u", orientation);
  Trace("after segmentation %s", Describe(list).c_str());
  BITMAPINFOHEADER sh;
  std::memcpy(&sh, segmentPointer->header, sizeof sh);
  if (!Understanding_4_Lum(segmentPointer, static_cast<uint16_t>(sh.biWidth), static_cast<uint16_t>(sh.biHeight), &list,
                           settings, orientation))
    return fail(ocrkit_codes::kUnderstandingFailed);
  Trace("after understanding %s", Describe(list).c_str());
  _BNODE* first = list.GetHead();
  if (first && first->child && first->child->wAttr == 64) SortBList(list, orientation);
  // Masking out 0xC0 lets the character set words 0, 0x40, 0x80 and 0xC0 through; a word such as
  // 0x0300 needs bWordPickAlways. Without pWordPick the step is skipped, which is no failure.
  if (mode == 1 && pWordPick && (bWordPickAlways || (settings->wCharSet & ~0xC0u) == 0)) {
    if (!Translation_4_Lum(segmentPointer, static_cast<uint16_t>(sh.biWidth), static_cast<uint16_t>(sh.biHeight),
                           segmentPointer->bits, &list, orientation))
      return fail(ocrkit_codes::kWordPickFailed);
  }
  byPrevOrientation = byOrientation;
  byOrientation = orientation;
  result->byOrientClass = orientation == 0 || orientation == 2 ? 16 : 32;
  if (mode == 0) {
    result->wAvgWidth = static_cast<uint16_t>(Static_Avg_Width_AfterRecog(list));
    result->wAvgHeight = static_cast<uint16_t>(Static_Avg_Height_AfterRecog(list));
    result->wAvgSpace = static_cast<uint16_t>(Static_Avg_Space_AfterRecog(list, result->byOrientClass == 32));
    if (list.GetHead()) list.GetHead()->dwCustom = 1002;
    SortBList(list, orientation);
    if (!DumpQRKResult(list, result, s.width, s.height, orientation)) return fail(ocrkit_codes::kNoMemory);
  } else {
    if (!Sort_by_Group_ID(list)) return fail(ocrkit_codes::kNoMemory);
    result->wAvgWidth = result->wAvgHeight = result->wAvgSpace = 0;
    if (!DumpTranslateResult(list, result)) return fail(ocrkit_codes::kNoMemory);
  }
  list.Destructor();
  // Adding 1 keeps 0 free for failure: orientation 0 returns 1 and orientation 3 returns 4.
  return orientation + 1;
}

}  // namespace framesplit

using namespace framesplit;

namespace {

// A copy of a packed DIB whose size comes from its checked shape.
void* CopyDib(const void* dib) {
  pixeltools::BITMAPINFOHEADER h;
  if (!bmpcodec::CheckDibHeader(dib, &h)) return nullptr;
  const size_t bytes = bmpcodec::DibBlockSize(h);
  void* copy = ocrpool::Allocate(bytes);
  if (copy) std::memcpy(copy, dib, bytes);
  return copy;
}

int32_t Run(void** dib, _BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings, SEGMENTATION::_LXRESULT* result,
            uint8_t hand, uint32_t mode, SProgressInfo* progress) {
  if (!dib || !bin || !settings || !result) return 0;
  CLumentaProcess process;
  process.pProgress = progress;
  void* copy = CopyDib(*dib);
  if (!copy) return 0;
  *bin = _BITMAPPTR{nullptr, nullptr, nullptr};
  const int32_t binarized = Binarized(copy, bin);
  // The binary image must have its own memory, since the copy it was made from goes here.
  std::free(copy);
  if (binarized < 0 || !bin->header) {
    std::free(const_cast<uint8_t*>(bin->header));
    *bin = _BITMAPPTR{nullptr, nullptr, nullptr};
    return ocrkit_codes::kComponentsFailed;
  }
  const int32_t run = process.Lumenta(bin, settings, result, hand, mode);
  // A mode above 1 gives 0. With the failure codes of a started run bin stays filled, and the
  // caller frees it as after success.
  if (run == 0) {
    // Nothing of the run reaches the caller, so neither does the image.
    std::free(const_cast<uint8_t*>(bin->header));
    *bin = _BITMAPPTR{nullptr, nullptr, nullptr};
  }
  return run;
}

}  // namespace

extern "C" int32_t Lumenta_Prog(void** dib, _BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings,
                                SEGMENTATION::_LXRESULT* result, uint8_t hand, uint32_t mode, SProgressInfo* progress) {
  return Run(dib, bin, settings, result, hand, mode, progress);
}

extern "C" int32_t Lumenta(void** dib, _BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings,
                           SEGMENTATION::_LXRESULT* result, uint8_t hand, uint32_t mode) {
  return Run(dib, bin, settings, result, hand, mode, nullptr);
}

extern "C" int32_t NewLumentaFreeResult(SEGMENTATION::_LXRESULT* result) {
  // Clearing the pointer makes a second call on the same result do nothing. A null result or one
  // without blocks also returns 1.
  if (result && result->pBlocks) {
    std::free(result->pBlocks);
    result->pBlocks = nullptr;
    result->dwCount = 0;
  }
  return 1;
}

extern "C" int32_t InitSegment() {
  IniDict();
  return 1;
}

extern "C" int32_t CloseSegment() {
  FreeDict();
  return 1;
}

extern "C" int32_t SetPenVersion(int32_t penVersion, int32_t) { return SetPenVersionC(penVersion); }

extern "C" int32_t BinarizeImage(void* dib, void** out) {
  if (!out) return 0;
  *out = nullptr;
  _BITMAPPTR bin{nullptr, nullptr, nullptr};
  // The check comes first, so Binarized does not see a header that was refused. Unlike Run, this
  // passes the caller's DIB itself and not a copy. The new block starts at its header, so that
  // pointer stands for the whole DIB; on failure the caller finds null.
  if (!bmpcodec::CheckDibHeader(dib, nullptr) || Binarized(dib, &bin) < 0) return 0;
  *out = const_cast<uint8_t*>(bin.header);
  return 1;
}
