#pragma once

// Records of the image tools (libpixeltools.so) that the segmentation,
// understanding, translation and pipeline libraries share: the pipeline
// settings, the bitmap header and palette entry, the box, the block list of
// groups, lines and characters with its node, and the bitmap class. Every
// library compiles against this one header; the static_asserts pin the
// layout that they share.
//
// The recognizers have a block list of their own (ocr/shared/
// alpharec_records.h) with a node record of the same name, so the image
// tools' records live in the namespace `pixeltools`.
//
// For callers written against the older description of these records:
// the node fields carry the names below (`byState` is the first byte,
// `wMark` the recognised flag, `dwMark2` the flag word, `dwCustom` the pixel
// count, now unsigned, `dwCustom2` the mark word); `_BLIST::CopyBLIST`
// copies this list into the destination it is given; `Binarized` takes two
// arguments; the first word of the settings is the flags word that the
// grouping reads.

#include "ocr/shared/alpharec_records.h"  // _BITMAPPTR

#include <cstddef>
#include <cstdint>

#define PIXELTOOLS_API __attribute__((visibility("default")))

namespace SEGMENTATION {

// The pipeline's settings, filled by the entry library. The image tools read
// wFlags (0x4000: merge lines side by side before the scanned line is
// chosen; 0x8000: keep every line) and wCharSet (high byte: character set
// 0x02 to 0x1A; low byte: flags 0x10, 0x40, 0x80), and never write it.
struct _SETTINGS {
  uint16_t wFlags;
  uint8_t byDirection;
  uint8_t byReserved;
  uint16_t wCharSet;
  uint16_t wRotation;
  uint16_t wAltForm;
  uint16_t wReserved2;
  uint16_t wExtra;
};

}  // namespace SEGMENTATION

namespace pixeltools {

// The 40-byte header that starts a packed device-independent bitmap.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

// A box in stored rows (row 0 is the bottom of the picture): top >= bottom,
// both ends inclusive. The fifth word travels with every copy of the box.
struct _MYRECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
  int16_t wRectExtra;
};

enum _BLOCKTYPE : int32_t {
  BLOCK_CHARACTER = 1,
  BLOCK_SPACE = 2,
  BLOCK_LINE = 4,
  BLOCK_GROUP = 8,
};

inline constexpr int kMaxCandidates = 10;
// What the component extraction returns when the pool ran out before the
// image was scanned: the components found are whole, the rest are missing.
inline constexpr uint8_t kComponentsTruncated = 2;

struct _BNODE {
  uint8_t byState;     // 1: made by a copy; 4: formed by a strict merge
  uint16_t wAttr;      // line: 64 Latin, 128 merged line; group: 255 copied
  _MYRECT rect;
  _BLOCKTYPE type;
  uint16_t wMark;
  uint16_t wCandNum;
  uint16_t wCandCode[kMaxCandidates];
  uint16_t wCandAux[kMaxCandidates];
  uint16_t wCandScore[kMaxCandidates];
  uint32_t dwMark2;
  uint32_t dwCustom;   // character: ink pixels; group: 1001/1002 marks
  uint32_t dwCustom2;  // line: character height stored by the grouping
  _BNODE* prev;
  _BNODE* next;
  _BNODE* parent;
  _BNODE* child;
};

// The block list: groups at the top, lines under groups, characters (and
// spaces) under lines, all nodes from one pool of 65535 that is carved in
// steps and recycled through a free list.
struct PIXELTOOLS_API _BLIST {
  static constexpr uint32_t kPoolNodes = 65535;

  _BNODE* pPool;
  _BNODE* pFree;
  _BNODE* pHead;
  uint32_t dwCapacity;
  uint32_t dwGrowStep;
  uint32_t dwCarved;
  uint32_t dwUsed;
  uint32_t dwGroups;
  uint32_t dwLines;
  uint32_t dwChars;

  uint8_t Constructor(uint32_t n, uint32_t m);
  void Destructor();
  _BNODE* GetHead();
  bool IsEmpty();
  uint32_t TotalGroups();
  uint32_t TotalLines();
  uint32_t TotalCharacters();

