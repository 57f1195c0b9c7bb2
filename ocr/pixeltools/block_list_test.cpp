/*
 * Exercises _BLIST, which hands out _BNODE records from one pool and links them as a tree: groups
 * under pHead, lines under a group, characters under a line. The tests request nodes by giving a
 * parent, the neighbours and a box, then check the links, the boxes and counters such as dwCarved
 * and dwUsed. SList supplies a list ready for requests, and SLine adds one group with one line so
 * that a test can deal with characters alone. Boxes are written left, top, right, bottom, with
 * rows counted upwards, so top is the larger number.
 */
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

namespace pixeltools {
namespace {

using test::Box;
using test::SList;

// The group and the line take two nodes, so the loop starts at 2 and i equals the nodes in use
// before each request. 65533 characters then fill the pool. Steps of 500 from 1000 reach 65500
// after 129 steps, which leaves 35 nodes for the last one.
TEST(BlockList, PoolHoldsExactly65535NodesCarvedInSteps) {
  SList s;
  _BLIST& l = s.list;
  _BNODE* g = l.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* line = l.RequestLine(g, nullptr, nullptr, Box(0, 0, 0, 0));
  ASSERT_NE(line, nullptr);
  _BNODE* last = nullptr;
  for (uint32_t i = 2; i < 65535; ++i) {
    last = l.RequestCharacter(line, last, nullptr, Box(1, 1, 1, 1));
    ASSERT_NE(last, nullptr) << i;
    if (i == 1000) {
      EXPECT_EQ(l.dwCarved, 1500u);  // the 1001st request carves 500 more
    }
  }
  EXPECT_EQ(l.dwCarved, 65535u);
  EXPECT_EQ(l.dwUsed, 65535u);
  // A full pool answers with null, and a single returned node is enough for the next request to
  // succeed.
  EXPECT_EQ(l.RequestCharacter(line, last, nullptr, Box(1, 1, 1, 1)), nullptr);
  EXPECT_EQ(l.TotalCharacters(), 65533u);
  l.ReturnCharacter(last);
  EXPECT_NE(l.RequestCharacter(line, nullptr, line->child, Box(1, 1, 1, 1)), nullptr);
}

// 0 and 65536 nodes lie just outside the range, and a step of 0 could never grow the list. A
// refused call leaves pPool null, so there is no pool to release before the next attempt.
TEST(BlockList, ConstructorRefusesCountsOutsideThePool) {
  _BLIST l{};
  EXPECT_EQ(l.Constructor(0, 500), 0);
  EXPECT_EQ(l.Constructor(65536, 500), 0);
  EXPECT_EQ(l.Constructor(1000, 0), 0);
  EXPECT_EQ(l.pPool, nullptr);
  ASSERT_EQ(l.Constructor(1, 1), 1);
  l.Destructor();
  ASSERT_EQ(l.Constructor(500, 300), 1);  // again after the destructor
  EXPECT_NE(l.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0)), nullptr);
  l.Destructor();
}

