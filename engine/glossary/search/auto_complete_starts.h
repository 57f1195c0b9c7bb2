#pragma once
// Where auto-complete starts scanning one initial letter of the words
// sequence. The sequence has no index inside a letter, so a prefix would be
// found by reading the letter from its first entry; this table keeps every
// 32nd entry's position and first units, and a prefix's scan starts at the
// last kept entry that sorts before the prefix. The answer is the same as
// from the letter's start: the entries skipped all sort before the prefix.
// Built once per installed glossary, on the first auto-complete, and shared
// by its searches.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CGlossarySearch;

class CAutoCompleteStarts {
public:
  static constexpr uint32_t kEvery = 32;
  static constexpr size_t kUnits = 16;

  // Reads the glossary's whole words sequence once.
  static std::shared_ptr<const CAutoCompleteStarts> Build(CGlossarySearch* search);

  // A position inside the letter of units[0] at or before the first entry
  // that begins with units; 0 when no kept entry sorts before them.
  uint32_t StartFor(const std::vector<uint16_t>& units) const;

private:
  struct SSample {
    uint32_t position = 0;
    std::array<uint16_t, kUnits> units{};
    uint8_t length = 0;   // units kept
    bool whole = false;   // the term is no longer than the units kept
  };
  // True when the sample sorts before every entry that begins with units;
  // false when it may not (a cut sample that agrees so far).
  static bool Before(const SSample& sample, const std::vector<uint16_t>& units);

  std::map<uint16_t, std::vector<SSample>> m_letters;
};
