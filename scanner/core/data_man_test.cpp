/*
 * Checks the queue's space arithmetic, its ordering and its behaviour when full, on one thread and
 * without a mutex. Most cases queue payloads of chosen sizes, then compare offsets, the end offset
 * and the node count with values worked out from the 4096-byte page. Payload bytes are compared as
 * well, so a slot handed out twice would show up as damaged data.
 */
#include "scanner/core/data_man.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Lumenta {
namespace {

std::vector<uint8_t> Pattern(int32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Page offsets are multiples of 256, so payloads with different seeds differ at every ring
  // position, and any overwriting by another one is visible.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

TEST(DataManTest, SlotSizeTakesOnePageMoreThanTheWholePages) {
  // The exact multiples matter most: 4096 already takes two pages, because the size is rounded
  // down before a page is added.
  struct SCase {
    int32_t size, slot;
  } cases[] = {{1, 4096}, {4095, 4096}, {4096, 8192}, {4097, 8192}, {262144, 266240}};
  for (const auto& c : cases) EXPECT_EQ(CDataMan::SlotSize(c.size), c.slot) << c.size;
}

TEST(DataManTest, EmptyQueueAcceptsUpToOnePageLessThanTheRing) {
  CDataMan queue;
  int32_t offset = -1;
  // 2093055 takes a slot of 2093056, below the ring's 2097152. One byte more takes a slot of
  // 2097152, which the strict comparison refuses even though the ring is empty.
  EXPECT_TRUE(queue.HaveEnoughFreeBuffer(2093055, offset));
  EXPECT_EQ(offset, 0);
  EXPECT_FALSE(queue.HaveEnoughFreeBuffer(2093056, offset));
  const auto big = Pattern(2093056, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(queue.AddImage(big.data(), 2093056, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "not EnoughFreeBuffer\n");
  EXPECT_EQ(queue.GetImageCount(), 0);
  const auto fits = Pattern(2093055, 2);
  ASSERT_TRUE(queue.AddImage(fits.data(), 2093055, 1, 1));
  const uint8_t* bytes = nullptr;
  int32_t size = 0, type = 0, width = 0, height = 0;
  ASSERT_TRUE(queue.GetDataNode(bytes, size, type, width, height));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), fits);
}

TEST(DataManTest, RefusesSizesOfZeroOrLessAndBeyondTheRing) {
  CDataMan queue;
  int32_t offset = 0;
  // The largest value must be refused before its slot is computed, since rounding it and adding a
  // page would overflow. Button messages accept a size from the caller, so they go through the
  // same guard.
  for (int32_t size : {0, -1, -4096, INT32_MIN, INT32_MAX, kRingCapacity + 1}) {
    EXPECT_FALSE(queue.HaveEnoughFreeBuffer(size, offset)) << size;
    EXPECT_FALSE(queue.AddButtonMsg(0, size)) << size;
  }
  EXPECT_EQ(queue.GetImageCount(), 0);
}

TEST(DataManTest, NodesComeOutInOrderWithTheirTypesAndParameters) {
  CDataMan queue;
  const auto image = Pattern(5000, 3);
  ASSERT_TRUE(queue.AddPenStatusMsg(1));
  ASSERT_TRUE(queue.AddImage(image.data(), 5000, 48, 600));
  ASSERT_TRUE(queue.AddButtonMsg(2));
  ASSERT_TRUE(queue.AddPenStatusMsg(0));
  // A refused status must leave no trace: the count stays 4 and the last node is still the one
  // queued before it.
  EXPECT_FALSE(queue.AddPenStatusMsg(2));
  EXPECT_EQ(queue.GetImageCount(), 4);
  ASSERT_NE(queue.GetLastNode(), nullptr);
  EXPECT_EQ(queue.GetLastNode()->type, kMsgNoPen);

  struct SExpect {
    int32_t type, size, height, width;
  } expected[] = {{kMsgPenPresent, 64, 0, 0}, {kMsgImage, 5000, 48, 600}, {kMsgButton, 64, 0, 0}, {kMsgNoPen, 64, 0, 0}};
  for (const auto& e : expected) {
    const uint8_t* bytes = nullptr;
    int32_t size = 0, type = 0, width = 0, height = 0;
    ASSERT_TRUE(queue.GetDataNode(bytes, size, type, width, height));
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(size, e.size);
    EXPECT_EQ(height, e.height);
    EXPECT_EQ(width, e.width);
    // Only images write payload bytes, so there is nothing to compare for the other types.
    if (type == kMsgImage) {
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), image);
    }
    ASSERT_TRUE(queue.RemoveDataNode());
  }
  EXPECT_FALSE(queue.RemoveDataNode());
  EXPECT_EQ(queue.GetLastNode(), nullptr);
}

