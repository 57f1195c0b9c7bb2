// Corrections of Chinese, Japanese and Korean lines: dots and strokes of
// vertical text rebuilt, and the look-alikes of Latin letters, digits and the
// code page's own symbols settled by the rule chain of the character set.

#include "ocr/fieldsense/code_forms.h"
#include "ocr/fieldsense/understand.h"
#include "ocr/shared/cjk_records.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace fieldsense {

namespace {

// The neighbour walks skip these; the backward walk only the last four.
constexpr std::array<uint16_t, 10> kAmbiguousNeighbours{'0', 'o', 'O', '1', 'l', 'I', '.', '/', ',', '-'};
// Letters whose two cases look alike say little about the line's letter height, so ParseUnDef
// leaves them out of its measure.
constexpr std::string_view kSkippedByParse = "UuSsOoWwVvXxCcZz";
constexpr std::string_view kTallLetters = "ABCDEFGHKLMNOPRSTUVWXYZbdghkpqy";
constexpr std::string_view kCaseByHeight = "CcZzUuVvWw";

bool InAmbiguous(uint16_t code, size_t from) {
  return std::find(kAmbiguousNeighbours.begin() + from, kAmbiguousNeighbours.end(), code) != kAmbiguousNeighbours.end();
}

bool InText(std::string_view set, uint16_t code) {
  // The bound keeps a double-byte code from being cut down to a char that happens to be in the
  // set, and 0, an absent neighbour, never matches.
  return code < 128 && code != 0 && set.find(static_cast<char>(code)) != std::string_view::npos;
}

// Upper or lower case for the letters whose two cases share one shape.
uint16_t LookAlikeCase(uint16_t code, bool upper) {
  if (code >= 256) return code;
  const uint8_t c = static_cast<uint8_t>(code);
  return upper ? CLumentaUdStd::S2B(c) : CLumentaUdStd::B2S(c);
}

bool IsOoZero(uint16_t c) { return c == '0' || c == 'o' || c == 'O'; }

// One rule pass over a line: the character and what the rules read around it.
struct SRuleContext {
  _BNODE* node;
  uint16_t code, p, n;  // p, n: codes of the adjacent characters, 0 when absent
  // r is the line's reference letter height from ParseUnDef. small is set when 10 * r >= 12 * h,
  // so with r = 30 a character up to 25 high is small.
  int h, w, r;
  bool small, vertical, alphabetic;
};

// The single-character recognizer of libglyphcut.so, which the library links,
// found when a split asks for it: a segmentation library without it (the
// scripted one of the tools' tests) still loads the corrections.
using PFN_MyRecognition = int32_t (*)(_BITMAPPTR* image, pixeltools::_MYRECT box, _CHARINFO info,
                                      _RECOGRESULT* result);
PFN_MyRecognition FindRecognizer() {
  return reinterpret_cast<PFN_MyRecognition>(dlsym(RTLD_DEFAULT, "MyRecognition"));
}

}  // namespace

// ---- dots and strokes of vertical text ------------------------------------

void CLumentaUdStd::Merge2Dot(_BLIST& list) {
  auto absorb = [&list](_BNODE* keep, _BNODE* gone, uint16_t code) {
    keep->rect = Union(keep->rect, gone->rect);
    keep->wCandCode[0] = code;
    keep->wCandScore[0] = 0;
    list.ReturnCharacter(gone);
  };
  for (_BNODE* g = list.GetHead(); g; g = g->next)
    for (_BNODE* line = g->child; line; line = line->next) {
      _BNODE* c = line->child;
      while (c) {
        if (c->wCandCode[0] != '.') {
          c = c->next;
          continue;
        }
        // Only a run of exactly two dots becomes a colon, so three dots stay. A single dot before
        // a comma or apostrophe becomes a semicolon: ".," gives ';', while "..," gives ':' and
        // keeps its comma.
        int run = 0;
        _BNODE* after = c;
        while (after && after->wCandCode[0] == '.') {
          ++run;
          after = after->next;
        }
        if (run == 2) absorb(c, c->next, ':');
        else if (run == 1 && after && (after->wCandCode[0] == ',' || after->wCandCode[0] == '\'')) {
          absorb(c, after, ';');
          // The old value was just returned to the list, so the walk goes on from the node that
          // now follows c.
          after = c->next;
        }
        c = after;
      }
    }
}

