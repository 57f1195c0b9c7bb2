/*
 * Serves requests on wide paths by passing them to BFile, or by converting them to narrow names
 * for the file environment, getenv or the dynamic loader. Where the conversion is done here, a
 * name that will not convert counts as a failure before the system is asked. The class keeps no
 * state; the one order callers must keep is to load a library, look up its symbols, then free the
 * handle.
 */
#include "engine/foundation/files/unicode_services.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/narrow_names.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using FileNameText::WideFromNarrow;

}  // namespace

FILE* UnicodeServices::FileStarOpen(const WString& path, const WString& mode) {
  return BFile::OpenFILE(path, mode);
}

// The struct is cleared first, so fields the file environment does not supply read as zero. On
// failure out is left untouched.
int UnicodeServices::stat(const WString& path, struct ::stat* out) {
  std::string narrow;
  SFileInfo info;
  if (!NarrowFilePath(path, narrow) || FileEnvironment().Stat(narrow, info) != 0) {
    return -1;
  }
  *out = {};
  // The type comes from isFolder alone, so whatever is not a folder is shown as a regular file.
  out->st_mode = (info.isFolder ? S_IFDIR : S_IFREG) | info.mode;
  out->st_size = static_cast<off_t>(info.size);
  out->st_atime = static_cast<time_t>(info.accessed);
  out->st_mtime = static_cast<time_t>(info.modified);
  out->st_uid = info.owner;
  out->st_gid = info.group;
  return 0;
}

bool UnicodeServices::GetFileSize(const WString& path, unsigned long& size) {
  struct ::stat info {};
  if (stat(path, &info) != 0) {
    size = 0;
    return false;
  }
  size = static_cast<uint32_t>(info.st_size);
  return true;
}

// A failure leaves size as the caller had it, while GetFileSize sets it to 0.
bool UnicodeServices::GetFileSize64(const WString& path, long long& size) {
  struct ::stat info {};
  if (stat(path, &info) != 0) {
    return false;
  }
  size = static_cast<long long>(info.st_size);
  return true;
}

bool UnicodeServices::CanFileBeRead(const WString& path) {
  FILE* f = BFile::OpenFILE(path, L"r");
  if (f == nullptr) {
    return false;
  }
  fclose(f);
  return true;
}

bool UnicodeServices::FileExists(const WString& path) {
  return BFile::Access(path, F_OK);
}

bool UnicodeServices::DeleteFileByPath(const WString& path) {
  std::string narrow;
  return NarrowFilePath(path, narrow) && FileEnvironment().Remove(narrow) == 0;
}

bool UnicodeServices::FileRename(const WString& src, const WString& dst) {
  return BFile::Rename(src, dst);
}

bool UnicodeServices::MakeDirectory(const WString& path) {
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    return false;
  }
  const int error = FileEnvironment().MakeFolder(narrow, 0777);
  return error == 0 || error == EEXIST;
}

void UnicodeServices::GetCurrentDirectory(WString& out) {
  out.clear();
  std::string folder;
  if (FileEnvironment().CurrentFolder(folder) == 0) {
    out = WideFromNarrow(folder.c_str());
  }
}

void UnicodeServices::FullPath(const WString& path, WString& out) {
  WString current;
  GetCurrentDirectory(current);
  // GetFullPath joins without a separator; the current folder has none at
  // its end.
  AddFolderSeparator(current);
  GetFullPath(path, current, out);
}

// A variable that is set but empty gives true with an empty out; false means it is unset or its
// name will not convert.
bool UnicodeServices::GetEnvironmentVariableValue(const wchar_t* name, WString& out) {
  out.clear();
  std::string narrow;
  const char* value = NarrowFilePath(name, narrow) ? getenv(narrow.c_str()) : nullptr;
  if (value == nullptr) {
    return false;
  }
  out = WideFromNarrow(value);
  return true;
}

void UnicodeServices::GetTemporaryFilesPath(WString& out) {
  if (!GetEnvironmentVariableValue(L"TEMP", out)) {
    out = L"/tmp/";
  }
}

// RTLD_NOW binds all symbols at load, so an unresolved one gives null here instead of failing at a
// later call.
void* UnicodeServices::LoadSharedLibrary(const WString& path) {
  std::string narrow;
  return NarrowFilePath(path, narrow) ? dlopen(narrow.c_str(), RTLD_NOW) : nullptr;
}

void* UnicodeServices::GetLibrarySymbolAddress(void* handle, const char* name) {
  return dlsym(handle, name);
}

// dlclose drops one reference; the library can stay loaded while other loads of it are open.
bool UnicodeServices::FreeSharedLibrary(void* handle) {
  return dlclose(handle) == 0;
}
