#pragma once
// Right-to-left reordering of narrow Hebrew and Arabic text between logical
// order (as typed) and visual order (as a left-to-right display shows it),
// without Unicode: direction comes from the charset's right-to-left letters
// and a few character classes; numbers and Latin words stay readable,
// brackets are mirrored inside right-to-left runs, and in markup mode tags
// stay balanced while runs are reversed.

#include <cstdint>

enum e_dir : int32_t {
  DIR_NONE = 0,  // neutral
  DIR_RTL = 1,
  DIR_LTR = 2,
};

// Reorders the zero-terminated input into *output. With size below 1 the
// output is allocated with malloc (stored through output on success; the
// caller frees it); otherwise *output is the caller's buffer of size bytes,
// and output that does not fit is cut. positions, when not null, receives for
// every output byte the input offset it came from (-1 for added closing
// tags), at most positionsCapacity entries; a negative positionsCapacity
// means as many as the caller's output buffer holds (size - 1) or, with an
// allocated output, the input's length. Returns 0 on success, 1 on failure.
int invert_html(char** output, int size, const char* input, e_dir baseDirection, char charsetLetter, bool markup,
                e_dir displayDirection, int* positions, int positionsCapacity = -1);

// Reorders a plain zero-terminated text in place (same length); positions
// as above, room for the text's length. Returns 0 on success, 1 on failure
// (text untouched).
int invert_rtl(char* text, char charsetLetter, e_dir baseDirection, e_dir displayDirection, int* positions);

// Reorders a glossary term of a Hebrew or Arabic charset in place for
// display, keeping a slash at the start of the word it precedes and
// dollar-delimited tokens after the word they follow. Terms of other
// charsets are left as they are. Returns 0, or 1 on failure (term untouched).
int invert_rtl_expr(char* text, char charsetLetter);
