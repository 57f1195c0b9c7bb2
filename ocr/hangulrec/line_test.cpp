// The Korean line reader over block trees, with the classifier scripted by
// box: the driver, slot costs, output, punctuation, the final rules and the
// cutting of touching syllables.

#include "ocr/cjkcore/cjk_block_list.h"
#include "ocr/cjkcore/cjk_path_check.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hangulrec/line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using hangulrec::ParamStruct;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

constexpr uint16_t kGa = 0xA1B0, kNa = 0xAAB3, kDa = 0xD9B4, kGae = 0xB3B0;

// A line image (paper unless inked), its block list and a line of boxes.
class CKoreanLine {
 public:
  CKoreanLine(int32_t width, int32_t height, const std::vector<_MYRECT>& boxes) : width_(width), height_(height) {
    header_[0] = 40;
    for (int i = 0; i < 4; ++i)
      header_[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header_[8 + i] = static_cast<uint8_t>(height >> (8 * i));
    header_[12] = 1;
    header_[14] = 1;
    bits_.assign(static_cast<size_t>(cjkcore::RowBytes(width)) * height, 0xFF);
    EXPECT_EQ(list_.Constructor(400, 100), 1);
    group_ = list_.RequestGroup(nullptr, nullptr, _MYRECT{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0, 0});
    line_ = list_.RequestLine(group_, nullptr, nullptr, group_->rect);
    _BNODE* prev = nullptr;
    for (const _MYRECT& b : boxes) prev = list_.RequestCharacter(line_, prev, nullptr, b);
  }
  ~CKoreanLine() { list_.Destructor(); }
  void Ink(int32_t left, int32_t bottom, int32_t right, int32_t top) {
    const int32_t stride = cjkcore::RowBytes(width_);
    for (int32_t y = bottom; y <= top; ++y)
      for (int32_t x = left; x <= right; ++x) bits_[static_cast<size_t>(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  _BITMAPPTR Image() { return _BITMAPPTR{header_, palette_, bits_.data()}; }
  void Read(const hangulrec::ClassifyFn& classify, int32_t orientation = 0, const hangulrec::SSharedRules* shared = nullptr) {
    hangulrec::ReadLine(Image(), &list_, line_, orientation, 0, 0x05F0, 0, classify, shared);
  }
  int32_t Open(hangulrec::SLineCall* call, const hangulrec::ClassifyFn& classify, int32_t orientation = 0,
               const hangulrec::SSharedRules* shared = nullptr) {
    return call->Open(Image(), &list_, line_, orientation, 0, 0x05F0, 0, classify, shared);
  }
  std::vector<_BNODE*> Nodes() const {
    std::vector<_BNODE*> out;
    for (_BNODE* c = line_->child; c != nullptr; c = c->next) out.push_back(c);
    return out;
  }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> out;
    for (_BNODE* c : Nodes()) out.push_back(c->wCandNum > 0 ? c->wCandCode[0] : 0);
    return out;
  }
  pixeltools::_BLIST list_{};
  _BNODE* group_ = nullptr;
  _BNODE* line_ = nullptr;

 private:
  int32_t width_, height_;
  uint8_t header_[40] = {};
  uint8_t palette_[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits_;
};

_MYRECT Box(int16_t left, int16_t bottom, int16_t w, int16_t h) {
  return _MYRECT{left, static_cast<int16_t>(bottom + h - 1), static_cast<int16_t>(left + w - 1), bottom, 0};
}

// Answers by box (left, right): its candidates and distances; any other box
// reads as 'x' far off. Counts the calls.
struct SScript {
  std::map<std::pair<int, int>, std::vector<std::pair<uint16_t, uint16_t>>> answers;
  int calls = 0;
  hangulrec::ClassifyFn Fn() {
    return [this](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint8_t*) {
      ++calls;
      std::memset(&r, 0, sizeof r);
      const auto it = answers.find({box.left, box.right});
      const std::vector<std::pair<uint16_t, uint16_t>> fallback = {{'x', 3000}};
      const auto& list = it != answers.end() ? it->second : fallback;
      for (const auto& [code, distance] : list) {
        r.wCodes[r.wCount] = code;
        r.wDistances[r.wCount++] = distance;
      }
      return true;
    };
  }
  void Say(const _MYRECT& b, std::vector<std::pair<uint16_t, uint16_t>> list) { answers[{b.left, b.right}] = std::move(list); }
};

TEST(HangulrecLineTest, OneBlockGivesOneNodeWithItsCandidates) {
  CKoreanLine f(100, 40, {Box(10, 5, 30, 30)});
  SScript s;
  s.Say(Box(10, 5, 30, 30), {{kGa, 600}, {kNa, 900}});
  f.Read(s.Fn());
  const auto nodes = f.Nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->wCandNum, 2);
  EXPECT_EQ(nodes[0]->wCandCode[0], kGa);
  EXPECT_EQ(nodes[0]->wCandScore[0], 600);
  EXPECT_EQ(nodes[0]->wCandCode[1], kNa);
  EXPECT_EQ(nodes[0]->dwMark2, 0u);
  EXPECT_EQ(nodes[0]->type, pixeltools::BLOCK_CHARACTER);
}

TEST(HangulrecLineTest, SlotCosts) {
  CKoreanLine f(200, 60, {Box(10, 5, 20, 20), Box(40, 5, 8, 20), Box(60, 5, 30, 30), Box(195, 5, 20, 20)});
  SScript s;
  hangulrec::SLineCall call;
  ASSERT_EQ(f.Open(&call, s.Fn()), 1);
  ParamStruct* p = &call.p;
  struct SCase {
    int slot;
    uint16_t code, distance;
    int32_t size, cost;
    uint16_t first;
  };
  const SCase cases[] = {
      {0, 'A', 1850, 20, 1850, 'A'},   // stays
      {0, 'A', 1851, 20, 1852, 'A'},   // 2 x 1851 - 1850
      {0, ':', 1500, 20, 800, ':'},    // a colon is cheaper
      {1, ',', 900, 30, 900, '1'},     // a tall comma reads as the digit 1
      {1, ',', 900, 41, 900, ','},     // ... unless the line is larger than twice its height
      {1, kGa, 900, 20, 900 + 150 * 20 / 8, kGa},  // a narrow syllable pays for its shape
  };
  for (const SCase& c : cases) {
    s.Say(p->pRecog[c.slot].rect, {{c.code, c.distance}});
    const int32_t cost = hangulrec::RecogBlock(p, &p->pRecog[c.slot], c.size, 0, 1, 0);
    EXPECT_EQ(cost, c.cost) << c.code << " " << c.distance;
    EXPECT_EQ(p->pRecog[c.slot].result.wCodes[0], c.first) << c.code << " " << c.distance;
  }
  EXPECT_EQ(p->pRecog[1].result.wCodes[1], 0);  // the comma went down one place... only when inserted
  // A box outside the image holds no character: the dearest choice, and
  // rejected.
  p->pRecog[3].rect = Box(205, 5, 10, 10);
  EXPECT_EQ(hangulrec::RecogBlock(p, &p->pRecog[3], 20, 0, 1, 0), hangulrec::kNoCharacterCost);
  EXPECT_EQ(p->pRecog[3].result.dwReject, 1u);
  EXPECT_EQ(p->pRecog[3].result.wDistances[0], 0xFFFF);
}

TEST(HangulrecLineTest, OutputAppendsAndReturnsNodes) {
  for (int32_t entries : {1, 2, 4}) {
    CKoreanLine f(200, 40, {Box(10, 5, 20, 20), Box(40, 5, 20, 20), Box(70, 5, 20, 20), Box(100, 5, 20, 20)});
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    ParamStruct* p = &call.p;
    // The line keeps two of its four nodes.
    cjkcore::ReturnCharacter(&f.list_, f.Nodes()[3]);
    cjkcore::ReturnCharacter(&f.list_, f.Nodes()[2]);
    // Entries are slots 0..entries-1 (the later ones get boxes of their own).
    for (int32_t e = 0; e < entries; ++e) {
      p->pRecog[e].rect = Box(static_cast<int16_t>(10 + 30 * e), 5, 20, 20);
      p->pRecog[e].result.wCount = 1;
      p->pRecog[e].result.wCodes[0] = static_cast<uint16_t>('a' + e);
      p->pRecog[e].result.wDistances[0] = 500;
      p->pRecog[e].result.dwReject = 0;
      p->pOut[e] = static_cast<int16_t>(e);
    }
    p->nOut = entries;
    hangulrec::DumpResult(p);
    const auto nodes = f.Nodes();
    ASSERT_EQ(static_cast<int32_t>(nodes.size()), entries);
    for (int32_t e = 0; e < entries; ++e) {
      EXPECT_EQ(nodes[e]->wCandCode[0], 'a' + e);
      EXPECT_EQ(nodes[e]->rect.left, 10 + 30 * e);
      EXPECT_EQ(nodes[e]->parent, f.line_);
      EXPECT_EQ(nodes[e]->prev, e == 0 ? nullptr : nodes[e - 1]);
    }
    EXPECT_EQ(f.list_.TotalCharacters(), static_cast<uint32_t>(entries));
  }
}

TEST(HangulrecLineTest, AnExhaustedPoolEndsTheOutputWithAValidLine) {
  CKoreanLine f(200, 40, {Box(10, 5, 20, 20), Box(40, 5, 20, 20), Box(70, 5, 20, 20)});
  SScript s;
  hangulrec::SLineCall call;
  ASSERT_EQ(f.Open(&call, s.Fn()), 1);
  ParamStruct* p = &call.p;
  cjkcore::ReturnCharacter(&f.list_, f.Nodes()[2]);
  cjkcore::ReturnCharacter(&f.list_, f.Nodes()[1]);
  // No node is left to be had.
  f.list_.pFree = nullptr;
  f.list_.dwCapacity = f.list_.dwCarved;
  for (int32_t e = 0; e < 3; ++e) {
    p->pRecog[e].result.wCount = 1;
    p->pRecog[e].result.wCodes[0] = static_cast<uint16_t>('a' + e);
    p->pOut[e] = static_cast<int16_t>(e);
  }
  p->nOut = 3;
  hangulrec::DumpResult(p);
  const auto nodes = f.Nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->wCandCode[0], 'a');
  EXPECT_EQ(nodes[0]->next, nullptr);
  EXPECT_EQ(f.list_.TotalCharacters(), 1u);
}

TEST(HangulrecLineTest, MoreThanThreeHundredBlocksStayUnread) {
  std::vector<_MYRECT> boxes;
  for (int16_t i = 0; i < 301; ++i) boxes.push_back(Box(static_cast<int16_t>(2 + 3 * i), 2, 2, 4));
  CKoreanLine f(1000, 10, boxes);
  SScript s;
  f.Read(s.Fn());
  EXPECT_EQ(s.calls, 0);
  const auto nodes = f.Nodes();
  ASSERT_EQ(nodes.size(), 301u);
  EXPECT_EQ(nodes[300]->rect.left, 2 + 900);
  for (_BNODE* n : nodes) {
    EXPECT_EQ(n->wCandNum, 0);
    EXPECT_EQ(n->dwMark2, 1u);
    EXPECT_EQ(n->wCandScore[0], 0xFFFF);
  }
}

TEST(HangulrecLineTest, SecondEstimatesOnlyWhenTheLineHasThem) {
  // Even gaps: one population, the first grouping is kept unread.
  {
    CKoreanLine f(300, 40, {Box(10, 5, 25, 25), Box(40, 5, 25, 25), Box(70, 5, 25, 25), Box(100, 5, 25, 25)});
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    EXPECT_EQ(call.p.sfGap.cy, 0);
    ASSERT_EQ(hangulrec::MergeLineBlock(&call.p), 1);
    EXPECT_EQ(s.calls, 0);
    EXPECT_EQ(call.p.nPath, 4);
    EXPECT_FLOAT_EQ(call.p.fCharSize, 25);
  }
  // Fragments with small gaps inside syllables and large ones between:
  // two populations of gaps and widths, and the groupings are compared.
  {
    std::vector<_MYRECT> boxes;
    for (int16_t k = 0; k < 4; ++k) {
      boxes.push_back(Box(static_cast<int16_t>(10 + 40 * k), 5, 14, 28));
      boxes.push_back(Box(static_cast<int16_t>(26 + 40 * k), 5, 7, 28));
    }
    CKoreanLine f(300, 40, boxes);
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    EXPECT_GT(call.p.sfGap.cy, 0);
    EXPECT_GT(call.p.sfWidth.cy, 0);
    ASSERT_EQ(hangulrec::MergeLineBlock(&call.p), 1);
    EXPECT_GT(s.calls, 0);
  }
}

TEST(HangulrecLineTest, BestPathWindowsAndTheWidthLimit) {
  CKoreanLine f(300, 40, {Box(10, 5, 20, 20), Box(31, 5, 20, 20), Box(60, 5, 8, 20), Box(70, 5, 8, 20)});
  SScript s;
  s.Say(Box(10, 5, 20, 20), {{kGa, 1500}});
  s.Say(Box(31, 5, 20, 20), {{kNa, 1500}});
  s.Say(_MYRECT{10, 24, 50, 5, 0}, {{kDa, 10}});  // would be cheaper, but 41 wide
  s.Say(Box(60, 5, 8, 20), {{'l', 1400}});
  s.Say(Box(70, 5, 8, 20), {{'l', 1400}});
  s.Say(_MYRECT{60, 24, 77, 5, 0}, {{kDa, 300}});
  hangulrec::SLineCall call;
  ASSERT_EQ(f.Open(&call, s.Fn()), 1);
  std::vector<int16_t> runs;
  ASSERT_GE(hangulrec::BestPath(&call.p, 20, 2, 2, &runs), 0);
  EXPECT_EQ(runs, (std::vector<int16_t>{2}));  // one block: its own slot
  ASSERT_GE(hangulrec::BestPath(&call.p, 20, 0, 3, &runs), 0);
  // Blocks 0 and 1 together are wider than 1.5 x 20: never merged; 2 and 3
  // make one syllable.
  EXPECT_EQ(runs, (std::vector<int16_t>{0, 1, 4 + 2}));
}

TEST(HangulrecLineTest, MarksAfterCharacters) {
  struct SCase {
    std::vector<uint16_t> candidates;
    int16_t bottom;
    uint16_t before, expected;
  };
  const SCase cases[] = {
      {{0x27}, 28, kGa, hangulrec::kRightSingleQuote},
      {{0x27, hangulrec::kLeftSingleQuote, hangulrec::kRightSingleQuote}, 28, kGa, hangulrec::kLeftSingleQuote},
      {{0x27, hangulrec::kRightSingleQuote, hangulrec::kLeftSingleQuote}, 28, kGa, hangulrec::kRightSingleQuote},
      {{0x27}, 28, 'A', 0x27},                                     // between Latin letters
      {{hangulrec::kRightSingleQuote}, 5, kGa, 0x2C},              // low: a comma
      {{0x7D}, 5, kGa, 0x29},
  };
  for (const SCase& c : cases) {
    CKoreanLine f(200, 40, {Box(10, 5, 30, 30), Box(42, c.bottom, 4, 6), Box(50, 5, 30, 30)});
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    call.p.fCharSize = 30;
    const auto nodes = f.Nodes();
    const auto write = [](_BNODE* n, const std::vector<uint16_t>& codes) {
      n->wCandNum = static_cast<uint16_t>(codes.size());
      for (size_t i = 0; i < codes.size(); ++i) n->wCandCode[i] = codes[i], n->wCandScore[i] = static_cast<uint16_t>(700 + i);
    };
    write(nodes[0], {c.before});
    write(nodes[1], c.candidates);
    write(nodes[2], {c.before});
    hangulrec::Understand(&call.p);
    EXPECT_EQ(nodes[1]->wCandCode[0], c.expected) << c.candidates[0] << " at " << c.bottom;
    EXPECT_EQ(nodes[1]->wCandScore[0], 700);  // the first distance stays
  }
}

TEST(HangulrecLineTest, SyllableAndStrokeMerge) {
  for (uint16_t mergedDistance : {900, 1900}) {
    CKoreanLine f(200, 40, {Box(10, 5, 24, 30), Box(37, 5, 4, 30)});
    SScript s;
    s.Say(Box(10, 5, 24, 30), {{kGa, 700}});
    s.Say(Box(37, 5, 4, 30), {{'1', 800}});
    s.Say(_MYRECT{10, 34, 40, 5, 0}, {{kGae, mergedDistance}});
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    ParamStruct* p = &call.p;
    p->fCharSize = 30;
    hangulrec::RecogSlot(p, 0, 30, 0, 0);
    hangulrec::RecogSlot(p, 1, 30, 0, 0);
    p->pOut[0] = 0, p->pOut[1] = 1, p->nOut = 2;
    hangulrec::MergeSpecSet(p);
    if (mergedDistance < hangulrec::kGoodDistance) {
      ASSERT_EQ(p->nOut, 1);
      EXPECT_EQ(p->pOut[0], 2 + 0);  // the slot of blocks 0 and 1
      EXPECT_EQ(hangulrec::FirstCode(p->pRecog[p->pOut[0]]), kGae);
    } else {
      EXPECT_EQ(p->nOut, 2);
    }
  }
}

TEST(HangulrecLineTest, SyllableTablesAreSortedKscCodes) {
  const auto ksc = [](uint16_t big) { return (big >> 8) >= 0xA1 && (big >> 8) <= 0xFE && (big & 0xFF) >= 0xA1 && (big & 0xFF) <= 0xFE; };
  const auto check = [&](const uint16_t (*table)[2], int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_TRUE(ksc(table[i][0]) && ksc(table[i][1])) << std::hex << table[i][0];
      if (i > 0) {
        EXPECT_LT(table[i - 1][0], table[i][0]);
      }
      EXPECT_EQ(hangulrec::IsV1MergeSet(table[i][0], table, count), table[i][1]);
    }
  };
  check(hangulrec::V1MergeSet1, 74);
  check(hangulrec::V1MergeSet2, 89);
  check(hangulrec::MinusMergeSet, 215);
  EXPECT_EQ(hangulrec::IsV1MergeSet(hangulrec::Swap(kGa), hangulrec::V1MergeSet1, 74), hangulrec::Swap(kGae));
  EXPECT_EQ(hangulrec::IsV1MergeSet(hangulrec::Swap(kGa), hangulrec::V1MergeSet2, 89), 0);
  EXPECT_EQ(hangulrec::IsMinusMergeSet(0xB1E2), 0xB0A1);  // 기 and a dash: 가
  EXPECT_EQ(hangulrec::IsMinusMergeSet(0xB0A1), 0);
  // The Hanja keys of the second table: 又 人 八.
  EXPECT_EQ(hangulrec::IsV1MergeSet(hangulrec::Swap(0xA2F8), hangulrec::V1MergeSet2, 89), 0xBDC3);
  for (int32_t i = 0; i < 19; ++i) {
    EXPECT_TRUE(ksc(hangulrec::SimSplitCheckExcludeCode[i]));
    if (i > 0) {
      EXPECT_LT(hangulrec::SimSplitCheckExcludeCode[i - 1], hangulrec::SimSplitCheckExcludeCode[i]);
    }
    EXPECT_TRUE(hangulrec::IsSplitChar(hangulrec::Swap(hangulrec::SimSplitCheckExcludeCode[i])));
  }
  EXPECT_FALSE(hangulrec::IsSplitChar(kNa));
}

// Entries 가 나 , , 다 (the commas high on the line) or without the last one.
TEST(HangulrecLineTest, TwoHighCommasAndShortLines) {
  for (bool five : {true, false}) {
    std::vector<_MYRECT> boxes = {Box(10, 5, 30, 30), Box(45, 5, 30, 30), Box(80, 27, 4, 6), Box(86, 27, 4, 6)};
    if (five) boxes.push_back(Box(95, 5, 30, 30));
    CKoreanLine f(200, 40, boxes);
    SScript s;
    s.Say(boxes[0], {{kGa, 600}});
    s.Say(boxes[1], {{kNa, 600}});
    s.Say(boxes[2], {{0x2C, 700}});
    s.Say(boxes[3], {{0x2C, 700}});
    s.Say(_MYRECT{80, 32, 89, 27, 0}, {{0x22, 800}});
    if (five) s.Say(boxes[4], {{kDa, 600}});
    hangulrec::SSharedRules shared;
    shared.mergeBlock = hangulrec::SharedMergeBlock;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn(), 0, &shared), 1);
    ParamStruct* p = &call.p;
    p->fCharSize = 30;
    for (int32_t i = 0; i < p->n; ++i) {
      hangulrec::RecogSlot(p, i, 30, 0, 0);
      p->pOut[i] = static_cast<int16_t>(i);
    }
    p->nOut = p->n;
    hangulrec::MergeBySpcCodeSeq(p);
    if (five) {
      ASSERT_EQ(p->nOut, 4);
      EXPECT_EQ(hangulrec::FirstCode(p->pRecog[p->pOut[2]]), 0x22);
    } else {
      EXPECT_EQ(p->nOut, 4);
      EXPECT_EQ(p->pOut[2], 2);
    }
  }
}

