#pragma once

// The segmentation of one line image: the segmenter base, the segmenters
// the modes run, and the driver CCharSegment that picks them.

#include "ocr/glyphcut/sdk_point.h"
#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <memory>

namespace glyphcut {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// A borrowed view of the caller's 1-bit line image (the fields of the image
// tools' bitmap class, without its table of virtual operations, which that
// library keeps to itself).
struct SLineBitmap {
  explicit SLineBitmap(const _BITMAPPTR& image)
      : pHeader(reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(image.header)),
        pPalette(image.palette),
        pBits(image.bits) {}
  const pixeltools::BITMAPINFOHEADER* pHeader;
  const uint8_t* pPalette;
  uint8_t* pBits;
};

// The pen model set by SetPenVersionC (2 until then).
int32_t PenVersion();

// What every segmenter gets from the driver.
class CCharSegBase {
 public:
  explicit CCharSegBase(SLineBitmap* bitmap);
  virtual ~CCharSegBase() = default;
  CCharSegBase(const CCharSegBase&) = delete;
  CCharSegBase& operator=(const CCharSegBase&) = delete;
  virtual int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) = 0;

  SLineBitmap* bitmap;
  int32_t width = 0;
  int32_t rowBytes = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  _MYRECT firstLine{};
  int32_t avgWidth = 0;
  int32_t avgHeight = 0;
  SEGMENTATION::_SETTINGS* settings = nullptr;
  int32_t layoutCode = 0;
  uint16_t charSetHigh = 0;
  SProgressInfo* progress = nullptr;
  uint8_t reportProgress = 0;
  uint8_t reportCharacters = 0;
  int32_t step = 9;
  void* engDetect = nullptr;
};

// The segmenter of mode 1: keeps grouping's characters as they are.
class CChiCharSeg : public CCharSegBase {
 public:
  using CCharSegBase::CCharSegBase;
  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override;
};

// The segmenter of mode 2 and of the Latin reading of a CJK line: each
// line of a group is read whole by the set's alphabetic engine and its
// characters replaced by the engine's, boxes mapped back into the line
// image; the Western European sets then look above vowels for accents the
// engine missed.
class CEngCharSeg : public CCharSegBase {
 public:
  using CCharSegBase::CCharSegBase;
  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override;
  // Reads one line into a new line put in its place (line then refers to
  // it); 0 when the engine or the accent pass fails.
  int32_t EngLineCharSeg(_BLIST& blocks, _BNODE* group, _BNODE*& line, uint8_t orientation);
  // The accent pass over the first line of the head group; 0 when the
  // engine's single-character entry fails.
  int32_t Post_Process(_BLIST& blocks, uint8_t orientation, const _BITMAPPTR& image, int16_t mode,
                       int16_t country);
};

// The segmenter of CJK lines (modes 3, 5 and 6): each line goes to the set's
// CJK line recognizer, which re-cuts and recognizes it; what is decided here
// is the reading orientation of each line (two tried when the layout leaves
// the direction open, the cheaper kept), the orientation of the whole image
// (the most frequent), "vv" and "rn" split at a cut made "w" and "m", and
// lines split at a wide gap near one of their ends.
class CChiEngCharSeg : public CCharSegBase {
 public:
  explicit CChiEngCharSeg(SLineBitmap* bitmap);
  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override;
  // -2 when the list is empty before or after the line pass, else 0.
  int32_t TestSegment(_BLIST& blocks, uint8_t& orientation);
  int32_t mergeCharacter_4_Lum(_BLIST& blocks, uint8_t& orientation);
  // Recognizes one line (which may be replaced by a copy read in the other
  // orientation: line then refers to the one kept) and writes its
  // orientation.
  int32_t MixCharSeg(_BLIST& blocks, _BNODE* group, _BNODE*& line, uint8_t& orientation);
  // The average best score over the line's reliable characters, -1 with
  // none; count receives their number.
  int32_t CalAvgCost(const _BNODE* line, int& count) const;
  void PostProcessForRes(_BLIST& blocks, _BNODE* line, int orientation);
  // Gives to the rect of from and one character per character of from (its
  // rect, candidate count and best code), added at the front.
  void CopyLine(_BLIST& blocks, _BNODE* to, const _BNODE* from);
  void SplitByGap_4_Lum(_BLIST& blocks);
  // The widest gap between a character and its nearest right neighbour
  // among the characters reaching into [a, b], as (its start, its end);
  // both the line's left edge with none.
  static void MaxGap(const _BNODE* line, int a, int b, int& gapStart, int& gapEnd);

  uint8_t lastOrient[2] = {4, 4};
  // The image's reading orientation, set by TestSegment before the gap
  // split: the parts of a split line are put in its reading order (left
  // first, right first when turned by 180 degrees).
  uint8_t readingOrientation = 0;

 private:
  // Runs the set's line recognizer on line with orientation o and checks
  // what it left; the line's cost, -1 when no recognizer is bound.
  int32_t Recognize(_BLIST& blocks, _BNODE* line, int o, int& count);
  int next_ = 0;  // the lastOrient slot written next
};

