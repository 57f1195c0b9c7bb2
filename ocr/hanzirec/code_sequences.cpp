// MergeBySpcCodeSeq: neighbouring entries whose first codes form a known
// sequence become one entry: the halves of hanzi read as two characters,
// the broken characters around a key character, marks beside letters,
// pairs of quote marks and the pieces of '?' and '!' in upright columns.

#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cstdlib>

namespace hanzirec {

namespace {

struct SEntry {
  int32_t l = 0, t = 0, r = 0, b = 0, w = 0, h = 0;
  uint16_t c = 0;
};

SEntry At(const ParamStruct* p, int32_t i) {
  SEntry e;
  if (i < 0 || i >= p->nOut) return e;
  const RECT_RECOG_RESULT& rec = p->pRecog[p->pOut[i]];
  e.l = rec.rect.left;
  e.r = rec.rect.right;
  e.t = std::max(rec.rect.top, rec.rect.bottom);
  e.b = std::min(rec.rect.top, rec.rect.bottom);
  e.w = BoxWidth(rec.rect);
  e.h = BoxHeight(rec.rect);
  e.c = rec.result.wCount > 0 ? rec.result.wCodes[0] : 0;
  return e;
}

bool TwoByte(const ParamStruct* p, int32_t i) { return i >= 0 && i < p->nOut && At(p, i).c >= 0x100; }

bool IsQuote(bool gb, uint16_t c) {
  if (c == '\'' || c == ',' || c == 0x60) return true;
  return gb ? c == 0xAFA1 : (c == 0xA5A1 || c == 0xA6A1 || c == 0x41A1);
}

// Two tall halves between positions first and first + 1.
bool TallPair(const ParamStruct* p, int32_t first) {
  if (first < 0 || first + 1 >= p->nOut) return false;
  const SEntry x = At(p, first), y = At(p, first + 1);
  const int32_t unionH = std::max(x.t, y.t) - std::min(x.b, y.b) + 1;
  return 3 * x.h > 2 * p->nKanjiHeight && 3 * y.h > 2 * p->nKanjiHeight && 10 * (y.r - x.l + 1) < 13 * unionH;
}

// The rules for position i; true when a rule applied (the step ends).
bool Big5Pairs(ParamStruct* p, int32_t i) {
  struct SPair {
    uint16_t a, b, code;
  };
  static constexpr SPair kPairs[] = {{0xA5A8, 0xE8A5, 0xD3B8}, {0xA5A8, 0x51A4, 0x70AD}, {0xAEA8, 0x4DB1, 0xE0C2},
                                     {0xA5A8, 0x76A4, 0x4FB0}, {0xA5A8, 0xDEA6, 0xDCB8}, {0xD5A5, 0x63A4, 0xBAAA},
                                     {0xDBA6, 0x63A4, 0xBAAA}, {0xBBA8, 0x76A4, 0x74B0}, {0x4FA4, 0x66A4, 0x5BA5}};
  const SEntry a = At(p, i), b = At(p, i + 1);
  for (const SPair& pair : kPairs)
    if (a.c == pair.a && b.c == pair.b) {
      MergeBlock(p, i, i + 1, pair.code);
      return true;
    }
  if (a.c == 0xEAAA && i > 0) {
    const SEntry before = At(p, i - 1);
    if (10 * before.h > 12 * before.w && 10 * (a.r - before.l) < 12 * a.h) MergeBlock(p, i - 1, i, 0);
    return true;
  }
  return false;
}

bool GbPairs(ParamStruct* p, int32_t i) {
  const SEntry a = At(p, i), b = At(p, i + 1);
  if (a.c == ',' && 2 * a.h >= p->fCharSize) {
    if (b.c == 't' || b.c == 0xA8B4) MergeBlock(p, i, i + 1, 0);
    return true;
  }
  if (a.c == 0xCFD3 && b.c == B(0xBCBA)) {
    MergeBlock(p, i, i + 1, 0xE4C5);
    return true;
  }
  if (a.c == 0xA6C1 && b.c == 0xDABF) {
    MergeBlock(p, i, i + 1, 0xD3BC);
    return true;
  }
  return false;
}

bool CommonRules(ParamStruct* p, int32_t i) {
  const bool gb = p->bGB != 0;
  const SEntry a = At(p, i), b = At(p, i + 1);
  // 4. Comma-one: ',' and '1' before a character that stands beside them.
  const uint16_t commaOne[2] = {gb ? uint16_t{0xE0C9} : uint16_t{0xDEA6}, gb ? uint16_t{0xA8CC} : uint16_t{0x78A5}};
  if (i >= 2 && (a.c == commaOne[0] || a.c == commaOne[1])) {
    const uint16_t one = At(p, i - 1).c;
    if (At(p, i - 2).c == ',' && (one == '1' || one == 'l' || one == 'I')) MergeBlock(p, i - 2, i, 0);
    return true;
  }
  // 5. The key character with broken characters around it.
  const uint16_t key = gb ? 0xD0D3 : 0xB3A6, before3 = gb ? 0xC9B9 : 0xD1AA, after3 = gb ? 0xABB9 : 0xBDA4;
  if (a.c == key) {
    const bool afterHas = At(p, i + 3).c == after3;
    int32_t k = i;
    if (i > 2 && At(p, i - 3).c == before3 && TallPair(p, i - 2) && MergeBlock(p, i - 2, i - 1, 0) >= 0) k = i - 1;
    if (afterHas && TallPair(p, k + 1)) MergeBlock(p, k + 1, k + 2, 0);
    return true;
  }
  // 6. A backslash after a tall piece is the rest of a character.
  if (i > 1 && a.c == '\\') {
    const SEntry q = At(p, i - 2), pe = At(p, i - 1);
    if (2 * pe.w < pe.h && 10 * pe.h > 15 * a.h && 15 * q.h < 10 * pe.h) {
      MergeBlock(p, i - 2, i, 0);
      return true;
    }
  }
  // 7. A mark before a letter between hanzi.
  if ((a.c == '-' || a.c == '.') && (b.c == 'F' || b.c == 'L' || b.c == 'f')) {
    if (TwoByte(p, i - 1) && TwoByte(p, i + 2)) {
      const int32_t record = MergeBlock(p, i, i + 1, 0);
      if (record >= 0 && !gb) InsertCand(&p->pRecog[record].result, b.c == 'L' ? B(0xA457) : B(0xA455), 0);
    }
    return true;
  }
  // 8. Two quote marks at one height.
  if (IsQuote(gb, a.c) && IsQuote(gb, b.c)) {
    bool high = false;
    if (i > 0) {
      const SEntry pe = At(p, i - 1);
      high = a.b > pe.t - 4 * pe.h / 10;
    }
    if (!high && i + 2 < p->nOut) {
      const SEntry ne = At(p, i + 2);
      high = b.b > ne.t - 4 * ne.h / 10;
    }
    if (high && std::abs(a.b - b.b) <= 4) MergeBlock(p, i, i + 1, 0);
    return true;
  }
  // 9. The pieces of '?' and '!' in an upright column.
  if (p->nOrient == 1 && p->nRotated == 0) {
    if (a.c == '9' && (b.c == '.' || b.c == ':')) return MergeBlock(p, i, i + 1, '?') >= 0 || true;
    if ((a.c == '1' || a.c == 'l' || a.c == 'I') && b.c == '.') return MergeBlock(p, i, i + 1, '!') >= 0 || true;
    if ((a.c == '\'' || a.c == ',') && a.w > 3 * a.h && b.c == '.') return MergeBlock(p, i, i + 1, '!') >= 0 || true;
  }
  // 10. Two v make a w.
  if ((a.c == 'V' || a.c == 'v') && (b.c == 'V' || b.c == 'v')) {
    MergeBlock(p, i, i + 1, 'w');
    return true;
  }
  return false;
}

}  // namespace

void MergeBySpcCodeSeq(ParamStruct* p) {
  if (p->nOut < 5) return;
  for (int32_t i = 0; i < p->nOut - 1; ++i) {
    if (p->bGB != 0 ? GbPairs(p, i) : Big5Pairs(p, i)) continue;
    CommonRules(p, i);
  }
}

}  // namespace hanzirec
