// The Latin-script line segmenter: whole lines through the set's alphabetic
// engine, then, for the Western European sets, the accent pass.

#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace glyphcut {

namespace {

// A line whose dwCustom holds this value is a stop mark: CharSegmentation reads neither it nor the
// lines after it in the group.
constexpr uint32_t kLineEnd = 0x7FFFFFFFu;      // a line's pixel count that ends its group's lines
constexpr int32_t kEngineResultShorts = 2048;   // the engine's line result array
// Each character takes five shorts after the leading count, so 1 + 5 * 256 = 1281 shorts are read
// at most, inside the 2048 of the array. Raise both limits together.
constexpr int32_t kEngineMaxCharacters = 256;
constexpr uint32_t kAccentPoolNodes = 200;      // the accent pass's component list

bool IsWesternEuropean(uint16_t charSetHigh) { return charSetHigh >= 0x0700 && charSetHigh <= 0x1000; }

// The subset argument of the set's line entry.
int16_t Subset(uint16_t charSet) {
  // The high byte alone picks the value. Western European sets subtract 5, so 0x0700 gives 2 and
  // 0x0C00 gives 7; sets 0x1300 to 0x1900 use the low nibble less 1, so 0x1300 gives 2 and 0x1900
  // gives 8.
  const uint16_t high = charSet & 0xFF00;
  if (IsWesternEuropean(high)) return static_cast<int16_t>((charSet >> 8) - 5);
  if (high >= 0x1300 && high <= 0x1900) return static_cast<int16_t>(((charSet >> 8) & 0x0F) - 1);
  return 2;
}

// Cuts box (clamped to the image) turned by code; the cut's block, freed
// through out.header, or null.
bool Cut(const SLineBitmap& bitmap, _MYRECT box, int16_t code, _BITMAPPTR& out) {
  const int32_t width = bitmap.pHeader->biWidth, height = std::abs(bitmap.pHeader->biHeight);
  box.left = static_cast<int16_t>(std::max<int32_t>(box.left, 0));
  box.bottom = static_cast<int16_t>(std::max<int32_t>(box.bottom, 0));
  box.right = static_cast<int16_t>(std::min<int32_t>(box.right, width - 1));
  box.top = static_cast<int16_t>(std::min<int32_t>(box.top, height - 1));
  // A box wholly outside the image ends up crossed after the clamping and is refused here, before
  // out is touched.
  if (box.left > box.right || box.bottom > box.top) return false;
  out = {};
  const auto* header = reinterpret_cast<const uint8_t*>(bitmap.pHeader);
  if (RotateImageBlock(header, bitmap.pPalette, bitmap.pBits, box, code, &out) != 1 || !out.header) return false;
  return true;
}

// Clears all the pointers along with the block, so the size of a cut has to be read before this
// call.
void FreeCut(_BITMAPPTR& image) {
  std::free(const_cast<uint8_t*>(image.header));
  image = {};
}

int32_t CutHeight(const _BITMAPPTR& image) {
  return std::abs(reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(image.header)->biHeight);
}
int32_t CutWidth(const _BITMAPPTR& image) {
  return reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(image.header)->biWidth;
}

// Unlike std::clamp this stays defined when high is below low, and then answers high: a zero width
// gives -1, which the box checks refuse.
int16_t Clamp(int32_t v, int32_t low, int32_t high) {
  return static_cast<int16_t>(std::min(std::max(v, low), high));
}

// The engine's line entry for the set, called on the cut line; false when
// it is not bound or answers 0.
bool CallEngine(uint16_t charSet, const _BITMAPPTR& cut, short* result, int16_t mode) {
  // The English line entry takes no subset argument while those of the other engines do, so the
  // entry must be cast to the type that matches its library.
  const ELibrary engine = LatinEngineOf(charSet & 0xFF00);
  if (engine == ELibrary::kEnglish) {
    auto get = EntryAs<PFN_QrkGetResult>(engine, 2);
    return get && get(cut, result, mode) != 0;
  }
  auto get = EntryAs<PFN_QrkGetResultSubset>(engine, 2);
  return get && get(cut, result, mode, Subset(charSet)) != 0;
}

bool IsCapital(uint16_t code) { return code >= 'A' && code <= 'Z'; }

}  // namespace

// The whole low byte is compared, not single bits: 0x40 gives 5 and 0x80 gives 6, but 0xC0, with
// both bits set, gives 7 like the rest.
int16_t EngineMode(uint16_t charSet) {
  const uint16_t low = charSet & 0xFF;
  if (low == 0x40) return 5;
  if (low == 0x80) return 6;
  return 7;
}

