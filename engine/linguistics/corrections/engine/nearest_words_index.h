#pragma once
// One glossary's words sequence held in memory for the nearest-words
// generator, so that a seed is measured only against the words that can
// still come near it rather than against every pair of the file.
//
// Entries keep the sequence's order (their number is their place in the
// stream) and are grouped by word length; each carries its key length, its
// count of distinct units and a 64-bit mask of its units (hashed), from
// which cheap lower bounds of a seed's distances are read.

#include <cstddef>
#include <cstdint>
#include <vector>

class CNearestWordsIndex {
public:
  struct SEntry {
    uint32_t id = 0;  // place in the stream
    uint32_t keyLength = 0;
    uint32_t distinct = 0;
    uint64_t mask = 0;
  };

  // Words at least this long share the last group.
  static constexpr int kLongWords = 64;

  static uint64_t UnitBit(uint16_t unit) { return uint64_t{1} << ((unit ^ (unit >> 6)) & 63u); }
  static uint64_t MaskOf(const uint16_t* units, int length);
  static int CountDistinct(const uint16_t* units, int length);

  // Appends the next pair of the stream (wordLength above 0).
  void Add(const uint16_t* word, int wordLength, const uint16_t* key, int keyLength);

  size_t Size() const { return m_start.size(); }
  const uint16_t* Word(uint32_t id) const { return m_units.data() + m_start[id]; }
  int WordLength(uint32_t id) const { return static_cast<int>(m_wordLength[id]); }
  const uint16_t* Key(uint32_t id) const { return Word(id) + m_wordLength[id]; }
  int KeyLength(uint32_t id) const { return static_cast<int>(m_keyLength[id]); }
  // Entries of one word length (the last group: kLongWords and more).
  const std::vector<SEntry>& Group(int wordLength) const;

  // How many times the streaming walk asked whether to stop (once per
  // chunk it finished), so a stop request is honoured alike.
  int StopChecks() const { return m_stopChecks; }
  void SetStopChecks(int checks) { m_stopChecks = checks; }

private:
  std::vector<uint16_t> m_units;
  std::vector<uint32_t> m_start;
  std::vector<uint32_t> m_wordLength;
  std::vector<uint32_t> m_keyLength;
  std::vector<std::vector<SEntry>> m_groups = std::vector<std::vector<SEntry>>(kLongWords + 1);
  int m_stopChecks = 0;
};