TEST(HangulrecLineTest, BracketPairReadsAsZero) {
  CKoreanLine f(200, 40, {Box(10, 5, 30, 30), Box(45, 5, 6, 30), Box(53, 5, 6, 30), Box(65, 5, 30, 30)});
  SScript s;
  s.Say(Box(10, 5, 30, 30), {{kGa, 600}});
  s.Say(Box(45, 5, 6, 30), {{0x28, 600}});
  s.Say(Box(53, 5, 6, 30), {{0x29, 600}});
  s.Say(Box(65, 5, 30, 30), {{kNa, 600}});
  hangulrec::SSharedRules shared;
  shared.mergeBlock = hangulrec::SharedMergeBlock;
  f.Read(s.Fn(), 0, &shared);
  EXPECT_EQ(f.Codes(), (std::vector<uint16_t>{kGa, 0x30, kNa}));
  // Without the shared merge linked in the pair stays.
  CKoreanLine g(200, 40, {Box(10, 5, 30, 30), Box(45, 5, 6, 30), Box(53, 5, 6, 30), Box(65, 5, 30, 30)});
  g.Read(s.Fn());
  EXPECT_EQ(g.Codes(), (std::vector<uint16_t>{kGa, 0x28, 0x29, kNa}));
}

// Two 18 x 20 syllables joined by a thin bridge, in one node.
TEST(HangulrecLineTest, TouchingSyllablesAreCut) {
  for (int32_t orientation : {0, 1}) {
    CKoreanLine f(200, 40, {Box(10, 5, 20, 20), Box(40, 5, 40, 20), Box(90, 5, 20, 20)});
    f.Ink(10, 5, 29, 24);
    f.Ink(40, 5, 57, 24);
    f.Ink(58, 14, 61, 14);
    f.Ink(62, 5, 79, 24);
    f.Ink(90, 5, 109, 24);
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn(), orientation), 1);
    ParamStruct* p = &call.p;
    p->fCharSize = 20;
    p->nHangulWidth = 20;
    p->nHangulHeight = 20;
    const auto nodes = f.Nodes();
    const auto write = [](_BNODE* n, uint16_t code, uint16_t d) {
      n->wCandNum = 1, n->wCandCode[0] = code, n->wCandScore[0] = d;
    };
    write(nodes[0], kGa, 600);
    write(nodes[1], kDa, 2000);
    write(nodes[2], kNa, 600);
    // Any piece about a syllable wide reads well; wider ones badly.
    s.answers.clear();
    hangulrec::ClassifyFn byWidth = [](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint8_t*) {
      std::memset(&r, 0, sizeof r);
      r.wCount = 1;
      const int32_t w = box.right - box.left + 1;
      r.wCodes[0] = w >= 16 && w <= 24 ? kGa : 'x';
      r.wDistances[0] = w >= 16 && w <= 24 ? 600 : 2500;
      return true;
    };
    p->classify = byWidth;
    hangulrec::CutConnectChar(p);
    const auto after = f.Nodes();
    if (orientation == 1) {
      EXPECT_EQ(after.size(), 3u);  // vertical lines are left alone
      continue;
    }
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[1]->rect.left, 40);
    EXPECT_LE(after[1]->rect.right, 61);
    EXPECT_GE(after[2]->rect.left, 58);
    EXPECT_EQ(after[2]->rect.right, 79);
    EXPECT_EQ(after[3]->rect.left, 90);
    EXPECT_EQ(f.list_.TotalCharacters(), 4u);
  }
}

