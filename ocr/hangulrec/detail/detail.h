#pragma once

// Detail matching of Hangul syllables: the character image described as
// straight strokes (runs, blocks, strokes in four families), the stroke
// searches, the consonant and vowel searches, the decomposition of a
// syllable into its components and the driver that reorders candidates.
//
// Coordinates: a point is (x, y) in the CharInfo byte image, x the column
// 0..W-1 and y the row 0..H-1, row 0 first. Every rectangle is a _MYRECT
// with left <= right and top <= bottom, bounds inclusive; its fifth field is
// carried along by the searches and never interpreted.
//
// Everything is built and freed within one DetailMatch call.

#include "ocr/hangulrec/hangulrec.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using pixeltools::_MYRECT;

// One stroke: an entry of a family's stroke array, or a node of a search
// result list (only search results use family and next).
struct _STROKE {
  int16_t left, top, right, bottom;  // bounding box in image coordinates
  int16_t spare;                     // copied into search results
  int16_t blockLeft, blockFirst, blockRight, blockLast;  // block in line coordinates
  int16_t blockSpare;
  int16_t family;  // 0 horizontal, 1 vertical, 2 down-right, 3 up-right
  uint16_t number;  // 1-based in its family; 0xFFFF for raw-run results
  int16_t pixels;   // sum of its run lengths
  _STROKE* next;
};

// A working run of the block builder (only RunOverlap sees it).
struct _RUNB {
  int16_t start, end, length;
  void* block;
};

extern "C" {
#pragma GCC visibility push(default)
// Row and column run tables without width estimate, in the layout described
// for RunTable below (malloc'd; the caller frees). Null on failure.
int16_t* ComputeRowRun(const CharInfo* character);
int16_t* ComputeColRun(const CharInfo* character);
// The gap between a and b along x (dir 0) or y (other dirs); 0 for a null.
struct INFO;
int16_t GetStrokeDist(const INFO* info, int16_t dir, const _MYRECT* a, const _MYRECT* b);
_MYRECT MergeRect(_MYRECT a, _MYRECT b);
int32_t RunOverlap(_RUNB a, _RUNB b);
// Frees a search result list through its next pointers.
void FreeStrokeSet(_STROKE* list);
#pragma GCC visibility pop
}

namespace hangulrec::detail {

// The runs of one direction: for line i, count(i) runs, each (line, start,
// end, length). Directions 0 rows, 1 columns, 2 down-right diagonals,
// 3 up-right diagonals; a diagonal's start and end are in the doubled
// coordinate, its length (end - start + 2) / 2.
struct SRun {
  int16_t line, start, end, length;
};
class RunTable {
 public:
  int32_t lines = 0, slot = 0;
  std::vector<int16_t> counts;
  std::vector<SRun> runs;  // lines * slot
  int32_t Count(int32_t line) const { return counts[static_cast<size_t>(line)]; }
  const SRun& Run(int32_t line, int32_t k) const { return runs[static_cast<size_t>(line) * slot + k]; }
};

// An owned search result list (new nodes go to the front).
class CStrokeList {
 public:
  CStrokeList() = default;
  CStrokeList(const CStrokeList&) = delete;
  CStrokeList& operator=(const CStrokeList&) = delete;
  ~CStrokeList() { Clear(); }
  void Clear() {
    FreeStrokeSet(head);
    head = nullptr;
  }
  bool Push(const _STROKE& s);
  int32_t Size() const;
  _STROKE* head = nullptr;
};

}  // namespace hangulrec::detail

// The stroke record of one character, passed to every search.
struct INFO {
  const CharInfo* character = nullptr;
  hangulrec::detail::RunTable runs[4];
  int16_t tH = 0;  // thickness of horizontal strokes (vertical run estimate)
  int16_t tV = 0;  // thickness of vertical strokes (horizontal run estimate)
  int16_t t2 = 0, t3 = 0;
  std::vector<_STROKE> strokes[4];
  std::vector<uint16_t> used;  // horizontal strokes, then vertical ones
  std::vector<uint8_t> labels;  // four planes of W*H bytes
  std::string* explain = nullptr;  // when set, the analysis says what it tried
  int32_t W() const { return character->width; }
  int32_t H() const { return character->height; }
  int32_t Count(int32_t family) const { return static_cast<int32_t>(strokes[family].size()); }
  uint8_t Label(int32_t plane, int32_t x, int32_t y) const {
    return labels[(static_cast<size_t>(plane) * H() + y) * W() + x];
  }
  uint8_t Ink(int32_t x, int32_t y) const { return character->pImage[static_cast<size_t>(y) * W() + x]; }
};

