#pragma once

// The line reader of the Korean recognizer: the state of one RecogLineKSC
// call and the steps over it. The block list and image routines are in
// block_image.cpp, the driver, slot recognition and output in
// line_driver.cpp, the grouping and the re-solving of doubtful entries in
// line_merge.cpp, the final rules in final_check.cpp and the cutting of
// touching syllables in cut_connect.cpp.

#include "ocr/cjkcore/cjk_path.h"
#include "ocr/cjkcore/cjk_rules.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hangulrec {

inline constexpr int32_t kMaxBlocks = 300;
// The cost of a slot that holds no character (too wide, or unreadable).
inline constexpr int32_t kNoCharacterCost = 30000;
// Distances below this count as read.
inline constexpr uint16_t kGoodDistance = 1850;

// Quotes in the code form of the recognizer (lead byte low).
inline constexpr uint16_t kLeftSingleQuote = 0xAEA1, kRightSingleQuote = 0xAFA1;
inline constexpr uint16_t kLeftDoubleQuote = 0xB0A1, kRightDoubleQuote = 0xB1A1;
inline constexpr uint16_t kEllipsis = 0xA6A1;
inline constexpr uint16_t kHanjaOne = 0xE9EC;

// ---------------------------------------------------------------------------
// Block list and image routines.

// The byte image of a box of a 1-bit line image, rows from the top, 1 ink.
class _NORMALIZE {
 public:
  explicit _NORMALIZE(const _BITMAPPTR& image);
  ~_NORMALIZE();
  _NORMALIZE(const _NORMALIZE&) = delete;
  _NORMALIZE& operator=(const _NORMALIZE&) = delete;
  // False for a box outside the image, inverted or empty, or without memory.
  bool DoNormalize(const pixeltools::_MYRECT& box);
  uint8_t* Image() const { return image_; }

 private:
  uint32_t reserved0_ = 0;
  const uint8_t* bits_ = nullptr;
  uint32_t reserved1_ = 0;
  uint8_t* image_ = nullptr;
  uint16_t stride_ = 0;
  _BITMAPPTR source_{};
};

// 8-connected component of EightCC.
struct SComponent {
  int16_t left, top, right, bottom;
  int16_t unused;
  int16_t pixels;
  SComponent* prev;
  SComponent* next;
};
struct _BLOCK_HT {
  SComponent* first = nullptr;
  SComponent* last = nullptr;
  uint16_t count = 0;
};

// The box clipped to the image; false when nothing of it is inside or it is
// inverted.
bool ClipToImage(const _BITMAPPTR& image, pixeltools::_MYRECT& box);
bool InkPixel(const _BITMAPPTR& image, int32_t x, int32_t y);
void XY_Projection(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, uint16_t* counts, bool rows);
void Conture_Projection(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, uint16_t* out);
bool isEmptyRow(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t row);
bool isEmptyCol(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t column);
int32_t TrueGapOfTwo(const _BITMAPPTR& image, const pixeltools::_MYRECT& a, const pixeltools::_MYRECT& b);
void FreeBlockList(_BLOCK_HT* list);
bool RunOverlap(int32_t startA, int32_t endA, int32_t startB, int32_t endB);
void EightCC(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, _BLOCK_HT* list);
void Extract_Char(const _BITMAPPTR& image, pixeltools::_MYRECT& box);
int32_t GetCutRect(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, const int16_t* cuts, int32_t n,
                   pixeltools::_MYRECT* out, int32_t max);
int32_t RotateImage_OCRKSC(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t code, _BITMAPPTR& out);
int32_t Rotate_BinaryBitmap_OCRKSC(_BITMAPPTR& image, int32_t angle);
void deRotationRECT_OCRKSC(int16_t a, int16_t b, pixeltools::_MYRECT& box, int32_t code);
void deRotationNODE_OCRKSC(int16_t a, int16_t b, pixeltools::_BNODE* node, int32_t code);

// Line statistics over the characters of a line node, and a merge of the
// characters that share marked columns (line_stats.cpp; nothing calls them).
int32_t AVGGAP(const pixeltools::_BNODE* line, int32_t lo, int32_t hi);
// (c.right, d.left) of the widest gap in lo..hi; both line.left when none.
void MaxGap(const pixeltools::_BNODE* line, int32_t lo, int32_t hi, int32_t* right, int32_t* left);
int32_t AvMaxGap(const pixeltools::_BNODE* line, int32_t minimum);
void AVGSIZE(const pixeltools::_BNODE* line, int32_t* width, int32_t* height);
void AVGSIZER(const pixeltools::_BNODE* line, int32_t lo, int32_t hi, int32_t* width, int32_t* height);
void MaxWidthHeight(const pixeltools::_BNODE* line, int32_t lo, int32_t hi, int32_t* width, int32_t* height);
int32_t ProjectLineAndMergeCharacter(pixeltools::_BLIST* list);

// ---------------------------------------------------------------------------
// The state of one line call.

