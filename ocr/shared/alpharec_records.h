#pragma once

// Records that cross the boundary of the alphabetic recognizer libraries: the
// image record every recognition library receives, the per-call engine record,
// the classifier record, and the recognizer's block list with its nodes, which
// callers of the line and character entries hand in and free again. Every
// build of the engine and every caller compiles against this one header; the
// static_asserts pin the layout that they share.

#include <cstddef>
#include <cstdint>

// Image record: three borrowed pointers, passed by value. Only the width and
// height of the 40-byte bitmap information header are read (little-endian
// signed 32-bit values at offsets 4 and 8); the palette is never read; the
// bits are 1 bit per pixel, rows bottom-up, padded to 4 bytes, 0 = ink.
struct _BITMAPPTR {
  const uint8_t* header;
  const uint8_t* palette;
  uint8_t* bits;
};

// Box in stored rows: top is the larger row (top >= bottom), inclusive.
struct MYRECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;

  int32_t Area() const {
    const int32_t w = right - left + 1;
    const int32_t h = (top >= bottom ? top - bottom : bottom - top) + 1;
    return w * h;
  }
};

enum _BLOCKTYPE : int32_t {
  BLOCK_GROUP = 2,
  BLOCK_LINE = 3,
  BLOCK_CHARACTER = 4,
};

inline constexpr int kMaxCandidates = 10;

// Candidate block of a character node: classes (codes after the last step of
// the line), values no step of this engine uses, and classifier distances.
struct _RESULT {
  uint32_t reserved[2];
  uint16_t count;
  uint16_t codes[kMaxCandidates];
  uint16_t second[kMaxCandidates];
  uint16_t scores[kMaxCandidates];
};

struct _BNODE {
  uint16_t layoutAttr;
  uint8_t layoutLevel;
  uint8_t lexicalMark;
  MYRECT box;
  _BLOCKTYPE kind;
  _RESULT result;
  int32_t recogValue;
  uint32_t pixelCount;
  uint32_t label;
  uint8_t mergedInside;
  uint8_t blank;
  uint8_t recognized;
  uint8_t* image;  // width x height bytes of the box, stored rows, 0 = ink, 255 = paper
  _BNODE* prev;
  _BNODE* next;
  _BNODE* parent;
  _BNODE* child;
};

// Classifier of one template set.
struct _PCCR_DM_CANDIDATE {
  uint16_t classIndex;
  uint32_t distance;
};

struct _PCCR_CLASSIFIER {
  int32_t classCount;
  int32_t featureCount;
  int32_t transDim;
  int32_t capacity;
  uint8_t shift;
  _PCCR_DM_CANDIDATE* candidates;
  uint8_t found;
};

// Per-call engine record.
struct _OCRENGINE {
  _PCCR_CLASSIFIER* classifier;
  _PCCR_CLASSIFIER* classifier2;  // second template set; null in builds with one set
  int16_t refLines[4];            // top, x-height, base, descender line
  uint16_t majorWidth;
  uint16_t majorHeight;
  int16_t country;  // the call's country, in the builds with countries (else 0)
};

// The recognizer's block list: one group, one line under it, the characters
// of the line under that, all taken from one pool of 1024 nodes.
class _BLIST_GRR {
 public:
  static constexpr int32_t kPoolSize = 1024;

  int32_t Constructor(int32_t n, uint32_t step);
  void Destructor();
  _BNODE* GetHead() const { return head; }
  bool IsEmpty() const { return head == nullptr; }
  int32_t TotalGroups() const { return groups; }
  int32_t TotalLines() const { return lines; }
  int32_t TotalCharacters() const { return characters; }

