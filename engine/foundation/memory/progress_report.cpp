/*
 * Keeps the current level in two fields and the enclosing levels on a stack, and reports one
 * overall value whenever local progress is set or a division ends.
 */
#include "engine/foundation/memory/progress_report.h"

#include <algorithm>

void CStackBasedProgressReport::StartProgressDivision(int steps) {
  // Saves the outer level's progress and extent, so it must precede the two resets.
  m_divisions.emplace_back(m_localProgress, std::min(m_localProgress + steps, m_divisionExtent),
                           m_divisionExtent);
  m_localProgress = 0;
  m_divisionExtent = 0;
}

void CStackBasedProgressReport::EndProgressDivision() {
  if (m_divisions.empty()) {
    return;
  }
  const SProgressDivision& innermost = m_divisions.back();
  m_localProgress = innermost.end;
  m_divisionExtent = innermost.extent;
  m_divisions.pop_back();
  CalculateAndSetGlobalProgress();
}

void CStackBasedProgressReport::SetLocalProgress(int progress) {
  m_localProgress = std::min(progress, m_divisionExtent);
  CalculateAndSetGlobalProgress();
}

// Works outwards: 5 of 10 in step 0 to 1 gives 0.5, and 0.5 of 4 gives 125 of 1000.
void CStackBasedProgressReport::CalculateAndSetGlobalProgress() {
  double value = m_localProgress;
  int32_t extent = m_divisionExtent;
  for (auto it = m_divisions.rbegin(); it != m_divisions.rend(); ++it) {
    value = extent != 0 ? it->start + (it->end - it->start) * value / extent : it->end;
    extent = it->extent;
  }
  SetGlobalProgress(value);
}
