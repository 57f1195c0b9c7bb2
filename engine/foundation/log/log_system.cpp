/*
 * Writes formatted log messages to a file, to the system log or to a listener, and keeps texts per
 * thread for code that wants them back. InitLog starts the one logger, binds G_CatLevels to its
 * level array and routes crash traces and file failures into it. The ReportLog overloads record
 * the message if the thread has a CReportedMessages, ask CatActive, and then call Report. File
 * output is serialized by m_fileLock, system log output by m_lock and the listener by
 * m_listenerLock.
 */
#include "engine/foundation/log/log_system.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/timers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwctype>

#include <syslog.h>

BCatLevels G_CatLevels;

namespace {

// These two codes pass CatActive whatever their category's level is.
constexpr unsigned kAlwaysWritten1 = 0x00B17891u;
constexpr unsigned kAlwaysWritten2 = 0xC0B17895u;

class CPlatformSystemLog : public ISystemLogSink {
public:
  // openlog may keep the pointer instead of copying the text, so identity has to stay alive and
  // unchanged while the system log is in use.
  void Open(const char* identity) override { openlog(identity, LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL5); }
  // The fixed "%s" keeps percent signs in a message from being read as directives.
  void Write(const char* text) override { syslog(LOG_NOTICE, "%s", text); }
};

std::string ToUtf8(const TVO::BaseString<wchar_t>& text) {
  return UtfString(text);
}

// Appends the UTF-8 form of text; most log texts are ASCII, which is copied
// as it stands.
void AppendUtf8(std::string& line, const TVO::BaseString<wchar_t>& text) {
  // One character beyond ASCII sends the whole text through the converter. Nothing has been
  // appended by then, so no part comes out twice.
  for (const wchar_t c : text) {
    if (static_cast<uint32_t>(c) >= 0x80) {
      line += ToUtf8(text);
      return;
    }
  }
  for (const wchar_t c : text) {
    line.push_back(static_cast<char>(c));
  }
}

BWString Widen(const char* text) {
  // A null text is replaced here, so BWString isn't built from a null pointer.
  return BWString(text != nullptr ? text : "", kDefaultCodePage);
}

// Appends "HH:MM:SS " of the local time; each thread keeps the text of the
// second it last wrote, so that a busy log does not convert the time of
// every line.
void AppendShortTime(std::string& line) {
  // Being thread_local, the cached second and its text need no lock. The -1 makes a thread's first
  // call convert the time.
  thread_local time_t lastSecond = -1;
  thread_local char text[32] = "";
  const time_t now = time(nullptr);
  if (now != lastSecond) {
    struct tm parts {};
    SafeLocalTime(&now, &parts);
    snprintf(text, sizeof text, "%02d:%02d:%02d ", parts.tm_hour, parts.tm_min, parts.tm_sec);
    lastSecond = now;
  }
  line += text;
}

}  // namespace

ISystemLogSink& PlatformSystemLog() {
  static CPlatformSystemLog sink;
  return sink;
}

// level is left as it was when no name matches, so the caller must look at the return value.
bool LogLevelFromName(const wchar_t* name, uint16_t& level) {
  static const struct {
    const wchar_t* name;
    uint16_t level;
  } _llStrings[] = {{L"none", kLogLevelNone},
                    {L"minimal", kLogLevelMinimal},
                    {L"medium", kLogLevelMedium},
                    {L"maximal", kLogLevelMaximal},
                    {L"", kLogLevelMaximal}};
  const TVO::BaseString<wchar_t> text(name);
  for (const auto& entry : _llStrings) {
    if (text.Compare(entry.name, true) == 0) {
      level = entry.level;
      return true;
    }
  }
  return false;
}

// The always-written codes come first, then the level of a known category. Without a level table,
// or outside the category range, the top bit decides: 0x80BB007B is negative as an int and is
// written, 0x40BB0058 is not.
bool BCatLevels::CatActive(unsigned code) const {
  if (code == kAlwaysWritten1 || code == kAlwaysWritten2) {
    return true;
  }
  const unsigned category = LogCategory(code);
  if (levels != nullptr && category >= kFirstLogCategory && category <= kLastLogCategory) {
    return LogSeverity(code) >= levels[category - kFirstLogCategory];
  }
  return static_cast<int>(code) < 0;
}