  _BNODE* RequestNode(_MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next, _BNODE* parent, _BNODE* child);
  _BNODE* RequestGroup(_BNODE* prev, _BNODE* next, _MYRECT box);
  _BNODE* RequestLine(_BNODE* group, _BNODE* prev, _BNODE* next, _MYRECT box);
  _BNODE* RequestCharacter(_BNODE* line, _BNODE* prev, _BNODE* next, _MYRECT box);
  void ReturnNode(_BNODE* node);
  void ReturnCharacter(_BNODE* node);
  void ReturnLine(_BNODE* line);
  void ReturnGroup(_BNODE* group);
  void ChangeLine(_BNODE* from, _BNODE* node, _BNODE* to);
  void ChangeGroup(_BNODE* from, _BNODE* node, _BNODE* to);
  void SortCharacter(_BNODE* node, bool ascending);
  void SortCharacterY(_BNODE* node, bool ascending);
  void SortLine(_BNODE* group, bool ascending);
  int16_t GetLineCharCount(_BNODE* node);
  void AdjustGroupData(_BNODE* group);
  bool Primary_Merge();
  uint8_t Char2Group(_MYRECT box);
  uint8_t CopyLine(_BNODE* destination, _BNODE* source);
  uint8_t CopyGroup();
  uint8_t CopyBLIST(_BLIST* destination);
  uint8_t Merge2Line(_BLIST* destination, _MYRECT box, _BNODE* before);
};

// Free functions of the block list.
PIXELTOOLS_API _BNODE* InitFreeList_LUMENTA(_BNODE* nodes, uint32_t count);
PIXELTOOLS_API void SetNode_LUMENTA(_BNODE* node, _MYRECT box, _BLOCKTYPE kind, _BNODE* prev, _BNODE* next,
                                    _BNODE* parent, _BNODE* child);
PIXELTOOLS_API bool IsEmptyChild_LUMENTA(_BNODE* node);

// A view over a packed device-independent bitmap (header, palette, rows bottom-
// up, padded to 4 bytes), owned as one allocation or borrowed. 1, 8 and 24
// bits per pixel; in 1-bpp images bit 0 is ink.
class PIXELTOOLS_API CHDBitmap {
 public:
  CHDBitmap();
  // Owning deep copy of a packed DIB; no image when the header is refused or
  // the allocation fails.
  explicit CHDBitmap(void*& dib);
  // Owning image shaped like the source (header and palette copied, rows not).
  explicit CHDBitmap(CHDBitmap* shape);
  // View over record->header taken as a packed DIB.
  explicit CHDBitmap(_BITMAPPTR* record);
  // Borrowed view over the three pointers.
  explicit CHDBitmap(_BITMAPPTR record);
  virtual ~CHDBitmap();
  CHDBitmap(const CHDBitmap&) = delete;
  CHDBitmap& operator=(const CHDBitmap&) = delete;

  bool IsBWImage();
  bool IsColorImg();
  uint8_t Initialize(int32_t width, int32_t height, int32_t bitCount, double xResolution, double yResolution);
  uint8_t Creat(int32_t width, int32_t height, int32_t bitCount);
  uint8_t SetDefaultPalette();
  bool Lock();
  void Unlock();
  uint8_t MemoryEmpty();
  uint8_t CopyImage(_BITMAPPTR* out);
  int32_t GetIndex(int32_t x, int32_t y);
  uint8_t SetIndex(int32_t x, int32_t y, int32_t value);
  int32_t GetBinIndex(int32_t x, int32_t y);
  uint8_t SetBinIndex(int32_t x, int32_t y, int32_t value);
  uint8_t Color2GrayImg(CHDBitmap* destination);
  uint8_t Image_Binary(const uint8_t* mask);
  uint8_t Gray2BinOutput(_BITMAPPTR* out, bool convert);
  uint8_t CopyGrayRectImg(_MYRECT box, CHDBitmap* destination);
  uint8_t CopyBWRectImg(_MYRECT box, CHDBitmap* destination);
  uint8_t CopyColorRectImg(_MYRECT box, CHDBitmap* destination);
  CHDBitmap* CutRectImage(_MYRECT box);
  uint8_t CopyImgWithWhiteSurr(CHDBitmap& destination, int32_t count);
  uint8_t SaveFile(const char* path);
  uint8_t SaveCCFile(_BLIST list, const char* path, bool drawCharacters);

  uint8_t* pBlock;
  BITMAPINFOHEADER* pHeader;
  RGBQUAD* pPalette;
  uint8_t* pBits;
  uint8_t bOwn;
};

// Makes an empty 1-bpp image record (every pixel ink) in one allocation that
// the receiver frees through out.header.
PIXELTOOLS_API uint8_t Creat(_BITMAPPTR& out, int32_t width, int32_t height);

}  // namespace pixeltools

