#pragma once
// Result codes of the document translation (the log catalogue's).

namespace DocTransCodes {
// "Invalid client request."
inline constexpr int kInvalidClientRequest = static_cast<int>(0xC0B60095u);
// "No ISO support for language number %d."
inline constexpr int kNoISOSupport = static_cast<int>(0xC0B600A0u);
// "Web translation service unknown error. Provider %ls"
inline constexpr int kProviderUnknownError = static_cast<int>(0xC0B600A7u);
// "Document text translation feature is not supported."
inline constexpr int kNotSupported = static_cast<int>(0xC0B600A9u);
// "No more translations are allowed for this specific client."
inline constexpr int kNoMoreTranslations = static_cast<int>(0xC0B600AAu);
// "No translation is necessary when the source and target languages are similar."
inline constexpr int kSameLanguages = static_cast<int>(0xC0B600ABu);
// "Sending web translation provider text of length = %d from %d to %d using %ls."
inline constexpr int kSendingText = static_cast<int>(0xC0B600B7u);
// "The translation request is missing the click context."
inline constexpr int kMissingClickContext = static_cast<int>(0xC0B600B9u);
// "No ISO support provider for language translation from %d to %d."
inline constexpr int kNoProvider = static_cast<int>(0xC0B600EAu);
// "Failed to read URL translation injection script file : %ls."
inline constexpr int kInjectionFileUnreadable = static_cast<int>(0xC0B600F2u);
// "Talvero Glossary map initialized successfully."
inline constexpr int kLocalProviderMapDone = static_cast<int>(0x80BB0090u);
}  // namespace DocTransCodes
