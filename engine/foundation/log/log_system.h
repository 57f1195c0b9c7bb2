#pragma once
// The engine's log: 32-bit result codes with up to four arguments, filtered
// by a minimum severity per category, written as lines of UTF-8 text to the
// file the host names, and mirrored to the system log when the file cannot
// be used or when asked.
//
// Result code layout: bits 31-30 severity (0 success, 1 information,
// 2 warning, 3 error), bits 28-16 category (0xB0 to 0xC1 for the engine),
// bits 15-0 message number. Warnings and errors are negative as int.

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/threads/locks.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

inline constexpr int kGeneralFailureCode = static_cast<int>(0x80004005u);
inline constexpr unsigned kFirstLogCategory = 0xB0;
inline constexpr unsigned kLastLogCategory = 0xC1;
inline constexpr int kLogCategoryCount = kLastLogCategory - kFirstLogCategory + 1;
// "Cannot open log file: %ls"
inline constexpr int kCannotOpenLogFileCode = static_cast<int>(0xC0B1789Bu);
// "Cannot write to log file."
inline constexpr int kCannotWriteLogFileCode = static_cast<int>(0xC0B1789Cu);

inline unsigned LogSeverity(unsigned code) {
  return code >> 30;
}
inline unsigned LogCategory(unsigned code) {
  return (code >> 16) & 0x1FFF;
}

// Minimum severities: a code is written when its severity is at least its
// category's level.
inline constexpr uint16_t kLogLevelNone = 4;
inline constexpr uint16_t kLogLevelMinimal = 3;
inline constexpr uint16_t kLogLevelMedium = 2;
inline constexpr uint16_t kLogLevelMaximal = 1;

// The level of a configuration name ("none", "minimal", "medium",
// "maximal", compared without regard to case; the empty text is maximal);
// false for any other name.
bool LogLevelFromName(const wchar_t* name, uint16_t& level);

class BCatLevels {
public:
  // Codes 0x00B17891 and 0xC0B17895 always; with levels, by the category's
  // level; otherwise (no levels, category outside the table) warnings and
  // errors only.
  bool CatActive(unsigned code) const;

  uint16_t* levels = nullptr;
};
extern BCatLevels G_CatLevels;

// Where the mirror and the fallback of the log go. The default writes to
// the platform's system log (facility local5, priority notice); tests put
// their own in.
class ISystemLogSink {
public:
  virtual ~ISystemLogSink() = default;
  virtual void Open(const char* identity) = 0;
  virtual void Write(const char* text) = 0;
};
// The code whose message is "%ls.": a plain text, always written.
inline constexpr int kPlainTextLogCode = 0x00B17891;
// "Invalid configuration value for "%ls"."
inline constexpr int kInvalidConfigurationValueCode = static_cast<int>(0xC0B17898u);
// The platform's system log itself, for writers of their own.
ISystemLogSink& PlatformSystemLog();

// Told every line the logger writes, whether or not its file is open:
// tests and tools read the log through it. Called on the reporting thread,
// one report at a time; it must not report itself.
class IBLogSystemListener {
public:
  virtual void OnLogReport(int code, const TVO::BaseString<wchar_t>& text) = 0;

protected:
  ~IBLogSystemListener() = default;
};

class IBLogSystem {
public:
  virtual int InitLog(const wchar_t* ver, const wchar_t* regpath, const wchar_t* source, const wchar_t* path,
                      bool client) = 0;
  virtual int LoadConfig(bool keep, BCatLevels& levels) = 0;
  virtual int Report(int code, int count, ...) = 0;
  virtual int ReportWindows(int code) = 0;
  virtual int EventLogReport(int code, ...) = 0;
  virtual int GetReport(int code, wchar_t** text, ...) = 0;
  virtual int IsValid() = 0;
  virtual int SetListener(IBLogSystemListener* listener, IBLogSystemListener** previous) = 0;
  virtual int Maximaize() = 0;
  virtual int Disable() = 0;
  virtual int SetDefaultEventLogReport(bool mirror) = 0;
  virtual ~IBLogSystem() = default;
};

// The engine's scoped lock: enters with the wait value and leaves only when
// it entered.
class CMutexProtection {
public:
  CMutexProtection(const CMutexLock& lock, uint32_t wait);
  virtual ~CMutexProtection();
  CMutexProtection(const CMutexProtection&) = delete;
  CMutexProtection& operator=(const CMutexProtection&) = delete;
  bool IsAcquired() const { return m_acquired; }

private:
  bool m_acquired;
  const CMutexLock* m_lock;
};

