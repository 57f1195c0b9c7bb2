/*
 * Carves byte pieces out of a list of growing blocks and shares them through counted pointers. The
 * allocator fills the current block from front to back and then moves to the next; freeing a piece
 * only lowers the live count, and at zero it rewinds to the first block and reuses the memory.
 * CMemorySectionPointer keeps a holder count in the byte before its data, and the last holder to
 * detach frees the piece. The allocator must therefore outlive the pointers into it.
 */
#include "engine/glossary/blocks/blocks_list_allocator.h"

#include "engine/foundation/memory/owning_pointers.h"

#include <algorithm>
#include <cstring>

namespace {

// A grown block never exceeds this unless one piece needs more: the blocks
// are counted buffers with 32-bit lengths.
constexpr uint64_t kMaxGrowth = 1ull << 30;

}  // namespace

CBlocksListAllocator::CBlocksListAllocator(uint32_t blockSize) : m_blockSize(blockSize), m_current(end()) {}

uint32_t CBlocksListAllocator::GetBlockLength(size_t index) const {
  auto it = begin();
  // Clamped to size(), so an index that is too large lands on end() and gives 0.
  std::advance(it, static_cast<std::ptrdiff_t>(std::min(index, size())));
  return it == end() ? 0 : it->GetLength();
}

uint64_t CBlocksListAllocator::GrowthSize(uint32_t n) const {
  // With blocks of 100 and pieces of 40, two pieces make 80 bytes, and the third gets a new block
  // of 40 + 80 = 120. A piece larger than kMaxGrowth still gets its full n.
  return std::max<uint64_t>(n, std::min<uint64_t>(uint64_t{n} + m_totalBytes, kMaxGrowth));
}

void CBlocksListAllocator::MakeCurrent(BlockIterator block) {
  m_current = block;
  m_currentData = block->Get();
  m_currentLength = block->GetLength();
}

unsigned char* CBlocksListAllocator::Allocate(uint32_t n) {
  if (n == 0) {
    return nullptr;
  }
  unsigned char* piece;
  if (m_current != end() && m_currentLength - m_used >= n) {
    piece = m_currentData + m_used;
    m_used += n;
  } else {
    BlockIterator next = m_current == end() ? end() : std::next(m_current);
    if (next == end()) {
      // The first block has the configured size (or the piece's); later
      // ones are as large as everything handed out before them.
      const uint64_t length = empty() ? std::max(m_blockSize, n) : GrowthSize(n);
      push_back(CBufferPointer());
      back().Allocate(static_cast<unsigned long>(length));
      next = std::prev(end());
    } else if (next->GetLength() < n) {
      // This block was kept from before a rewind and holds no live piece, so its storage may move.
      next->Reallocate(static_cast<unsigned long>(GrowthSize(n)));
    }
    MakeCurrent(next);
    piece = m_currentData;
    m_used = n;
  }
  m_totalBytes += n;
  ++m_livePieces;
  return piece;
}

unsigned char* CBlocksListAllocator::Reallocate(unsigned char* piece, uint32_t oldLength, uint32_t newLength) {
  if (piece == nullptr || oldLength == 0) {
    return Allocate(newLength);
  }
  // A piece that ends at m_used has nothing behind it, so it can grow or shrink in place.
  if (m_current != end() && m_used >= oldLength && piece == m_currentData + (m_used - oldLength)) {
    if (uint64_t{m_used} - oldLength + newLength <= m_currentLength) {
      m_used = m_used - oldLength + newLength;
      m_totalBytes = m_totalBytes - oldLength + newLength;
      return piece;
    }
    if (oldLength == m_currentLength) {
      // The piece is its block: grow the block itself.
      m_current->Reallocate(static_cast<unsigned long>(GrowthSize(newLength)));
      MakeCurrent(m_current);
      m_used = newLength;
      m_totalBytes = m_totalBytes - oldLength + newLength;
      return m_currentData;
    }
  }
  if (oldLength >= newLength) {
    return piece;
  }
  unsigned char* moved = Allocate(newLength);
  memcpy(moved, piece, oldLength);
  // Freed only after the copy: the new piece already counts as live, so this call cannot rewind
  // the blocks under it.
  Free(piece);
  return moved;
}

void CBlocksListAllocator::Free(unsigned char* piece) {
  if (piece == nullptr || m_livePieces <= 0) {
    return;
  }
  // With the last piece gone the blocks stay allocated and are filled again from the first; growth
  // also starts over from a total of 0.
  if (--m_livePieces == 0) {
    m_totalBytes = 0;
    m_used = 0;
    if (!empty()) {
      MakeCurrent(begin());
    }
  }
}

CBlocksListAllocator::BlockIterator CBlocksListAllocator::GetLastBlockIt() {
  return empty() ? end() : std::prev(end());
}

