/*
 * Moves bytes over TCP sockets, with time limits on the waits. Sockets are non-blocking: a receive
 * or send is tried first, and when it cannot proceed WaitFor polls until the idle limit or the
 * exchange deadline ends the wait. StartExchange sets that deadline and AllowForBlock extends it,
 * so they come before the reads and writes they cover. Small reads pass through a buffer that also
 * lets a single byte be put back. The client class adds connecting by host name, with a pause
 * after a failure before Reconnect tries again.
 */
#include "engine/services/network/socket_transport.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Large enough that a reply line and the head of a block arrive in one
// receive; reads of at least this size go straight to the caller's memory.
constexpr int kReceiveBufferBytes = 16 * 1024;

}  // namespace

CSocketDataTransport::CSocketDataTransport() : m_timeouts(GetNetworkTimeouts()) {}

// For a socket that is already connected; the object owns it from here on and closes it in
// Disconnect.
CSocketDataTransport::CSocketDataTransport(int socket, const sockaddr_in& address)
    : m_address(address), m_timeouts(GetNetworkTimeouts()) {
  Adopt(socket);
  CalculateRemoteHost();
  CalculateRemoteAddress();
}

CSocketDataTransport::~CSocketDataTransport() {
  Disconnect();
}

void CSocketDataTransport::Adopt(int socket) {
  Disconnect();
  // A blocking socket would hang in recv or send before WaitFor could apply its limits.
  const int flags = fcntl(socket, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
  }
  m_socket = socket;
  m_initialized = true;
  m_begin = m_end = 0;
  m_canUnread = false;
  SetSocketOptions();
}

void CSocketDataTransport::Disconnect() {
  if (m_socket >= 0) {
    close(m_socket);
    // Forgetting the number makes a second call harmless; closing it twice could close a
    // descriptor that something else has since been given.
    m_socket = -1;
  }
  m_initialized = false;
  m_begin = m_end = 0;
  m_canUnread = false;
}

// No lingering close (a close must never block) and no debug tracing (it
// needs privilege); small packets go out at once, since every exchange is
// one short line waiting for its answer.
void CSocketDataTransport::SetSocketOptions() {
  TVO_CRASH_GUARD(guard, L"HSRC::SSO()");
  const int on = 1;
  setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void CSocketDataTransport::CalculateRemoteHost() {
  TVO_CRASH_GUARD(guard, L"HSRC::GRH()");
  char host[1025];
  // Without flags this yields the numeric address when no name is found, and it may wait for the
  // system resolver.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address, host, sizeof host, nullptr, 0,
                  0) == 0) {
    m_remoteHost = host;
  }
}

void CSocketDataTransport::CalculateRemoteAddress() {
  TVO_CRASH_GUARD(guard, L"HSRC::CRA()");
  char text[200];
  if (inet_ntop(AF_INET, &m_address.sin_addr, text, sizeof text) != nullptr) {
    m_remoteAddress = text;
  }
}

void CSocketDataTransport::StartExchange() {
  m_timedOut = false;
  m_hasDeadline = m_timeouts.exchangeMs >= 0;
  if (m_hasDeadline) {
    m_deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.exchangeMs);
  }
}

void CSocketDataTransport::AllowForBlock(int64_t bytes) {
  if (!m_hasDeadline || bytes <= 0 || m_timeouts.perBlockMs <= 0) {
    return;
  }
  // Rounds up: 65536 bytes are 1 block, while 65537 are 2 and at the default limits add 2000 ms.
  const int64_t blocks = (bytes + kTimeoutBlockBytes - 1) / kTimeoutBlockBytes;
  m_deadline += std::chrono::milliseconds(blocks * m_timeouts.perBlockMs);
}

