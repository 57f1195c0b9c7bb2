#pragma once

// The one-line notes the entry and the pipeline print on standard error
// about a result the caller should know was changed: a character box clamped
// to the image, codes shown as U+25A1. A test or fuzz target that makes such
// results by the thousand silences them; a shipped library never does. Each
// library links its own copy; a program linking the libraries' objects
// shares one.

namespace ocrnotes {

// "PREFIX: " and the formatted text as one line, unless silenced.
void Note(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For tests and fuzz targets: true silences every note until set false.
void SetQuiet(bool quiet);

}  // namespace ocrnotes