TEST(HangulrecLineTest, ThreeDotsBecomeAnEllipsis) {
  for (int16_t thirdBottom : {5, 11}) {
    CKoreanLine f(200, 40, {Box(10, 5, 20, 20), Box(33, 5, 3, 3), Box(38, 5, 3, 3), Box(43, thirdBottom, 3, 3),
                            Box(50, 5, 20, 20)});
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    call.p.fCharSize = 20;
    call.p.nHangulWidth = call.p.nHangulHeight = 20;
    const std::vector<uint16_t> codes = {kGa, 0x2E, 0x2E, 0x2E, kNa};
    const auto nodes = f.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->wCandNum = 1, nodes[i]->wCandCode[0] = codes[i], nodes[i]->wCandScore[0] = 500;
    hangulrec::CutConnectChar(&call.p);
    if (thirdBottom == 5) {
      EXPECT_EQ(f.Codes(), (std::vector<uint16_t>{kGa, hangulrec::kEllipsis, kNa}));
      EXPECT_EQ(f.Nodes()[1]->rect.right, 45);
    } else {
      EXPECT_EQ(f.Codes(), codes);
    }
  }
}

}  // namespace

namespace {

TEST(HangulrecLineTest, OperationsWithoutCallers) {
  // Characters 20 wide at 10, 40, 100 (gaps 9 and 39) on a line 30 high.
  CKoreanLine f(200, 40, {Box(10, 5, 20, 30), Box(40, 5, 20, 20), Box(100, 5, 40, 10)});
  f.line_->rect = _MYRECT{10, 34, 139, 5, 0};
  EXPECT_EQ(hangulrec::AVGGAP(f.line_, 0, 200), (11 + 41) / 2);
  int32_t right = 0, left = 0;
  hangulrec::MaxGap(f.line_, 0, 200, &right, &left);
  EXPECT_EQ((std::vector<int32_t>{right, left}), (std::vector<int32_t>{59, 100}));
  EXPECT_EQ(hangulrec::AvMaxGap(f.line_, 20), 41);
  EXPECT_EQ(hangulrec::AvMaxGap(f.line_, 50), 50);
  int32_t w = 0, h = 0;
  hangulrec::AVGSIZE(f.line_, &w, &h);
  EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{(20 + 20 + 30) / 3, 20}));
  hangulrec::AVGSIZER(f.line_, 0, 35, &w, &h);
  EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{20, 30}));
  hangulrec::MaxWidthHeight(f.line_, 45, 200, &w, &h);
  EXPECT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{30, 20}));

  // Codes.
  EXPECT_TRUE(hangulrec::isEng('q') && !hangulrec::isEng('1'));
  EXPECT_TRUE(hangulrec::ChiNum(0xFACE) && !hangulrec::ChiNum(kGa));  // 九
  _RECOGRESULT r{};
  r.wCount = 2, r.wCodes[0] = 'a', r.wCodes[1] = 'b', r.wDistances[0] = 500, r.wDistances[1] = 600;
  hangulrec::InsertCand(&r, 'b', 0);  // present further down: the codes swap
  EXPECT_EQ((std::vector<uint16_t>{r.wCodes[0], r.wCodes[1], r.wDistances[0]}), (std::vector<uint16_t>{'b', 'a', 500}));
  hangulrec::InsertCand(&r, 'c', 1);  // absent: inserted at the place, distances move down
  EXPECT_EQ((std::vector<uint16_t>{r.wCount, r.wCodes[1], r.wCodes[2], r.wDistances[2]}),
            (std::vector<uint16_t>{3, 'c', 'a', 600}));
}