CMutexProtection::CMutexProtection(const CMutexLock& lock, uint32_t wait)
    : m_acquired(lock.Enter(wait)), m_lock(&lock) {}

// Leaves only a lock that was really entered; after a wait that ran out, the lock belongs to
// someone else.
CMutexProtection::~CMutexProtection() {
  if (m_acquired) {
    m_lock->Leave();
  }
}

// m_sink is initialized from m_defaultSink, so m_defaultSink must be declared before it in the
// class.
CSimpleLogger::CSimpleLogger() : m_defaultSink(std::make_unique<CPlatformSystemLog>()), m_sink(m_defaultSink.get()) {
  for (auto& level : m_levels) {
    level = kLogLevelMaximal;
  }
}

CSimpleLogger::~CSimpleLogger() = default;

// The logger doesn't own the sink: the caller keeps it alive until another is set. Null brings
// back the built-in one.
void CSimpleLogger::SetSystemLogSink(ISystemLogSink* sink) {
  m_sink.store(sink != nullptr ? sink : m_defaultSink.get());
}

int CSimpleLogger::InitLog(const wchar_t*, const wchar_t*, const wchar_t* source, const wchar_t* path, bool) {
  TVO_CRASH_GUARD(guard, L"LSI:IL");
  const bool hasPath = path != nullptr && *path != L'\0';
  bool existed = false;
  if (hasPath) {
    // Asked before the file is opened, since opening in "ab" mode creates it and the answer would
    // then always be yes.
    existed = BFile::Access(path, 0);
    BFile::CreateDirectoryPathForFile(path, nullptr);
  }
  m_enabled = true;
  if (source != nullptr) {
    // Kept in a member because Open gets a pointer into it.
    m_identity = ToUtf8(source);
  }
  m_sink.load()->Open(m_identity.c_str());
  guard.SetStage(1);
  bool opened = false;
  {
    // The inner block releases m_fileLock before the failure is reported, because ReportV takes
    // the same lock.
    CMutexProtection protection(m_fileLock, kInfiniteWait);
    opened = hasPath && m_file.Open(path, L"ab");
  }
  if (!opened) {
    // Without a file the system log is the only place left, so mirroring is switched on before the
    // failure is reported.
    m_mirror = true;
    Report(kCannotOpenLogFileCode, 1, path != nullptr ? path : L"");
  }
  CMutexProtection protection(m_fileLock, kInfiniteWait);
  // Only a new file gets the mark; in an existing one it would land in the middle of the text.
  if (!existed) {
    // The mark is three bytes without a terminator.
    WriteBytes(reinterpret_cast<const char*>(szUtfByteSequence), sizeof szUtfByteSequence);
    m_file.Flush();
  }
  guard.SetStage(2);
  Write("Starting log: ");
  WriteLongTime();
  m_file.Flush();
  // A file that couldn't be opened still counts as success: the logger is enabled and reports
  // through the system log.
  return 0;
}

int CSimpleLogger::LoadConfig(bool keep, BCatLevels& levels) {
  // Hands out a pointer to this logger's array and not a copy, so later level changes here affect
  // CatActive at once. The logger must outlive the user of levels.
  levels.levels = m_levels;
  if (keep) {
    return 0;
  }
  for (auto& level : m_levels) {
    level = 0;
  }
  return kGeneralFailureCode;
}

int CSimpleLogger::Report(int code, int count, ...) {
  // The count is not read: the message's own format says what follows.
  (void)count;
  va_list arguments;
  va_start(arguments, count);
  const int result = ReportV(code, arguments);
  va_end(arguments);
  return result;
}

