/*
 * Counts allocation requests and makes the wrappers return null once the count reaches the armed
 * number.
 */
#include "ocr/poolfaults/pool_faults.h"

#include <cstdlib>

namespace ocrpool {

namespace {
uint32_t g_armedAt = 0;
bool g_persistent = false;
uint32_t g_asked = 0;
}  // namespace

bool FailNext() {
  // Counted even while disarmed, so ArmFailure can report a clean run's total.
  ++g_asked;
  if (g_armedAt == 0) return false;
  if (g_asked == g_armedAt) return true;
  // Armed at 3, request 4 fails only when persistent.
  return g_persistent && g_asked > g_armedAt;
}

void* Allocate(size_t bytes) { return FailNext() ? nullptr : std::malloc(bytes); }

void* AllocateZeroed(size_t count, size_t bytes) { return FailNext() ? nullptr : std::calloc(count, bytes); }

uint32_t ArmFailure(uint32_t nth, bool persistent) {
  const uint32_t asked = g_asked;
  // Restarting at zero makes nth relative to this call.
  g_asked = 0;
  g_armedAt = nth;
  g_persistent = persistent;
  return asked;
}

}  // namespace ocrpool
