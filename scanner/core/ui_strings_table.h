#pragma once

// The nine interface string tables, generated from ui_strings.txt: table
// language - 1, entry id - 1, UTF-8 text.

namespace Lumenta {

constexpr int kUILanguageCount = 9;
constexpr int kUIStringCount = 79;

extern const char* const kUIStringTables[kUILanguageCount][kUIStringCount];

}  // namespace Lumenta
