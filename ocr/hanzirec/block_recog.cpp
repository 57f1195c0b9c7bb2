// Block recognition of the Chinese line reader: cropping, turning and
// classifying a candidate record, its cost, the size estimates of the
// recognized line and the small tests of codes.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hanzirec/classifier.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace hanzirec {

namespace {

// Address words (GbKeyWord, Big5KeyWord) whose readings are trusted more.
constexpr uint16_t kGbKeyWord[20] = {0xA5C2, 0xB7C2, 0xD6BD, 0xCEB6, 0xB0BB, 0xF4BA, 0xAAD7, 0xABB4, 0xCAD3, 0xFEBC,
                                     0xB3CD, 0xE0B1, 0xFABB, 0xD0D0, 0xAFB6, 0xD8B5, 0xB7D6, 0xC5D0, 0xEBC2, 0xA1D7};
constexpr uint16_t kBig5KeyWord[18] = {0xB9B8, 0xD3BC, 0xF4B8, 0xF3B5, 0x71AC, 0xDCB8, 0x49A9, 0xE0C2, 0xC7B6,
                                       0x6CB6, 0xF3A5, 0xCEB2, 0x73BD, 0xF7BE, 0xE6A6, 0xCAB0, 0x61A6, 0x7DA7};
// The closing zero is the end mark that ChiNum stops at, so a code added here must go before it.
constexpr uint16_t kGbNumerals[10] = {0xBBD2, 0xFEB6, 0xFDC8, 0xC4CB, 0xE5CE, 0xF9C1, 0xDFC6, 0xCBB0, 0xC5BE, 0};
constexpr uint16_t kBig5Numerals[10] = {0x40A4, 0x47A4, 0x54A4, 0x7CA5, 0xADA4, 0xBBA4, 0x43A4, 0x4BA4, 0x45A4, 0};
// The split exceptions in code-set order (lead byte high), as the probes
// read them: 65 GB codes and 15 zero words, 96 Big5 codes.
constexpr uint16_t kSimSplitCheckExcludeCodeR[80] = {
    0xA1AD, 0xA1B0, 0xA1B1, 0xA2F2, 0xB0C8, 0xB0CB, 0xB4A8, 0xB6F9, 0xC6CD, 0xD2FD, 0xA2C5, 0xA2C6, 0xA2C7, 0xA2C8,
    0xA2C9, 0xA2CA, 0xA2CB, 0xA2CC, 0xA2CD, 0xB0C7, 0xB0DD, 0xB1B1, 0xB1F0, 0xB2B0, 0xB2B9, 0xB7C7, 0xB7C8, 0xB7CC,
    0xB8BC, 0xB8D5, 0xBBAF, 0xBBEC, 0xBCB4, 0xBDCB, 0xBDD0, 0xBEC9, 0xC0C9, 0xC0F1, 0xC1D9, 0xC2D1, 0xC3AE, 0xC3C5,
    0xC5BF, 0xC5C5, 0xC5C7, 0xC6CB, 0xC6D3, 0xC6EE, 0xCBA7, 0xCBEF, 0xCCF4, 0xCCF7, 0xCDE2, 0xCED4, 0xCFF7, 0xD0A1,
    0xD0C4, 0xD1B1, 0xD1B5, 0xD1BE, 0xD1DB, 0xD2A6, 0xD4FA, 0xD5D7, 0xD6AC};
constexpr uint16_t kTradSplitCheckExcludeCodeR[96] = {
    0xA44B, 0xA470, 0xA4B2, 0xA4C2, 0xA4C6, 0xA4D5, 0xA4DF, 0xA4E3, 0xA550, 0xA55B, 0xA55F, 0xA566, 0xA56E, 0xA573,
    0xA577, 0xA57E, 0xA5B7, 0xA5BE, 0xA5C6, 0xA5C7, 0xA5E4, 0xA5FC, 0xA645, 0xA646, 0xA647, 0xA660, 0xA6B5, 0xA6C9,
    0xA6FB, 0xA742, 0xA74D, 0xA74F, 0xA751, 0xA759, 0xA75A, 0xA761, 0xA76F, 0xA851, 0xA8BA, 0xA8D9, 0xA8EA, 0xA944,
    0xA945, 0xA9AC, 0xA9D2, 0xAA41, 0xAA67, 0xAA79, 0xAAB6, 0xAAC2, 0xAAF5, 0xAAF9, 0xAB44, 0xAB51, 0xAB62, 0xAB63,
    0xAB64, 0xAB66, 0xAB68, 0xAB7C, 0xABA5, 0xABD3, 0xABDC, 0xAC44, 0xACAB, 0xACAD, 0xAD72, 0xADA6, 0xADD2, 0xADD3,
    0xADD6, 0xAE7A, 0xAEE7, 0xAEFE, 0xAF4A, 0xB043, 0xB056, 0xB078, 0xB07A, 0xB0AB, 0xB0D8, 0xB0E8, 0xB172, 0xB1BF,
    0xB1C6, 0xB249, 0xB2B7, 0xB3A9, 0xB3D0, 0xB5CC, 0xB5E1, 0xB85C, 0xB8DA, 0xB9A5, 0xBA5E, 0xBDDA};
// Letters of full height (8) and of x-height (2), 'A' to 'Z' and 'a' to 'z'.
constexpr uint8_t kAttrUpperEngEH[26] = {8, 8, 0, 8, 8, 8, 8, 8, 0, 8, 8, 0, 8, 8, 0, 8, 32, 8, 0, 8, 0, 0, 0, 0, 8, 0};
constexpr uint8_t kAttrLowerEngEH[26] = {2, 8, 0, 8, 2, 8, 16, 8, 0, 32, 8, 0, 2, 2, 0, 8, 8, 2, 0, 4, 0, 0, 0, 0, 8, 0};

// A callback set on the line takes the place of the built-in classifier and gets a null last
// argument, so the phrase row reaches RecogCharL only. False means the caller must not use the
// result. A box without usable ink still counts as success, since RecogCharL returns 0 with an
// empty, rejected result.
bool Classify(ParamStruct* p, const pixeltools::_MYRECT& rect, CharInfo& info, _RECOGRESULT& result,
              const uint8_t* row) {
  if (p->classify) return p->classify(rect, info, result, nullptr);
  return hanzirec::RecogCharL(&info, &result, row) == 0;
}

// The distance of 0xFFFF keeps an empty reading above the limit of 2000 tested elsewhere, even
// though its count is 0.
void EmptyRejected(_RECOGRESULT* r) {
  *r = _RECOGRESULT{};
  r->wDistances[0] = 0xFFFF;
  r->dwReject = 1;
}

}  // namespace

