/*
 * Holds one process-wide atomic mask, a bit per mode; modes outside 0 to 31 never throw, since
 * shifting by them would be undefined.
 */
#include "engine/glossary/compiler/compiler_test_seams.h"

#include "engine/foundation/memory/owning_pointers.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_failingModes{0};
}  // namespace

void CheckStrategyAllocation(int mode) {
  if (mode >= 0 && mode < 32 && (g_failingModes.load(std::memory_order_relaxed) & (1u << mode)) != 0) {
    throw COutOfMemoryException();
  }
}

uint32_t SetStrategyAllocationFailuresForTesting(uint32_t modeMask) { return g_failingModes.exchange(modeMask); }
