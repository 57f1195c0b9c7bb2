// Writes the segmentation dictionaries (main dictionary and special-word slot
// list) from word lists, and walks or searches a written dictionary. Keys and
// lines are bytes in the dictionary's code page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "segmentation/dict_format.h"

namespace seg::format {

struct SDictMeaning {
  uint8_t attribute = 0;
  std::string line;  // part of speech\word\attribute field\meaning
};

struct SDictWord {
  std::string key;
  std::vector<SDictMeaning> meanings;
};

// A pattern of the special-word table with its sense lines.
struct SSpecialWord {
  std::string pattern;
  std::vector<SDictMeaning> senses;
};

struct SDictImage {
  std::string main;  // "hanseg.dat" / "hansegb.dat"
  std::string special;  // "scut.dat" / "scutb.dat"
};

enum class ETable { kNone, kOne, kTwo, kThree };

// Table of a key and the number of its bytes that are hashed (the first four
// units, or all of them when it has fewer).
ETable PlaceKey(const std::string& key, int* hashed_bytes);
// Slot offset of a key in the main dictionary; kNone when it cannot be placed.
uint32_t SlotOfKey(const std::string& key);

// Lays out the dictionary. Words with the same key are merged; keys that
// cannot be placed or are too long are reported in *error and skipped.
bool WriteDictionary(std::vector<SDictWord> words, const std::vector<SSpecialWord>& specials,
                     SDictImage* image, std::string* error);

// Calls visit for every word record of the word tables (table 1 to 3) and of
// the special-word table (table 0), with its meaning texts. False when the
// file is corrupt.
bool ForEachWord(CDictFile& file,
                 const std::function<void(int table, const std::string& key,
                                          const std::vector<SMeaning>& meanings)>& visit);

// Finds the record whose key is exactly key; fills meanings.
bool LookupExact(CDictFile& file, const std::string& key, std::vector<SMeaning>* meanings);

}  // namespace seg::format
