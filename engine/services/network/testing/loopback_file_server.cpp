/*
 * Runs a small file server on the loopback interface, which answers a line-based protocol and can
 * misbehave on request. One thread accepts connections and starts a further thread for each; that
 * thread greets the client, then reads a line, records it and answers it until the client leaves
 * or an answer ends the connection. The script supplies greeting, line ends and faults, and each
 * connection works from its own copy. Lines, counters and the connection list are shared under
 * m_lock, which is not held while a reply is sent or a fault waits.
 */
#include "engine/services/network/testing/loopback_file_server.h"

#include "engine/services/network/network_file_protocol.h"
#include "engine/services/network/socket_transport.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NetworkFileMessages;

namespace {

// The largest block one "Read" is answered with; a larger count gets a
// shorter block, as a file's end does.
constexpr int64_t kMaxBlockBytes = 16 * 1024 * 1024;
// Server error numbers (the system's).
constexpr int kNoSuchFile = ENOENT;
constexpr int kRefused = EACCES;
constexpr int kNoFileOpen = EBADF;
constexpr int kInvalid = EINVAL;

// Waits until the peer hangs up or the server shuts the socket down.
void WaitForHangUp(int socket) {
  // Only hang-up events are requested, so unread bytes from the client do not end the wait. It has
  // no time limit; a shutdown of the socket by Stop ends it too, and a signal merely starts it
  // again.
  for (;;) {
    pollfd entry{socket, POLLRDHUP, 0};
    const int ready = poll(&entry, 1, -1);
    if (ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return;
    }
    if (ready < 0 && errno != EINTR) {
      return;
    }
  }
}

// Waits intervalMs, or less when the peer hangs up; false then.
bool PauseUnlessHungUp(int socket, int intervalMs) {
  pollfd entry{socket, POLLRDHUP, 0};
  // Zero means that the whole interval passed without an event.
  return poll(&entry, 1, intervalMs) == 0;
}

// A path under the root, or false for one that could leave it.
bool ResolvePath(const std::string& root, const std::string& path, std::string& full) {
  if (path.empty()) {
    return false;
  }
  size_t start = 0;
  // Compares whole components: "a/../b" is split into "a", ".." and "b" and refused, while "a..b"
  // passes. For the last component find gives npos, which min turns into the path's size; start
  // then becomes size + 1 and ends the loop.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
      return false;
    }
    start = end + 1;
  }
  // Joined as text, so a path with a leading slash, "/x", becomes root//x and not the system's /x.
  full = root + "/" + path;
  return true;
}

// The state of one client: its open file and read position, used only by the thread that serves
// it. Transport and script are held by reference and must outlive the object.
class CConnection {
public:
  CConnection(CSocketDataTransport& transport, const SServerScript& script)
      : m_transport(transport), m_protocol(transport, transport), m_script(script) {}
  ~CConnection() {
    if (m_file >= 0) {
      close(m_file);
    }
  }

  // One line from the client with its end; false when the client left.
  bool ReadCommand(std::string& raw) {
    raw.clear();
    char c = 0;
    // A line that reaches the limit without '\n' counts as a client that left, which bounds the
    // memory one line can take.
    while (raw.size() < kMaxClientLineBytes) {
      if (m_transport.ReadBytes(&c, 1) != 1) {
        return false;
      }
      raw += c;
      if (c == '\n') {
        return true;
      }
    }
    return false;
  }

  // Writes bytes in one write, or one byte per write when scripted.
  bool Send(const char* data, size_t count) {
    // An empty block, as at the end of a file, is a success without a write.
    if (count == 0) {
      return true;
    }
    if (!m_script.bytePerWrite) {
      return m_transport.WriteBytes(data, static_cast<int>(count)) == static_cast<int>(count);
    }
    for (size_t i = 0; i < count; ++i) {
      if (m_transport.WriteBytes(data + i, 1) != 1) {
        return false;
      }
    }
    return true;
  }
  bool SendLine(const std::string& text) {
    const std::string line = text + m_script.lineEnd;
    return Send(line.data(), line.size());
  }
  // The protocol object writes to the transport directly and would bypass the splitting in Send,
  // so in byte-per-write mode the same reply is built here: result 2 gives kError followed by "2".
  bool SendResult(int result) {
    if (!m_script.bytePerWrite) {
      return m_protocol.SendResult(result, m_script.lineEnd.c_str());
    }
    return SendLine(result == 0 ? std::string(kSuccess) : std::string(kError) + std::to_string(result));
  }