CMemorySectionPointer& CMemorySectionPointer::operator=(const CMemorySectionPointer& other) {
  // Equal data means the same piece is already held, so the count must not change; self-assignment
  // ends here too.
  if (m_data != other.m_data) {
    Detach();
    Reset();
    Attach(other);
  }
  return *this;
}

// Overwrites the fields without releasing a held piece, so callers give up their hold first.
// Asking for 10 bytes takes 11: base[0] is the holder count and the data starts after it.
void CMemorySectionPointer::Create(CBlocksListAllocator* allocator, int32_t n) {
  if (n <= 0 || allocator == nullptr) {
    Reset();
    return;
  }
  unsigned char* base = allocator->Allocate(static_cast<uint32_t>(n) + 1);
  if (base == nullptr) {
    throw COutOfMemoryException();
  }
  base[0] = 1;
  m_allocator = allocator;
  m_base = base;
  m_data = base + 1;
  m_length = n;
}

void CMemorySectionPointer::Attach(const CMemorySectionPointer& other) {
  if (other.m_base == nullptr) {
    Reset();
    return;
  }
  // The count is one byte and would wrap to 0 with one more holder, so this pointer gets a copy of
  // its own.
  if (other.m_base[0] == 255) {
    Create(other.m_allocator, other.m_length);
    memcpy(m_data, other.m_data, static_cast<size_t>(other.m_length));
    return;
  }
  ++other.m_base[0];
  m_allocator = other.m_allocator;
  m_base = other.m_base;
  m_data = other.m_data;
  m_length = other.m_length;
}

void CMemorySectionPointer::Detach() {
  if (m_base == nullptr || m_allocator == nullptr) {
    return;
  }
  if (--m_base[0] == 0) {
    m_allocator->Free(m_base);
    Reset();
  }
}

unsigned char* CMemorySectionPointer::Allocate(CBlocksListAllocator* allocator, int32_t n) {
  Detach();
  Reset();
  Create(allocator, n);
  return m_data;
}

unsigned char* CMemorySectionPointer::Reallocate(CBlocksListAllocator* allocator, int32_t n) {
  if (n <= 0) {
    Clear();
    return nullptr;
  }
  if (m_base == nullptr) {
    Create(allocator, n);
  } else if (m_base[0] < 2) {
    // A piece can only be resized by the allocator it came from.
    CBlocksListAllocator* owner = m_allocator != nullptr ? m_allocator : allocator;
    // Both lengths include the count byte, so the count travels with the data if the piece moves.
    unsigned char* base = owner->Reallocate(m_base, static_cast<uint32_t>(m_length) + 1, static_cast<uint32_t>(n) + 1);
    if (base == nullptr) {
      throw COutOfMemoryException();
    }
    m_allocator = owner;
    m_base = base;
    m_data = base + 1;
    m_length = n;
  } else {
    // Still readable after the count drops: it was at least 2, so another holder keeps the piece
    // alive.
    const unsigned char* shared = m_data;
    const int32_t keep = std::min(n, m_length);
    --m_base[0];
    Reset();
    Create(allocator, n);
    memcpy(m_data, shared, static_cast<size_t>(keep));
  }
  return m_data;
}

unsigned char* CMemorySectionPointer::ReallocateIfNecessary(CBlocksListAllocator* allocator, int32_t n) {
  return m_length < n ? Reallocate(allocator, n) : m_data;
}

unsigned char* CMemorySectionPointer::Assign(CBlocksListAllocator* allocator, const void* source, int32_t n) {
  Detach();
  Reset();
  Create(allocator, n);
  if (n > 0) {
    memcpy(m_data, source, static_cast<size_t>(n));
  }
  return m_data;
}

unsigned char* CMemorySectionPointer::AssignReallocateIfNecessary(CBlocksListAllocator* allocator,
                                                                  const void* source, int32_t n) {
  // A shared piece is never written through: the other holders keep their
  // contents, so take a private copy first.
  if (m_base != nullptr && m_base[0] > 1) {
    CBlocksListAllocator* owner = m_allocator != nullptr ? m_allocator : allocator;
    Reallocate(owner, std::max(n, m_length));
  }
  // Grows but does not shrink: assigning 4 bytes to an unshared piece of 10 leaves m_length at 10
  // and the last 6 bytes as they were.
  ReallocateIfNecessary(allocator, n);
  if (n > 0) {
    memcpy(m_data, source, static_cast<size_t>(n));
  }
  return m_data;
}

bool CMemorySectionPointer::operator==(const CMemorySectionPointer& other) const {
  // Comparing the pointers first spares memcmp for a shared piece and for two null pointers.
  return m_length == other.m_length &&
         (m_data == other.m_data || memcmp(m_data, other.m_data, static_cast<size_t>(m_length)) == 0);
}
