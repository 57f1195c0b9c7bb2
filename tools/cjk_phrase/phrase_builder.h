#pragma once

// Builds the phrase file of a CJK recognizer build from a word list: for
// each character, the characters that follow it inside words, most words
// first (layout in ocr/cjkcore/cjk_data_format.md).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cjk_phrase {

// Composes conjoining Hangul jamo (initial, vowel, optional final) into
// precomposed syllables; everything else is kept.
std::u32string ComposeHangul(std::u32string_view text);

// The word of a hunspell dictionary line ("word/flags"), or empty.
std::u32string DictionaryWord(std::string_view line);

// The Korean phrase file: the followers of each KS X 1001 character among the
// 2350 Hangul syllables, ordered by the number of words holding the pair,
// ties by code. False with a reason when iconv lacks CP949.
bool BuildKoreanPhraseFile(const std::vector<std::u32string>& words, std::vector<uint8_t>* file, std::string* error);

}  // namespace cjk_phrase
