/*
 * Builds a block list from a rendered line, with the truth kept beside it, and packs the line's
 * image into one bitmap block. BuildBlocks encodes the characters first, then appends a group, a
 * line and one character node per box, swapping in look-alikes at the rate asked for. Its
 * SBuiltLine vectors run parallel to the character nodes, so index i means the same character in
 * each. LineCodes reads the first candidates back, to be held against that truth.
 */
#include "testsupport/lineblocks/line_blocks.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace lineblocks {

namespace {

using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// The recognizers' mark on the characters of the alphabetic recognizer.
constexpr uint32_t kAlphabeticMark = 69;
// The two values of a line's wAttr; latinLine in the options picks the first.
constexpr uint16_t kLatinLine = 64, kOtherLine = 128;

// Characters that recognizers take for each other; a seeded confusion reads
// another member of the character's group.
constexpr std::array<std::u32string_view, 4> kLookAlikes{
    U"lI1|",
    U"0oO\u3002\u25CB\u3007",  // 。 and both circles
    U",\uFF0C",                // the ASCII and the full-width comma
    U"-\u4E00",                // the dash and 一
};

std::string CodeName(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// Coordinates are narrowed to 16 bits, so a box has to lie within 32767 pixels.
_MYRECT Rect(const linerender::SCharBox& b) {
  return {static_cast<int16_t>(b.left), static_cast<int16_t>(b.top), static_cast<int16_t>(b.right),
          static_cast<int16_t>(b.bottom), 0};
}

// Rows count upwards, so the union takes the larger top and the smaller bottom.
_MYRECT Union(_MYRECT a, const _MYRECT& b) {
  a.left = std::min(a.left, b.left);
  a.right = std::max(a.right, b.right);
  a.bottom = std::min(a.bottom, b.bottom);
  a.top = std::max(a.top, b.top);
  return a;
}

// Both ends of the box are counted, and pixels outside the image add nothing because IsInk calls
// them paper.
uint32_t InkIn(const linerender::SLineImage& image, const linerender::SCharBox& b) {
  uint32_t ink = 0;
  for (int32_t y = b.bottom; y <= b.top; ++y)
    for (int32_t x = b.left; x <= b.right; ++x) ink += image.IsInk(x, y);
  return ink;
}

}  // namespace

// The low byte of the word is ignored: 0x0412 selects SHIFT_JIS just as 0x0400 does.
const char* CodePageOf(uint32_t charSet) {
  switch (charSet & 0xFF00) {
    case 0x0200: return "BIG5";
    case 0x0300: return "GB2312";
    case 0x0400: return "SHIFT_JIS";
    case 0x0500: return "EUC-KR";
    default: break;
  }
  const uint32_t high = charSet & 0xFF00;
  return high >= 0x0600 && high <= 0x0B00 ? "CP1252" : nullptr;
}

bool EncodeCode(char32_t code, const char* codePage, uint16_t* out) {
  // Naming the byte order keeps iconv from expecting a byte-order mark and lets the four input
  // bytes be laid out by hand, whatever the host's order.
  iconv_t cd = iconv_open(codePage, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const uint8_t in[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code >> 16),
                         static_cast<uint8_t>(code >> 24)};
  char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in));
  size_t inLeft = sizeof in;
  char bytes[8];
  char* outPtr = bytes;
  size_t outLeft = sizeof bytes;
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  const size_t n = sizeof bytes - outLeft;
  // Room for 8 bytes lets a longer result be seen and refused instead of cut, since a node's code
  // holds two bytes at most. For 一 in GB2312 the bytes D2 BB become 0xBBD2.
  if (done == static_cast<size_t>(-1) || n == 0 || n > 2) return false;
  const auto b0 = static_cast<uint8_t>(bytes[0]);
  if (n == 1) {
    *out = b0;
  } else {
    *out = static_cast<uint16_t>(b0 | (static_cast<uint8_t>(bytes[1]) << 8));
  }
  // A zero code counts as a failure, so U+0000 is refused even though it converts.
  return *out != 0;
}

