#pragma once
// HTTP requests of the front end: a POST (or a GET) whose completion is
// posted to the caller's run loop. Cancelling (or dropping the request)
// calls nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class CRunLoop;

struct SHttpRequest {
  std::string url;
  std::string body;
  std::string contentType = "application/x-www-form-urlencoded";
  std::chrono::seconds timeout{60};
  // Answer from the cache (keyed by address and body) when it holds one.
  bool useCache = true;
  // A GET of the address; the body and content type are not sent.
  bool get = false;
};

// The answer: the body on success (a 2xx status), nothing on failure.
using HttpCompletion = std::function<void(const std::optional<std::string>& body)>;

class IHttpTransfer {
public:
  virtual ~IHttpTransfer() = default;
  // After Cancel the completion is never called.
  virtual void Cancel() = 0;
};

class IHttpClient {
public:
  virtual ~IHttpClient() = default;
  // Starts the request; completion runs on loop.
  virtual std::unique_ptr<IHttpTransfer> Post(const SHttpRequest& request, CRunLoop& loop,
                                              HttpCompletion completion) = 0;
  // Forgets every cached answer.
  virtual void ClearCache() {}
};

// Addresses the client may reach: https anywhere, http only to the
// loopback interface.
bool AllowedServiceAddress(const std::string& url);

}  // namespace platform