class CSimpleLogger : public IBLogSystem {
public:
  CSimpleLogger();
  ~CSimpleLogger() override;

  int InitLog(const wchar_t* ver, const wchar_t* regpath, const wchar_t* source, const wchar_t* path,
              bool client) override;
  int LoadConfig(bool keep, BCatLevels& levels) override;
  int Report(int code, int count, ...) override;
  int ReportWindows(int code) override;
  int EventLogReport(int code, ...) override;
  int GetReport(int code, wchar_t** text, ...) override;
  int IsValid() override;
  int SetListener(IBLogSystemListener* listener, IBLogSystemListener** previous) override;
  int Maximaize() override;
  int Disable() override;
  int SetDefaultEventLogReport(bool mirror) override;

  int TermLog();
  void CloseLogImpl();
  // Null puts the platform's system log back.
  void SetSystemLogSink(ISystemLogSink* sink);
  bool IsMirrored() const { return m_mirror; }

private:
  int ReportV(int code, va_list arguments);
  void Write(const char* text);
  void WriteBytes(const char* text, size_t length);
  void WriteShortTime();
  void WriteLongTime();
  void WriteEventLog(const char* text);

  std::string m_identity;
  BFile m_file;
  uint16_t m_levels[kLogCategoryCount];
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_mirror{false};
  // Serialises the system-log writes.
  CMutexLock m_lock;
  // Serialises each file line (time prefix and message), so that lines of
  // two threads never interleave.
  CMutexLock m_fileLock;
  std::unique_ptr<ISystemLogSink> m_defaultSink;
  std::atomic<ISystemLogSink*> m_sink;
  // Guards the listener and serialises the calls to it.
  std::mutex m_listenerLock;
  IBLogSystemListener* m_listener = nullptr;
  // Whether a listener is set, read without the lock by every report.
  std::atomic<bool> m_hasListener{false};
};

// The process-wide logger, built on first use.
IBLogSystem* GetLog();

// Start-up: enables the logger on path (once) and makes every code of every
// category pass until the configuration sets levels.
void InitLog(const wchar_t* ver, const wchar_t* regpath, const wchar_t* source, const wchar_t* path, bool client);
bool LogIsActive(int code);

// Keeps, while it lives, the text of every code reported on the thread that
// made it, formatted with its arguments, whether or not a log is open or the
// code's category is active. A command-line tool, which opens no log, shows
// with it the engine's own message for the failure code an operation
// returns; the catalogue's format alone would leave its placeholders bare.
// Collectors nest: an inner one hides the outer until it ends.
class CReportedMessages {
public:
  CReportedMessages();
  ~CReportedMessages();
  CReportedMessages(const CReportedMessages&) = delete;
  CReportedMessages& operator=(const CReportedMessages&) = delete;

  // The text of the last report of code while this collector lived, or
  // null.
  const TVO::BaseString<wchar_t>* Find(int code) const;
  // The message of code as UTF-8 for a user: the reported text, else the
  // catalogue's text when it takes no arguments, else "".
  std::string Text(int code) const;

  // The collector of the calling thread, or null; the report facade records
  // into it.
  static CReportedMessages* Current();
  void Record(int code, va_list arguments);

private:
  std::map<int, TVO::BaseString<wchar_t>> m_texts;
  CReportedMessages* m_previous;
};

// Report facade: writes the code when its category is active (narrow texts
// are widened from UTF-8) and returns the code in every case.
int ReportLog(int code);
int ReportLog(int code, int a);
int ReportLog(int code, const char* a);
int ReportLog(int code, const wchar_t* a);
int ReportLog(int code, int a, int b);
int ReportLog(int code, int a, const char* b);
int ReportLog(int code, const char* a, const char* b);
int ReportLog(int code, const wchar_t* a, const char* b);
int ReportLog(int code, const wchar_t* a, int b);
int ReportLog(int code, const wchar_t* a, const wchar_t* b);
int ReportLog(int code, const wchar_t* a, int b, int c);
int ReportLog(int code, const wchar_t* a, const wchar_t* b, int c);
int ReportLog(int code, const wchar_t* a, const wchar_t* b, const wchar_t* c);
int ReportLog(int code, const char* a, int b, int c);
int ReportLog(int code, int a, int b, int c, const wchar_t* d);
int ReportLog(int code, const wchar_t* a, const char* b, const wchar_t* c);
int ReportLog(int code, const wchar_t* a, const wchar_t* b, const char* c, int d);