  // Matches by prefix, and the first fitting fault in the list wins; a fault with an empty command
  // fits any line. The pointer leads into the script and lives as long as it does.
  const SServerFault* FindFault(const std::string& command) const {
    for (const SServerFault& fault : m_script.faults) {
      if (command.compare(0, fault.command.size(), fault.command) == 0) {
        return &fault;
      }
    }
    return nullptr;
  }

  // The block a read is answered with: from the open file at the position.
  std::string ReadBlock(int64_t count) {
    std::string block;
    if (m_file < 0 || count <= 0) {
      return block;
    }
    block.resize(static_cast<size_t>(std::min(count, kMaxBlockBytes)));
    // pread leaves the descriptor's own offset alone, so m_position is the only read position.
    // With 100 bytes in the file, position 90 and count 50, the block shrinks to 10 bytes and the
    // position becomes 100; the next block is empty.
    const ssize_t n = pread(m_file, block.data(), block.size(), static_cast<off_t>(m_position));
    block.resize(n > 0 ? static_cast<size_t>(n) : 0);
    m_position += static_cast<int64_t>(block.size());
    return block;
  }

  // False when the connection is to end.
  bool Answer(const std::string& command, const std::string& root, int64_t& bytesSent, int32_t& filesOpened,
              const std::string& statistics) {
    const TVO::BaseString<char> line(command.c_str(), command.size());
    TVO::BaseString<char> text;
    long long value = 0;
    const SServerFault* fault = FindFault(command);
    if (fault != nullptr && fault->kind == EServerFault::reply) {
      return SendLine(fault->text);
    }
    if (fault != nullptr && fault->kind == EServerFault::silenceBefore) {
      WaitForHangUp(m_transport.GetDescriptor());
      return false;
    }
    if (command == kGoodbye) {
      return false;
    }
    if (CNetworkFileProtocol::IsParameteredMessage(line, kOpenFileForReading, text)) {
      std::string full;
      // The previous file is closed before the new path is checked, so a refused or failed open
      // leaves no file open.
      if (m_file >= 0) {
        close(m_file);
        m_file = -1;
      }
      if (!ResolvePath(root, text, full)) {
        return SendResult(kRefused);
      }
      m_file = open(full.c_str(), O_RDONLY | O_CLOEXEC);
      if (m_file < 0) {
        return SendResult(kNoSuchFile);
      }
      m_position = 0;
      ++filesOpened;
      return SendResult(0);
    }
    if (CNetworkFileProtocol::IsParameteredMessage(line, kSetPosition, value)) {
      if (m_file < 0) {
        return SendResult(kNoFileOpen);
      }
      if (value < 0) {
        return SendResult(kInvalid);
      }
      // Not compared with the file's size: a position past the end is accepted, and the next read
      // gets an empty block.
      m_position = value;
      return SendResult(0);
    }
    if (CNetworkFileProtocol::IsParameteredMessage(line, kRead, value)) {
      return AnswerRead(value, fault, bytesSent);
    }
    if (command == kGetSize) {
      struct stat info {};
      const long long size = m_file >= 0 && fstat(m_file, &info) == 0 ? info.st_size : 0;
      return SendLine(std::string(kSizeIs) + std::to_string(size));
    }
    if (CNetworkFileProtocol::IsParameteredMessage(line, kGetFileSizeFor, text)) {
      std::string full;
      struct stat info {};
      // A refused path or a missing file is reported as size 0, the same answer as for an empty
      // file.
      const long long size = ResolvePath(root, text, full) && stat(full.c_str(), &info) == 0 ? info.st_size : 0;
      return SendLine(std::string(kSizeIs) + std::to_string(size));
    }
    // Closing gets no reply, and neither does the file description below; a client waiting for one
    // would wait in vain.
    if (command == kCloseFile) {
      if (m_file >= 0) {
        close(m_file);
        m_file = -1;
      }
      return true;
    }
    if (CNetworkFileProtocol::IsParameteredMessage(line, kFileDescriptionIs, text)) {
      return true;
    }
    if (command == kGetStatistics) {
      const std::string head = std::string(kSending) + std::to_string(statistics.size()) +
                               (m_script.blockLineEnd.empty() ? m_script.lineEnd : m_script.blockLineEnd);
      return Send(head.data(), head.size()) && Send(statistics.data(), statistics.size());
    }
    // An unknown command is answered with an error, and the connection goes on.
    return SendResult(kInvalid);
  }

