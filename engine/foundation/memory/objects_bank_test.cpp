/*
 * Checks growth and reuse of the bank through the addresses of the objects it hands out, the node
 * sizes it reports and the reset count each object keeps.
 */
#include "engine/foundation/memory/objects_bank.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

struct SEntry {
  int value = 0;
  int resets = 0;
  void Reset() {
    value = 0;
    ++resets;
  }
};

}  // namespace

TEST(ObjectsBank, GrowsByDoublingAndHandsOutInOrder) {
  ObjectsBank<SEntry> small(3);
  small.TakeObject();
  EXPECT_EQ(small.GetNodeSizes(), (std::list<uint32_t>{10}));  // block size at least 10

  ObjectsBank<SEntry> bank(10);
  std::vector<SEntry*> taken;
  for (int i = 0; i < 25; ++i) {
    taken.push_back(bank.TakeObject());
  }
  // The 11th take adds a node of 10 and the 21st one of 20, each as large as all taken before.
  EXPECT_EQ(bank.GetNodeSizes(), (std::list<uint32_t>{10, 10, 20}));
  EXPECT_EQ(taken[24], taken[20] + 4);  // the 5th object of the third node
  EXPECT_EQ(taken[9], taken[0] + 9);
}

TEST(ObjectsBank, ReusesObjectsOnlyAfterEveryOneCameBack) {
  ObjectsBank<SEntry> bank(10);
  std::vector<SEntry*> taken;
  for (int i = 0; i < 25; ++i) {
    taken.push_back(bank.TakeObject());
    taken.back()->value = i + 1;
  }
  for (int i = 0; i < 24; ++i) {
    bank.ReleaseObject(taken[i]);
  }
  SEntry* extra = bank.TakeObject();
  EXPECT_EQ(extra, taken[24] + 1);  // the 6th of the third node, not a returned one
  // Only the second of these two releases brings the outstanding count to 0 and rewinds the bank
  // to its first node.
  bank.ReleaseObject(taken[24]);
  bank.ReleaseObject(extra);

  SEntry* again = bank.TakeObject();
  EXPECT_EQ(again, taken[0]);
  EXPECT_EQ(again->value, 0);
  EXPECT_EQ(again->resets, 1);
  EXPECT_EQ(bank.GetNodeSizes(), (std::list<uint32_t>{10, 10, 20}));
}
