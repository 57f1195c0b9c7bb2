#pragma once
// The front end's log: its failures go here (the system log of the
// original), one line each. Tests and the headless program put their own
// sink in place; by default lines go to standard error.

#include <functional>
#include <string>

namespace talvero {

using LogSink = std::function<void(const std::string& line)>;

void AppLog(const std::string& line);
// Puts sink in place (the standard-error one for an empty sink) and
// returns the one before.
LogSink SetAppLogSink(LogSink sink);

}  // namespace talvero
