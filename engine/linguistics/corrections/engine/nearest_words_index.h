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
#include <utility>
#include <vector>

// Strings as a tree of shared prefixes, laid out for walks that read
// memory forward: every node's children sit side by side in one block, in
// the order of their units, and the blocks follow one another in the order
// a depth-first walk first reaches them (the root's block first, then the
// block of its first child, of that child's first child, and so on). A walk
// that rules a node out reads its next sibling from the same block; one
// that goes down finds the child block after the blocks already passed.
// A node adds one unit to its parent's prefix; the entries whose string is
// its prefix are its ids. Shortest and Longest give how many units the
// strings at or below the node have beyond its prefix (Shortest at most
// kMoreUnits, Longest kMoreUnits when it may be more), so that a walk can
// bound what the units still to come must cost.
class CPrefixTree {
public:
  static constexpr uint8_t kMoreUnits = 0xFF;
  static constexpr uint16_t kManyIds = 0xFFFF;

  struct SNode {
    uint16_t unit = 0;
    uint8_t shortest = kMoreUnits;
    uint8_t longest = 0;
    uint32_t children = 0;  // the place of the first child
    uint32_t ids = 0;       // the place of the first id
    uint16_t childCount = 0;
    uint16_t idCount = 0;  // kManyIds: the count is kept aside
  };

  // ids in the order of their strings (equal strings adjacent, in the
  // order they should be listed); string(id) gives a pointer and a length
  // above 0, the units never 0. Replaces what the tree held.
  template <typename StringOf>
  void Build(const std::vector<uint32_t>& ids, const StringOf& string);

  size_t NodeCount() const { return m_nodes.size(); }
  // The root, depth 0, adds no unit; its children are the first block.
  const SNode& Root() const { return m_root; }
  const SNode& Node(size_t k) const { return m_nodes[k]; }
  const uint32_t* IdsBegin(size_t k) const { return m_ids.data() + m_nodes[k].ids; }
  // The place of an id of IdsBegin(k)...IdsEnd(k) among all the tree's ids
  // (0 to IdCountAll() - 1): ids of the nodes a depth-first walk meets in
  // turn have rising places.
  size_t PlaceOf(const uint32_t* id) const { return static_cast<size_t>(id - m_ids.data()); }
  size_t IdCountAll() const { return m_ids.size(); }
  uint32_t IdAt(size_t place) const { return m_ids[place]; }
  const uint32_t* IdsEnd(size_t k) const { return IdsBegin(k) + IdCount(k); }
  uint32_t MaxDepth() const { return m_maxDepth; }

private:
  uint32_t IdCount(size_t k) const;
  static uint8_t Saturated(uint32_t units) { return static_cast<uint8_t>(units < kMoreUnits ? units : kMoreUnits); }

  SNode m_root;
  std::vector<SNode> m_nodes;
  std::vector<uint32_t> m_ids;
  // The nodes of kManyIds or more ids with their counts, by place.
  std::vector<std::pair<uint32_t, uint32_t>> m_manyIds;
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

  // Room for the pairs of a words sequence of this many bytes, so that
  // they are never moved while added (no more than a bound, as the size
  // comes from the file).
  void Reserve(uint64_t sequenceBytes);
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
  // What the keys of the words at or below a node of KeyedWords share: the
  // range of their lengths and the union of their units' bits
  // (KeyUnitBit), from which a lower bound of their distance to a seed's
  // key is read before their words are reached.
  // Also the union of the words' unit bits (UnitBit), from which the seed
  // units that none of them holds are read.
  struct SKeySpan {
    uint8_t shortest = 0xFF;  // saturated, as are the tree's lengths
    uint8_t longest = 0;
    uint32_t mask = 0;
    uint64_t units = 0;
  };
  static uint32_t KeyUnitBit(uint16_t unit) { return uint32_t{1} << ((unit ^ (unit >> 5)) & 31u); }
  const SKeySpan& KeySpan(size_t node) const { return m_keySpans[node]; }
  // Every node's span in node order; null when KeyedWords is empty.
  const SKeySpan* KeySpans() const { return m_keySpans.empty() ? nullptr : m_keySpans.data(); }
  // The key of the keyed word at a place of KeyedWords' ids, copied in the
  // order of the places, so that a walk reads the keys of the words it
  // meets forward rather than from all over the entries.
  const uint16_t* KeyAtPlace(size_t place) const { return m_placeKeys.data() + m_placeKeyStart[place]; }
  int KeyLengthAtPlace(size_t place) const {
    return static_cast<int>(m_placeKeyStart[place + 1] - m_placeKeyStart[place]);
  }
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
  std::vector<SKeySpan> m_keySpans;
  std::vector<uint16_t> m_placeKeys;
  std::vector<uint32_t> m_placeKeyStart;  // one more than the places
  int m_stopChecks = 0;
  // One bit per unit value, set while Add counts a word's distinct units
  // and cleared after; freed by Finish.
  std::vector<uint64_t> m_seen;
};