// Tells whether the engine's second reading k is an accented form of the plain letter, which keeps
// an unrelated answer from replacing it. The letters must agree with the list in Post_Process,
// since a letter missing there never gets this far. O and o take both cases because Post_Process
// corrects the case afterwards.
bool AcceptsAccent(uint16_t letter, uint16_t k) {
  switch (letter) {
    case 'A': return k >= 0xC0 && k <= 0xC5;
    case 'a': return k >= 0xE0 && k <= 0xE5;
    case 'E': return k >= 0xC8 && k <= 0xCC;
    case 'e': return k >= 0xE8 && k <= 0xEB;
    case 'I': return k == 0xCC;
    case 'N': return k == 0xD1;
    case 'n': return k == 0xF1;
    case 'O':
    case 'o': return (k >= 0xD2 && k <= 0xD6) || (k >= 0xF2 && k <= 0xF6);
    case 'U': return k >= 0xD9 && k <= 0xDC;
    case 'u': return k >= 0xF9 && k <= 0xFC;
    case 'Y': return k == 0xDD;
    case 'y': return k == 0xFD || k == 0xFF;
    default: return false;
  }
}

// Puts code at index without losing the candidate that stood there. A code already listed trades
// places, score included. A new one pushes the rest down, dropping the last of a full list, and
// takes over the score at index: A:900, B:800 with 0xC0 put at 0 becomes 0xC0:900, A:900, B:800.
void InsteadChar(_BNODE* c, uint16_t code, int index) {
  if (!c || index < 0 || index >= pixeltools::kMaxCandidates) return;
  const int n = std::min<int>(c->wCandNum, pixeltools::kMaxCandidates);
  for (int i = 0; i < n; ++i) {
    if (c->wCandCode[i] != code) continue;
    std::swap(c->wCandCode[i], c->wCandCode[index]);
    std::swap(c->wCandScore[i], c->wCandScore[index]);
    return;
  }
  // Runs from the end downwards so that each entry is copied before it is overwritten.
  for (int i = pixeltools::kMaxCandidates - 1; i > index; --i) {
    c->wCandCode[i] = c->wCandCode[i - 1];
    c->wCandScore[i] = c->wCandScore[i - 1];
  }
  c->wCandCode[index] = code;
  c->wCandNum = static_cast<uint16_t>(std::min(n + 1, pixeltools::kMaxCandidates));
}

int32_t CEngCharSeg::CharSegmentation(_BLIST& blocks, uint8_t& orientation) {
  const uint8_t incoming = orientation;
  // Reduces the incoming orientation to the two the Latin path handles, 2 for a half turn and 0
  // for upright, and hands the result back to the caller through the reference.
  orientation = ((PenVersion() == 1 && (incoming == 34 || incoming == 35)) || incoming == 2) ? 2 : 0;
  SortBList(blocks, orientation);
  for (_BNODE* group = blocks.GetHead(); group; group = group->next) {
    // 255 marks a group as done, so a second call on the same list does not read its lines again.
    if (group->wAttr == 255) continue;
    for (_BNODE* line = group->child; line && line->dwCustom != kLineEnd; line = line->next) {
      const int32_t w = line->rect.right - line->rect.left + 1, h = line->rect.top - line->rect.bottom + 1;
      // Edges are inclusive: rows 4 to 27 make 24 and pass, while a line under 20 pixels either
      // way is marked 128 and keeps its node unread.
      if (std::min(w, h) < 20) {
        line->wAttr = 128;
        continue;
      }
      if (charSetHigh == 0x0400 && line->wAttr != 0) continue;
      // The call replaces line with a new node through the reference, so the mark below and the
      // step to line->next work on the new node. Its answer is not looked at: a line the engine
      // failed on is marked 64 too.
      EngLineCharSeg(blocks, group, line, orientation);
      line->wAttr = 64;
    }
    group->wAttr = 255;
  }
  return 1;
}

