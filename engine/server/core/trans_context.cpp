/*
 * Works out the name, path and link under which a glossary's files reach the client. One callback
 * picks a dispatch folder by the kind of file and leaves the naming to CDefaultFileCallback; the
 * other writes nothing and builds a link that asks the server for the file. When that second
 * callback rewrites attribute XML, it gets each link from its own naming method, so both ways give
 * links of one form. The rest sets the starting values of new reply messages and keeps a thread's
 * set of network file readers.
 */
#include "engine/server/core/trans_context.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/uri/uri.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/server/core/init_params.h"
#include "engine/services/markup/xml_tag_marks.h"
#include "engine/services/markup/xml_text_reader.h"
#include "engine/services/network/network_files_distribution.h"

#include <strings.h>

#include <cstdio>
#include <string>

bool CDefaultInternalFileCallback::CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName,
                                                        const TVO::BaseString<wchar_t>& prefix,
                                                        const TVO::BaseString<char>& glossaryURI,
                                                        ExtractedFileType type, int index,
                                                        TVO::BaseString<wchar_t>& uniqueName,
                                                        TVO::BaseString<wchar_t>& targetPath,
                                                        TVO::BaseString<wchar_t>& link) const {
  // Lengths only: the name and URI come from the glossary file.
  const int nameLength = static_cast<int>(fileName.size());
  const int uriLength = static_cast<int>(glossaryURI.size());
  TVO_CRASH_GUARD(guard, L"CS::CrUqFN uri length=%d name length=%d", uriLength, nameLength);
  TVO::BaseString<wchar_t> folder;
  TVO::BaseString<wchar_t> urlPrefix;
  // Folder and prefix are chosen as a pair, so that the link points to where the path writes. Kind
  // 2, for example, matches neither branch: both strings stay empty, and the link is the bare file
  // name.
  if (type == kExtractedEmbeddedFile) {
    folder = m_params.temporaryDispatchFolder;
    urlPrefix = m_params.temporaryURLPrefix;
  } else if (type == kExtractedPropertyFile) {
    folder = m_params.permanentDispatchFolder;
    urlPrefix = m_params.permanentURLPrefix;
  }
  // An unknown kind has no folder: its file is named but never written.
  return CDefaultFileCallback(folder, urlPrefix)
      .CreateUniqueFileName(fileName, prefix, glossaryURI, type, index, uniqueName, targetPath, link);
}

void CDefaultInternalFileCallback::ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& /*glossaryURI*/,
                                                                   TVO::BaseString<wchar_t>& /*xml*/) const {}

bool CPublicServerInternalFileCallback::CreateUniqueFileName(const TVO::BaseString<wchar_t>& /*fileName*/,
                                                             const TVO::BaseString<wchar_t>& /*prefix*/,
                                                             const TVO::BaseString<char>& glossaryURI,
                                                             ExtractedFileType type, int index,
                                                             TVO::BaseString<wchar_t>& uniqueName,
                                                             TVO::BaseString<wchar_t>& targetPath,
                                                             TVO::BaseString<wchar_t>& link) const {
  uniqueName.clear();
  targetPath.clear();
  // The URI goes into a query: escaped, so that its '&', '#' and spaces
  // stay part of the value the file request reads back.
  TVO::BaseString<char> escapedURI;
  EscapeURL(escapedURI, glossaryURI);
  // Two 32-bit numbers take at most 11 characters each, sign included, and the fixed text takes
  // 13, so 36 bytes with the terminating zero are enough.
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "&type=%d&index=%d", static_cast<int>(type), index);
  // A null application URL counts as empty, and the link then begins at the '?'.
  TVO::BaseString<char> url(m_applicationURL != nullptr ? m_applicationURL : "");
  url += "?rt=GetFile&uri=";
  url += escapedURI;
  url += numbers;
  link.assign(url.begin(), url.end());
  return true;
}

