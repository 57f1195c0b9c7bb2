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

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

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

  // The address space a region reserves at first (tests lower it to make a
  // region move).
  static uint64_t s_initialReservation;

private:
  bool MoveTo(uint64_t reservation, uint64_t usable);

  unsigned char* m_base = nullptr;
  uint64_t m_reserved = 0;
  uint64_t m_usable = 0;
};

class CRecordsRegionStore {
public:
  CRecordsRegionStore() = default;
  CRecordsRegionStore(const CRecordsRegionStore&) = delete;
  CRecordsRegionStore& operator=(const CRecordsRegionStore&) = delete;

  // Room for n records of the size. Throws COutOfMemoryException.
  void Reserve(uint32_t records, uint32_t recordSize);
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
