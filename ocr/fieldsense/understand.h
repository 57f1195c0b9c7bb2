#pragma once

// The corrections of libfieldsense.so: the dispatcher that the export builds,
// the corrector family, and the free spacing functions. Everything here stays
// inside the library; only Understanding_4_Lum is exported.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <span>

namespace fieldsense {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;
using pixeltools::CHDBitmap;

// Character kinds: a bit mask, 0 for none of them.
inline constexpr unsigned long kTypeIdeograph = 1;
inline constexpr unsigned long kTypeUpper = 2;
inline constexpr unsigned long kTypeLower = 4;
inline constexpr unsigned long kTypeDigit = 8;
inline constexpr unsigned long kTypeSymbol = 16;
inline constexpr unsigned long kTypeWideSymbol = 32;

// Bit 15 of the settings' first word keeps the recognizer's order and puts no
// spaces in. The image tools read the same bit as "keep every line" during
// grouping; the entry library always leaves the word 0, so in the pipeline the
// two meanings never meet.
inline constexpr uint16_t kKeepOrderFlag = 0x8000;
// A line whose pixel count holds this value ends its group's lines.
inline constexpr uint32_t kEndMarkerLine = 0x7FFFFFFF;
// The mark word of characters taken from the alphabetic recognizer.
inline constexpr uint32_t kAlphabeticMark = 69;

// The candidate part of a node: count, codes, first and second scores.
struct _RESULT {
  uint16_t wCandNum;
  uint16_t wCandCode[pixeltools::kMaxCandidates];
  uint16_t wCandAux[pixeltools::kMaxCandidates];
  uint16_t wCandScore[pixeltools::kMaxCandidates];
};

class CUndStdBase {
 public:
  virtual ~CUndStdBase() = default;
  virtual int Understanding(_BLIST& list, uint8_t orientation) = 0;
};

// The business-card corrector: leaves the list as it is.
class CBizCardUdStd : public CUndStdBase {
 public:
  explicit CBizCardUdStd(CHDBitmap* image) : m_pImage(image) {}
  int Understanding(_BLIST& list, uint8_t orientation) override;

 private:
  CHDBitmap* m_pImage;
};

// The line corrector. Codes are 16-bit: below 256 a single byte of the line's
// code page, else the two bytes of a double-byte code in text order (lead byte
// in the low 8 bits).
class CLumentaUdStd : public CUndStdBase {
 public:
  explicit CLumentaUdStd(CHDBitmap* image);
  int Understanding(_BLIST& list, uint8_t orientation) override;

  void SetSettings(SEGMENTATION::_SETTINGS* settings) { m_pSettings = settings; }
  void SetGB(bool gb) { m_bGB = gb; }
  void SetCharSetHigh(uint16_t high) { m_wSetHighDispatch = high; m_wSetHigh = high; }
  // Also what Understanding sets from the settings; for the members' own use.
  void SetCharSetWord(uint32_t word) { m_dwCharSet = word; m_wSetHigh = static_cast<uint16_t>(word & 0xFF00); }

  void SortBList(_BLIST& list, uint8_t orientation);

  // Character kinds.
  static unsigned long CodeTypeA(uint16_t code);
  static unsigned long CodeTypeBIG5(uint16_t code);
  static unsigned long CodeTypeGB(uint16_t code);
  static unsigned long CodeTypeJAP(uint16_t code);
  static unsigned long CodeTypeKSC(uint16_t code);
  unsigned long CodeTypeOfSet(uint16_t code) const;

  // Puts the codes, ended by a 0 argument, at the head of the candidate list
  // in the order given; codes whose kind shares no bit with the mask are
  // skipped. The bool is not read.
  void PutCandidateCode(_RESULT* result, unsigned long mask, bool unused, ...);
  // The same over a span of codes; what the corrections call.
  void PutCandidateCodes(_RESULT* result, unsigned long mask, std::span<const uint16_t> codes) const;
  void PutCandidateCodes(_BNODE* node, unsigned long mask, std::span<const uint16_t> codes) const;

  // Latin lines.
  void Adjust_Conjunction(_BLIST& list);
  void UpperLowCase_Modify(_BLIST& list);
  void Adjust_Special_Char(_BLIST& list);
  static void Get_Chars_PerLine(_BNODE* line, uint8_t text[256]);
  static bool Is_Need_Split(_BNODE* node, int count, int mode);
  static void InsteadChar(_BNODE* node, uint16_t code, int position);
  static void swapCand(_BNODE* node, int i, int j);
  void Decided_Upper_Lower(_BLIST& list, _BNODE* line);
  void Evaluate_Upper_Lower(_BNODE* line);
  static double CountEngRate(_BNODE* line);
  static bool Is_NEU_Letter(uint8_t c);
  static bool SingleChar(_BNODE* node, int size, uint16_t width);
  static int GetLetterType(uint16_t code);
  static bool isEng(uint16_t code);
  static bool isNum(uint16_t code);
  static bool isSymbol(uint16_t code);
  bool isCircle(uint16_t code) const;
  bool isChiNum(uint16_t code) const;
  static uint8_t S2B(uint8_t c);
  static uint8_t B2S(uint8_t c);

