/*
 * Checks the component extraction, the node pool and the sort through a fixture that owns one list
 * and its label image, and the image routines on plain buffers. The small cases have results
 * worked out by hand; the random ones compare the fast code with a slow, direct form of the same
 * rule. Picture strings give the highest row first, while boxes and labels count rows from the
 * bottom, so the last string is row 0.
 */
#include "ocr/alpharec/block_list.h"
#include "ocr/alpharec/test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using alpharec_test::STestImage;

// Gives each test a list with a fresh pool. The node pointers a test holds are valid only until
// their group is returned or the list is constructed again.
class AlpharecComponents : public testing::Test {
 protected:
  void SetUp() override {
    // Constructor first frees the pool it finds, so the pointer must be null before the first
    // call.
    std::memset(static_cast<void*>(&list_), 0, sizeof(list_));
    ASSERT_EQ(list_.Constructor(100, 50), 1);
  }
  void TearDown() override { list_.Destructor(); }

  // Extracts the components of an image; returns the characters of the line.
  std::vector<_BNODE*> Extract(STestImage& image, int32_t* result = nullptr) {
    // Every extraction needs labels that are all 0 and a counter back at 0, or paper pixels would
    // show labels from the image before.
    labels_.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    label_ = CC_Label{labels_.data(), 0};
    const int32_t r = Extract_Eight_Connected_Components_grr(image.Record(), list_, label_);
    if (result != nullptr) *result = r;
    std::vector<_BNODE*> chars;
    // The head is the group, its child the one line, and that line's children are the components.
    if (list_.head != nullptr && list_.head->child != nullptr) {
      for (_BNODE* c = list_.head->child->child; c != nullptr; c = c->next) chars.push_back(c);
    }
    return chars;
  }
  uint32_t LabelAt(int32_t width, int32_t x, int32_t y) const {
    return labels_[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }

  _BLIST_GRR list_;
  // label_ points into this vector, so each resize has to be followed by setting label_ again, as
  // Extract does.
  std::vector<uint32_t> labels_;
  CC_Label label_{nullptr, 0};
};

// A result of 0 must also mean that the group and line made at the start went back to the pool,
// hence the check of inUse.
TEST_F(AlpharecComponents, BlankImageGivesNothingAndLeavesTheListEmpty) {
  STestImage image(40, 5);
  int32_t result = -1;
  EXPECT_TRUE(Extract(image, &result).empty());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(list_.IsEmpty());
  EXPECT_EQ(list_.inUse, 0);
}

TEST_F(AlpharecComponents, EightConnectedRunsFormOneComponentInOrderOfTheirFirstRun) {
  // Rows top first: a diagonal pair, a separate dot, and a U whose arms only
  // meet in the bottom row. Widths 9 and 16 test the partial byte.
  for (int32_t pad : {0, 7}) {
    const std::string gap(static_cast<size_t>(pad), '.');
    STestImage image({"#.#.#...." + gap, ".#..#...#" + gap, "....###.." + gap});
    const std::vector<_BNODE*> chars = Extract(image);
    ASSERT_EQ(chars.size(), 3u) << pad;
    // The U (bottom row first), then the diagonal pair, then the dot.
    EXPECT_EQ(chars[0]->box.left, 4);
    EXPECT_EQ(chars[0]->box.right, 6);
    EXPECT_EQ(chars[0]->box.bottom, 0);
    EXPECT_EQ(chars[0]->box.top, 2);
    EXPECT_EQ(chars[0]->pixelCount, 5u);
    EXPECT_EQ(chars[1]->box.left, 0);
    EXPECT_EQ(chars[1]->box.right, 2);
    EXPECT_EQ(chars[1]->pixelCount, 3u);
    EXPECT_EQ(chars[2]->box.left, 8);
    // All three pixels of the diagonal pair touch only at corners, so one shared label shows that
    // corners connect.
    EXPECT_EQ(LabelAt(image.width, 0, 2), chars[1]->label);
    EXPECT_EQ(LabelAt(image.width, 1, 1), chars[1]->label);
    EXPECT_EQ(LabelAt(image.width, 2, 2), chars[1]->label);
    // The extraction makes its group the head without regard to an older one, so the list is
    // emptied before the second width.
    list_.ReturnGroup(list_.head);
  }
}

TEST_F(AlpharecComponents, ArmsStartedApartMergeIntoTheLowerComponentWithOneLabel) {
  // Two arms start in the bottom rows (the right one lower) and meet at the top.
  STestImage image({"#####", "#...#", "#...#", "....#"});
  const std::vector<_BNODE*> chars = Extract(image);
  ASSERT_EQ(chars.size(), 1u);
  // The top run meets the left arm first, yet the right arm began one row lower, at row 0, and
  // must survive.
  const _BNODE* u = chars[0];
  EXPECT_EQ(u->box.bottom, 0);
  EXPECT_EQ(u->box.top, 3);
  EXPECT_EQ(u->box.left, 0);
  EXPECT_EQ(u->box.right, 4);
  EXPECT_EQ(u->pixelCount, 10u);
  // One label per arm was given out; the merge reuses the survivor's instead of taking a third.
  EXPECT_EQ(label_.last, 2u);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      EXPECT_EQ(LabelAt(image.width, x, y), image.IsInk(x, y) ? u->label : 0u) << x << "," << y;
    }
  }
  // Shows that the absorbed node was taken off the count and not just out of the line.
  EXPECT_EQ(list_.TotalCharacters(), 1);
}

