/*
 * Checks the allocator by its arithmetic and the section handles by their share counts. The
 * allocator tests use blocks of 8 to 64 bytes, so that a few calls reach a block's end, and
 * compare the returned addresses, block lengths and totals with figures worked out by hand. The
 * handle tests run on a real allocator, so a piece given back also shows in GetLivePieces. Each
 * allocator is declared before the handles on it, because handles give up their shares when they
 * are destroyed.
 */
#include "engine/glossary/blocks/blocks_list_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(CBlocksListAllocator, HandsOutPiecesBackToBackAndGrowsBlocksFromTheTotal) {
  CBlocksListAllocator allocator(16);
  EXPECT_EQ(allocator.Allocate(0), nullptr);
  EXPECT_EQ(allocator.GetLivePieces(), 0);
  EXPECT_EQ(allocator.GetNumberOfBlocks(), 0u);

  unsigned char* a = allocator.Allocate(10);
  // 10 + 6 fills the 16-byte block to its last byte, so the 4 bytes asked for below cannot fit.
  unsigned char* b = allocator.Allocate(6);
  EXPECT_EQ(b, a + 10);  // no alignment, no header
  EXPECT_EQ(allocator.GetNumberOfBlocks(), 1u);
  EXPECT_EQ(allocator.GetBlockLength(0), 16u);

  // Does not fit: a new block of n + total bytes.
  allocator.Allocate(4);
  ASSERT_EQ(allocator.GetNumberOfBlocks(), 2u);
  EXPECT_EQ(allocator.GetBlockLength(1), 4u + 16u);
  EXPECT_EQ(allocator.GetLivePieces(), 3);
  // The total counts the bytes handed out, 10 + 6 + 4, not the 16 + 20 bytes of the blocks.
  EXPECT_EQ(allocator.GetTotalBytes(), 20u);
}

TEST(CBlocksListAllocator, FirstPieceLargerThanTheBlockSizeGetsABlockOfItsSize) {
  CBlocksListAllocator allocator(8);
  allocator.Allocate(100);
  EXPECT_EQ(allocator.GetBlockLength(0), 100u);
  // The first block is full, so even one byte needs a new block of 1 + 100 bytes.
  allocator.Allocate(1);
  EXPECT_EQ(allocator.GetBlockLength(1), 101u);
}

TEST(CBlocksListAllocator, RewindsWhenEveryPieceIsFreedAndReusesItsBlocks) {
  CBlocksListAllocator allocator(16);
  unsigned char* first = allocator.Allocate(12);
  unsigned char* second = allocator.Allocate(12);  // second block, 24 bytes
  allocator.Free(first);
  EXPECT_EQ(allocator.Allocate(1), second + 12);  // freeing one piece reuses nothing
  allocator.Free(second);
  // Only with this third free does the live count reach 0, which rewinds the allocator and zeroes
  // the total.
  allocator.Free(second + 12);
  EXPECT_EQ(allocator.GetLivePieces(), 0);
  EXPECT_EQ(allocator.GetTotalBytes(), 0u);

  EXPECT_EQ(allocator.Allocate(16), first);  // from the start of the first block
  unsigned char* again = allocator.Allocate(20);
  EXPECT_EQ(again, second);  // the second block is big enough: no new one
  EXPECT_EQ(allocator.GetNumberOfBlocks(), 2u);
  // A rewound block that is too short grows to n + total.
  allocator.Free(first);
  allocator.Free(again);
  allocator.Allocate(16);
  // The 16 bytes fill the first block. The second has 24, too few for 30, so it is enlarged to 30
  // + 16 = 46 bytes and no third block appears.
  allocator.Allocate(30);
  EXPECT_EQ(allocator.GetNumberOfBlocks(), 2u);
  EXPECT_EQ(allocator.GetBlockLength(1), 46u);
}

TEST(CBlocksListAllocator, ReallocatesTheLastPieceInPlaceAndMovesOthers) {
  CBlocksListAllocator allocator(64);
  unsigned char* a = allocator.Allocate(8);
  memset(a, 'a', 8);
  unsigned char* b = allocator.Allocate(8);
  memset(b, 'b', 8);
  EXPECT_EQ(allocator.Reallocate(b, 8, 20), b);  // the last piece grows in place
  EXPECT_EQ(allocator.Reallocate(b, 20, 4), b);  // and shrinks in place
  // The last piece starts at 8, so its three lengths 8, 20 and 4 end at 16, 28 and 12. The next
  // piece starting at 12 shows that shrinking gave the tail back.
  EXPECT_EQ(allocator.Allocate(1), b + 4);
  EXPECT_EQ(allocator.Reallocate(a, 8, 2), a);  // shrinking another piece: same pointer
  // Growing in place would run over b. The old length is given as 8 again, so all 8 bytes must
  // arrive.
  unsigned char* moved = allocator.Reallocate(a, 8, 12);
  EXPECT_NE(moved, a);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(moved), 8), "aaaaaaaa");
  EXPECT_EQ(allocator.GetLivePieces(), 3);  // the old piece was freed
}

