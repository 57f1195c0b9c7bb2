/*
 * Creates a scratch file exclusively under a random name and ties its removal to the owning
 * object, and can also look for a path not yet in use. The constructor reports through ok, and the
 * same value decides whether the destructor deletes.
 */
#include "engine/foundation/files/temporary_file.h"

#include "platform/files/file_environment.h"

#include <cerrno>
#include <string>

BTemporaryFile::BTemporaryFile(const WString& base, bool& ok) {
  ok = false;
  if (!CreateDirectoryPathForFile(base, nullptr)) {
    return;
  }
  WString path;
  FILE* stream = CreateUnderFreshName(10, [&](uint32_t number) -> FILE* {
    path.Format(L"%lsTempFile_%x.tmp", base.c_str(), static_cast<unsigned>(number));
    std::string narrow;
    if (!NarrowFilePath(path, narrow)) {
      // Being other than EEXIST, this ends the search, as another number would not make the base
      // convertible.
      errno = EILSEQ;
      return nullptr;
    }
    return FileEnvironment().OpenStream(narrow, "w+xb", 0600);
  });
  if (stream != nullptr) {
    Adopt(stream, path);
    ok = true;
    m_temporaryPath = path;
  }
  m_delete = ok;
}

BTemporaryFile::~BTemporaryFile() {
  Close();
  if (m_delete) {
    DeleteFile(m_temporaryPath);
  }
}

bool BTemporaryFile::GetRandomFilePath(const WString& folder, const wchar_t* prefix, const wchar_t* suffix,
                                       WString& out) {
  for (int i = 0; i < 10; ++i) {
    out.Format(L"%ls%ls%x%ls", folder.c_str(), prefix, static_cast<unsigned>(DrawScratchNumber()), suffix);
    if (!Access(out, 0)) {
      return true;
    }
  }
  return false;
}
