// Chinese numerals to digits, number openings and week names. Ranges are a
// start byte index and an inclusive end byte index into a NUL-terminated text.
#pragma once

#include <string>

#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS {

// Each part of a number (ten-thousands of ten-thousands, ten-thousands,
// thousands, hundreds, tens, units, fraction) holds at most this many digits;
// a longer number is refused.
inline constexpr size_t kMaxNumberPartDigits = 31;

// Value of the numeral character (一 to 九, 零, their capitals, 两) at text, or -1.
int NumeralValue(const char* text);

// Reads the numeral in text[start..end] into *out (emptied first). 1 on
// success; 0 when the number does not fit its parts.
int GetNum(const char* text, int start, int end, std::string* out, int* count);
int CnNumToArab(const char* text, std::string* out, int start, int end);
int is_ArabNum(const char* text, int n);
// Fractions (三分之一 -> 1/3) and percentages (百分之五 -> 5%).
int ReplaceNumericChar(const char* text, std::string* out, int* length, int start, int end);
int IsNumFirstChar(const char* text, int* width);
int AllDigitCharNumer(const char* text, int* n);
int AllDigitCharDenom(const char* text, int n);
int IsWeekName(const char* text);
void CopyWeekJPString(std::string* out, const char* text, int n);

}  // namespace seg::HANSEG_NS
