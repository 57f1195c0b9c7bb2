#pragma once
// Requests that arrive as a stream: the request context the engine reads
// the input from and sends replies to, and the translation callback that
// sends a request's glossary replies as partial blocks while the request
// is still being served.

#include "engine/foundation/io/memory_streams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class IBServerReg;
class IFile;
class IServingTimes;
class ISystemLogSink;

// Microseconds; the wall clock unless a test gives its own.
using RequestClock = std::function<int64_t()>;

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
  using Clock = RequestClock;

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

// Times the replies of a request: headers and reply sends are recorded with
// the serving times as "web reply" streams (length and microseconds); every
// other operation goes to the wrapped context. Holds one reference to the
// wrapped context, released with the wrapper's last reference.
class CTimedRequestService final : public IBRequestContext {
public:
  // Takes over one reference to the context; times may be null. Created
  // with one reference.
  CTimedRequestService(IBRequestContext* context, IServingTimes* times, RequestClock clock = {});

  const char* GetInputText() const override { return m_context->GetInputText(); }
  int GetInputLength() const override { return m_context->GetInputLength(); }
  bool SetNextParameter() override { return m_context->SetNextParameter(); }
  const unsigned char* GetRawInputBuffer() const override { return m_context->GetRawInputBuffer(); }
  int GetRawInputLength() const override { return m_context->GetRawInputLength(); }
  const char* GetServerName() const override { return m_context->GetServerName(); }
  const char* GetApplicationURL() const override { return m_context->GetApplicationURL(); }
  const char* GetClientAddress() const override { return m_context->GetClientAddress(); }
  bool SendHttpHeaders(const char* text, int length) override;
  bool SendReply(const unsigned char* bytes, int length) override;
  bool SetAutomaticBufferFlush(bool on) override { return m_context->SetAutomaticBufferFlush(on); }
  int AddRef() override;
  int Release() override;

private:
  ~CTimedRequestService();
  int64_t Now() const;
  void Record(int length, int64_t start) const;

  IBRequestContext* m_context;
  IServingTimes* m_times;
  RequestClock m_clock;
  std::atomic<int> m_references{1};
};

// Holds a context for one call without taking a reference and releases it
// once when the call ends.
class CAutoReleaseRequestContext {
public:
  explicit CAutoReleaseRequestContext(IBRequestContext* context) : m_context(context) {}
  ~CAutoReleaseRequestContext() {
    if (m_context != nullptr) {
      m_context->Release();
    }
  }
  CAutoReleaseRequestContext(const CAutoReleaseRequestContext&) = delete;
  CAutoReleaseRequestContext& operator=(const CAutoReleaseRequestContext&) = delete;

  IBRequestContext* Get() const { return m_context; }

private:
  IBRequestContext* m_context;
};

// The request monitor that collects request texts: each text sent to it is
// appended to the collection file as one line, whole even when several
// request threads send at once. The file is created readable by its owner
// only (request texts are the users' text). When the file cannot be opened
// or a write falls short, the system log is told the failure and the
// line's length, never the text. It answers no request and never fails its
// caller. Created with one reference; the last release deletes it.
class CCollectRequests final : public IBRequestContext {
public:
  // "Error writing requests to log file..."
  static constexpr char kWriteErrorText[] = "Error writing requests to log file...";

  // The sink is borrowed; null means the process's system log.
  explicit CCollectRequests(const std::string& path, ISystemLogSink* systemLog = nullptr);

  const char* GetInputText() const override { return ""; }
  int GetInputLength() const override { return 0; }
  bool SetNextParameter() override { return false; }
  const unsigned char* GetRawInputBuffer() const override { return nullptr; }
  int GetRawInputLength() const override { return 0; }
  const char* GetServerName() const override { return ""; }
  const char* GetApplicationURL() const override { return ""; }
  const char* GetClientAddress() const override { return ""; }
  bool SendHttpHeaders(const char*, int) override { return true; }
  bool SendReply(const unsigned char* bytes, int length) override;
  bool SetAutomaticBufferFlush(bool) override { return false; }
  int AddRef() override;
  int Release() override;

  bool HasFile() const { return m_file != nullptr; }

private:
  ~CCollectRequests();
  void TellSystemLog(const char* what, size_t length);

  std::atomic<int> m_references{1};
  std::mutex m_mutex;
  std::unique_ptr<IFile> m_file;
  ISystemLogSink* m_systemLog;
};
