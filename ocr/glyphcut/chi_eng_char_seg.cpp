// The mixed CJK line segmenter: lines through the set's CJK line recognizer,
// orientation choice, the "vv"/"rn" correction and the gap split.

#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace glyphcut {

namespace {

// Reads each line of CJK text through the recognizer library of its character set, settles the
// direction in which the line reads, and cuts off parts that stand far away. Control runs from
// CharSegmentation to TestSegment, which first reads all lines in mergeCharacter_4_Lum and then
// splits them in SplitByGap_4_Lum. MixCharSeg may read a line twice, once on a copy, and keeps the
// cheaper result by the average from CalAvgCost. The last two line orientations are remembered
// between lines to save second readings. The orientation of the whole image must be stored before
// the split, because it decides the order of the parts.
constexpr int32_t kCheapLine = 2000;  // a line cost on the CJK recognizers' distance scale
constexpr int32_t kFarFromEnd = 300;  // a gap this far from both ends does not split
// Doubles as the last slot of the five orientation counters in mergeCharacter_4_Lum, so the value
// must stay 4.
constexpr uint8_t kNoOrientation = 4;

// The best codes a CJK reading does not count in a line's cost, per set.
constexpr SWrittenCodes kChineseUnreliableWritten[] = {
    {'#', '#'}, {'(', ')'}, {'*', '*'}, {'+', '+'}, {',', ','}, {'.', '.'}, {'0', '0'}, {'O', 'O'},
    {0x60, 0x60}, {'o', 'o'}, {0xA440, 0xA440}, {0xA447, 0xA447}, {0xA454, 0xA454}, {0xA65E, 0xA65E},
    {0xA15F, 0xA15F}, {0xA160, 0xA160}, {0xA466, 0xA466}, {0xA169, 0xA17C}, {0x51A4, 0x51A4}, {0xA1B3, 0xA1B3}};
constexpr SWrittenCodes kJapaneseUnreliableWritten[] = {
    {'#', '#'}, {0x27, 0x2E}, {'0', '1'}, {'I', 'I'}, {'O', 'O'}, {'_', '_'}, {0x60, 0x60}, {'l', 'l'},
    {'o', 'o'}, {'|', '|'}, {0x8142, 0x8142}, {0x8175, 0x8175}, {0x815B, 0x815B}, {0x8E4F, 0x8E4F},
    {0x815A, 0x815A}, {0x8162, 0x8162}, {0x836A, 0x836A}, {0x8F5C, 0x8F5C}, {0x88EA, 0x88EA}, {0x81DC, 0x81DD},
    {0x8176, 0x8176}, {0x93F1, 0x93F1}, {0x8CFB, 0x8CFB}, {0x89F1, 0x89F1}, {0x8141, 0x8141}};
constexpr SWrittenCodes kKoreanUnreliableWritten[] = {
    {'#', '#'}, {0x27, 0x2E}, {'0', '1'}, {'I', 'I'}, {'O', 'O'}, {'_', '_'}, {0x60, 0x60}, {'l', 'l'},
    {'o', 'o'}, {'|', '|'}, {0xDFB2, 0xDFB2}, {0xA1A2, 0xA1A3}, {0xCFA2, 0xCFA2}, {0xECA3, 0xECA3},
    {0xE4A8, 0xE4A8}, {0xA1DB, 0xA1DB}, {0xA1D2, 0xA1D3}, {0xFCDE, 0xFCDE}, {0xECE9, 0xECE9}};
constexpr auto kChineseUnreliable = HeldCodes<CodeCount(kChineseUnreliableWritten)>(kChineseUnreliableWritten);
constexpr auto kJapaneseUnreliable = HeldCodes<CodeCount(kJapaneseUnreliableWritten)>(kJapaneseUnreliableWritten);
constexpr auto kKoreanUnreliable = HeldCodes<CodeCount(kKoreanUnreliableWritten)>(kKoreanUnreliableWritten);
// Ranges count with both ends: 0xA169 to 0xA17C alone gives 20 codes, the other entries the
// remaining 20.
static_assert(CodeCount(kChineseUnreliableWritten) == 40);
// Guards the byte swap: written 0xA440 is held as 0x40A4, and 0xA17C, the end of a range, as
// 0x7CA1. Candidates are compared in held form, so a set left in written form would match no
// two-byte code.
static_assert(kChineseUnreliable.Has(0x40A4) && kChineseUnreliable.Has(0x7CA1) && !kChineseUnreliable.Has(0xA440));

// Expects the character set with its low byte cleared, as in 0x0200; a full value such as 0x02D0
// would fall into the default.
bool Unreliable(uint16_t charSetHigh, uint16_t code) {
  switch (charSetHigh) {
    case 0x0200:
    case 0x0300: return kChineseUnreliable.Has(code);
    case 0x0400: return kJapaneseUnreliable.Has(code);
    case 0x0500: return kKoreanUnreliable.Has(code);
    default: return true;  // no CJK reading: every line costs -1
  }
}

// The reading orientations a layout code gives under the pen model: a fixed
// one, or (direction not fixed) a horizontal and a vertical one to try.
struct SLayoutOrientation {
  int32_t layout;
  uint8_t penOne[2];    // PenVersion 1: {fixed or horizontal, vertical or none}
  uint8_t penOther[2];  // any other pen model
};
constexpr SLayoutOrientation kLayoutOrientations[] = {
    {17, {1, kNoOrientation}, {3, kNoOrientation}},
    {33, {3, kNoOrientation}, {1, kNoOrientation}},
    {34, {2, kNoOrientation}, {0, kNoOrientation}},
    {19, {0, 1}, {0, 3}},
    {35, {2, 3}, {0, 1}},
};

// {horizontal or fixed, vertical or kNoOrientation} for a layout code.
std::pair<uint8_t, uint8_t> OrientationsOf(int32_t layout) {
  // Layouts without a row, such as 18, read horizontally at 0 with no alternative. Layout 19 gives
  // {0, 1} for pen model 1 and {0, 3} for any other.
  for (const SLayoutOrientation& row : kLayoutOrientations)
    if (row.layout == layout) {
      const uint8_t* o = PenVersion() == 1 ? row.penOne : row.penOther;
      return {o[0], o[1]};
    }
  return {0, kNoOrientation};
}

bool HasCode(const _BNODE* c, uint16_t code) {
  // Only the five best candidates count, so a letter ranked sixth does not trigger a join in
  // PostProcessForRes.
  const int n = std::min<int>(c->wCandNum, 5);
  for (int i = 0; i < n; ++i)
    if (c->wCandCode[i] == code) return true;
  return false;
}

// Removes what a line recognizer left under line against its contract:
// nodes that are not characters or spaces, with more than 10 candidates,
// with children, or with a box outside the image.
void CheckRecognizedLine(_BLIST& blocks, _BNODE* line, int32_t width, int32_t height) {
  for (_BNODE* c = line->child; c;) {
    // Taken before the node can go back to the list, after which its links must not be followed.
    _BNODE* next = c->next;
    const _MYRECT& r = c->rect;
    const bool kind = c->type == pixeltools::BLOCK_CHARACTER || c->type == pixeltools::BLOCK_SPACE;
    // Edges are inclusive and y grows upward: bottom may equal top but not exceed it, and right
    // may be at most width - 1.
    const bool inside = r.left >= 0 && r.bottom >= 0 && r.left <= r.right && r.bottom <= r.top &&
                        r.right < width && r.top < height;
    if (!kind || c->wCandNum > pixeltools::kMaxCandidates || c->child || !inside) {
      Refuse("the CJK line recognizer left a node of kind %d, %u candidates, box %d,%d,%d,%d: removed",
             static_cast<int>(c->type), c->wCandNum, r.left, r.top, r.right, r.bottom);
      c->child = nullptr;
      blocks.ReturnCharacter(c);
    }
    c = next;
  }
}

// The larger top and the smaller bottom win because y grows upward; the extra field comes from the
// first box. Joining 15..24 with 24..33 gives 15..33.
_MYRECT Union(const _MYRECT& a, const _MYRECT& b) {
  return {std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
          std::min(a.bottom, b.bottom), a.wRectExtra};
}

}  // namespace