TEST_F(AlpharecComponents, LabelsStayDistinctPastSixteenBits) {
  // 160 lanes; in each, a stem takes a new dot every three rows, so that
  // about 40000 labels are given while only 160 components remain.
  const int32_t lanes = 160, cycles = 250;
  // Each lane gives one label to its stem and one to each of its 250 dots, 251 x 160 = 40160 in
  // all. No more than 320 components exist at once, so the pool of 1024 is enough.
  STestImage image(lanes * 6, cycles * 3);
  for (int32_t lane = 0; lane < lanes; ++lane) {
    const int32_t x0 = lane * 6;
    for (int32_t k = 0; k < cycles; ++k) {
      const int32_t y = 3 * k;
      for (int32_t dy = 0; dy < 3; ++dy) image.SetInk(x0, y + dy);
      image.SetInk(x0 + 4, y);
      // The bar joins stem and dot in the row after the dot starts. It is five wide in a lane of
      // six, so a paper column keeps the lanes apart.
      for (int32_t x = x0; x <= x0 + 4 && y + 1 < image.height; ++x) image.SetInk(x, y + 1);
    }
  }
  const std::vector<_BNODE*> chars = Extract(image);
  ASSERT_EQ(chars.size(), static_cast<size_t>(lanes));
  EXPECT_GT(label_.last, 32767u);
  std::set<uint32_t> distinct;
  for (const _BNODE* c : chars) {
    distinct.insert(c->label);
    for (int32_t y = c->box.bottom; y <= c->box.top; ++y) {
      for (int32_t x = c->box.left; x <= c->box.right; ++x) {
        // The boxes of the lanes don't overlap, so any pixel that kept an absorbed label, or took
        // one from another lane, shows up here.
        ASSERT_EQ(LabelAt(image.width, x, y), image.IsInk(x, y) ? c->label : 0u);
      }
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<size_t>(lanes));
}

TEST_F(AlpharecComponents, PoolGivesOut1024NodesAndTakesThemBack) {
  const MYRECT box{0, 0, 0, 0};
  _BNODE* group = list_.RequestGroup(nullptr, nullptr, box);
  _BNODE* line = list_.RequestLine(group, nullptr, nullptr, box);
  _BNODE* last = nullptr;
  // Starts at 2 because the group and the line already hold two nodes. From 100 nodes the pool
  // grows by 50 at a time, and the last growth is cut to 24.
  for (int32_t i = 2; i < _BLIST_GRR::kPoolSize; ++i) {
    last = list_.RequestCharacter(line, last, nullptr, box);
    ASSERT_NE(last, nullptr) << i;
    EXPECT_EQ(last->result.scores[0], 10000);
    EXPECT_EQ(last->image, nullptr);
  }
  // The refused request must leave the count at 1022, as checked next.
  EXPECT_EQ(list_.RequestCharacter(line, last, nullptr, box), nullptr);
  EXPECT_EQ(list_.TotalCharacters(), 1022);
  list_.ReturnCharacter(line->child);
  // With the pool fully carved, this can only succeed with the node just returned.
  EXPECT_NE(list_.RequestCharacter(line, last, nullptr, box), nullptr);
  // Returning the group has to bring back its line and all the characters with it.
  list_.ReturnGroup(group);
  EXPECT_EQ(list_.inUse, 0);
  EXPECT_TRUE(list_.IsEmpty());
}

TEST_F(AlpharecComponents, SortOrdersByLeftEdgeKeepsTiesAndWidensTheLine) {
  const MYRECT box{0, 0, 0, 0};
  _BNODE* group = list_.RequestGroup(nullptr, nullptr, box);
  _BNODE* line = list_.RequestLine(group, nullptr, nullptr, box);
  // The two edges at 5, made[1] and made[3], must keep their order.
  const int16_t lefts[] = {30, 5, 17, 5, 40, 1};
  _BNODE* last = nullptr;
  std::vector<_BNODE*> made;
  for (int16_t l : lefts) {
    last = list_.RequestCharacter(line, last, nullptr, MYRECT{l, static_cast<int16_t>(l + 3), static_cast<int16_t>(l + 2), 2});
    made.push_back(last);
  }
  // The sort merges into the box the line already has, and its zero left and bottom would win over
  // the real minima of 1 and 2.
  line->box.left = 0x7FFF;
  line->box.bottom = 0x7FFF;
  list_.SortCharacter(line, true);
  std::vector<_BNODE*> order;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) order.push_back(c);
  const std::vector<_BNODE*> expected{made[5], made[1], made[3], made[2], made[0], made[4]};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(line->box.left, 1);
  // The character at 40 sets both maxima: right is 40 + 2 and top is 40 + 3.
  EXPECT_EQ(line->box.right, 42);
  EXPECT_EQ(line->box.bottom, 2);
  EXPECT_EQ(line->box.top, 43);
  EXPECT_EQ(order.front()->prev, nullptr);
  list_.SortCharacter(line, false);
  EXPECT_EQ(line->child, made[4]);
}

