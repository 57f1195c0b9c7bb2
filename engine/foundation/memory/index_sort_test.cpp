/*
 * Sorts small vectors and lists by an integer key in both directions, joining the names afterwards
 * so that the resulting order reads as one string.
 */
#include "engine/foundation/memory/index_sort.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

// The name tells apart items with equal keys, which makes stability visible.
struct SItem {
  int key;
  std::string name;
};

class KeyExtractor : public IndexExtractor<SItem, int> {
public:
  int GetItemIndex(const SItem& item) const override { return item.key; }
};

template <class Container>
std::string Names(const Container& items) {
  std::string names;
  for (const SItem& item : items) {
    names += item.name;
  }
  return names;
}

}  // namespace

TEST(SortContainerByIndexExtractor, SortsVectorsAscendingAndDescending) {
  const KeyExtractor keys;
  std::vector<SItem> none;
  SortContainerByIndexExtractor(none, keys, kDescendingOrder);
  EXPECT_TRUE(none.empty());

  std::vector<SItem> items{{2, "b"}, {1, "a"}, {3, "c"}};
  SortContainerByIndexExtractor(items, keys, kDescendingOrder);
  EXPECT_EQ(Names(items), "cba");
  SortContainerByIndexExtractor(items, keys, kAscendingOrder);
  EXPECT_EQ(Names(items), "abc");
  // The vector form appends sorted copies and then erases the originals, so 3 items grow to 6 and
  // must end as 3.
  EXPECT_EQ(items.size(), 3u);
}

TEST(SortContainerByIndexExtractor, ListKeepsEveryElementOnceAndEqualKeysInOrder) {
  const KeyExtractor keys;
  std::list<SItem> items{{1, "x"}, {0, "a"}, {1, "y"}, {0, "b"}, {1, "z"}};
  // Address of "y", third at first and fourth in "abxyz".
  const SItem* y = &*std::next(items.begin(), 2);
  SortContainerByIndexExtractor(items, keys, kAscendingOrder);
  EXPECT_EQ(Names(items), "abxyz");
  EXPECT_EQ(&*std::next(items.begin(), 3), y);  // nodes move, elements stay
  SortContainerByIndexExtractor(items, keys, kDescendingOrder);
  // Descending is the ascending order read backwards, so equal keys reverse too: x, y, z becomes
  // z, y, x.
  EXPECT_EQ(Names(items), "zyxba");
}