bool CSocketDataTransport::WaitFor(short events) {
  for (;;) {
    int wait = m_timeouts.idleMs < 0 ? -1 : m_timeouts.idleMs;
    if (m_hasDeadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
      if (left <= 0) {
        m_timedOut = true;
        return false;
      }
      // The shorter of the two limits wins: with 5000 ms idle and 400 ms left the poll lasts 400
      // ms. INT_MAX keeps a long deadline within poll's int.
      wait = wait < 0 ? static_cast<int>(std::min<int64_t>(left, INT_MAX))
                      : static_cast<int>(std::min<int64_t>(left, wait));
    }
    pollfd entry{m_socket, events, 0};
    const int ready = poll(&entry, 1, wait);
    if (ready > 0) {
      return true;  // Errors and hang-ups show in the next call.
    }
    if (ready == 0) {
      // A wait equal to the idle limit means that no byte moved for that long. A shorter one was
      // cut to the deadline, so the loop goes round and lets the check above end it.
      if (!m_hasDeadline || wait == m_timeouts.idleMs) {
        m_timedOut = true;
        return false;
      }
      continue;  // The deadline check above decides.
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

int CSocketDataTransport::ReceiveSome(void* buffer, int size) {
  if (m_socket < 0) {
    return -1;
  }
  for (;;) {
    const ssize_t n = recv(m_socket, buffer, static_cast<size_t>(size), 0);
    // 0 means that the peer closed its side; a failure or time-out gives -1.
    if (n >= 0) {
      return static_cast<int>(n);
    }
    if (errno == EINTR) {
      continue;
    }
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLIN)) {
      return -1;
    }
  }
}

// A result below a positive size means that the peer closed, the socket failed or a limit ran out;
// the bytes received before that are in the caller's memory.
int CSocketDataTransport::ReadBytes(void* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  int done = 0;
  while (done < size) {
    if (m_begin < m_end) {
      const int n = std::min(m_end - m_begin, size - done);
      memcpy(out + done, m_buffer.get() + m_begin, static_cast<size_t>(n));
      m_begin += n;
      done += n;
      m_canUnread = true;
      continue;
    }
    const int wanted = size - done;
    // For 20000 bytes with an empty buffer the first receive goes straight to the caller; if it
    // brings 10000, the other 10000 come through the buffer.
    if (wanted >= kReceiveBufferBytes) {
      const int n = ReceiveSome(out + done, wanted);
      if (n <= 0) {
        break;
      }
      done += n;
      // The last byte delivered is not in the buffer, so it cannot be put back.
      m_canUnread = false;
      continue;
    }
    if (!m_buffer) {
      m_buffer = std::make_unique<unsigned char[]>(kReceiveBufferBytes);
    }
    m_begin = m_end = 0;
    const int n = ReceiveSome(m_buffer.get(), kReceiveBufferBytes);
    if (n <= 0) {
      break;
    }
    m_end = n;
  }
  return done;
}

// Does not receive: 0 means that nothing is buffered. The pointer leads into the buffer, which a
// later ReadBytes may refill.
int CSocketDataTransport::PeekBuffered(const unsigned char** data) {
  *data = m_buffer.get() + m_begin;
  return m_end - m_begin;
}

void CSocketDataTransport::SkipBuffered(int count) {
  count = std::clamp(count, 0, m_end - m_begin);
  m_begin += count;
  m_canUnread = count > 0;
}

bool CSocketDataTransport::UnreadByte() {
  // m_begin is 0 after a refill that failed, when the flag may still be set from bytes copied
  // earlier; stepping back then would leave the buffer.
  if (!m_canUnread || m_begin == 0) {
    return false;
  }
  --m_begin;
  m_canUnread = false;
  return true;
}

int CSocketDataTransport::WriteBytes(const void* data, int length) {
  if (m_socket < 0 || data == nullptr || length < 0) {
    return -1;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  int done = 0;
  while (done < length) {
    // MSG_NOSIGNAL: a peer that closed gives EPIPE here instead of a
    // SIGPIPE that would end the whole host process.
    const ssize_t n = send(m_socket, bytes + done, static_cast<size_t>(length - done), MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT)) {
      continue;
    }
    break;
  }
  // A short count tells the caller how much went out before sending stopped; -1 means that nothing
  // did.
  return done == 0 && length > 0 ? -1 : done;
}

// True for empty text as well; SetIPAddressStructure then has it refused by SetIPFromIPText
// instead of asking the resolver.
bool CSocketDataTransport::IsDigitsAndDots(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p < '0' || *p > '9') && *p != '.') {
      return false;
    }
  }
  return true;
}