// The exported entries, under plain names.
extern "C" {

// Binarises a packed DIB of 1, 8 or 24 bits per pixel into a new 1-bpp image.
PIXELTOOLS_API int32_t Binarized(void* dib, _BITMAPPTR* out);
// The 8-connected components as characters of one new line: 1, 0 on failure,
// or kComponentsTruncated (2) when the list's pool ran out and components are
// missing.
PIXELTOOLS_API uint8_t Extract_Eight_Connected_Components(const uint8_t* header, const uint8_t* palette,
                                                          uint8_t* bits, pixeltools::_BLIST* list);
PIXELTOOLS_API uint8_t Noise_Filter1(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                     pixeltools::_BLIST* list, uint16_t width, uint16_t height);
PIXELTOOLS_API uint8_t Grouping(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                pixeltools::_BLIST* list, SEGMENTATION::_SETTINGS* settings, int32_t layout);
PIXELTOOLS_API int32_t RotateImageBlock(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                        pixeltools::_MYRECT box, int16_t code, _BITMAPPTR* out);

// Code-page tests: true (and the class flag stored) when the code belongs.
// Two-byte codes hold the lead byte in the low byte.
PIXELTOOLS_API bool IsAlphabet(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsDigit(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsSymbolA(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsChineseGB(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsSymbolGB(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsChineseBIG5(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsSymbolBIG5(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsChineseJAP(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsSymbolJAP(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsChineseKSC(uint16_t code, int32_t& kind);
PIXELTOOLS_API bool IsSymbolKSC(uint16_t code, int32_t& kind);

// Line statistics. The 64-bit results hold the width in the low and the
// height in the high 32 bits.
PIXELTOOLS_API int32_t Static_Avg_Width_AfterRecog(pixeltools::_BLIST& list);
PIXELTOOLS_API int32_t Static_Avg_Height_AfterRecog(pixeltools::_BLIST& list);
PIXELTOOLS_API int32_t Static_Avg_Space_AfterRecog(pixeltools::_BLIST& list, uint8_t vertical);
PIXELTOOLS_API int32_t AVGGAP(pixeltools::_BNODE* line, int32_t x0, int32_t x1);
PIXELTOOLS_API uint64_t AVGSIZE(pixeltools::_BNODE* line);
PIXELTOOLS_API uint64_t MaxWidthHeight(pixeltools::_BNODE* line, uint16_t x0, uint16_t x1);
PIXELTOOLS_API void SortBList(pixeltools::_BLIST& list, uint8_t orientation);
PIXELTOOLS_API bool IsFileExisting(const char* path);

}  // extern "C"

// Layout shared by every library.
static_assert(sizeof(SEGMENTATION::_SETTINGS) == 14);
static_assert(offsetof(SEGMENTATION::_SETTINGS, byDirection) == 2);
static_assert(offsetof(SEGMENTATION::_SETTINGS, wCharSet) == 4);
static_assert(offsetof(SEGMENTATION::_SETTINGS, wExtra) == 12);
static_assert(sizeof(pixeltools::BITMAPINFOHEADER) == 40);
static_assert(offsetof(pixeltools::BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(pixeltools::BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(pixeltools::BITMAPINFOHEADER, biClrUsed) == 32);
static_assert(sizeof(pixeltools::RGBQUAD) == 4);
static_assert(sizeof(pixeltools::_MYRECT) == 10);
static_assert(offsetof(pixeltools::_MYRECT, wRectExtra) == 8);
static_assert(sizeof(pixeltools::_BLOCKTYPE) == 4);
static_assert(offsetof(pixeltools::_BNODE, wAttr) == 2);
static_assert(offsetof(pixeltools::_BNODE, rect) == 4);
static_assert(offsetof(pixeltools::_BNODE, type) == 16);
static_assert(offsetof(pixeltools::_BNODE, wMark) == 20);
static_assert(offsetof(pixeltools::_BNODE, wCandNum) == 22);
static_assert(offsetof(pixeltools::_BNODE, wCandCode) == 24);
static_assert(offsetof(pixeltools::_BNODE, wCandAux) == 44);
static_assert(offsetof(pixeltools::_BNODE, wCandScore) == 64);
static_assert(offsetof(pixeltools::_BNODE, dwMark2) == 84);
static_assert(offsetof(pixeltools::_BNODE, dwCustom) == 88);
static_assert(offsetof(pixeltools::_BNODE, dwCustom2) == 92);
static_assert(offsetof(pixeltools::_BNODE, prev) == 96);
static_assert(offsetof(pixeltools::_BNODE, child) == 96 + 3 * sizeof(void*));
static_assert(sizeof(pixeltools::_BNODE) == 96 + 4 * sizeof(void*));
static_assert(offsetof(pixeltools::_BLIST, dwCapacity) == 3 * sizeof(void*));
static_assert(offsetof(pixeltools::_BLIST, dwChars) == 3 * sizeof(void*) + 24);
// The table of virtual operations, four pointers and the ownership byte.
static_assert(sizeof(pixeltools::CHDBitmap) == 6 * sizeof(void*));
