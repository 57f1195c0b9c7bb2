#include "engine/linguistics/corrections/engine/nearest_words_index.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Words up to this long count their distinct units by comparing each unit
// with those before it; longer ones sort a copy.
constexpr int kDistinctByComparison = 48;

}  // namespace

uint32_t CPrefixTree::IdCount(size_t k) const {
  const uint16_t count = m_nodes[k].idCount;
  if (count < kManyIds) {
    return count;
  }
  const auto many = std::lower_bound(m_manyIds.begin(), m_manyIds.end(), std::make_pair(static_cast<uint32_t>(k), 0u));
  return many->second;
}

uint64_t CNearestWordsIndex::MaskOf(const uint16_t* units, int length) {
  uint64_t mask = 0;
  for (int i = 0; i < length; ++i) {
    mask |= UnitBit(units[i]);
  }
  return mask;
}

int CNearestWordsIndex::CountDistinct(const uint16_t* units, int length) {
  if (length <= kDistinctByComparison) {
    int distinct = 0;
    for (int i = 0; i < length; ++i) {
      int before = 0;
      while (before < i && units[before] != units[i]) {
        ++before;
      }
      distinct += before == i ? 1 : 0;
    }
    return distinct;
  }
  std::vector<uint16_t> sorted(units, units + length);
  std::sort(sorted.begin(), sorted.end());
  return static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

void CNearestWordsIndex::Reserve(uint64_t sequenceBytes) {
  // A pair takes two bytes a unit and four for its terminators, its word
  // one unit at least.
  constexpr uint64_t kMostUnits = uint64_t{1} << 25;
  constexpr uint64_t kMostPairs = uint64_t{1} << 22;
  const uint64_t units = std::min(sequenceBytes / 2, kMostUnits);
  const uint64_t pairs = std::min(sequenceBytes / 6, kMostPairs);
  m_units.reserve(static_cast<size_t>(units));
  m_start.reserve(static_cast<size_t>(pairs));
  m_wordLength.reserve(static_cast<size_t>(pairs));
  m_entries.reserve(static_cast<size_t>(pairs));
}

void CNearestWordsIndex::Add(const uint16_t* word, int wordLength, const uint16_t* key, int keyLength) {
  SEntry entry;
  entry.keyLength = static_cast<uint32_t>(keyLength);
  if (m_seen.empty()) {
    m_seen.assign(size_t{1} << 10, 0);
  }
  // The units below 128 (most words hold only those) are counted in two
  // words held in registers, the rest in the table; the mask in the same
  // pass.
  uint32_t distinct = 0;
  uint64_t low = 0;
  uint64_t high = 0;
  uint64_t mask = 0;
  bool others = false;
  for (int i = 0; i < wordLength; ++i) {
    const uint16_t u = word[i];
    mask |= UnitBit(u);
    const uint64_t bit = uint64_t{1} << (u & 63u);
    if (u < 64) {
      distinct += (low & bit) == 0 ? 1u : 0u;
      low |= bit;
    } else if (u < 128) {
      distinct += (high & bit) == 0 ? 1u : 0u;
      high |= bit;
    } else {
      uint64_t& bits = m_seen[u >> 6];
      distinct += (bits & bit) == 0 ? 1u : 0u;
      bits |= bit;
      others = true;
    }
  }
  if (others) {
    for (int i = 0; i < wordLength; ++i) {
      m_seen[word[i] >> 6] = 0;
    }
  }
  entry.distinct = distinct;
  entry.mask = mask;
  m_entries.push_back(entry);
  m_start.push_back(static_cast<uint32_t>(m_units.size()));
  m_wordLength.push_back(static_cast<uint32_t>(wordLength));
  m_units.insert(m_units.end(), word, word + wordLength);
  m_units.insert(m_units.end(), key, key + keyLength);
}

namespace {

// The first four units as one number that orders as they do (a shorter
// string's missing units count as 0, below every unit).
uint64_t LeadingUnits(const uint16_t* units, int length) {
  uint64_t lead = 0;
  for (int i = 0; i < 4; ++i) {
    lead = (lead << 16) | (i < length ? units[i] : 0u);
  }
  return lead;
}

// The ids in the order of their strings, equal strings in the order of
// their ids.
template <typename StringOf>
void SortByUnits(std::vector<uint32_t>& ids, const StringOf& string) {
  struct SItem {
    uint64_t lead;
    uint32_t id;
  };
  std::vector<SItem> items;
  items.reserve(ids.size());
  for (const uint32_t id : ids) {
    const auto [units, length] = string(id);
    items.push_back(SItem{LeadingUnits(units, length), id});
  }
  std::sort(items.begin(), items.end(), [&string](const SItem& a, const SItem& b) {
    if (a.lead != b.lead) {
      return a.lead < b.lead;
    }
    const auto [x, xLength] = string(a.id);
    const auto [y, yLength] = string(b.id);
    if (std::lexicographical_compare(x, x + xLength, y, y + yLength)) {
      return true;
    }
    if (std::lexicographical_compare(y, y + yLength, x, x + xLength)) {
      return false;
    }
    return a.id < b.id;
  });
  for (size_t i = 0; i < items.size(); ++i) {
    ids[i] = items[i].id;
  }
}

template <typename StringOf>
bool IsSortedByUnits(const std::vector<uint32_t>& ids, const StringOf& string) {
  for (size_t i = 1; i < ids.size(); ++i) {
    const auto [x, xLength] = string(ids[i - 1]);
    const auto [y, yLength] = string(ids[i]);
    if (std::lexicographical_compare(y, y + yLength, x, x + xLength)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void CNearestWordsIndex::Finish() {
  std::vector<uint64_t>().swap(m_seen);
  const auto word = [this](uint32_t id) { return std::pair<const uint16_t*, int>(Word(id), WordLength(id)); };
  const auto key = [this](uint32_t id) { return std::pair<const uint16_t*, int>(Key(id), KeyLength(id)); };
  std::vector<uint32_t> keyed;
  std::vector<uint32_t> keyless;
  for (uint32_t id = 0; id < Size(); ++id) {
    (KeyLength(id) > 0 ? keyed : keyless).push_back(id);
  }
  // A compiled glossary stores its words sorted, so only other sequences
  // are sorted here. The words without a key (phrases, mostly: the largest
  // tree) and the keys (sorted afresh, equal keys in the order of their
  // ids) are laid out on threads of their own while this one builds the
  // keyed words; all only read the entries.
  const auto buildKeyless = [this, &keyless, &word] {
    if (!IsSortedByUnits(keyless, word)) {
      SortByUnits(keyless, word);
    }
    m_keylessWords.Build(keyless, word);
  };
  std::vector<uint32_t> byKey = keyed;
  const auto buildKeys = [this, &byKey, &key] {
    SortByUnits(byKey, key);
    m_keys.Build(byKey, key);
  };
  // Without a thread to spare, a tree is built here.
  const auto start = [](const auto& build) {
    std::thread builder;
    try {
      builder = std::thread(build);
    } catch (const std::system_error&) {
      build();
    }
    return builder;
  };
  std::thread keylessBuilder = start(buildKeyless);
  std::thread keysBuilder = start(buildKeys);
  if (!IsSortedByUnits(keyed, word)) {
    SortByUnits(keyed, word);
  }
  m_keyedWords.Build(keyed, word);
  // Children come after their parent, so one backward pass folds each
  // node's keys into its parent's.
  m_keySpans.assign(m_keyedWords.NodeCount(), SKeySpan());
  for (size_t k = m_keySpans.size(); k-- > 0;) {
    SKeySpan& span = m_keySpans[k];
    for (const uint32_t* id = m_keyedWords.IdsBegin(k); id != m_keyedWords.IdsEnd(k); ++id) {
      const int length = KeyLength(*id);
      const uint8_t saturated = static_cast<uint8_t>(std::min(length, 0xFF));
      span.shortest = std::min(span.shortest, saturated);
      span.longest = std::max(span.longest, saturated);
      const uint16_t* units = Key(*id);
      for (int i = 0; i < length; ++i) {
        span.mask |= KeyUnitBit(units[i]);
      }
      span.units |= m_entries[*id].mask;
    }
    const CPrefixTree::SNode& node = m_keyedWords.Node(k);
    for (uint32_t c = node.children; c < node.children + node.childCount; ++c) {
      span.shortest = std::min(span.shortest, m_keySpans[c].shortest);
      span.longest = std::max(span.longest, m_keySpans[c].longest);
      span.mask |= m_keySpans[c].mask;
      span.units |= m_keySpans[c].units;
    }
  }
  m_placeKeys.clear();
  m_placeKeyStart.assign(1, 0);
  m_placeKeyStart.reserve(m_keyedWords.IdCountAll() + 1);
  for (size_t place = 0; place < m_keyedWords.IdCountAll(); ++place) {
    const uint32_t id = m_keyedWords.IdAt(place);
    m_placeKeys.insert(m_placeKeys.end(), Key(id), Key(id) + KeyLength(id));
    m_placeKeyStart.push_back(static_cast<uint32_t>(m_placeKeys.size()));
  }
  for (std::thread* builder : {&keylessBuilder, &keysBuilder}) {
    if (builder->joinable()) {
      builder->join();
    }
  }
}