TEST(CBlocksListAllocator, GrowsABlockThatTheLastPieceFillsExactly) {
  CBlocksListAllocator allocator(8);
  unsigned char* a = allocator.Allocate(8);
  memcpy(a, "12345678", 8);
  // The block itself grows here, so its bytes may move: only the returned pointer may be used from
  // now on.
  unsigned char* grown = allocator.Reallocate(a, 8, 40);
  EXPECT_EQ(allocator.GetNumberOfBlocks(), 1u);
  EXPECT_EQ(allocator.GetBlockLength(0), 40u + 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(grown), 8), "12345678");
  EXPECT_EQ(allocator.GetTotalBytes(), 40u);
}

TEST(CMemorySectionPointer, SharesPiecesByCountAndCopiesOnThe255thAttach) {
  CBlocksListAllocator allocator(1024);
  CMemorySectionPointer first;
  first.Assign(&allocator, "abc", 3);
  EXPECT_EQ(first.GetShareCount(), 1);
  // The count is a single byte, so 255 is the most it can hold; one handle and 253 copies make
  // 254.
  std::vector<CMemorySectionPointer> holders(253, first);  // count 254
  EXPECT_EQ(first.GetShareCount(), 254);
  CMemorySectionPointer last(first);  // count 255, still shared
  EXPECT_EQ(last.Get(), first.Get());
  CMemorySectionPointer copy(first);  // would pass 255: an own piece
  EXPECT_NE(copy.Get(), first.Get());
  EXPECT_EQ(copy.GetShareCount(), 1);
  EXPECT_EQ(first.GetShareCount(), 255);
  EXPECT_TRUE(copy == first);
  holders.clear();
  last.Clear();
  // 255 less the 253 holders and last leaves 1; copy never counted here, having its own piece.
  EXPECT_EQ(first.GetShareCount(), 1);
}

TEST(CMemorySectionPointer, FreesItsPieceWithTheLastShare) {
  CBlocksListAllocator allocator(64);
  {
    CMemorySectionPointer a;
    a.Allocate(&allocator, 5);
    CMemorySectionPointer b = a;
    EXPECT_EQ(allocator.GetLivePieces(), 1);
    // This only lowers the count; the destructor of b at the end of the scope frees the piece.
    a.Clear();
    EXPECT_EQ(allocator.GetLivePieces(), 1);
  }
  EXPECT_EQ(allocator.GetLivePieces(), 0);
  CMemorySectionPointer empty;
  empty.Create(&allocator, 0);
  EXPECT_EQ(empty.Get(), nullptr);
  EXPECT_EQ(allocator.GetLivePieces(), 0);
}

TEST(CMemorySectionPointer, ComparesByLengthAndContents) {
  CBlocksListAllocator allocator(64);
  CMemorySectionPointer a, b, c;
  a.Assign(&allocator, "same", 4);
  // A second piece with the same bytes, so equality cannot come from a shared pointer.
  b.Assign(&allocator, "same", 4);
  c.Assign(&allocator, "same!", 5);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

TEST(CMemorySectionPointer, GrowsOnlyWhenAskedAndNeverWritesThroughASharedPiece) {
  CBlocksListAllocator allocator(64);
  CMemorySectionPointer a;
  a.Assign(&allocator, "0123456789", 10);
  a.ReallocateIfNecessary(&allocator, 4);
  EXPECT_EQ(a.GetLength(), 10);
  a.AssignReallocateIfNecessary(&allocator, "abc", 3);
  EXPECT_EQ(a.GetLength(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.Get()), 10), "abc3456789");

  CMemorySectionPointer other = a;
  // The piece is shared, so a needs its own copy of all 10 bytes before XY goes in; writing in
  // place would change other too.
  a.AssignReallocateIfNecessary(&allocator, "XY", 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other.Get()), 10), "abc3456789");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.Get()), 10), "XYc3456789");

  CMemorySectionPointer shared = other;
  other.Reallocate(&allocator, 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(shared.Get()), 10), "abc3456789");
  // Only the 10 old bytes are compared; nothing is promised about the two new ones.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other.Get()), 10), "abc3456789");
  EXPECT_EQ(other.GetLength(), 12);
  EXPECT_EQ(other.Reallocate(&allocator, 0), nullptr);
  EXPECT_EQ(other.GetLength(), 0);
}
