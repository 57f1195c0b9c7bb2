#include "pen/linecapture/capture_report.h"

#include <cstdio>
#include <mutex>

namespace {

struct SReporter {
  CaptureReporter reporter;
  void* context;
};

void ToStandardError(void*, const char* text) { std::fputs(text, stderr); }

// Set and read from different threads (the client's and the receiver's):
// the pair is swapped under the lock.
std::mutex gLock;
SReporter gReporter{ToStandardError, nullptr};

}  // namespace

void LineCapture_SetReporter(CaptureReporter reporter, void* context) {
  std::lock_guard<std::mutex> hold(gLock);
  gReporter = reporter ? SReporter{reporter, context} : SReporter{ToStandardError, nullptr};
}

void LineCapture_Report(const char* text) {
  SReporter current;
  {
    std::lock_guard<std::mutex> hold(gLock);
    current = gReporter;
  }
  current.reporter(current.context, text);
}