CChiEngCharSeg::CChiEngCharSeg(SLineBitmap* bitmap) : CCharSegBase(bitmap) {}

// Reports 1 even when TestSegment finds nothing to do; orientation then keeps the value the caller
// passed in.
int32_t CChiEngCharSeg::CharSegmentation(_BLIST& blocks, uint8_t& orientation) {
  TestSegment(blocks, orientation);
  return 1;
}

int32_t CChiEngCharSeg::TestSegment(_BLIST& blocks, uint8_t& orientation) {
  // The list is tested again after the merge because that step gives back childless lines and the
  // groups they leave empty.
  if (blocks.IsEmpty()) return -2;
  mergeCharacter_4_Lum(blocks, orientation);
  if (blocks.IsEmpty()) return -2;
  readingOrientation = orientation;
  SplitByGap_4_Lum(blocks);
  return 0;
}

// Reads each line not marked 64 and lets the lines vote on the image's orientation. Without a line
// read, orientation is left untouched.
int32_t CChiEngCharSeg::mergeCharacter_4_Lum(_BLIST& blocks, uint8_t& orientation) {
  int32_t counts[5] = {};
  bool any = false;
  for (_BNODE* group = blocks.GetHead(); group;) {
    _BNODE* nextGroup = group->next;
    for (_BNODE* line = group->child; line;) {
      // Fetched before MixCharSeg, which may give this line back and put its copy in its place.
      // The copy is inserted before this successor, so it is not read a second time.
      _BNODE* next = line->next;
      if (line->wAttr == 64) {
        line = next;
        continue;
      }
      if (!line->child) {
        blocks.ReturnLine(line);
        line = next;
        continue;
      }
      blocks.SortCharacter(line, true);
      uint8_t o = 0;
      MixCharSeg(blocks, group, line, o);
      // A ring of two entries: next_ flips between 0 and 1, so the older of the two orientations
      // is overwritten.
      lastOrient[next_] = o;
      next_ ^= 1;
      ++counts[std::min<uint8_t>(o, 4)];
      any = true;
      line = next;
    }
    if (!group->child) blocks.ReturnGroup(group);
    group = nextGroup;
  }
  // The first maximum wins, so a tie goes to the lower orientation number. Lines read as 3, 3 and
  // 0 give 3.
  if (any) orientation = static_cast<uint8_t>(std::max_element(counts, counts + 5) - counts);
  return 1;
}

