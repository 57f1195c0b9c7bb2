#pragma once

// The entries of a packaged FreeDict dictionary and the fixed word mix the
// lookup benchmarks send: headwords drawn at random and misspelt headwords
// (a letter replaced, never a headword itself), shuffled with a fixed seed.

#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/dictd.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace benchmix {

struct SEntry {
  std::string headword;
  std::string definition;  // plain text
};

// The entries of BASE.index and BASE.dict.dz; false when none were read.
inline bool ReadFreeDictEntries(const std::string& base, std::vector<SEntry>& entries) {
  std::string error;
  std::string index;
  {
    std::ifstream in(base + ".index", std::ios::binary);
    if (!in) {
      return false;
    }
    index.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<Dictd::SIndexEntry> lines;
  std::string dict;
  if (!Dictd::ParseIndex(index, lines, error) || !Dictd::ReadDictionary(base + ".dict.dz", dict, error)) {
    std::cerr << error << "\n";
    return false;
  }
  for (const Dictd::SIndexEntry& line : lines) {
    if (FreeDict::IsDatabaseEntry(line) || line.offset + line.length > dict.size()) {
      continue;
    }
    const FreeDict::SEntry split = FreeDict::ParseEntry(std::string_view(dict).substr(line.offset, line.length));
    if (!split.headword.empty()) {
      entries.push_back({split.headword, split.body});
    }
  }
  return !entries.empty();
}

inline std::vector<std::string> MakeWordMix(const std::vector<SEntry>& entries, size_t headwords, size_t misses) {
  std::mt19937 random(20261217);
  std::vector<std::string> mix;
  for (size_t i = 0; i < headwords; ++i) {
    mix.push_back(entries[random() % entries.size()].headword);
  }
  std::set<std::string> known;
  for (const SEntry& e : entries) {
    known.insert(e.headword);
  }
  while (mix.size() < headwords + misses) {
    std::string word = entries[random() % entries.size()].headword;
    if (word.size() < 4 || word.find(' ') != std::string::npos) {
      continue;
    }
    word[1 + random() % (word.size() - 2)] = static_cast<char>('a' + random() % 26);
    if (known.count(word) == 0) {
      mix.push_back(word);
    }
  }
  std::shuffle(mix.begin(), mix.end(), random);
  return mix;
}

}  // namespace benchmix
