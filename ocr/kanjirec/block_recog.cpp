// Block recognition of the Japanese line reader: cropping, turning and
// classifying a candidate record, its cost, the size estimates of the
// recognized line and the small tests of codes.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/line.h"

#include <algorithm>
#include <new>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kanjirec {

namespace {

// These codes are compared as they are stored, without J, so each literal has its two bytes in the
// opposite order to the tables below. InFirstSixteen searches them one by one, so their order is
// free.
constexpr uint16_t kVerChinaR[12] = {0xE882, 0x4383, 0x5E83, 0x6783, 0x6883, 0x7183,
                                     0x7E83, 0x8183, 0x8A83, 0x8C83, 0x868D, 0x6D96};
// Both split tables hold codes in the order that J gives and are read with std::binary_search.
// They must stay in ascending order, or a lookup can miss a code that is present.
constexpr uint16_t kSplitVR[5] = {0x81A7, 0x836A, 0x837E, 0x8E4F, 0x93F1};
constexpr uint16_t kSplitHR[18] = {0x82A2, 0x836E, 0x836F, 0x8370, 0x838A, 0x838B, 0x88F8, 0x89BB, 0x8B8C,
                                   0x8BA9, 0x8C50, 0x8F42, 0x8FAC, 0x9053, 0x90EC, 0x9240, 0x94AA, 0x966B};
// Letters of full height (8) and of x-height (2), 'A' to 'Z' and 'a' to 'z'.
constexpr uint8_t kAttrUpperEngEH[26] = {8, 8, 0, 8, 8, 8, 8, 8, 0, 8, 8, 0, 8, 8, 0, 8, 32, 8, 0, 8, 0, 0, 0, 0, 8, 0};
// EstAvgSizeByRecogResult tests for the values 8 and 2 alone; a letter with another value joins
// neither height group and leaves the estimates as they are.
constexpr uint8_t kAttrLowerEngEH[26] = {2, 8, 0, 8, 2, 8, 16, 8, 0, 32, 8, 0, 2, 2, 0, 8, 8, 2, 0, 4, 0, 0, 0, 0, 8, 0};

// The crop of a record's box, turned upright, as a byte image (1 ink, rows
// from the top); false when memory runs out.
struct SCrop {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Returns 1 with the byte image in out, or a negative status. The status of the rotation is passed
// on, and -1 stands for a pixel buffer that could not be allocated. The turned bitmap belongs to
// this function and is freed on both ways out after the rotation.
int32_t Crop(const ParamStruct* p, const pixeltools::_MYRECT& rect, SCrop* out) {
  pixeltools::_MYRECT box = rect;
  // The record's box is kept in turned coordinates when nRotated is 1, while RotateImage_OCRJP
  // reads p->image, so a local copy is mapped back first. The caller's box is never changed.
  if (p->nRotated == 1)
    cjkcore::deRotationRECT_OCRJP(static_cast<int16_t>(cjkcore::BitmapHeight(p->image.header)),
                                  static_cast<int16_t>(cjkcore::BitmapWidth(p->image.header)), box, 1);
  _BITMAPPTR turned{};
  const int32_t status = cjkcore::RotateImage_OCRJP(p->image, box, static_cast<int16_t>(p->nOrient), turned);
  if (status < 0) return status;
  out->width = cjkcore::BitmapWidth(turned.header);
  out->height = cjkcore::BitmapHeight(turned.header);
  try {
    out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  } catch (const std::bad_alloc&) {
    cjkcore::FreeBitmap(turned);
    return -1;
  }
  cjkcore::ByteImage(turned, out->pixels.data(), out->pixels.size());
  cjkcore::FreeBitmap(turned);
  return 1;
}

bool InFirstSixteen(const uint16_t* list, int32_t n, uint16_t code) { return std::find(list, list + n, code) != list + n; }

// A classifier set in p->classify takes the place of RecogChar and gets a null pointer instead of
// the phrase row, so the row has an effect on the built-in path only.
bool Classify(ParamStruct* p, const pixeltools::_MYRECT& rect, CharInfo& info, _RECOGRESULT& result,
              const uint8_t* row) {
  if (p->classify) return p->classify(rect, info, result, nullptr);
  return RecogChar(&info, &result, row) == 0;
}

}  // namespace

// RecogSpecifyCharSet walks this list up to the closing 0, so the 0 has to stay last. IsChiNum
// searches the 15 codes before it; a new code means changing that count too.
const uint16_t kChiPhoneSet[16] = {0xEA88, 0xF193, 0x4F8E, 0x6C8E, 0xDC8C, 0x5A98, 0xB58E, 0xAA94,
                                   0xE38B, '0',    'o',    'O',    0x6A83, 0x6E83, 0x5A81, 0};

// Both edges belong to the box and top is normally the larger value: top 20 and bottom 11 give
// max(9, -8) + 1 = 10 rows.
int32_t BoxHeight(const pixeltools::_MYRECT& r) { return std::max(r.top - r.bottom, r.bottom - r.top + 1) + 1; }
int32_t BoxWidth(const pixeltools::_MYRECT& r) { return r.right - r.left + 1; }

// Sorts a code into a numeric class: 256 for two-byte codes, 512 for other single-byte ones and
// 1024 for digits. The value one higher marks the members set apart within each class, for example
// 1025 for '0' and '1'. Digits must be tested before the switch, whose default would make them
// 512.
int32_t GetType(uint16_t code) {
  if (code == 0) return 0;
  if (code >= 0x100) return code == 0x868D || code == 0xD494 ? 257 : 256;
  if (code >= '2' && code <= '9') return 1024;
  if (code == '0' || code == '1') return 1025;
  switch (code) {
    case 'i': case 'l': case 'o': case 'O': case 'Q': case '(': case ')': return 513;
    default: return 512;
  }
}

bool IsThinCode(uint16_t c) { return c == ',' || c == '1' || c == 'l' || c == 'I' || c == '-' || c == 0xEA88 || c == 0x5B81; }
bool IsChiNum(uint16_t code) { return code != 0 && InFirstSixteen(kChiPhoneSet, 15, code); }
bool IsEngNum(uint16_t c) { return (c >= '0' && c <= '9') || c == 'o' || c == 'O' || c == 0x5A81 || c == 'l' || c == 'I'; }
bool isSquareCode(uint16_t code) { return !IsThinCode(code); }
bool InVerChinaR(uint16_t code) { return InFirstSixteen(kVerChinaR, 12, code); }
// Differs from InVerChinaR by three codes: 0x8C83 is taken out, 0x7581 and 0x7681 are added.
// BlockCost spares the same two added codes from its penalty for narrow boxes, but keeps 0x8C83
// spared as well.
bool isVerJap(uint16_t code) {
  return (code != 0x8C83 && InVerChinaR(code)) || code == 0x7581 || code == 0x7681;
}
// Takes the stored code and converts it with J itself, whereas IsSplitChar expects a code that has
// already been converted.
bool IsJapRTPCode(uint16_t code) {
  const uint16_t s = J(code);
  return (s >= 0x82A9 && s <= 0x82C7) || (s >= 0x82CD && s <= 0x82DB) || (s >= 0x834A && s <= 0x8368) ||
         (s >= 0x836E && s <= 0x837C) || s == 0x8394;
}
bool IsSplitChar(uint16_t sjis, int32_t vertical) {
  if (vertical != 0) return std::binary_search(std::begin(kSplitVR), std::end(kSplitVR), sjis);
  return std::binary_search(std::begin(kSplitHR), std::end(kSplitHR), sjis);
}
bool IsExcludCode(uint16_t) { return false; }
bool isSymbol(uint16_t c) {
  return c != 0 && c < 0x100 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

cjkcore::SPathLine ParamStruct::PathLine() const {
  cjkcore::SPathLine line;
  line.n = nBlock;
  line.sizes = pBlkSize;
  line.gaps = pBlkGap;
  line.shapes = pBlkShape;
  line.records = pRecog;
  line.states = pState;
  line.orientation = nOrient;
  // The mark comes from the parent of the line; without a line or without a parent it is 0, so
  // neither pointer is followed unchecked.
  line.groupMark = pLine != nullptr && pLine->parent != nullptr ? pLine->parent->dwCustom : 0;
  return line;
}

// Recognizes with no previous character, hence no phrase row, and with adjust set to 1, so that
// the return value is the record's cost and not just a status.
int32_t CJapanesePath::RecogRecord(int32_t index, int32_t size) {
  return RecogBlock(p_, &p_->pRecog[index], size, 0, 1);
}
int32_t CJapanesePath::CodeType(uint16_t code) const { return GetType(code); }

namespace {
int32_t RecogBlockOnce(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust);
}  // namespace

int32_t RecogBlock(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust) {
  // Out of memory in the crop or the classifier: the crop's failure, the
  // record as it was.
  const RECT_RECOG_RESULT before = *record;
  // PreCluster allocates a working vector and lets bad_alloc pass through RecogChar. This catch
  // turns it into -1 and puts back the copy, so a half-written result never stays in the record.
  try {
    return RecogBlockOnce(p, record, size, previous, adjust);
  } catch (const std::bad_alloc&) {
    *record = before;
    return -1;
  }
}

namespace {
int32_t RecogBlockOnce(ParamStruct* p, RECT_RECOG_RESULT* record, int32_t size, uint16_t previous, int32_t adjust) {
  SCrop crop;
  // A failed crop returns before the record is touched, so its earlier result and cost stay valid.
  if (const int32_t status = Crop(p, record->rect, &crop); status < 0) return status;
  const int32_t w = crop.width, h = crop.height;
  _CHARINFO shape{};
  // A negative size is raised to 0 first; cast straight to uint16_t, a size of -1 would become
  // 65535.
  shape.Determine_wCharType(static_cast<uint16_t>(w), static_cast<uint16_t>(h), static_cast<uint16_t>(std::max(size, 0)));
  CharInfo info{};
  info.wFlag = static_cast<uint16_t>(p->wCharSet & 0xFF);
  info.wExtSet = p->bExtSet;
  info.wHanja = p->bExtSet2;
  info.wCharType = shape.wCharType;
  info.width = static_cast<int16_t>(w);
  info.height = static_cast<int16_t>(h);
  // The character record only borrows the pixels, so crop has to outlive the call of Classify.
  info.pImage = crop.pixels.data();
  // MyRecognition: the phrase row of the character before the block, for a
  // box of ordinary shape.
  const uint8_t* row = nullptr;
  // Boxes with one of the shape bits 0x0F00 get their candidates from fixed lists in PreCluster,
  // so the phrase row is looked up for the others alone. A previous code without a row leaves the
  // pointer null, and then no class is favoured.
  if (previous != 0 && (info.wCharType & 0x0F00) == 0) {
    const int32_t index = PhraseRowOfCode(previous);
    const uint8_t* rows = index >= 0 && index < kPhraseRows ? PhraseRows() : nullptr;
    if (rows != nullptr) row = rows + static_cast<size_t>(index) * kPhraseRowBytes;
  }
  Classify(p, record->rect, info, record->result, row);
  // With adjust at 0 the caller wants the candidates only: lCost keeps its old value and 0 is
  // returned, which is not a cost.
  if (adjust == 0) return 0;
  return BlockCost(p, record, w, h, size);
}
}  // namespace

// Turns the first candidate's distance into the cost that the path search compares. Shapes that do
// not suit the code add a penalty, and whatever lies above 2000 counts twice. The cost is stored
// in lCost and returned; the candidate order may change on the way.
int32_t BlockCost(const ParamStruct* p, RECT_RECOG_RESULT* record, int32_t w, int32_t h, int32_t size) {
  _RECOGRESULT& r = record->result;
  if (r.wCount == 0) {
    // This is what the formula at the end gives for a distance of 65535 without penalty: 2 * 65535
    // - 2000 = 129070. An empty result is thus as dear as the worst possible distance.
    record->lCost = 2 * 0xFFFF - 2000;
    return record->lCost;
  }
  // A thin first code in a square box gives way to the first square one.
  if (size > 20 && 4 * h > 3 * size && 10 * h < 12 * w && IsThinCode(r.wCodes[0]))
    for (int32_t i = 1; i < r.wCount; ++i)
      if (!IsThinCode(r.wCodes[i]) && r.wCodes[i] != '>') {
        // InsertCand shifts the distances but leaves the one at place 0, so the promoted code
        // takes over the best distance. With distances 100, 200, 300 and the third code promoted,
        // the list reads 100, 100, 200.
        InsertCand(&r, r.wCodes[i], 0);
        break;
      }
  const uint16_t c = r.wCodes[0];
  const int32_t d = r.wDistances[0];
  int32_t penalty = 0;
  const int32_t lineBottom = p->pLine != nullptr ? p->pLine->rect.bottom : 0;
  const int32_t lineHeight = p->pLine != nullptr ? BoxHeight(p->pLine->rect) : 0;
  // Coordinates grow upwards, so this is how far the box's lower edge stands above that of the
  // line.
  const int32_t raised = record->rect.bottom - lineBottom;
  if (c >= 0x100) {
    // A two-byte code in a box narrower than seven tenths of its height is penalised by its
    // slimness: width 10 and height 20 give 150 * 20 / 10 = 300. The codes named in the test are
    // narrow by nature and exempt. max keeps a zero width from dividing.
    if (!InVerChinaR(c) && c != 0x7581 && c != 0x7681 && 10 * w < 7 * h) penalty = 150 * h / std::max(w, 1);
  } else if (c == '+') {
    penalty = 150;
  } else if (c == '-') {
    // A dash whose lower edge lies two thirds of the line height up, such as 20 in a line of 30,
    // is pushed past 2000. Distance 500 gets 1500 + 100, which makes 2100 and, after the doubling
    // below, a cost of 2200.
    if (p->nOrient == 0 && 3 * raised >= 2 * lineHeight) penalty = std::abs(2000 - d) + 100;
  } else if (c == '.') {
    if (p->nOrient == 0 && 3 * raised >= 2 * lineHeight && h <= w + 2) penalty = std::abs(2000 - d) + 100;
  }
  const int32_t cost = d + penalty;
  record->lCost = cost > 2000 ? 2 * cost - 2000 : cost;
  return record->lCost;
}

// Classifies the record against the given zero-terminated codes only and overwrites its result.
// lCost is left alone, and when the crop fails the whole record stays as it was.
void RecogSpecWord(ParamStruct* p, RECT_RECOG_RESULT* record, const uint16_t* codes) {
  SCrop crop;
  if (Crop(p, record->rect, &crop) < 0) return;
  _CHARINFO shape{};
  shape.Determine_wCharType(static_cast<uint16_t>(crop.width), static_cast<uint16_t>(crop.height),
                            static_cast<uint16_t>(std::max(0.0f, std::trunc(p->fCharSize))));
  CharInfo info{};
  // 0xD0 sets the bits 0x10, 0x40 and 0x80, which ReadDataBase reads as two-byte codes, letters
  // and digits all allowed. bCjkOnly stays false, since it needs 0x20 as well.
  info.wFlag = 0xD0;
  info.wCharType = shape.wCharType;
  info.width = static_cast<int16_t>(crop.width);
  info.height = static_cast<int16_t>(crop.height);
  info.pImage = crop.pixels.data();
  if (p->classify) p->classify(record->rect, info, record->result, codes);
  else RecogSpecifyCharSet(&info, &record->result, codes);
}

// Measures the boxes on the chosen path and derives the typical sizes of digits, kana, kanji and
// letters. A group without samples keeps the size already stored in p, which the later comparisons
// then use. The order matters: kanji sizes are compared with kana sizes, and letter heights with
// digit heights.
void EstAvgSizeByRecogResult(ParamStruct* p) {
  const int32_t n = p->nBlock;
  std::vector<int16_t> numH, numW, kanaH, kanaW, kanjiH, kanjiW, mergedH, mergedW, tallH, tallW, shortH, shortW;
  const bool vertical = p->nRotated == 0 && (p->nOrient == 1 || p->nOrient == 3);
  const int32_t least = static_cast<int32_t>(std::trunc((p->fCharSize + 1) / 2));
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int32_t index = p->pOut[i];
    const RECT_RECOG_RESULT& r = p->pRecog[index];
    const uint16_t c = r.result.wCodes[0];
    const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect);
    // Uncertain results, slim codes and boxes below half the character size would distort the
    // averages. With fCharSize 41, least is 21 and a box 20 high is left out.
    if (r.result.wCount == 0 || r.result.wDistances[0] >= 2000 || c == '1' || c == 'l' || c == 'I' || h < least) continue;
    // Extreme shapes are dropped: in horizontal text a height of three widths or a width of two
    // heights is too much, and in vertical text the two limits change places.
    if (vertical ? !(w < 3 * h && h < 2 * w) : !(h < 3 * w && w < 2 * h)) continue;
    const auto put = [&](std::vector<int16_t>& hs, std::vector<int16_t>& ws) {
      hs.push_back(static_cast<int16_t>(h));
      ws.push_back(static_cast<int16_t>(w));
    };
    // A '0' counts as a digit only when its width is at most two thirds of its height, since a
    // rounder one may be a letter: at height 30 the limit is 20.
    if ((c >= '2' && c <= '9') || (c == '0' && 15 * w <= 10 * h)) put(numH, numW);
    else if (c >= 'A' && c <= 'Z' && kAttrUpperEngEH[c - 'A'] == 8) put(tallH, tallW);
    else if (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 8) put(tallH, tallW);
    else if (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 2) put(shortH, shortW);
    else if (c >= 0x100 && J(c) < 0x889F && c != 0x8D83) put(kanaH, kanaW);
    else if (c >= 0x100 && J(c) >= 0x889F) {
      // An index below n is a single block; a higher one stands for several blocks joined. Joined
      // kanji are averaged apart, because a wrong join would inflate the size.
      if (index < n) put(kanjiH, kanjiW);
      else put(mergedH, mergedW);
    }
  }
  float f = 0, s = 0;
  if (!numH.empty()) {
    cjkcore::GetAvg(numH.data(), static_cast<int32_t>(numH.size()), f, s, 0);
    p->nNumHeight = static_cast<int16_t>(f);
    cjkcore::GetAvg(numW.data(), static_cast<int32_t>(numW.size()), f, s, 0);
    p->nNumWidth = static_cast<int16_t>(f);
  }
  if (!kanaH.empty()) {
    cjkcore::GetAvg(kanaH.data(), static_cast<int32_t>(kanaH.size()), f, s, 0);
    p->nKanaHeight = static_cast<int16_t>(f);
    cjkcore::GetAvg(kanaW.data(), static_cast<int32_t>(kanaW.size()), f, s, 0);
    p->nKanaWidth = static_cast<int16_t>(f);
  }
  if (!kanjiH.empty()) {
    float hf = 0, hs = 0, wf = 0, ws = 0;
    cjkcore::GetAvg(kanjiH.data(), static_cast<int32_t>(kanjiH.size()), hf, hs, 1);
    cjkcore::GetAvg(kanjiW.data(), static_cast<int32_t>(kanjiW.size()), wf, ws, 0);
    p->nKanjiHeight = static_cast<int16_t>(hf);
    p->nKanjiWidth = static_cast<int16_t>(wf);
    if (ws > 0) {
      if (hs <= 0) {
        // With no second height, the second width wins if it lies nearer to the height: height 40,
        // widths 20 and 38 give distances of 20 and 2, so 38 is taken.
        if (std::abs(static_cast<int32_t>(ws - hf)) < std::abs(static_cast<int32_t>(wf - hf)))
          p->nKanjiWidth = static_cast<int16_t>(ws);
      } else if (std::max(hs, ws) * 10 < std::min(hs, ws) * 12) {
        p->nKanjiHeight = static_cast<int16_t>(hs);
        p->nKanjiWidth = static_cast<int16_t>(ws);
      }
    }
  }
  if (!mergedH.empty()) {
    float mh = 0, mw = 0;
    cjkcore::GetAvg(mergedH.data(), static_cast<int32_t>(mergedH.size()), mh, s, 1);
    cjkcore::GetAvg(mergedW.data(), static_cast<int32_t>(mergedW.size()), mw, s, 0);
    const int32_t kw = p->nKanjiWidth, kh = p->nKanjiHeight;
    // The tolerance is 15 percent of the kanji width but at least 5: width 30 gives 5, width 40
    // gives 6.
    const int32_t t = 15 * kw < 500 ? 5 : 15 * kw / 100;
    // Joined kanji count when there are no single ones, when the single ones are slim and the
    // joined ones squarer, or when the joined ones are wider by less than t. Even then they can
    // only raise the size.
    if (kanjiH.empty() || (12 * kw < 10 * kh && mh * kw < kh * mw) || (kw < mw && mw < kw + t)) {
      p->nKanjiHeight = static_cast<int16_t>(std::max<float>(kh, mh));
      p->nKanjiWidth = static_cast<int16_t>(std::max<float>(kw, mw));
    }
  }
  p->nKanjiWidth = std::max(p->nKanjiWidth, p->nKanaWidth);
  p->nKanjiHeight = std::max(p->nKanjiHeight, p->nKanaHeight);
  if (!tallH.empty()) {
    cjkcore::GetAvg(tallH.data(), static_cast<int32_t>(tallH.size()), f, s, 0);
    p->nEngHeight = static_cast<int16_t>(f);
    cjkcore::GetAvg(tallW.data(), static_cast<int32_t>(tallW.size()), f, s, 0);
    p->nEngWidth = static_cast<int16_t>(f);
  } else if (!shortH.empty()) {
    float sh = 0, sw = 0;
    cjkcore::GetAvg(shortH.data(), static_cast<int32_t>(shortH.size()), sh, s, 0);
    cjkcore::GetAvg(shortW.data(), static_cast<int32_t>(shortW.size()), sw, s, 0);
    // With small letters alone, the side across the reading direction is enlarged by a third to
    // stand for a full letter: in horizontal text an average height of 21 becomes 27.
    p->nEngHeight = static_cast<int16_t>(vertical ? sh : sh * 133 / 100);
    p->nEngWidth = static_cast<int16_t>(vertical ? sw * 133 / 100 : sw);
  }
  if (p->nEngHeight < p->nNumHeight) p->nEngHeight = p->nEngWidth = 0;
}

