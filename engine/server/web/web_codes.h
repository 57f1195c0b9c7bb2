#pragma once
// Result codes of the query-string replies, from the engine's message table.

#include "engine/foundation/log/log_system.h"

namespace WebCodes {
// "Invalid client request."
inline constexpr int kInvalidClientRequest = static_cast<int>(0xC0B60095u);
// "No XSL template found for "%ls"."
inline constexpr int kNoTemplateFound = static_cast<int>(0xC0B60096u);
// "No XSL templates defined."
inline constexpr int kNoTemplatesDefined = static_cast<int>(0xC0B60097u);
// "XSL Transform failure."
inline constexpr int kTransformFailure = static_cast<int>(0xC0B60098u);
// "Internal file request. uri=%ls type=%d index=%d."
inline constexpr int kInternalFileRequest = static_cast<int>(0x80B6009Cu);
// "The requested glossary internal file was not found."
inline constexpr int kInternalFileNotFound = static_cast<int>(0xC0BB006Cu);
// "Glossary page request: uri=%ls initial=0x%04X page=%d."
inline constexpr int kGlossaryPageRequest = static_cast<int>(0x80BB007Bu);
// "Glossary installation aborted by user."
inline constexpr int kInstallationAborted = static_cast<int>(0xC0BB0016u);
// "Talvero inside request validation failed (%ls, %ls)."
inline constexpr int kRequestValidationFailed = static_cast<int>(0xC0B600DAu);
// "No translation is necessary when the source and target languages are similar."
inline constexpr int kSameLanguages = static_cast<int>(0xC0B600ABu);
// "No ISO support provider for language translation from %d to %d."
inline constexpr int kNoTranslationProvider = static_cast<int>(0xC0B600EAu);
}  // namespace WebCodes
