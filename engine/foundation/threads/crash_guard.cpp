#include "engine/foundation/threads/crash_guard.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <unistd.h>

namespace {

constexpr int kNarrowTraceChars = 10000;  // 9,999 characters and the NUL
constexpr int kWideTraceChars = 2000;     // terminator included
constexpr int kWideLineChars = 2020;

// Value carried by the jump that is in progress on this thread.
thread_local int t_jumpValue = 0;

[[noreturn]] void JumpToFrame(JumpBuffer* buffer, int value) {
  t_jumpValue = value;
  siglongjmp(*buffer, value);
}

void WriteAll(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) {
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

const char* DefaultMessagePrefix(int code) {
  return code == kSignalHandlerFailedCode ? "Failed to install exception handler for signal " : "";
}

int DefaultReportNarrow(int code, const char* text) {
  const char* prefix = DefaultMessagePrefix(code);
  WriteAll(prefix, strlen(prefix));
  WriteAll(text, strlen(text));
  WriteAll(".\n", 2);
  return code;
}

// The default sink writes UTF-8; only the trace path needs this, so a
// small encoder here keeps the library free of the conversion layer.
int DefaultReportWide(int code, const wchar_t* text) {
  char buffer[4 * kWideLineChars + 1];
  size_t n = 0;
  for (; *text != L'\0' && n + 4 < sizeof buffer; ++text) {
    auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      buffer[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
      buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  buffer[n] = '\0';
  return DefaultReportNarrow(code, buffer);
}

std::atomic<int (*)(int, const char*)> g_reportNarrow{DefaultReportNarrow};
std::atomic<int (*)(int, const wchar_t*)> g_reportWide{DefaultReportWide};

int vtraceW(const wchar_t* format, va_list args) {
  wchar_t text[kWideTraceChars];
  if (vswprintf(text, kWideTraceChars, format, args) < 0) {
    // Output that does not fit is cut to the buffer.
    text[kWideTraceChars - 1] = L'\0';
  }
  wchar_t line[kWideLineChars];
  if (swprintf(line, kWideLineChars, L"Exception Trace: %ls", text) < 0) {
    line[kWideLineChars - 1] = L'\0';
  }
  return g_reportWide.load()(kCrashTraceCode, line);
}

constexpr int kGuardedSignals[] = {SIGHUP, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGTERM, SIGSEGV};

// The descriptions of the guarded signals, as the C library gives them, for
// the signal handler, which must not call strsignal (it may allocate).
const char* GuardedSignalName(int signal) {
  switch (signal) {
    case SIGHUP: return "Hangup";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating point exception";
    case SIGTERM: return "Terminated";
    case SIGSEGV: return "Segmentation fault";
    default: return "unknown";
  }
}

// Appends text to a line being built in a fixed buffer, cut at its end.
void AppendText(char* line, size_t size, size_t& length, const char* text) {
  while (*text != '\0' && length + 1 < size) {
    line[length++] = *text++;
  }
  line[length] = '\0';
}

void AppendNumber(char* line, size_t size, size_t& length, long value) {
  char digits[24];
  size_t n = 0;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    digits[n++] = '-';
  }
  char text[24];
  for (size_t i = 0; i < n; ++i) {
    text[i] = digits[n - 1 - i];
  }
  text[n] = '\0';
  AppendText(line, size, length, text);
}

}  // namespace

AutoReleaseJumpBuf::AutoReleaseJumpBuf()
    : m_thread(CThreadGlobalData::Get()),
      m_previous(m_thread != nullptr ? m_thread->GetJumpBuffer() : nullptr),
      m_stage(-1) {}

AutoReleaseJumpBuf::~AutoReleaseJumpBuf() {
  if (m_thread != nullptr) {
    m_thread->SetJumpBuffer(m_previous);
  }
}

void AutoReleaseJumpBuf::MakeCurrent() {
  if (m_thread != nullptr) {
    m_thread->SetJumpBuffer(&m_jumpBuffer);
  }
}

void AutoReleaseJumpBuf::Reenter(const wchar_t* tagFormat, ...) {
  const int value = t_jumpValue;
  va_list args;
  va_start(args, tagFormat);
  vtraceW(tagFormat, args);
  va_end(args);
  const int stage = m_stage;
  if (stage > 0) {
    trace("(got to stage %d).", stage);
  }
  if (m_previous != nullptr) {
    JumpToFrame(m_previous, value);
  }
  trace("calling _exit(%d).", value);
  _exit(value);
}

void SetCurrentThreadJumpBuffer(JumpBuffer* buffer) {
  if (CThreadGlobalData* data = CThreadGlobalData::Get()) {
    data->SetJumpBuffer(buffer);
  }
}

JumpBuffer* GetCurrentThreadJumpBuffer() {
  CThreadGlobalData* data = CThreadGlobalData::Get();
  return data != nullptr ? data->GetJumpBuffer() : nullptr;
}

int trace(const char* format, ...) {
  char text[kNarrowTraceChars];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char line[kNarrowTraceChars + 32];
  snprintf(line, sizeof line, "Exception Trace: %s", text);
  return g_reportNarrow.load()(kCrashTraceCode, line);
}

int traceW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = vtraceW(format, args);
  va_end(args);
  return result;
}

void SetCrashTraceSink(const SCrashTraceSink& sink) {
  g_reportNarrow.store(sink.reportNarrow != nullptr ? sink.reportNarrow : DefaultReportNarrow);
  g_reportWide.store(sink.reportWide != nullptr ? sink.reportWide : DefaultReportWide);
}

const char* GetSignalName(int signal) {
  const char* name = strsignal(signal);
  return name != nullptr ? name : "unknown";
}

bool InstallHandlerToSignals(void (*handler)(int), bool report) {
  bool all = true;
  for (int sig : kGuardedSignals) {
    if (std::signal(sig, handler) == SIG_ERR) {
      all = false;
      if (report) {
        g_reportNarrow.load()(kSignalHandlerFailedCode, GetSignalName(sig));
      }
    }
  }
  return all;
}

// Runs inside the signal: it builds its line without printf, takes the
// signal's name from its own table and reads the thread's record without
// creating one (a thread without a record has no frame to jump to), so
// that a signal that lands inside malloc cannot deadlock here.
void catch_exception(int signal) {
  InstallHandlerToSignals(SIG_IGN, false);
  char line[160];
  size_t length = 0;
  AppendText(line, sizeof line, length, "Exception Trace: *** Caught a ");
  AppendText(line, sizeof line, length, GuardedSignalName(signal));
  AppendText(line, sizeof line, length, " signal. Thread ID: ");
  AppendNumber(line, sizeof line, length, static_cast<long>(gettid()));
  AppendText(line, sizeof line, length, ". ***");
  g_reportNarrow.load()(kCrashTraceCode, line);
  CThreadGlobalData* data = CThreadGlobalData::Peek();
  if (JumpBuffer* current = data != nullptr ? data->GetJumpBuffer() : nullptr) {
    JumpToFrame(current, signal);
  }
}

bool except_init() {
  return InstallHandlerToSignals(catch_exception, true);
}
