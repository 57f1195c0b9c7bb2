#pragma once

// The Japanese word lists of the scanner's phrase cutter, made from an SKK
// dictionary (EUC-JP): every okuri-nasi entry gives its reading and its
// candidates, annotations (";...") removed, each kept when it has 1 to 8
// characters and no ASCII (number templates "#1", program forms "(...)"
// and Latin abbreviations drop out so). Okuri-ari entries, whose readings
// end in a bare inflection letter, are not words of a line.

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace jpwords {

inline constexpr size_t kLongestWord = 8;

struct SSkkWords {
  // byLength[k - 1]: the UTF-8 words of k characters.
  std::array<std::set<std::string>, kLongestWord> byLength;
  size_t entries = 0;    // okuri-nasi entries read
  size_t malformed = 0;  // lines not EUC-JP, or not "reading /candidate/.../"
};

// Reads a whole dictionary's bytes. False with the reason only when the
// converter cannot be set up; damaged lines are counted and skipped.
bool ReadSkkDictionary(std::string_view eucJp, SSkkWords& out, std::string& error);

// The text of one list: its words in byte order, one a line.
std::string ListText(const std::set<std::string>& words);

}  // namespace jpwords
