/*
 * Checks the allocator's zero and exhaustion cases, the sizes the exception carries, and the two
 * owners through a log of destroyed ids.
 */
#include "engine/foundation/memory/owning_pointers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(ThrowingAllocator, ZeroElementsGiveNoStorage) {
  ThrowingAllocator<unsigned int> allocator;
  EXPECT_EQ(allocator.allocate(0), nullptr);
  allocator.deallocate(nullptr, 0);
}

TEST(ThrowingAllocator, ExhaustionThrowsTheEngineException) {
  std::vector<uint64_t, ThrowingAllocator<uint64_t>> offsets;
  offsets.push_back(7);
  ThrowingAllocator<uint64_t> allocator;
  // Eight bytes times this count exceeds what size_t can hold, so the allocation fails whatever
  // memory is free.
  EXPECT_THROW(allocator.allocate(std::numeric_limits<size_t>::max() / 4), COutOfMemoryException);
  EXPECT_EQ(offsets[0], 7u);
}

TEST(COutOfMemoryException, CarriesRecommendedAndMinimalSizes) {
  COutOfMemoryException plain;
  EXPECT_EQ(plain.GetRecommendedMemory(), 0u);
  EXPECT_EQ(plain.GetMinimalMemory(), 0u);
  COutOfMemoryException estimate(6000000000ull, 1500000000ull);
  EXPECT_EQ(estimate.GetRecommendedMemory(), 6000000000ull);
  EXPECT_EQ(estimate.GetMinimalMemory(), 1500000000ull);
}

namespace {

std::vector<int> g_destroyed;

// Takes the next id when built and logs it when destroyed, so a test clears the log and sets next
// before it builds one.
struct Tracked {
  static int next;
  int id = next++;
  ~Tracked() { g_destroyed.push_back(id); }
};
int Tracked::next = 0;

}  // namespace

TEST(ObjPtr, DestroysItsArrayInReverseOrderAndAllocateReleasesTheOldOne) {
  g_destroyed.clear();
  Tracked::next = 0;
  {
    ObjPtr<Tracked> array(3);
    EXPECT_EQ(static_cast<Tracked*>(array)[2].id, 2);
    array.Allocate(2);
    // The old elements 0 to 2 are gone, last first, and the new array has ids 3 and 4.
    EXPECT_EQ(g_destroyed, (std::vector<int>{2, 1, 0}));
  }
  EXPECT_EQ(g_destroyed, (std::vector<int>{2, 1, 0, 4, 3}));
  ObjPtr<char> empty;
  EXPECT_EQ(static_cast<char*>(empty), nullptr);
}

TEST(SnglObjPtr, DeletesItsObjectAndAcceptsNull) {
  g_destroyed.clear();
  Tracked::next = 10;
  {
    SnglObjPtr<Tracked> one(new Tracked);
    EXPECT_EQ(one->id, 10);
    SnglObjPtr<Tracked> none(nullptr);
  }
  EXPECT_EQ(g_destroyed, (std::vector<int>{10}));
}