// Works in two passes. The first cuts stroke-like characters into pieces of ink with SplitChar,
// which gives each piece the code 0. The second joins up to three neighbours with that code and
// names the group a dot, a colon or the numeral one, two or three.
void CLumentaUdStd::MergeChiDig(_BLIST& list, _BNODE* line, uint8_t) {
  if (!line) return;
  const int lineHeight = Height(line);
  const int lineWidth = Width(line);
  int sum = 0, count = 0;
  for (_BNODE* c = line->child; c; c = c->next)
    if (2 * Height(c) > lineHeight) {
      sum += Height(c);
      ++count;
    }
  const int b = count ? sum / count : lineHeight;
  const uint16_t one = SetCode(kOne.gb, kOne.big5, kOne.jap, kOne.ksc);
  const uint16_t two = SetCode(kTwo.gb, kTwo.big5, kTwo.jap, kTwo.ksc);
  const uint16_t three = SetCode(kThree.gb, kThree.big5, kThree.jap, kThree.ksc);

  for (_BNODE* c = line->child; c;) {
    // Read before the split, because c itself may be returned to the list below.
    _BNODE* next = c->next;
    const uint16_t code = c->wCandCode[0];
    const int w = Width(c), h = Height(c);
    const bool stroke = (code == '-' && h > 2 * w) || code == one || code == two || code == three ||
                        (h > 4 * w && c->dwCustom2 != kAlphabeticMark);
    if (stroke) {
      const int n = SplitChar(list, c, 0, 0, false);
      const int pieces = n - 1;
      if (n > 0) {
        // A two cut into fewer than two pieces, or a three into fewer than three, keeps its
        // character: the pieces stand directly before c and are removed from there. In the other
        // cases the pieces replace c.
        if ((code == two && pieces <= 1) || (code == three && pieces <= 2)) {
          for (int i = 0; i < pieces && c->prev; ++i) list.ReturnCharacter(c->prev);
        } else if (pieces > 0) {
          // With no piece of ink found the character stays as it was.
          list.ReturnCharacter(c);
        }
      }
    }
    c = next;
  }

  for (_BNODE* c = line->child; c; c = c->next) {
    if (c->wCandCode[0] != 0) continue;
    int pieces = 1;
    _MYRECT box = c->rect;
    while (pieces < 3 && c->next && c->next->wCandCode[0] == 0) {
      const _MYRECT joined = Union(box, c->next->rect);
      // A group may be at most a tenth wider than the mean character height: with b = 30 a joined
      // width of 33 is accepted and 34 ends the group.
      if (10 * (joined.right - joined.left + 1) > 11 * b) break;
      box = joined;
      list.ReturnCharacter(c->next);
      ++pieces;
    }
    c->rect = box;
    c->wCandNum = 1;
    c->wCandScore[0] = 1;
    const int w = box.right - box.left + 1, h = box.top - box.bottom + 1;
    const bool nearLeft = 4 * ((box.left + box.right) / 2 - line->rect.left) <= lineWidth;
    // A lone piece is a dot only when it is low, near the left edge and at most three times as
    // wide as high: with b = 30 a height of 7 passes (28 < 30) and 8 does not. A pair is a colon
    // when near the left and under a third of the line height.
    if (pieces == 1) c->wCandCode[0] = (w <= 3 * h && nearLeft && 4 * h < b) ? '.' : one;
    else if (pieces == 2) c->wCandCode[0] = (nearLeft && 3 * h < lineHeight) ? ':' : two;
    else c->wCandCode[0] = three;
  }
}

