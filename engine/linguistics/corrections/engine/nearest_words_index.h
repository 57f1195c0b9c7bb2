#pragma once
// One glossary's words sequence held in memory for the nearest-words
// generator, so that a seed is measured only against the words that can
// still come near it rather than against every pair of the file.
//
// Entries keep the sequence's order (their number is their place in the
// stream); each carries its key length, its count of distinct units and a
// 64-bit mask of its units (hashed), from which cheap lower bounds of a
// seed's distances are read. Three prefix trees share the entries: the
// words that have a key, the words that have none, and the keys (each key
// node listing the entries of that key). One row of a distance table then
// serves every string of a prefix, and a prefix already too far away skips
// every string below it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Strings as a tree of shared prefixes, its nodes in depth-first order:
// node k adds one unit to its parent's prefix (the nearest node before it
// of one less depth; the root, depth 0, is not stored), its descendants are
// the nodes after it up to End, and the entries whose string is its prefix
// are those from FirstId up to the next node's FirstId. Shortest and
// Longest give how many units the strings at or below the node have beyond
// its prefix (Longest kMoreUnits when it may be more than that), so that a
// walk can bound what the units still to come must cost.
class CPrefixTree {
public:
  static constexpr uint16_t kMoreUnits = 0xFFFF;

  struct SNode {
    uint32_t end = 0;
    uint32_t firstId = 0;
    uint32_t depth = 0;
    uint16_t unit = 0;
    uint16_t shortest = kMoreUnits;
    uint16_t longest = 0;
  };

  // ids in the order of their strings (equal strings adjacent); string(id)
  // gives a pointer and a length above 0.
  template <typename StringOf>
  void Build(const std::vector<uint32_t>& ids, const StringOf& string);

  size_t NodeCount() const { return m_nodes.size(); }
  const SNode& Node(size_t k) const { return m_nodes[k]; }
  const uint32_t* IdsBegin(size_t k) const { return m_ids.data() + m_nodes[k].firstId; }
  const uint32_t* IdsEnd(size_t k) const {
    return m_ids.data() + (k + 1 < m_nodes.size() ? m_nodes[k + 1].firstId : static_cast<uint32_t>(m_ids.size()));
  }
  uint32_t MaxDepth() const { return m_maxDepth; }

private:
  std::vector<SNode> m_nodes;
  std::vector<uint32_t> m_ids;
  uint32_t m_maxDepth = 0;
};

class CNearestWordsIndex {
public:
  struct SEntry {
    uint32_t keyLength = 0;
    uint32_t distinct = 0;
    uint64_t mask = 0;
  };

  static uint64_t UnitBit(uint16_t unit) { return uint64_t{1} << ((unit ^ (unit >> 6)) & 63u); }
  static uint64_t MaskOf(const uint16_t* units, int length);
  static int CountDistinct(const uint16_t* units, int length);

  // Appends the next pair of the stream (wordLength above 0).
  void Add(const uint16_t* word, int wordLength, const uint16_t* key, int keyLength);
  // Builds the prefix trees of the entries added; once, after the last Add.
  void Finish();

  size_t Size() const { return m_start.size(); }
  const uint16_t* Word(uint32_t id) const { return m_units.data() + m_start[id]; }
  int WordLength(uint32_t id) const { return static_cast<int>(m_wordLength[id]); }
  const uint16_t* Key(uint32_t id) const { return Word(id) + m_wordLength[id]; }
  int KeyLength(uint32_t id) const { return static_cast<int>(m_entries[id].keyLength); }
  const SEntry& Entry(uint32_t id) const { return m_entries[id]; }

  const CPrefixTree& KeyedWords() const { return m_keyedWords; }
  const CPrefixTree& KeylessWords() const { return m_keylessWords; }
  const CPrefixTree& Keys() const { return m_keys; }

  // How many times the streaming walk asked whether to stop (once per
  // chunk it finished), so a stop request is honoured alike.
  int StopChecks() const { return m_stopChecks; }
  void SetStopChecks(int checks) { m_stopChecks = checks; }

private:
  std::vector<uint16_t> m_units;
  std::vector<uint32_t> m_start;
  std::vector<uint32_t> m_wordLength;
  std::vector<SEntry> m_entries;
  CPrefixTree m_keyedWords;
  CPrefixTree m_keylessWords;
  CPrefixTree m_keys;
  int m_stopChecks = 0;
};

template <typename StringOf>
void CPrefixTree::Build(const std::vector<uint32_t>& ids, const StringOf& string) {
  // In sorted order a string shares its longest prefix with the one before
  // it: the path to that prefix stays, the rest of the string adds nodes,
  // and a string equal to the one before it joins that string's node, the
  // last node made.
  std::vector<uint32_t> path;
  std::vector<uint32_t> parent;  // one more than the parent's place, 0 for the root
  const uint16_t* previous = nullptr;
  int previousLength = 0;
  m_ids.reserve(ids.size());
  for (const uint32_t id : ids) {
    const auto [units, length] = string(id);
    int common = 0;
    const int shorter = length < previousLength ? length : previousLength;
    while (common < shorter && units[common] == previous[common]) {
      ++common;
    }
    while (static_cast<int>(path.size()) > common) {
      m_nodes[path.back()].end = static_cast<uint32_t>(m_nodes.size());
      path.pop_back();
    }
    for (int d = common; d < length; ++d) {
      parent.push_back(path.empty() ? 0 : path.back() + 1);
      path.push_back(static_cast<uint32_t>(m_nodes.size()));
      SNode node;
      node.firstId = static_cast<uint32_t>(m_ids.size());
      node.depth = static_cast<uint32_t>(d + 1);
      node.unit = units[d];
      m_nodes.push_back(node);
    }
    m_ids.push_back(id);
    if (static_cast<uint32_t>(length) > m_maxDepth) {
      m_maxDepth = static_cast<uint32_t>(length);
    }
    previous = units;
    previousLength = length;
  }
  for (const uint32_t node : path) {
    m_nodes[node].end = static_cast<uint32_t>(m_nodes.size());
  }
  // Children come after their parent: one backward pass folds each node's
  // lengths into its parent's.
  const auto saturated = [](uint32_t units) {
    return static_cast<uint16_t>(units < kMoreUnits ? units : kMoreUnits);
  };
  for (size_t k = m_nodes.size(); k-- > 0;) {
    SNode& node = m_nodes[k];
    if (IdsBegin(k) != IdsEnd(k)) {
      node.shortest = 0;
    }
    if (parent[k] != 0) {
      SNode& up = m_nodes[parent[k] - 1];
      up.shortest = std::min(up.shortest, saturated(uint32_t{node.shortest} + 1));
      up.longest = std::max(up.longest, saturated(uint32_t{node.longest} + 1));
    }
  }
}
