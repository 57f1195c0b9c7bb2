/*
 * Records each overall value the report sends and checks it for nested divisions, including
 * clamped steps and a level with no extent yet.
 */
#include "engine/foundation/memory/progress_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingReport : public CStackBasedProgressReport {
public:
  std::vector<double> reported;

protected:
  void SetGlobalProgress(double progress) override { reported.push_back(progress); }
};

}  // namespace

TEST(CStackBasedProgressReport, NestedDivisionsMapOntoTheOutermostExtent) {
  RecordingReport report;
  report.SetDivisionExtent(1000);
  {
    CAutoProgressDivision install(report, 1000);
    // A new division starts with extent 0, so each level sets its own before reporting progress in
    // it.
    report.SetDivisionExtent(4);
    {
      CAutoProgressDivision step(report, 1);
      report.SetDivisionExtent(10);
      report.SetLocalProgress(5);
      // Half of the step from 0 to 1 is 0.5, and 0.5 of 4 is 125 of 1000.
      EXPECT_DOUBLE_EQ(report.reported.back(), 125.0);
      report.AdvanceProgress(50);  // clamped to the level's extent
      EXPECT_DOUBLE_EQ(report.reported.back(), 250.0);
    }
    EXPECT_DOUBLE_EQ(report.reported.back(), 250.0);  // middle level at 1 of 4
  }
  EXPECT_DOUBLE_EQ(report.reported.back(), 1000.0);
}

TEST(CStackBasedProgressReport, DivisionEndsAtTheLevelExtentAndAnUnsetExtentCountsAsDone) {
  RecordingReport report;
  report.SetDivisionExtent(10);
  report.SetLocalProgress(8);
  report.StartProgressDivision(5);  // from 8 to 10, not 13
  report.SetLocalProgress(3);       // extent still 0: the division's end
  EXPECT_DOUBLE_EQ(report.reported.back(), 10.0);
  report.SetDivisionExtent(4);
  report.SetLocalProgress(2);
  // 2 of 4 is halfway through the division from 8 to 10.
  EXPECT_DOUBLE_EQ(report.reported.back(), 9.0);
  report.EndProgressDivision();
  EXPECT_DOUBLE_EQ(report.reported.back(), 10.0);
}