// Both edges belong to the box, and either may be the larger: top 10 and bottom 3 give a height of
// 8.
int32_t BoxHeight(const pixeltools::_MYRECT& r) { return std::abs(r.top - r.bottom) + 1; }
int32_t BoxWidth(const pixeltools::_MYRECT& r) { return r.right - r.left + 1; }

// The group mark comes from the parent of the line and is 0 when the line or its parent is null.
cjkcore::SPathLine ParamStruct::PathLine() const {
  cjkcore::SPathLine line;
  line.n = nBlock;
  line.sizes = pBlkSize;
  line.gaps = pBlkGap;
  line.shapes = pBlkShape;
  line.records = pRecog;
  line.states = pState;
  line.orientation = nOrient;
  line.groupMark = pLine != nullptr && pLine->parent != nullptr ? pLine->parent->dwCustom : 0;
  return line;
}

const uint16_t* Numerals(bool gb) { return gb ? kGbNumerals : kBig5Numerals; }

// Codes below 0x100 are single characters, the others two-byte codes with the lead byte in the low
// half. The digits are split because 0 and 1 have a type of their own; the letters and brackets of
// type 513 are picked out in the switch, and every remaining character is 512.
int32_t GetType(uint16_t code, bool gb) {
  if (code == 0) return 0;
  if (code >= 0x100) {
    if (gb ? (code == 0xC5BA || code == 0xA5C2) : (code == 0xB9B8 || code == 0xD3BC)) return 257;
    if (code == (gb ? 0xAAD7 : 0xE0C2)) return 258;
    return 256;
  }
  if (code >= '2' && code <= '9') return 1024;
  if (code == '0' || code == '1') return 1025;
  switch (code) {
    case 'i': case 'l': case 'o': case 'O': case 'Q': case '(': case ')': return 513;
    default: return 512;
  }
}