// The sort must give the order that picking the extreme node and moving it to
// the head gives, in both directions, with many ties, for any line length.
TEST_F(AlpharecComponents, SortMatchesPickAndMoveOrderOnRandomLines) {
  // A fixed seed and a simple generator give the same lines on every run.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // The largest count leaves room for the group and the line in the pool; a count of 1 takes the
  // path that copies the child's box without sorting.
  for (const int32_t n : {1, 2, 3, 17, 300, 1000}) {
    for (const bool ascending : {true, false}) {
      // Constructing again drops all nodes of the pass before, so nothing has to be returned
      // between passes.
      ASSERT_EQ(list_.Constructor(100, 50), 1);
      const MYRECT box{0, 0, 0, 0};
      _BNODE* group = list_.RequestGroup(nullptr, nullptr, box);
      _BNODE* line = list_.RequestLine(group, nullptr, nullptr, box);
      std::vector<_BNODE*> made;
      _BNODE* last = nullptr;
      for (int32_t i = 0; i < n; ++i) {
        const int16_t l = static_cast<int16_t>(next() % 40);  // many equal edges
        const int16_t b = static_cast<int16_t>(next() % 9);
        last = list_.RequestCharacter(line, last, nullptr,
                                      MYRECT{l, static_cast<int16_t>(b + 5), static_cast<int16_t>(l + 4), b});
        made.push_back(last);
      }
      // Pick-and-move: the largest (ascending) or smallest edge, the later node
      // winning ties, goes to the head, until every node has moved once.
      std::vector<_BNODE*> expected = made, rest = made;
      expected.clear();
      while (!rest.empty()) {
        size_t picked = 0;
        for (size_t i = 1; i < rest.size(); ++i) {
          // The comparison includes equality so that the later of two equal edges is picked first.
          // The earlier one is then put in front of it, which gives the order of a stable sort.
          if (ascending ? rest[i]->box.left >= rest[picked]->box.left : rest[i]->box.left <= rest[picked]->box.left) {
            picked = i;
          }
        }
        expected.insert(expected.begin(), rest[picked]);
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(picked));
      }
      // The random boxes hold no -1, so the plain union is what the sort must produce.
      MYRECT unionBox = made[0]->box;
      for (const _BNODE* c : made) {
        unionBox.left = std::min(unionBox.left, c->box.left);
        unionBox.right = std::max(unionBox.right, c->box.right);
        unionBox.top = std::max(unionBox.top, c->box.top);
        unionBox.bottom = std::min(unionBox.bottom, c->box.bottom);
      }
      line->box.left = 0x7FFF;
      line->box.bottom = 0x7FFF;
      list_.SortCharacter(line, ascending);
      std::vector<_BNODE*> order;
      const _BNODE* prev = nullptr;
      for (_BNODE* c = line->child; c != nullptr; c = c->next) {
        // Checks the backward links and parents too, since a sort that only repaired next would
        // still give the right order.
        EXPECT_EQ(c->prev, prev);
        EXPECT_EQ(c->parent, line);
        order.push_back(c);
        prev = c;
      }
      EXPECT_EQ(order, expected) << n << (ascending ? " ascending" : " descending");
      EXPECT_EQ(line->box.left, unionBox.left) << n;
      EXPECT_EQ(line->box.bottom, unionBox.bottom) << n;
      EXPECT_EQ(line->box.right, unionBox.right) << n;
      EXPECT_EQ(line->box.top, unionBox.top) << n;
    }
  }
}

