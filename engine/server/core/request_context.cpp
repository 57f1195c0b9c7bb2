/*
 * Sends replies to a client in blocks, measures how long the sends take, and collects request
 * texts in a file. The translation callback turns finished reply nodes into blocks and spaces them
 * by a doubling interval. The timed service stands in front of another context, passes its sends
 * through and records length and duration. The collector implements the same sending call but
 * appends the bytes to its file. The timed service and the collector are reference-counted and
 * delete themselves on the last Release, so they must live on the heap.
 */
#include "engine/server/core/request_context.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/timers.h"
#include "engine/registry/server_reg.h"
#include "engine/server/stats/serving_times.h"

#include <cstdio>
#include <cstring>
#include <vector>

CRequestContextTranslationCallback::CRequestContextTranslationCallback(IBRequestContext* context,
                                                                       IServingTimes* times, Clock clock)
    : m_context(context), m_clock(std::move(clock)), m_start(0), m_times(times) {
  // The first interval counts from construction, so a partial reply waits at least one second
  // after the callback was made.
  m_start = Now();
}

int64_t CRequestContextTranslationCallback::Now() const {
  return m_clock ? m_clock() : CPreciseTimer::GetCurrentTime();
}

bool CRequestContextTranslationCallback::SendTranslationBlock(const unsigned char* payload, int length, char type) {
  // The payload is the client's translation: its length is traced, not its bytes.
  TVO_CRASH_GUARD(guard, L"RCTC::STB type=%c length=%d", static_cast<wchar_t>(type), length);
  CBufferPointer block;
  // The block takes its prefix from m_firstBlock, so the flag may be cleared only after this call
  // and after the headers are sent.
  CreateReplyStreamBuffer(payload, length, m_firstBlock, type, block);
  if (m_firstBlock) {
    m_context->SendHttpHeaders(s_szClientHttpHeader, static_cast<int>(std::strlen(s_szClientHttpHeader)));
    m_context->SetAutomaticBufferFlush(true);
  }
  m_firstBlock = false;
  return m_context->SendReply(block.Get(), static_cast<int>(block.GetLength()));
}

int CRequestContextTranslationCallback::SetTranslation(IBServerReg* node) {
  TVO_CRASH_GUARD(guard, L"RCTC::ST()");
  // Whole seconds are compared, with the fraction dropped: 1,900,000 microseconds count as 1 and
  // are still too early for an interval of 2. Returning 0 leaves the node in the reply tree, so it
  // can still go out later.
  if ((Now() - m_start) / 1000000 < m_interval) {
    return 0;
  }
  unsigned char* bytes = nullptr;
  int length = 0;
  const int64_t writeStart = Now();
  // A node that cannot be written is not detached, so the reply tree keeps it.
  if (node->to_buffer(&bytes, &length, kFormText, nullptr, 0) != 0 || bytes == nullptr) {
    return kFailedToSendReplyCode;
  }
  if (m_times != nullptr) {
    m_times->RecordStreamTime(IServingTimes::kStreamSrToBuffer, length, Now() - writeStart);
  }
  const bool sent = SendTranslationBlock(bytes, length, 'R');
  GetSR()->sr_free(bytes);
  // The node leaves the reply tree: it went out with this block.
  node->detach()->Release();
  // The clock restarts after the send, so the time spent sending does not shorten the next wait.
  // The restart and the doubling happen even when the send failed, as does the detaching above.
  m_start = Now();
  m_interval *= 2;
  return sent ? 0 : kFailedToSendReplyCode;
}

CTimedRequestService::CTimedRequestService(IBRequestContext* context, IServingTimes* times, RequestClock clock)
    : m_context(context), m_times(times), m_clock(std::move(clock)) {}

CTimedRequestService::~CTimedRequestService() {
  // The constructor adds no reference, so the service takes over the one its creator held and
  // gives it back here.
  m_context->Release();
}

int64_t CTimedRequestService::Now() const {
  return m_clock ? m_clock() : CPreciseTimer::GetCurrentTime();
}

// The length is what was handed to the send, and it is recorded whether or not the send succeeded.
void CTimedRequestService::Record(int length, int64_t start) const {
  if (m_times != nullptr) {
    m_times->RecordStreamTime(IServingTimes::kStreamWebReply, length, Now() - start);
  }
}

bool CTimedRequestService::SendHttpHeaders(const char* text, int length) {
  const int64_t start = Now();
  const bool sent = m_context->SendHttpHeaders(text, length);
  Record(length, start);
  return sent;
}

bool CTimedRequestService::SendReply(const unsigned char* bytes, int length) {
  const int64_t start = Now();
  const bool sent = m_context->SendReply(bytes, length);
  Record(length, start);
  return sent;
}

int CTimedRequestService::AddRef() {
  return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

int CTimedRequestService::Release() {
  // The acquire-release order makes the other threads' earlier writes visible to the thread that
  // deletes. The count is kept in a local because the member is gone after the delete.
  const int left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete this;
  }
  return left;
}

CCollectRequests::CCollectRequests(const std::string& path, ISystemLogSink* systemLog)
    : m_file(FileEnvironment().Open(path, "ab", 0600)),
      m_systemLog(systemLog != nullptr ? systemLog : &PlatformSystemLog()) {
  if (!m_file) {
    TellSystemLog("Cannot open the request collection file; requests are not collected", 0);
  }
}

CCollectRequests::~CCollectRequests() {
  if (m_file) {
    m_file->Close();
  }
}

// Takes a length and not the text, so request contents stay out of the system log. A length of 0
// drops the size from the message.
void CCollectRequests::TellSystemLog(const char* what, size_t length) {
  char line[160];
  if (length != 0) {
    std::snprintf(line, sizeof line, "%s (a request of %zu bytes)", what, length);
  } else {
    std::snprintf(line, sizeof line, "%s", what);
  }
  m_systemLog->Write(line);
}

// Returns true on each path, so a collection failure does not reach the sender as a failed reply.
// A null buffer or a negative length is collected as an empty line.
bool CCollectRequests::SendReply(const unsigned char* bytes, int length) {
  TVO_CRASH_GUARD(guard, L"CR::SR() length=%d", length);
  const size_t size = length > 0 && bytes != nullptr ? static_cast<size_t>(length) : 0;
  std::vector<unsigned char> line(bytes, bytes + size);
  // The line break joins the text before the single write, so the two cannot be separated by
  // another thread's line. It also counts in the reported size: 23 bytes of text are reported as
  // 24.
  line.push_back('\n');
  const std::lock_guard<std::mutex> hold(m_mutex);
  if (!m_file) {
    TellSystemLog("Request not collected: no collection file", line.size());
    return true;
  }
  if (m_file->Write(line.data(), line.size()) != static_cast<int64_t>(line.size())) {
    ReportLog(kPlainTextLogCode, L"Error writing requests to log file...");
    TellSystemLog(kWriteErrorText, line.size());
  }
  return true;
}

int CCollectRequests::AddRef() {
  return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

int CCollectRequests::Release() {
  const int left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    delete this;
  }
  return left;
}
