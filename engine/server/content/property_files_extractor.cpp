/*
 * Turns one glossary property at a time into text or a stored file, chosen by its id. Text is
 * converted straight into value, while icons and manuals get a target path and a link from the
 * request context, pass the path check and are written only if the copy on disk is out of date. A
 * false result covers both an id not handled here and a property that could not be stored.
 */
#include "engine/server/content/property_files_extractor.h"

#include "platform/files/atomic_file.h"
#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/search_context.h"

#include <cwchar>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr int kExtractionFailed = static_cast<int>(0xC0BB000Au);
constexpr wchar_t kIconsFolder[] = L"icons";
constexpr wchar_t kManualsFolder[] = L"manuals";

// A path part that may not appear between the folders and the file.
bool IsUnsafePart(const WString& part) {
  if (part.empty() || part == L"." || part == L"..") return true;
  for (wchar_t c : part) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Whether the file at path is missing or older than the glossary's file.
bool NeedsWriting(const std::string& path, const SCommonDictionaryAttributes& attributes) {
  SFileInfo info;
  if (FileEnvironment().Stat(path, info) != 0) {
    return true;
  }
  // The modification time is converted first so that both sides compare in the same unit. Equal
  // times count as up to date.
  BFileTime fileTime;
  fileTime.FromTimeT(static_cast<long>(info.modified));
  return fileTime.GetTime() < attributes.FileTime;
}

}  // namespace

bool IsPathInSubFolder(const WString& path, const wchar_t* subFolder) {
  std::vector<WString> parts;
  WString part;
  for (wchar_t c : path) {
    if (c == L'/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  // The text after the last slash is kept even when empty, so "icons/" splits into "icons" and ""
  // and is refused below.
  parts.push_back(part);
  // For "/srv/icons/a.ico" the parts are "", "srv", "icons" and "a.ico": the last must be a plain
  // name and the one before it the sub-folder.
  if (parts.size() < 2 || IsUnsafePart(parts.back()) || parts[parts.size() - 2] != subFolder) {
    return false;
  }
  // Leading parts may be empty (an absolute path) but never climb.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == L"." || parts[i] == L"..") return false;
  }
  return true;
}

bool CContentServerPropertyFilesExtractor::ExtractPropertyAsFile(int id, const wchar_t* kind,
                                                                 const wchar_t* extensionOrName,
                                                                 const unsigned char* data, uint32_t length,
                                                                 WString& value) {
  // These ids carry UTF-8 text (code page 65001) and need no context; zero length gives an empty
  // value and still succeeds.
  if (id == 63 || id == 64 || id == 69) {
    value.clear();
    if (length > 0) ConvertTextFormat(reinterpret_cast<const char*>(data), length, 65001, value);
    return true;
  }
  const bool icon = id == 11 || id == 36;
  if (!icon && id != 65) {
    return false;
  }
  if (m_context == nullptr) {
    return false;
  }
  const wchar_t* subFolder = icon ? kIconsFolder : kManualsFolder;
  WString fileName;
  if (icon) {
    // An icon's name is joined from both arguments, "logo" and ".ico" giving "logo.ico", whereas a
    // manual's name arrives whole in extensionOrName.
    fileName = kind != nullptr ? kind : L"";
    fileName += extensionOrName != nullptr ? extensionOrName : L"";
  } else {
    fileName = extensionOrName != nullptr ? extensionOrName : L"";
  }
  WString prefix = subFolder;
  prefix += L"/";
  WString uniqueName;
  WString targetPath;
  WString link;
  if (!m_context->CreateUniqueFileName(fileName, prefix, m_uri, IBSInternalFileCallback::kExtractedPropertyFile, id,
                                       uniqueName, targetPath, link)) {
    return false;
  }
  // Without a target path there is nothing to store: the call succeeds and value stays as the
  // caller passed it.
  if (targetPath.empty()) {
    return true;
  }
  // Checked before value is set or the disk is touched, so a refused path leaves neither changed.
  if (!IsPathInSubFolder(targetPath, subFolder)) {
    return false;
  }
  value = link;
  std::string narrow;
  if (!NarrowFilePath(targetPath, narrow)) {
    return false;
  }
  // An up-to-date file skips conversion and writing; value already holds its link.
  if (!NeedsWriting(narrow, m_attributes)) {
    return true;
  }
  try {
    CBufferPointer bytes;
    TVO::BaseString<char> extension;
    if (icon) {
      // Converts an 8-bit ".ico" icon to 24 bits, other bytes as they are.
      CFileToBufferPropertyExtractor(bytes, extension).ExtractPropertyAsFile(id, kind, extensionOrName, data, length,
                                                                            value);
      // The conversion was handed value as its output too, so the link is put back.
      value = link;
    } else if (length > 0) {
      bytes.Assign(data, length);
    }
    const std::string folder = FolderOfPath(narrow);
    FileEnvironment().MakeFolder(folder, 0777);
    std::string error;
    if (!ReplaceFileAtomically(narrow, bytes.Get(), bytes.GetLength(), &error)) {
      ReportLog(kExtractionFailed, WString(targetPath + L": " + WideFromUtf8(error)).c_str());
      // A manual not written whole is not offered; an icon's reference
      // stays, as the client falls back to no icon.
      return icon;
    }
  } catch (...) {
    // An exception fails icons as well as manuals, unlike the failed replacement above.
    ReportLog(kExtractionFailed, TakeThrownText().c_str());
    return false;
  }
  return true;
}
