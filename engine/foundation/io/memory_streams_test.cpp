/*
 * Checks the memory readers, writers, shared buffer, byte-order helpers and reply framing at their
 * edges: ends of blocks, a full share count, lengths beyond 32 bits and short writes. Most cases
 * go through the public methods and compare both the returned count and the bytes left behind,
 * since a short result is how these classes report trouble. No state passes between tests.
 */
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/memory/owning_pointers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(BufferReader, ReadsToTheEndAndNeverOutsideTheBlock) {
  const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  BufferReader reader(data, 10);
  char out[8];
  EXPECT_EQ(reader.ReadBytes(out, 4), 4);
  EXPECT_EQ(reader.ReadBytes(out, 4), 4);
  // After two reads of 4, just bytes 8 and 9 remain, so the count is 2 and out[1] is 9.
  EXPECT_EQ(reader.ReadBytes(out, 4), 2);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(reader.ReadBytes(out, 4), 0);
  for (long position : {20L, -1L, -100000L}) {
    reader.SetPosition(position);
    EXPECT_EQ(reader.ReadBytes(out, 4), 0) << position;
  }
  reader.SetPosition(3);
  EXPECT_EQ(reader.ReadBytes(out, 1), 1);
  EXPECT_EQ(out[0], 3);

  BufferReader64 wide(data, 10);
  // The first position has 5 in its low 32 bits; if it wrapped, the read would succeed from byte 5
  // instead of returning 0.
  for (long long position : {0x100000005LL, -1LL, 11LL}) {
    wide.SetPosition(position);
    EXPECT_EQ(wide.ReadBytes(out, 4), 0) << position;
  }
  wide.SetPosition(5);
  EXPECT_EQ(wide.GetPosition(), 5);
  EXPECT_EQ(wide.ReadBytes(out, 8), 5);
}

// The throwing call still stores what fits: "abcd" is in the block after the exception, and the
// next write finds no room. Type values outside the enum must map to a fixed text.
TEST(Writers, StaticWriterStopsAtItsEndAndThrowsThroughWriteBytesThrow) {
  char block[4];
  CStaticBufferWriter writer(block, 4);
  try {
    writer.WriteBytesThrow("abcde", 5);
    FAIL() << "no exception";
  } catch (const CWriteFailureException& e) {
    EXPECT_STREQ(e.GetWriterTypeStr(), L"memory");
    EXPECT_STREQ(e.GetWriterID(), L"SBW");
  }
  EXPECT_EQ(memcmp(block, "abcd", 4), 0);
  EXPECT_EQ(writer.WriteBytes("x", 1), 0);
  EXPECT_STREQ(BWriter::GetWriterTypeStr(static_cast<BWriter::WriterType>(7)), L"undefined");
  EXPECT_STREQ(BWriter::GetWriterTypeStr(static_cast<BWriter::WriterType>(-1)), L"undefined");
  EXPECT_STREQ(BWriter::GetWriterTypeStr(BWriter::communication), L"communication");
}

// The first write needs 10 and reserves 20; the second needs 25, more than 20, and reserves 50.
TEST(Writers, DynamicWriterDoublesWhatItNeeds) {
  CDynamicBufferWriter writer;
  const std::vector<char> bytes(25, 'x');
  EXPECT_EQ(writer.WriteBytes(bytes.data(), 10), 10);
  EXPECT_EQ(writer.GetCapacity(), 20u);
  EXPECT_EQ(writer.WriteBytes(bytes.data(), 15), 15);
  EXPECT_EQ(writer.GetCapacity(), 50u);
  EXPECT_EQ(writer.GetPosition(), 25u);
  writer.SetPosition(0);
  EXPECT_TRUE(writer.WriteString("ab"));
  // The x in third place shows that rewinding keeps the old bytes and that WriteString adds no
  // terminating zero.
  EXPECT_EQ(memcmp(writer.GetBuffer(), "abx", 3), 0);
}

TEST(BufferPointer, SharesUntilTheCountIsFull) {
  CBufferPointer first("abc", 3);
  std::vector<std::unique_ptr<CBufferPointer>> copies;
  // With first itself, 254 copies bring the count to 255, the most one byte can hold; the next
  // copy must get its own block.
  for (int i = 0; i < 254; ++i) {
    copies.push_back(std::make_unique<CBufferPointer>(first));
  }
  EXPECT_EQ(first.GetShareCount(), 255);
  CBufferPointer extra(first);
  EXPECT_NE(extra.Get(), first.Get());
  EXPECT_EQ(extra.GetShareCount(), 1);
  EXPECT_TRUE(extra == first);
  // Destroying the copies gives back their shares one by one, and the block must outlive them
  // because first still holds it.
  copies.clear();
  EXPECT_EQ(first.GetShareCount(), 1);
}