// The code must have its lead byte high here, the reverse of the order that GetType and ChiNum
// take.
int32_t IsSplitChar(uint16_t code, bool gb) {
  const uint16_t* table = gb ? kSimSplitCheckExcludeCodeR : kTradSplitCheckExcludeCodeR;
  int32_t lower = 0, upper = gb ? 64 : 95, probe = gb ? 32 : 48;
  // The midpoint is rounded up so that the probe can reach the last entry. A GB code above every
  // probed entry visits 32, 48, 56, 60, 62, 63 and 64, which uses all seven rounds.
  for (int32_t k = 0; k < 7; ++k) {
    if (table[probe] == code) return 1;
    if (code < table[probe]) {
      upper = probe;
      probe = (lower + probe + 1) / 2;
    } else {
      lower = probe;
      probe = (probe + upper + 1) / 2;
    }
  }
  return 0;
}

int32_t ChiNum(uint16_t code, bool gb) {
  for (const uint16_t* c = Numerals(gb); *c != 0; ++c)
    if (*c == code) return 1;
  return 0;
}

// Only the distance decides, and 2000 itself still passes, while ShapePenalty and
// EstAvgSizeByRecogResult ask for less than 2000.
int32_t IsLegalChar(uint16_t, uint16_t distance, int16_t, int16_t, uint16_t) { return distance <= 2000 ? 1 : 0; }

// Tells whether a small mark sits acceptably beside a neighbour of nearly full size. The block
// before is asked first and the one after only if the first is absent or too low; with neither
// there is nothing to judge by and the answer is true. For a size of 30 a neighbour must be at
// least 21 high, as 3 * 21 exceeds 2 * 30.
bool IsLegalPosition(const ParamStruct* p, const RECT_RECOG_RESULT* record, int32_t size) {
  const std::ptrdiff_t index = record - p->pRecog;
  // The records lie in six rows of nBlock entries, so with 5 blocks record 12 is slot 2 of the
  // third row. A record from outside the array has no slot and passes, which also keeps the
  // lookups below in range.
  if (p->nBlock <= 0 || index < 0 || index >= 6 * static_cast<std::ptrdiff_t>(p->nBlock)) return true;
  const int32_t s = static_cast<int32_t>(index % p->nBlock);
  if (s > 0 && 3 * p->pBlkSize[s - 1].cy > 2 * size) return (p->pBlkShape[s] & 0x100) == 0;
  if (s + 1 < p->nBlock && 3 * p->pBlkSize[s + 1].cy > 2 * size) return (p->pBlkShape[s] & 0x1000) == 0;
  return true;
}