// Lets the library rewrite the line's characters in place and returns their average cost. The
// result is -1 both when the library has no line entry, where the characters stay as they were,
// and when no character is reliable enough to count.
int32_t CChiEngCharSeg::Recognize(_BLIST& blocks, _BNODE* line, int o, int& count) {
  count = 0;
  const auto* header = reinterpret_cast<const uint8_t*>(bitmap->pHeader);
  const uint16_t charSet = settings ? settings->wCharSet : charSetHigh;
  const bool altForm = settings && settings->wAltForm != 0, extra = settings && settings->wExtra != 0;
  const ELibrary library = CjkLibraryOf(charSetHigh);
  if (library == ELibrary::kHanzi) {
    auto recog = EntryAs<PFN_RecogLineChina>(library, 1);
    if (!recog) return -1;
    recog(header, bitmap->pPalette, bitmap->pBits, &blocks, line, o, 0, charSet, altForm, extra,
          charSetHigh == 0x0300, 0);
  } else {
    auto recog = EntryAs<PFN_RecogLineCjk>(library, 1);
    if (!recog) return -1;
    recog(header, bitmap->pPalette, bitmap->pBits, &blocks, line, o, 0, charSet,
          library == ELibrary::kKanji ? altForm : extra);
  }
  // Must come before the cost, so that removed nodes do not weigh in it. The height may be
  // negative, hence the absolute value.
  CheckRecognizedLine(blocks, line, width, std::abs(height));
  return CalAvgCost(line, count);
}

