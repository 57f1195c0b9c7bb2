#include "engine/server/core/request_context.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/timers.h"
#include "engine/registry/server_reg.h"
#include "engine/server/stats/serving_times.h"

#include <cstring>

CRequestContextTranslationCallback::CRequestContextTranslationCallback(IBRequestContext* context,
                                                                       IServingTimes* times, Clock clock)
    : m_context(context), m_clock(std::move(clock)), m_start(0), m_times(times) {
  m_start = Now();
}

int64_t CRequestContextTranslationCallback::Now() const {
  return m_clock ? m_clock() : CPreciseTimer::GetCurrentTime();
}

bool CRequestContextTranslationCallback::SendTranslationBlock(const unsigned char* payload, int length, char type) {
  CBufferPointer block;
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
  if ((Now() - m_start) / 1000000 < m_interval) {
    return 0;
  }
  unsigned char* bytes = nullptr;
  int length = 0;
  const int64_t writeStart = Now();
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
  m_start = Now();
  m_interval *= 2;
  return sent ? 0 : kFailedToSendReplyCode;
}
