/*
 * Keeps growing byte areas in reserved address space that is made usable step by step, so that an
 * area can grow in place until its reservation is used up and it has to be copied to a larger one.
 * A helper thread can fault pages in ahead of the writer; it has to be idle or gone before the
 * pages it works on are unmapped. The record store puts record bytes in one such region and their
 * start offsets in another, so a pointer into it holds until a later reservation moves the region.
 * Large single blocks use the same reservation code.
 */
#include "engine/glossary/compiler/growing_region.h"

#include "engine/foundation/memory/owning_pointers.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// Large-page size: reservations start and grow on its boundaries.
constexpr uint64_t kStep = uint64_t{2} << 20;

// Near the top of the 64-bit range the sum wraps to a small value, which Reserve tests for.
uint64_t RoundUp(uint64_t n) { return (n + kStep - 1) / kStep * kStep; }

// Reserves at least `bytes` of address space aligned to kStep, nothing yet
// usable; null when the system refuses.
unsigned char* ReserveAddressSpace(uint64_t bytes) {
  // The extra step leaves room for an aligned start, and the rest is given back: a mapping that
  // starts 0.5 MB past a boundary loses 1.5 MB in front and 0.5 MB behind.
  void* raw = mmap(nullptr, bytes + kStep, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) {
    return nullptr;
  }
  auto* start = static_cast<unsigned char*>(raw);
  const uintptr_t address = reinterpret_cast<uintptr_t>(start);
  const uintptr_t aligned = (address + kStep - 1) / kStep * kStep;
  const uint64_t head = aligned - address;
  if (head > 0) {
    munmap(start, head);
  }
  const uint64_t tail = kStep - head;
  if (tail > 0) {
    munmap(reinterpret_cast<unsigned char*>(aligned) + bytes, tail);
  }
  auto* base = reinterpret_cast<unsigned char*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: a kernel without large pages uses small ones.
  madvise(base, bytes, MADV_HUGEPAGE);
#endif
  return base;
}

}  // namespace

// Run uses the lock and the range at once, so m_thread must be declared after them.
CRegionPrefaulter::CRegionPrefaulter() : m_thread(&CRegionPrefaulter::Run, this) {}

CRegionPrefaulter::~CRegionPrefaulter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_one();
  m_thread.join();
}

void CRegionPrefaulter::Request(unsigned char* from, unsigned char* to) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A range that continues the waiting one extends it. Any other replaces it, and what was still
    // waiting is dropped.
    if (from != m_end || m_next == m_end) {
      m_next = from;
    }
    m_end = to;
  }
  m_changed.notify_one();
}

// Once this returns, the thread touches no page of the old range, so the caller may unmap it.
void CRegionPrefaulter::Cancel() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_next = m_end = nullptr;
  m_idle.wait(lock, [this] { return !m_busy; });
}

void CRegionPrefaulter::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || m_next < m_end; });
    if (m_stop) {
      return;
    }
    unsigned char* from = m_next;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kStep, static_cast<uint64_t>(m_end - m_next)));
    // Moved on before unlocking, so that a Request or Cancel in the meantime sees just the rest.
    m_next += length;
    m_busy = true;
    lock.unlock();
#ifdef MADV_POPULATE_WRITE
    // Only a hint: a kernel without it leaves the faults to the writer.
    madvise(from, length, MADV_POPULATE_WRITE);
#endif
    lock.lock();
    m_busy = false;
    m_idle.notify_all();
  }
}

uint64_t CGrowingRegion::s_initialReservation = uint64_t{4} << 30;

CGrowingRegion::~CGrowingRegion() {
  m_prefaulter.reset();
  if (m_base != nullptr) {
    munmap(m_base, m_reserved);
  }
}

// On failure the old area stays as it is. On success the base changes, and pointers into the old
// area are stale.
bool CGrowingRegion::MoveTo(uint64_t reservation, uint64_t usable) {
  unsigned char* base = ReserveAddressSpace(reservation);
  if (base == nullptr) {
    return false;
  }
  if (mprotect(base, usable, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, reservation);
    return false;
  }
  if (m_base != nullptr) {
    if (m_prefaulter) {
      m_prefaulter->Cancel();
    }
    memcpy(base, m_base, m_usable);
    munmap(m_base, m_reserved);
  }
  // What was copied is present already.
  m_prefaulted = m_usable;
  m_base = base;
  m_reserved = reservation;
  m_usable = usable;
  return true;
}

