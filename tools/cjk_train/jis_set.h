#pragma once

// The classes of the Japanese recognizer build as the trainer draws them.

#include <cstdint>
#include <string>
#include <vector>

namespace cjk_train {

// Unicode of each of the 6627 classes, through iconv's CP932 for the
// Shift-JIS classes; 0 for the classes no glyph stands for (88 40 to 88 45).
// 81 DC, 81 DD, 81 CA and 81 C7 are drawn as the vertical brackets ︵ ︶ ﹁ ﹂
// that a vertical line's rules read them as; the single bytes 0x99, 0xA9 and
// 0xAE as ™ © ®. False with a reason when iconv lacks CP932.
bool JapaneseClassCharacters(std::vector<char32_t>* out, std::string* error);

}  // namespace cjk_train
