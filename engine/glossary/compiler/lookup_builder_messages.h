#pragma once
// The compiled-glossary writer's warnings (given through the glossary log)
// and the texts of the failures it throws.

#include <cstdint>

// Warnings the writer gives through the glossary log.
inline constexpr int32_t kCompilerWarningTermWithoutEntry = 9010;    // the term and its definition are lost
inline constexpr int32_t kCompilerWarningEmbeddedNameClash = 9011;   // two names equal in their first 15 bytes
inline constexpr int32_t kCompilerWarningMissingDefinition = 9012;   // an input's definition could not be found

namespace LookupBuilderMessages {
inline constexpr const wchar_t kInvalidOperationMode[] = L"Invalid glossary compiler operation mode: %d";
inline constexpr const wchar_t kLowMemoryUnavailable[] =
    L"The low-memory glossary compiler (operation mode 1) is not available in this build";
inline constexpr const wchar_t kPublicKeyTooLong[] =
    L"Public key of %u bytes is longer than the 37 bytes a compiled glossary can hold";
inline constexpr const wchar_t kNoTemporaryFile[] = L"Failed to create a temporary file for the glossary compiler";
inline constexpr const wchar_t kFailedOutput[] = L"Failed to create compiled glossary \"%ls\": %hs";
inline constexpr const wchar_t kFailedCommit[] = L"Failed to complete compiled glossary \"%ls\": %hs";
inline constexpr const wchar_t kWordRecordsTooLarge[] =
    L"The word records reach 4 GiB, more than a compiled glossary can address";
inline constexpr const wchar_t kPropertiesTooLarge[] =
    L"The glossary properties reach 4 GiB, more than a compiled glossary can address";
inline constexpr const wchar_t kDefinitionTooLarge[] =
    L"Definition %d is 4 GiB or longer, more than a compiled glossary can hold";
inline constexpr const wchar_t kDefinitionChanged[] = L"Definition %d changed between its layout and its writing";
inline constexpr const wchar_t kFileSizeMismatch[] = L"Embedded file \"%hs\" delivered %llu bytes instead of %lld";
inline constexpr const wchar_t kTermWithoutEntry[] = L"The term \"%ls\" yields no word entry; its definition is left out";
inline constexpr const wchar_t kEmbeddedNameClash[] =
    L"Embedded files \"%ls\" and \"%ls\" share their first 15 bytes and look alike in the glossary";
inline constexpr const char kFailedTemporaryRead[] = "Failed to read from temporary file";
}  // namespace LookupBuilderMessages