// Tries a tall, slim box again with the numeral set and puts the winner in front if it is nearer
// than the present first candidate. The trial runs on a copy, so a worse outcome leaves the record
// unchanged. A box of 16 by 40 qualifies, as 40 lies between 32 and 48.
void RecogFlatChiNum(ParamStruct* p, RECT_RECOG_RESULT* record) {
  const int32_t w = BoxWidth(record->rect), h = BoxHeight(record->rect);
  if (!(2 * h > p->fCharSize && h >= 2 * w && h < 3 * w)) return;
  RECT_RECOG_RESULT copy = *record;
  RecogSpecWord(p, &copy, kChiPhoneSet);
  if (copy.result.wCount == 0 || (record->result.wCount > 0 && copy.result.wDistances[0] >= record->result.wDistances[0]))
    return;
  const uint16_t old = record->result.wDistances[0];
  InsertCand(&record->result, copy.result.wCodes[0], 0);
  // InsertCand moves codes without knowing the new distance, so both are written here: the former
  // best goes to second place and the new one to the first.
  record->result.wDistances[1] = old;
  record->result.wDistances[0] = copy.result.wDistances[0];
}

// Decides whether a record can stand as a whole character of the given width. An index below n is
// one block, while index / n counts the further blocks joined to it. An empty result has code 0,
// passes none of the single-byte tests and is refused.
bool IsLegalChar(const RECT_RECOG_RESULT* records, int16_t index, int16_t width, int16_t n, int32_t numerals) {
  const RECT_RECOG_RESULT& r = records[index];
  const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect);
  const uint16_t c = r.result.wCount > 0 ? r.result.wCodes[0] : 0;
  if (c < 0x100) {
    if (c >= '0' && c <= '9') return c != '1';
    if (c == 'l' || c == 'I' || c == 'i' || c == 'j' || c == 'J') return false;
    if (c == 'm') return 10 * h <= 12 * w;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return c == '(' || c == ')';
  }
  if ((J(c) <= 0x8394 || c == 0x6D96) && r.result.wDistances[0] < 2000) return true;
  // Up to 3 pixels off the expected width is accepted. A box wider than that passes only as a
  // single block, because a join could simply have taken in too much.
  if (std::abs(width - w) <= 3 || (w > width && index < n)) return true;
  if (numerals != 0 && IsChiNum(c) && w <= width + 3) return true;
  if (c == 0xAA94 || c == 0x6E83) return true;
  // This code is accepted as a join of two blocks when the left part is at least 5 taller and the
  // right part ends at least 3 higher. With n 10, index 13 means blocks 3 and 4.
  if (c == 0xA282 && index / n == 1) {
    const pixeltools::_MYRECT& a = records[index % n].rect;
    const pixeltools::_MYRECT& b = records[index % n + 1].rect;
    return BoxHeight(a) >= BoxHeight(b) + 5 && b.bottom >= a.bottom + 3;
  }
  return false;
}