// Chooses between a horizontal and a vertical reading of one line. The line pointer is a reference
// because the original node is given back when the vertical reading wins; the caller's pointer
// then refers to the copy.
int32_t CChiEngCharSeg::MixCharSeg(_BLIST& blocks, _BNODE* group, _BNODE*& line, uint8_t& orientation) {
  // A recognizer may have turned the header for a vertical reading.
  if (bitmap && bitmap->pHeader) {
    auto* header = const_cast<pixeltools::BITMAPINFOHEADER*>(bitmap->pHeader);
    header->biWidth = width;
    header->biHeight = height;
  }
  const auto [h, v] = OrientationsOf(layoutCode);
  int count = 0;
  // Only layouts 19 and 35 have two directions to compare; for the others one reading is final,
  // whatever it costs.
  if (layoutCode != 19 && layoutCode != 35) {
    Recognize(blocks, line, h, count);
    PostProcessForRes(blocks, line, h);
    orientation = h;
    return 1;
  }
  _BNODE* copy = blocks.RequestLine(group, line, line->next, line->rect);
  if (!copy) {
    // No node for the second reading: the line is read horizontally only.
    Recognize(blocks, line, h, count);
    PostProcessForRes(blocks, line, h);
    orientation = h;
    return 1;
  }
  // The copy has to be made before the first recognition, which changes the line itself; the
  // vertical reading would otherwise start from horizontal results.
  CopyLine(blocks, copy, line);
  blocks.SortCharacter(copy, true);
  copy->wAttr = line->wAttr;
  copy->type = line->type;

  bool readH = false, readV = false;
  int32_t costH = 0, costV = 0;
  // When the last two lines agreed, their direction is tried first, and a cheap result on more
  // than two counted characters saves the other reading. After two vertical lines, a vertical cost
  // of 2500 is too dear, so the horizontal one is read as well and wins with 900.
  if (lastOrient[0] == lastOrient[1]) {
    if (lastOrient[0] == 0) {
      costH = Recognize(blocks, line, h, count);
      readH = true;
      if (costH >= 0 && costH < kCheapLine && count > 2) {
        blocks.ReturnLine(copy);
        orientation = 0;
        return 1;
      }
    } else if (lastOrient[0] == v) {
      costV = Recognize(blocks, copy, v, count);
      readV = true;
      if (costV >= 0 && costV < kCheapLine && count > 2) {
        blocks.ReturnLine(line);
        line = copy;
        orientation = v;
        return 1;
      }
    }
  }
  if (!readH) costH = Recognize(blocks, line, h, count);
  // For this character set the vertical cost is made the largest possible, so the horizontal
  // reading is kept without calling the recognizer for the copy.
  if (settings && settings->wCharSet == 0x0040) costV = INT_MAX;
  else if (!readV) costV = Recognize(blocks, copy, v, count);
  // A cost of -1 means unknown, not cheap, so it must be caught before the comparison, where it
  // would beat any real cost. The horizontal line stays even if the vertical one cost 800.
  if (costH == -1 || costV == -1) {
    blocks.ReturnLine(copy);
    orientation = 0;
  } else if (costV < costH) {
    // Reached only when vertical is strictly cheaper, as with 800 against 1500; equal costs keep
    // the horizontal reading.
    blocks.ReturnLine(line);
    line = copy;
    orientation = v;
  } else {
    blocks.ReturnLine(copy);
    PostProcessForRes(blocks, line, h);
    orientation = h;
  }
  return 1;
}

// Averages the best candidates' distances, lower being better, with the division rounding down.
// For set 0x0200, 'A' at 300, '0' at 600 and held 0x40A4 at 900 give 300 with a count of 1, since
// the last two are unreliable.
int32_t CChiEngCharSeg::CalAvgCost(const _BNODE* line, int& count) const {
  int64_t sum = 0;
  count = 0;
  for (const _BNODE* c = line->child; c; c = c->next) {
    if (!c->wCandNum || Unreliable(charSetHigh, c->wCandCode[0])) continue;
    sum += c->wCandScore[0];
    ++count;
  }
  return count ? static_cast<int32_t>(sum / count) : -1;
}

// Joins letters the recognizer cut in two, which shows as one box starting on the very column
// where the previous one ends. Order matters: 'r' then 'n' becomes 'm', while 'n' then 'r' stays.
void CChiEngCharSeg::PostProcessForRes(_BLIST& blocks, _BNODE* line, int orientation) {
  if (orientation != 0) return;
  for (_BNODE* c = line->child; c; c = c->next) {
    _BNODE* p = c->prev;
    if (!p || c->rect.left != p->rect.right) continue;
    uint16_t code = 0;
    if (HasCode(c, 'v') && HasCode(p, 'v')) code = 'w';
    else if (HasCode(c, 'n') && HasCode(p, 'r')) code = 'm';
    if (!code) continue;
    c->wCandCode[0] = code;
    // Dropping the other candidates also keeps the new 'w' from joining with a further 'v' to its
    // right.
    c->wCandNum = 1;
    c->rect = Union(c->rect, p->rect);
    // Giving back the left neighbour is safe for the loop, which goes on from the surviving right
    // node.
    blocks.ReturnCharacter(p);
  }
}

void CChiEngCharSeg::CopyLine(_BLIST& blocks, _BNODE* to, const _BNODE* from) {
  to->rect = from->rect;
  for (const _BNODE* c = from->child; c; c = c->next) {
    // Each character goes in at the front, so the copy comes out in reverse; MixCharSeg sorts it
    // afterwards. If no node is left, the copy ends early.
    _BNODE* n = blocks.RequestCharacter(to, nullptr, to->child, c->rect);
    if (!n) return;
    n->type = c->type;
    n->wCandNum = c->wCandNum;
    n->wCandCode[0] = c->wCandCode[0];
    n->byState = 1;
  }
}

