#pragma once

// The classes of the Korean recognizer build as the trainer draws them: the
// Unicode character of every class, and the component record of every
// Hangul syllable that the template file carries.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cjk_train {

// Unicode of each of the 7336 classes (through iconv's CP949 for the
// KS X 1001 classes); false with a reason when iconv lacks CP949.
bool KoreanClassCharacters(std::vector<char32_t>* out, std::string* error);

// The 6-byte component record of a precomposed Hangul syllable (U+AC00 to
// U+D7A3): the layout code, then initial, vowel or vowels, finals; tense
// consonants are one code, consonant clusters two. All zero for anything
// else.
std::array<uint8_t, 6> HangulComponents(char32_t syllable);

}  // namespace cjk_train
