#pragma once

// Diagnostics of the pen framework: to the standard error stream at levels
// 0 and 1 (initially 1); level 0 adds firmware paths and debug texts.

#include <atomic>
#include <cstdio>

namespace pen {

std::atomic<int>& LogLevel();

// printf-style; printed when the level is at most maxLevel.
void Log(int maxLevel, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace pen
