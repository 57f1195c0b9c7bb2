#pragma once
// Many small pieces of memory carved out of a few large blocks
// (CBlocksListAllocator), and a counted handle on one piece
// (CMemorySectionPointer). The glossary compiler keeps its word entries and
// link lists in them; the file reader reads definitions into them.
//
// Pieces are handed out back to back, without alignment or per-piece
// headers; freeing only counts, and once every piece is freed the allocator
// rewinds and reuses its blocks from the first one. Blocks are released
// only with the allocator. Neither class locks.

#include "engine/foundation/io/memory_streams.h"

#include <cstdint>
#include <list>

class CBlocksListAllocator : private std::list<CBufferPointer> {
public:
  using BlockIterator = std::list<CBufferPointer>::iterator;

  explicit CBlocksListAllocator(uint32_t blockSize);
  virtual ~CBlocksListAllocator() = default;
  CBlocksListAllocator(const CBlocksListAllocator&) = delete;
  CBlocksListAllocator& operator=(const CBlocksListAllocator&) = delete;

  // A new piece of n bytes; null for 0. Throws COutOfMemoryException when a
  // block cannot be had.
  unsigned char* Allocate(uint32_t n);
  // The piece resized (moved when it must be), its first min(old, new) bytes kept.
  unsigned char* Reallocate(unsigned char* piece, uint32_t oldLength, uint32_t newLength);
  // Null is ignored.
  void Free(unsigned char* piece);
  // The last block, or the list's end when there is none.
  BlockIterator GetLastBlockIt();

  // For tests and statistics.
  size_t GetNumberOfBlocks() const { return size(); }
  uint32_t GetBlockLength(size_t index) const;
  int32_t GetLivePieces() const { return m_livePieces; }
  uint64_t GetTotalBytes() const { return m_totalBytes; }

private:
  // A block of at least n bytes, sized from what was handed out so far.
  uint64_t GrowthSize(uint32_t n) const;
  void MakeCurrent(BlockIterator block);

  uint32_t m_blockSize;
  int32_t m_livePieces = 0;
  // 64-bit so that block sizes computed from it cannot wrap.
  uint64_t m_totalBytes = 0;
  uint32_t m_used = 0;
  BlockIterator m_current;
  // The current block's bytes, cached for the bump path.
  unsigned char* m_currentData = nullptr;
  uint32_t m_currentLength = 0;
};

class CMemorySectionPointer {
public:
  CMemorySectionPointer() = default;
  CMemorySectionPointer(const CMemorySectionPointer& other) { Attach(other); }
  CMemorySectionPointer& operator=(const CMemorySectionPointer& other);
  virtual ~CMemorySectionPointer() { Detach(); }

  // A new piece of n + 1 bytes (count byte first) with count 1; n <= 0
  // leaves the handle empty. Throws COutOfMemoryException when the
  // allocator gives nothing.
  void Create(CBlocksListAllocator* allocator, int32_t n);
  // Shares the other handle's piece; a piece already shared 255 times is
  // copied instead.
  void Attach(const CMemorySectionPointer& other);
  // Gives up this handle's share; the piece is freed with the last share.
  void Detach();
  void Reset() {
    m_allocator = nullptr;
    m_data = nullptr;
    m_length = 0;
    m_base = nullptr;
  }
  void Clear() {
    Detach();
    Reset();
  }

  unsigned char* Allocate(CBlocksListAllocator* allocator, int32_t n);
  unsigned char* Reallocate(CBlocksListAllocator* allocator, int32_t n);
  // Grows only: a longer section keeps its length.
  unsigned char* ReallocateIfNecessary(CBlocksListAllocator* allocator, int32_t n);
  unsigned char* Assign(CBlocksListAllocator* allocator, const void* source, int32_t n);
  unsigned char* AssignReallocateIfNecessary(CBlocksListAllocator* allocator, const void* source, int32_t n);

  bool operator==(const CMemorySectionPointer& other) const;
  unsigned char* Get() const { return m_data; }
  int32_t GetLength() const { return m_length; }
  // The number of handles on the piece (0 when empty).
  int GetShareCount() const { return m_base != nullptr ? m_base[0] : 0; }

private:
  CBlocksListAllocator* m_allocator = nullptr;
  unsigned char* m_data = nullptr;
  int32_t m_length = 0;
  unsigned char* m_base = nullptr;
};
