#include "ocr/cjkcore/cjk_path.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

TEST(CjkGetAvgTest, TwoClustersOrOne) {
  struct SCase {
    std::vector<int16_t> values;
    int32_t gapMode;
    float first, second;
  } cases[] = {
      {{3, 4, 20, 22}, 0, 21, 0},    // the small values leave the low group: one cluster
      {{10, 10, 30, 30}, 0, 10, 30}, // two clusters of equal count
      {{10, 30, 30}, 0, 30, 0},      // more high values: the high mean alone
      {{}, 0, 0, 0},
      {{2, 3}, 0, 3, 0},             // all small: E 2.5 cuts them, the high one stands
      {{0, 0, 8}, 1, 8, 0},          // gap mode: only gaps of 0 and less are small
      {{3, 4, 5}, 1, 4, 0},
  };
  for (const SCase& c : cases) {
    float first = -1, second = -1;
    EXPECT_EQ(cjkcore::GetAvg(c.values.data(), static_cast<int32_t>(c.values.size()), first, second, c.gapMode), 0);
    EXPECT_FLOAT_EQ(first, c.first) << c.values.size();
    EXPECT_FLOAT_EQ(second, c.second) << c.values.size();
  }
}

// A line of blocks of the given boxes (left, right), all 30 rows high.
struct SPathFixture {
  explicit SPathFixture(const std::vector<std::pair<int16_t, int16_t>>& spans) {
    n = static_cast<int32_t>(spans.size());
    records.assign(6 * n, RECT_RECOG_RESULT{});
    states.assign(6 * n, 0);
    sizes.resize(n);
    gaps.assign(n, 0);
    shapes.assign(n, 0);
    for (int32_t i = 0; i < n; ++i) {
      records[i].rect = {spans[i].first, 40, spans[i].second, 11, static_cast<int16_t>(100 + i)};
      sizes[i] = {spans[i].second - spans[i].first + 1, 30};
      if (i + 1 < n) gaps[i] = static_cast<int16_t>(spans[i + 1].first - spans[i].second - 1);
    }
  }
  cjkcore::SPathLine Line() {
    cjkcore::SPathLine l;
    l.n = n;
    l.sizes = sizes.data();
    l.gaps = gaps.data();
    l.shapes = shapes.data();
    l.records = records.data();
    l.states = states.data();
    return l;
  }
  int32_t n;
  std::vector<RECT_RECOG_RESULT> records;
  std::vector<uint16_t> states;
  std::vector<cjkcore::SBlockSize> sizes;
  std::vector<int16_t> gaps;
  std::vector<uint16_t> shapes;
};

TEST(CjkSimpleMergeTest, SevenTouchingBlocksMakeSixAndOne) {
  // Seven narrow pieces 4 wide with 1-pixel gaps, estimates of a wide
  // character: the first six join, the run is full, the seventh opens a run.
  std::vector<std::pair<int16_t, int16_t>> spans;
  for (int16_t i = 0; i < 7; ++i) spans.push_back({static_cast<int16_t>(i * 5), static_cast<int16_t>(i * 5 + 3)});
  SPathFixture f(spans);
  int16_t path[7];
  const int16_t written = cjkcore::SimpleMerge(f.Line(), 200, 200, 10, f.states.data(), path);
  ASSERT_EQ(written, 2);
  EXPECT_EQ(path[0], 5 * 7 + 0);  // six blocks from block 0
  EXPECT_EQ(path[1], 6);          // block 6 alone
  EXPECT_EQ(f.states[35], 1);
  EXPECT_EQ(f.records[35].rect.left, 0);
  EXPECT_EQ(f.records[35].rect.right, 28);
  EXPECT_EQ(f.records[35].rect.wRectExtra, 100);
}

TEST(CjkSimpleMergeTest, WideGapsSeparateAndOneBlockIsItsOwnRecord) {
  SPathFixture one({{0, 29}});
  int16_t path[1];
  ASSERT_EQ(cjkcore::SimpleMerge(one.Line(), 30, 30, 0, one.states.data(), path), 1);
  EXPECT_EQ(path[0], 0);
  SPathFixture three({{0, 29}, {40, 69}, {80, 109}});
  int16_t paths[3];
  ASSERT_EQ(cjkcore::SimpleMerge(three.Line(), 30, 30, 10, three.states.data(), paths), 3);
  EXPECT_EQ(paths[0], 0);
  EXPECT_EQ(paths[1], 1);
  EXPECT_EQ(paths[2], 2);
}

