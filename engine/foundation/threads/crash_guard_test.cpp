/*
 * Checks the chain of crash-guard frames, the trace output and the signal handling. The in-process
 * tests read the thread's current jump buffer before, inside and after guarded scopes. The fixture
 * routes traces into two shared vectors, so its tests can compare whole lines and codes. The death
 * tests install the handlers with except_init in a child process, cause a signal there, and judge
 * the exit code and what was printed to standard error.
 */
#include "engine/foundation/threads/crash_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::wstring> g_lines;
std::vector<int> g_codes;

// Widens each char by itself, so narrow and wide traces can share one vector. That keeps ASCII
// text intact but would not decode a multibyte sequence.
int CaptureNarrow(int code, const char* text) {
  g_codes.push_back(code);
  g_lines.emplace_back(text, text + std::char_traits<char>::length(text));
  return code;
}

int CaptureWide(int code, const wchar_t* text) {
  g_codes.push_back(code);
  g_lines.emplace_back(text);
  return code;
}

class CrashGuardSink : public ::testing::Test {
protected:
  // The vectors are globals that outlive a test, so they are emptied before the capture functions
  // go in.
  void SetUp() override {
    g_lines.clear();
    g_codes.clear();
    SetCrashTraceSink({CaptureNarrow, CaptureWide});
  }
  void TearDown() override { SetCrashTraceSink({nullptr, nullptr}); }
};

// Stores one pointer per level, so seen needs room for depth + 1 entries: Guarded(1, seen) fills
// seen[0] from the outer call and seen[1] from the inner one.
void Guarded(int depth, JumpBuffer** seen) {
  TVO_CRASH_GUARD(guard, L"Guarded depth=%d", depth);
  *seen = GetCurrentThreadJumpBuffer();
  if (depth > 0) {
    Guarded(depth - 1, seen + 1);
  }
}

void GuardedThrow() {
  TVO_CRASH_GUARD(guard, L"GuardedThrow");
  throw std::runtime_error("leaving");
}

TEST(CrashGuard, NestedFramesBecomeCurrentAndRestoreThePreviousOne) {
  // A new thread starts without a frame of its own, whatever the test runner's thread has current.
  std::thread([] {
    EXPECT_EQ(GetCurrentThreadJumpBuffer(), nullptr);
    JumpBuffer* seen[2] = {};
    Guarded(1, seen);
    // Both frames have ended by now, so the pointers may be compared but not dereferenced.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_NE(seen[1], nullptr);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(GetCurrentThreadJumpBuffer(), nullptr);
  }).join();
}

TEST(CrashGuard, AnExceptionLeavingAFrameRestoresTheEnclosingFrame) {
  TVO_CRASH_GUARD(outer, L"outer");
  JumpBuffer* const mine = GetCurrentThreadJumpBuffer();
  EXPECT_THROW(GuardedThrow(), std::runtime_error);
  EXPECT_EQ(GetCurrentThreadJumpBuffer(), mine);
}

TEST(CrashGuard, FrameStartsAtStageMinusOne) {
  AutoReleaseJumpBuf frame;
  EXPECT_EQ(frame.GetStage(), -1);
  EXPECT_EQ(frame.SetStage(4), 4);
  EXPECT_EQ(frame.GetStage(), 4);
}

TEST_F(CrashGuardSink, TraceLinesCarryThePrefixAndTheTraceCode) {
  EXPECT_EQ(trace("(got to stage %d).", 3), kCrashTraceCode);
  EXPECT_EQ(traceW(L"SeLr::R msg=%08X", 0xC0B60042u), kCrashTraceCode);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], L"Exception Trace: (got to stage 3).");
  EXPECT_EQ(g_lines[1], L"Exception Trace: SeLr::R msg=C0B60042");
  EXPECT_EQ(g_codes, (std::vector<int>{kCrashTraceCode, kCrashTraceCode}));
}

