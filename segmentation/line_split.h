// The first stage of segmentation: a line is cut into pieces at punctuation
// and script changes; pieces with Chinese go to the sentence segmenter, pieces
// of single-byte text are passed through whole.
#pragma once

#include "segmentation/hanseg.h"
#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS {

inline constexpr int kMaxWordLen = 100;
inline constexpr int kMaxSpecWordNum = 200;

// The build's implementation of TransHanseg (see hanseg.h).
int TransHanseg(const char* text, LEXICAL* out, int max, int* count);
// OpenDict: a null folder means the folder of the loaded library.
int OpenDict(const char* folder);
void CloseDict();
void free_lexical(LEXICAL* entry);

// 9:30 and 23:59 are times: piece holds the hour, colon_pos is the position of
// the ':' in text.
int IsTime(const char* piece, int length, const char* text, int colon_pos);
int IsStrNum(const char* s, int n);

}  // namespace seg::HANSEG_NS