bool BuildBlocks(const linerender::SLineImage& image, std::u32string_view text, const SBuildOptions& options,
                 pixeltools::_BLIST* list, SBuiltLine* built, std::string* error) {
  const char* codePage = CodePageOf(options.charSet);
  if (!codePage) {
    if (error) *error = "no code page for the character set " + std::to_string(options.charSet);
    return false;
  }
  *built = SBuiltLine{};
  // All codes are made before the list is touched, so a character the code page lacks leaves the
  // list as it was. Running out of nodes later does not: the nodes added up to then stay in it.
  std::vector<uint16_t> codes;
  for (const linerender::SCharBox& b : image.boxes) {
    uint16_t code = 0;
    if (!EncodeCode(b.code, codePage, &code)) {
      if (error) *error = std::string(codePage) + " has no " + CodeName(b.code);
      return false;
    }
    codes.push_back(code);
  }
  // A line without boxes takes the whole image as its rectangle; otherwise the group and the line
  // share the union of the boxes.
  _MYRECT all{0, static_cast<int16_t>(image.height - 1), static_cast<int16_t>(image.width - 1), 0, 0};
  if (!image.boxes.empty()) {
    all = Rect(image.boxes.front());
    for (const auto& b : image.boxes) all = Union(all, Rect(b));
  }
  // The new group goes behind the last one; lastGroup stays null for an empty list.
  _BNODE* lastGroup = list->GetHead();
  while (lastGroup && lastGroup->next) lastGroup = lastGroup->next;
  _BNODE* group = list->RequestGroup(lastGroup, nullptr, all);
  _BNODE* line = group ? list->RequestLine(group, nullptr, nullptr, all) : nullptr;
  if (!line) {
    if (error) *error = "the block list has no free node";
    return false;
  }
  line->wAttr = options.latinLine ? kLatinLine : kOtherLine;
  built->line = line;

  std::mt19937 rng(options.seed);
  std::uniform_real_distribution<double> chance(0, 1);
  uint32_t lineInk = 0;
  _BNODE* last = nullptr;
  uint32_t previousIndex = 0;
  for (size_t i = 0; i < image.boxes.size(); ++i) {
    const linerender::SCharBox& b = image.boxes[i];
    _BNODE* c = list->RequestCharacter(line, last, nullptr, Rect(b));
    if (!c) {
      if (error) *error = "the block list has no free node";
      return false;
    }
    last = c;
    const uint16_t code = codes[i];
    c->wMark = 1;
    // Each node holds the ink count of its box, and the line gets the sum after the loop. Pixels
    // shared by overlapping boxes are counted once per box.
    c->dwCustom = InkIn(image, b);
    lineInk += c->dwCustom;
    // A code below 256 came from a single byte, which is what gets a character the alphabetic mark
    // here, whatever its script.
    if (code < 256) c->dwCustom2 = kAlphabeticMark;
    c->wCandNum = 1;
    c->wCandCode[0] = code;
    bool confused = false;
    if (options.confusionRate > 0) {
      // No character stands in two groups, so the search ends at the first group that holds it.
      for (std::u32string_view group : kLookAlikes) {
        if (group.find(b.code) == std::u32string_view::npos) continue;
        // Look-alikes that the code page lacks are left out, so the choice depends on the
        // character set: under CP1252 a 0 can turn into o or O but not into a circle, and a comma
        // has no partner and is never confused.
        std::vector<uint16_t> others;
        for (char32_t other : group) {
          uint16_t o = 0;
          if (other != b.code && EncodeCode(other, codePage, &o) && o != code &&
              std::find(others.begin(), others.end(), o) == others.end())
            others.push_back(o);
        }
        // Always draw, so that one character's confusion does not move the
        // others' when the rate changes from one run to the next.
        const double roll = chance(rng);
        if (!others.empty() && roll < options.confusionRate) {
          // The misreading goes first and the true code second, so the truth is still among the
          // candidates.
          c->wCandCode[0] = others[rng() % others.size()];
          c->wCandCode[1] = code;
          c->wCandNum = 2;
          confused = true;
        }
        break;
      }
    }
    // Scores fall with the rank: 90 for the first candidate, 80 for the second.
    for (uint16_t k = 0; k < c->wCandNum; ++k) {
      c->wCandAux[k] = static_cast<uint16_t>(k + 1);
      c->wCandScore[k] = static_cast<uint16_t>(90 - 10 * k);
    }
    built->truth.push_back(code);
    // Blanks have no box, so they show as a gap in the indexes. In "a b" the boxes have indexes 0
    // and 2, and the text between them, position 1, is a space. Blanks before the first character
    // are not recorded, and a gap without U+0020 gives 0.
    built->spaceBefore.push_back(i > 0 && b.index > previousIndex + 1 &&
                                 text.substr(previousIndex + 1, b.index - previousIndex - 1).find(U' ') !=
                                     std::u32string_view::npos);
    built->confused.push_back(confused);
    built->confusions += confused;
    previousIndex = b.index;
  }
  line->dwCustom = lineInk;
  group->dwCustom = 0;
  return true;
}

// The pointers lead into block, to the header at 0, the palette at 40 and the rows at 48. They
// hold until block is resized or destroyed, and a copied SPackedImage needs its own call.
_BITMAPPTR SPackedImage::Pointer() { return {block.data(), block.data() + 40, block.data() + 48}; }

SPackedImage PackImage(const linerender::SLineImage& image) {
  SPackedImage packed;
  const uint32_t stride = image.stride;
  // 48 bytes are the 40-byte header and two palette entries of 4 bytes.
  packed.block.assign(48 + static_cast<size_t>(stride) * static_cast<size_t>(image.height), 0xFF);
  const pixeltools::BITMAPINFOHEADER header{40, image.width, image.height, 1, 1, 0,
                                            stride * static_cast<uint32_t>(image.height), 0, 0, 2, 2};
  std::memcpy(packed.block.data(), &header, sizeof header);
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(packed.block.data() + 40, palette, sizeof palette);
  // Nothing checks the length here: image.bits must hold no more than stride * height bytes, as
  // Reset sizes it.
  std::copy(image.bits.begin(), image.bits.end(), packed.block.begin() + 48);
  return packed;
}

// A null line gives no codes. A confused node yields its look-alike, as that is the first
// candidate.
std::vector<uint16_t> LineCodes(const pixeltools::_BNODE* line) {
  std::vector<uint16_t> codes;
  for (const _BNODE* c = line ? line->child : nullptr; c; c = c->next)
    codes.push_back(c->type == pixeltools::BLOCK_SPACE ? uint16_t{0x20} : c->wCandCode[0]);
  return codes;
}

}  // namespace lineblocks