// The amount is added to the distance by RecogBlock, so a negative value favours the reading. The
// sides are raised to at least 1 because they are divisors below. A character that no branch
// names, such as a letter or the digit 1, costs nothing.
int32_t ShapePenalty(const ParamStruct* p, const RECT_RECOG_RESULT* record, int32_t w, int32_t h, int32_t size) {
  const _RECOGRESULT& r = record->result;
  const uint16_t c = r.wCodes[0];
  const int32_t d = r.wDistances[0];
  const bool horizontal = p->nOrient == 0 || p->nOrient == 2;
  const bool gb = p->bGB != 0;
  w = std::max(w, 1);
  h = std::max(h, 1);
  int32_t penalty = 0;
  if (c == '+') {
    penalty = 150;
  } else if (c == '-') {
    // A dash in a horizontal line is either favoured or practically ruled out by its place; in a
    // vertical line its place says nothing and it costs 0.
    penalty = horizontal ? (IsLegalPosition(p, record, size) ? -700 : 5000) : 0;
  } else if (c == '0' || (c >= '2' && c <= '9')) {
    // A digit must be less than three times as high as wide: 10 by 29 is free, 10 by 30 costs
    // 5000.
    penalty = 10 * h < 30 * w ? 0 : 5000;
  } else if (c == ',' || c == '.') {
    penalty = horizontal && !IsLegalPosition(p, record, size) ? 5000 : 0;
  } else if (c >= 0x100) {
    // Records after the first nBlock join several blocks, and only those pay for being wide. A
    // joined box 45 wide and 30 high costs 150 * 45 / 30 = 225, while a tall box of 20 by 40 costs
    // 300 in either case.
    const bool several = static_cast<int32_t>(record - p->pRecog) >= p->nBlock;
    if (gb && (c == 0xB6A1 || c == 0xB7A1)) penalty = 0;
    else if (10 * h >= 13 * w) penalty = 150 * h / w;
    else if (10 * w > 12 * h && several) penalty = 150 * w / h;
    if (gb && horizontal && c == 0xA2A1 && p->pLine != nullptr) {
      // A raised 、 is a stroke of a larger character.
      const pixeltools::_MYRECT& line = p->pLine->rect;
      // The larger y is the upper edge here. With a line top of 100 and a line height of 40 the
      // mark must start more than 10 below the top: at 92 it is charged, at 85 it is not.
      const int32_t lineTop = std::max(line.top, line.bottom), lineHeight = BoxHeight(line);
      const int32_t top = std::max(record->rect.top, record->rect.bottom);
      if (size > 2 * BoxHeight(record->rect) && !(lineTop - top > lineHeight / 4)) penalty += 5000;
    }
    // A poor match gets no bonus, so an address word cannot win by the list alone.
    if (d < 2000) {
      const uint16_t* words = gb ? kGbKeyWord : kBig5KeyWord;
      const int32_t count = gb ? 20 : 18;
      if (std::find(words, words + count, c) != words + count) penalty -= 700;
    }
  }
  return penalty;
}