TEST(AlpharecImageRoutines, DenseLineTestComparesCountWithWidth) {
  _BNODE line{};
  std::vector<_BNODE> chars(1025);
  for (size_t i = 0; i + 1 < chars.size(); ++i) chars[i].next = &chars[i + 1];
  line.child = &chars[0];
  // The line is wide enough to be far from dense, so only the count of 1025 can give the 2.
  line.box = MYRECT{0, 0, 30000, 0};
  EXPECT_EQ(EstimateCcAmount_grr(&line), 2);
  chars[9].next = nullptr;  // 10 characters: 5 x width < 480 means width < 96
  // Both edges of the box are included, so a right edge of 94 means a width of 95 (475 < 480) and
  // 95 means 96, the first width that fails.
  line.box = MYRECT{0, 0, 94, 0};
  EXPECT_EQ(EstimateCcAmount_grr(&line), 1);
  line.box = MYRECT{0, 0, 95, 0};
  EXPECT_EQ(EstimateCcAmount_grr(&line), 0);
}

TEST(AlpharecImageRoutines, ThickeningFillsPaperMostlySurroundedByInkAndWritesBack) {
  STestImage image({"#####", "#.#.#", "##.##", "#####"});
  // Differs from the width of 5, so a routine that mixed up the two would read or write the wrong
  // pixels.
  const uint32_t stride = 8;
  std::vector<uint8_t> bytes(stride * 4, 1);
  std::vector<uint32_t> labels(20, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) labels[static_cast<size_t>(y * 5 + x)] = image.IsInk(x, y) ? 1 : 0;
  }
  // The bytes start as 1, paper, and this step turns the labelled pixels into 0; the thickening
  // then relies on that form.
  Get_Image_Info_grr(CC_Label{labels.data(), 1}, bytes.data(), 5, 4, stride);
  ExtendImg_grr(bytes.data(), 5, 4, stride);
  // Each of the three holes has more than four ink neighbours.
  ConvertImg_grr(image.Record(), bytes.data(), 5, 4, image.RowBytes(), stride);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) EXPECT_TRUE(image.IsInk(x, y)) << x << "," << y;
  }
  // Starting from 255 proves that each of the 20 pixels was written as ink.
  std::vector<uint8_t> back(20, 255);
  myImageBit2Byte_grr(image.Record(), back.data());
  EXPECT_EQ(back, std::vector<uint8_t>(20, 0));
}

