#pragma once
// Log codes the map of installed glossaries and its content map file share.

namespace ContentMapCodes {

// "Failed to locate lookup file %ls for uri %hs: removing %ls."
inline constexpr int kFileMissing = static_cast<int>(0xC0BB0083u);
// The list of installed glossaries between two rules.
inline constexpr int kDump = static_cast<int>(0x40BB0038u);

}  // namespace ContentMapCodes