// Reads one candidate box and stores the result in its record. The box is a copy, so the turn back
// to the coordinates of the stored image leaves the rectangle of the record in line coordinates.
void RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust) {
  pixeltools::_MYRECT box = record->rect;
  if (p->nRotated == 1 || p->nRotated == 3)
    deRotationRECT(static_cast<int16_t>(cjkcore::BitmapHeight(p->image.header)),
                   static_cast<int16_t>(cjkcore::BitmapWidth(p->image.header)), box, 1);
  SCrop crop;
  try {
    // A crop that cannot be made leaves the record as it was.
    if (RotateImage(p->image, box, static_cast<int16_t>(p->nOrient), &crop) < 0) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  const int32_t w = crop.width, h = crop.height;
  _CHARINFO shape{};
  // The shape bits set here choose the candidate lists in the classifier. A box of at most 9 by 9
  // is marked small whatever the line size says.
  shape.Determine_wCharType(static_cast<uint16_t>(w), static_cast<uint16_t>(h), static_cast<uint16_t>(std::max(size, 0)));
  if (w <= 9 && h <= 9) shape.wCharType = static_cast<uint16_t>(shape.wCharType | 0x400);
  CharInfo info{};
  info.wFlag = static_cast<uint16_t>(p->wCharSet & 0xFF);
  info.wSubset = p->bGB != 0 ? 32 : 16;
  info.wReserved = p->bSpare;
  info.wExtSet = p->bExtSet;
  info.wHanja = p->bExtSet2;
  info.wMergeTest = 0;
  info.wCharType = shape.wCharType;
  info.width = static_cast<int16_t>(w);
  info.height = static_cast<int16_t>(h);
  info.pImage = crop.pixels.data();
  // MyRecognition: the back-phrase row of the character before the block.
  const uint8_t* row = nullptr;
  if (previous >= 0x100) {
    // Phrase rows are numbered by ChinaCodeToSeq. The index must be checked against the number of
    // rows before it is used as an offset, since a code outside the hanzi range gives -1.
    const int32_t setNumber = p->bGB != 0 ? 2 : 1;
    const int32_t index = ChinaCodeToSeq(previous, setNumber);
    const int32_t last = p->bGB != 0 ? kGbPhraseRows - 1 : kBig5PhraseRows - 1;
    const uint8_t* rows = index >= 0 && index <= last ? GetForeBackWords(previous, 0, setNumber) : nullptr;
    if (rows != nullptr) row = rows + static_cast<size_t>(index) * kPhraseRowBytes;
  }
  // The classifier writes to a copy, so a failed call leaves the earlier reading in the record.
  _RECOGRESULT result = record->result;
  if (!Classify(p, record->rect, info, result, row)) return;
  if (result.wCount == 0) EmptyRejected(&result);
  record->result = result;
  // Without adjustment only the reading is stored and the cost of the record stays as it was.
  if (adjust == 0) return;
  if (result.wCount == 0) {
    record->lCost = 0xFFFF;
    return;
  }
  // Width and height are those of the turned crop, so the shape is judged as the character is
  // read. The sum can fall below zero: a distance of 500 with a bonus of 700 gives -200.
  record->lCost = result.wDistances[0] + ShapePenalty(p, record, w, h, size);
}

// Averages sizes that may come from two populations. The plain mean splits the values into a low
// and a high group, and the larger group then gives the first result. The return value is always
// 0; the answer is in first and second.
int32_t GetAvg(const int16_t* values, const uint16_t* shapes, int16_t count, float& first, float& second, int16_t mode) {
  first = second = 0;
  if (count <= 0 || values == nullptr) return 0;
  // Both limits are exclusive, so modes 0 and 1 count values from 11 to 99. Mode 2 widens the
  // range and masks nothing.
  int32_t smallLimit = 10, largeLimit = 100;
  uint16_t mask = 0;
  if (mode == 0) mask = 3;
  else if (mode == 1) mask = 0x70;
  else if (mode == 2) smallLimit = 0, largeLimit = 1000;
  const auto masked = [&](int32_t i) { return shapes != nullptr && (shapes[i] & mask) != 0; };
  double sum = 0, all = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    all += values[i];
    if (values[i] > smallLimit && values[i] < largeLimit && !masked(i)) sum += values[i], ++n;
  }
  // If no value qualifies, the mean of all values, masked and extreme ones included, stands in.
  const double e = n > 0 ? sum / n : all / count;
  const double cut = std::trunc(e);
  double lowSum = 0, highSum = 0;
  int32_t lowN = 0, highN = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (masked(i)) continue;
    if (values[i] > cut) {
      if (values[i] < largeLimit) highSum += values[i], ++highN;
    } else if (values[i] > smallLimit) {
      lowSum += values[i], ++lowN;
    }
  }
  const double a = lowN > 0 ? lowSum / lowN : 0;
  double b = highN > 0 ? highSum / highN : a;
  if (b == 0) b = a;
  // Groups within a factor of 1.5 count as one size. For 20, 22 and 28 the groups average 21 and
  // 28, so first is the mean 23.3. For 20, 22 and 40 they average 21 and 40, so first is 21 and
  // second 40. When the high group is larger, second stays 0.
  if (15 * a >= 10 * b) {
    first = static_cast<float>(e);
  } else if (lowN >= highN) {
    first = static_cast<float>(a);
    second = static_cast<float>(b);
  } else {
    first = static_cast<float>(b);
  }
  return 0;
}