TEST(HangulrecLineTest, CharactersSharingColumnsMerge) {
  // Two fragments of one syllable overlapping in their body columns, and a
  // character apart.
  CKoreanLine f(200, 40, {Box(10, 5, 12, 20), Box(18, 5, 10, 20), Box(60, 5, 20, 20)});
  ASSERT_EQ(hangulrec::ProjectLineAndMergeCharacter(&f.list_), 1);
  std::vector<std::vector<int>> boxes;
  for (_BNODE* n : f.Nodes()) boxes.push_back({n->rect.left, n->rect.right});
  std::sort(boxes.begin(), boxes.end());
  EXPECT_EQ(boxes, (std::vector<std::vector<int>>{{10, 27}, {60, 79}}));
}

TEST(HangulrecLineTest, FragmentsBetweenSyllablesRegroup) {
  // 가 | a run of four narrow fragments making two syllables | 나.
  CKoreanLine f(300, 40, {Box(10, 5, 20, 20), Box(35, 5, 9, 20), Box(45, 5, 10, 20), Box(60, 5, 9, 20),
                          Box(70, 5, 10, 20), Box(90, 5, 20, 20)});
  SScript s;
  s.Say(Box(10, 5, 20, 20), {{kGa, 600}});
  s.Say(Box(90, 5, 20, 20), {{kNa, 600}});
  s.Say(_MYRECT{35, 24, 54, 5, 0}, {{kDa, 700}});
  s.Say(_MYRECT{60, 24, 79, 5, 0}, {{kGae, 700}});
  hangulrec::SLineCall call;
  ASSERT_EQ(f.Open(&call, s.Fn()), 1);
  ParamStruct* p = &call.p;
  p->nHangulWidth = 20;
  for (int32_t i = 0; i < p->n; ++i) {
    hangulrec::RecogSlot(p, i, 20, 0, 0);
    p->pOut[i] = static_cast<int16_t>(i);
  }
  p->nOut = p->n;
  hangulrec::MergeContinueVerBlock(p);
  std::vector<uint16_t> codes;
  for (int32_t e = 0; e < p->nOut; ++e) codes.push_back(hangulrec::FirstCode(p->pRecog[p->pOut[e]]));
  EXPECT_EQ(codes, (std::vector<uint16_t>{kGa, kDa, kGae, kNa}));
}

}  // namespace

