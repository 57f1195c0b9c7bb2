// Per-code-page character tests and statistics over the lines of a block list.

#include "ocr/pixeltools/components.h"
#include "ocr/shared/pixeltools_records.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pixeltools {

namespace {

// A two-byte code keeps its lead byte in the low half and its trail byte in the high half, so the
// pair B0 A1 arrives as 0xA1B0. Conventional swaps it back to 0xB0A1.
uint8_t Lead(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }
uint8_t Trail(uint16_t code) { return static_cast<uint8_t>(code >> 8); }
// The conventional form lead x 256 + trail.
uint16_t Conventional(uint16_t code) { return static_cast<uint16_t>(Lead(code) << 8 | Trail(code)); }
bool In(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

// Writes kind on a hit and leaves it alone on a miss, so a caller can run several tests on one
// variable and keep the flag of the last match.
bool Mark(bool hit, int32_t& kind, int32_t flag) {
  if (hit) kind = flag;
  return hit;
}

bool Listed(uint16_t code, std::initializer_list<uint16_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Codes left out of the width average because their glyphs are slim, such as 105 for i.
constexpr std::initializer_list<uint16_t> kNarrow = {32, 33, 34, 39, 42, 44, 46, 49, 58, 59,
                                                     91, 93, 96, 102, 105, 106, 108, 123, 124, 125};
// Codes left out of the height average because their glyphs cover little of the line's height,
// such as 45 for the dash.
constexpr std::initializer_list<uint16_t> kFlat = {32, 34, 39, 42, 43, 44, 45, 46, 58, 59, 61, 94, 95, 96, 126};
constexpr std::initializer_list<uint16_t> kGapless = {32, 34, 39, 42, 43, 44, 45, 46, 58,
                                                      59, 61, 94, 95, 96, 105, 106, 108, 126};

// Visits the characters in list order. The next pointer is read after f returns, so f must not
// free or unlink its node.
template <typename F>
void ForEachCharacter(_BLIST& list, F f) {
  for (_BNODE* g = list.pHead; g; g = g->next)
    for (_BNODE* l = g->child; l; l = l->next)
      for (_BNODE* c = l->child; c; c = c->next) f(c);
}

// Going through uint32_t first keeps the sign bits of a negative width out of the height's half.
uint64_t Pack(int64_t width, int64_t height) {
  return static_cast<uint64_t>(static_cast<uint32_t>(width)) | static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32;
}

}  // namespace

}  // namespace pixeltools

using PList = pixeltools::_BLIST;
using PNode = pixeltools::_BNODE;
using pixeltools::BoxHeight;
using pixeltools::BoxWidth;
using pixeltools::ForEachCharacter;
using pixeltools::Listed;
using pixeltools::Mark;
using pixeltools::In;
using pixeltools::Lead;
using pixeltools::Trail;
using pixeltools::Conventional;
using pixeltools::Pack;
using pixeltools::kNarrow;
using pixeltools::kFlat;
using pixeltools::kGapless;

extern "C" {

// The flags of the tests are separate bits: 1 ideographs, 2 capitals, 4 small letters, 8 digits,
// 16 ASCII marks, 32 symbols of a code page.
bool IsAlphabet(uint16_t code, int32_t& kind) {
  if (In(code, 65, 90)) return Mark(true, kind, 2);
  return Mark(In(code, 97, 122), kind, 4);
}
bool IsDigit(uint16_t code, int32_t& kind) { return Mark(In(code, 48, 57), kind, 8); }
bool IsSymbolA(uint16_t code, int32_t& kind) {
  return Mark(In(code, 33, 47) || In(code, 58, 64) || In(code, 91, 96) || In(code, 123, 126), kind, 16);
}
bool IsChineseGB(uint16_t code, int32_t& kind) {
  return Mark(In(Lead(code), 0xB0, 0xF7) && In(Trail(code), 0xA1, 0xFE), kind, 1);
}
bool IsSymbolGB(uint16_t code, int32_t& kind) {
  return Mark(In(Lead(code), 0xA1, 0xAF) && In(Trail(code), 0xA1, 0xFE), kind, 32);
}
bool IsChineseBIG5(uint16_t code, int32_t& kind) {
  // Trail bytes form two runs; 0x7F to 0xA0 between them is rejected, so A4 80 is no character.
  const bool trail = In(Trail(code), 0x40, 0x7E) || In(Trail(code), 0xA1, 0xFE);
  return Mark((In(Lead(code), 0xA4, 0xC6) || In(Lead(code), 0xC9, 0xF9)) && trail, kind, 1);
}
bool IsSymbolBIG5(uint16_t code, int32_t& kind) {
  const bool trail = In(Trail(code), 0x40, 0x7E) || In(Trail(code), 0xA1, 0xFE);
  // Lead 0xC6 is accepted here and by IsChineseBIG5, so a code such as C6 A1 passes both and the
  // later call decides kind.
  return Mark((In(Lead(code), 0xA1, 0xA3) || In(Lead(code), 0xC6, 0xC7)) && trail, kind, 32);
}
// The bytes are swapped before comparing, as the raw code would be ranked by its trail byte. There
// is no upper bound: 83 A0 and all codes above it pass, 83 9F does not.
bool IsChineseJAP(uint16_t code, int32_t& kind) { return Mark(Conventional(code) >= 0x83A0, kind, 1); }
bool IsSymbolJAP(uint16_t code, int32_t& kind) { return Mark(In(Conventional(code), 0x813F, 0x829E), kind, 32); }
bool IsChineseKSC(uint16_t code, int32_t& kind) { return Mark(Conventional(code) >= 0xB0A1, kind, 1); }
bool IsSymbolKSC(uint16_t code, int32_t& kind) { return Mark(In(Conventional(code), 0xA1A1, 0xA3AF), kind, 32); }

int32_t Static_Avg_Width_AfterRecog(PList& list) {
  int64_t sum = 0, n = 0;
  ForEachCharacter(list, [&](const PNode* c) {
    if (Listed(c->wCandCode[0], kNarrow)) return;
    // Box edges are inclusive, so left 0 and right 9 make a width of 10.
    sum += c->rect.right - c->rect.left + 1;
    ++n;
  });
  // The average is truncated, and -1 tells the caller that no character was counted.
  return n ? static_cast<int32_t>(sum / n) : -1;
}

int32_t Static_Avg_Height_AfterRecog(PList& list) {
  int64_t sum = 0, n = 0;
  ForEachCharacter(list, [&](const PNode* c) {
    if (Listed(c->wCandCode[0], kFlat)) return;
    // Top is the larger coordinate, hence top minus bottom: 19 and 0 give 20.
    sum += c->rect.top - c->rect.bottom + 1;
    ++n;
  });
  return n ? static_cast<int32_t>(sum / n) : -1;
}

int32_t Static_Avg_Space_AfterRecog(PList& list, uint8_t vertical) {
  int64_t sum = 0, n = 0;
  for (PNode* g = list.pHead; g; g = g->next) {
    for (PNode* l = g->child; l; l = l->next) {
      for (PNode* a = l->child; a && a->next; a = a->next) {
        const PNode* b = a->next;
        // A listed code on either side drops the pair, and no gap is measured across it; the walk
        // goes on with b as the left partner.
        if (Listed(a->wCandCode[0], kGapless) || Listed(b->wCandCode[0], kGapless)) continue;
        const int32_t gap = vertical ? b->rect.top - a->rect.bottom : b->rect.left - a->rect.right;
        // Overlapping boxes have a negative gap. It adds 0 but still counts as a pair, which
        // lowers the average.
        sum += std::max(gap, 0);
        ++n;
      }
    }
  }
  return n ? static_cast<int32_t>(sum / n) : -1;
}

int32_t AVGGAP(PNode* line, int32_t x0, int32_t x1) {
  if (!line || x1 < x0) return 0;
  std::vector<uint16_t> counts(static_cast<size_t>(x1 - x0 + 1), 0);
  for (PNode* c = line->child; c; c = c->next) {
    // A box reaching outside x0..x1 is dropped whole, which also keeps the index into counts
    // within range.
    if (c->type == pixeltools::BLOCK_SPACE || c->rect.left < x0 || c->rect.right > x1) continue;
    // The right edge itself is not counted as inked, so a box from 0 to 9 covers columns 0 to 8
    // and column 9 joins the gap after it.
    for (int32_t x = c->rect.left; x < c->rect.right; ++x) ++counts[static_cast<size_t>(x - x0)];
  }
  int64_t sum = 0, runs = 0;
  int32_t x = x0;
  while (x <= x1) {
    while (x <= x1 && counts[static_cast<size_t>(x - x0)] != 0) ++x;
    int32_t length = 0;
    while (x <= x1 && counts[static_cast<size_t>(x - x0)] == 0) ++length, ++x;
    // A walk that ends on inked columns still counts one (empty) run.
    sum += length;
    ++runs;
  }
  return runs ? static_cast<int32_t>(sum / runs) : 0;
}

uint64_t AVGSIZE(PNode* line) {
  if (!line || !line->child) return Pack(1, 1);
  const int32_t h = line->rect.top - line->rect.bottom + 1;
  int64_t sumW = 0, sumH = 0, n = 0;
  for (PNode* c = line->child; c; c = c->next) {
    sumW += std::min(h, c->rect.right - c->rect.left + 1);
    sumH += c->rect.top - c->rect.bottom + 1;
    ++n;
  }
  // The test for a first child at the top guarantees that n is at least 1 here.
  return Pack(sumW / n, sumH / n);
}

uint64_t MaxWidthHeight(PNode* line, uint16_t x0, uint16_t x1) {
  if (!line) return 0;
  const int32_t h = line->rect.top - line->rect.bottom + 1;
  int32_t maxW = 0, maxH = 0;
  for (PNode* c = line->child; c; c = c->next) {
    // The centre decides whether a box belongs to the range, both ends included: 50 to 59 has
    // centre 54 and is inside 40..60. If no centre fits, the result is 0 by 0.
    const int32_t centre = (c->rect.left + c->rect.right) / 2;
    if (centre < x0 || centre > x1) continue;
    maxH = std::max(maxH, c->rect.top - c->rect.bottom + 1);
    maxW = std::max(maxW, std::min(h, c->rect.right - c->rect.left + 1));
  }
  return Pack(maxW, maxH);
}

void SortBList(PList& list, uint8_t orientation) {
  for (PNode* g = list.pHead; g; g = g->next) {
    bool ascending = true;
    // Orientation acts as two switches: 2 reverses groups marked 1002, 1 reverses those marked
    // 1001, and 3 reverses both.
    if ((orientation == 2 || orientation == 3) && g->dwCustom == 1002) ascending = false;
    if ((orientation == 1 || orientation == 3) && g->dwCustom == 1001) ascending = false;
    for (PNode* l = g->child; l; l = l->next) {
      // A line with this mark ends the work on its group; it and the lines after it keep their
      // order.
      if (l->dwCustom == 2147483647u) break;
      list.SortCharacter(l, ascending);
    }
  }
}

// Existence is judged by opening for reading, so a file that cannot be read gives false as well.
bool IsFileExisting(const char* path) {
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // extern "C"
