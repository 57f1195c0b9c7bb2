#pragma once
// The HTTP client over libcurl: each request runs on a worker thread of its
// own and its completion is posted to the caller's run loop. TLS peers are
// verified, redirects may lead to http and https only, bodies are capped,
// and answers are cached by address and body for requests that allow it.

#include "platform/http/http_client.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class CCurlHttpClient : public IHttpClient {
public:
  // The largest reply body taken; a longer one fails the request.
  static constexpr size_t kMaxBodyBytes = 8u << 20;

  CCurlHttpClient();
  std::unique_ptr<IHttpTransfer> Post(const SHttpRequest& request, CRunLoop& loop, HttpCompletion completion) override;
  void ClearCache() override;

  struct SCache {
    std::mutex mutex;
    std::map<std::string, std::string> bodies;
  };

private:
  std::shared_ptr<SCache> m_cache;
};

}  // namespace platform
