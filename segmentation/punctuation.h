// Punctuation classes of double-byte characters and Chinese numeral tests and
// converters.
#pragma once

#include <string>

#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS {

// Classes that the sentence splitter acts on.
enum EPunctClass : unsigned {
  kPunctEnd = 0,        // ends the piece (. ! ? : ; #)
  kPunctComma = 1,
  kPunctKeep = 2,       // appended (ASCII replacement or the character itself)
  kPunctOpenQuote = 3,
  kPunctOpenSingle = 4,
  kPunctCloseQuote = 5,
  kPunctCloseSingle = 6,
  kPunctOpenBracket = 7,
  kPunctCloseBracket = 8,
  kPunctControl = 9,    // CR, LF, tab: dropped
  kPunctDitto = 10,
  kPunctSpace = 12,     // ideographic space: dropped
  kPunctEnumComma = 16, // 、 appended and ends the piece
};

// Classifies the character at c (a double-byte character, CR LF, or a single
// byte followed by a NUL); only c[0] and c[1] are read. rep (3 bytes)
// receives the replacement.
unsigned changepunct(const char* c, char* rep);
// True when c is a double-byte character that changepunct keeps as it is
// (class kPunctKeep, the character itself its replacement), as most are.
bool KeptAsItIs(const char* c);
int IsCnNum(const char* s, int n);
int IsMiniChar(char c);

// Numeral converters.
int CNToNum(const char* s, std::string* out);
int is_CnHeadNum(const char* s, std::string* out);
// Converts a numeral expression (一千二百三十四, 三点五, 百分之五, 三分之一 ...)
// into digits with thousands separators. 0 when it is not a number or too long.
int GetCNumToNum(const char* s, std::string* out);
int three_comma(std::string* digits);
int BgCNToNum(const char* text, std::string* out, int* consumed, unsigned char variants);

}  // namespace seg::HANSEG_NS
