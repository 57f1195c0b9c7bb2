#pragma once
// The file layer: a stdio stream with wide paths (BFile) and its static
// helpers on whole files and folders. File times, the self-deleting scratch
// file, the folder search and the single calls on wide paths
// (UnicodeServices) have headers of their own, included at the end for the
// callers that take the whole layer from here.
//
// Paths are wide engine strings handed to the platform as UTF-8. A path
// with a character that has no UTF-8 form is refused (the call fails with
// EILSEQ) rather than turned into a different path.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>


class BFileTime;
class BFilePortionReader;

using WString = TVO::BaseString<wchar_t>;

// The UTF-8 form of a path; false (errno EILSEQ) when a character has none.
bool NarrowFilePath(const wchar_t* path, std::string& out);
bool NarrowFilePath(const WString& path, std::string& out);

// Share mode of the open calls; accepted and without effect here.
using SM = int32_t;

// The UTF-8 mark that opens text files we write. Defined in bfile.cpp, not
// inline here: the address sanitizer puts no red zone around an inline
// variable of a header, so a read past a header-defined array (a strlen of
// this unterminated mark, say) would go unreported.
extern const unsigned char szUtfByteSequence[3];
extern const unsigned char UtfByteSequence[3];

// Error numbers of the copy helpers that are not errno values.
inline constexpr unsigned kCopyErrNotEnoughMemory = 8;
inline constexpr unsigned kCopyErrWriteFault = 29;
inline constexpr unsigned kCopyErrFileExists = 80;
// "Cannot copy ACL from files."
inline constexpr int kCannotCopyPermissionsCode = static_cast<int>(0xC0B20012u);

class BFile {
public:
  BFile() = default;
  // Wraps a stream that the object then owns.
  explicit BFile(FILE* stream);
  BFile(const WString& path, const WString& mode, SM share = 0);
  virtual ~BFile();
  BFile(const BFile&) = delete;
  BFile& operator=(const BFile&) = delete;

  bool Open(const WString& path, const WString& mode, SM share = 0);
  bool Close();
  bool IsValid() const { return m_stream != nullptr; }
  bool isValid() const { return IsValid(); }

  int Read(void* buffer, unsigned long size, unsigned long count, int callerId = 0) const;
  int Write(const void* data, unsigned long size, unsigned long count) const;
  // The stream must be open.
  int Seek(int offset, int whence) const;
  int Tell() const;
  int Fileno() const;
  int Flush();
  unsigned GetFileSize() const;
  WString GetFilePath() const { return m_path; }
  int WriteUTF8Header();
  bool GetModificationTime(BFileTime& time) const;
  // The rest of the file from the current position in a block from the C
  // heap (released with free); null on failure. A text read may be short.
  char* ToBuffer(unsigned long& size, bool text, int callerId = 0);
  // A reader over bytes offset .. offset + size - 1; owned by the caller,
  // and this file must outlive it.
  BFilePortionReader* CreatePortionReader(unsigned offset, unsigned size) const;
  FILE* GetStream() const { return m_stream; }

  static const char* GetLastErrStr();

  static bool Access(const WString& path, int mode);
  static FILE* OpenFILE(const WString& path, const WString& mode);
  static unsigned GetFileSize(const WString& path);
  // A real copy: the bytes go to a new file beside dst that is renamed to
  // dst when complete, so a failed copy leaves no partial dst and a later
  // write to the copy never reaches src. With failIfExists an existing dst
  // fails with err 80; otherwise it is replaced.
  static bool CopyFile(const WString& src, const WString& dst, bool failIfExists, unsigned* err, bool = false);
  static bool MoveFile(const WString& src, const WString& dst, unsigned* err);
  static bool Rename(const WString& src, const WString& dst);
  static bool DeleteFile(const WString& path, bool = false);
  static bool RemoveDirectory(const WString& path);
  // Symbolic links inside the tree are removed themselves, never followed.
  static bool RemoveDirectoryTree(const WString& path, bool continueOnError);
  static bool CreateDirectory(const WString& path, unsigned* err);
  static bool CreateDirectoryPath(const WString& path, unsigned* err);
  static bool CreateDirectoryPathForFile(const WString& path, unsigned* err);
  static bool TouchFile(const WString& path);
  static bool CopyFileModificationTime(const WString& src, const WString& dst);
  static int CopyFilePermissions(const wchar_t* src, const wchar_t* dst, bool = false);
  static bool GetFileModificationTime(const WString& path, BFileTime& time);
  static bool ToBuffer(const WString& path, TVO::BaseString<char>& out, bool text, int callerId = 0);
  static bool ToBuffer(const WString& path, WString& out);
  // False when the file cannot be written, also for size 0.
  static bool FromBuffer(const WString& path, const unsigned char* data, unsigned size, bool text);

  // Path texts; '/' is the separator.
  static void BreakPath(const WString& path, WString* folder, WString* title, WString* extension);
  static void FileNameFromPath(const WString& path, WString& out);
  static void FolderFromPath(const WString& path, WString& out);
  static bool SimilarFileNames(const WString& a, const WString& b);
  static bool SimilarFileNames(const wchar_t* a, const wchar_t* b);
  static bool PathsHaveSameFileName(const WString& a, const WString& b);
  static bool AreEqualFolders(const WString& a, const WString& b);
  static bool IsDotsFileName(const WString& name);
  static WString CleanupFilePath(const WString& path);
  // folder/name[_n]extension that does not exist yet; false after 1,000.
  static bool GetUniqueFilePath(const WString& folder, const WString& name, const WString& extension,
                                WString& out);

protected:
  // Takes over an open stream as if Open had opened it at path.
  void Adopt(FILE* stream, const WString& path);

private:
  WString m_path;
  FILE* m_stream = nullptr;
};

extern "C" FILE* BFile_OpenFILE(const wchar_t* path, const wchar_t* mode);

// Copies src to dst through a new file beside dst, renamed over dst when
// complete. err: 8 no buffer, 29 short write, errno otherwise.
bool CopyFileUsingBuffer(const TVO::BaseString<char>& src, const TVO::BaseString<char>& dst, unsigned* err);

// Creates every missing folder of the path's folder part; throws a heap
// BWString with the failure.
void CreateDirectoryPathToFile(const char* path);

#include "engine/foundation/files/file_find.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/files/temporary_file.h"
#include "engine/foundation/files/unicode_services.h"
