#pragma once

// A trace of the cut and merge decisions, for calibration: with the
// environment variable TVO_ALPHAREC_TRACE set (to anything but "0") when the
// library makes its first decision, each decision is written to standard
// error as one line of tab-separated fields: the step, the codes involved
// (hexadecimal) and the costs it compared, then the outcome.

#include <cstdint>

bool DecisionTraceOn();
void TraceDecision(const char* format, ...) __attribute__((format(printf, 1, 2)));
