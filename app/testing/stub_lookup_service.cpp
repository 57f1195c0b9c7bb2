/*
 * Plays the server's part in lookup tests and records what it was asked. Handle takes each
 * request: a GET is looked up among the pages, anything else counts as a lookup and gets the
 * canned reply. Tests set the replies and read the records while the server may be in Handle, so
 * both sides go through m_mutex and the getters return copies.
 */
#include "app/testing/stub_lookup_service.h"

#include "engine/foundation/strings/unicode_codecs.h"

namespace talvero {

// The handler uses the other members, so m_server is declared last: it is built after them and
// destroyed before them.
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

void CStubLookupService::SetPage(const std::string& path, std::string contentType, std::string body,
                                 std::function<void()> after) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pages[path] = SPage{std::move(contentType), std::move(body), std::move(after)};
}

std::vector<std::string> CStubLookupService::Paths() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_paths;
}

bool CStubLookupService::WaitForPath(const std::string& prefix, std::chrono::seconds guard) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Tested before the first wait too, and m_paths is never cleared, so a path that came earlier
  // satisfies the call at once.
  return m_pathCame.wait_for(lock, guard, [this, &prefix]() {
    for (const std::string& path : m_paths) {
      if (path.rfind(prefix, 0) == 0) return true;
    }
    return false;
  });
}

platform::SHttpServerReply CStubLookupService::Handle(const platform::SHttpServerRequest& request) {
  static const std::string kPrefix = "rt=inside&query=";
  if (request.method == "GET") {
    platform::SHttpServerReply reply;
    // Copied out under the lock and run after its release, so it may call SetPage or Paths without
    // deadlock. It runs before the reply is returned.
    std::function<void()> after;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_paths.push_back(request.path);
      const auto page = m_pages.find(request.path);
      if (page == m_pages.end()) {
        reply.status = 404;
      } else {
        reply.contentType = page->second.contentType;
        reply.body = page->second.body;
        after = page->second.after;
      }
    }
    m_pathCame.notify_all();
    if (after) after();
    return reply;
  }
  std::map<std::string, std::string> query;
  // A request in another form leaves query empty, yet is still counted and replaces the last
  // pairs.
  if (request.method == "POST" && request.body.rfind(kPrefix, 0) == 0) {
    TVO::BaseString<char> decoded;
    Base64Decode(request.body.substr(kPrefix.size()).c_str(), decoded);
    const std::string pairs = decoded;
    size_t start = 0;
    // For "ci=8&ftt=ui", 11 characters, the pairs are cut at 0 to 4 and 5 to 11; start then
    // becomes 12 and the loop ends.
    while (start <= pairs.size()) {
      const size_t end = std::min(pairs.find('&', start), pairs.size());
      const std::string pair = pairs.substr(start, end - start);
      const size_t equals = pair.find('=');
      // Cut at the first equals sign, so later ones stay in the value; a repeated key keeps its
      // last value.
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
