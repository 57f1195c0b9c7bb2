#pragma once
// A file server on 127.0.0.1 for tests, benchmarks and the demo: it speaks
// the remote file protocol over the engine's own transport and serves the
// files of one folder (paths with a ".." part are refused). Port 0 picks a
// free port. Every connection has its own thread; every reply line and
// every block goes out in one write (or, scripted, one byte per write).
//
// A script makes it lie or stall for chosen commands, so that tests can
// show that a client survives a bad server.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class EServerFault : int32_t {
  // Sends text (and its line end) instead of the reply.
  reply,
  // Read: announces and sends extra bytes more than asked.
  oversend,
  // Sends nothing, and waits until the client hangs up.
  silenceBefore,
  // Read: announces the block, sends half of it, then waits.
  silenceInside,
  // Read: sends the reply and the block one byte every intervalMs.
  slowBytes,
  // Read: announces the block, sends half of it, then closes.
  closeMidBlock,
};

struct SServerFault {
  // The commands it answers: those that begin with this text.
  std::string command;
  EServerFault kind = EServerFault::reply;
  std::string text;
  int64_t extra = 0;
  int32_t intervalMs = 0;
};

struct SServerScript {
  std::string greeting = "Welcome to the file server.";
  std::string lineEnd = "\r\n";
  // The end of a "Sending" line, which a block follows (empty: lineEnd).
  std::string blockLineEnd;
  bool bytePerWrite = false;
  std::vector<SServerFault> faults;
};

class CLoopbackFileServer {
public:
  explicit CLoopbackFileServer(std::string root, SServerScript script = {});
  ~CLoopbackFileServer();
  CLoopbackFileServer(const CLoopbackFileServer&) = delete;
  CLoopbackFileServer& operator=(const CLoopbackFileServer&) = delete;

  // Listens on 127.0.0.1 at port (0: any free port); false when it cannot.
  bool Start(int port = 0);
  // Closes the listener and every connection, and waits for their threads.
  void Stop();
  int GetPort() const { return m_port; }
  // Applies to connections accepted from now on.
  void SetScript(const SServerScript& script);

  // Every line a client sent, byte for byte with its line end, in order.
  std::vector<std::string> GetReceivedLines() const;
  // Waits (at most timeoutMs) until count lines have come; false if not.
  bool WaitForLineCount(size_t count, int timeoutMs) const;
  int GetConnectionCount() const;

private:
  struct SConnection {
    std::thread thread;
    int socket = -1;
  };

  void AcceptLoop();
  void Serve(int socket, size_t index);

  std::string m_root;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_acceptThread;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_linesChanged;
  SServerScript m_script;
  std::vector<SConnection> m_connections;
  std::vector<std::string> m_lines;
  int64_t m_bytesSent = 0;
  int32_t m_filesOpened = 0;
  bool m_stopping = false;
};