TEST(AlpharecImageRoutines, ThickeningAndWriteBackFollowTheirDefinitionOnRandomImages) {
  std::mt19937 rng(11);
  // Widths around the eight-pixel groups of the write-back, and the
  // smallest images the thickening can change.
  const int32_t sizes[][2] = {{3, 3}, {7, 5}, {8, 4}, {9, 6}, {16, 3}, {17, 9}, {63, 12}, {64, 7}, {71, 20}};
  for (const auto& size : sizes) {
    const int32_t width = size[0], height = size[1];
    // The rows get 1 to 9 spare bytes, so the stride is never equal to the width.
    const uint32_t stride = static_cast<uint32_t>(width) + 1 + rng() % 9;
    for (int trial = 0; trial < 12; ++trial) {
      // Paper is any byte but 0.
      std::vector<uint8_t> bytes(stride * static_cast<size_t>(height));
      // Ink covers from 20 to 80 percent of the bytes, which puts many pixels on either side of
      // the limit of four neighbours.
      const uint32_t density = 2 + rng() % 7;
      // The spare bytes are filled too, and whole buffers are compared, so a write past the width
      // would be noticed.
      for (uint8_t& b : bytes) b = rng() % 10 < density ? 0 : static_cast<uint8_t>(1 + rng() % 255);
      std::vector<uint8_t> expected = bytes;
      for (int32_t y = 1; y + 1 < height; ++y) {
        for (int32_t x = 1; x + 1 < width; ++x) {
          if (bytes[y * stride + x] == 0) continue;
          int32_t ink = 0;
          for (int32_t dy = -1; dy <= 1; ++dy) {
            // Counts in bytes, which stays unchanged, and writes to expected, so no decision sees
            // an earlier change. The middle pixel is paper and adds 0.
            for (int32_t dx = -1; dx <= 1; ++dx) ink += bytes[(y + dy) * stride + x + dx] == 0 ? 1 : 0;
          }
          if (ink > 4) expected[y * stride + x] = 0;
        }
      }
      ExtendImg_grr(bytes.data(), width, height, stride);
      ASSERT_EQ(bytes, expected) << width << " x " << height;

      // The write-back sets each pixel and leaves the padding bits of a row alone.
      STestImage image(width, height);
      // Random old bits make sure that the write-back both sets and clears, and give the padding
      // bits values that must survive.
      for (uint8_t& b : image.bits) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> bits = image.bits;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          uint8_t& at = bits[y * image.RowBytes() + static_cast<size_t>(x / 8)];
          const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
          // The expected bits are built one pixel at a time, which checks the eight-at-once path
          // against the plain rule.
          at = bytes[y * stride + x] != 0 ? static_cast<uint8_t>(at | mask) : static_cast<uint8_t>(at & ~mask);
        }
      }
      ConvertImg_grr(image.Record(), bytes.data(), width, height, image.RowBytes(), stride);
      ASSERT_EQ(image.bits, bits) << width << " x " << height;
    }
  }
}

}  // namespace