// The connected-component splitter (modes 3 and 4): widened components that
// overlap are merged and each merged box becomes a line of the components
// inside it; after a mixed reading, runs of Latin characters are cut out of
// each line into sub-lines of their own.
class CMixSegCCExt : public CCharSegBase {
 public:
  static constexpr int kBoundaries = 100;
  explicit CMixSegCCExt(SLineBitmap* bitmap);
  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override;
  int32_t ExtCCRect(_BLIST& blocks, uint8_t& orientation, bool grow);
  int32_t ExtCCRect2(_BLIST& blocks, uint8_t& orientation);
  int32_t SplitCC2Group(_BLIST& blocks);
  int32_t FillChar2Group(_BLIST& blocks, _MYRECT box);
  int32_t FindSucsiveEng(_BLIST& blocks);
  int32_t SplitLine(_BLIST& blocks, const CSDKPoint* boundaries);
  int32_t CalLineRect(_BLIST& blocks);
};

// Puts code at candidate position index of a character: swapped there when
// it is a candidate already, else inserted (keeping the score that stood
// there, the tenth dropped).
void InsteadChar(_BNODE* character, uint16_t code, int index);
// The engine's class flags of a character-set word: 0x40 alone gives 5
// (letters and symbols), 0x80 alone 6 (digits and symbols), else 7.
int16_t EngineMode(uint16_t charSet);
// Whether an accented code k may stand for the letter the engine read.
bool AcceptsAccent(uint16_t letter, uint16_t k);

enum class ESegmenter { kChinese, kMixed, kLatin, kSplitter };
// The readable name of a segmenter, for refusals and traces.
const char* SegmenterName(ESegmenter kind);

// The segmenters and merges that live beside the driver. The shipped library
// gets them from segmenters.cpp; a test build puts spies in their place.
std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter kind, SLineBitmap* bitmap);
// The merge of the Latin reading of latin's first line into main's first
// line.
class CCharSegment;
void MergeReadings(CCharSegment& segment, _BLIST& main, _BLIST& latin, bool vertical);
// The splitter's second pass over blocks: runs of Latin letters in a line
// read as CJK are cut as Latin letters.
void FindSuccessiveLatin(CCharSegBase& splitter, _BLIST& blocks);

// The alphabetic build whose line entry reads the set's Latin lines, and
// the CJK kernel library whose line recognizer reads the set (kCount for
// none); their entries are looked up in kernels.h.
enum class ELibrary : uint8_t;
ELibrary LatinEngineOf(uint16_t charSetHigh);
ELibrary CjkLibraryOf(uint16_t charSetHigh);

class CCharSegment {
 public:
  explicit CCharSegment(SLineBitmap* bitmap) : bitmap(bitmap) {}
  virtual ~CCharSegment() = default;
  CCharSegment(const CCharSegment&) = delete;
  CCharSegment& operator=(const CCharSegment&) = delete;

  // Runs the mode over blocks (0 means 6); orientation holds the layout
  // code on the way in and the orientation 0 to 3 on the way out. 1, or 0
  // when a temporary list cannot be built or the mode needs an entry or a
  // segmenter that is not there (the list is then unchanged).
  int32_t DoCharSegment(_BLIST& blocks, uint8_t& orientation, int mode);

  // Reads a copy of the head group with the Latin-script segmenter and
  // puts each line it reads as Latin text (judged by the detector too when
  // useDetector is set) in place of the line of the head group that holds
  // it, marked 64; the other lines of the head group get 128. 2 when the
  // one line counted became Latin, else 3; lineCount counts the lines
  // compared and is 1 when nothing changed.
  int32_t DecideLineType(_BLIST& blocks, uint8_t& orientation, int16_t& lineCount, int useDetector);
  // True when the detector answers 1 for the line's box widened by 5
  // pixels; false for a null line or with no detector bound.
  bool IsEngLine(const _BNODE* line);

  // Merge the Latin reading of latin's first line into main's first line,
  // taking over the stretches where the Latin reading is clearly better;
  // the horizontal merge may put a copy of latin's head group in place of
  // main's. Characters taken over by the vertical merge carry the origin
  // mark 69.
  void Merge2OcrResultVer(_BLIST& main, _BLIST& latin);
  void Merge2OcrResultHor(_BLIST& main, _BLIST& latin);
  // The line's capital height (the tallest good capital, else the larger of
  // the average capital and ascender heights) and x height, 0 when unknown.
  static void GetEngHeight(const _BNODE* line, int& capHeight, int& xHeight);
  // The average size of the line's good, near-square two-byte characters.
  static void GetChiWH(const _BNODE* line, int& width, int& height);
  static bool isSymbol(uint16_t code) {
    return code <= 47 || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) || (code >= 123 && code <= 255);
  }
  static bool isNum(uint16_t code) { return code >= '0' && code <= '9'; }
  static bool isEng(uint16_t code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }

  SLineBitmap* bitmap;
  SEGMENTATION::_SETTINGS* settings = nullptr;
  SProgressInfo* progress = nullptr;
  int32_t layoutCode = 0;
  uint16_t charSetHigh = 0;

 private:
  std::unique_ptr<CCharSegBase> Make(ESegmenter kind, bool full);

  _MYRECT firstLine_{};
  int32_t avgWidth_ = 0, avgHeight_ = 0;
  int32_t step_ = 9;
};

}  // namespace glyphcut
