/*
 * Carries messages to a port whose handlers run on one run loop. Inside the process, Send finds
 * the port's core through a registry, queues the message under the core's lock and posts one
 * DrainOne to the loop; a reply comes back through a shared slot the sender waits on. From another
 * process, RequestFromOwner connects to the abstract socket, and the loop takes it through Accept,
 * Read and Close. Both remote ports and loop tasks hold the core weakly, so destroying the local
 * port ends its service while late tasks find nothing to do.
 */
#include "platform/msgport/message_port.h"

#include "platform/runloop/clock.h"
#include "platform/runloop/run_loop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace platform::msgport {

// The records a port's core holds. The core is declared in the header, so
// they stay outside the anonymous namespace like it.
struct SReply {
  std::mutex lock;
  std::condition_variable cv;
  // Set with value still empty when the handler gave no reply or the port went away, so that the
  // sender wakes at once instead of waiting out its time.
  bool done = false;
  std::optional<std::any> value;
};

struct SMessage {
  int32_t id = 0;
  std::any payload;
  // Null when the sender does not wait for a reply. Otherwise shared with the sender, so the slot
  // outlives whichever side leaves first.
  std::shared_ptr<SReply> reply;
};

namespace {

// How long another process's connection may take to send its request.
constexpr auto kRequestTimeLimit = std::chrono::milliseconds(500);
constexpr size_t kRequestSize = 4;

bool MakeAddress(const std::string& name, sockaddr_un* address, socklen_t* length) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The leading zero byte takes one place of sun_path: with its 108 bytes on Linux, a name of 107
  // bytes fits and one of 108 is refused.
  if (name.empty() || name.size() + 1 > sizeof address->sun_path) return false;
  // Abstract name: a leading zero byte, then the name without terminator.
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

// Least significant byte first on any machine: 1010 is 0x3F2 and becomes F2 03 00 00.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

// What a port shares between its owner, its senders and its loop. The lock covers queue and valid;
// connections has no lock and belongs to the loop's thread, so the port must be destroyed there
// too.
struct SPortCore {
  std::string name;
  std::mutex lock;
  std::condition_variable room;
  std::deque<SMessage> queue;
  bool valid = true;
  std::shared_ptr<CRunLoop> loopHold;  // the port lives on its loop
  CRunLoop* loop = nullptr;
  Handler handler;
  std::set<int32_t> remoteIds;
  RemoteHandler remote;
  int listener = -1;
  struct SConnection {
    uint8_t request[kRequestSize] = {};
    size_t got = 0;
  };
  std::map<int, SConnection> connections;
  // Lets Accept give its timer a weak reference, as the timer may fire after the port is gone.
  std::weak_ptr<SPortCore> self;

  void DrainOne();
  void Accept();
  void Read(int fd);
  void Close(int fd);
};

namespace {

// Guards the registry, whose weak entries let a port be found without keeping it alive.
std::mutex gRegistryLock;
std::map<std::string, std::weak_ptr<SPortCore>>& Registry() {
  static std::map<std::string, std::weak_ptr<SPortCore>> registry;
  return registry;
}

}  // namespace

// Handles at most one message, matching the one task each Send posts. The lock is released before
// the handler runs, so the handler may itself send to this port and other senders are not held up
// by it.
void SPortCore::DrainOne() {
  SMessage message;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!valid || queue.empty()) return;
    message = std::move(queue.front());
    queue.pop_front();
  }
  room.notify_all();
  std::optional<std::any> reply = handler(message.id, message.payload);
  if (message.reply) {
    {
      std::lock_guard<std::mutex> hold(message.reply->lock);
      message.reply->done = true;
      message.reply->value = std::move(reply);
    }
    message.reply->cv.notify_all();
  }
}