// A list constructed again, as a caller does once per image, keeps its pool
// and hands out nodes exactly as a fresh list does.
TEST(BlockList, ConstructedAgainKeepsItsPoolAndStartsEmpty) {
  SList s;
  _BLIST& l = s.list;
  _BNODE* const pool = l.pPool;
  _BNODE* g = l.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* line = l.RequestLine(g, nullptr, nullptr, Box(0, 0, 0, 0));
  // 1202 nodes are in use after this loop, so one step of 500 has been carved beyond the first
  // 1000.
  for (uint32_t i = 0; i < 1200; ++i) {
    _BNODE* c = l.RequestCharacter(line, line->child, nullptr, Box(1, 2, 3, 4));
    ASSERT_NE(c, nullptr);
    // Leaves values in the nodes that the second round must find cleared.
    c->wMark = 7;
    c->dwCustom = 9;
  }
  ASSERT_EQ(l.dwCarved, 1500u);

  ASSERT_EQ(l.Constructor(1000, 500), 1);
  EXPECT_EQ(l.pPool, pool);
  EXPECT_TRUE(l.IsEmpty());
  // Carving starts over at 1000 although the pool memory stays, so later steps come at the same
  // requests as in a fresh list.
  EXPECT_EQ(l.dwCarved, 1000u);
  EXPECT_EQ(l.dwUsed, 0u);
  EXPECT_EQ(l.TotalGroups() + l.TotalLines() + l.TotalCharacters(), 0u);
  SList fresh;
  _BNODE* g2 = l.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* f2 = fresh.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* line2 = l.RequestLine(g2, nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* fline2 = fresh.list.RequestLine(f2, nullptr, nullptr, Box(0, 0, 0, 0));
  EXPECT_EQ(g2, pool);  // the free list starts again at the pool's first node
  for (uint32_t i = 0; i < 1200; ++i) {
    _BNODE* c = l.RequestCharacter(line2, nullptr, line2->child, Box(1, 2, 3, 4));
    _BNODE* f = fresh.list.RequestCharacter(fline2, nullptr, fline2->child, Box(1, 2, 3, 4));
    ASSERT_NE(c, nullptr);
    // The two lists have different pools, so nodes are compared by their index and not by address.
    ASSERT_EQ(c - l.pPool, f - fresh.list.pPool) << i;
    ASSERT_EQ(c->wMark, 0) << i;  // nothing of the earlier image is left
    ASSERT_EQ(c->dwCustom, 0u) << i;
  }
  EXPECT_EQ(l.dwCarved, fresh.list.dwCarved);
  EXPECT_EQ(l.TotalCharacters(), 1200u);
}

struct SLine {
  SList s;
  _BNODE* group;
  _BNODE* line;
  SLine() {
    group = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    line = s.list.RequestLine(group, nullptr, nullptr, Box(0, 0, 0, 0));
  }
  // Walks to the last sibling and requests the new node behind it, so the child order is the call
  // order. An empty line gives null as the previous node.
  _BNODE* Add(int32_t l, int32_t t, int32_t r, int32_t b) {
    _BNODE* last = line->child;
    while (last && last->next) last = last->next;
    return s.list.RequestCharacter(line, last, nullptr, Box(l, t, r, b));
  }
  std::vector<int32_t> Lefts() const {
    std::vector<int32_t> v;
    for (const _MYRECT& r : test::Children(line)) v.push_back(r.left);
    return v;
  }
};

// Left edges decide and right edges break ties: of two boxes starting at 10, the one ending at 14
// comes before the one ending at 19.
TEST(BlockList, SortCharacterOrdersByLeftThenRight) {
  SLine f;
  f.Add(30, 5, 35, 0);
  f.Add(10, 5, 12, 0);
  f.Add(20, 5, 25, 0);
  f.s.list.SortCharacter(f.line, true);
  EXPECT_EQ(f.Lefts(), (std::vector<int32_t>{10, 20, 30}));
  f.s.list.SortCharacter(f.line, false);
  EXPECT_EQ(f.Lefts(), (std::vector<int32_t>{30, 20, 10}));

  SLine t;
  t.Add(10, 5, 19, 0);
  t.Add(10, 5, 14, 0);
  t.s.list.SortCharacter(t.line, true);
  EXPECT_EQ(t.line->child->rect.right, 14);
  EXPECT_EQ(t.line->child->next->rect.right, 19);
}

// The target starts with an all-zero box, and its left edge becomes 10 instead of staying at the
// smaller 0, so zero there means not yet set. A moved character with left -1 likewise leaves the
// 10 alone, while its right 25 and top 12 still widen the box.
TEST(BlockList, ChangeLineWidensTheTargetExceptForUnsetEdges) {
  SLine f;
  _BNODE* a = f.Add(10, 9, 20, 1);
  _BNODE* empty = f.s.list.RequestLine(f.group, f.line, nullptr, Box(0, 0, 0, 0));
  f.s.list.ChangeLine(f.line, a, empty);
  EXPECT_EQ(empty->rect.left, 10);
  EXPECT_EQ(empty->rect.right, 20);
  EXPECT_EQ(f.line->child, nullptr);
  _BNODE* b = f.Add(-1, 12, 25, 3);
  f.s.list.ChangeLine(f.line, b, empty);
  EXPECT_EQ(empty->rect.left, 10);
  EXPECT_EQ(empty->rect.right, 25);
  EXPECT_EQ(empty->rect.top, 12);
  EXPECT_EQ(empty->child, b);
}

// Boxes 0..10 and 10..20 share one column and stay apart, yet 3..3 and 3..8 merge although they
// also share just one, because one box holds the other. The merged node sums dwCustom: 5 + 7 = 12.
TEST(BlockList, PrimaryMergeNeedsAProperOverlapOrContainment) {
  SLine f;
  f.Add(0, 9, 10, 0);
  f.Add(10, 9, 20, 0);  // shares only column 10
  EXPECT_FALSE(f.s.list.Primary_Merge());
  EXPECT_EQ(f.s.list.TotalCharacters(), 2u);
  EXPECT_EQ(f.group->dwCustom, 1002u);

  SLine g;
  _BNODE* inner = g.Add(3, 9, 3, 0);  // one column wide, inside the next
  inner->dwCustom = 5;
  g.Add(3, 9, 8, 0)->dwCustom = 7;
  EXPECT_TRUE(g.s.list.Primary_Merge());
  ASSERT_EQ(g.s.list.TotalCharacters(), 1u);
  EXPECT_EQ(g.line->child->rect.right, 8);
  EXPECT_EQ(g.line->child->dwCustom, 12u);

  SLine h;
  h.Add(0, 9, 10, 0)->byState = 4;
  h.Add(5, 9, 15, 0);  // overlaps, but neither holds the other
  h.Add(2, 5, 4, 2);   // wholly inside the first
  EXPECT_TRUE(h.s.list.Primary_Merge());
  EXPECT_EQ(h.s.list.TotalCharacters(), 2u);
  EXPECT_EQ(h.line->child->byState, 4);
}

// The line box becomes the union of its characters: left min(5, 12), top max(9, 7), right max(8,
// 20), bottom min(2, 1).
TEST(BlockList, AdjustGroupDataDropsEmptyLinesAndFitsBoxes) {
  SLine f;
  f.Add(5, 9, 8, 2);
  f.Add(12, 7, 20, 1);
  f.s.list.RequestLine(f.group, f.line, nullptr, Box(0, 0, 0, 0));
  EXPECT_EQ(f.s.list.TotalLines(), 2u);
  f.s.list.AdjustGroupData(f.group);
  EXPECT_EQ(f.s.list.TotalLines(), 1u);
  EXPECT_EQ(f.line->rect.left, 5);
  EXPECT_EQ(f.line->rect.top, 9);
  EXPECT_EQ(f.line->rect.right, 20);
  EXPECT_EQ(f.line->rect.bottom, 1);
}

// Each line's left edge is its number, so the order can be read back from the copy. 1, 3, 2 is
// what results when later lines are inserted directly behind the first one.
TEST(BlockList, CopyGroupPutsTheCopyInFrontWithLinesOneThreeTwo) {
  SList s;
  _BLIST& l = s.list;
  _BNODE* g = l.RequestGroup(nullptr, nullptr, Box(0, 30, 50, 0));
  _BNODE* prev = nullptr;
  for (int i = 1; i <= 3; ++i) {
    prev = l.RequestLine(g, prev, nullptr, Box(i, 10 * i, 40, 10 * i - 8));
    _BNODE* c = l.RequestCharacter(prev, nullptr, nullptr, Box(i, 10 * i, i + 2, 10 * i - 8));
    c->wCandNum = 2;
    c->wCandCode[0] = 65, c->wCandCode[1] = 66, c->wCandAux[0] = 9, c->wCandScore[1] = 300;
  }
  ASSERT_EQ(l.CopyGroup(), 1);
  ASSERT_EQ(l.pHead->next, g);
  EXPECT_EQ(g->wAttr, 255);
  std::vector<int32_t> order;
  for (_BNODE* line = l.pHead->child; line; line = line->next) order.push_back(line->rect.left);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2}));
  const _BNODE* copy = l.pHead->child->child;
  EXPECT_EQ(copy->byState, 1);
  EXPECT_EQ(copy->wCandCode[1], 66);
  EXPECT_EQ(copy->wCandScore[1], 300);
  // The source held 9 here: the code and score checked above are copied, this value is not.
  EXPECT_EQ(copy->wCandAux[0], 0);
}

