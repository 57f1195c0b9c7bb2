#pragma once
// Progress of long operations through nested divisions: each level declares
// its extent and advances through it; a division stands for some steps of
// its level and has an extent of its own inside. The innermost progress is
// mapped onto one overall value in the units of the outermost extent.

#include <cstdint>
#include <list>

struct SProgressDivision {
  SProgressDivision(int start, int end, int extent) : start(start), end(end), extent(extent) {}
  int32_t start;
  int32_t end;
  int32_t extent;
};

class CStackBasedProgressReport {
public:
  CStackBasedProgressReport() = default;

  void SetDivisionExtent(int extent) { m_divisionExtent = extent; }
  void StartProgressDivision(int steps);
  // Every StartProgressDivision is matched by one EndProgressDivision.
  void EndProgressDivision();
  void SetLocalProgress(int progress);
  void AdvanceProgress(int steps) { SetLocalProgress(m_localProgress + steps); }
  void CalculateAndSetGlobalProgress();

protected:
  ~CStackBasedProgressReport() = default;
  virtual void SetGlobalProgress(double progress) = 0;

private:
  std::list<SProgressDivision> m_divisions;
  int32_t m_localProgress = 0;
  int32_t m_divisionExtent = 0;
};

// Opens a division for the lifetime of a scope.
class CAutoProgressDivision {
public:
  CAutoProgressDivision(CStackBasedProgressReport& report, int steps) : m_report(report) {
    m_report.StartProgressDivision(steps);
  }
  // Ending the division reports progress, and a report may throw to stop
  // the work (an installation's controller says stop).
  virtual ~CAutoProgressDivision() noexcept(false) { m_report.EndProgressDivision(); }
  CAutoProgressDivision(const CAutoProgressDivision&) = delete;
  CAutoProgressDivision& operator=(const CAutoProgressDivision&) = delete;

private:
  CStackBasedProgressReport& m_report;
};