namespace {

// The attribute elements whose text is a file of the glossary.
constexpr const char* kFileElements[] = {"tvo:GlossaryIcon", "tvo:Icon2", "tvo:GlossaryManual"};

}  // namespace

void CPublicServerInternalFileCallback::ManipulateGlossaryAttributesXML(const TVO::BaseString<char>& glossaryURI,
                                                                        TVO::BaseString<wchar_t>& xml) const {
  // An automatic glossary is made on the fly: it has no files to serve.
  if (URI(glossaryURI).IsAutoGloss()) {
    return;
  }
  // The marks refer to this copy, which must stay unchanged while the loop edits xml.
  const TVO::BaseString<wchar_t> original = xml;
  BufferReader reader(original.data(), static_cast<int>(original.size() * sizeof(wchar_t)));
  CBasicInternalXMLTextReaderImpl textReader(reader);
  const CBasicXMLTagMarksList<wchar_t> marks(reader, textReader);
  // The reader was given its length in bytes, so mark positions are bytes too. With a 4-byte
  // wchar_t, position 64 is character 16.
  constexpr int32_t kUnit = static_cast<int32_t>(sizeof(wchar_t));
  // Marks hold positions in the original text; each replacement moves the
  // later ones by the change of length.
  int64_t shift = 0;
  for (auto mark = marks.begin(); mark != marks.end(); ++mark) {
    const auto next = std::next(mark);
    if (next == marks.end()) {
      break;
    }
    // Only a start tag is followed by text of its own. After an end tag or an empty element such
    // as <tvo:GlossaryIcon/> the URL would land outside the element.
    if (!mark->m_bOpening || mark->m_bClosing || mark->m_bComment) {
      continue;
    }
    const UtfString name(mark->m_name);
    const char* matched = nullptr;
    for (const char* element : kFileElements) {
      // Case is ignored here, but the ID lookup below gets the table's spelling, so it does not
      // depend on how the document writes the name.
      if (strcasecmp(name.c_str(), element) == 0) {
        matched = element;
        break;
      }
    }
    uint16_t id = 0;
    if (matched == nullptr || !ConvertGeneralInfoTag2ID(matched, id)) {
      continue;
    }
    TVO::BaseString<wchar_t> unique;
    TVO::BaseString<wchar_t> path;
    TVO::BaseString<wchar_t> url;
    if (!CreateUniqueFileName({}, {}, glossaryURI, kExtractedPropertyFile, id, unique, path, url)) {
      continue;
    }
    // The URL's '&' must become "&amp;" to stand in XML text. This comes before the replacement
    // because shift has to count the escaped length.
    EscapeXML(url);
    const int64_t start = mark->m_iNextPos / kUnit;
    const int64_t end = next->m_iInitialPos / kUnit;
    // A negative length would turn into a huge size_t in replace.
    if (end < start) {
      continue;
    }
    xml.replace(static_cast<size_t>(start + shift), static_cast<size_t>(end - start), url);
    // If a 1-character text gives way to a 57-character URL, shift grows by 56, and the next
    // element is edited 56 characters further on than its mark says. A shorter URL makes the
    // change negative.
    shift += static_cast<int64_t>(url.size()) - (end - start);
  }
}

BDomMessage::BDomMessage(IBServerReg* tree, bool owns) : BDomMessageMain(tree, owns) {
  if (tree == nullptr) {
    SetInterfaceVersion(kInterfaceVersion);
    SetChunkEnabled(true);
    SetUnAuthenticatedPercom(true);
    SetUseAutoGlossReplies(true);
  }
}

// Defined here and not in the header, where CNetworkFileReadersVector is only declared: unique_ptr
// needs the complete type to delete the set.
CThreadCSVariables::CThreadCSVariables() = default;
CThreadCSVariables::~CThreadCSVariables() = default;

void CThreadCSVariables::SetNetworkFileReadersVector(CNetworkFileReadersVector* readers) {
  // Null just drops the set. The pointer already held must not be passed again, as reset would
  // delete the set and keep its address.
  m_readers.reset(readers);
}