pixeltools::_MYRECT GetRect(const ParamStruct* p, int16_t first, int16_t last) {
  const int32_t n = p->nBlock, len = last - first + 1;
  // Row len - 1 of the table holds the joins of len blocks, so with n 10 blocks 2 to 4 are at 22.
  // A state below 2 means the stored box is not used, and the union is built instead.
  if (len >= 1 && len <= 6 && p->pState[(len - 1) * n + first] >= 2) return p->pRecog[(len - 1) * n + first].rect;
  // The left edge comes from the first block and the right edge from the last, so the blocks have
  // to be in reading order; only top and bottom are searched.
  pixeltools::_MYRECT box = p->pRecog[first].rect;
  for (int16_t i = first + 1; i <= last; ++i) {
    box.top = std::max(box.top, p->pRecog[i].rect.top);
    box.bottom = std::min(box.bottom, p->pRecog[i].rect.bottom);
  }
  box.right = p->pRecog[last].rect.right;
  return box;
}

// Copies a box as one byte per pixel, upper row first, which is the layout that SearchBestPath
// expects for its image. An empty box or a failed allocation gives an empty vector.
std::vector<uint8_t> GetRectImg(const ParamStruct* p, const pixeltools::_MYRECT& box) {
  std::vector<uint8_t> out;
  const int32_t w = BoxWidth(box), h = box.top - box.bottom + 1;
  if (w <= 0 || h <= 0) return out;
  try {
    out.assign(static_cast<size_t>(w) * h, 0);
  } catch (const std::bad_alloc&) {
    return out;
  }
  for (int32_t row = 0; row < h; ++row)
    for (int32_t x = 0; x < w; ++x)
      out[static_cast<size_t>(row) * w + x] = cjkcore::InkAt(p->image, box.left + x, box.top - row) ? 1 : 0;
  return out;
}

