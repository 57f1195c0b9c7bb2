#pragma once

// Where the pen library's diagnostics go (the framework's messages and the
// capture pipeline's notes). By default each text is written
// to the standard error stream; a host (or a test) can take them instead.

// Receives one diagnostic text, line end included.
using CaptureReporter = void (*)(void* context, const char* text);

// Null restores the standard error stream.
void LineCapture_SetReporter(CaptureReporter reporter, void* context);

// Hands a text to the current reporter.
void LineCapture_Report(const char* text);
