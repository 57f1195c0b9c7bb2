#pragma once
// A small HTTP server over libmicrohttpd, listening on the loopback
// interface only (an ephemeral port unless one is given). Requests are
// answered by a handler on the server's own thread.

#include <cstdint>
#include <functional>
#include <string>

struct MHD_Daemon;

namespace platform {

struct SHttpServerRequest {
  std::string method, path, body;
};

struct SHttpServerReply {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
};

class CHttpServer {
public:
  using Handler = std::function<SHttpServerReply(const SHttpServerRequest&)>;
  // The largest request body read; a longer one is answered 413.
  static constexpr size_t kMaxRequestBytes = 1u << 20;

  explicit CHttpServer(Handler handler) : m_handler(std::move(handler)) {}
  ~CHttpServer();
  CHttpServer(const CHttpServer&) = delete;
  CHttpServer& operator=(const CHttpServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); false when it cannot.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t Port() const { return m_port; }
  // "http://127.0.0.1:PORT".
  std::string Address() const;

  // The handler's answer (called on the server's thread).
  SHttpServerReply Handle(const SHttpServerRequest& request) const { return m_handler(request); }

private:
  Handler m_handler;
  MHD_Daemon* m_daemon = nullptr;
  uint16_t m_port = 0;
};

}  // namespace platform
