#pragma once
// A stand-in for the online lookup service on the loopback interface: it
// reads the lookup request ("rt=inside&query=" and the Base64 form of the
// query pairs), keeps the pairs of the last request, and answers with a
// canned reply. It also serves pages by path to GET requests (anything
// else there is 404) and keeps the paths asked for.

#include "platform/httpd/http_server.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

  // What a GET of path answers; then runs after (may be empty), outside
  // the stub's lock.
  void SetPage(const std::string& path, std::string contentType, std::string body, std::function<void()> after = {});
  // The paths of the GET requests so far, in order.
  std::vector<std::string> Paths() const;
  // Waits until a GET path starting with prefix came (true) or the guard
  // ran out (false).
  bool WaitForPath(const std::string& prefix, std::chrono::seconds guard);

private:
  platform::SHttpServerReply Handle(const platform::SHttpServerRequest& request);

  mutable std::mutex m_mutex;
  int m_status = 200;
  std::string m_reply;
  std::map<std::string, std::string> m_query;
  int m_requests = 0;
  struct SPage {
    std::string contentType, body;
    std::function<void()> after;
  };
  std::map<std::string, SPage> m_pages;
  std::vector<std::string> m_paths;
  std::condition_variable m_pathCame;
  platform::CHttpServer m_server;
};

}  // namespace talvero