struct SIZEF {
  float cx = 0, cy = 0;
};

// Test seam: when set, a slot is read here (its box in the line, the
// character record, the result, the favoured pairs or null) instead of by
// the classifier.
using ClassifyFn = std::function<bool(const pixeltools::_MYRECT&, CharInfo&, _RECOGRESULT&, const uint8_t*)>;

struct ParamStruct;

// The final rules the CJK readers share (kept with the other shared line
// routines); an empty one is skipped by FinalCheck.
struct SSharedRules {
  // Entries i..j become the slot covering their blocks, read (code 0) or
  // given the code; the slot, or -1.
  std::function<int32_t(ParamStruct*, int32_t, int32_t, uint16_t)> mergeBlock;
  // A merged entry i split into its blocks when one reads as code; 1 or 0.
  std::function<int32_t(ParamStruct*, int32_t, uint16_t, uint16_t)> splitBlockTest;
  std::function<void(ParamStruct*)> mergeFullVPart, splitTestBySize, mergeByRatio, mergeBreakedOne, mergeEngBtwCBlock;
};
// The library's set over the shared routines (shared_rules.cpp).
SSharedRules& SharedRules();

struct ParamStruct {
  std::vector<cjkcore::SBlockSize> sizes;
  std::vector<int16_t> gaps;
  std::vector<uint16_t> shapes;
  SIZEF sfWidth, sfHeight, sfGap;
  int32_t n = 0;
  RECT_RECOG_RESULT* pRecog = nullptr;  // 6n
  uint16_t* pState = nullptr;           // 6n
  int16_t* pPath = nullptr;             // n
  int16_t* pOut = nullptr;              // n
  int32_t nPath = 0;
  float fCharSize = 0;
  uint16_t nColonRefSize = 0;
  int16_t nColonPos = -1;
  uint16_t nNumHeight = 0, nNumWidth = 0, nHangulHeight = 0, nHangulWidth = 0, nEngHeight = 0, nEngWidth = 0;
  _BITMAPPTR image{};
  pixeltools::_BLIST* pBlist = nullptr;
  pixeltools::_BNODE* pLine = nullptr;
  int32_t nOrient = 0;
  int32_t nRotated = 0;
  uint16_t wCharSet = 0;
  uint8_t bHanja = 0;
  int32_t nOut = 0;
  ClassifyFn classify;
  const SSharedRules* shared = nullptr;

  cjkcore::SPathLine PathLine() const;
  bool Vertical() const { return nRotated == 0 && (nOrient == 1 || nOrient == 3); }
};

// The Korean path policy.
class CKoreanPath : public cjkcore::IPathPolicy {
 public:
  explicit CKoreanPath(ParamStruct* p) : p_(p) {}
  int32_t RecogRecord(int32_t index, int32_t size) override;
  int32_t CodeType(uint16_t code) const override;

 private:
  ParamStruct* p_;
};

// The Korean policy of the shared rules over one line call.
class CKoreanRules : public cjkcore::IRulePolicy {
 public:
  explicit CKoreanRules(ParamStruct* p) : p_(p) {}
  int32_t RecogRecord(int32_t index, int32_t size) override;
  int32_t CodeType(uint16_t code) const override;
  int32_t Height(const pixeltools::_MYRECT& box) const override;
  // An empty result takes the code alone at the forced distance; otherwise
  // a later copy of the code swaps with the place, an absent one goes in.
  void PutCandidate(_RECOGRESULT& result, uint16_t code, int32_t place) override;
  const cjkcore::SRuleRows& Rows() const override;
  // Whether a code went into an empty result (its slot then takes the
  // forced distance as its cost).
  bool Forced() const { return forced_; }

 private:
  ParamStruct* p_;
  bool forced_ = false;
};
// The distance and cost of a code forced on a slot that read nothing.
inline constexpr uint16_t kForcedDistance = 1500;

// The shared rules over the Korean line (shared_rules.cpp); FinalCheck
// reaches the ones it runs through SharedRules().
int32_t SharedMergeBlock(ParamStruct* p, int32_t i, int32_t j, uint16_t code);
int32_t SharedSplitBlockTest(ParamStruct* p, int32_t i, uint16_t code, uint16_t mask);
// Not run by FinalCheck.
void MergeTouchBlock(ParamStruct* p);
void MergeSmallBlock(ParamStruct* p);