// Costs scripted per record index; every recognition is counted.
class CScriptedPolicy : public cjkcore::IPathPolicy {
 public:
  CScriptedPolicy(SPathFixture& f, std::map<int32_t, int32_t> costs, int32_t otherwise)
      : f_(f), costs_(std::move(costs)), otherwise_(otherwise) {}
  int32_t RecogRecord(int32_t index, int32_t) override {
    ++calls[index];
    const auto it = costs_.find(index);
    f_.records[index].lCost = it == costs_.end() ? otherwise_ : it->second;
    f_.records[index].result.wCount = 1;
    f_.records[index].result.wCodes[0] = codes.count(index) ? codes[index] : 0x4281;
    return f_.records[index].lCost;
  }
  int32_t CodeType(uint16_t code) const override { return code < 0x100 ? 512 : 256; }
  std::map<int32_t, int32_t> calls;
  std::map<int32_t, uint16_t> codes;

 private:
  SPathFixture& f_;
  std::map<int32_t, int32_t> costs_;
  int32_t otherwise_;
};

TEST(CjkReCalBestPathTest, OneBlockIsItsOwnPath) {
  SPathFixture f({{0, 29}});
  CScriptedPolicy policy(f, {{0, 700}}, 9999);
  int16_t path[1] = {-1}, length = 0;
  EXPECT_EQ(cjkcore::ReCalBestPath(f.Line(), policy, 30, path, length, 0, 0, 0), 700);
  ASSERT_EQ(length, 1);
  EXPECT_EQ(path[0], 0);
}

TEST(CjkReCalBestPathTest, CheapestSegmentationListedFromTheLastBlock) {
  // Four half-width pieces; blocks 0+1 read well as one, 2 and 3 alone.
  SPathFixture f({{0, 14}, {16, 29}, {40, 54}, {56, 69}});
  CScriptedPolicy policy(f, {{4 + 0, 300}, {2, 500}, {3, 400}}, 3000);
  int16_t path[4], length = 0;
  const int64_t cost = cjkcore::ReCalBestPath(f.Line(), policy, 30, path, length, 0, 3, 0);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(path[0], 3);
  EXPECT_EQ(path[1], 2);
  EXPECT_EQ(path[2], 4);
  EXPECT_EQ(cost, 2 * 300 + 500 + 400);  // a record of two blocks counts twice
  // Each record once; runs reaching 1.5 x size are not recognized but cost
  // 30000.
  for (const auto& [index, n] : policy.calls) EXPECT_EQ(n, 1) << index;
  EXPECT_EQ(policy.calls.count(2 * 4 + 0), 0u);
  EXPECT_EQ(f.records[2 * 4 + 0].lCost, 30000);
  // A second search recognizes nothing again.
  policy.calls.clear();
  cjkcore::ReCalBestPath(f.Line(), policy, 30, path, length, 0, 3, 0);
  EXPECT_TRUE(policy.calls.empty());
}

TEST(CjkReCalBestPathTest, EqualCostsKeepFewerMergesAndTheTypeMaskPenalises) {
  // Two blocks: alone 500 + 500, together 2 x 500: equal, the single
  // records win.
  SPathFixture f({{0, 14}, {16, 29}});
  CScriptedPolicy policy(f, {{0, 500}, {1, 500}, {2, 500}}, 3000);
  int16_t path[2], length = 0;
  EXPECT_EQ(cjkcore::ReCalBestPath(f.Line(), policy, 30, path, length, 0, 1, 0), 1000);
  EXPECT_EQ(length, 2);
  // With the mask 512 a single-byte reading of the pair costs 1000 more.
  SPathFixture g({{0, 14}, {16, 29}});
  CScriptedPolicy typed(g, {{0, 600}, {1, 600}, {2, 400}}, 3000);
  typed.codes[2] = 'W';
  EXPECT_EQ(cjkcore::ReCalBestPath(g.Line(), typed, 30, path, length, 0, 1, 0), 800);
  EXPECT_EQ(length, 1);
  SPathFixture h({{0, 14}, {16, 29}});
  CScriptedPolicy masked(h, {{0, 600}, {1, 600}, {2, 400}}, 3000);
  masked.codes[2] = 'W';
  EXPECT_EQ(cjkcore::ReCalBestPath(h.Line(), masked, 30, path, length, 0, 1, 512), 1200);
  EXPECT_EQ(length, 2);
}

TEST(CjkSearchWidthBestPathTest, WidthsAloneChooseTheRuns) {
  // Half-width pieces pair up into characters of the size; a whole one
  // stands alone. Nothing is recognized.
  SPathFixture f({{0, 14}, {15, 29}, {40, 69}});
  int16_t path[3], length = 0;
  EXPECT_EQ(cjkcore::SearchWidthBestPath(f.Line(), 30, path, length, 0, 2), 0);
  ASSERT_EQ(length, 2);
  EXPECT_EQ(path[0], 2);
  EXPECT_EQ(path[1], 3 + 0);
}

}  // namespace