int CSimpleLogger::ReportV(int code, va_list arguments) {
  TVO_CRASH_GUARD(guard, L"SeLr::R msg=%08X", code);
  // Pairs with the release store in SetListener. With the log off and no listener, the message
  // isn't even formatted.
  const bool listened = m_hasListener.load(std::memory_order_acquire);
  if (!m_enabled && !listened) {
    return 0;
  }
  TVO::BaseString<wchar_t> message;
  GetMessageString(code, arguments, message);
  if (listened) {
    std::lock_guard<std::mutex> hold(m_listenerLock);
    // Tested again under the lock, as the listener may have been removed since the flag was read.
    // The call is made with m_listenerLock held, so a listener must not set listeners or report
    // messages from inside it.
    if (m_listener != nullptr) m_listener->OnLogReport(code, message);
  }
  if (!m_enabled) {
    return 0;
  }
  // The whole line is made before the file is locked and goes out in one
  // write, so threads wait on each other only for that write.
  std::string line;
  AppendShortTime(line);
  const size_t textStart = line.size();
  AppendUtf8(line, message);
  // The text ends at its first NUL, as it always has.
  line.resize(strlen(line.c_str()));
  const size_t textEnd = line.size();
  line += '\n';
  CMutexProtection protection(m_fileLock, kInfiniteWait);
  if (m_mirror) {
    // The system log gets the text alone, without the time in front and the newline behind.
    WriteEventLog(line.substr(textStart, textEnd - textStart).c_str());
  }
  WriteBytes(line.data(), line.size());
  m_file.Flush();
  return 0;
}

int CSimpleLogger::ReportWindows(int) {
  return 0;
}

// Goes straight to the system log, past the m_enabled test and the file. That is why WriteBytes
// can use it to report a failed write without ending up in WriteBytes again.
int CSimpleLogger::EventLogReport(int code, ...) {
  va_list arguments;
  va_start(arguments, code);
  TVO::BaseString<wchar_t> message;
  GetMessageString(code, arguments, message);
  va_end(arguments);
  // UTF-8, as everything else this platform's system log receives.
  WriteEventLog(ToUtf8(message).c_str());
  return 0;
}

int CSimpleLogger::GetReport(int code, wchar_t** text, ...) {
  TVO_CRASH_GUARD(guard, L"SeLr::GR msg=%08X", code);
  va_list arguments;
  va_start(arguments, text);
  TVO::BaseString<wchar_t> message;
  GetMessageString(code, arguments, message);
  va_end(arguments);
  // The caller owns the returned string and must release it with SysFreeString.
  if (text != nullptr) {
    *text = SysAllocStringLen(message.c_str(), static_cast<uint32_t>(message.size()));
  }
  return 0;
}

// A result code and not a truth value: 0 means the log is on, and InitLog tests for >= 0.
int CSimpleLogger::IsValid() {
  return m_enabled ? 0 : kGeneralFailureCode;
}

// ReportV calls the listener under this lock, so once this returns no call to the previous
// listener is still running and its owner may destroy it.
int CSimpleLogger::SetListener(IBLogSystemListener* listener, IBLogSystemListener** previous) {
  std::lock_guard<std::mutex> hold(m_listenerLock);
  if (previous != nullptr) *previous = m_listener;
  m_listener = listener;
  m_hasListener.store(listener != nullptr, std::memory_order_release);
  return 0;
}

int CSimpleLogger::Maximaize() {
  for (auto& level : m_levels) {
    level = 0;
  }
  return 0;
}

// Stops the file and the mirrored output; a listener still gets its messages, as ReportV serves it
// before testing m_enabled.
int CSimpleLogger::Disable() {
  m_enabled = false;
  return 0;
}

int CSimpleLogger::SetDefaultEventLogReport(bool mirror) {
  m_mirror = mirror;
  return 0;
}

// Must come before CloseLogImpl, since it fails once the file is closed. It writes the end line
// but leaves the file open.
int CSimpleLogger::TermLog() {
  CMutexProtection protection(m_fileLock, kInfiniteWait);
  if (!m_file.IsValid()) {
    return kGeneralFailureCode;
  }
  Write("Ending log: ");
  WriteLongTime();
  Write("\n");
  m_file.Flush();
  return 0;
}

void CSimpleLogger::CloseLogImpl() {
  CMutexProtection protection(m_fileLock, kInfiniteWait);
  m_file.Close();
}