namespace {

// Whether the pixel of a 1-bit image is ink; outside the image it is paper.
bool InkAt(const _BITMAPPTR& image, int x, int y) {
  const auto* header = reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(image.header);
  const int width = header->biWidth, height = std::abs(header->biHeight);
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // Rows are padded to whole 32-bit words: a width of 33 takes 8 bytes.
  const size_t stride = static_cast<size_t>((width + 31) / 32 * 4);
  // Bit 7 is the leftmost pixel and a clear bit is ink, so x = 10 tests bit 5 of byte 1.
  return ((image.bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1) == 0;
}

}  // namespace

bool CLumentaUdStd::isEmptyCol(const _BITMAPPTR& image, const _MYRECT& box, int column) {
  for (int y = box.bottom; y <= box.top; ++y)
    if (InkAt(image, column, y)) return false;
  return true;
}

bool CLumentaUdStd::isEmptyRow(const _BITMAPPTR& image, const _MYRECT& box, int row) {
  for (int x = box.left; x <= box.right; ++x)
    if (InkAt(image, x, row)) return false;
  return true;
}

// Shrinks the box to its ink, columns first, so the rows are tested only across the columns that
// remain. A box with no ink returns false and is left as it was.
bool CLumentaUdStd::Extract_Char(const _BITMAPPTR& image, _MYRECT& box) {
  _MYRECT b = box;
  while (b.left <= b.right && isEmptyCol(image, b, b.left)) ++b.left;
  while (b.right >= b.left && isEmptyCol(image, b, b.right)) --b.right;
  if (b.left > b.right) return false;
  while (b.bottom <= b.top && isEmptyRow(image, b, b.bottom)) ++b.bottom;
  while (b.top >= b.bottom && isEmptyRow(image, b, b.top)) --b.top;
  box = b;
  return true;
}

// counts needs one entry for each row or column asked for, even where the range leaves the image.
// Entries are numbered from the requested start: with startColumn = -2, image column 0 is counted
// in entry 2 and entries 0 and 1 stay 0. An inverted range leaves counts untouched.
void CLumentaUdStd::XY_Projection(int width, int height, const uint8_t* bits, int startColumn, int startRow,
                                  int endColumn, int endRow, int* counts, bool rows) {
  if (endColumn < startColumn || endRow < startRow) return;
  const int stride = (width + 31) / 32 * 4;
  const int x0 = std::max(startColumn, 0), x1 = std::min(endColumn, width - 1);
  const int y0 = std::max(startRow, 0), y1 = std::min(endRow, height - 1);
  std::fill(counts, counts + (rows ? endRow - startRow + 1 : endColumn - startColumn + 1), 0);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const bool ink = ((bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1) == 0;
      if (ink) ++counts[rows ? y - startRow : x - startColumn];
    }
}

// Cuts a character at its empty columns and inserts the pieces before it. The node itself stays in
// the list, and the caller decides which to remove. Returns 0 on failure or when the pieces were
// rejected, otherwise the piece count plus one, so 1 means that no piece was found. keepBetter has
// an effect only with a nonzero mode, which recognizes the pieces.
int CLumentaUdStd::SplitChar(_BLIST& list, _BNODE* node, uint8_t rotation, uint16_t mode, bool keepBetter) {
  if (!node || !m_pHeader || (rotation != 0 && rotation != 2)) return 0;
  const _MYRECT box = node->rect;
  _BITMAPPTR crop{};
  if (RotateImageBlock(m_pHeader, m_pPalette, m_pBits, box, rotation, &crop) != 1 || !crop.header) return 0;
  const auto* header = reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(crop.header);
  const int cw = header->biWidth, ch = std::abs(header->biHeight);
  std::vector<int> columns(static_cast<size_t>(std::max(cw, 1)));
  XY_Projection(cw, ch, crop.bits, 0, 0, cw - 1, ch - 1, columns.data(), false);
  // Crop coordinates back to the line's: code 2 turns the box half round.
  auto toLine = [&](const _MYRECT& r) {
    // Starting from box keeps its extra field. The half turn mirrors both axes: with box.right =
    // 119, crop columns 0 to 4 become line columns 115 to 119.
    _MYRECT out = box;
    if (rotation == 0) {
      out.left = static_cast<int16_t>(box.left + r.left);
      out.right = static_cast<int16_t>(box.left + r.right);
      out.bottom = static_cast<int16_t>(box.bottom + r.bottom);
      out.top = static_cast<int16_t>(box.bottom + r.top);
    } else {
      out.left = static_cast<int16_t>(box.right - r.right);
      out.right = static_cast<int16_t>(box.right - r.left);
      out.bottom = static_cast<int16_t>(box.top - r.top);
      out.top = static_cast<int16_t>(box.top - r.bottom);
    }
    return out;
  };
  std::vector<_BNODE*> pieces;
  bool failed = false;
  for (int x = 0; x < cw && !failed;) {
    if (columns[static_cast<size_t>(x)] == 0) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < cw && columns[static_cast<size_t>(x)] > 0) ++x;
    // A run one column wide yields no piece.
    if (x - start <= 1) continue;
    // The fields run left, top, right, bottom: the piece first spans the crop's full height, and
    // Extract_Char then trims it to its ink.
    _MYRECT piece{static_cast<int16_t>(start), static_cast<int16_t>(ch - 1), static_cast<int16_t>(x - 1), 0,
                  box.wRectExtra};
    if (!Extract_Char(crop, piece)) continue;
    // Inserting between the node's current predecessor and the node keeps the pieces in the order
    // they are cut.
    _BNODE* added = list.RequestCharacter(node->parent, node->prev, node, toLine(piece));
    if (!added) {
      failed = true;
      break;
    }
    // Code 0 is the sign by which MergeChiDig later finds the new pieces.
    std::fill(std::begin(added->wCandCode), std::end(added->wCandCode), 0);
    added->wCandScore[0] = 0;
    added->wMark = 0;
    pieces.push_back(added);
  }
  // The crop is not read after this point: the pieces hold line coordinates, and recognition below
  // works on m_image.
  std::free(const_cast<uint8_t*>(crop.header));
  auto removePieces = [&] {
    for (_BNODE* piece : pieces) list.ReturnCharacter(piece);
  };
  if (failed) {
    removePieces();
    return 0;
  }
  if (mode != 0) {
    long secondSum = 0;
    const PFN_MyRecognition recognize = FindRecognizer();
    for (_BNODE* piece : pieces) {
      _CHARINFO info{};
      info.wFlag = m_pSettings ? m_pSettings->wCharSet : 0;
      info.wSubset = 15;
      info.Determine_wCharType(static_cast<uint16_t>(Width(piece)), static_cast<uint16_t>(Height(piece)),
                               static_cast<uint16_t>(Height(node->parent)));
      _RECOGRESULT result{};
      // Without a recognizer the zeroed result is copied, so the piece ends up with no candidates.
      if (recognize) recognize(&m_image, piece->rect, info, &result);
      piece->wCandNum = std::min<uint16_t>(result.wCount, pixeltools::kMaxCandidates);
      std::copy(std::begin(result.wCodes), std::end(result.wCodes), piece->wCandCode);
      std::copy(std::begin(result.wSecond), std::end(result.wSecond), piece->wCandAux);
      std::copy(std::begin(result.wDistances), std::end(result.wDistances), piece->wCandScore);
      secondSum += piece->wCandScore[0];
    }
    // The pieces need a strictly lower mean than the node's first score: 40 and 50 average 45 and
    // lose to a node at 45. The empty test also prevents a division by zero.
    if (keepBetter && !pieces.empty() &&
        secondSum / static_cast<long>(pieces.size()) >= static_cast<long>(node->wCandScore[0])) {
      removePieces();
      return 0;
    }
  }
  return static_cast<int>(pieces.size()) + 1;
}

