/*
 * Runs each request on its own thread and brings the answer back to the caller's run loop. The
 * worker looks in the shared cache, calls Perform on a miss, stores a good body and posts the
 * completion. An atomic flag shared by transfer, worker and posted task carries cancellation: curl
 * polls it through Progress during the transfer, and the posted task reads it once more before
 * calling the completion. Destroying a transfer cancels it and waits for its thread.
 */
#include "platform/http/curl_http_client.h"

#include "platform/runloop/run_loop.h"

#include <curl/curl.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

struct SState {
  std::atomic<bool> cancelled{false};
};

struct SBody {
  std::string text;
  bool tooLong = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<SBody*>(user);
  const size_t bytes = size * count;
  // A body of exactly 8388608 bytes passes; one byte more fails the whole request.
  if (body->text.size() + bytes > CCurlHttpClient::kMaxBodyBytes) {
    body->tooLong = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, bytes);
  return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<SState*>(user)->cancelled.load() ? 1 : 0;
}

std::optional<std::string> Perform(const SHttpRequest& request, SState& state) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  SBody body;
  curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for timeouts, which do not suit requests on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
  if (request.get) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The size must be set before the copy is asked for: curl then copies that many bytes, so a
    // body with a zero byte in it is sent whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // Without this curl does not call Progress, and Cancel would go unnoticed until the transfer
  // ended.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || body.tooLong || status < 200 || status > 299) return std::nullopt;
  return std::move(body.text);
}

class CCurlTransfer : public IHttpTransfer {
public:
  CCurlTransfer(const SHttpRequest& request, CRunLoop& loop, HttpCompletion completion,
                std::shared_ptr<CCurlHttpClient::SCache> cache)
      : m_state(std::make_shared<SState>()) {
    std::shared_ptr<SState> state = m_state;
    std::shared_ptr<CRunLoop> held = CRunLoop::CurrentShared();
    CRunLoop* target = &loop;
    m_worker = std::thread([request, target, completion = std::move(completion), cache, state]() {
      // The method is part of the key, so a GET and a POST of one address do not share an answer.
      const std::string key = (request.get ? "GET " : "POST ") + request.url + "\n" + request.body;
      std::optional<std::string> body;
      if (request.useCache) {
        std::lock_guard<std::mutex> lock(cache->mutex);
        if (const auto found = cache->bodies.find(key); found != cache->bodies.end()) body = found->second;
      }
      if (!body) {
        body = Perform(request, *state);
        // Stored even when useCache is off, so such a request refreshes the entry; a failure
        // leaves the old one.
        if (body) {
          std::lock_guard<std::mutex> lock(cache->mutex);
          cache->bodies[key] = *body;
        }
      }
      target->Post([completion, state, body]() {
        // Read on the loop, so a Cancel made there after the task was posted still stops the
        // completion.
        if (!state->cancelled.load()) completion(body);
      });
    });
    (void)held;
  }
  ~CCurlTransfer() override {
    Cancel();
    if (m_worker.joinable()) m_worker.join();
  }
  void Cancel() override { m_state->cancelled = true; }

private:
  std::shared_ptr<SState> m_state;
  std::thread m_worker;
};

}  // namespace

CCurlHttpClient::CCurlHttpClient() : m_cache(std::make_shared<SCache>()) {
  // A static local is initialised once per process, before a worker of this client calls curl.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

std::unique_ptr<IHttpTransfer> CCurlHttpClient::Post(const SHttpRequest& request, CRunLoop& loop,
                                                     HttpCompletion completion) {
  return std::make_unique<CCurlTransfer>(request, loop, std::move(completion), m_cache);
}

}  // namespace platform

namespace platform {

void CCurlHttpClient::ClearCache() {
  // A request in flight can still store its answer after this.
  std::lock_guard<std::mutex> lock(m_cache->mutex);
  m_cache->bodies.clear();
}

}  // namespace platform