// Swaps the line for an empty one with the same box, cuts that box from the image, lets the engine
// read it and turns each result into a character node in image coordinates. After the swap a
// failure leaves the new line without characters; only a failed RequestLine keeps the old line.
int32_t CEngCharSeg::EngLineCharSeg(_BLIST& blocks, _BNODE* group, _BNODE*& line, uint8_t o) {
  _BNODE* fresh = blocks.RequestLine(group, line, line->next, line->rect);
  if (!fresh) return 0;
  const uint16_t charSet = settings ? settings->wCharSet : charSetHigh;
  const int16_t mode = EngineMode(charSet);
  const int32_t W = width, H = std::abs(height);
  // The box as cut: the line's box within the image.
  const _MYRECT box{Clamp(line->rect.left, 0, W - 1), Clamp(line->rect.top, 0, H - 1),
                    Clamp(line->rect.right, 0, W - 1), Clamp(line->rect.bottom, 0, H - 1), 0};
  _BITMAPPTR cut{};
  const bool haveCut = box.left <= box.right && box.bottom <= box.top && Cut(*bitmap, box, o == 2 ? 2 : 0, cut);
  // Origin of the cut, measured in the turned image when o is 2. The results are placed there
  // first and turned back in the loop.
  const int32_t x0 = o == 2 ? W - box.right : box.left;
  const int32_t y0 = o == 2 ? H - box.top : box.bottom;
  // The old node is given up here, so everything needed from its rectangle has been taken into
  // box, x0 and y0 above.
  blocks.ReturnLine(line);
  line = fresh;
  if (!haveCut) return 0;

  // Zero filled, so the count reads as 0 if the engine leaves the array alone.
  std::vector<short> result(kEngineResultShorts, 0);
  if (!CallEngine(charSet, cut, result.data(), mode)) {
    FreeCut(cut);
    return 0;
  }
  const int32_t h = CutHeight(cut), cw = CutWidth(cut);
  FreeCut(cut);
  // The result is the engine's word: boxes are kept within the cut image.
  const int32_t n = std::clamp<int32_t>(result[0], 0, kEngineMaxCharacters);
  for (int32_t i = 0; i < n; ++i) {
    const short* e = &result[static_cast<size_t>(1 + 5 * i)];
    // Low byte is the code, high byte the score: 0x0A48 is H with score 10. The unsigned cast
    // keeps scores of 128 and more from turning negative in the shift.
    const auto value = static_cast<uint16_t>(e[0]);
    int32_t left = Clamp(e[1], 0, cw - 1), right = Clamp(e[2], 0, cw - 1);
    // The engine's rows run opposite to the image's, where top is the larger number. In a 24 row
    // cut, 23 and 0 become 1 and 24, the latter clamped to 23, and the swap below leaves top 23
    // and bottom 1.
    int32_t rowTop = Clamp(h - e[3], 0, h - 1), rowBottom = Clamp(h - e[4], 0, h - 1);
    if (left > right) std::swap(left, right);
    if (rowTop < rowBottom) std::swap(rowTop, rowBottom);
    _MYRECT r{static_cast<int16_t>(x0 + left), static_cast<int16_t>(y0 + rowTop), static_cast<int16_t>(x0 + right),
              static_cast<int16_t>(y0 + rowBottom), 0};
    if (o == 2) {
      // Undoes the half turn. With W 100 and box.right 88, x0 is 12, so cut columns 0 to 10 lie at
      // 12 to 22 and come back as 78 to 88.
      r = _MYRECT{static_cast<int16_t>(W - r.right), static_cast<int16_t>(H - r.bottom),
                  static_cast<int16_t>(W - r.left), static_cast<int16_t>(H - r.top), 0};
      r.wRectExtra = r.top;
    }
    r.left = Clamp(r.left, 0, W - 1);
    r.right = Clamp(r.right, 0, W - 1);
    r.top = Clamp(r.top, 0, H - 1);
    r.bottom = Clamp(r.bottom, 0, H - 1);
    _BNODE* c = blocks.RequestCharacter(line, nullptr, line->child, r);
    if (!c) break;
    uint16_t code = value & 0xFF;
    if ((charSet & 0xFF00) == 0x0400 && code == 0xA5) code = 0x5C;
    c->wCandCode[0] = code;
    c->wCandScore[0] = static_cast<uint16_t>(value >> 8);
    c->type = pixeltools::BLOCK_CHARACTER;
    c->wCandNum = 1;
    c->wMark = 1;
    c->dwMark2 = 1;
  }
  if (IsWesternEuropean(charSet & 0xFF00)) {
    const _BITMAPPTR image{reinterpret_cast<const uint8_t*>(bitmap->pHeader), bitmap->pPalette, bitmap->pBits};
    if (!Post_Process(blocks, o, image, mode, Subset(charSet))) return 0;
  }
  return 1;
}

