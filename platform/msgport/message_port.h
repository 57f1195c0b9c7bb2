#pragma once

// Numbered messages to a port served on one thread's run loop.
//
// In the process, a message carries a typed payload (any value, moved, never
// serialised) and may wait for a reply. Across processes a port answers only
// the request ids it admits, with bytes: one length-checked, time-limited
// request per connection and a bounded reply. The port's name is an
// abstract Unix socket, so the name has one owner on the machine and
// disappears with its owner.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform::msgport {

// Handles a message on the port's thread; a value is the reply.
using Handler = std::function<std::optional<std::any>(int32_t id, std::any& payload)>;
// Answers another process's request; nullopt sends no reply.
using RemoteHandler = std::function<std::optional<std::string>(int32_t id)>;

inline constexpr size_t kRemoteReplyLimit = 4096;
inline constexpr size_t kPortQueueLimit = 1024;

enum class ESend { kOk, kNoPort, kSendTimeout, kReplyTimeout };

struct SPortCore;

class CLocalPort {
 public:
  // Serves name on the calling thread's run loop. Null when the name is
  // taken on the machine (*taken set) or the port cannot be made.
  static std::unique_ptr<CLocalPort> Create(const std::string& name, Handler handler, std::set<int32_t> remoteIds,
                                            RemoteHandler remote, bool* taken);
  ~CLocalPort();
  CLocalPort(const CLocalPort&) = delete;
  CLocalPort& operator=(const CLocalPort&) = delete;
  const std::string& Name() const;

 private:
  CLocalPort() = default;
  std::shared_ptr<SPortCore> core_;
};

// A sender to a port of this process.
class CRemotePort {
 public:
  // Null when no port of that name is served in this process.
  static std::shared_ptr<CRemotePort> Find(const std::string& name);
  // Posts the message; waits up to sendTimeoutMs for room in the port's
  // queue and, when reply is not null, up to replyTimeoutMs for the reply.
  // Time-outs run on the process clock. A message not posted is destroyed
  // with its payload.
  ESend Send(int32_t id, std::any payload, int32_t sendTimeoutMs, int32_t replyTimeoutMs, std::any* reply);

 private:
  std::weak_ptr<SPortCore> core_;
};

// Another process's side: asks the owner of name for request id. False when
// no port of that name exists; otherwise true, with *reply empty when the
// owner did not answer in time.
bool RequestFromOwner(const std::string& name, int32_t id, int32_t replyTimeoutMs, std::string* reply);

}  // namespace platform::msgport
