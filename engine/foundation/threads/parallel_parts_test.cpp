/*
 * Checks that each part runs once, that the lowest failing part's exception wins, and that the
 * part count keeps its bounds.
 */
#include "engine/foundation/threads/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ParallelParts, RunsEveryPartOnceAndWaitsForAll) {
  for (size_t parts : {0u, 1u, 2u, 5u}) {
    std::vector<int> runs(parts, 0);
    // Each part touches only its own element, so plain ints suffice.
    RunParallelParts(parts, [&](size_t part) { ++runs[part]; });
    EXPECT_EQ(runs, std::vector<int>(parts, 1)) << parts;
  }
}

TEST(ParallelParts, ThrowsTheLowestFailingPartsExceptionAfterAllHaveEnded) {
  std::atomic<int> ended{0};
  std::string thrown;
  try {
    // Parts 1 and 3 both throw; "part 1" must win whichever finishes first.
    RunParallelParts(4, [&](size_t part) {
      ended.fetch_add(1);
      if (part == 1 || part == 3) {
        throw std::runtime_error("part " + std::to_string(part));
      }
    });
  } catch (const std::runtime_error& error) {
    thrown = error.what();
  }
  EXPECT_EQ(thrown, "part 1");
  EXPECT_EQ(ended.load(), 4);
}

TEST(ParallelParts, PartCountStaysWithinItsBounds) {
  EXPECT_EQ(GetParallelPartCount(1), 1u);
  EXPECT_GE(GetParallelPartCount(3), 1u);
  EXPECT_LE(GetParallelPartCount(3), 3u);
}

}  // namespace