// Looks for a separate mark just above each plain letter that can carry an accent, has the engine
// read letter and mark as one glyph, and puts an accepted answer first among the candidates.
// Upright lines only; without the single character entry the letters stay as read and the answer
// is still 1.
int32_t CEngCharSeg::Post_Process(_BLIST& blocks, uint8_t o, const _BITMAPPTR&, int16_t mode, int16_t country) {
  if (o != 0) return 1;
  auto single = EntryAs<PFN_QrkGetCharResultNeu>(ELibrary::kNeu, 3);
  _BNODE* group = blocks.GetHead();
  _BNODE* line = group ? group->child : nullptr;
  if (!line || !single) return 1;
  _BLIST parts{};
  // The components of one band: the pool stops at 200 nodes, so that a
  // band full of specks ends that letter's search.
  auto reset = [&parts] {
    if (!parts.Constructor(kAccentPoolNodes, 1)) return false;
    parts.dwCarved = _BLIST::kPoolNodes;
    return true;
  };
  if (!reset()) {
    parts.Destructor();
    return 1;
  }
  const int32_t H = std::abs(height);
  int32_t answer = 1;
  for (_BNODE* c = line->child; c; c = c->next) {
    const uint16_t letter = c->wCandNum ? c->wCandCode[0] : 0;
    // Codes above 0x7F are dropped first because the cast to char would cut 0x3041 down to A. A
    // character without candidates gives 0, which is not in the list either.
    if (letter > 0x7F || std::string_view("AaEeINnOoUuYy").find(static_cast<char>(letter)) == std::string_view::npos)
      continue;
    const int32_t cw = c->rect.right - c->rect.left + 1, ch = c->rect.top - c->rect.bottom + 1;
    // The band starts on the row above the letter and is half its height: a letter on rows 10 to
    // 29 is searched on rows 30 to 39. It is empty, and skipped, for a letter at the image's upper
    // edge.
    const int32_t bandBottom = c->rect.top + 1, bandTop = std::min(c->rect.top + ch / 2, H - 1);
    if (bandBottom > bandTop) continue;
    _BITMAPPTR band{};
    if (!Cut(*bitmap, _MYRECT{c->rect.left, static_cast<int16_t>(bandTop), c->rect.right,
                              static_cast<int16_t>(bandBottom), 0},
             0, band))
      continue;
    const int32_t bandWidth = CutWidth(band);
    const uint8_t found =
        reset() ? Extract_Eight_Connected_Components(band.header, band.palette, band.bits, &parts) : 0;
    FreeCut(band);
    if (found != 1) continue;
    const _BNODE* best = nullptr;
    for (const _BNODE* g = parts.GetHead(); g; g = g->next)
      for (const _BNODE* l = g->child; l; l = l->next)
        for (const _BNODE* k = l->child; k; k = k->next) {
          const int32_t kw = k->rect.right - k->rect.left + 1, kh = k->rect.top - k->rect.bottom + 1;
          // A component touching the band's upper row or its sides may be part of a neighbouring
          // line or letter, so only one lying free inside counts.
          if (bandBottom + k->rect.top >= bandTop || k->rect.left <= 0 || k->rect.right >= bandWidth - 1) continue;
          // Specks are passed over: for a letter 40 wide, a mark must be at least 3 wide. Of those
          // left, the one nearest the letter wins.
          if (20 * kw <= cw || 20 * kh <= ch) continue;
          if (!best || k->rect.bottom < best->rect.bottom) best = k;
        }
    if (!best) continue;
    // Component rows count from the band's first row, which is c->rect.top + 1; with the letter's
    // top at 29, a mark ending at row 5 gives 35.
    const auto top = static_cast<int16_t>(c->rect.top + best->rect.top + 1);
    _BITMAPPTR glyph{};
    if (!Cut(*bitmap, _MYRECT{c->rect.left, top, c->rect.right, c->rect.bottom, 0}, 0, glyph)) continue;
    // Only byte 1 (the best candidate's code) of the answer is read.
    uint8_t reply[256] = {};
    const int ok = single(glyph, reply, static_cast<unsigned short>(mode), static_cast<unsigned short>(country));
    FreeCut(glyph);
    if (!ok) {
      // A refused reading ends the pass with 0, but accents already set on earlier letters stay.
      answer = 0;
      break;
    }
    uint16_t k = reply[1];
    if (!AcceptsAccent(letter, k)) continue;
    if (letter == 'O' || letter == 'o') {
      // Upper and lower case lie 0x20 apart in Latin-1, so the case of the first reading is kept:
      // O with 0xF6 becomes 0xD6, o with 0xD6 becomes 0xF6.
      if (k >= 0xE0 && IsCapital(letter)) k = static_cast<uint16_t>(k - 0x20);
      else if (k < 0xE0 && !IsCapital(letter)) k = static_cast<uint16_t>(k + 0x20);
    }
    InsteadChar(c, k, 0);
    // The letter's box now takes in the mark, and the line's box grows with it so that it still
    // encloses its characters.
    c->rect.top = top;
    if (line->rect.top < top) line->rect.top = top;
  }
  parts.Destructor();
  return answer;
}

}  // namespace glyphcut
