#include "engine/linguistics/corrections/engine/nearest_words_index.h"

#include <algorithm>

uint64_t CNearestWordsIndex::MaskOf(const uint16_t* units, int length) {
  uint64_t mask = 0;
  for (int i = 0; i < length; ++i) {
    mask |= UnitBit(units[i]);
  }
  return mask;
}

int CNearestWordsIndex::CountDistinct(const uint16_t* units, int length) {
  std::vector<uint16_t> sorted(units, units + length);
  std::sort(sorted.begin(), sorted.end());
  return static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

void CNearestWordsIndex::Add(const uint16_t* word, int wordLength, const uint16_t* key, int keyLength) {
  SEntry entry;
  entry.id = static_cast<uint32_t>(m_start.size());
  entry.keyLength = static_cast<uint32_t>(keyLength);
  entry.distinct = static_cast<uint32_t>(CountDistinct(word, wordLength));
  entry.mask = MaskOf(word, wordLength);
  m_start.push_back(static_cast<uint32_t>(m_units.size()));
  m_wordLength.push_back(static_cast<uint32_t>(wordLength));
  m_keyLength.push_back(static_cast<uint32_t>(keyLength));
  m_units.insert(m_units.end(), word, word + wordLength);
  m_units.insert(m_units.end(), key, key + keyLength);
  m_groups[static_cast<size_t>(std::min(wordLength, kLongWords))].push_back(entry);
}

const std::vector<CNearestWordsIndex::SEntry>& CNearestWordsIndex::Group(int wordLength) const {
  return m_groups[static_cast<size_t>(std::clamp(wordLength, 0, kLongWords))];
}
