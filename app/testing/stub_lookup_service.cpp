#include "app/testing/stub_lookup_service.h"

#include "engine/foundation/strings/unicode_codecs.h"

namespace talvero {

CStubLookupService::CStubLookupService()
    : m_server([this](const platform::SHttpServerRequest& request) { return Handle(request); }) {}

void CStubLookupService::SetReply(int status, std::string body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = status;
  m_reply = std::move(body);
}

std::map<std::string, std::string> CStubLookupService::LastQuery() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_query;
}

int CStubLookupService::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

platform::SHttpServerReply CStubLookupService::Handle(const platform::SHttpServerRequest& request) {
  static const std::string kPrefix = "rt=inside&query=";
  std::map<std::string, std::string> query;
  if (request.method == "POST" && request.body.rfind(kPrefix, 0) == 0) {
    TVO::BaseString<char> decoded;
    Base64Decode(request.body.substr(kPrefix.size()).c_str(), decoded);
    const std::string pairs = decoded;
    size_t start = 0;
    while (start <= pairs.size()) {
      const size_t end = std::min(pairs.find('&', start), pairs.size());
      const std::string pair = pairs.substr(start, end - start);
      const size_t equals = pair.find('=');
      if (equals != std::string::npos) query[pair.substr(0, equals)] = pair.substr(equals + 1);
      start = end + 1;
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_requests;
  m_query = std::move(query);
  platform::SHttpServerReply reply;
  reply.status = m_status;
  reply.body = m_reply;
  return reply;
}

}  // namespace talvero