  _BNODE* RequestNode(MYRECT box, _BLOCKTYPE kind, _BNODE* prevNode, _BNODE* nextNode,
                      _BNODE* parentNode, _BNODE* firstChild);
  _BNODE* RequestGroup(_BNODE* prevNode, _BNODE* nextNode, MYRECT box);
  _BNODE* RequestLine(_BNODE* group, _BNODE* prevNode, _BNODE* nextNode, MYRECT box);
  _BNODE* RequestCharacter(_BNODE* line, _BNODE* prevNode, _BNODE* nextNode, MYRECT box);
  void ReturnCharacter(_BNODE* node);
  void ReturnLine(_BNODE* line);
  void ReturnGroup(_BNODE* group);
  void ReturnNode(_BNODE* node);
  void ChangeLine(_BNODE* from, _BNODE* node, _BNODE* to);
  void SortCharacter(_BNODE* line, bool ascending);
  void AdjustGroupData(_BNODE* group);

  _BNODE* pool;
  _BNODE* freeList;
  _BNODE* head;
  int32_t capacity;
  uint32_t growthStep;
  uint32_t carved;
  int32_t inUse;
  int32_t groups;
  int32_t lines;
  int32_t characters;

 private:
  void Unlink(_BNODE* node);
};

// Layout shared by every build and every caller.
static_assert(sizeof(_BITMAPPTR) == 3 * sizeof(void*));
static_assert(offsetof(_BITMAPPTR, palette) == sizeof(void*));
static_assert(offsetof(_BITMAPPTR, bits) == 2 * sizeof(void*));
static_assert(sizeof(MYRECT) == 8);
static_assert(offsetof(MYRECT, top) == 2 && offsetof(MYRECT, right) == 4 &&
              offsetof(MYRECT, bottom) == 6);
static_assert(sizeof(_BLOCKTYPE) == 4);
static_assert(offsetof(_RESULT, count) == 8);
static_assert(offsetof(_RESULT, codes) == 10);
static_assert(offsetof(_RESULT, second) == 30);
static_assert(offsetof(_RESULT, scores) == 50);
static_assert(sizeof(_RESULT) == 72);
static_assert(offsetof(_BNODE, layoutLevel) == 2 && offsetof(_BNODE, lexicalMark) == 3);
static_assert(offsetof(_BNODE, box) == 4);
static_assert(offsetof(_BNODE, kind) == 12);
static_assert(offsetof(_BNODE, result) == 16);
static_assert(offsetof(_BNODE, recogValue) == 88);
static_assert(offsetof(_BNODE, pixelCount) == 92);
static_assert(offsetof(_BNODE, label) == 96);
static_assert(offsetof(_BNODE, mergedInside) == 100 && offsetof(_BNODE, blank) == 101 &&
              offsetof(_BNODE, recognized) == 102);
static_assert(offsetof(_BNODE, image) == 104);
static_assert(offsetof(_BNODE, prev) == 104 + sizeof(void*));
static_assert(offsetof(_BNODE, child) == 104 + 4 * sizeof(void*));
static_assert(sizeof(_BNODE) == 104 + 5 * sizeof(void*));
static_assert(sizeof(_PCCR_DM_CANDIDATE) == 8 && offsetof(_PCCR_DM_CANDIDATE, distance) == 4);
static_assert(offsetof(_PCCR_CLASSIFIER, shift) == 16);
static_assert(offsetof(_PCCR_CLASSIFIER, candidates) == 16 + sizeof(void*));
static_assert(offsetof(_PCCR_CLASSIFIER, found) == 16 + 2 * sizeof(void*));
static_assert(offsetof(_OCRENGINE, refLines) == 2 * sizeof(void*));
static_assert(offsetof(_OCRENGINE, majorWidth) == 2 * sizeof(void*) + 8);
static_assert(offsetof(_OCRENGINE, majorHeight) == 2 * sizeof(void*) + 10);
static_assert(offsetof(_OCRENGINE, country) == 2 * sizeof(void*) + 12);
static_assert(offsetof(_BLIST_GRR, freeList) == sizeof(void*));
static_assert(offsetof(_BLIST_GRR, capacity) == 3 * sizeof(void*));
static_assert(offsetof(_BLIST_GRR, characters) == 3 * sizeof(void*) + 24);
