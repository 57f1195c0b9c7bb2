/*
 * Serves HTTP requests on the loopback interface through libmicrohttpd. Answer is called several
 * times per request: first with no state, when it makes an SUpload, then with blocks of the body,
 * and at last with size 0, when the reply is queued. Completed frees the SUpload however the
 * request ends. The daemon has a single polling thread, so a slow handler holds up the other
 * requests.
 */
#include "platform/httpd/http_server.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

struct SUpload {
  std::string body;
  bool tooLong = false;
};

void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<SUpload*>(*state);
  *state = nullptr;
}

MHD_Result Answer(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** state) {
  auto* server = static_cast<CHttpServer*>(self);
  if (*state == nullptr) {
    *state = new SUpload();
    return MHD_YES;
  }
  auto* received = static_cast<SUpload*>(*state);
  if (*uploadSize != 0) {
    if (received->body.size() + *uploadSize > CHttpServer::kMaxRequestBytes) {
      // The flag stays set, so whatever later blocks add, the request gets 413 and the handler is
      // not called.
      received->tooLong = true;
    } else {
      received->body.append(upload, *uploadSize);
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  SHttpServerReply reply;
  if (received->tooLong) {
    reply.status = 413;
    reply.body = "request too long";
  } else {
    reply = server->Handle(SHttpServerRequest{method, url, received->body});
  }
  // The library must copy the body, since reply is gone before the bytes are sent.
  MHD_Response* response =
      MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

CHttpServer::~CHttpServer() {
  Stop();
}

bool CHttpServer::Start(uint16_t port) {
  Stop();
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  m_daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, port, nullptr, nullptr,
                              &Answer, this,
                              MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED, &Completed, nullptr,
                              MHD_OPTION_END);
  if (m_daemon == nullptr) return false;
  // With port 0 the system picks one, and Address needs the number it picked.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
  m_port = info != nullptr ? info->port : port;
  return true;
}

void CHttpServer::Stop() {
  if (m_daemon != nullptr) MHD_stop_daemon(m_daemon);
  m_daemon = nullptr;
}

std::string CHttpServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace platform
