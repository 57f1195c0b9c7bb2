#pragma once
// Crash guard: every engine operation of weight runs inside a frame that
// holds a non-local-jump context, the frame that was current before it and a
// stage number. When a caught fatal signal jumps back into the innermost
// frame, each open frame traces its tag (and its stage when above 0), then
// passes control outwards; the outermost one ends the process with the
// signal number as exit status. Without except_init() no handler is
// installed and the frames only chain and unchain.
//
// Use:
//   TVO_CRASH_GUARD(guard, L"SeLr::R msg=%08X", code);
//   ...
//   guard.SetStage(1);
//
// The tag is a wide printf format; its arguments are evaluated only when a
// signal lands in the frame, so they must stay unchanged after the guard.

#include "engine/foundation/threads/thread_global_data.h"

#include <csetjmp>
#include <cstdint>

// Result code under which trace lines are reported; its message is "%ls.".
inline constexpr int kCrashTraceCode = static_cast<int>(0xC0B17892u);
// Result code of a signal whose handler could not be installed; its message
// is "Failed to install exception handler for signal %ls.".
inline constexpr int kSignalHandlerFailedCode = static_cast<int>(0xC0B1789Du);

class AutoReleaseJumpBuf {
public:
  // The thread's record is looked up once per frame, by the constructor:
  // frames are opened and closed around every guarded call, many times a
  // second in a compilation. The calls stay out of line so the stores of the
  // current frame are never moved across the guarded code.
  AutoReleaseJumpBuf();
  ~AutoReleaseJumpBuf();
  AutoReleaseJumpBuf(const AutoReleaseJumpBuf&) = delete;
  AutoReleaseJumpBuf& operator=(const AutoReleaseJumpBuf&) = delete;

  int GetStage() const { return m_stage; }
  int SetStage(int stage) {
    m_stage = stage;
    return stage;
  }

  // For TVO_CRASH_GUARD: the jump point, making the frame current, and the
  // re-entry path (trace, then jump outwards or end the process).
  JumpBuffer& GetJumpBuffer() { return m_jumpBuffer; }
  void MakeCurrent();
  [[noreturn]] void Reenter(const wchar_t* tagFormat, ...);

private:
  JumpBuffer m_jumpBuffer;
  CThreadGlobalData* m_thread;
  JumpBuffer* m_previous;
  // Read after a non-local jump, so never cached in a register.
  volatile int32_t m_stage;
};

#define TVO_CRASH_GUARD(frame, ...)                   \
  AutoReleaseJumpBuf frame;                           \
  if (sigsetjmp(frame.GetJumpBuffer(), 0) != 0)       \
    frame.Reenter(__VA_ARGS__);                       \
  frame.MakeCurrent()

void SetCurrentThreadJumpBuffer(JumpBuffer* buffer);
JumpBuffer* GetCurrentThreadJumpBuffer();

// Trace lines: "Exception Trace: " and the formatted text, reported under
// kCrashTraceCode. Both return what the report sink returns.
int trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
int traceW(const wchar_t* format, ...);

// Where trace lines and handler failures go. The log plugs its report
// functions in here; until then (or after resetting with nullptrs) the lines
// are written to standard error with the catalogue texts of the two codes.
struct SCrashTraceSink {
  int (*reportNarrow)(int code, const char* text);
  int (*reportWide)(int code, const wchar_t* text);
};
void SetCrashTraceSink(const SCrashTraceSink& sink);

// The platform's description of a signal; "unknown" when it has none.
const char* GetSignalName(int signal);
// Installs handler for SIGHUP, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGTERM and
// SIGSEGV in this order; true only when all seven succeeded.
bool InstallHandlerToSignals(void (*handler)(int), bool report);
void catch_exception(int signal);
bool except_init();
