// Cuts one sentence (a piece of text that holds Chinese) into word entries:
// longest dictionary words, single-byte runs kept whole, unmatched characters
// on their own, chains of overlapping words resolved, and a few fixed rules for
// particles and suffixes.
#pragma once

#include "segmentation/hanseg.h"
#include "segmentation/seg_build.h"
#include "segmentation/word_info.h"

namespace seg::HANSEG_NS {

// Segments sentence into list (capacity entries, all free on entry); *count
// receives the number of entries written. 0 when memory ran out.
int CutSentence(const char* sentence, LEXICAL* list, int capacity, int* count);
// CutSentence's segmentation; the words found are also recorded in inventory
// unless it is null. The words do not depend on the inventory.
int FindAllWordSimple(const char* sentence, LEXICAL* list, int capacity, int* count, SENWORD* inventory);

struct SWaveSegment {
  int pos = 0;
  int len = 0;
};
inline constexpr int kMaxWaveSegments = 6;

// Segments of the overlap chain that starts at the last character of the
// first word (start), left to right; returns their number.
int GetWaveInfo(const char* text, int start, SWaveSegment* segments);

int IsAlorNum(unsigned char c);
int IsNum(const char* s, int length);
int IsAscString(const char* s);

}  // namespace seg::HANSEG_NS