void CSimpleLogger::Write(const char* text) {
  WriteBytes(text, strlen(text));
}

// Takes no lock itself: InitLog, ReportV and TermLog already hold m_fileLock when they get here.
// Without an open file it does nothing.
void CSimpleLogger::WriteBytes(const char* text, size_t length) {
  if (!m_file.IsValid()) {
    return;
  }
  if (static_cast<size_t>(m_file.Write(text, 1, length)) < length) {
    // After a short write later reports also go to the system log, so they aren't lost with a full
    // disk.
    m_mirror = true;
    EventLogReport(kCannotWriteLogFileCode);
  }
}

void CSimpleLogger::WriteShortTime() {
  std::string text;
  AppendShortTime(text);
  Write(text.c_str());
}

void CSimpleLogger::WriteLongTime() {
  const time_t now = time(nullptr);
  struct tm parts {};
  char text[64] = "";
  if (SafeLocalTime(&now, &parts)) {
    SafeTimeString(&parts, text, sizeof text);
  }
  Write(text);
}

void CSimpleLogger::WriteEventLog(const char* text) {
  TVO_CRASH_GUARD(guard, L"SeLr::WEL()");
  // ReportV and WriteBytes come here with m_fileLock held. Code that runs under m_lock must
  // therefore not take m_fileLock, or two threads could block each other.
  CMutexProtection protection(m_lock, kInfiniteWait);
  m_sink.load()->Write(text);
}

IBLogSystem* GetLog() {
  static CSimpleLogger logger;
  return &logger;
}

namespace {

// ReportLog is overloaded; these plain functions give the callbacks one fixed signature each.
int TraceNarrow(int code, const char* text) {
  return ReportLog(code, text);
}
int TraceWide(int code, const wchar_t* text) {
  return ReportLog(code, text);
}
int FileFailure(int code, const wchar_t* type, const wchar_t* id) {
  return ReportLog(code, type, id);
}

}  // namespace

void InitLog(const wchar_t* ver, const wchar_t* regpath, const wchar_t* source, const wchar_t* path, bool client) {
  TVO_CRASH_GUARD(guard, L"LOG_I");
  IBLogSystem* log = GetLog();
  // A log that is already running is left alone, so a repeated call changes nothing.
  if (log->IsValid() >= 0) {
    return;
  }
  if (log->InitLog(ver, regpath, source, path, client) < 0) {
    trace("Cannot Initialize Log System");
    return;
  }
  log->LoadConfig(false, G_CatLevels);
  // Crash traces go into the log from now on.
  SetCrashTraceSink({TraceNarrow, TraceWide});
  SetFileFailureReporter(FileFailure);
}

bool LogIsActive(int code) {
  TVO_CRASH_GUARD(guard, L"LOG_IA");
  return G_CatLevels.CatActive(static_cast<unsigned>(code));
}

namespace {

// The innermost CReportedMessages of the thread, or null when nobody collects.
thread_local CReportedMessages* t_reportedMessages = nullptr;

// Makes a va_list of its own for Record; the call to Report gets the arguments separately.
void RecordReport(CReportedMessages* messages, int code, ...) {
  va_list arguments;
  va_start(arguments, code);
  messages->Record(code, arguments);
  va_end(arguments);
}

}  // namespace

// Collectors nest: the new one remembers the outer one and takes its place, so only the innermost
// records.
CReportedMessages::CReportedMessages() : m_previous(t_reportedMessages) { t_reportedMessages = this; }

// Puts the outer collector back, which is right only if collectors are destroyed on their own
// thread in reverse order of creation, as local objects are.
CReportedMessages::~CReportedMessages() { t_reportedMessages = m_previous; }

CReportedMessages* CReportedMessages::Current() { return t_reportedMessages; }

void CReportedMessages::Record(int code, va_list arguments) {
  TVO::BaseString<wchar_t> text;
  GetMessageString(code, arguments, text);
  // A code that is reported again replaces its earlier text.
  m_texts[code] = text;
}

// The result points at the stored entry and not at a copy, so it must not outlive this object.
const TVO::BaseString<wchar_t>* CReportedMessages::Find(int code) const {
  const auto found = m_texts.find(code);
  return found == m_texts.end() ? nullptr : &found->second;
}

