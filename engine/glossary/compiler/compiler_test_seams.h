#pragma once
// Test seam for the compiler's out-of-memory fallbacks. Each word-entry
// strategy calls CheckStrategyAllocation with its operation mode where it
// takes its large buffers; while a test has armed the mode, the call throws
// COutOfMemoryException as a real allocation failure would. Unarmed (the
// only state outside tests) it does nothing.

#include <cstdint>

void CheckStrategyAllocation(int mode);
// Bit m arms operation mode m; 0 disarms. Returns the mask before.
uint32_t SetStrategyAllocationFailuresForTesting(uint32_t modeMask);

// Arms the modes for one scope.
class CScopedStrategyAllocationFailures {
public:
  explicit CScopedStrategyAllocationFailures(uint32_t modeMask)
      : m_previous(SetStrategyAllocationFailuresForTesting(modeMask)) {}
  ~CScopedStrategyAllocationFailures() { SetStrategyAllocationFailuresForTesting(m_previous); }
  CScopedStrategyAllocationFailures(const CScopedStrategyAllocationFailures&) = delete;
  CScopedStrategyAllocationFailures& operator=(const CScopedStrategyAllocationFailures&) = delete;

private:
  uint32_t m_previous;
};
