#pragma once

// Builds the phrase file of a CJK recognizer build from a word list: for
// each character, the characters that follow it inside words, most words
// first (layout in ocr/cjkcore/cjk_data_format.md).

#include "ocr/hanzirec/hanzirec.h"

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

// One entry of a mecab dictionary source line ("surface,left,right,cost,...")
// already in UTF-8: the surface and the cost; false for a line that is not one.
bool MecabEntry(std::string_view line, std::u32string* surface, int32_t* cost);

// The weight a word of the given cost adds to each pair of characters in it:
// cheaper words are commoner and count more (16000 - cost, at least 1).
int32_t CostWeight(int32_t cost);

// The Japanese phrase file "bphrase.jap": 4397 rows of 72 bytes, one for
// each preceding character (row (lead - 0x81) x 189 + trail - 0x40 of its
// Shift-JIS bytes); a row holds up to 36 following kana and kanji, lead byte
// first, heaviest pairs first (ties by code), closed by a zero byte when it
// is shorter. False with a reason when iconv lacks CP932.
bool BuildJapanesePhraseFile(const std::vector<std::pair<std::u32string, int32_t>>& words, std::vector<uint8_t>* file,
                             std::string* error);

// A Chinese phrase file: one 72-byte row for each phrase index of the set
// (6768 GB rows, 5401 Big5 rows); a back row lists the first-level hanzi
// that follow the row's character inside words, a fore row those that
// precede it, up to 36, heaviest first by the summed frequencies of the
// words holding the pair (ties in code order), lead byte first, closed by a
// zero byte when shorter. Words holding a character that is no hanzi of the
// set are left out and counted in *dropped. False with a reason when iconv
// lacks the set's code page.
bool BuildChinesePhraseFile(hanzirec::ESet set, bool fore, const std::vector<std::pair<std::u32string, int64_t>>& words,
                            std::vector<uint8_t>* file, int64_t* dropped, std::string* error);

}  // namespace cjk_phrase