namespace {

TEST(HangulrecLineTest, TallStrokeJoinsTheBlockSittingHigher) {
  for (int16_t before : {14, 5}) {
    // A block, then a stroke nearly as high as the line; gaps alike.
    CKoreanLine f(300, 40, {Box(10, before, 14, 14), Box(28, 5, 4, 28), Box(36, 5, 24, 28), Box(64, 5, 24, 28)});
    SScript s;
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    ASSERT_EQ(hangulrec::MergeLineBlock(&call.p), 1);
    const std::vector<int16_t> path(call.p.pPath, call.p.pPath + call.p.nPath);
    const int16_t n = 4;
    if (before == 14) {
      EXPECT_EQ(path, (std::vector<int16_t>{n + 0, 2, 3}));  // the vowel of 이 joins its consonant
      EXPECT_EQ(call.p.pRecog[n].rect.right, 31);
    } else {
      EXPECT_EQ(path, (std::vector<int16_t>{0, 1, 2, 3}));
    }
  }
}

}  // namespace

namespace {

TEST(HangulrecLineTest, BareStrokeReadsAsAStroke) {
  struct SCase {
    std::vector<std::pair<uint16_t, uint16_t>> answer;
    int16_t width;
    uint16_t first;
  };
  const SCase cases[] = {
      {{{0x28, 0}, {0x3C, 3}, {0x7C, 79}}, 4, 0x7C},     // the vowel stroke of a syllable
      {{{0x28, 638}, {0x3C, 1310}, {0x7C, 1500}}, 4, 0x28},  // a true bracket keeps its lead
      {{{0x28, 0}, {0x3C, 3}, {0x7C, 79}}, 8, 0x28},     // not thin enough to be a bare stroke
  };
  for (const SCase& c : cases) {
    CKoreanLine f(100, 40, {Box(10, 5, c.width, 28)});
    SScript s;
    s.Say(Box(10, 5, c.width, 28), c.answer);
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    hangulrec::RecogBlock(&call.p, &call.p.pRecog[0], 28, 0, 1, 0);
    EXPECT_EQ(call.p.pRecog[0].result.wCodes[0], c.first) << c.answer[0].second << " " << c.width;
  }
}

}  // namespace