// Sorts the accepted readings by kind and averages each kind into the size fields of the line. A
// kind with no reading leaves its fields alone, so earlier estimates survive.
void EstAvgSizeByRecogResult(ParamStruct* p) {
  const int32_t n = p->nBlock;
  std::vector<int16_t> numH, numW, hanH, hanW, mergedH, mergedW, tallH, tallW, shortH, shortW;
  const bool vertical = p->Vertical();
  const int32_t lineHalf = p->pLine != nullptr ? BoxHeight(p->pLine->rect) / 2 : 0;
  // The smaller of half the character size and half the line height is the least height counted: a
  // size of 30 and a line of 24 give 12. Without a line the limit drops to 0 at most.
  const int32_t least = static_cast<int32_t>(std::trunc(std::min<float>(p->fCharSize / 2, static_cast<float>(lineHalf))));
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int32_t index = p->pOut[i];
    const RECT_RECOG_RESULT& r = p->pRecog[index];
    const uint16_t c = r.result.wCodes[0];
    const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect);
    if (r.result.wCount == 0 || r.result.wDistances[0] >= 2000 || c == '1' || c == 'l' || c == 'I' || h < least) continue;
    // Boxes far from square are left out, with the looser limit along the direction that the line
    // orientation allows.
    if (vertical ? !(w < 3 * h && h < 2 * w) : !(h < 3 * w && w < 2 * h)) continue;
    const auto put = [&](std::vector<int16_t>& hs, std::vector<int16_t>& ws) {
      hs.push_back(static_cast<int16_t>(h));
      ws.push_back(static_cast<int16_t>(w));
    };
    // A zero counts as a digit only if it is at least 1.5 times as high as wide: 10 by 15 is
    // taken, 12 by 15 is not.
    if ((c >= '2' && c <= '9') || (c == '0' && 15 * w <= 10 * h)) put(numH, numW);
    else if (c >= 'A' && c <= 'Z' && kAttrUpperEngEH[c - 'A'] == 8) put(tallH, tallW);
    else if (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 8) put(tallH, tallW);
    else if (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 2) put(shortH, shortW);
    else if (c >= 0x100) {
      if (index < n) put(hanH, hanW);
      else put(mergedH, mergedW);
    }
  }
  // All shape words are zero, so the masks of modes 0 and 1 exclude nothing here. No group can
  // hold more than nOut values, which makes this length enough.
  const std::vector<uint16_t> cleared(static_cast<size_t>(std::max(p->nOut, int16_t{1})), 0);
  const auto avg = [&](const std::vector<int16_t>& v, int16_t mode, float* f, float* s) {
    GetAvg(v.data(), cleared.data(), static_cast<int16_t>(v.size()), *f, *s, mode);
  };
  float f = 0, s = 0;
  if (!numH.empty()) {
    avg(numH, 1, &f, &s);
    p->nNumHeight = static_cast<int16_t>(f);
    avg(numW, 0, &f, &s);
    p->nNumWidth = static_cast<int16_t>(f);
  }
  if (!hanH.empty()) {
    avg(hanH, 1, &f, &s);
    p->nKanjiHeight = static_cast<int16_t>(f);
    avg(hanW, 0, &f, &s);
    p->nKanjiWidth = static_cast<int16_t>(f);
  }
  if (!mergedH.empty()) {
    float mh = 0, mw = 0;
    avg(mergedH, 1, &mh, &s);
    avg(mergedW, 0, &mw, &s);
    const int32_t kw = p->nKanjiWidth, kh = p->nKanjiHeight;
    const int32_t t = 15 * kw < 500 ? 5 : 15 * kw / 100;
    // Joined blocks replace the single-block estimate when there is none, when single blocks are
    // narrow and joined ones relatively wider, or when joined ones are wider by less than t. For a
    // width of 30 t is 5, for 40 it is 6.
    if (hanH.empty() || (12 * kw < 10 * kh && mh * kw < kh * mw) || (kw < mw && mw < kw + t)) {
      p->nKanjiHeight = static_cast<int16_t>(mh);
      p->nKanjiWidth = static_cast<int16_t>(mw);
    }
  }
  if (!tallH.empty()) {
    avg(tallH, 1, &f, &s);
    p->nEngHeight = static_cast<int16_t>(f);
    avg(tallW, 0, &f, &s);
    p->nEngWidth = static_cast<int16_t>(f);
  } else if (!shortH.empty()) {
    float sh = 0, sw = 0;
    avg(shortH, 1, &sh, &s);
    avg(shortW, 0, &sw, &s);
    // Only x-height letters were read, so full height is estimated as 1.33 times theirs: 20
    // becomes 26. For upright letters in this orientation the width is enlarged instead.
    const bool upright = p->nOrient == 1 && p->nRotated == 0;
    p->nEngHeight = static_cast<int16_t>(upright ? sh : sh * 133 / 100);
    p->nEngWidth = static_cast<int16_t>(upright ? sw * 133 / 100 : sw);
  }
  // Letters lower than the digits of the same line are not believed, and the zeros mark the
  // estimate as absent.
  if (p->nEngHeight < p->nNumHeight) p->nEngHeight = p->nEngWidth = 0;
}

}  // namespace hanzirec
