/*
 * Passes each log line to one process-wide sink under a mutex; both are function-local statics, so
 * they exist from their first use.
 */
#include "app/core/app_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace talvero {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& Sink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void AppLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    // Runs under the lock, so a sink must not log or swap sinks itself.
    Sink()(line);
  } else {
    std::fprintf(stderr, "talvero: %s\n", line.c_str());
  }
}

LogSink SetAppLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  LogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace talvero
