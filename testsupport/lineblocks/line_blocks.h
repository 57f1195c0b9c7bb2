#pragma once

// Turns a rendered line (text and the box of every inked character) into the
// block list that a recognizer leaves for the corrections: one group, one
// line, a character node per box with its code in the character set's code
// page, scores, and the alphabetic recognizer's mark on Latin characters.
// Look-alike confusions can be seeded: the node then reads a look-alike first
// and the true code second, as a recognizer that nearly got it right.
//
// The library calls the block list's own members; whoever links it links the
// image tools too (their object library in tests, libpixeltools.so elsewhere).

#include "ocr/shared/pixeltools_records.h"
#include "testsupport/linerender/line_image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lineblocks {

// The iconv name of the code page of a character-set word (by its high byte:
// 0x0200 Big5, 0x0300 GB2312, 0x0400 Shift-JIS, 0x0500 KS X 1001, 0x0600 to
// 0x0B00 the Western European sets); null for the others.
const char* CodePageOf(uint32_t charSet);

// One character in a code page in the nodes' form: a single byte as it is, a
// double-byte code with its lead byte in the low 8 bits. False when the code
// page has no such character.
bool EncodeCode(char32_t code, const char* codePage, uint16_t* out);

struct SBuildOptions {
  uint32_t charSet = 0x0300;  // the settings' character-set word
  bool latinLine = false;     // attribute 64 (a Latin line) instead of 128
  double confusionRate = 0;   // chance that a character with look-alikes is misread
  uint32_t seed = 1;          // the confusions are reproducible for a seed
};

struct SBuiltLine {
  pixeltools::_BNODE* line = nullptr;
  std::vector<uint16_t> truth;        // the true code of every character node, in order
  std::vector<uint8_t> spaceBefore;   // 1 where blanks stand in the text before the node
  std::vector<uint8_t> confused;      // 1 where the node reads a seeded look-alike first
  size_t confusions = 0;
};

// Appends the line to an empty or constructed list (a new group of one line).
// Characters are in text order. Fails, naming the character, when the code
// page cannot hold one.
bool BuildBlocks(const linerender::SLineImage& image, std::u32string_view text, const SBuildOptions& options,
                 pixeltools::_BLIST* list, SBuiltLine* built, std::string* error);

// The line image as the corrections take it: a packed 1-bit bitmap (header,
// two-entry palette, rows bottom-up) and the pointer triple into it.
struct SPackedImage {
  std::vector<uint8_t> block;
  _BITMAPPTR Pointer();
};
SPackedImage PackImage(const linerender::SLineImage& image);

// The codes of the line's nodes in order, spaces as 0x20.
std::vector<uint16_t> LineCodes(const pixeltools::_BNODE* line);

}  // namespace lineblocks
