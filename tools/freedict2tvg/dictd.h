#pragma once
// dictd databases as FreeDict ships them: an index of lines "key TAB offset
// TAB length" (offset and length as base-64 numbers, digits
// A-Z a-z 0-9 + /) and the entries' text (.dict, or .dict.dz: gzip).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Dictd {

struct SIndexEntry {
  std::string key;  // folded by the database's maker
  uint64_t offset = 0;
  uint64_t length = 0;
  uint32_t line = 0;  // 1-based line of the index
};

// A base-64 number of the index; false for an empty text, a character
// outside the alphabet or a value above 2^48 (no dictionary is that big).
bool ParseNumber(std::string_view text, uint64_t& value);

// Every line of the index (an empty last line aside). False with the line
// number in `error` for a line without its three fields or with a bad
// number; nothing is dropped silently.
bool ParseIndex(std::string_view text, std::vector<SIndexEntry>& entries, std::string& error);

// The whole text of a .dict or .dict.dz file (zlib reads both); the error
// names the file and the system's reason.
bool ReadDictionary(const std::string& path, std::string& text, std::string& error);

}  // namespace Dictd