// CopyBLIST fills another list, whereas Merge2Line here builds its new group in the source list
// itself, in front of the group passed last.
TEST(BlockList, CopyBlistAndMerge2LineCopyEveryCharacter) {
  SLine f;
  f.Add(1, 5, 2, 0);
  f.Add(4, 5, 6, 0);
  f.line->dwCustom2 = 17;
  SList dest;
  ASSERT_EQ(f.s.list.CopyBLIST(&dest.list), 1);
  ASSERT_NE(dest.list.pHead, nullptr);
  EXPECT_EQ(dest.list.pHead->child->dwCustom2, 17u);
  EXPECT_EQ(dest.list.TotalCharacters(), 2u);

  ASSERT_EQ(f.s.list.Merge2Line(&f.s.list, Box(0, 5, 6, 0), f.s.list.pHead), 1);
  EXPECT_EQ(f.s.list.TotalGroups(), 2u);
  EXPECT_EQ(f.s.list.pHead->child->wAttr, 128);
  EXPECT_EQ(f.s.list.GetLineCharCount(f.s.list.pHead->child), 2);
  EXPECT_EQ(f.s.list.pHead->next, f.group);
}

// Four nodes are in use, and returning the group alone must bring dwUsed to 0, so a caller need
// not return the children first.
TEST(BlockList, ReturnGroupFreesEveryNodeUnderIt) {
  SLine f;
  f.Add(1, 5, 2, 0);
  f.Add(4, 5, 6, 0);
  f.s.list.ReturnGroup(f.group);
  EXPECT_TRUE(f.s.list.IsEmpty());
  EXPECT_EQ(f.s.list.dwUsed, 0u);
  EXPECT_EQ(f.s.list.TotalCharacters(), 0u);
}

}  // namespace
}  // namespace pixeltools