// Recognizes every run of up to six neighbouring pieces and lets PathTable choose the runs. The
// caller supplies ascending cuts, 6 * m entries in pieces and room for m in path. Returns the
// number of runs written, or -1.
int32_t SearchBestPath(ParamStruct* p, const pixeltools::_MYRECT& box, const uint8_t* image, RECT_RECOG_RESULT* pieces,
                       const int16_t* cuts, int16_t cutCount, int16_t* path) {
  const int32_t m = cutCount + 1, w = BoxWidth(box), h = box.top - box.bottom + 1;
  if (m <= 0 || w <= 0 || h <= 0) return -1;
  // Piece j: from one column past the cut before it to its own cut, trimmed
  // to the rows that hold ink.
  const auto pieceBox = [&](int32_t j) {
    pixeltools::_MYRECT r = box;
    // A cut column belongs to the piece on its left: cuts 10 and 20 in a box from 0 to 30 give 0
    // to 10, 11 to 20 and 21 to 30.
    r.left = static_cast<int16_t>(j == 0 ? box.left : cuts[j - 1] + 1);
    r.right = static_cast<int16_t>(j == m - 1 ? box.right : cuts[j]);
    return r;
  };
  const auto trim = [&](pixeltools::_MYRECT r) {
    int32_t top = -1, bottom = -1;
    for (int32_t row = 0; row < h; ++row)
      for (int32_t x = std::max<int32_t>(r.left, box.left); x <= std::min<int32_t>(r.right, box.right); ++x)
        if (image[static_cast<size_t>(row) * w + (x - box.left)] != 0) {
          if (top < 0) top = row;
          bottom = row;
        }
    // A piece without ink keeps the full height of the box, as there are no rows to trim to.
    if (top >= 0) {
      r.top = static_cast<int16_t>(box.top - top);
      r.bottom = static_cast<int16_t>(box.top - bottom);
    }
    return r;
  };
  const int32_t size = p->nKanjiWidth, maxW = (3 * size) / 2;
  for (int32_t j = 0; j < m; ++j) {
    bool stopped = false;
    for (int32_t k = 0; k < 6; ++k) {
      RECT_RECOG_RESULT& piece = pieces[k * m + j];
      // Set before anything can fail, so a run that is too wide, passes the last piece or cannot
      // be cropped keeps this high cost and stays unattractive to the path.
      piece.lCost = 30000;
      if (stopped || j + k >= m) continue;
      pixeltools::_MYRECT r = pieceBox(j);
      r.right = pieceBox(j + k).right;
      // Adding pieces only widens a run, so once one start reaches one and a half kanji widths,
      // its longer runs are skipped too. For a kanji width of 30 the limit is 45.
      if (BoxWidth(r) >= maxW) {
        stopped = true;
        continue;
      }
      piece.rect = trim(r);
      RecogBlock(p, &piece, size, 0, 1);
    }
  }
  const auto cost = [&](int32_t j, int32_t len) -> int64_t { return pieces[(len - 1) * m + j].lCost; };
  std::vector<cjkcore::SRun> runs;
  // A run's cost is multiplied by its length to be comparable with the sum over single pieces:
  // three pieces joined at 500 count 1500, against 1700 for singles at 400, 600 and 700.
  if (cjkcore::PathTable(m, [&](int32_t c) { return cost(c, 1); }, [&](int32_t c) { return cost(c, 1); },
                         [&](int32_t c, int32_t len) { return len * cost(c, len); }, &runs) < 0)
    return -1;
  int32_t written = 0;
  // Each entry is an index into pieces: with m 8, a run of two pieces starting at 3 becomes 11.
  for (const cjkcore::SRun& r : runs) path[written++] = static_cast<int16_t>((r.length - 1) * m + r.start);
  return written;
}

}  // namespace kanjirec