void CChiEngCharSeg::MaxGap(const _BNODE* line, int a, int b, int& gapStart, int& gapEnd) {
  gapStart = gapEnd = line->rect.left;
  bool found = false;
  int widest = 0;
  for (const _BNODE* c = line->child; c; c = c->next) {
    if (c->rect.right < a || c->rect.left > b) continue;
    const _BNODE* nearest = nullptr;
    int nearestGap = 0;
    for (const _BNODE* d = line->child; d; d = d->next) {
      if (d == c || d->rect.right < c->rect.right || d->rect.right < a || d->rect.left > b) continue;
      // Overlapping neighbours count as distance 0 here, whereas the gap compared below keeps its
      // sign and can be negative.
      const int gap = std::max(d->rect.left - c->rect.right, 0);
      if (!nearest || gap < nearestGap) {
        nearest = d;
        nearestGap = gap;
      }
    }
    if (!nearest) continue;
    const int gap = nearest->rect.left - c->rect.right;
    if (!found || gap > widest) {
      found = true;
      widest = gap;
      gapStart = c->rect.right;
      gapEnd = nearest->rect.left;
    }
  }
}

void CChiEngCharSeg::SplitByGap_4_Lum(_BLIST& blocks) {
  for (_BNODE* group = blocks.GetHead(); group; group = group->next) {
    for (_BNODE* line = group->child; line;) {
      _BNODE* next = line->next;
      // The minimum of three characters is checked once per line, not again for the remainder
      // after a split.
      if (line->wAttr == 64 || Count(line) < 3) {
        line = next;
        continue;
      }
      // Each round cuts at the widest gap and goes on with the right part, which stays in this
      // line. The part cut off is not examined again: it lies before the line, or after it but
      // ahead of the saved successor.
      for (;;) {
        int gapStart = 0, gapEnd = 0;
        MaxGap(line, line->rect.left, line->rect.right, gapStart, gapEnd);
        const uint64_t size = MaxWidthHeight(line, static_cast<uint16_t>(line->rect.left),
                                             static_cast<uint16_t>(line->rect.right));
        const int64_t m = std::max<int64_t>(static_cast<int64_t>(size & 0xFFFFFFFFu), static_cast<int64_t>(size >> 32));
        // With a largest size of 24 the gap must exceed 48: from 11 to 60 is 49 and splits, from
        // 11 to 50 is 39 and does not.
        if (2 * m >= gapEnd - gapStart) break;
        // Both distances must be large to prevent the split. In a line from 0 to 707, a gap from 7
        // to 300 is kept whole, since 300 >= 300 and 7 <= 407.
        if (gapEnd >= line->rect.left + kFarFromEnd && gapStart <= line->rect.right - kFarFromEnd) break;
        // The left part goes in front of the line unless the image reads
        // right to left (turned by 180 degrees), so that the lines are in
        // reading order: nothing sorts lines later, and the text is read
        // line by line in list order.
        const bool rightToLeft = readingOrientation == 2 || readingOrientation == 3;
        _BNODE* split = rightToLeft ? blocks.RequestLine(group, line, line->next, line->rect)
                                    : blocks.RequestLine(group, line->prev, line, line->rect);
        if (!split) break;
        split->wAttr = line->wAttr;
        int moved = 0;
        // Top and bottom start at the opposite extremes so that the first character placed in a
        // box sets them; left and right are already fixed by the gap.
        _MYRECT left{line->rect.left, INT16_MIN, static_cast<int16_t>(gapStart), INT16_MAX, line->rect.wRectExtra};
        _MYRECT kept{static_cast<int16_t>(gapEnd), INT16_MIN, line->rect.right, INT16_MAX, line->rect.wRectExtra};
        for (_BNODE* c = line->child; c;) {
          _BNODE* after = c->next;
          _MYRECT& box = c->rect.left < gapStart ? left : kept;
          box.top = std::max(box.top, c->rect.top);
          box.bottom = std::min(box.bottom, c->rect.bottom);
          if (c->rect.left < gapStart) {
            blocks.ChangeLine(line, c, split);
            ++moved;
          }
          c = after;
        }
        // A gap at the line's own edge moves nothing: splitting again would
        // find it again.
        if (moved == 0 || !line->child) {
          while (split->child) blocks.ChangeLine(split, split->child, line);
          blocks.ReturnLine(split);
          break;
        }
        blocks.SortCharacter(split, true);
        // Both boxes shrink to their own side of the gap; the next round searches within
        // line->rect and would otherwise measure from the old left edge.
        split->rect = left;
        line->rect = kept;
      }
      line = next;
    }
  }
  // Sweeps out lines without characters, including those marked 64, which the split skipped.
  // Groups stay in the list even if this empties them.
  for (_BNODE* group = blocks.GetHead(); group; group = group->next)
    for (_BNODE* line = group->child; line;) {
      _BNODE* next = line->next;
      if (!line->child) blocks.ReturnLine(line);
      line = next;
    }
}

}  // namespace glyphcut