TEST_F(CrashGuardSink, WideTraceIsCutToItsBuffer) {
  std::wstring longText(5000, L'x');
  traceW(L"%ls", longText.c_str());
  ASSERT_EQ(g_lines.size(), 1u);
  // Of the 5000 characters 1999 remain, and the prefix comes on top: the limit applies to the
  // formatted text alone.
  EXPECT_EQ(g_lines[0], L"Exception Trace: " + std::wstring(1999, L'x'));
}

TEST(CrashGuard, SignalNamesAreNeverNull) {
  EXPECT_STREQ(GetSignalName(SIGSEGV), strsignal(SIGSEGV));
  // 12345 is no signal number; the test asks only for some text, not for a particular wording.
  ASSERT_NE(GetSignalName(12345), nullptr);
}

namespace {

// An address that no mapping covers, read at run time so that the compiler
// sees no constant out-of-bounds access.
volatile uintptr_t g_wildAddress = 16;

// Three nested operations; the innermost faults. The middle one got to
// stage 3, the outer one only to stage 0, which is not traced.
void Innermost(int value) {
  TVO_CRASH_GUARD(guard, L"inner x=%d", value);
  auto* wild = reinterpret_cast<volatile int*>(g_wildAddress);
  *wild = value;
}

void Middle() {
  TVO_CRASH_GUARD(guard, L"middle");
  // Has to come before the call: Innermost faults and does not come back, so the trace shows the
  // stage reached by then.
  guard.SetStage(3);
  Innermost(7);
}

void Outer() {
  TVO_CRASH_GUARD(guard, L"outer");
  guard.SetStage(0);
  Middle();
}

}  // namespace

TEST(CrashGuardDeathTest, FaultInNestedFramesTracesEveryFrameAndExitsWithTheSignal) {
  // In this style the child runs the test binary afresh up to this statement, instead of carrying
  // on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The lines run from the innermost frame outwards. Only middle has a stage line: inner never set
  // a stage and outer stands at 0. The exit code is the signal's number, 11 for SIGSEGV, so the
  // child must end through an exit and not be killed by the signal.
  EXPECT_EXIT(
      {
        except_init();
        Outer();
      },
      ::testing::ExitedWithCode(SIGSEGV),
      "Exception Trace: \\*\\*\\* Caught a Segmentation fault signal\\. Thread ID: [0-9]+\\. \\*\\*\\*\\.\n"
      "Exception Trace: inner x=7\\.\n"
      "Exception Trace: middle\\.\n"
      "Exception Trace: \\(got to stage 3\\)\\.\\.\n"
      "Exception Trace: outer\\.\n"
      "Exception Trace: calling _exit\\(11\\)\\.\\.\n$");
}

TEST(CrashGuardDeathTest, SignalOutsideAnyFrameIsIgnoredAfterTheTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Code 3 comes from the last statement, which is reached only if both raises return.
  EXPECT_EXIT(
      {
        except_init();
        raise(SIGTERM);
        // The handler found no frame; every guarded signal is ignored now.
        raise(SIGTERM);
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "Caught a Terminated signal");
}

TEST(CrashGuardDeathTest, SignalInAThreadWithoutARecordCreatesNone) {
  // The handler must not allocate: a thread that never had a record still
  // has none after the signal, and the signal is traced all the same.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        except_init();
        std::thread([] {
          // Peek is used because Get would create the very record whose absence is tested. Code 5
          // means there was none before and after the signal, 6 that one was found; _exit ends the
          // whole child, so the join does not return.
          const bool hadNone = CThreadGlobalData::Peek() == nullptr;
          raise(SIGTERM);
          _exit(hadNone && CThreadGlobalData::Peek() == nullptr ? 5 : 6);
        }).join();
      },
      ::testing::ExitedWithCode(5),
      "Exception Trace: \\*\\*\\* Caught a Terminated signal\\. Thread ID: [0-9]+\\. \\*\\*\\*\\.\n");
}

}  // namespace
