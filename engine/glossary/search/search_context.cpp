/*
 * Names the files extracted from a glossary and answers engine calls for a context that may have
 * no host. CDefaultFileCallback cuts the authentication part out of the glossary URI, joins it
 * with prefix and file name, and derives path and link from the checked result.
 * CSimpleTransContext passes naming to its callback and the other calls here to its host, with a
 * fixed answer where the pointer is null. It deletes neither object, so both must outlive it.
 */
#include "engine/glossary/search/search_context.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"

TVO::BaseString<char> CDefaultFileCallback::AuthenticationPart(const TVO::BaseString<char>& uri) {
  // For "test!de-en!auth" the marks are at 4 and 10, and the text from 11 on, "auth", is returned.
  // Further marks stay in the result, and a URI ending at its second mark gives an empty one.
  const size_t first = uri.find('!');
  if (first == TVO::BaseString<char>::npos) {
    return {};
  }
  const size_t second = uri.find('!', first + 1);
  if (second == TVO::BaseString<char>::npos) {
    return {};
  }
  return TVO::BaseString<char>(uri.substr(second + 1));
}

bool CDefaultFileCallback::CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName,
                                                const TVO::BaseString<wchar_t>& prefix,
                                                const TVO::BaseString<char>& glossaryURI, ExtractedFileType type,
                                                int index, TVO::BaseString<wchar_t>& uniqueName,
                                                TVO::BaseString<wchar_t>& targetPath,
                                                TVO::BaseString<wchar_t>& link) const {
  (void)type;
  (void)index;
  const TVO::BaseString<char> auth = AuthenticationPart(glossaryURI);
  if (auth.empty()) {
    return false;
  }
  TVO::BaseString<wchar_t> wideAuth;
  if (ConvertTextFormat(auth.data(), static_cast<uint32_t>(auth.size()), kUtf8CodePage, wideAuth) != 0) {
    return false;
  }
  // Prefix "p", authentication part "auth" and file "a.png" give "pauth_a.png".
  TVO::BaseString<wchar_t> name = prefix;
  name += wideAuth;
  name += L'_';
  name += fileName;
  // Both parts come from the glossary file: the name must stay one plain
  // file name inside the folder.
  if (!IsSafeFileName(fileName) || !IsSafeFileName(name)) {
    return false;
  }
  uniqueName = name;
  // Without a folder the path must stay empty; the bare name would be a path relative to the
  // working directory.
  targetPath = m_folder.empty() ? TVO::BaseString<wchar_t>() : TVO::BaseString<wchar_t>(m_folder + name);
  link = m_addressBase + name;
  return true;
}

void CDefaultFileCallback::ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& /*glossaryURI*/,
                                                           TVO::BaseString<wchar_t>& /*xml*/) const {}

namespace {
// What GetURLData answers when no host fetches anything.
constexpr int kNoURLData = 8;
}  // namespace

int CSimpleTransContext::CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                                              IBGlossaryInstallationController** out) {
  if (m_host != nullptr) {
    return m_host->CreateGlossaryInstallationController(path, flags, out);
  }
  // The return value is 0 here, so a caller has to look at the pointer to learn that there is no
  // controller.
  if (out != nullptr) {
    *out = nullptr;
  }
  return 0;
}

int CSimpleTransContext::CheckRequestStatus(int messageNumber) {
  return m_host != nullptr ? m_host->CheckRequestStatus(messageNumber) : 0;
}

double CSimpleTransContext::GetActivityFraction() const {
  return m_host != nullptr ? m_host->GetActivityFraction() : 0.0;
}

int CSimpleTransContext::GetURLData(const wchar_t* url, int a, int b, const wchar_t* text, const char* narrow,
                                    std::list<std::string>& headers, unsigned char** data) {
  // Without a host, headers and data are left untouched, so a caller must not read data after
  // kNoURLData.
  return m_host != nullptr ? m_host->GetURLData(url, a, b, text, narrow, headers, data) : kNoURLData;
}

void CSimpleTransContext::FreeData(unsigned char* data) {
  // A buffer goes back to the host that supplied it; without a host GetURLData hands none out, so
  // there is nothing to free.
  if (m_host != nullptr) {
    m_host->FreeData(data);
  }
}

IDocumentTranslationReference* CSimpleTransContext::GetDocumentReference() {
  return m_host != nullptr ? m_host->GetDocumentReference() : nullptr;
}

ITextLanguageDetection* CSimpleTransContext::GetLanguageDetection() {
  return m_host != nullptr ? m_host->GetLanguageDetection() : nullptr;
}

ITextTranslationContext* CSimpleTransContext::GetTextTransContext() {
  return m_host != nullptr ? m_host->GetTextTransContext() : nullptr;
}

bool CSimpleTransContext::CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName,
                                               const TVO::BaseString<wchar_t>& prefix,
                                               const TVO::BaseString<char>& glossaryURI, ExtractedFileType type,
                                               int index, TVO::BaseString<wchar_t>& uniqueName,
                                               TVO::BaseString<wchar_t>& targetPath,
                                               TVO::BaseString<wchar_t>& link) const {
  // No callback means false, with the three outputs unchanged.
  return m_callback != nullptr &&
         m_callback->CreateUniqueFileName(fileName, prefix, glossaryURI, type, index, uniqueName, targetPath, link);
}

void CSimpleTransContext::ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                                          TVO::BaseString<wchar_t>& xml) const {
  if (m_callback != nullptr) {
    m_callback->ManipulateGlossaryAttributesXML(glossaryURI, xml);
  }
}