namespace {

// The node repairs after the cutting: a node joins the character before it.
TEST(HangulrecLineTest, NodesJoinTheCharacterBeforeThem) {
  struct SCase {
    uint16_t before, code;
    _MYRECT box;
    std::vector<uint16_t> expected;
  };
  const SCase cases[] = {
      {kGa, '|', Box(35, 5, 4, 24), {kGae}},          // a stroke completes the syllable
      {kGa, '|', Box(36, 5, 4, 24), {kGa, '|'}},      // 6 apart: only the second table, without 가
      {kNa, '|', Box(35, 5, 4, 24), {0xBBB3}},        // 나 and a stroke: 내
      {kGa, '-', Box(31, 13, 4, 3), {kGa}},           // a dash inside the syllable's span
      {kGa, '-', Box(31, 25, 4, 3), {kGa, '-'}},      // ... but not one high above its middle
      {'A', '|', Box(35, 5, 4, 24), {'A', '|'}},      // a letter is not completed
  };
  for (const SCase& c : cases) {
    CKoreanLine f(200, 40, {Box(10, 5, 20, 24), c.box});
    f.Ink(10, 5, 29, 28);
    SScript s;
    s.Say(_MYRECT{10, 28, c.box.right, 5, 0}, {{c.before, 600}});
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    call.p.fCharSize = 30;
    call.p.nHangulWidth = 20, call.p.nHangulHeight = 24;
    const auto nodes = f.Nodes();
    nodes[0]->wCandNum = 1, nodes[0]->wCandCode[0] = c.before, nodes[0]->wCandScore[0] = 600;
    nodes[1]->wCandNum = 1, nodes[1]->wCandCode[0] = c.code, nodes[1]->wCandScore[0] = 700;
    hangulrec::CutConnectChar(&call.p);
    EXPECT_EQ(f.Codes(), c.expected) << c.code << " at " << c.box.left;
    if (c.expected.size() == 1) {
      EXPECT_EQ(f.Nodes()[0]->rect.right, c.box.right);
    }
  }
}

}  // namespace