bool CSocketDataTransport::SetIPFromIPText(const char* text, in_addr& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text, &parsed) != 1) {
    return false;
  }
  address = parsed;
  return true;
}

bool CSocketDataTransport::SetIPAddressStructure(const char* host, int port, sockaddr_in& address) {
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = 0;
  if (host == nullptr || port < 0 || port > 65535) {
    return false;
  }
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The zero address set above is INADDR_ANY, so nothing but the port is needed.
  if (my_stricmp(host, "any") == 0) {
    return true;
  }
  if (my_stricmp(host, "localhost") == 0) {
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return true;
  }
  if (IsDigitsAndDots(host)) {
    // Never handed to the resolver, which would read "10.1" as 10.0.0.1.
    return SetIPFromIPText(host, address.sin_addr);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  char service[16];
  // The port goes to the resolver as text because the copy below replaces the whole address, port
  // included.
  snprintf(service, sizeof service, "%d", port);
  addrinfo* results = nullptr;
  if (getaddrinfo(host, service, &hints, &results) != 0 || results == nullptr) {
    return false;
  }
  bool found = false;
  for (const addrinfo* r = results; r != nullptr && !found; r = r->ai_next) {
    if (r->ai_family == AF_INET && r->ai_addr != nullptr && r->ai_addrlen >= sizeof(sockaddr_in)) {
      memcpy(&address, r->ai_addr, sizeof(sockaddr_in));
      found = true;
    }
  }
  freeaddrinfo(results);
  return found;
}

CSocketClient::CSocketClient(const char* host, int port) : m_host(host), m_port(port) {
  Connect();
}

bool CSocketClient::Connect() {
  TVO_CRASH_GUARD(guard, L"SoCl::Con()");
  Disconnect();
  sockaddr_in address{};
  if (!SetIPAddressStructure(m_host.c_str(), m_port, address)) {
    PauseReconnection();
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    PauseReconnection();
    return false;
  }
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
    // The connection goes on in the background; wait for it within the
    // connect limit.
    const int limit = GetTimeouts().connectMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
    for (;;) {
      int wait = -1;
      if (limit >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        // With less than a millisecond left, 0 makes poll look once more without waiting; a
        // negative value would wait without limit.
        wait = left > 0 ? static_cast<int>(left) : 0;
      }
      pollfd entry{fd, POLLOUT, 0};
      const int ready = poll(&entry, 1, wait);
      if (ready > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        // Writable means that the attempt is over, not that it worked; SO_ERROR holds the outcome.
        result = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
        break;
      }
      if (ready == 0 || errno != EINTR) {
        result = -1;
        break;
      }
    }
  }
  if (result != 0) {
    // The socket is not yet adopted, so Disconnect would not close it.
    close(fd);
    PauseReconnection();
    return false;
  }
  Adopt(fd);
  return true;
}

bool CSocketClient::Reconnect() {
  TVO_CRASH_GUARD(guard, L"SoCl::ReCon()");
  // The old connection is dropped even when the pause then forbids a new one.
  Disconnect();
  if (std::chrono::steady_clock::now() < m_retryAfter) {
    return false;
  }
  return Connect();
}

void CSocketClient::PauseReconnection() {
  const int pause = GetTimeouts().reconnectBackoffMs;
  // A negative pause counts as none. Connect does not look at this time; Reconnect does.
  m_retryAfter = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause < 0 ? 0 : pause);
}
