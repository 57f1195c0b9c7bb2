#pragma once
// The two small tables beside the words sequence (section 11): the index of
// each initial letter's first entry (section 14) and the longest term per
// initial letter (section 15). Readers return false on a damaged table and
// keep the entries read so far.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <vector>

struct SInitialLetterSequenceStart {
  uint16_t letter = 0;  // a UTF-16 code unit
  uint64_t offset = 0;  // of the letter's first entry in section 11
};

struct SInitialLetterMaxTermLengths {
  uint16_t letter = 0;
  uint32_t length = 0;
};

class CWordsSequenceIndex {
public:
  // Version 1, then every entry with a u32 (width 4) or u64 (width 8)
  // offset; the bytes written. A short write throws CWriteFailureException.
  uint64_t WriteTable(uint32_t offsetWidth, BWriter& writer) const;
  // False on a short table, a version other than 1 or a width other than 4 or 8.
  bool ReadTable(BReader& reader, uint32_t offsetWidth);
  bool ReadTable(const void* data, uint32_t length, uint32_t offsetWidth);

  void Append(uint16_t letter, uint64_t offset) { m_entries.push_back({letter, offset}); }
  const std::vector<SInitialLetterSequenceStart>& GetEntries() const { return m_entries; }

private:
  std::vector<SInitialLetterSequenceStart> m_entries;
};

class CWordsSequenceMaxLengths {
public:
  // 6 bytes an entry; the bytes written.
  int WriteTable(BWriter& writer) const;
  bool ReadTable(BReader& reader);
  bool ReadTable(const void* data, uint32_t length);
  // The first entry's length for the letter; 0 when it has none.
  int GetMaxTermLengthForInitialCharacter(uint16_t letter) const;

  void Append(uint16_t letter, uint32_t length) { m_entries.push_back({letter, length}); }
  const std::vector<SInitialLetterMaxTermLengths>& GetEntries() const { return m_entries; }

private:
  std::vector<SInitialLetterMaxTermLengths> m_entries;
};
