#pragma once
// Repeated-request protection: the most recent requests remembered by
// (client id, message number) and the most recent clients by client id,
// each with how often it was seen, so that a replayed message or a client
// that floods the server can be refused.
//
// The client id is the user id the client itself puts in its request: a
// client that changes its id with every request is not stopped by this
// pool. A refused request still gets a reply (without answers); callers
// rely on that.
//
// One logging of a request (find, count, insert) runs under the pool's own
// short lock, so concurrent requests count exactly; the report and the
// reset take the same lock.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

// A fixed ring of the most recent items, newest last. The capacity never
// changes; a full ring overwrites its oldest item. Items of the slots in
// use are told apart by T::Key(), which the ring indexes so that Find
// answers the one slot holding the key (the same slot a scan from the
// newest to the oldest slot finds, since a key is held at most once).
template <class T>
class TRecentItemsStaticStorage {
public:
  // A capacity of 0 or below gives a ring that holds nothing.
  explicit TRecentItemsStaticStorage(int32_t capacity)
      : m_capacity(capacity > 0 ? capacity : 0),
        m_items(m_capacity > 0 ? std::make_unique<T[]>(static_cast<size_t>(m_capacity)) : nullptr) {
    m_index.reserve(static_cast<size_t>(m_capacity));
  }

  // Writes the item into the next slot (the caller has checked it is not
  // held): the slot written, or -1 for a ring of capacity 0.
  int32_t InsertNew(const T& item) {
    if (m_capacity == 0) return -1;
    const int32_t slot = m_next;
    if (m_used == m_capacity) {
      m_index.erase(m_items[slot].Key());
    } else {
      ++m_used;
    }
    m_items[slot] = item;
    m_index[item.Key()] = slot;
    m_next = (m_next + 1) % m_capacity;
    return slot;
  }
  // The slot holding an item equal to the given one, or -1.
  int32_t Find(const T& item) const {
    const auto it = m_index.find(item.Key());
    return it != m_index.end() ? it->second : -1;
  }
  T& GetItem(int32_t slot) { return m_items[slot]; }
  const T& GetItem(int32_t slot) const { return m_items[slot]; }
  // The newest item's slot (meaningful while some slot is in use).
  int32_t GetLastItemIndex() const { return m_capacity > 0 ? (m_next + m_capacity - 1) % m_capacity : -1; }
  int32_t GetUsedSize() const { return m_used; }
  int32_t GetCapacity() const { return m_capacity; }
  // Exchanges two slots' items.
  void Exchange(int32_t a, int32_t b) {
    if (a == b) return;
    std::swap(m_items[a], m_items[b]);
    m_index[m_items[a].Key()] = a;
    m_index[m_items[b].Key()] = b;
  }
  // Nothing is held any more (the items stay until overwritten).
  void Reset() {
    m_used = 0;
    m_next = 0;
    m_index.clear();
  }

private:
  int32_t m_capacity;
  int32_t m_next = 0;
  int32_t m_used = 0;
  std::unique_ptr<T[]> m_items;
  std::unordered_map<uint64_t, int32_t> m_index;
};

struct SClientRequestEntry {
  int32_t clientId = 0;
  int32_t messageNumber = 0;
  int32_t seenCount = 0;
  bool operator==(const SClientRequestEntry& o) const {
    return clientId == o.clientId && messageNumber == o.messageNumber;
  }
  uint64_t Key() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(clientId)) << 32) | static_cast<uint32_t>(messageNumber);
  }
};

struct SClientEntry {
  int32_t clientId = 0;
  int32_t seenCount = 0;
  bool operator==(const SClientEntry& o) const { return clientId == o.clientId; }
  uint64_t Key() const { return static_cast<uint32_t>(clientId); }
};

using CRecentClientRequestsStorage = TRecentItemsStaticStorage<SClientRequestEntry>;
using CRecentClientsStorage = TRecentItemsStaticStorage<SClientEntry>;

class CFamiliarClientRequestsPool {
public:
  // Larger sizes are cut to this many entries (logged).
  static constexpr int32_t kLargestSize = 1048576;

  // Both rings get the size as their capacity; a size of 0 or below
  // switches the protection off (every request allowed).
  explicit CFamiliarClientRequestsPool(int32_t size);
  virtual ~CFamiliarClientRequestsPool();
  CFamiliarClientRequestsPool(const CFamiliarClientRequestsPool&) = delete;
  CFamiliarClientRequestsPool& operator=(const CFamiliarClientRequestsPool&) = delete;

  // 0 or below: no limit. A pair or client seen S times before is refused
  // when S is above the maximum.
  void SetMaxIdenticalClientMessageNumbers(int32_t maximum);
  void SetMaxIdenticalClients(int32_t maximum);

  // Records one request; allowed is false when either ring refuses it.
  // Refused requests still count.
  void LogClientRequest(int32_t clientId, int32_t messageNumber, bool& allowed);
  void Reset();

  // The report: the replayed-requests table (seen more than once) and the
  // attacking-clients table (seen more than 14 times), or the line that
  // the pool is disabled.
  void PresentStatistics(TVO::BaseString<wchar_t>& page) const;

  int32_t GetSize() const { return m_size; }
  bool IsDisabled() const { return m_size <= 0; }

  // For checks: the seen count of the pair or client while it is in its
  // ring, else 0.
  int32_t GetRequestSeenCount(int32_t clientId, int32_t messageNumber) const;
  int32_t GetClientSeenCount(int32_t clientId) const;

private:
  int32_t FindFamiliarRequestIndex(int32_t clientId, int32_t messageNumber) const;
  void InsertNewClientMessage(int32_t clientId, int32_t messageNumber);
  void IncrementFamiliarClientMessageCount(int32_t slot);
  void IncrementFamiliarClientCount(int32_t slot);
  void PresentFamiliarClientMessages(TVO::BaseString<wchar_t>& page) const;
  void PresentFamiliarClients(TVO::BaseString<wchar_t>& page) const;

  int32_t m_size;
  int32_t m_maxMessageNumbers = 0;
  int32_t m_maxClients = 0;
  mutable std::mutex m_lock;
  std::unique_ptr<CRecentClientRequestsStorage> m_requests;
  std::unique_ptr<CRecentClientsStorage> m_clients;
};
