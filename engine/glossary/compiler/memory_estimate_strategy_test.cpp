/*
 * Checks the dry-run figures at two levels: first by calling the strategy directly and comparing
 * its totals before and after each step, then through a whole build, where the builder adds its
 * own share at completion. The whole build also has to leave an existing output file as it was.
 */
#include "engine/glossary/compiler/memory_estimate_strategy.h"

#include "engine/glossary/compiler/compiler_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace compiler_test;

class MemoryEstimate : public CompilerTest {
protected:
  // Needs a builder made in mode kMemoryCalculation; for another strategy the cast gives null.
  CSourcesMemoryCalculation& Strategy(CCommonLookupBuilder& builder) {
    return *dynamic_cast<CSourcesMemoryCalculation*>(builder.GetWordPointersBuilder());
  }
  static std::vector<uint64_t> Totals(const CSourcesMemoryCalculation& strategy) {
    uint64_t first = 0, second = 0, expected = 0;
    strategy.GetRequestedMemorySizes(first, second, expected);
    return {first, second, expected};
  }
};

TEST_F(MemoryEstimate, ExpectedSizeIsCappedAtOneGiB) {
  auto builder = NewBuilder("out.tvd", CCommonLookupBuilder::kMemoryCalculation);
  CSourcesMemoryCalculation& strategy = Strategy(*builder);
  // 120 x 8947848 is 64 below 2^30 and passes unchanged; one entry more would give 1073741880, so
  // the ceiling applies.
  strategy.ExpectNumberOfWordEntries(8947848);
  EXPECT_EQ(Totals(strategy)[2], 1073741760u);
  strategy.ExpectNumberOfWordEntries(8947849);
  EXPECT_EQ(Totals(strategy)[2], 1073741824u);
}

TEST_F(MemoryEstimate, EntriesAddUpByLengthAndWordsAlikeForDeletions) {
  auto builder = NewBuilder("out.tvd", CCommonLookupBuilder::kMemoryCalculation);
  CSourcesMemoryCalculation& strategy = Strategy(*builder);
  CExpWordsPosition words;
  words.resize(2);
  // The add flag must not change the sums: a deletion costs as much as an addition.
  for (const bool add : {true, false}) {
    SCOPED_TRACE(add);
    const auto before = Totals(strategy);
    EXPECT_NE(strategy.FindDeleteAddEntry(0, 0x40, true, add, Term("apple"), 5, nullptr, 8), nullptr);
    auto after = Totals(strategy);
    EXPECT_EQ(after[0] - before[0], 8u);
    // Five letters without words: 8 x 5 + 8 + 5 + 19 + 8 = 80.
    EXPECT_EQ(after[1] - before[1], 80u);
    strategy.FindDeleteAddEntry(0, 0x42, true, add, Term("green tea"), 9, &words, 8);
    const auto last = Totals(strategy);
    EXPECT_EQ(last[0] - after[0], 8u);
    // Nine letters and two words: 72 + 8 + 9 + 4 x 2 + 19 + 4 + 8 = 128, where the single 4 is
    // added only when there are words.
    EXPECT_EQ(last[1] - after[1], 128u);
  }
  EXPECT_EQ(strategy.GetNumberOfWordEntries(), 4);
}

TEST_F(MemoryEstimate, CompletionAddsTheWritersShareAndReportsTheLargerSecondFigure) {
  Put("out.tvd", "previous glossary");
  for (const int announcedDefinitions : {0, 1000}) {
    SCOPED_TRACE(announcedDefinitions);
    auto builder = NewBuilder("out.tvd", CCommonLookupBuilder::kMemoryCalculation);
    builder->ExpectNumberOfDefinitions(announcedDefinitions);
    for (int i = 0; i < 10; ++i) {
      builder->AddDefinition(new CMemoryDefinition("d"), -1);
    }
    builder->EmbedFile("a", new CMemoryFile("1"));
    builder->EmbedFile("b", new CMemoryFile("2"));
    for (int id : {1, 2, 3}) {
      builder->SetGlossaryProperty(id, "x", 1);
    }
    builder->Complete();
    uint64_t physical = 0;
    uint64_t virtualMemory = 0;
    builder->GetRequestedMemorySizes(physical, virtualMemory);
    // 36 x 2 files + 20 x 10 definitions + 36 x 3 properties + 564.
    EXPECT_EQ(physical, 944u);
    // With 1000 definitions announced, 20 x 1000 exceeds the 944 counted from the ten really
    // added, so the larger figure is reported.
    EXPECT_EQ(virtualMemory, announcedDefinitions == 0 ? 944u : 20000u);
  }
  // The dry run never replaces the output.
  EXPECT_EQ(Get("out.tvd"), "previous glossary");
}

}  // namespace
