/*
 * Keeps one process-wide set of time limits and copies it whole under a mutex, so a reader never
 * gets a half-changed set.
 */
#include "engine/services/network/network_timeouts.h"

#include <mutex>

namespace {

std::mutex g_timeoutsLock;
SNetworkTimeouts g_timeouts;

}  // namespace

SNetworkTimeouts GetNetworkTimeouts() {
  std::lock_guard<std::mutex> hold(g_timeoutsLock);
  return g_timeouts;
}

void SetNetworkTimeouts(const SNetworkTimeouts& timeouts) {
  std::lock_guard<std::mutex> hold(g_timeoutsLock);
  g_timeouts = timeouts;
}
