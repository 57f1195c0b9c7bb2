#pragma once
// Single calls of the system on wide paths, through the file environment
// where they touch files.

#include "engine/foundation/strings/base_string.h"

#include <cstdio>

#include <sys/stat.h>

using WString = TVO::BaseString<wchar_t>;

class UnicodeServices {
public:
  static FILE* FileStarOpen(const WString& path, const WString& mode);
  static int stat(const WString& path, struct ::stat* out);
  static bool GetFileSize(const WString& path, unsigned long& size);
  static bool GetFileSize64(const WString& path, long long& size);
  static bool CanFileBeRead(const WString& path);
  static bool FileExists(const WString& path);
  static bool DeleteFileByPath(const WString& path);
  static bool FileRename(const WString& src, const WString& dst);
  // One level; an existing folder counts as made.
  static bool MakeDirectory(const WString& path);
  static void GetCurrentDirectory(WString& out);
  static void FullPath(const WString& path, WString& out);
  static bool GetEnvironmentVariableValue(const wchar_t* name, WString& out);
  // TEMP, else "/tmp/".
  static void GetTemporaryFilesPath(WString& out);
  static void* LoadSharedLibrary(const WString& path);
  static void* GetLibrarySymbolAddress(void* handle, const char* name);
  static bool FreeSharedLibrary(void* handle);
};
