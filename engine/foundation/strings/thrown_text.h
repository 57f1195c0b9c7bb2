#pragma once

// The engine's readers and writers give up by throwing their failure text on
// the heap: `throw new BString(…)` for UTF-8 text, `throw new BWString(…)` for
// wide text (some throw the bare `TVO::BaseString<char>` or `<wchar_t>`,
// taken alike). TakeThrownText is the one place that catches such a pointer,
// owns it and frees it. Call it first thing inside a `catch (...)` block:
//
//   } catch (...) {
//     const TVO::BaseString<wchar_t> text = TakeThrownText();
//
// Any other exception leaves the call as it was thrown, so the block behaves
// as if it had caught only the two text pointers.

#include "engine/foundation/strings/base_string.h"

#include <string>

// Throws the text formatted (printf rules for wide text) as a heap BWString*:
// the throwing side of the convention above.
[[noreturn]] void ThrowFormattedText(const wchar_t* format, ...);

// The text of the exception being handled, UTF-8 text widened; the pointer
// thrown is freed.
TVO::BaseString<wchar_t> TakeThrownText();
// The same, as UTF-8 text.
std::string TakeThrownUtf8();