// Offsets in the ring are always whole pages, so the oldest payload of the
// wrap case sits on the first page boundary above 300000.
TEST(DataManTest, ImageWrapsToTheStartOnlyWhileItFitsBeforeTheOldestPayload) {
  CDataMan queue;
  // 303104 is 74 whole pages, so the first image advances the end by exactly its own size and the
  // next one starts there.
  constexpr int32_t kOldestAt = 303104;
  const auto first = Pattern(kOldestAt, 4);
  const auto oldest = Pattern(1500000, 5);
  const auto filler = Pattern(200000, 6);
  ASSERT_TRUE(queue.AddImage(first.data(), kOldestAt, 1, 1));
  ASSERT_TRUE(queue.AddImage(oldest.data(), 1500000, 1, 1));
  ASSERT_TRUE(queue.AddImage(filler.data(), 200000, 1, 1));
  ASSERT_TRUE(queue.RemoveDataNode());
  ASSERT_EQ(queue.GetOldestNode()->offset, kOldestAt);
  // The end is now 303104 + 1503232 + 200704 = 2007040, which leaves 90112 bytes of tail. The next
  // image needs a slot of 266240, so it cannot go there, but it does fit in the 303104 bytes freed
  // at the start.
  const int32_t nearEnd = queue.GetEndOffset();
  EXPECT_GT(nearEnd, kRingCapacity - CDataMan::SlotSize(262144));

  const auto wrapped = Pattern(262144, 7);
  ASSERT_TRUE(queue.AddImage(wrapped.data(), 262144, 1, 1));
  EXPECT_EQ(queue.GetLastNode()->offset, 0);
  EXPECT_EQ(queue.GetEndOffset(), 262144);
  const auto refused = Pattern(262144, 8);
  // The gap between the new end, 262144, and the oldest payload, 303104, is 40960 bytes, too small
  // for the same slot.
  EXPECT_FALSE(queue.AddImage(refused.data(), 262144, 1, 1));
  EXPECT_EQ(queue.GetImageCount(), 3);

  // Nothing already queued was overwritten by the wrap or the refusal.
  const uint8_t* bytes = nullptr;
  int32_t size = 0, type = 0, width = 0, height = 0;
  for (const auto* expected : {&oldest, &filler, &wrapped}) {
    ASSERT_TRUE(queue.GetDataNode(bytes, size, type, width, height));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), *expected);
    ASSERT_TRUE(queue.RemoveDataNode());
  }
}

// Under the sanitizers a node left behind at shutdown shows as a leak.
TEST(DataManTest, NodesStillQueuedGoWithTheQueue) {
  auto queue = std::make_unique<CDataMan>();
  const auto image = Pattern(100, 1);
  ASSERT_TRUE(queue->AddImage(image.data(), 100, 1, 1));
  ASSERT_TRUE(queue->AddButtonMsg(0));
  ASSERT_TRUE(queue->AddPenStatusMsg(1));
  // The queue is destroyed with one node of each kind still in its list.
  queue.reset();
}

TEST(DataManTest, RemovingTheLastNodeStartsTheRingAgain) {
  CDataMan queue;
  const auto image = Pattern(300000, 9);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(queue.AddImage(image.data(), 300000, 1, 1));
    EXPECT_EQ(queue.GetLastNode()->offset, 0) << i;
    ASSERT_TRUE(queue.AddButtonMsg(0));
    // 300000 bytes round up to 303104, where the button's node lands. If emptying the queue did
    // not reset the end offset, the second round's image would start at 307200 instead of 0.
    EXPECT_EQ(queue.GetLastNode()->offset, 303104);
    ASSERT_TRUE(queue.RemoveDataNode());
    ASSERT_TRUE(queue.RemoveDataNode());
    EXPECT_EQ(queue.GetEndOffset(), 0);
    EXPECT_EQ(queue.GetImageCount(), 0);
  }
}

}  // namespace
}  // namespace Lumenta
