/*
 * Names the 32-bit codes a glossary search returns; each has its top bit set, so after the cast to
 * int it is negative and a caller can test for failure with result < 0.
 */
#pragma once
// The result codes of a glossary search, as logged and returned.

namespace GlossarySearchCodes {
inline constexpr int kCorrupt = static_cast<int>(0xC0BB001Fu);
inline constexpr int kOpenFailed = static_cast<int>(0xC0BB0025u);
inline constexpr int kFormatError = static_cast<int>(0xC0BB0026u);
inline constexpr int kMissingSection = static_cast<int>(0x80BB0029u);
inline constexpr int kConversionFailed = static_cast<int>(0x80BB0036u);
inline constexpr int kIncompatibleVersion = static_cast<int>(0xC0BB004Cu);
inline constexpr int kDefinitionParse = static_cast<int>(0xC0BB0066u);
inline constexpr int kNoTranslationIndex = static_cast<int>(0xC0BB0067u);
inline constexpr int kSizeMismatch = static_cast<int>(0xC0BB008Du);
}  // namespace GlossarySearchCodes
