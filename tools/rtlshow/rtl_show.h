#pragma once
// tvo-rtlshow: shows how the engine reorders Hebrew and Arabic text for
// display (narrow reordering and the paragraph bidirectional algorithm) and
// which words ParseLine finds around a click position. Text comes and goes
// as UTF-8.

#include "engine/services/rtl/rtl_reorder.h"

#include <string>
#include <vector>

namespace rtlshow {

struct SShown {
  bool ok = false;
  std::string text;   // the lines to print
  std::string error;  // why it failed
};

struct SReorderRequest {
  std::string utf8;
  char charsetLetter = 'L';
  e_dir base = DIR_RTL;
  e_dir display = DIR_LTR;
  bool markup = false;
  bool term = false;  // reorder as a glossary term (slashes, $tokens$)
};

// Converts to the letter's charset, reorders, converts back; the visual
// text and, for plain and markup text, the input offset of each output byte.
SShown Reorder(const SReorderRequest& request);

// The paragraph in visual order and the logical index of each shown
// character. direction: 0 left-to-right, 1 right-to-left, -1 from the
// paragraph's first strong character.
SShown Bidi(const std::string& utf8, int direction);

struct SParseRequest {
  std::string utf8;
  int position = 0;  // byte offset
  char insert = 0;
  std::string delimiters;  // "" none, "default" the default set, else the set
  std::vector<std::string> patterns;  // empty: no pattern list
  int count = 4;
};

// The ranges ParseLine finds, each with its text.
SShown Parse(const SParseRequest& request);

}  // namespace rtlshow