namespace {

// 에 read as 이 (its 어 without the last stroke) and a stroke: 어, a close
// second reading, completes it when the merged slot reads 에.
TEST(HangulrecLineTest, CloseSecondReadingCompletesTheSyllable) {
  constexpr uint16_t kI = 0xCCC0, kEo = 0xEEBE, kE = 0xA1BF;
  struct SCase {
    uint16_t secondDistance, merged;
    int32_t entries;
  };
  const SCase cases[] = {{800, kE, 1}, {800, kNa, 2}, {1000, kE, 2}};
  for (const SCase& c : cases) {
    CKoreanLine f(200, 40, {Box(10, 5, 24, 30), Box(37, 5, 4, 30)});
    SScript s;
    s.Say(Box(10, 5, 24, 30), {{kI, 700}, {kEo, c.secondDistance}});
    s.Say(Box(37, 5, 4, 30), {{'|', 80}});
    s.Say(_MYRECT{10, 34, 40, 5, 0}, {{c.merged, 900}});
    hangulrec::SLineCall call;
    ASSERT_EQ(f.Open(&call, s.Fn()), 1);
    ParamStruct* p = &call.p;
    p->fCharSize = 30;
    hangulrec::RecogSlot(p, 0, 30, 0, 0);
    hangulrec::RecogSlot(p, 1, 30, 0, 0);
    p->pOut[0] = 0, p->pOut[1] = 1, p->nOut = 2;
    hangulrec::MergeSpecSet(p);
    EXPECT_EQ(p->nOut, c.entries) << c.secondDistance << " " << c.merged;
  }
}

// A line call over boxes with a chosen first path, readings scripted by box,
// the library's shared rules and the path checker.
class CKoreanRuleCase {
 public:
  explicit CKoreanRuleCase(const std::vector<_MYRECT>& boxes) : line_(300, 40, boxes) {}
  SScript script;
  // Opens the call and takes runs of the given block counts as the path,
  // each recognized.
  bool Path(const std::vector<int32_t>& lengths) {
    if (line_.Open(&call_, script.Fn(), 0, &hangulrec::SharedRules()) != 1) return false;
    ParamStruct* p = &call_.p;
    p->fCharSize = 30;
    int32_t block = 0;
    p->nOut = 0;
    for (int32_t len : lengths) {
      if (len < 1 || len > 6 || block + len > p->n) return false;
      const int16_t slot = static_cast<int16_t>((len - 1) * p->n + block);
      p->pRecog[slot].rect = hangulrec::Union(p->pRecog[block].rect, p->pRecog[block + len - 1].rect);
      hangulrec::RecogSlot(p, slot, 30, 0, 0);
      p->pState[slot] = 3;
      p->pOut[p->nOut++] = slot;
      block += len;
    }
    checker_.Snapshot(p->pState, p->n);
    return block == p->n;
  }
  // What the checker found wrong after a step ("" when the path is sound).
  std::string Check() {
    const ParamStruct* p = &call_.p;
    std::vector<int16_t> out(p->pOut, p->pOut + p->nOut);
    return checker_.Check(out.data(), p->nOut, p->pRecog, p->pState, p->n);
  }
  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < call_.p.nOut; ++i) out.push_back(hangulrec::FirstCode(call_.p.pRecog[call_.p.pOut[i]]));
    return out;
  }
  ParamStruct* operator->() { return &call_.p; }
  const RECT_RECOG_RESULT& At(int32_t e) const { return call_.p.pRecog[call_.p.pOut[e]]; }

 private:
  CKoreanLine line_;
  hangulrec::SLineCall call_;
  cjkcore::CPathChecker checker_;
};

