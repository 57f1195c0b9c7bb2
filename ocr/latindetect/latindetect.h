#pragma once

// The C interface of liblatindetect.so, which tells a line image of Latin
// letters from one of CJK characters: the ink components are found, specks
// dropped, components that overlap across the line merged into blocks, and
// each block judged by how many ink runs its pixel columns cross. Latin
// letters cross a column at most three times; a CJK character often more,
// unless enclosed holes explain the extra crossings.
//
// All state is global and the library is not re-entrant. Each EngDetect
// call replaces the working image and the ink blocks of the call before;
// they stay readable through the exported globals until then.

#include <cstdint>

#define LATINDETECT_API __attribute__((visibility("default")))

// A 1-bit image as stored in a device-independent bitmap: rows bottom row
// first, each padded to a multiple of 4 bytes, most significant bit first,
// a 0 bit is ink.
struct _ENGDET_IMAGE {
  int16_t width;
  int16_t height;
  const uint8_t* bits;
};

// One component's box, inclusive at both ends, rows counted from the top,
// in a doubly linked list.
struct _ENGDET_BLOCK {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  _ENGDET_BLOCK* prev;
  _ENGDET_BLOCK* next;
};

// A rectangle of the working image, inclusive, rows counted from the top.
struct _ENGDET_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// One vertical ink run of a column, rows relative to the block's top.
struct _ENGDET_RUN {
  int16_t start;
  int16_t end;
};

inline constexpr int kEngDetMaxRuns = 6;

// What EngDetect answers.
inline constexpr int32_t kEngDetCjk = 0;
inline constexpr int32_t kEngDetLatin = 1;
inline constexpr int32_t kEngDetUndecided = 2;
inline constexpr int32_t kEngDetNoMemory = -1;

extern "C" {

// The working image: one byte a pixel (1 ink, 0 paper), rows top-down,
// cropped to the ink; null and 0 x 0 when the last image had no ink.
LATINDETECT_API extern uint8_t* pImageBits_ENGDET;
LATINDETECT_API extern int16_t ImageWidth_ENGDET;
LATINDETECT_API extern int16_t ImageHeight_ENGDET;
// The ink blocks of the working image, ordered by left edge after merging.
LATINDETECT_API extern _ENGDET_BLOCK* pImgBlockHead_ENGDET;
LATINDETECT_API extern _ENGDET_BLOCK* pImgBlockTail_ENGDET;
LATINDETECT_API extern int16_t ImgBlockCount_ENGDET;
// The enclosed background areas of the block classified last.
LATINDETECT_API extern _ENGDET_BLOCK* pBBlockHead_ENGDET;
LATINDETECT_API extern _ENGDET_BLOCK* pBBlockTail_ENGDET;
LATINDETECT_API extern int16_t BBlockCount_ENGDET;
// Mean block size, filled only by ComputeAvgBlock_ENGDET.
LATINDETECT_API extern int16_t AvgBlockWidth_ENGDET;
LATINDETECT_API extern int16_t AvgBlockHeight_ENGDET;

// 1 Latin line, 0 some block looks like a CJK character, 2 at most 4 blocks
// of which at least half are undecided, -1 when the working image cannot be
// made. An image without ink (or of no rows) gives 0.
LATINDETECT_API int32_t EngDetect(const _ENGDET_IMAGE* image);
// Builds the working image: 0, or -1 when memory runs out (the previous
// working image is then kept).
LATINDETECT_API int32_t ConvImg2Byte_ENGDET(const _ENGDET_IMAGE* image);
// Labels the 8-connected (value 1) or 4-connected (value 0) areas of pixels
// equal to value inside rect into a new list (the old one is freed); boxes
// relative to rect. 0, or -1 when memory ran out (the list is then empty).
LATINDETECT_API int32_t EightCC_ENGDET(uint8_t value, _ENGDET_RECT rect, _ENGDET_BLOCK** head,
                                       _ENGDET_BLOCK** tail, int16_t* count);
// Erases specks, orders the ink blocks by left edge and merges those that
// overlap enough across the line.
LATINDETECT_API void MergeBlock_ENGDET();
// 0 CJK-like, 1 Latin-like (or narrow or flat), 2 undecided or no memory.
LATINDETECT_API int32_t BlockAttr_ENGDET(const _ENGDET_BLOCK* block);
// Fills the background-area list with the holes enclosed by the block's ink.
// 0, or -1 when memory ran out.
LATINDETECT_API int32_t DetectCloseArea_ENGDET(const _ENGDET_BLOCK* block);
// counts and runs hold one entry (and kEngDetMaxRuns runs) a column of the
// block. 1 when the enclosed holes explain the crowded columns, 0 when not,
// 2 when memory runs out.
LATINDETECT_API int32_t LegalBlock_ENGDET(const _ENGDET_BLOCK* block, const uint8_t* counts,
                                          const _ENGDET_RUN* runs);
LATINDETECT_API bool NoiseBlock_ENGDET(const _ENGDET_BLOCK* block);
LATINDETECT_API bool RunOverlap_ENGDET(_ENGDET_RUN a, _ENGDET_RUN b, bool eightConnected);
LATINDETECT_API void ComputeAvgBlock_ENGDET();
LATINDETECT_API void FreeBlockList_ENGDET(_ENGDET_BLOCK* head);
LATINDETECT_API void FreeMem_ENGDET();

}  // extern "C"

using PFN_EngDetect = int32_t (*)(const _ENGDET_IMAGE*);
