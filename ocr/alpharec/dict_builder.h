#pragma once

// Writes the word dictionary the recognizer searches: a header of 32
// little-endian 32-bit words (word 1: the offset of the word area; word L
// for L = 2 to 31: the offset inside the word area where the words of length
// L start, word L + 1 where they end), then the words of each length without
// terminators, ascending by the folded comparison of the search.

#include "ocr/alpharec/word_format.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDictionaryStats {
  size_t kept = 0;        // distinct words written
  size_t tooShortOrLong = 0;
  size_t unknownByte = 0;  // a byte the build has no class for
  size_t duplicates = 0;   // equal to a kept word once folded
};

// Builds the image from code page 1253 words: keeps words of 2 to 30 bytes
// whose every byte is a character of the build, drops folded duplicates
// (the first spelling stays) and sorts each length group.
std::vector<uint8_t> BuildDictionaryImage(const std::vector<std::string>& words, SDictionaryStats* stats);
// The same for the words of any build's format, of 2 to the format's longest
// bytes, stored folded when the format says so (the groups beyond the
// longest stay empty).
std::vector<uint8_t> BuildWordImage(const std::vector<std::string>& words, const SWordFormat& format,
                                    SDictionaryStats* stats);
// The words of a checked image, group by group in stored order, up to the
// longest word the build searches.
std::vector<std::string> DictionaryWords(const uint8_t* data, uint32_t size);
