#pragma once
// The content server's timing ledger: every served request by request type
// with its processing time, every timed data stream by stream type with its
// bytes and duration, and every glossary file read by the kind of code that
// asked for it. Requests may be served on several threads at once, so each
// recording is one indivisible update of its record (a short lock of the
// record's own); the report and the totals read the records as they stand.

#include "engine/foundation/strings/base_string.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// The request-type numbers with which every served request is labelled.
enum ServerRequestType : int32_t {
  kRequestUnknown = 0,
  kRequestBrowseDefinition = 1,
  kRequestBuildContentMap = 2,
  kRequestLoadContentMap = 3,
  kRequestCombinedLookup = 4,
  kRequestConjugateWord = 5,
  kRequestDeleteGlossary = 6,
  kRequestDisplayInternalData = 7,
  kRequestGlossaryIndependentLookup = 9,
  kRequestInstallGlossary = 10,
  kRequestInternalFile = 11,
  kRequestLookupByList = 12,
  kRequestClientSentenceTranslation = 13,
  kRequestExternalSentenceTranslation = 14,
  kRequestSpellingAlternatives = 15,
  kRequestSyncGlossaryList = 16,
  kRequestWebGlossaryPageIndex = 17,
  kRequestWebSubjectInformation = 18,
  kRequestExternalFile = 19,
  kRequestMonitorRequests = 20,
  kRequestTalveroInside = 21,
  kRequestReplayAttack = 22,
  kRequestAnalyzeContext = 31,
  kRequestURLTranslations = 32,
};
inline constexpr int kServerRequestTypeCount = 33;

// The display name of a request type; "undefined" outside 0..32 and for
// the unassigned numbers 8 and 23.
const char* GetServerRequestTypeName(int type);

// What every timed reader, sender, transform and translation provider
// receives to record its streams.
class IServingTimes {
public:
  enum StreamType : int32_t {
    kStreamUndefined = 0,
    kStreamWebReply = 1,
    kStreamFileRead = 2,
    kStreamTranslationRequest = 3,
    kStreamXslTransform = 4,
    kStreamSrFromBuffer = 5,
    kStreamSrFromXml = 6,
    kStreamSrToBuffer = 7,
    kStreamSrToXml = 8,
    kStreamFindFamiliarRequest = 9,
  };
  static constexpr int kStreamTypeCount = 10;

  virtual void RecordStreamTime(int type, int32_t bytes, int64_t microseconds) = 0;
  virtual ~IServingTimes() = default;
};

// The name of a stream type; "" outside 0..9.
const char* GetStreamTypeName(int type);

// The kinds of code that read glossary files; the reader passes one with
// every read. Slots 45 and 46 have no name and are never recorded.
inline constexpr int kFileReadCallerCount = 47;
// The name of a caller kind (padded with blanks as stored, which HTML does
// not show); "" for 45, 46 and outside the table.
const char* GetFileReadCallerName(int kind);

class CServingTimes : public IServingTimes {
public:
  // The statistics time span's clock, in microseconds; the wall clock
  // unless a test gives its own.
  using Clock = std::function<int64_t()>;

  struct RequestTypeCountTime {
    int32_t count = 0;
    int64_t milliseconds = 0;
    void Reset() { *this = {}; }
  };
  struct StreamTypeCountTime {
    int64_t count = 0;
    int64_t microseconds = 0;
    int64_t bytes = 0;
    void Reset() { *this = {}; }
  };
  struct FileReadCallerCount {
    int32_t count = 0;
    int64_t bytes = 0;
    void Reset() { *this = {}; }
  };

  explicit CServingTimes(Clock clock = {});
  CServingTimes(const CServingTimes&) = delete;
  CServingTimes& operator=(const CServingTimes&) = delete;

  // One request of the type taking microseconds; the time is kept in whole
  // milliseconds per request (shorter requests add none).
  void RecordRequestTime(int type, int64_t microseconds);
  void RecordStreamTime(int type, int32_t bytes, int64_t microseconds) override;
  void RecordFileRead(int kind, int32_t bytes);

  // Copies of single records, as they stand (zero outside the tables).
  RequestTypeCountTime GetRequest(int type) const;
  StreamTypeCountTime GetStream(int type) const;
  FileReadCallerCount GetFileRead(int kind) const;

  int32_t GetTotalNumberOfRequests() const;
  int64_t GetTotalRequestsProcessingTime() const;
  int32_t GetTotalNumberOfStreams() const;
  int64_t GetTotalStreamsProcessingTime() const;
  int32_t GetTotalNumberOfFileReads() const;
  int64_t GetTotalNumberOfBytesRead() const;

  void ResetRequestTimes();
  void ResetStreamTimes();
  void ResetFileReads();
  // Restarts the statistics time span, then empties the three tables.
  void Reset();

  // The HTML report: the time span and the three tables (each left out
  // when it has nothing to show), appended to out.
  void ProduceHTMLTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceRequestsHTMLTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceStreamsHTMLTable(TVO::BaseString<wchar_t>& out) const;
  void ProduceFileReadCallersHTMLTable(TVO::BaseString<wchar_t>& out) const;

private:
  // A record with its own spin lock: recordings are a few additions, so a
  // waiting thread spins for a moment at most.
  template <class R>
  struct SLocked {
    mutable std::atomic_flag busy = ATOMIC_FLAG_INIT;
    R record;
    template <class F>
    void Update(F change) {
      Lock();
      change(record);
      busy.clear(std::memory_order_release);
    }
    void Lock() const {
      while (busy.test_and_set(std::memory_order_acquire)) {
        std::this_thread::yield();
      }
    }
    R Read() const {
      Lock();
      R copy = record;
      busy.clear(std::memory_order_release);
      return copy;
    }
  };

  int64_t Now() const;

  Clock m_clock;
  std::atomic<int64_t> m_spanStart{0};
  SLocked<RequestTypeCountTime> m_requests[kServerRequestTypeCount];
  SLocked<StreamTypeCountTime> m_streams[kStreamTypeCount];
  SLocked<FileReadCallerCount> m_fileReads[kFileReadCallerCount];
};