namespace pixeltools {
namespace {

// The sort's result must be the one of the selection sort that picks the
// extreme remaining node (the first met among fully equal ones) and moves it
// to the front, ties and all.
TEST(BlockList, SortCharacterLeavesTheSelectionSortsOrder) {
  uint32_t seed = 7;
  auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 50; ++round) {
    for (bool ascending : {true, false}) {
      test::SList s;
      _BNODE* g = s.list.RequestGroup(nullptr, nullptr, test::Box(0, 0, 0, 0));
      _BNODE* line = s.list.RequestLine(g, nullptr, nullptr, test::Box(0, 0, 0, 0));
      std::vector<_BNODE*> nodes;
      _BNODE* last = nullptr;
      for (int i = 0; i < 12; ++i) {
        // Five left edges and three widths allow 15 different boxes, so ties are frequent among 12
        // nodes, and ties are where sorts differ.
        const int32_t left = static_cast<int32_t>(next() % 5), right = left + static_cast<int32_t>(next() % 3);
        last = s.list.RequestCharacter(line, last, nullptr, test::Box(left, 9, right, 0));
        nodes.push_back(last);
      }
      // Reference: the selection sort itself, on a copy of the order.
      std::vector<_BNODE*> order = nodes;
      size_t cursor = 0;
      while (cursor < order.size()) {
        size_t pick = cursor;
        for (size_t k = cursor + 1; k < order.size(); ++k) {
          const _MYRECT& a = order[k]->rect;
          const _MYRECT& p = order[pick]->rect;
          // Ascending picks the largest first, because each pick is pushed to the front and the
          // last pick ends up there. The strict comparison keeps the first of equal nodes, which
          // therefore come out reversed: equal A, B become B, A.
          const bool better = ascending ? (a.left > p.left || (a.left == p.left && a.right > p.right))
                                        : (a.left < p.left || (a.left == p.left && a.right < p.right));
          if (better) pick = k;
        }
        _BNODE* picked = order[pick];
        // Either way the cursor's node (or, when it was picked, the node
        // after it) ends one place further back.
        ++cursor;
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(pick));
        order.insert(order.begin(), picked);
      }
      s.list.SortCharacter(line, ascending);
      std::vector<_BNODE*> got;
      for (_BNODE* c = line->child; c; c = c->next) got.push_back(c);
      // Compares node pointers, so two nodes with equal boxes in swapped places count as a
      // failure.
      ASSERT_EQ(got, order) << round << " " << ascending;
      EXPECT_EQ(got.front()->prev, nullptr);
    }
  }
}

}  // namespace
}  // namespace pixeltools