  bool AnswerRead(long long count, const SServerFault* fault, int64_t& bytesSent) {
    std::string block = ReadBlock(count);
    // A real reply fault was already handled in Answer, so this value only stands for "no fault"
    // here.
    const EServerFault kind = fault != nullptr ? fault->kind : EServerFault::reply;
    if (fault != nullptr && kind == EServerFault::oversend) {
      // Added before the header is built, so header and data agree with each other but exceed the
      // request: a read of 10 with 5 extra announces 15 bytes and sends 15.
      block.append(static_cast<size_t>(fault->extra), 'x');
    }
    const std::string head = std::string(kSending) + std::to_string(block.size()) +
                             (m_script.blockLineEnd.empty() ? m_script.lineEnd : m_script.blockLineEnd);
    if (fault != nullptr && kind == EServerFault::slowBytes) {
      // The header is slowed down as well. Each byte is preceded by one pause, so 100 bytes at 10
      // ms take at least a second, while no single gap is long.
      const std::string all = head + block;
      for (char c : all) {
        if (!PauseUnlessHungUp(m_transport.GetDescriptor(), fault->intervalMs) || m_transport.WriteBytes(&c, 1) != 1) {
          return false;
        }
      }
      return true;
    }
    if (!Send(head.data(), head.size())) {
      return false;
    }
    if (fault != nullptr && (kind == EServerFault::silenceInside || kind == EServerFault::closeMidBlock)) {
      // The header has announced the whole block: of 101 bytes, 50 follow. Then the connection
      // either falls silent until the client hangs up or closes at once.
      Send(block.data(), block.size() / 2);
      if (kind == EServerFault::silenceInside) {
        WaitForHangUp(m_transport.GetDescriptor());
      }
      return false;
    }
    bytesSent += static_cast<int64_t>(block.size());
    return Send(block.data(), block.size());
  }

private:
  CSocketDataTransport& m_transport;
  CNetworkFileProtocol m_protocol;
  const SServerScript& m_script;
  int m_file = -1;
  int64_t m_position = 0;
};

}  // namespace

CLoopbackFileServer::CLoopbackFileServer(std::string root, SServerScript script)
    : m_root(std::move(root)), m_script(std::move(script)) {}

CLoopbackFileServer::~CLoopbackFileServer() {
  Stop();
}

// With port 0 the system picks a free port, which getsockname reads back into m_port. The accept
// thread starts last, when the listener is ready for use.
bool CLoopbackFileServer::Start(int port) {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) {
    return false;
  }
  const int on = 1;
  // Lets a server take over a port that an earlier one has just left, while old connections on it
  // still linger in TIME_WAIT.
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(m_listener);
    m_listener = -1;
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

