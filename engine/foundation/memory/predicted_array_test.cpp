#include "engine/foundation/memory/predicted_array.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PredictedArray, InlineUpToItsSizeAndHeapBeyond) {
  struct Case {
    int length;
    bool inlineStorage;
  };
  for (Case c : {Case{0, true}, Case{1, true}, Case{256, true}, Case{257, false}}) {
    PredictedArray<char, 256> array(c.length);
    EXPECT_NE(array.Get(), nullptr) << c.length;
    EXPECT_EQ(array.GetLength(), c.length);
    EXPECT_EQ(array.IsInline(), c.inlineStorage) << c.length;
  }
}

TEST(PredictedArray, ReallocateIfNecessaryOnlyGrows) {
  PredictedArray<int, 4> array(4);
  int* inlineData = array.Get();
  inlineData[0] = 42;
  EXPECT_EQ(array.ReallocateIfNecessary(3), inlineData);
  EXPECT_EQ(array.GetLength(), 4);
  EXPECT_EQ(array.Get()[0], 42);

  int* grown = array.ReallocateIfNecessary(100);
  EXPECT_NE(grown, inlineData);
  EXPECT_FALSE(array.IsInline());
  EXPECT_EQ(array.GetLength(), 100);
  grown[99] = 1;  // the heap block really has room for 100

  EXPECT_EQ(array.Reallocate(2), inlineData);  // back to the inline buffer
  EXPECT_EQ(array.GetLength(), 2);
}

TEST(BuffersStock, SmallRequestsGoToTheHeapWhileEveryBufferIsTaken) {
  BuffersStock<int, 8, 1> pool;
  int* first = pool.allocate(4);
  EXPECT_TRUE(pool.IsInline(first));
  int* second = pool.allocate(2);
  EXPECT_FALSE(pool.IsInline(second));
  pool.deallocate(second);  // a heap block leaves the counters alone
  EXPECT_EQ(pool.GetBuffersInUse(), 1u);
  pool.deallocate(first);
  EXPECT_EQ(pool.GetBuffersInUse(), 0u);
  EXPECT_EQ(pool.allocate(0), first);  // even 0 elements come from inline
  pool.deallocate(first);
}

TEST(BuffersStock, CopyKeepsOccupiedBuffersAndTheirBytes) {
  BuffersStock<int, 8, 2> pool;
  int* held = pool.allocate(5);
  for (int i = 0; i < 5; ++i) {
    held[i] = 100 + i;
  }
  BuffersStock<int, 8, 2> copy(pool);
  EXPECT_EQ(copy.GetBuffersInUse(), 1u);
  int* next = copy.allocate(3);
  ASSERT_TRUE(copy.IsInline(next));
  // Buffer 0 of the copy is occupied with the same bytes; buffer 1 is next.
  const int* copyBuffer0 = next - 8;
  EXPECT_TRUE(copy.IsInline(copyBuffer0));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(copyBuffer0[i], 100 + i);
  }
  pool.deallocate(held);
}

namespace {

struct SWordPosition {
  int32_t word;
  int32_t position;
};

}  // namespace

TEST(PredictedAllocator, VectorMovesBetweenTheTwoInlineBuffersThenToTheHeap) {
  using Vector = std::vector<SWordPosition, PredictedAllocator<SWordPosition, 20, 2>>;
  Vector positions;
  // The pool lives inside the vector object, so inline storage lies there.
  auto isInline = [&positions] {
    const auto* begin = reinterpret_cast<const char*>(&positions);
    const auto* data = reinterpret_cast<const char*>(positions.data());
    return data >= begin && data < begin + sizeof(Vector);
  };
  positions.reserve(8);
  const SWordPosition* first = positions.data();
  EXPECT_TRUE(isInline());
  positions.push_back({1, 2});
  positions.reserve(16);
  EXPECT_TRUE(isInline());
  EXPECT_NE(positions.data(), first);
  positions.reserve(20);
  EXPECT_EQ(positions.data(), first);  // back to the first buffer
  positions.reserve(21);
  EXPECT_FALSE(isInline());
  EXPECT_EQ(positions[0].position, 2);
  // With both buffers free again, a copy starts inline in its own pool.
  Vector copy(positions);
  EXPECT_EQ(copy[0].word, 1);
}