namespace hangulrec::detail {

// Images larger than this on either side are left alone: far beyond a
// character, and the label map is four bytes a pixel.
inline constexpr int32_t kMaxSide = 512;

inline _MYRECT Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  return _MYRECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b), 0};
}
inline int32_t RectW(const _MYRECT& r) { return r.right - r.left + 1; }
inline int32_t RectH(const _MYRECT& r) { return r.bottom - r.top + 1; }
inline bool Intersect(const _MYRECT& a, const _MYRECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
inline _MYRECT Box(const _STROKE& s) { return Rect(s.left, s.top, s.right, s.bottom); }
// The gap along x (or y): larger start minus smaller end minus one.
inline int32_t GapX(const _MYRECT& a, const _MYRECT& b) {
  return (a.left > b.left ? a.left : b.left) - (a.right < b.right ? a.right : b.right) - 1;
}
inline int32_t GapY(const _MYRECT& a, const _MYRECT& b) {
  return (a.top > b.top ? a.top : b.top) - (a.bottom < b.bottom ? a.bottom : b.bottom) - 1;
}

inline bool OneOf(int32_t c, std::initializer_list<int32_t> set) {
  for (int32_t v : set)
    if (v == c) return true;
  return false;
}

// ---- Runs, blocks and strokes ----
// The run table of one direction; width receives its width estimate
// (rounded mean of the runs no longer than the mean; 0 without runs).
RunTable GetRunInfo(const CharInfo* character, int32_t dir, int16_t* width);
// The strokes of one family, painted into plane dir of the label map.
// False when the family would need more than 255 stroke numbers.
bool GetStrokeInfo(INFO* info, int32_t dir);
// Removes strokes that two families counted twice.
void CheckStroke(INFO* info);
// Bounding box of the pixels in a's box labelled a in plane pa and b in
// plane pb; left = top = 9999, right = bottom = 0 when there are none.
_MYRECT GetOverlapRect(const INFO* info, int32_t pa, const _STROKE& a, int32_t pb, const _STROKE& b);
// The pixels of r labelled number in plane, row by row (number or 0).
std::vector<uint8_t> CropRect(const INFO* info, int32_t plane, const _MYRECT& r, uint8_t number);
void RemoveOverlapPixel(const INFO* info, std::vector<uint8_t>* crop, const _MYRECT& r, int32_t plane,
                        uint8_t number);
// Builds runs, strokes, clean-up and used flags. False when the character
// cannot be described (no ink, too large, too many strokes, no memory).
bool BuildInfo(const CharInfo* character, INFO* info);
// The minimum run length of a family's strokes.
int32_t MinRunLength(const INFO* info, int32_t family);

// ---- Stroke search ----
// Seeks a stroke of kind (family kind/2, odd kinds backwards) at least a
// long in r2, within r1 on the far side; see stroke_search.cpp.
int32_t SearchStroke(INFO* info, _MYRECT r1, _MYRECT r2, int32_t kind, const _MYRECT* p1, const _MYRECT* p2,
                     int32_t a, int32_t b, int32_t c, _MYRECT* out, CStrokeList* list, int32_t mode);

// ---- Shapes shared by the analysis and the consonant tests ----
struct SProfile {
  std::vector<int16_t> span, first, last, count;
  std::vector<float> prf;
};
bool ComputePRF(const INFO* info, const _MYRECT& r, bool horizontal, SProfile* out);
int32_t SearchCutPoint(INFO* info, const _MYRECT& r, bool horizontal, int16_t cuts[10]);
int32_t SearchCutPoint2(const INFO* info, const std::vector<int16_t>& count, int32_t n, const _MYRECT& r,
                        bool horizontal, int16_t cuts[10]);
// 1 rounded outline, 2 square, 0 one side rounded.
int32_t IsCircle(const INFO* info, const _MYRECT& r);
int32_t IsRectConnect(const INFO* info, const _MYRECT& a, const _MYRECT& b);

// ---- Consonants and vowels ----
int32_t SearchFE(INFO* info, const _MYRECT& r, const uint8_t* record, bool final, CStrokeList* list);
int32_t SearchVerUE(INFO* info, const _MYRECT& r, const uint8_t* record, CStrokeList* list);
int32_t SearchHorUE(INFO* info, const _MYRECT& r, const uint8_t* record, int32_t barKind, CStrokeList* list);
int32_t CompareComponent(INFO* info, const _MYRECT& r, const uint8_t* r1, const uint8_t* r2, int32_t k);

// ---- Component analysis ----
// Writes the t component codes of record's layout into out (0xF0 each when
// the image cannot be decomposed). Returns 1 on success.
int32_t AnalyzeCharComp(INFO* info, const uint8_t* record, uint8_t* out);
int32_t CheckStrokeMark(INFO* info, uint8_t* codes, CStrokeList* lists, int32_t n);

// ---- Driver ----
// Where the cache slot of a layout starts, or -1 for an unknown layout.
int32_t CacheSlot(uint8_t layout);
void InsertCandidate(OcrRecogResult* result, uint16_t code, int32_t pos);
// Why the driver decided as it did, for the host's --explain.
struct SExplain {
  std::string text;
};
void DetailMatchWith(const CharInfo* character, const uint8_t* records, OcrRecogResult* result,
                     SExplain* explain);

}  // namespace hangulrec::detail