  // CJK lines.
  void Merge2Dot(_BLIST& list);
  void MergeChiDig(_BLIST& list, _BNODE* line, uint8_t orientation);
  int ParseUnDef(_BLIST& list, _BNODE* line, uint8_t orientation);
  void UnDefSimilarChar(_BLIST& list, _BNODE* line, int reference, uint8_t orientation);
  void UnDefSimilarCharJap(_BLIST& list, _BNODE* line, int reference, uint8_t orientation);
  void UnDefSimilarCharKsc(_BLIST& list, _BNODE* line, int reference, uint8_t orientation);
  void Symbol_Correct(_BLIST& list, _BNODE* line);
  int SplitChar(_BLIST& list, _BNODE* node, uint8_t rotation, uint16_t mode, bool keepBetter);
  void SimilarAgain(_BLIST& list, _BNODE* line);
  // Shrinks a box of a 1-bit image to the ink inside it; false when it holds none.
  static bool Extract_Char(const _BITMAPPTR& image, _MYRECT& box);
  static bool isEmptyCol(const _BITMAPPTR& image, const _MYRECT& box, int column);
  static bool isEmptyRow(const _BITMAPPTR& image, const _MYRECT& box, int row);
  // Ink pixels of each column (each row when rows is set) of a rectangle of
  // 1-bit rows bottom-up; counts holds one entry per column or row.
  static void XY_Projection(int width, int height, const uint8_t* bits, int startColumn, int startRow, int endColumn,
                            int endRow, int* counts, bool rows);

  // Spacing.
  int AddSpace(_BLIST& list, _BNODE* line, uint8_t orientation);
  void Space_Evaluation(_BLIST& list, _BNODE* line);
  int AVGWIDTH(_BNODE* line, int left, int right) const;
  static int32_t Static_Avg_Width_AfterRecog(_BLIST& list);
  static int32_t Static_Avg_Height_AfterRecog(_BLIST& list);
  static int32_t Static_Avg_Space_AfterRecog(_BLIST& list, uint8_t orientation);
  static int CalNearGap(_BNODE* line, _BNODE* node);

  // The two-byte form of one of the set's code-page symbols (the tables
  // below pick by character set).
  uint16_t SetCode(uint16_t gb, uint16_t big5, uint16_t jap, uint16_t ksc) const;

 private:
  bool Vertical(uint8_t orientation) const { return orientation == 1 || orientation == 3; }

  CHDBitmap* m_pImage;
  const uint8_t* m_pHeader = nullptr;
  const uint8_t* m_pPalette = nullptr;
  uint8_t* m_pBits = nullptr;
  _BITMAPPTR m_image{};
  _BITMAPPTR* m_pBitmapPtr = &m_image;
  int32_t m_nWidth = 0;
  int32_t m_nRowBytes = 0;
  int32_t m_nHeight = 0;
  int32_t m_nBitCount = 0;
  SEGMENTATION::_SETTINGS* m_pSettings = nullptr;
  bool m_bGB = false;
  uint16_t m_wSetHighDispatch = 0;
  uint32_t m_dwCharSet = 0;
  uint16_t m_wSetHigh = 0;
  // The reference height that Evaluate_Upper_Lower reads; no operation sets it.
  int m_nRefHeight = 0;
};

// The dispatcher that the export builds.
class CUnderStand {
 public:
  explicit CUnderStand(CHDBitmap* image) : m_pImage(image) {}
  virtual ~CUnderStand() = default;
  void SetSettings(SEGMENTATION::_SETTINGS* settings) { m_pSettings = settings; }
  // Mode 0 business card, 1 scanned line, others nothing; 1 in every case.
  int DoUnderStand(_BLIST& list, uint8_t orientation, int mode);

 private:
  CHDBitmap* m_pImage;
  SEGMENTATION::_SETTINGS* m_pSettings = nullptr;
};

// Spacing of Latin runs.
int Insert_Space(_BNODE* line, _BLIST& list, uint16_t averageWidth, bool unused, uint8_t orientation);
void GetEngMajorSize(_BNODE* line, uint16_t& averageWidth, uint16_t& averageHeight);

// Small node helpers shared by the corrections.
inline int Width(const _BNODE* n) { return n->rect.right - n->rect.left + 1; }
inline int Height(const _BNODE* n) { return n->rect.top - n->rect.bottom + 1; }
inline uint16_t CodeOf(const _BNODE* n) { return n ? n->wCandCode[0] : 0; }
inline bool IsDouble(uint16_t code) { return code >= 256; }
inline bool IsAsciiDigit(uint16_t code) { return code >= '0' && code <= '9'; }
inline bool IsAsciiUpper(uint16_t code) { return code >= 'A' && code <= 'Z'; }
inline bool IsAsciiLower(uint16_t code) { return code >= 'a' && code <= 'z'; }
inline bool IsAsciiLetter(uint16_t code) { return IsAsciiUpper(code) || IsAsciiLower(code); }
_MYRECT Union(const _MYRECT& a, const _MYRECT& b);
// A space node between prev and next under the line with the box; null when
// the pool is out of nodes.
_BNODE* NewSpace(_BLIST& list, _BNODE* line, _BNODE* prev, _BNODE* next, const _MYRECT& box, bool spaceType);

}  // namespace fieldsense