std::string CReportedMessages::Text(int code) const {
  if (const TVO::BaseString<wchar_t>* text = Find(code)) {
    return ToUtf8(*text);
  }
  const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code));
  // The catalogue text can stand in for an unrecorded message only if it takes no arguments;
  // otherwise raw directives would show.
  if (message == nullptr || message->argumentCount != 0) {
    return "";
  }
  return ToUtf8(TVO::BaseString<wchar_t>(message->text));
}

// Shared body of the overloads, which must name their first parameter code. Recording comes before
// the level test, so a collector also sees messages whose category is off. The arguments are
// expanded twice, so they must bear being evaluated twice; a Widen temporary lives until its call
// ends. Returning the code lets a caller report and return in one statement.
#define TVO_REPORT(tag, count, ...)                                                \
  TVO_CRASH_GUARD(guard, tag);                                                     \
  if (CReportedMessages* reported = CReportedMessages::Current()) {                \
    RecordReport(reported, code __VA_OPT__(, ) __VA_ARGS__);                       \
  }                                                                                \
  if (G_CatLevels.CatActive(static_cast<unsigned>(code))) {                        \
    GetLog()->Report(code, count __VA_OPT__(, ) __VA_ARGS__);                      \
  }                                                                                \
  return code

int ReportLog(int code) {
  TVO_REPORT(L"LOG_", 0);
}
int ReportLog(int code, int a) {
  TVO_REPORT(L"LOG_I", 1, a);
}
// The narrow text is widened first, so the code's message has to read it with "%ls", although the
// caller passed char.
int ReportLog(int code, const char* a) {
  TVO_REPORT(L"LOG_s", 1, Widen(a).c_str());
}
int ReportLog(int code, const wchar_t* a) {
  TVO_REPORT(L"LOG_S", 1, a);
}
int ReportLog(int code, int a, int b) {
  TVO_REPORT(L"LOG_II", 2, a, b);
}
int ReportLog(int code, int a, const char* b) {
  TVO_REPORT(L"LOG_Is", 2, a, Widen(b).c_str());
}
int ReportLog(int code, const char* a, const char* b) {
  TVO_REPORT(L"LOG_s", 2, Widen(a).c_str(), Widen(b).c_str());
}
int ReportLog(int code, const wchar_t* a, const char* b) {
  TVO_REPORT(L"LOG_Ss", 2, a, Widen(b).c_str());
}
int ReportLog(int code, const wchar_t* a, int b) {
  TVO_REPORT(L"LOG_SI", 2, a, b);
}
int ReportLog(int code, const wchar_t* a, const wchar_t* b) {
  TVO_REPORT(L"LOG_SS", 2, a, b);
}
int ReportLog(int code, const wchar_t* a, int b, int c) {
  TVO_REPORT(L"LOG_SIH", 3, a, b, c);
}
int ReportLog(int code, const wchar_t* a, const wchar_t* b, int c) {
  TVO_REPORT(L"LOG_SSH", 3, a, b, c);
}
int ReportLog(int code, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  TVO_REPORT(L"LOG_SSS", 3, a, b, c);
}
int ReportLog(int code, const char* a, int b, int c) {
  TVO_REPORT(L"LOG_sII", 3, Widen(a).c_str(), b, c);
}
// The compiler doesn't match arguments to the message: it must read three integers and then a wide
// text, in this order.
int ReportLog(int code, int a, int b, int c, const wchar_t* d) {
  TVO_REPORT(L"LOG_IIIS", 4, a, b, c, d);
}
int ReportLog(int code, const wchar_t* a, const char* b, const wchar_t* c) {
  TVO_REPORT(L"LOG_SsS", 3, a, Widen(b).c_str(), c);
}
// Only c is converted; a and b go through as they are, and a null one is printed as "(null)".
int ReportLog(int code, const wchar_t* a, const wchar_t* b, const char* c, int d) {
  TVO_REPORT(L"LOG_SSsI", 4, a, b, Widen(c).c_str(), d);
}
