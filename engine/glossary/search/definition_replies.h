#pragma once
// The formatted definitions of one installed glossary kept in the form a
// reply takes them (plain text, result XML, the packed term properties), so
// that a record asked for again is not decoded, scanned and converted again.
// The store lives with the installed glossary: a glossary replaced or
// removed takes its definitions with it. It is bounded in bytes and shared
// by every request thread.

#include "engine/foundation/strings/base_string.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CDefinitionReplies {
public:
  // Texts are kept as UTF-8, a quarter of their wide size for most
  // definitions; only texts of Unicode scalar values are kept, so that they
  // read back as they were.
  struct SReply {
    std::string plain;
    std::string xml;
    bool withXml = false;
    // The property entries as stored (after the block's lead byte).
    std::string properties;
  };

  // The reply form of texts: false when a text holds a value that is not a
  // Unicode scalar value (it would not read back the same).
  static bool Pack(const TVO::BaseString<wchar_t>& plain, const TVO::BaseString<wchar_t>* xml, SReply& out);
  // The texts back as they were packed; false when they do not decode.
  static bool Unpack(const SReply& reply, TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>* xml);

  // The default bound of one glossary's store, and the bound of all the
  // stores of the process together.
  static constexpr size_t kDefaultBudget = 64u << 20;
  static constexpr size_t kProcessBudget = 256u << 20;

  explicit CDefinitionReplies(size_t budget = kDefaultBudget);
  ~CDefinitionReplies();
  CDefinitionReplies(const CDefinitionReplies&) = delete;
  CDefinitionReplies& operator=(const CDefinitionReplies&) = delete;

  // The reply kept for the record at offset in the given form: its texts
  // read back into plain and xml (null: the form without XML) and its
  // property entries copied; false when none is kept.
  bool Find(uint64_t offset, int format, TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>* xml,
            std::string& properties) const;
  // Keeps a reply; one larger than a store's share is not kept.
  void Keep(uint64_t offset, int format, const SReply& reply);
  // A bound of 0 keeps nothing (every Find misses).
  void SetBudget(size_t budget);
  size_t GetBudget() const;
  // The bytes held now, for tests and information pages; by this store,
  // and by all of them.
  size_t GetHeldBytes() const;
  static size_t GetProcessHeldBytes();

private:
  // Each shard holds two generations: when the newer one fills up, the
  // older one is dropped and the newer one takes its place, so a shard never
  // holds more than twice its share and what was asked for lately stays.
  using Generation = std::unordered_map<uint64_t, SReply>;
  // Generations dropped under a shard's lock, freed after it is released.
  using Dropped = std::vector<Generation>;
  struct SShard {
    mutable std::mutex mutex;
    Generation current;
    Generation previous;
    size_t currentBytes = 0;
    size_t previousBytes = 0;
  };
  static constexpr size_t kShards = 64;

  static uint64_t Key(uint64_t offset, int format, bool withXml);
  static size_t BytesOf(const SReply& reply);
  SShard& ShardOf(uint64_t key) const;
  void Insert(SShard& shard, uint64_t key, SReply reply, Dropped& dropped) const;
  static void DropPrevious(SShard& shard, Dropped& dropped);

  mutable std::array<SShard, kShards> m_shards;
  // Each generation's share, in bytes; 0: nothing is kept.
  std::atomic<size_t> m_share;
  static std::atomic<size_t> s_processHeld;
};