// ---- the rule chains -------------------------------------------------------

int CLumentaUdStd::ParseUnDef(_BLIST& list, _BNODE* line, uint8_t orientation) {
  if (!line) return 0;
  // Estimates the height of a full letter in the line and passes it as r to the rule chain of the
  // character set. a is the greatest tall-letter height, b and i sum and count double-byte
  // characters, and c and j do so for lower-case letters.
  int a = 0, b = 0, c = 0, i = 0, j = 0;
  for (_BNODE* node = line->child; node; node = node->next) {
    const uint16_t code = CodeOf(node);
    if (InText(kSkippedByParse, code)) continue;
    const int h = Height(node), w = Width(node);
    if (!Vertical(orientation) || node->dwCustom2 == kAlphabeticMark) {
      const bool neighbourLetter = IsAsciiLetter(CodeOf(node->prev)) || IsAsciiLetter(CodeOf(node->next));
      if (InText(kTallLetters, code) && code != 'I' && code != 'J' && code != 'Q' && neighbourLetter) a = std::max(a, h);
      if (IsAsciiLower(code) && code != 'i' && code != 'j' && code != 'l' && code != 't') {
        c += h;
        ++j;
      }
    }
    // Flat or low double-byte characters, such as the numeral one, would pull the mean down.
    if (IsDouble(code) && w < 2 * h && h > 20) {
      b += h;
      ++i;
    }
  }
  int r = Height(line);
  // Three double-byte characters whose heights sum to 90 give 90 * 9 / 10 / 3 = 27. Failing those,
  // three lower-case letters summing to 60 give 60 * 15 / 10 / 3 = 30. The line's own height is
  // the last resort.
  if (a > 0) r = a;
  else if (i > 0) r = b * 9 / 10 / i;
  else if (j > 0) r = c * 15 / 10 / j;
  if (m_wSetHigh == kSetJapanese) UnDefSimilarCharJap(list, line, r, orientation);
  else if (m_wSetHigh == kSetKorean) UnDefSimilarCharKsc(list, line, r, orientation);
  else UnDefSimilarChar(list, line, r, orientation);
  return 0;
}