// The whole final check with the shared rules linked in, the path checked
// after every step: brackets, a syllable and its stroke, two high commas
// (and too short a line for them), a broken dash.
TEST(HangulrecLineTest, FinalCheckWithTheSharedRules) {
  const _MYRECT ga = Box(10, 5, 30, 30), stroked = Box(10, 5, 24, 30);
  struct SCase {
    const char* name;
    std::vector<_MYRECT> boxes;
    std::vector<uint16_t> reads;  // the single blocks
    std::vector<std::pair<_MYRECT, uint16_t>> merged;
    std::vector<uint16_t> expected;
    uint16_t second;                // the second candidate of entry 1, or 0
    std::vector<int32_t> lengths;   // the first path's runs (single blocks when empty)
  };
  const SCase cases[] = {
      {"brackets", {ga, Box(45, 5, 6, 30), Box(53, 5, 6, 30), Box(65, 5, 30, 30), Box(100, 5, 30, 30)},
       {kGa, '(', ')', kNa, kDa}, {}, {kGa, 0x30, kNa, kDa}, 0, {}},
      {"stroke", {stroked, Box(37, 5, 4, 30), Box(65, 5, 30, 30), Box(100, 5, 30, 30)},
       {kGa, '1', kNa, kDa}, {{_MYRECT{10, 34, 40, 5, 0}, kGae}}, {kGae, kNa, kDa}, 0, {}},
      {"commas", {ga, Box(45, 5, 30, 30), Box(80, 27, 4, 6), Box(86, 27, 4, 6), Box(95, 5, 30, 30)},
       {kGa, kNa, ',', ',', kDa}, {{_MYRECT{80, 32, 89, 27, 0}, 0x22}}, {kGa, kNa, 0x22, kDa}, 0, {}},
      {"commas, four entries", {ga, Box(45, 5, 30, 30), Box(80, 27, 4, 6), Box(86, 27, 4, 6)},
       {kGa, kNa, ',', ','}, {{_MYRECT{80, 32, 89, 27, 0}, 0x22}}, {kGa, kNa, ',', ','}, 0, {}},
      {"dashes", {ga, Box(45, 19, 6, 3), Box(52, 19, 6, 3), Box(59, 19, 6, 3), Box(70, 5, 30, 30), Box(105, 5, 30, 30)},
       {kGa, '-', '-', '-', kNa, kDa}, {}, {kGa, 0x2D, kNa, kDa}, hangulrec::kHanjaOne, {}},
      // Two syllables the path took for one wide character, on a horizontal
      // line.
      {"split by size", {ga, Box(45, 5, 30, 30), Box(80, 5, 30, 30), Box(115, 5, 30, 30), Box(150, 5, 30, 30),
                         Box(185, 5, 30, 30)},
       {kGa, kNa, kDa, kGa, kNa, kDa}, {{_MYRECT{80, 34, 144, 5, 0}, 'W'}}, {kGa, kNa, kDa, kGa, kNa, kDa}, 0,
       {1, 1, 2, 1, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CKoreanRuleCase t(c.boxes);
    for (size_t i = 0; i < c.boxes.size(); ++i) t.script.Say(c.boxes[i], {{c.reads[i], c.reads[i] < 256 ? 1000 : 700}});
    for (const auto& [box, code] : c.merged) t.script.Say(box, {{code, 900}});
    ASSERT_TRUE(t.Path(c.lengths.empty() ? std::vector<int32_t>(c.boxes.size(), 1) : c.lengths));
    hangulrec::FinalCheck(t.operator->(), [&](const char* step) { EXPECT_EQ(t.Check(), "") << step; });
    EXPECT_EQ(t.Codes(), c.expected);
    if (c.second != 0) {
      ASSERT_GE(t.At(1).result.wCount, 2);
      EXPECT_EQ(t.At(1).result.wCodes[1], c.second);
    }
  }
}

// The two shared merges FinalCheck does not run, with the Korean policy: two
// halves of one syllable width, and a speck beside a syllable.
TEST(HangulrecLineTest, TouchingHalvesAndSmallPiecesMerge) {
  {
    CKoreanRuleCase t({Box(10, 5, 30, 30), Box(45, 5, 14, 30), Box(61, 5, 14, 30), Box(80, 5, 30, 30)});
    t.script.Say(Box(10, 5, 30, 30), {{kGa, 700}});
    t.script.Say(Box(45, 5, 14, 30), {{kNa, 1900}});
    t.script.Say(Box(61, 5, 14, 30), {{kDa, 1900}});
    t.script.Say(Box(45, 5, 30, 30), {{kGae, 800}});
    t.script.Say(Box(80, 5, 30, 30), {{kDa, 700}});
    ASSERT_TRUE(t.Path({1, 1, 1, 1}));
    t->nHangulWidth = 30, t->nHangulHeight = 30;
    hangulrec::MergeTouchBlock(t.operator->());
    EXPECT_EQ(t.Check(), "");
    EXPECT_EQ(t.Codes(), (std::vector<uint16_t>{kGa, kGae, kDa}));
  }
  {
    CKoreanRuleCase t({Box(10, 5, 30, 30), Box(42, 20, 3, 3), Box(80, 5, 30, 30)});
    t.script.Say(Box(10, 5, 30, 30), {{kGa, 700}});
    t.script.Say(Box(42, 20, 3, 3), {{'.', 1200}});
    t.script.Say(_MYRECT{10, 34, 44, 5, 0}, {{kGa, 800}});
    t.script.Say(Box(80, 5, 30, 30), {{kNa, 700}});
    ASSERT_TRUE(t.Path({1, 1, 1}));
    t->nHangulWidth = 30, t->nHangulHeight = 30;
    hangulrec::MergeSmallBlock(t.operator->());
    EXPECT_EQ(t.Check(), "");
    EXPECT_EQ(t.Codes(), (std::vector<uint16_t>{kGa, kNa}));
    EXPECT_EQ(t->pOut[0], t->n + 0);  // the slot of blocks 0 and 1
  }
}

}  // namespace
