#pragma once
// An HTTP/1.1 listener over libmicrohttpd for the servers of the suite:
// keep-alive, a bind address (loopback unless told otherwise), limits on
// connections (in all and per client address), on the request target, the
// body and the idle time, one thread per connection. A request is answered
// either at once with a complete reply (sent with its length) or by a
// stream that a worker thread writes while the client reads.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace platform {

struct SHttpListenerOptions {
  // An IPv4 or IPv6 address; port 0 takes any free port.
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  size_t maxBodyBytes = 1u << 20;
  size_t maxTargetBytes = 16u << 10;
  unsigned idleSeconds = 30;
  unsigned maxConnections = 256;
  unsigned maxConnectionsPerAddress = 32;
};

struct SHttpRequestView {
  std::string method;
  // The request target as received: path and query string.
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The socket's peer address, without its port.
  std::string peer;
  bool bodyTooLong = false;
  // The first header of that name (any letter case); null when absent.
  const std::string* Header(const char* name) const;
};

// The bytes of a streamed reply, written by one worker and read by the
// connection. Writes never block: a full queue or a gone client fails them.
class CHttpStream {
public:
  explicit CHttpStream(size_t maxQueued) : m_maxQueued(maxQueued) {}
  // False when the client is gone or the queue would pass its limit.
  bool Write(const char* bytes, size_t length);
  // No more bytes: the reply ends once the queue is read.
  void Close();
  // The client went away (or the listener is stopping).
  void MarkGone();
  bool IsGone() const;
  // Waits for bytes (at most wait milliseconds): what was copied, 0 for
  // none yet, -1 at the end, -2 when gone.
  long Read(char* out, size_t room, int waitMilliseconds);

private:
  mutable std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<char> m_queue;
  size_t m_maxQueued;
  bool m_closed = false;
  bool m_gone = false;
};

struct SHttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the reply is streamed: the headers go out at once and this
  // runs on a worker thread of its own, writing the body into the stream,
  // which is closed when it returns.
  std::function<void(CHttpStream&)> stream;
};

class CHttpListener {
public:
  using Handler = std::function<SHttpReply(const SHttpRequestView&)>;
  // What a stream may hold unread.
  static constexpr size_t kMaxStreamQueue = 1u << 20;

  explicit CHttpListener(Handler handler) : m_handler(std::move(handler)) {}
  ~CHttpListener();
  CHttpListener(const CHttpListener&) = delete;
  CHttpListener& operator=(const CHttpListener&) = delete;

  // False with the reason when the address is bad or cannot be bound.
  bool Start(const SHttpListenerOptions& options, std::string& error);
  // Marks every stream gone, so that writers give up at their next write.
  void AbandonStreams();
  // Waits until every stream worker has ended, at most the given time;
  // true when they all did.
  bool WaitForStreams(int milliseconds);
  // Stops accepting, ends the connections and joins every worker.
  void Stop();
  uint16_t Port() const { return m_port; }
  const SHttpListenerOptions& Options() const { return m_options; }

  // Used by the connection callbacks.
  SHttpReply Handle(const SHttpRequestView& request) const { return m_handler(request); }
  std::shared_ptr<CHttpStream> StartStream(std::function<void(CHttpStream&)> work);

private:
  struct SWorker {
    std::thread thread;
    std::shared_ptr<CHttpStream> stream;
    std::shared_ptr<bool> done;
  };

  Handler m_handler;
  SHttpListenerOptions m_options;
  MHD_Daemon* m_daemon = nullptr;
  uint16_t m_port = 0;
  std::mutex m_workersLock;
  std::condition_variable m_workerEnded;
  std::vector<SWorker> m_workers;
};

}  // namespace platform