// The order matters: set the flag, wake the accept thread and join it, so that no connection can
// be added any more, and only then close the listener and end the connections. A second call finds
// no listener and returns.
void CLoopbackFileServer::Stop() {
  if (m_listener < 0) {
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stopping = true;
  }
  shutdown(m_listener, SHUT_RDWR);
  m_acceptThread.join();
  close(m_listener);
  m_listener = -1;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (SConnection& connection : m_connections) {
      if (connection.socket >= 0) {
        shutdown(connection.socket, SHUT_RDWR);
      }
      threads.push_back(std::move(connection.thread));
    }
  }
  // Joined without the lock, because Serve takes it again before it ends; holding it here would
  // deadlock.
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::lock_guard<std::mutex> hold(m_lock);
  m_connections.clear();
}

// Serve copies the script when it begins, so connections already being served keep the old one.
void CLoopbackFileServer::SetScript(const SServerScript& script) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_script = script;
}

std::vector<std::string> CLoopbackFileServer::GetReceivedLines() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_lines;
}

bool CLoopbackFileServer::WaitForLineCount(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(m_lock);
  // The condition is tested before the first wait, so lines that came earlier count. The lock is
  // released while waiting; false means the time ran out.
  return m_linesChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return m_lines.size() >= count; });
}

int CLoopbackFileServer::GetConnectionCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Ended connections keep their entry until Stop, so this counts those accepted, not those still
  // open.
  return static_cast<int>(m_connections.size());
}

void CLoopbackFileServer::AcceptLoop() {
  for (;;) {
    const int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Taken after accept4 returns, so that Stop is not blocked while the thread waits for a
    // client. The flag is checked and the connection entered under one lock.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) {
      if (socket >= 0) {
        close(socket);
      }
      return;
    }
    if (socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      return;
    }
    const size_t index = m_connections.size();
    m_connections.push_back(SConnection{});
    m_connections[index].socket = socket;
    // The new thread needs m_lock to copy the script, so it cannot get further until its entry is
    // complete.
    m_connections[index].thread = std::thread([this, socket, index] { Serve(socket, index); });
  }
}

void CLoopbackFileServer::Serve(int socket, size_t index) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SServerScript script;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    script = m_script;
  }
  CSocketDataTransport transport(socket, peer);
  // Without limits a scripted silence or a slow client does not end the connection from this side;
  // Stop ends such waits by shutting the socket down.
  SNetworkTimeouts unlimited;
  unlimited.idleMs = kNoTimeLimit;
  unlimited.exchangeMs = kNoTimeLimit;
  transport.SetTimeouts(unlimited);
  {
    // The inner block destroys the connection object, and with it closes any open file, before the
    // transport is disconnected below.
    CConnection connection(transport, script);
    if (connection.SendLine(script.greeting)) {
      std::string raw;
      while (connection.ReadCommand(raw)) {
        std::string command = raw;
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) {
          command.pop_back();
        }
        std::string statistics;
        int64_t bytesSent = 0;
        int32_t filesOpened = 0;
        {
          std::lock_guard<std::mutex> hold(m_lock);
          // The line is stored with its line end and before it is answered, so whoever has seen a
          // reply also finds the line recorded. The statistics are taken here too, without what
          // the current command will add.
          m_lines.push_back(raw);
          m_linesChanged.notify_all();
          statistics = "Connections: " + std::to_string(m_connections.size()) +
                       "\nFiles opened: " + std::to_string(m_filesOpened) +
                       "\nBytes sent: " + std::to_string(m_bytesSent) + "\n";
        }
        // Called without the lock, since an answer may wait as long as the client stays.
        const bool goOn = connection.Answer(command, m_root, bytesSent, filesOpened, statistics);
        {
          std::lock_guard<std::mutex> hold(m_lock);
          m_bytesSent += bytesSent;
          m_filesOpened += filesOpened;
        }
        if (!goOn) {
          break;
        }
      }
    }
  }
  // Marked closed under the lock, so that Stop never shuts down a reused
  // descriptor.
  std::lock_guard<std::mutex> hold(m_lock);
  m_connections[index].socket = -1;
  transport.Disconnect();
}
