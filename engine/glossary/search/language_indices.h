#pragma once
// Entries of the engine's language index (TargetLanguage) that the search
// treats apart.

namespace SearchLanguages {
inline constexpr int kHebrewLanguage = 14;
}  // namespace SearchLanguages
