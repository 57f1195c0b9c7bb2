#pragma once
// Every time limit of the remote file connections, in one place. A dead or
// stalled file server must cost its caller one bounded wait, never a hung
// request thread: connecting is bounded, every exchange is bounded both by
// how long no byte moves and by its total length, and after a failure the
// client stops trying for a while so that a lookup per request does not pay
// the wait again. Tests set every value to milliseconds.

#include <cstdint>

struct SNetworkTimeouts {
  // A connection attempt (after the name is resolved; resolution is bounded
  // by the system resolver only).
  int32_t connectMs = 2000;
  // No byte moves in either direction for this long: the exchange fails.
  int32_t idleMs = 5000;
  // An exchange may last this long in all ...
  int32_t exchangeMs = 5000;
  // ... plus this much for every started 64 KiB of a block the server
  // announced.
  int32_t perBlockMs = 1000;
  // After a failed connection or a time-out, reconnecting answers false at
  // once for this long.
  int32_t reconnectBackoffMs = 10000;
};

// The size of block each perBlockMs pays for.
inline constexpr int64_t kTimeoutBlockBytes = 64 * 1024;

// A value below 0 waits without limit (used by the test server, which
// waits for its next command as long as the client likes).
inline constexpr int32_t kNoTimeLimit = -1;

// The values new connections take. Safe to call from any thread; a
// connection keeps the values it was made with.
SNetworkTimeouts GetNetworkTimeouts();
void SetNetworkTimeouts(const SNetworkTimeouts& timeouts);
