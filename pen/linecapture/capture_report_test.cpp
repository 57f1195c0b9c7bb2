/*
 * Checks that an installed reporter diverts diagnostic texts from standard error only until it is
 * removed.
 */
#include "pen/linecapture/capture_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Collect(void* context, const char* text) { *static_cast<std::string*>(context) += text; }

TEST(CaptureReport, TextsGoToStandardErrorUntilAReporterTakesThem) {
  testing::internal::CaptureStderr();
  LineCapture_Report("first\n");
  std::string taken;
  LineCapture_SetReporter(Collect, &taken);
  LineCapture_Report("second\n");
  // Also drops the global's pointer to the local string before that string goes away.
  LineCapture_SetReporter(nullptr, nullptr);
  LineCapture_Report("third\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nthird\n");
  EXPECT_EQ(taken, "second\n");
}

}  // namespace
