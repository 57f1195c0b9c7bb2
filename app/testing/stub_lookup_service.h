#pragma once
// A stand-in for the online lookup service on the loopback interface: it
// reads the lookup request ("rt=inside&query=" and the Base64 form of the
// query pairs), keeps the pairs of the last request, and answers with a
// canned reply.

#include "platform/httpd/http_server.h"

#include <map>
#include <mutex>
#include <string>

namespace talvero {

class CStubLookupService {
public:
  CStubLookupService();
  bool Start() { return m_server.Start(0); }
  std::string Address() const { return m_server.Address() + "/lookup"; }

  // What every request is answered with from now on.
  void SetReply(int status, std::string body);
  // The pairs of the last request, and how many requests came.
  std::map<std::string, std::string> LastQuery() const;
  int Requests() const;

private:
  platform::SHttpServerReply Handle(const platform::SHttpServerRequest& request);

  mutable std::mutex m_mutex;
  int m_status = 200;
  std::string m_reply;
  std::map<std::string, std::string> m_query;
  int m_requests = 0;
  platform::CHttpServer m_server;
};

}  // namespace talvero
