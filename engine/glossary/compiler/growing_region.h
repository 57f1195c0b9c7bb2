#pragma once
// Memory for the in-memory build's large stores. A CGrowingRegion reserves
// address space up front and makes it usable as the region grows, so that
// growing never copies what is already stored and the kernel may back the
// region with large pages (far fewer page faults and TLB misses than a
// buffer that realloc keeps moving). When the reservation is used up the
// region moves once into a reservation twice as large.
//
// CRecordsRegionStore keeps variable-length records back to back in one
// region and their offsets (32-bit, in order of addition) in another.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

// Makes the pages of an address range present on a thread of its own, so
// that the first writes into them do not wait for the kernel to find and
// clear the memory behind them.
class CRegionPrefaulter {
public:
  // Starts the thread (std::system_error when it cannot be started).
  CRegionPrefaulter();
  // Finishes the piece in hand and stops.
  ~CRegionPrefaulter();
  CRegionPrefaulter(const CRegionPrefaulter&) = delete;
  CRegionPrefaulter& operator=(const CRegionPrefaulter&) = delete;

  // Asks for [from, to) to be made present, after what was asked before
  // when it continues that.
  void Request(unsigned char* from, unsigned char* to);
  // Drops what was asked and returns once no piece is in hand: the memory
  // may then be moved or given back.
  void Cancel();

private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::condition_variable m_idle;
  unsigned char* m_next = nullptr;
  unsigned char* m_end = nullptr;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

class CGrowingRegion {
public:
  CGrowingRegion() = default;
  ~CGrowingRegion();
  CGrowingRegion(const CGrowingRegion&) = delete;
  CGrowingRegion& operator=(const CGrowingRegion&) = delete;

  // Makes at least n bytes usable (their content kept); false when the
  // memory cannot be had, the region then unchanged.
  bool Reserve(uint64_t n);
  unsigned char* Data() const { return m_base; }
  // The usable bytes.
  uint64_t Capacity() const { return m_usable; }

  // From now on the pages a little beyond what is in use are made present
  // on a thread of their own (nothing when the thread cannot be started).
  void EnablePrefault();
  // Tells how many bytes are in use.
  void PrefaultAhead(uint64_t used) {
    if (m_prefaulter && used + kPrefaultWindow / 2 > m_prefaulted) {
      RequestPrefault(used);
    }
  }

  // The address space a region reserves at first (tests lower it to make a
  // region move).
  static uint64_t s_initialReservation;

private:
  // How far ahead of the bytes in use pages are made present.
  static constexpr uint64_t kPrefaultWindow = uint64_t{8} << 20;

  bool MoveTo(uint64_t reservation, uint64_t usable);
  void RequestPrefault(uint64_t used);

  unsigned char* m_base = nullptr;
  uint64_t m_reserved = 0;
  uint64_t m_usable = 0;
  // The bytes asked to be made present.
  uint64_t m_prefaulted = 0;
  std::unique_ptr<CRegionPrefaulter> m_prefaulter;
};

class CRecordsRegionStore {
public:
  CRecordsRegionStore() = default;
  CRecordsRegionStore(const CRecordsRegionStore&) = delete;
  CRecordsRegionStore& operator=(const CRecordsRegionStore&) = delete;

  // Room for n records of the size. Throws COutOfMemoryException.
  void Reserve(uint32_t records, uint32_t recordSize);
  // Makes the record bytes' memory present ahead of the records added.
  void EnablePrefault() { m_bytes.EnablePrefault(); }
  // Appends one record whole, or throws COutOfMemoryException and appends
  // nothing. The record's offset is the store's size before the call.
  void AddRecord(const void* bytes, uint32_t length);
  // Appends the two parts as one record.
  void AddRecord(const void* first, uint32_t firstLength, const void* second, uint32_t secondLength);

  std::span<const uint32_t> GetRecordOffsets() const {
    return {reinterpret_cast<const uint32_t*>(m_offsets.Data()), m_count};
  }
  size_t GetNumberOfRecords() const { return m_count; }
  const unsigned char* GetRecordByOffset(uint32_t offset) const { return m_bytes.Data() + offset; }
  unsigned char* GetMutableRecordByOffset(uint32_t offset) { return m_bytes.Data() + offset; }
  // The bytes stored.
  uint32_t GetBlockSize() const { return m_size; }

private:
  unsigned char* Append(uint32_t length);

  CGrowingRegion m_bytes;
  CGrowingRegion m_offsets;
  uint32_t m_size = 0;
  uint32_t m_count = 0;
};

// Blocks of 2 MiB and more as mappings of their own that may use large
// pages (and go back to the system when freed); smaller ones from the heap.
// Null when the memory cannot be had.
void* AllocateLargePageBlock(size_t bytes);
void FreeLargePageBlock(void* block, size_t bytes);

// A standard allocator over those blocks, for the build's large vectors.
template <class T>
struct CLargePageAllocator {
  using value_type = T;
  CLargePageAllocator() = default;
  template <class U>
  CLargePageAllocator(const CLargePageAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) {
      throw std::bad_alloc();
    }
    void* block = AllocateLargePageBlock(n * sizeof(T));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) { FreeLargePageBlock(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const CLargePageAllocator<U>&) const {
    return true;
  }
};

// Store offsets of entries, in some order.
using CEntryOffsetsVector = std::vector<uint32_t, CLargePageAllocator<uint32_t>>;
