#include "engine/foundation/files/temporary_file.h"

#include "engine/foundation/files/file_environment.h"
#include "engine/foundation/threads/random_numbers.h"

#include <cerrno>
#include <string>

BTemporaryFile::BTemporaryFile(const WString& base, bool& ok) {
  ok = false;
  if (!CreateDirectoryPathForFile(base, nullptr)) {
    return;
  }
  // A free name can be taken by another process between the test and the
  // open, so the open itself refuses an existing file; a few names are tried.
  for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
    WString path;
    if (!GetRandomFilePath(base, L"TempFile_", L".tmp", path)) {
      return;
    }
    std::string narrow;
    if (!NarrowFilePath(path, narrow)) {
      return;
    }
    FILE* stream = FileEnvironment().OpenStream(narrow, "w+xb", 0600);
    if (stream == nullptr) {
      if (errno == EEXIST) {
        continue;
      }
      return;
    }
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
  CRandomNumbersDistributor::Get();
  for (int i = 0; i < 10; ++i) {
    out.Format(L"%ls%ls%x%ls", folder.c_str(), prefix, static_cast<unsigned>(CRandomNumbersDistributor::GetRandomNumber()),
               suffix);
    if (!Access(out, 0)) {
      return true;
    }
  }
  return false;
}
