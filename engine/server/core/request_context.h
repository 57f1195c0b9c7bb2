#pragma once
// Requests that arrive as a stream: the request context the engine reads
// the input from and sends replies to, and the translation callback that
// sends a request's glossary replies as partial blocks while the request
// is still being served.

#include "engine/foundation/io/memory_streams.h"

#include <cstdint>
#include <functional>

class IBServerReg;
class IServingTimes;

// "Failed to send an HTTP reply."
inline constexpr int kFailedToSendReplyCode = static_cast<int>(0xC0B600B2u);

// The plain-text header block of a streamed reply.
inline constexpr char s_szClientHttpHeader[] =
    "Content-type: text/plain\nCache-Control: no-store, no-cache, must-revalidate\n"
    "Cache-Control: post-check=0, pre-check=0\npragma: no-cache\n\n";

class IBRequestContext {
public:
  virtual const char* GetInputText() const = 0;
  virtual int GetInputLength() const = 0;
  virtual bool SetNextParameter() = 0;
  virtual const unsigned char* GetRawInputBuffer() const = 0;
  virtual int GetRawInputLength() const = 0;
  virtual const char* GetServerName() const = 0;
  virtual const char* GetApplicationURL() const = 0;
  virtual const char* GetClientAddress() const = 0;
  virtual bool SendHttpHeaders(const char* text, int length) = 0;
  virtual bool SendReply(const unsigned char* bytes, int length) = 0;
  virtual bool SetAutomaticBufferFlush(bool on) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

protected:
  ~IBRequestContext() = default;
};

class IBTranslationCallback {
public:
  // Given each glossary reply list the replier has completed.
  virtual int SetTranslation(IBServerReg* node) = 0;

protected:
  ~IBTranslationCallback() = default;
};

// Sends the partial replies of one request as "R" blocks, at the earliest
// 1, 2, 4, 8 ... seconds after the previous send; the final block follows
// when the request ends. The first block of the stream carries the prefix
// "TVO:" and is preceded by the plain-text headers.
class CRequestContextTranslationCallback : public IBTranslationCallback {
public:
  // Microseconds; the wall clock unless a test gives its own.
  using Clock = std::function<int64_t()>;

  // The context is borrowed; times may be null.
  CRequestContextTranslationCallback(IBRequestContext* context, IServingTimes* times, Clock clock = {});

  int SetTranslation(IBServerReg* node) override;
  // Sends one block of the type ('R' partial, 'F' final); what the
  // context's SendReply answered.
  bool SendTranslationBlock(const unsigned char* payload, int length, char type);

  int GetInterval() const { return m_interval; }

private:
  int64_t Now() const;

  IBRequestContext* m_context;
  bool m_firstBlock = true;
  Clock m_clock;
  int64_t m_start;
  int m_interval = 1;
  IServingTimes* m_times;
};
