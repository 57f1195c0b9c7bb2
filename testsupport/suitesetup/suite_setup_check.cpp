// When a suite's SetUpTestSuite fails, GoogleTest skips every test of the
// suite, and CTest, which runs the tests one by one and takes the word
// "SKIPPED" in their output for a skip, then counts a broken fixture as
// tests that did not need to run. This listener turns that into a failure:
// the first test of a suite whose shared set-up failed ends the program
// with status 1, naming the suite. A suite that skips itself on purpose
// (GTEST_SKIP in its set-up, for a missing package) is not a failure and
// still skips.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class CSuiteSetUpCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
    std::fprintf(stderr, "The shared set-up of %s failed (see above), so %s.%s cannot run: failing.\n",
                 info.test_suite_name(), info.test_suite_name(), info.name());
    std::fflush(nullptr);
    std::exit(1);
  }
};

const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new CSuiteSetUpCheck);
  return true;
}();

}  // namespace