void SPortCore::Accept() {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  connections[fd] = SConnection{};
  std::weak_ptr<SPortCore> weak = self;
  // The callback keeps a bare this, so a descriptor must be removed from the loop before the core
  // goes; the port's destructor sees to that.
  loop->AddDescriptor(fd, [this, fd] { Read(fd); });
  // A connection that has not sent its request in time is closed.
  loop->PostAfter(kRequestTimeLimit, [weak, fd] {
    std::shared_ptr<SPortCore> core = weak.lock();
    if (core && core->connections.count(fd)) core->Close(fd);
  });
}

// The loop lets go of the descriptor before it is closed, because the system may hand the same
// number to the next file opened. References into connections are invalid afterwards.
void SPortCore::Close(int fd) {
  loop->RemoveDescriptor(fd);
  connections.erase(fd);
  close(fd);
}

void SPortCore::Read(int fd) {
  auto it = connections.find(fd);
  if (it == connections.end()) return;
  SConnection& c = it->second;
  // A request may arrive in pieces, so each read asks only for the bytes still lacking and got
  // remembers the progress. Zero means the peer closed before completing its request.
  const ssize_t n = recv(fd, c.request + c.got, kRequestSize - c.got, MSG_DONTWAIT);
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Close(fd);
    return;
  }
  c.got += static_cast<size_t>(n);
  if (c.got < kRequestSize) return;
  const int32_t id = static_cast<int32_t>(GetLe32(c.request));
  // An id that is not admitted gets no answer, only the close below, which the asking side sees as
  // an empty reply. A reply over the limit is dropped the same way.
  if (remoteIds.count(id) && remote) {
    std::optional<std::string> reply = remote(id);
    if (reply && reply->size() <= kRemoteReplyLimit) {
      std::string out(4, '\0');
      PutLe32(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(reply->size()));
      out += *reply;
      // The reply fits the socket's buffer; a peer that does not read it loses it.
      (void)!send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }
  Close(fd);
}

std::unique_ptr<CLocalPort> CLocalPort::Create(const std::string& name, Handler handler, std::set<int32_t> remoteIds,
                                               RemoteHandler remote, bool* taken) {
  *taken = false;
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeAddress(name, &address, &length)) return nullptr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    *taken = errno == EADDRINUSE;
    // Closed only after errno was looked at, since close may change it.
    close(fd);
    return nullptr;
  }
  if (listen(fd, 8) != 0) {
    close(fd);
    return nullptr;
  }
  auto core = std::make_shared<SPortCore>();
  core->name = name;
  core->loopHold = CRunLoop::CurrentShared();
  core->loop = core->loopHold.get();
  core->handler = std::move(handler);
  core->remoteIds = std::move(remoteIds);
  core->remote = std::move(remote);
  core->listener = fd;
  core->self = core;
  {
    // The bind above has succeeded, so no other live port holds this name and an entry can be
    // overwritten.
    std::lock_guard<std::mutex> hold(gRegistryLock);
    Registry()[name] = core;
  }
  SPortCore* raw = core.get();
  if (!core->loop->AddDescriptor(fd, [raw] { raw->Accept(); })) {
    std::lock_guard<std::mutex> hold(gRegistryLock);
    Registry().erase(name);
    close(fd);
    return nullptr;
  }
  std::unique_ptr<CLocalPort> port(new CLocalPort());
  port->core_ = std::move(core);
  return port;
}

CLocalPort::~CLocalPort() {
  {
    // The entry goes while the listener is still bound. No successor can have taken the name yet,
    // so this cannot erase a newer port's entry.
    std::lock_guard<std::mutex> hold(gRegistryLock);
    Registry().erase(core_->name);
  }
  std::deque<SMessage> dropped;
  {
    // Marking the port invalid and taking its queue happen under one lock, so no sender can add a
    // message in between that nobody would answer.
    std::lock_guard<std::mutex> hold(core_->lock);
    core_->valid = false;
    dropped.swap(core_->queue);
  }
  core_->room.notify_all();
  // Senders waiting for these replies wake with an empty value and return kReplyTimeout.
  for (SMessage& m : dropped) {
    if (!m.reply) continue;
    std::lock_guard<std::mutex> hold(m.reply->lock);
    m.reply->done = true;
    m.reply->cv.notify_all();
  }
  while (!core_->connections.empty()) core_->Close(core_->connections.begin()->first);
  core_->loop->RemoveDescriptor(core_->listener);
  close(core_->listener);
}