template <typename StringOf>
void CPrefixTree::Build(const std::vector<uint32_t>& ids, const StringOf& string) {
  // One pass over the strings from the last to the first. A node is
  // complete once a string outside its prefix comes; its children's block
  // is then written, the children in falling order of units and each block
  // after the blocks below it. Reversing the nodes and ids at the end puts
  // the units in rising order and every block before the blocks below it:
  // the depth-first layout. Places are fixed up by the same reversal.
  struct SPending {
    SNode node;
    uint32_t idCount = 0;
  };
  struct SOpen {
    SPending record;
    size_t childrenFrom = 0;  // its children's records in pending
  };
  m_root = SNode();
  m_nodes.clear();
  m_ids.clear();
  m_manyIds.clear();
  m_maxDepth = 0;
  m_ids.reserve(ids.size());
  // One node per unit beyond the prefix a string shares with the string
  // before it: counted first, so that the nodes are never moved.
  size_t nodeCount = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto [units, length] = string(ids[i]);
    int common = 0;
    if (i > 0) {
      const auto [before, beforeLength] = string(ids[i - 1]);
      const int shorter = length < beforeLength ? length : beforeLength;
      while (common < shorter && units[common] == before[common]) {
        ++common;
      }
    }
    nodeCount += static_cast<size_t>(length - common);
  }
  m_nodes.reserve(nodeCount);
  std::vector<SOpen> open(1);  // the path of the last string, the root first
  std::vector<SPending> pending;
  const auto close = [&] {
    SOpen& node = open.back();
    const size_t from = node.childrenFrom;
    SNode& closed = node.record.node;
    closed.children = static_cast<uint32_t>(m_nodes.size());
    closed.childCount = static_cast<uint16_t>(pending.size() - from);
    closed.shortest = node.record.idCount > 0 ? 0 : kMoreUnits;
    closed.longest = 0;
    for (size_t c = from; c < pending.size(); ++c) {
      const SNode& child = pending[c].node;
      closed.shortest = std::min(closed.shortest, Saturated(uint32_t{child.shortest} + 1));
      closed.longest = std::max(closed.longest, Saturated(uint32_t{child.longest} + 1));
      if (pending[c].idCount >= kManyIds) {
        m_manyIds.emplace_back(static_cast<uint32_t>(m_nodes.size()), pending[c].idCount);
      }
      m_nodes.push_back(child);
    }
    pending.resize(from);
    pending.push_back(node.record);
    open.pop_back();
  };
  const uint16_t* previous = nullptr;
  int previousLength = 0;
  for (size_t i = ids.size(); i-- > 0;) {
    const uint32_t id = ids[i];
    const auto [units, length] = string(id);
    int common = 0;
    const int shorter = length < previousLength ? length : previousLength;
    while (common < shorter && units[common] == previous[common]) {
      ++common;
    }
    while (static_cast<int>(open.size()) > common + 1) {
      close();
    }
    for (int d = common; d < length; ++d) {
      // Filled where it lies: a record made aside and copied in costs a
      // stalled reload of the fields just written, per node.
      SOpen& node = open.emplace_back();
      node.record.node.unit = units[d];
      node.childrenFrom = pending.size();
    }
    SPending& last = open.back().record;
    if (last.idCount++ == 0) {
      last.node.ids = static_cast<uint32_t>(m_ids.size());
    }
    last.node.idCount = static_cast<uint16_t>(std::min<uint32_t>(last.idCount, kManyIds));
    m_ids.push_back(id);
    m_maxDepth = std::max(m_maxDepth, static_cast<uint32_t>(length));
    previous = units;
    previousLength = length;
  }
  while (open.size() > 1) {
    close();
  }
  // The root's own block comes last, then everything is turned round.
  close();
  m_root = pending.back().node;
  const uint32_t nodes = static_cast<uint32_t>(m_nodes.size());
  const uint32_t idsHeld = static_cast<uint32_t>(m_ids.size());
  const auto turn = [nodes, idsHeld](SNode& node) {
    node.children = nodes - node.children - node.childCount;
    node.ids = node.idCount == 0 ? 0 : idsHeld - node.ids - node.idCount;
  };
  std::reverse(m_nodes.begin(), m_nodes.end());
  std::reverse(m_ids.begin(), m_ids.end());
  turn(m_root);
  for (SNode& node : m_nodes) {
    turn(node);
  }
  for (auto& [place, count] : m_manyIds) {
    place = nodes - 1 - place;
  }
  std::sort(m_manyIds.begin(), m_manyIds.end());
  // Those turned with kManyIds ids in place of their count start earlier.
  for (const auto& [place, count] : m_manyIds) {
    m_nodes[place].ids = m_nodes[place].ids + kManyIds - count;
  }
}
