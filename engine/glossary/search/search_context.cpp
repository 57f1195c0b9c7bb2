#include "engine/glossary/search/search_context.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"

TVO::BaseString<char> CDefaultFileCallback::AuthenticationPart(const TVO::BaseString<char>& uri) {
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
                                                int entry, TVO::BaseString<wchar_t>& uniqueName,
                                                TVO::BaseString<wchar_t>& targetPath,
                                                TVO::BaseString<wchar_t>& link) {
  (void)type;
  (void)entry;
  const TVO::BaseString<char> auth = AuthenticationPart(glossaryURI);
  if (auth.empty()) {
    return false;
  }
  TVO::BaseString<wchar_t> wideAuth;
  if (ConvertTextFormat(auth.data(), static_cast<uint32_t>(auth.size()), 65001, wideAuth) != 0) {
    return false;
  }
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
  targetPath = m_folder.empty() ? TVO::BaseString<wchar_t>() : TVO::BaseString<wchar_t>(m_folder + name);
  link = m_addressBase + name;
  return true;
}
