// The shared rules through a recognizer-neutral policy: a reader that reads
// every record by a table of its blocks and measures boxes as the Chinese
// reader does (|top - bottom| + 1), so nothing here leans on the Japanese
// rows.

#include "ocr/cjkcore/cjk_path_check.h"
#include "ocr/cjkcore/cjk_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using pixeltools::_MYRECT;

class CTablePolicy : public cjkcore::IRulePolicy {
 public:
  CTablePolicy(RECT_RECOG_RESULT* records, int32_t n) : records_(records), n_(n) { rows_.verticalOpen = 0x4141; }
  int32_t RecogRecord(int32_t index, int32_t) override {
    const auto it = readings_.find(index);
    _RECOGRESULT& r = records_[index].result;
    r = _RECOGRESULT{};
    r.wCount = 1;
    r.wCodes[0] = it != readings_.end() ? it->second : 0x3021;
    r.wDistances[0] = 500;
    records_[index].lCost = 500;
    ++reads;
    return 500;
  }
  int32_t CodeType(uint16_t code) const override { return code >= 0x100 ? 256 : 512; }
  int32_t Height(const _MYRECT& b) const override { return std::abs(b.top - b.bottom) + 1; }
  void PutCandidate(_RECOGRESULT& r, uint16_t code, int32_t) override { r.wCodes[0] = code; }
  const cjkcore::SRuleRows& Rows() const override { return rows_; }
  void Read(int32_t first, int32_t last, uint16_t code) { readings_[(last - first) * n_ + first] = code; }
  int reads = 0;

 private:
  RECT_RECOG_RESULT* records_;
  int32_t n_;
  cjkcore::SRuleRows rows_;
  std::map<int32_t, uint16_t> readings_;
};

// n blocks of w x 20 a pixel apart on one path of single blocks.
struct SNeutralLine {
  explicit SNeutralLine(int32_t n, int16_t w = 4) : records(6 * n), states(6 * n), out(n), policy(records.data(), n) {
    for (int32_t i = 0; i < n; ++i) {
      records[i].rect = _MYRECT{static_cast<int16_t>(i * (w + 1)), 20, static_cast<int16_t>(i * (w + 1) + w - 1), 1, 0};
      states[i] = 3;
      out[i] = static_cast<int16_t>(i);
      sizes.push_back({w, 20});
      gaps.push_back(1);
      shapes.push_back(0);
    }
    count = static_cast<int16_t>(n);
    line.path = {n, sizes.data(), gaps.data(), shapes.data(), records.data(), states.data(), 1, 0};
    line.out = out.data();
    line.count = &count;
    line.charSize = 20;
    line.kanjiWidth = 20;
    line.kanjiHeight = 20;
    checker.Snapshot(states.data(), n);
  }
  std::string Check() { return checker.Check(out.data(), count, records.data(), states.data(), line.path.n); }
  std::vector<RECT_RECOG_RESULT> records;
  std::vector<uint16_t> states;
  std::vector<int16_t> out;
  std::vector<cjkcore::SBlockSize> sizes;
  std::vector<int16_t> gaps;
  std::vector<uint16_t> shapes;
  int16_t count = 0;
  CTablePolicy policy;
  cjkcore::SRuleLine line;
  cjkcore::CPathChecker checker;
};

TEST(CjkRulesTest, MergeAndSplitKeepThePathWhole) {
  SNeutralLine l(8);
  EXPECT_EQ(cjkcore::MergeBlock(l.line, l.policy, 0, 6, 0), -1);  // 7 blocks
  EXPECT_EQ(l.count, 8);
  const int32_t r = cjkcore::MergeBlock(l.line, l.policy, 2, 4, 0x3022);
  EXPECT_EQ(r, 2 * 8 + 2);
  EXPECT_EQ(l.records[r].result.wCodes[0], 0x3022);
  EXPECT_EQ(l.count, 6);
  EXPECT_EQ(l.Check(), "");
  // A split with a code no block reads does nothing; 0xFFFF always splits.
  EXPECT_EQ(cjkcore::SplitBlockTest(l.line, l.policy, 2, 0x3030, 0), 0);
  EXPECT_EQ(cjkcore::SplitBlockTest(l.line, l.policy, 2, 0xFFFF, 0), 1);
  EXPECT_EQ(l.count, 8);
  EXPECT_EQ(l.Check(), "");
}

TEST(CjkRulesTest, PiecesAreCutAboutAWidthAndLongRunsRefused) {
  SNeutralLine l(60, 3);
  std::vector<cjkcore::SPiece> pieces;
  // Blocks 3 wide a pixel apart: a piece of 20 pixels is 5 blocks.
  ASSERT_TRUE(cjkcore::CutPieces(l.line, 0, 9, 20, &pieces));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].first, 0);
  EXPECT_EQ(pieces[0].last, 4);
  // At width 1 every block is a piece: 60 pieces pass the list's 50.
  EXPECT_FALSE(cjkcore::CutPieces(l.line, 0, 59, 1, &pieces));
  // A re-cut piece of 7 blocks stands in the record of its first 6.
  SNeutralLine m(9, 3);
  m.line.kanjiWidth = 27;
  for (int32_t i = 0; i < 9; ++i) m.records[i].rect.top = 30;  // 7 blocks: 27 x 30
  EXPECT_EQ(cjkcore::RecutRun(m.line, m.policy, 0, 6), 6);
  EXPECT_EQ(m.out[0], 5 * 9);
  EXPECT_EQ(m.records[5 * 9].rect.right, m.records[6].rect.right);
  EXPECT_EQ(m.Check(), "");
}

TEST(CjkRulesTest, CheckerNamesWhatIsWrong) {
  SNeutralLine l(4);
  l.out[1] = 2;
  EXPECT_NE(l.Check(), "");
  l.out[1] = 1;
  l.checker.Snapshot(l.states.data(), 4);
  l.states[0] = 1;
  EXPECT_NE(l.Check(), "");
}

}  // namespace
