/*
 * Caches formatted definitions as UTF-8 in shards, each with its own mutex and two generations of
 * entries. New entries go to the current generation; when that is full it becomes the previous one
 * and the former previous one is dropped, so replies not asked for again age out without per-entry
 * bookkeeping. A hit in the previous generation moves the reply forward. Byte counts per shard and
 * one atomic total for the process must change together with the maps, or the limits drift.
 */
#include "engine/glossary/search/definition_replies.h"

#include "engine/foundation/strings/code_page.h"

#include <memory>
#include <utility>

std::atomic<size_t> CDefinitionReplies::s_processHeld{0};

// The budget is divided by two generations and 64 shards: 1,280,000 bytes give each generation of
// a shard 10,000.
CDefinitionReplies::CDefinitionReplies(size_t budget) : m_share(budget / 2 / kShards) {}

CDefinitionReplies::~CDefinitionReplies() {
  // The total outlives this object, so whatever it still holds must be taken off.
  s_processHeld.fetch_sub(GetHeldBytes(), std::memory_order_relaxed);
}

size_t CDefinitionReplies::GetProcessHeldBytes() {
  return s_processHeld.load(std::memory_order_relaxed);
}

// The caller holds the shard's mutex. The map is moved out rather than destroyed here, so its
// entries are freed when the caller's `dropped` goes away.
void CDefinitionReplies::DropPrevious(SShard& shard, Dropped& dropped) {
  s_processHeld.fetch_sub(shard.previousBytes, std::memory_order_relaxed);
  if (!shard.previous.empty()) {
    dropped.push_back(std::move(shard.previous));
  }
  shard.previous = {};
  shard.previousBytes = 0;
}

uint64_t CDefinitionReplies::Key(uint64_t offset, int format, bool withXml) {
  // Record offsets of a glossary file stay far below 2^56.
  return (offset << 8) | (static_cast<uint64_t>(format & 0x7F) << 1) | (withXml ? 1u : 0u);
}

size_t CDefinitionReplies::BytesOf(const SReply& reply) {
  // A fixed allowance for each entry, so that many tiny replies also count against the budget.
  constexpr size_t kEntryOverhead = 96;
  return reply.plain.size() + reply.xml.size() + reply.properties.size() + kEntryOverhead;
}

CDefinitionReplies::SShard& CDefinitionReplies::ShardOf(uint64_t key) const {
  // Offsets of neighbouring records differ in their low bits.
  const uint64_t mixed = (key >> 8) * 0x9E3779B97F4A7C15ull;
  static_assert(kShards == 64);
  return m_shards[mixed >> 58];
}

bool CDefinitionReplies::Find(uint64_t offset, int format, TVO::BaseString<wchar_t>& plain,
                              TVO::BaseString<wchar_t>* xml, std::string& properties) const {
  const uint64_t key = Key(offset, format, xml != nullptr);
  SShard& shard = ShardOf(key);
  // Declared before the lock so that it is destroyed after it: dropped entries are freed with the
  // mutex already released.
  Dropped dropped;
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto it = shard.current.find(key);
  if (it != shard.current.end()) {
    properties = it->second.properties;
    return Unpack(it->second, plain, xml);
  }
  auto old = shard.previous.find(key);
  if (old == shard.previous.end()) {
    return false;
  }
  properties = old->second.properties;
  // Unpacking must come before the move below, which empties the stored reply.
  const bool unpacked = Unpack(old->second, plain, xml);
  // Asked for again: it moves to the newer generation.
  SReply moved = std::move(old->second);
  // The bytes are taken off and the entry erased before Insert, which may drop the whole previous
  // generation and subtract its count; otherwise this reply would be subtracted twice. If Insert
  // declines the reply, it leaves the cache but the caller still has its text.
  shard.previousBytes -= BytesOf(moved);
  s_processHeld.fetch_sub(BytesOf(moved), std::memory_order_relaxed);
  shard.previous.erase(old);
  Insert(shard, key, std::move(moved), dropped);
  return unpacked;
}

// The caller holds the shard's mutex and has made sure that the key is in neither generation.
void CDefinitionReplies::Insert(SShard& shard, uint64_t key, SReply reply, Dropped& dropped) const {
  const size_t bytes = BytesOf(reply);
  const size_t share = m_share.load(std::memory_order_relaxed);
  if (bytes > share) {
    return;
  }
  // With a share of 10,000 and 9,000 in use, a reply of 2,000 turns the generations over: the
  // 9,000 become previous and current starts again with 2,000. The process total changes only by
  // what is dropped, as the shifted entries are still held.
  if (shard.currentBytes + bytes > share) {
    DropPrevious(shard, dropped);
    shard.previous = std::move(shard.current);
    shard.previousBytes = shard.currentBytes;
    shard.current = {};
    shard.currentBytes = 0;
  }
  // All glossaries together stay within the process's bound: this shard
  // gives up its older generation first, and keeps nothing new when that
  // is not enough.
  if (s_processHeld.load(std::memory_order_relaxed) + bytes > kProcessBudget) {
    DropPrevious(shard, dropped);
    if (s_processHeld.load(std::memory_order_relaxed) + bytes > kProcessBudget) {
      return;
    }
  }
  auto [it, inserted] = shard.current.try_emplace(key, std::move(reply));
  if (inserted) {
    shard.currentBytes += bytes;
    s_processHeld.fetch_add(bytes, std::memory_order_relaxed);
  }
}