const std::string& CLocalPort::Name() const { return core_->name; }

std::shared_ptr<CRemotePort> CRemotePort::Find(const std::string& name) {
  std::lock_guard<std::mutex> hold(gRegistryLock);
  auto it = Registry().find(name);
  if (it == Registry().end() || it->second.expired()) return nullptr;
  auto port = std::make_shared<CRemotePort>();
  port->core_ = it->second;
  return port;
}

ESend CRemotePort::Send(int32_t id, std::any payload, int32_t sendTimeoutMs, int32_t replyTimeoutMs,
                        std::any* reply) {
  std::shared_ptr<SPortCore> core = core_.lock();
  if (!core) return ESend::kNoPort;
  SMessage message{id, std::move(payload), reply ? std::make_shared<SReply>() : nullptr};
  std::shared_ptr<SReply> slot = message.reply;
  CRunLoop* loop = nullptr;
  {
    std::unique_lock<std::mutex> hold(core->lock);
    // The wait ends on room, on the port's end or on the time-out; the last two both give
    // kSendTimeout. kNoPort is returned only when the core was already gone at the start.
    if (!WaitFor(hold, core->room, Millis(sendTimeoutMs),
                 [&] { return !core->valid || core->queue.size() < kPortQueueLimit; }) ||
        !core->valid)
      return ESend::kSendTimeout;
    core->queue.push_back(std::move(message));
    loop = core->loop;
  }
  // The task holds the core weakly, so one left on the loop after the port's end does nothing.
  std::weak_ptr<SPortCore> weak = core;
  loop->Post([weak] {
    if (std::shared_ptr<SPortCore> c = weak.lock()) c->DrainOne();
  });
  // The wait for the reply needs only the slot, so the core is not kept alive through it.
  core.reset();
  if (!slot) return ESend::kOk;
  std::unique_lock<std::mutex> hold(slot->lock);
  // kReplyTimeout covers a late reply, a handler that returned none and a port destroyed
  // meanwhile.
  if (!WaitFor(hold, slot->cv, Millis(replyTimeoutMs), [&] { return slot->done; }) || !slot->value)
    return ESend::kReplyTimeout;
  *reply = std::move(*slot->value);
  return ESend::kOk;
}

bool RequestFromOwner(const std::string& name, int32_t id, int32_t replyTimeoutMs, std::string* reply) {
  reply->clear();
  sockaddr_un address;
  socklen_t length = 0;
  if (!MakeAddress(name, &address, &length)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return false;
  }
  uint8_t request[kRequestSize];
  PutLe32(request, static_cast<uint32_t>(id));
  // From here on the result is true even on failure: the owner exists, and the empty *reply tells
  // that it gave no answer.
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
    close(fd);
    return true;
  }
  std::string got;
  IClock& clock = Clock();
  const TimePoint deadline = clock.Now() + Millis(replyTimeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Short slices, so that the deadline runs on the process clock.
    if (poll(&p, 1, 20) > 0) {
      char buffer[1024];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // End of stream is the normal finish, because the owner closes the connection after its one
      // reply.
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
      if (got.size() > 4 + kRemoteReplyLimit) break;
      continue;
    }
    if (clock.Now() >= deadline) break;
  }
  close(fd);
  if (got.size() >= 4) {
    const uint32_t size = GetLe32(reinterpret_cast<const uint8_t*>(got.data()));
    // Only a complete reply is passed on: for a length of 9 exactly 13 bytes must have come. One
    // cut short or overlong leaves *reply empty.
    if (size <= kRemoteReplyLimit && got.size() == 4 + size) *reply = got.substr(4);
  }
  return true;
}

}  // namespace platform::msgport
