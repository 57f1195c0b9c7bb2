#pragma once

// The split and merge rules that the CJK line readers share, run over a
// line's current path after the best path has been chosen. A path is a list
// of record indexes (record k*n+s covers the blocks s to s+k) that covers
// every initial block once, in line order; every rule here keeps it so.
//
// What differs between the readers comes from their policy: how a record is
// recognized and costed, how a box is measured, how a first candidate is
// put in place, and the rows of codes the rules name (IRulePolicy::Rows).
// A reader fills SRuleLine from its own line state before each step; the
// rules write the path and its length back through the pointers it holds.

#include "ocr/cjkcore/cjk_path.h"

#include <cstdint>
#include <vector>

namespace cjkcore {

// The codes the shared rules name, as the reader stores them. Codes marked
// "in code-set order" are compared after swapping their two bytes.
struct SRuleRows {
  uint16_t verticalOpen = 0, verticalClose = 0;  // the vertical brackets
  uint16_t dash = '-';                             // a broken dash's reading
  uint16_t bar = 0;                                // the full-width bar, second reading of a long dash
  uint16_t smallStop = 0;                          // the full stop, never a small piece
  uint16_t ellipsis = 0;                           // forced with distance and cost 1000
  uint16_t cornerOpen = 0, cornerClose = 0;        // corner brackets, never grown
  uint16_t touchLeft = 0, touchRight = 0;          // a pair kept apart when the left one is wide
  uint16_t slashStroke = 0;                        // read like '/': never joined over a wide gap
  uint16_t lastKana = 0;                           // in code-set order: later codes are ideographs
  const uint16_t* numerals = nullptr;              // codes a numeral may be read as, closed by 0
  const uint16_t* tallCuts = nullptr;              // tall characters cut in two, closed by 0
  int32_t rejectDistance = 2000;                   // a first distance at or above is a poor reading
  // SplitTestBySize on lines of every orientation, an entry's height tested
  // against the character height (else vertical lines only, against the
  // line's height).
  bool sizeSplitEveryLine = false;
  uint16_t sizeSplitKeep = 0;  // an entry reading this code is never re-segmented by size (0: none)
};

// What a reader supplies to the shared rules, beside the path search's needs.
class IRulePolicy : public IPathPolicy {
 public:
  // The height of a box as the reader measures it.
  virtual int32_t Height(const pixeltools::_MYRECT& box) const = 0;
  // Puts code at place among the candidates (an entry of the same code moves).
  virtual void PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) = 0;
  virtual const SRuleRows& Rows() const = 0;
};

// The part of a line's state the rules read and write.
struct SRuleLine {
  SPathLine path;                     // blocks, records and states
  int16_t* out = nullptr;             // the path: room for n entries
  int16_t* count = nullptr;           // its length
  float charSize = 0;                 // the line's character size (truncated where recognized)
  float heightAverage = 0;            // first average of the blocks' heights
  int32_t rotated = 0;
  pixeltools::_MYRECT lineBox{};
  int32_t kanjiWidth = 0, kanjiHeight = 0, numHeight = 0, engHeight = 0;
};

// Reading one path position.
int32_t FirstBlock(const SRuleLine& l, int32_t pos);
int32_t LastBlock(const SRuleLine& l, int32_t pos);
bool IsSingle(const SRuleLine& l, int32_t pos);
RECT_RECOG_RESULT& Record(const SRuleLine& l, int32_t pos);
uint16_t CodeAt(const SRuleLine& l, int32_t pos);  // 0 past either end
int32_t DistAt(const SRuleLine& l, int32_t pos);
int32_t WidthAt(const SRuleLine& l, int32_t pos);
int32_t HeightAt(const SRuleLine& l, const IRulePolicy& policy, int32_t pos);
bool IsMember(const uint16_t* zeroClosed, uint16_t code);
// The record index of the run of blocks first to last; -1 past 6 blocks.
int32_t RunRecord(const SRuleLine& l, int32_t first, int32_t last);
// The union of the single blocks first to last (rcExtra of the first).
pixeltools::_MYRECT BlocksBox(const SRuleLine& l, int32_t first, int32_t last);
// Recognizes record (blocks first to last) when its state is below 2: it
// takes the blocks' box, is recognized at trunc(charSize) and takes state.
void RecogWhenNeeded(const SRuleLine& l, IRulePolicy& policy, int32_t record, uint16_t state);
// Replaces path positions first to last by records (in line order).
void Splice(const SRuleLine& l, int32_t first, int32_t last, const std::vector<int16_t>& records);

// The record of the blocks that positions first to last cover, recognized
// (state 3) when it was not; a code not 0 is made its first candidate (the
// ellipsis with distance and cost 1000). -1 when the run passes 6 blocks.
int32_t RecogMergeBlock(const SRuleLine& l, IRulePolicy& policy, int32_t first, int32_t last, uint16_t code);
// RecogMergeBlock, then positions first to last become the one record. The
// record, or -1 with the path unchanged.
int32_t MergeBlock(const SRuleLine& l, IRulePolicy& policy, int32_t first, int32_t last, uint16_t code);
// Breaks the merged entry at pos into its single blocks when one of its
// blocks whose shape flags share a bit with mask (all with mask 0) reads
// code (any code for 0 and 0xFFFF) below the reject distance (any distance
// for 0xFFFF and the vertical brackets). 1 when it split.
int32_t SplitBlockTest(const SRuleLine& l, IRulePolicy& policy, int32_t pos, uint16_t code, uint16_t mask);

// Re-segments wide merged entries by recognition (needs a kanji width and 5
// entries; vertical lines only unless the rows say every line). Skips an entry when the path buffer cannot be
// had.
void SplitTestBySize(const SRuleLine& l, IRulePolicy& policy);
// A small piece joins the nearer double-byte neighbour (gap under 4).
void MergeSmallBlock(const SRuleLine& l, IRulePolicy& policy);
// A tall piece grows left or right until square; merged when it pays.
void MergeByRatio(const SRuleLine& l, IRulePolicy& policy);
// Low pieces near the middle row of a horizontal line become one dash.
void MergeBreakedOne(const SRuleLine& l, IRulePolicy& policy);
// Neighbours that touch and together make one character of kanji width.
void MergeTouchBlock(const SRuleLine& l, IRulePolicy& policy);
// Half-width pieces between double-byte characters, and pairs of them.
void MergeEngBtwCBlock(const SRuleLine& l, IRulePolicy& policy);
// The tall half of a full-width character joins its other half.
void MergeFullVPart(const SRuleLine& l, IRulePolicy& policy);

// A piece of a re-cut run: its blocks and box.
struct SPiece {
  int32_t first = 0, last = 0;
  pixeltools::_MYRECT box{};
};
inline constexpr int32_t kMaxPieces = 50;
// Cuts the blocks first to last into pieces about width wide. False when
// they would give more than kMaxPieces.
bool CutPieces(const SRuleLine& l, int32_t first, int32_t last, int32_t width, std::vector<SPiece>* pieces);
// Re-cuts the run of positions a to b into pieces of the kanji width and
// puts them in its place when they are fewer than its entries and pass the
// shape tests. A piece of more than 6 blocks is kept in the record of its
// first 6 with the whole box. How many entries the path lost (0 unchanged).
int32_t RecutRun(const SRuleLine& l, IRulePolicy& policy, int32_t a, int32_t b);

}  // namespace cjkcore