// Box sizes: width right - left + 1, height |top - bottom| + 1.
int32_t BoxW(const pixeltools::_MYRECT& r);
int32_t BoxH(const pixeltools::_MYRECT& r);
pixeltools::_MYRECT Union(const pixeltools::_MYRECT& a, const pixeltools::_MYRECT& b);
bool IsKsc(uint16_t code);
bool IsQuote(uint16_t code);
bool IsVerticalStroke(uint16_t code);
// The first code of a result, 0 when it has none.
uint16_t FirstCode(const RECT_RECOG_RESULT& r);
uint16_t NodeCode(const pixeltools::_BNODE* node);
// A result emptied and rejected.
void SetRejected(_RECOGRESULT* r);
// Moves code to the front (shifting what stood before it) or inserts it in
// front; the first distance stays.
void PutInFront(_RECOGRESULT* r, uint16_t code);
// The code at place: an existing later code swaps with it, an absent one
// is inserted (nothing is done when it stands at or before place).
void InsertCand(_RECOGRESULT* r, uint16_t code, int16_t place);
bool isEng(uint16_t code);
bool ChiNum(uint16_t code);

// Driver steps (line_driver.cpp).
int32_t GetLineInfo(ParamStruct* p);
int32_t RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* r, int32_t size, uint16_t previous, int32_t adjust,
                   int32_t dropTall);
void RecogLineBlock(ParamStruct* p);
void DumpResult(ParamStruct* p);
void DumpNode(const RECT_RECOG_RESULT& r, pixeltools::_BNODE* node);
void Understand(ParamStruct* p);
// Reads one slot as one character and marks it read (state 2 when below).
void RecogSlot(ParamStruct* p, int32_t slot, int32_t size, uint16_t previous, int32_t dropTall);
// Replaces the entries i..j of the final order by the given slots.
void ReplaceEntries(ParamStruct* p, int32_t i, int32_t j, const int16_t* slots, int32_t count);
// The first block, the level of a slot.
inline int32_t FirstBlock(const ParamStruct* p, int32_t slot) { return slot % p->n; }
inline int32_t Level(const ParamStruct* p, int32_t slot) { return slot / p->n; }

// Grouping and best path (line_merge.cpp).
int32_t MergeLineBlock(ParamStruct* p);
void PostProcess(ParamStruct* p);
int32_t GetType(uint16_t code);
bool IsSplitChar(uint16_t code);
// ReCalBestPath over blocks from..to written in line order; the cost, or -1.
int64_t BestPath(ParamStruct* p, int32_t size, int16_t from, int16_t to, std::vector<int16_t>* out);

// Final checks (final_check.cpp).
// after, when set, is called with each step's name once it ran.
void FinalCheck(ParamStruct* p, const std::function<void(const char*)>& after = {});
// Regroups runs of fragments between syllables into syllable-wide groups
// (FinalCheck does not call it).
void MergeContinueVerBlock(ParamStruct* p);
void BraceCheck(ParamStruct* p);
void EstAvgSizeByRecogResult(ParamStruct* p);
void MergeSpecSet(ParamStruct* p);
void MergeBySpcCodeSeq(ParamStruct* p);
// Table look-ups by big-endian key; the result (big-endian) or 0.
uint16_t IsV1MergeSet(uint16_t key, const uint16_t (*table)[2], int32_t count);
uint16_t IsMinusMergeSet(uint16_t key);
// The generated tables (syllable_tables.inc): pairs of big-endian codes.
extern const uint16_t V1MergeSet1[74][2];
extern const uint16_t V1MergeSet2[89][2];
extern const uint16_t MinusMergeSet[215][2];
extern const uint16_t SimSplitCheckExcludeCode[19];
// Big-endian (lead byte high) and recognizer form (lead byte low).
inline uint16_t Swap(uint16_t c) { return static_cast<uint16_t>((c >> 8) | (c << 8)); }

// Cutting touching characters (cut_connect.cpp).
void CutConnectChar(ParamStruct* p);
int32_t FindCutPoint(ParamStruct* p, pixeltools::_BNODE* node, pixeltools::_MYRECT* pieces, int32_t max, bool deep);
void GetCpArray(const uint16_t* counts, const uint16_t* contour, int32_t from, int32_t to,
                const pixeltools::_MYRECT& box, uint8_t* marks, int32_t mode);
int32_t GetCutXArray(const uint8_t* marks, const uint16_t* counts, const uint16_t* contour,
                     const pixeltools::_MYRECT& box, int16_t* cuts, int32_t maxCuts);

// One line call's state and arrays.
struct SLineCall {
  ParamStruct p;
  std::vector<RECT_RECOG_RESULT> slots;
  std::vector<uint16_t> states;
  std::vector<int16_t> path, order;
  // Measures the line and fills its level-0 slots: 1 ready, 0 nothing to
  // read, 2 over the block limit (the nodes are then written unread), -1
  // without memory.
  int32_t Open(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
               int32_t rotated, uint16_t charSet, uint8_t hanja, const ClassifyFn& classify,
               const SSharedRules* shared);
};

// The whole line, as RecogLineKSC, with the classifier seam and the shared
// rules given.
void ReadLine(const _BITMAPPTR& image, pixeltools::_BLIST* blocks, pixeltools::_BNODE* line, int32_t orientation,
              int32_t rotated, uint16_t charSet, uint8_t hanja, const ClassifyFn& classify, const SSharedRules* shared);

}  // namespace hangulrec