namespace {

// The neighbours that the circle and bar rules read: backward over ". / , -",
// forward over the whole ambiguous list; circleStop ends the forward walk
// when the backward neighbour is the set's circle.
void Neighbours(_BNODE* node, uint16_t circleStop, uint16_t& g, uint16_t& f) {
  // For the middle 0 of "100%" the backward walk gives '1', while the forward walk passes over the
  // last 0 and gives '%'. A walk that runs off the line leaves 0.
  g = 0;
  for (_BNODE* x = node->prev; x; x = x->prev)
    if (!InAmbiguous(CodeOf(x), 6)) {
      g = CodeOf(x);
      break;
    }
  f = 0;
  if (circleStop != 0 && g == circleStop) return;
  for (_BNODE* x = node->next; x; x = x->next)
    if (!InAmbiguous(CodeOf(x), 0)) {
      f = CodeOf(x);
      break;
    }
}

// "l" and "I" read as "1" beside digits, between CJK text, or between symbols.
void SettleBarLetter(_BNODE* node) {
  // The forward walk passes over other look-alikes, so in "lO5" the 'l' finds the digit 5 and
  // becomes '1'. When no context matches, the letter stays as recognized.
  uint16_t g, f;
  Neighbours(node, 0, g, f);
  if (IsAsciiDigit(g) || IsAsciiDigit(f) || ((g == 0 || IsDouble(g)) && (IsDouble(f) || f == '%')) ||
      (IsDouble(g) && (f == 0 || IsDouble(f))) || (CLumentaUdStd::isSymbol(g) && CLumentaUdStd::isSymbol(f)))
    CLumentaUdStd::InsteadChar(node, '1', 0);
}

// A bar "|" that has no digit beside it: a letter by its neighbours' case, or
// the first bar-like candidate.
void SettleBar(_BNODE* node, uint16_t p, uint16_t n) {
  if (IsAsciiLower(p)) {
    CLumentaUdStd::InsteadChar(node, 'l', 0);
  } else if (IsAsciiUpper(p)) {
    // "A|D" gives 'I', "A|e" gives 'l', and a bar with no letter after it gives '1'.
    CLumentaUdStd::InsteadChar(node, !IsAsciiLetter(n) ? uint16_t{'1'} : IsAsciiUpper(n) ? uint16_t{'I'} : uint16_t{'l'}, 0);
  } else {
    if (p == 0 && n == 0) CLumentaUdStd::InsteadChar(node, 'l', 0);
    int found = -1;
    for (int i = 0; i < std::min<int>(node->wCandNum, pixeltools::kMaxCandidates); ++i)
      if (node->wCandCode[i] == 'I' || node->wCandCode[i] == 'l' || node->wCandCode[i] == '1') {
        found = i;
        break;
      }
    if (found > 0) {
      std::swap(node->wCandCode[0], node->wCandCode[found]);
      std::swap(node->wCandAux[0], node->wCandAux[found]);
    } else if (found < 0) {
      CLumentaUdStd::InsteadChar(node, '1', 0);
    }
  }
}

// The rows that the Japanese and Korean chains share: "l" and "I", case by
// height, the ideograph one between Latin neighbours, the commas and the
// grave accent. True when one of them matched.
bool SettleSharedRow(_BNODE* node, uint16_t one, uint16_t wideComma, uint16_t enumComma, bool small) {
  const uint16_t code = CodeOf(node), p = CodeOf(node->prev), n = CodeOf(node->next);
  if (code == 'l' || code == 'I') {
    SettleBarLetter(node);
  } else if (InText(kCaseByHeight, code)) {
    CLumentaUdStd::InsteadChar(node, LookAlikeCase(code, !small), 0);
  } else if (code == one) {
    if (!IsDouble(p) && !IsDouble(n) && (p != 0 || n != 0))
      CLumentaUdStd::InsteadChar(node, 15 * Height(node) >= 10 * Width(node) ? uint16_t{'-'} : uint16_t{'.'}, 0);
  } else if (code == ',' || code == wideComma) {
    CLumentaUdStd::InsteadChar(node, IsDouble(p) || IsDouble(n) ? wideComma : uint16_t{','}, 0);
  } else if (code == '`') {
    CLumentaUdStd::InsteadChar(node, enumComma, 0);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The chain for GB and Big5 lines runs once from left to right and applies the first matching row
// to each character. Codes are replaced in place, so p shows the neighbour as already settled,
// while n is still as it came in.
void CLumentaUdStd::UnDefSimilarChar(_BLIST&, _BNODE* line, int r, uint8_t orientation) {
  if (!line) return;
  const bool gb = m_bGB;
  auto form = [&](const SSetCodes& s) { return InMemory(gb ? s.gb : s.big5); };
  const uint16_t fullStop = form(kFullStop), circle = form(kCircle), wideComma = form(kWideComma);
  const uint16_t one = form(kOne);
  auto numeral = [this](uint16_t c) { return isChiNum(c); };
  auto set = [](_BNODE* node, uint16_t code) { InsteadChar(node, code, 0); };

  for (_BNODE* node = line->child; node; node = node->next) {
    SRuleContext x{node, CodeOf(node), CodeOf(node->prev), CodeOf(node->next), Height(node), Width(node), r,
                   false, Vertical(orientation), node->dwCustom2 == kAlphabeticMark};
    x.small = 10 * r >= 12 * x.h;
    const bool plainVertical = x.vertical && !x.alphabetic;
    // The circle rows may just have replaced the code, so it is read again. Double-byte results
    // are left alone, and plain vertical text takes the upper case whatever the height.
    auto caseRule = [&] {
      const uint16_t now = CodeOf(node);
      if (now < 256) set(node, LookAlikeCase(now, plainVertical || !x.small));
    };
    const uint16_t code = x.code, p = x.p, n = x.n;

    if (IsOoZero(code) || code == fullStop || code == circle) {
      uint16_t g, f;
      Neighbours(node, circle, g, f);
      const bool roundContext = IsOoZero(g) || numeral(g) || IsOoZero(f) || numeral(f);
      // With r = 30, a mark under 15 both ways is a full stop whatever stands beside it.
      if (2 * x.h < r && 2 * x.w < r) set(node, fullStop);
      else if (IsAsciiDigit(g) || IsAsciiDigit(f)) {
        if (r < 3 * x.h) set(node, '0');
      } else if (IsDouble(g) || IsDouble(f)) {
        // With single-byte text on one side and double-byte text on the other the code is kept; a
        // '%' that follows does not count as such text.
        if ((g != 0 && g < 256) || (f != 0 && f < 256 && f != '%')) {
        } else if (plainVertical) {
          // In plain vertical text the width takes the place of the height: with r = 30 a width up
          // to 25 makes a full stop. Above that, a shape more than 1.2 times as wide as high can
          // be '0'.
          if (10 * r >= 12 * x.w) set(node, fullStop);
          else if (roundContext) set(node, circle);
          else set(node, 12 * x.h < 10 * x.w ? uint16_t{'0'} : circle);
        } else if (!x.small) {
          // A zero is narrower than the circle: 20 wide and 30 high gives 240 < 300 and so '0',
          // while 28 wide gives 336 and the circle. Beside a zero or a numeral the circle is taken
          // without this test.
          if (roundContext) set(node, circle);
          else set(node, 12 * x.w < 10 * x.h ? uint16_t{'0'} : circle);
        } else {
          set(node, fullStop);
        }
      } else {
        set(node, 'O');
      }
      caseRule();
    } else if (code == 'l' || code == 'I') {
      SettleBarLetter(node);
    } else if (code == 'g' || code == '9') {
      // Two letters or two digits decide; a point on one side and a double-byte character on the
      // other also gives '9'. Other contexts leave the code.
      if (IsAsciiLetter(p) && IsAsciiLetter(n)) set(node, 'g');
      else if (IsAsciiDigit(p) && IsAsciiDigit(n)) set(node, '9');
      else if ((p == '.' && IsDouble(n)) || (n == '.' && IsDouble(p))) set(node, '9');
    } else if (code == '5' || code == 's' || code == 'S') {
      auto sCase = [&] { set(node, plainVertical || !x.small ? uint16_t{'S'} : uint16_t{'s'}); };
      if (!IsDouble(p)) {
        if (!IsDouble(n) && !IsAsciiLetter(p) && !IsAsciiLetter(n)) {
          if (!x.small) set(node, '5');
        } else if (!IsAsciiDigit(p) && !IsAsciiDigit(n)) {
          // A letter or double-byte neighbour, with no digit on either side, makes it an S even if
          // '5' was recognized.
          sCase();
        }
      } else if ((p == '.' && IsDouble(n)) || (n == '.' && IsDouble(p))) {
        set(node, '5');
      } else if (code != '5') {
        // After a double-byte character a recognized '5' stays, and only s and S have their case
        // settled.
        sCase();
      }
    } else if (InText(kCaseByHeight, code)) {
      set(node, LookAlikeCase(code, plainVertical || !x.small));
    } else if (code == 'P' || code == 'p') {
      if (plainVertical) {
        set(node, 'P');
        continue;
      }
      // A reference letter must be more than 0.6 of r high and not itself a p, whose own case is
      // in doubt. The letter before is tried first.
      auto usable = [&](_BNODE* m) {
        const uint16_t mc = CodeOf(m);
        return m && IsAsciiLetter(mc) && mc != 'p' && mc != 'P' && 10 * Height(m) > 6 * r;
      };
      _BNODE* ref = usable(node->prev) ? node->prev : usable(node->next) ? node->next : nullptr;
      if (!ref) continue;
      // top is the larger coordinate, so a bottom at least 6 under the reference's means a
      // descender: reference 10 and node 3 give 'p'. A bottom at least 6 over it gives 'P'.
      if (std::abs(node->rect.bottom - ref->rect.bottom) >= 6)
        set(node, ref->rect.bottom < node->rect.bottom ? uint16_t{'P'} : uint16_t{'p'});
      else {
        // With the bottoms about level, the reference decides: beside a 'g', which has a
        // descender, the node reaches just as low and is 'p'.
        const uint16_t rc = CodeOf(ref);
        set(node, (rc == 'g' || rc == 'q' || rc == 'y' || rc == 'Q') ? uint16_t{'p'} : uint16_t{'P'});
      }
    } else if (code == 'r') {
      if (gb && ((IsDouble(p) && !(n != 0 && n < 256 && !isSymbol(n))) || ((p == 0 || isSymbol(p)) && IsDouble(n))))
        set(node, InMemory(kGbLe));
    } else if (code == '.') {
      if (IsDouble(p)) {
        // After double-byte text the dot stays a dot between two numerals, as in a decimal number,
        // and before a zero shape.
        if ((n == 0 || IsDouble(n)) && !numeral(p)) set(node, fullStop);
        else if (!(IsOoZero(n) || numeral(n))) set(node, fullStop);
      } else {
        set(node, 2 * x.h < x.w ? uint16_t{'-'} : uint16_t{'.'});
      }
    } else if (code == ',' || code == '\'' || code == wideComma) {
      if (IsDouble(p) || IsDouble(n)) set(node, wideComma);
      else {
        set(node, ',');
        _BNODE* prev = node->prev;
        // Height tells the apostrophe from the comma: the mark's top lies above the previous
        // character's top, or above the bottom of a previous apostrophe.
        if (p != 0 && prev &&
            ((p == '\'' && prev->rect.bottom < node->rect.top) || node->rect.top > prev->rect.top))
          set(node, '\'');
      }
    } else if (code == '-' || code == '_' || code == one) {
      if (IsDouble(p) || IsDouble(n)) {
        _BNODE* next = node->next;
        // A stroke wider than 0.7 of r is the numeral one: with r = 30 a width of 22 passes and 21
        // does not. In GB text a small mark above the middle of a tall following character becomes
        // the left quote.
        if (7 * r < 10 * x.w) set(node, one);
        else if (gb && 2 * x.w < r && 2 * x.h < r && IsDouble(n) && next && 10 * Height(next) > 7 * r &&
                 2 * node->rect.bottom > next->rect.bottom + next->rect.top)
          set(node, InMemory(kGbLeftQuote));
      } else if (p == '(' && n == ')' && 7 * r < 10 * x.w) {
        set(node, one);
      } else {
        uint16_t result = '-';
        _BNODE* prev = node->prev;
        // Marks that do not fill the letter height are no use as a reference.
        if (prev && !InText("-~`.^_\"'", p)) {
          const int middle = (prev->rect.top + prev->rect.bottom) / 2;
          // If the previous character spans 0 to 30, a stroke at 1 to 3 is 1 from its bottom and
          // 12 from its middle, so '_' is chosen; for one at 14 to 16 the distances are 14 and 1,
          // and '-' stays.
          if (std::abs(node->rect.bottom - prev->rect.bottom) < std::abs(node->rect.top - middle)) result = '_';
        }
        set(node, result);
      }
    } else if (code == '+') {
      if (!x.small) set(node, form(kTen));
    } else if (code == '"') {
      if (IsDouble(p) || IsDouble(n)) set(node, form(kRightQuote));
    } else if (code == '`' || code == form(kWideGrave)) {
      set(node, form(kEnumComma));
    } else if (code == '|') {
      if (IsAsciiDigit(p & 0xFF) || IsAsciiDigit(n & 0xFF)) {
        set(node, '1');
        return;
      }
      SettleBar(node, p, n);
    } else if (code == form(kRomanOne)) {
      set(node, 'I');
    } else if (code == form(kRomanFive)) {
      set(node, 'V');
    } else if (!gb && code == InMemory(kBig5SmallI)) {
      if (!(IsDouble(p) && IsDouble(n))) set(node, 'i');
    } else if ((code == '(' || code == ')') && x.vertical) {
      set(node, form(code == '(' ? kVerticalOpen : kVerticalClose));
    } else if (!gb && x.vertical && (code == InMemory(kBig5CornerOpen) || code == InMemory(kBig5CornerClose))) {
      set(node, InMemory(code == InMemory(kBig5CornerOpen) ? kBig5VerticalCornerOpen : kBig5VerticalCornerClose));
    } else if ((code == '^' || (!gb && code == InMemory(kBig5Caret))) && !x.vertical) {
      if (m_dwCharSet & 0x40) set(node, 'A');
    }
  }
}

namespace {

// The circle rows of the Japanese and Korean chains differ only in their
// limits and results; this is what they share.
struct SCircleForms {
  uint16_t fullStop, circle, stop;  // stop: the backward neighbour that ends the forward walk
  int digitLimit;                   // "0" when r < digitLimit * h
  bool japanese;
};

}  // namespace

// Tries the circle row, then SettleSharedRow, then the bar; a character that matches none of them
// keeps its code. Unlike the Chinese chain it has no test on size alone: a small circle becomes a
// full stop only in double-byte context.
void CLumentaUdStd::UnDefSimilarCharJap(_BLIST& list, _BNODE* line, int r, uint8_t orientation) {
  (void)list;
  if (!line) return;
  const SCircleForms forms{InMemory(kFullStop.jap), InMemory(kCircle.jap), InMemory(kCircle.jap), 2, true};
  const uint16_t one = InMemory(kOne.jap), wideComma = InMemory(kWideComma.jap);
  for (_BNODE* node = line->child; node; node = node->next) {
    const uint16_t code = CodeOf(node), p = CodeOf(node->prev), n = CodeOf(node->next);
    const int h = Height(node), w = Width(node);
    const bool small = 10 * r >= 12 * h, vertical = Vertical(orientation);
    const bool plainVertical = vertical && node->dwCustom2 != kAlphabeticMark;
    if (IsOoZero(code) || code == forms.circle || code == forms.fullStop) {
      uint16_t g, f;
      Neighbours(node, forms.stop, g, f);
      const bool roundContext = IsOoZero(g) || isChiNum(g) || IsOoZero(f) || isChiNum(f);
      if (IsAsciiDigit(g) || IsAsciiDigit(f)) {
        // Beside a digit, '0' needs more than half of r here, where the Chinese and Korean chains
        // ask for more than a third.
        if (r < forms.digitLimit * h) InsteadChar(node, '0', 0);
      } else if (!IsDouble(g) && !IsDouble(f)) {
        if (r < 2 * h) InsteadChar(node, 'O', 0);
      } else if ((IsDouble(g) && (IsDouble(f) || f == 0 || f == '%')) || (g == 0 && IsDouble(f))) {
        if (!plainVertical && !small)
          InsteadChar(node, roundContext ? forms.circle : 12 * w < 10 * h ? uint16_t{'0'} : forms.circle, 0);
        else if (!plainVertical)
          InsteadChar(node, forms.fullStop, 0);
        else if (10 * r >= 12 * w)
          InsteadChar(node, forms.fullStop, 0);
        else
          InsteadChar(node, roundContext ? forms.circle : 12 * h < 10 * w ? uint16_t{'0'} : forms.circle, 0);
      }
      // With r = 30 and h = 24 in horizontal text between Latin letters, the row above sets 'O'
      // and this step makes it 'o'.
      if (CodeOf(node) < 256) InsteadChar(node, LookAlikeCase(CodeOf(node), plainVertical || !small), 0);
    } else if (SettleSharedRow(node, one, wideComma, InMemory(kEnumComma.jap), small)) {
    } else if (code == '|') {
      if (IsAsciiDigit(p & 0xFF) || IsAsciiDigit(n & 0xFF)) InsteadChar(node, '1', 0);
      else SettleBar(node, p, n);
    }
  }
}


// Within double-byte text the circle row can put in only '0'; it never sets the circle or the full
// stop, so those stay as recognized unless the shape or the neighbours call for '0' or 'O'.
void CLumentaUdStd::UnDefSimilarCharKsc(_BLIST&, _BNODE* line, int r, uint8_t orientation) {
  if (!line) return;
  const uint16_t fullStop = InMemory(kFullStop.ksc), circle = InMemory(kCircle.ksc);
  const uint16_t one = InMemory(kOne.ksc), wideComma = InMemory(kWideComma.ksc);
  for (_BNODE* node = line->child; node; node = node->next) {
    const uint16_t code = CodeOf(node), p = CodeOf(node->prev), n = CodeOf(node->next);
    const int h = Height(node), w = Width(node);
    const bool small = 10 * r >= 12 * h, vertical = Vertical(orientation);
    const bool plainVertical = vertical && node->dwCustom2 != kAlphabeticMark;
    if (IsOoZero(code) || code == fullStop || code == circle) {
      uint16_t g, f;
      // The full stop, not the circle, ends the Korean forward walk.
      Neighbours(node, fullStop, g, f);
      if (IsAsciiDigit(g) || IsAsciiDigit(f)) {
        if (r < 3 * h) InsteadChar(node, '0', 0);
      } else if (!IsDouble(g) && !IsDouble(f)) {
        InsteadChar(node, 'O', 0);
      } else if ((IsDouble(g) && (IsDouble(f) || f == 0 || f == '%')) || (g == 0 && IsDouble(f))) {
        if (!plainVertical && !small) {
          if (12 * w < 10 * h) InsteadChar(node, '0', 0);
        } else if (plainVertical && 10 * r < 12 * w) {
          // In plain vertical text the proportion is turned: the shape has to be flat, such as 20
          // high and 30 wide, to become '0'.
          if (12 * h < 10 * w) InsteadChar(node, '0', 0);
        }
      }
      if (CodeOf(node) < 256) InsteadChar(node, LookAlikeCase(CodeOf(node), plainVertical || !small), 0);
    } else if (SettleSharedRow(node, one, wideComma, InMemory(kEnumComma.ksc), small)) {
    } else if (code == '|') {
      if (IsAsciiDigit(p & 0xFF) || IsAsciiDigit(n & 0xFF)) {
        InsteadChar(node, '1', 0);
        return;
      }
      SettleBar(node, p, n);
    } else if ((code == '(' || code == ')') && vertical) {
      InsteadChar(node, InMemory(code == '(' ? kVerticalOpen.ksc : kVerticalClose.ksc), 0);
    }
  }
}

void CLumentaUdStd::Symbol_Correct(_BLIST&, _BNODE* line) {
  if (!line) return;
  const uint16_t wideComma = SetCode(kWideComma.gb, kWideComma.big5, kWideComma.jap, kWideComma.ksc);
  const uint16_t apostrophe = SetCode(kApostrophe.gb, kApostrophe.big5, kApostrophe.jap, kApostrophe.ksc);
  const int lineHeight = Height(line);
  for (_BNODE* node = line->child; node; node = node->next) {
    const uint16_t code = CodeOf(node);
    _BNODE* prev = node->prev;
    // A raised comma is offered its apostrophe form under the kinds 0x40 and
    // 0x80, which no code has, so it stays a comma.
    if ((code == ',' || code == wideComma) && prev && 2 * node->rect.bottom >= prev->rect.top + prev->rect.bottom) {
      const std::array<uint16_t, 1> form{code == ',' ? uint16_t{'\''} : apostrophe};
      PutCandidateCodes(node, 0xC0, form);
    }
    if (code == 'l' && node->next && node->next->type == pixeltools::BLOCK_SPACE && 2 * Height(node) < lineHeight) {
      for (int i = 1; i < std::min<int>(node->wCandNum, pixeltools::kMaxCandidates); ++i)
        if (node->wCandCode[i] == ',') {
          std::swap(node->wCandCode[0], node->wCandCode[i]);
          std::swap(node->wCandAux[0], node->wCandAux[i]);
          break;
        }
    }
  }
}

// Settles the case of a look-alike letter only when both neighbours agree, so the first and last
// characters of the line, and letters between mixed cases, keep theirs.
void CLumentaUdStd::SimilarAgain(_BLIST&, _BNODE* line) {
  if (!line) return;
  constexpr std::string_view kLetters = "CIJKOPSUVWXZcijkopsuvwxz";
  for (_BNODE* node = line->child; node; node = node->next) {
    if (!node->prev || !node->next || node->type == pixeltools::BLOCK_SPACE) continue;
    const uint16_t code = CodeOf(node), p = CodeOf(node->prev), n = CodeOf(node->next);
    if (!InText(kLetters, code)) continue;
    // The two cases of an ASCII letter differ in bit 0x20: 'O' is 0x4F and 'o' is 0x6F. A letter
    // already in the right case is unchanged.
    if (IsAsciiLower(p) && IsAsciiLower(n)) node->wCandCode[0] = static_cast<uint16_t>(code | 0x20);
    else if (IsAsciiUpper(p) && IsAsciiUpper(n)) node->wCandCode[0] = static_cast<uint16_t>(code & ~0x20);
  }
}

}  // namespace fieldsense