bool CGrowingRegion::Reserve(uint64_t n) {
  if (n <= m_usable) {
    return true;
  }
  // Grow by doubling, so that adding record by record costs few calls.
  const uint64_t wanted = RoundUp(std::max(n, 2 * m_usable));
  const uint64_t least = RoundUp(n);
  if (least < n) {
    return false;
  }
  if (m_base != nullptr && least <= m_reserved) {
    // Grows in place, first to the doubled size, then to the bare need: with 4 MB usable and 5 MB
    // asked for, it tries 8 MB, then 6 MB.
    for (uint64_t usable : {std::min(wanted, m_reserved), least}) {
      if (mprotect(m_base + m_usable, usable - m_usable, PROT_READ | PROT_WRITE) == 0) {
        m_usable = usable;
        return true;
      }
    }
    return false;
  }
  // A first reservation, or the current one is used up: reserve the usual
  // amount (less if the system refuses), at least twice what is needed.
  uint64_t reservation = std::max({s_initialReservation, 2 * m_reserved, RoundUp(2 * least)});
  while (reservation >= least) {
    if (MoveTo(reservation, std::min(wanted, reservation)) || MoveTo(reservation, least)) {
      return true;
    }
    reservation = RoundUp(reservation / 2);
    // Halving 2 MB and rounding up gives 2 MB again, so without this exit the loop might not end.
    if (reservation == least) {
      return MoveTo(least, least);
    }
  }
  return false;
}

void CGrowingRegion::EnablePrefault() {
  if (!m_prefaulter) {
    try {
      m_prefaulter = std::make_unique<CRegionPrefaulter>();
    } catch (const std::system_error&) {
      // Without the thread the writes fault the pages in themselves.
    }
  }
}

// Needs a prefaulter to be present. The mark m_prefaulted moves with each request, so that no part
// is requested twice.
void CGrowingRegion::RequestPrefault(uint64_t used) {
  const uint64_t to = std::min(m_usable, RoundUp(used + kPrefaultWindow));
  if (to > m_prefaulted) {
    m_prefaulter->Request(m_base + m_prefaulted, m_base + to);
    m_prefaulted = to;
  }
}

void CRecordsRegionStore::Reserve(uint32_t records, uint32_t recordSize) {
  const uint64_t bytes = uint64_t{records} * recordSize;
  if (bytes >= 2147483647u || !m_bytes.Reserve(bytes) || !m_offsets.Reserve(4 * uint64_t{records})) {
    throw COutOfMemoryException();
  }
}

// Both regions are reserved before the size or count changes, so a failure leaves these as they
// were. The offset kept is the record's start: lengths 10, 0 and 7 give 0, 10 and 10.
unsigned char* CRecordsRegionStore::Append(uint32_t length) {
  const uint64_t needed = uint64_t{m_size} + length;
  // A record is stored whole or not at all.
  if (needed > UINT32_MAX || !m_bytes.Reserve(needed) || !m_offsets.Reserve(4 * (uint64_t{m_count} + 1))) {
    throw COutOfMemoryException();
  }
  reinterpret_cast<uint32_t*>(m_offsets.Data())[m_count] = m_size;
  unsigned char* at = m_bytes.Data() + m_size;
  m_size = static_cast<uint32_t>(needed);
  m_bytes.PrefaultAhead(needed);
  ++m_count;
  return at;
}

// The source must lie outside the store, since Append may unmap the old area before the copy.
void CRecordsRegionStore::AddRecord(const void* bytes, uint32_t length) {
  unsigned char* at = Append(length);
  if (length > 0) {
    memcpy(at, bytes, length);
  }
}

void CRecordsRegionStore::AddRecord(const void* first, uint32_t firstLength, const void* second,
                                    uint32_t secondLength) {
  if (uint64_t{firstLength} + secondLength > UINT32_MAX) {
    throw COutOfMemoryException();
  }
  unsigned char* at = Append(firstLength + secondLength);
  if (firstLength > 0) {
    memcpy(at, first, firstLength);
  }
  if (secondLength > 0) {
    memcpy(at + firstLength, second, secondLength);
  }
}

void* AllocateLargePageBlock(size_t bytes) {
  if (bytes < kStep) {
    return malloc(bytes == 0 ? 1 : bytes);
  }
  const uint64_t rounded = RoundUp(bytes);
  unsigned char* base = ReserveAddressSpace(rounded);
  if (base == nullptr) {
    return nullptr;
  }
  if (mprotect(base, rounded, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, rounded);
    return nullptr;
  }
  return base;
}

// The size must be the one given at allocation, as it decides between free and munmap: a block of
// 3 MB unmaps 4 MB.
void FreeLargePageBlock(void* block, size_t bytes) {
  if (block == nullptr) {
    return;
  }
  if (bytes < kStep) {
    free(block);
    return;
  }
  munmap(block, RoundUp(bytes));
}