void CDefinitionReplies::Keep(uint64_t offset, int format, const SReply& reply) {
  const uint64_t key = Key(offset, format, reply.withXml);
  SShard& shard = ShardOf(key);
  Dropped dropped;
  std::lock_guard<std::mutex> lock(shard.mutex);
  // The previous generation is checked too, so that a key is never held and counted twice. The
  // reply already stored wins.
  if (shard.current.count(key) != 0 || shard.previous.count(key) != 0) {
    return;
  }
  Insert(shard, key, reply, dropped);
}

void CDefinitionReplies::SetBudget(size_t budget) {
  // Stored before the loop so that an insert into a shard that has already been emptied works with
  // the new share.
  m_share.store(budget / 2 / kShards, std::memory_order_relaxed);
  for (SShard& shard : m_shards) {
    Dropped dropped;
    std::lock_guard<std::mutex> lock(shard.mutex);
    DropPrevious(shard, dropped);
    s_processHeld.fetch_sub(shard.currentBytes, std::memory_order_relaxed);
    shard.current.clear();
    shard.currentBytes = 0;
  }
}

size_t CDefinitionReplies::GetBudget() const {
  // Returns the budget after rounding down to a multiple of 128: a budget of 1000 gives a share of
  // 7 and reads back as 896.
  return m_share.load(std::memory_order_relaxed) * 2 * kShards;
}

size_t CDefinitionReplies::GetHeldBytes() const {
  size_t held = 0;
  for (const SShard& shard : m_shards) {
    // Shards are locked one after another, so with other threads at work the sum is not a picture
    // of a single moment.
    std::lock_guard<std::mutex> lock(shard.mutex);
    held += shard.currentBytes + shard.previousBytes;
  }
  return held;
}

namespace {

// The text as UTF-8 in one pass; false when it holds a value that is not a
// Unicode scalar value.
bool PackText(const TVO::BaseString<wchar_t>& text, std::string& out) {
  if (text.empty()) {
    out.clear();
    return true;
  }
  // Room for the longest encoding, left as it is (only what is written is
  // kept).
  thread_local std::unique_ptr<unsigned char[]> room;
  thread_local size_t roomSize = 0;
  const size_t need = text.size() * 4;
  // The room grows when too small and is also replaced when it exceeds 256 KiB but the text needs
  // no more than that. After 100,000 characters (400,000 bytes), a text of 10 characters brings it
  // down to 40 bytes.
  if (need > roomSize || (roomSize > (1u << 18) && need <= (1u << 18))) {
    // A very long text does not keep its room with the thread.
    room.reset(new unsigned char[need]);
    roomSize = need;
  }
  unsigned char* const first = room.get();
  unsigned char* at = first;
  for (const wchar_t c : text) {
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      *at++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      *at++ = static_cast<unsigned char>(0xC0 | (u >> 6));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      // Surrogate values have no valid UTF-8 form, so the text is refused as a whole and `out`
      // stays as it was.
      if (u >= 0xD800 && u <= 0xDFFF) {
        return false;
      }
      *at++ = static_cast<unsigned char>(0xE0 | (u >> 12));
      *at++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else if (u <= 0x10FFFF) {
      *at++ = static_cast<unsigned char>(0xF0 | (u >> 18));
      *at++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      return false;
    }
  }
  out.assign(reinterpret_cast<const char*>(first), static_cast<size_t>(at - first));
  return true;
}

}  // namespace

bool CDefinitionReplies::Pack(const TVO::BaseString<wchar_t>& plain, const TVO::BaseString<wchar_t>* xml,
                              SReply& out) {
  // The flag later decides the key in Keep, so it has to match what was packed. The properties are
  // not touched here. After false, `out` may be half filled.
  out.withXml = xml != nullptr;
  out.xml.clear();
  return PackText(plain, out.plain) && (xml == nullptr || PackText(*xml, out.xml));
}

bool CDefinitionReplies::Unpack(const SReply& reply, TVO::BaseString<wchar_t>& plain,
                                TVO::BaseString<wchar_t>* xml) {
  // Pack writes only well-formed UTF-8, which is what this decoder expects. A null xml skips the
  // second text.
  return DecodeWellFormedUtf8(reply.plain.data(), reply.plain.size(), plain) &&
         (xml == nullptr || DecodeWellFormedUtf8(reply.xml.data(), reply.xml.size(), *xml));
}