TEST(BufferPointer, RefusesLengthsItCannotHold) {
  // The length is kept in 32 bits: a larger block is refused before any
  // allocation, never handed out with a wrapped length.
  const unsigned long beyond = static_cast<unsigned long>(UINT32_MAX) + 2;
  CBufferPointer fresh;
  EXPECT_THROW(fresh.Allocate(beyond), COutOfMemoryException);
  EXPECT_EQ(fresh.Get(), nullptr);
  CBufferPointer owned("abc", 3);
  EXPECT_THROW(owned.Reallocate(beyond), COutOfMemoryException);
  // The refusal comes before realloc, so the buffer keeps its old length and bytes.
  EXPECT_EQ(owned.GetLength(), 3u);
  EXPECT_EQ(memcmp(owned.Get(), "abc", 3), 0);
}

TEST(BufferPointer, WritesNeverReachOtherHolders) {
  CBufferPointer a("abcdef", 6);
  CBufferPointer b(a);
  // Shrinking a shared block must split it: b gets a new block of 3 bytes while a keeps all 6.
  b.Reallocate(3);
  EXPECT_EQ(a.GetLength(), 6u);
  EXPECT_EQ(memcmp(a.Get(), "abcdef", 6), 0);
  EXPECT_EQ(memcmp(b.Get(), "abc", 3), 0);

  CBufferPointer c(a);
  // The new text would fit in the 6 bytes already there, so only the share check keeps it from
  // being written into a's block.
  c.AssignReallocateIfNecessary("XY", 2);
  EXPECT_EQ(memcmp(a.Get(), "abcdef", 6), 0);
  EXPECT_EQ(memcmp(c.Get(), "XY", 2), 0);

  CBufferPointer d(a);
  d.Reallocate(0);
  EXPECT_EQ(d.Get(), nullptr);
  EXPECT_EQ(a.GetLength(), 6u);
  EXPECT_EQ(CBufferPointer(nullptr, 0).Get(), nullptr);
  EXPECT_EQ(d.Allocate(0), nullptr);
  // By now b, c and d have let go of the block, so a is its sole holder; detaching during
  // self-assignment would free the data.
  a = a;
  EXPECT_EQ(a.GetShareCount(), 1);
}

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  const unsigned char eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(EightBytesBEToQWord(eight), 0x0102030405060708ULL);
  // Starting at the second byte reads 2, 3, 4, 5 with the lowest first, and also covers an address
  // that need not be aligned.
  EXPECT_EQ(FourBytesLEToUInt32(eight + 1), 0x05040302u);
  unsigned char out[8];
  UInt32ToFourBytesBE(0xA1B2C3D4u, out);
  EXPECT_EQ(out[0], 0xA1);
  UInt32ToFourBytesLE(0xA1B2C3D4u, out);
  EXPECT_EQ(FourBytesLEToUInt32(out), 0xA1B2C3D4u);
  QWordToEightBytesBE(0x0102030405060708ULL, out);
  EXPECT_EQ(memcmp(out, eight, 8), 0);
}

TEST(ReplyBlocks, FrameTheData) {
  CBufferPointer result;
  CreateReplyStreamBuffer(nullptr, 0, false, 'E', result);
  // An empty block still has its closing colon, which gives the two colons in a row.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result.Get()), result.GetLength()), "E:00000000::");
  const unsigned char data[] = "abc";
  // Reusing result shows that the earlier frame is replaced, not added to.
  CreateReplyStreamBuffer(data, 3, true, 'X', result);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result.Get()), result.GetLength()), "TVO:X:00000003:abc:");
}

// Claims one byte less than it was given, except for single bytes, to stand for a writer that runs
// out of room.
class CShortWriter : public BWriter {
public:
  int WriteBytes(const void*, int count) override { return count > 1 ? count - 1 : count; }
  WriterType GetWriterType() const override { return unknown; }
  const wchar_t* GetWriterID() const override { return L""; }
};

TEST(ReplyBlocks, CopyLoopReportsShortWrites) {
  BufferReader empty(nullptr, 0);
  CDynamicBufferWriter writer;
  EXPECT_EQ(TransformReaderWriter(empty, writer), 0);
  EXPECT_EQ(writer.GetPosition(), 0u);
  // Larger than the 1048576-byte transfer buffer, so the loop runs three times with data: two full
  // transfers and one of 902848 bytes.
  const std::vector<char> data(3000000, 'z');
  BufferReader reader(data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(TransformReaderWriter(reader, writer), 0);
  EXPECT_EQ(writer.GetPosition(), 3000000u);
  BufferReader again(data.data(), 10);
  CShortWriter shortWriter;
  // Ten bytes are offered and nine reported, so the loop must stop with 1.
  EXPECT_EQ(TransformReaderWriter(again, shortWriter), 1);
}

}  // namespace
