/*
 * Implements stream access and whole-file operations on wide paths. A path is first turned into
 * UTF-8, and the result goes to the process's file environment, so the same code runs on the disk
 * or on another environment. Copies, and moves that cannot be done by renaming, go through one
 * routine that fills a temporary file and commits it under the final name. Failures come back as
 * false or null, with the reason in errno or in an optional err argument; only
 * CreateDirectoryPathToFile throws. The last part handles path texts, mostly without touching any
 * file.
 */
#include "engine/foundation/files/bfile.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/narrow_names.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/utf8_codec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

const unsigned char szUtfByteSequence[3] = {0xEF, 0xBB, 0xBF};
const unsigned char UtfByteSequence[3] = {0xEF, 0xBB, 0xBF};

namespace {

// 1 MiB for each read of a copy; CopyThroughTemporary takes it from the heap, as it is large for a
// stack.
constexpr size_t kCopyBufferSize = 0x100000;

// RAII for the narrow form: false leaves errno at EILSEQ.
struct NarrowPath {
  // The initializer of ok also fills text. That works because text is declared first and so is
  // already constructed; swapping the two members would break it.
  explicit NarrowPath(const WString& path) : ok(NarrowFilePath(path, text)) {}
  const char* c_str() const { return text.c_str(); }
  std::string text;
  bool ok;
};

using FileNameText::WideFromNarrow;

void SetErr(unsigned* err, unsigned value) {
  if (err != nullptr) {
    *err = value;
  }
}

// Copies src into a new file beside dst and moves it into place. The copy
// keeps src's permission bits. With noReplace an existing dst is left alone
// (err 80).
bool CopyThroughTemporary(const std::string& src, const std::string& dst, bool noReplace, unsigned* err) {
  IFileEnvironment& env = FileEnvironment();
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
  if (!buffer) {
    SetErr(err, kCopyErrNotEnoughMemory);
    return false;
  }
  // The source is opened before the temporary file, so a missing source ends the copy with nothing
  // created beside dst.
  std::unique_ptr<IFile> in = env.Open(src, "rb", 0);
  if (!in) {
    SetErr(err, static_cast<unsigned>(errno));
    return false;
  }
  SFileInfo info;
  // A failed Stat does not stop the copy; the new file then just keeps the mode it was created
  // with.
  const bool haveInfo = in->Stat(info) == 0;
  CAtomicFileWriter out(dst);
  if (!out.Open()) {
    SetErr(err, static_cast<unsigned>(out.Error()));
    return false;
  }
  for (;;) {
    const int64_t n = in->Read(buffer.get(), kCopyBufferSize);
    if (n < 0) {
      SetErr(err, static_cast<unsigned>(errno));
      return false;
    }
    if (n == 0) {
      break;
    }
    if (!out.Write(buffer.get(), static_cast<size_t>(n))) {
      SetErr(err, kCopyErrWriteFault);
      return false;
    }
  }
  // The mode is set while the file still has its temporary name, so dst appears with its final
  // permissions. The mask keeps the nine permission bits only: 04755 becomes 0755, without the
  // set-user-ID bit.
  if (haveInfo) {
    env.SetMode(out.GetTemporaryPath(), info.mode & 0777);
  }
  // Commit is told whether it may replace dst. When it may not and dst exists, EEXIST is
  // translated to the copy helpers' own number; other errors pass through as errno values.
  if (!out.Commit(!noReplace)) {
    if (out.FailedWriting()) {
      SetErr(err, kCopyErrWriteFault);
    } else {
      SetErr(err, out.Error() == EEXIST ? kCopyErrFileExists : static_cast<unsigned>(out.Error()));
    }
    // After a failed folder sync the copy is in place all the same.
    return out.Placed();
  }
  SetErr(err, 0);
  return true;
}

}  // namespace

// Encodes one wide character at a time, each as a whole code point. A null path gives an empty
// text and counts as success; a character without a UTF-8 form empties out, so no half-converted
// path is left to be used by mistake.
bool NarrowFilePath(const wchar_t* path, std::string& out) {
  out.clear();
  if (path == nullptr) {
    return true;
  }
  unsigned char bytes[4];
  for (; *path != L'\0'; ++path) {
    const int n = int2utf8(static_cast<uint32_t>(*path), bytes);
    if (n == 0) {
      out.clear();
      errno = EILSEQ;
      return false;
    }
    // The length is passed because bytes has no terminator: U+00E9 gives the two bytes C3 A9.
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return true;
}

bool NarrowFilePath(const WString& path, std::string& out) {
  // The conversion below stops at the first zero character, so a path with one inside would
  // silently name a different, shorter file. It is refused with EINVAL instead.
  if (path.find(L'\0') != WString::npos) {
    out.clear();
    errno = EINVAL;
    return false;
  }
  return NarrowFilePath(path.c_str(), out);
}

BFile::BFile(FILE* stream) : m_stream(stream) {}

BFile::BFile(const WString& path, const WString& mode, SM share) {
  Open(path, mode, share);
}

BFile::~BFile() {
  Close();
}

// The old stream is closed before anything is checked, so after a failed Open the object is
// closed, while m_path still holds the earlier path.
bool BFile::Open(const WString& path, const WString& mode, SM) {
  Close();
  if (path.empty()) {
    return false;
  }
  FILE* stream = OpenFILE(path, mode);
  if (stream == nullptr) {
    return false;
  }
  m_stream = stream;
  m_path = path;
  return true;
}

bool BFile::Close() {
  // Closing a closed file succeeds, which lets Open, Adopt and the destructor call this without
  // asking first.
  if (m_stream == nullptr) {
    return true;
  }
  // fclose writes what stdio still holds; its failure is a lost write.
  const bool closed = fclose(m_stream) == 0;
  // fclose gives up the stream even when it reports failure, so the pointer must be dropped in
  // both cases; a second fclose on it would be undefined.
  m_stream = nullptr;
  return closed;
}

void BFile::Adopt(FILE* stream, const WString& path) {
  Close();
  m_stream = stream;
  m_path = path;
}

int BFile::Read(void* buffer, unsigned long size, unsigned long count, int) const {
  // The result counts whole items, not bytes, as fread does: with size 4, ten bytes read give 2. A
  // closed file reads 0 items.
  return m_stream != nullptr ? static_cast<int>(fread(buffer, size, count, m_stream)) : 0;
}

int BFile::Write(const void* data, unsigned long size, unsigned long count) const {
  return m_stream != nullptr ? static_cast<int>(fwrite(data, size, count, m_stream)) : 0;
}

int BFile::Seek(int offset, int whence) const {
  if (m_stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return fseek(m_stream, offset, whence);
}

int BFile::Tell() const {
  if (m_stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return static_cast<int>(ftell(m_stream));
}

// -1 for a closed file and for a file that has no descriptor (one of an
// environment other than the system's).
int BFile::Fileno() const {
  if (m_stream == nullptr) {
    errno = EBADF;
    return -1;
  }
  return fileno(m_stream);
}

int BFile::Flush() {
  return m_stream != nullptr ? fflush(m_stream) : 0;
}

unsigned BFile::GetFileSize() const {
  if (m_stream == nullptr) {
    return 0;
  }
  // Measures by seeking to the end and then returns to the remembered position, so a caller in the
  // middle of reading does not notice. Seeking also pushes out buffered writes, which are
  // therefore counted.
  const long here = ftell(m_stream);
  fseek(m_stream, 0, SEEK_END);
  const long end = ftell(m_stream);
  fseek(m_stream, here, SEEK_SET);
  // ftell gives -1 on failure, which is reported as 0 rather than turned into a huge unsigned
  // size.
  return end > 0 ? static_cast<unsigned>(end) : 0;
}

int BFile::WriteUTF8Header() {
  // The count is given explicitly because the mark has no terminating zero.
  return Write(szUtfByteSequence, 1, 3);
}

bool BFile::GetModificationTime(BFileTime& time) const {
  if (m_stream == nullptr) {
    return false;
  }
  const int descriptor = fileno(m_stream);
  // An open descriptor names the file even if it was renamed since; a stream without a descriptor
  // is looked up by its path instead.
  return descriptor >= 0 ? time.GetModificationTime(descriptor) : time.GetModificationTime(m_path);
}

char* BFile::ToBuffer(unsigned long& size, bool text, int) {
  size = 0;
  if (m_stream == nullptr) {
    return nullptr;
  }
  const unsigned total = GetFileSize();
  // At least one byte is asked for, since malloc(0) may return null and an empty file would then
  // look like a failure.
  auto* buffer = static_cast<char*>(malloc(total > 0 ? total : 1));
  if (buffer == nullptr) {
    return nullptr;
  }
  const size_t n = fread(buffer, 1, total, m_stream);
  size = n;
  // A text read may come up short but must deliver something, while a binary read must deliver all
  // of total. An empty file therefore gives null as text, and a non-null block with size 0 as
  // binary.
  if ((text && n == 0) || (!text && n < total)) {
    free(buffer);
    size = 0;
    return nullptr;
  }
  return buffer;
}

const char* BFile::GetLastErrStr() {
  return strerror(errno);
}

bool BFile::Access(const WString& path, int mode) {
  NarrowPath narrow(path);
  return narrow.ok && FileEnvironment().Access(narrow.text, mode) == 0;
}

FILE* BFile::OpenFILE(const WString& path, const WString& mode) {
  NarrowPath narrow(path);
  std::string narrowMode;
  if (!narrow.ok || !NarrowFilePath(mode, narrowMode)) {
    return nullptr;
  }
  return FileEnvironment().OpenStream(narrow.text, narrowMode.c_str(), 0666);
}

// A file that cannot be opened gives 0, the same as an empty one.
unsigned BFile::GetFileSize(const WString& path) {
  BFile file(path, L"rb");
  return file.GetFileSize();
}

bool BFile::CopyFile(const WString& src, const WString& dst, bool failIfExists, unsigned* err, bool) {
  NarrowPath from(src);
  NarrowPath to(dst);
  if (!from.ok || !to.ok) {
    SetErr(err, EILSEQ);
    return false;
  }
  // This early test spares copying the bytes for nothing. It does not replace the one in Commit,
  // which still catches a dst that appears while the copy runs.
  if (failIfExists && FileEnvironment().Access(to.text, F_OK) == 0) {
    SetErr(err, kCopyErrFileExists);
    return false;
  }
  return CopyThroughTemporary(from.text, to.text, failIfExists, err);
}

bool CopyFileUsingBuffer(const TVO::BaseString<char>& src, const TVO::BaseString<char>& dst, unsigned* err) {
  return CopyThroughTemporary(src, dst, false, err);
}

bool BFile::MoveFile(const WString& src, const WString& dst, unsigned* err) {
  NarrowPath from(src);
  NarrowPath to(dst);
  if (!from.ok || !to.ok) {
    SetErr(err, EILSEQ);
    return false;
  }
  IFileEnvironment& env = FileEnvironment();
  // A rename is tried first, as it moves no bytes. When it succeeds, err is not written, so
  // callers must look at the result before err.
  const int error = env.Rename(from.text, to.text);
  if (error == 0) {
    return true;
  }
  // EXDEV means that the two paths lie on different file systems, where renaming cannot work; only
  // then is the file copied and the source removed.
  if (error != EXDEV) {
    SetErr(err, static_cast<unsigned>(error));
    return false;
  }
  if (!CopyThroughTemporary(from.text, to.text, false, err)) {
    return false;
  }
  if (const int removeError = env.Remove(from.text); removeError != 0) {
    SetErr(err, static_cast<unsigned>(removeError));
    // The source could not be removed, so the new copy is taken away again; otherwise the failed
    // move would leave the file in both places.
    env.Remove(to.text);
    return false;
  }
  return true;
}

bool BFile::Rename(const WString& src, const WString& dst) {
  NarrowPath from(src);
  NarrowPath to(dst);
  return from.ok && to.ok && FileEnvironment().Rename(from.text, to.text) == 0;
}

bool BFile::DeleteFile(const WString& path, bool) {
  NarrowPath narrow(path);
  if (!narrow.ok) {
    return false;
  }
  IFileEnvironment& env = FileEnvironment();
  // Tries the path as a file, then as an empty folder. If both fail, a path that does not exist
  // still counts as deleted.
  return env.Remove(narrow.text) == 0 || env.RemoveFolder(narrow.text) == 0 || env.Access(narrow.text, F_OK) != 0;
}

bool BFile::RemoveDirectory(const WString& path) {
  NarrowPath narrow(path);
  return narrow.ok && FileEnvironment().RemoveFolder(narrow.text) == 0;
}

bool BFile::RemoveDirectoryTree(const WString& path, bool continueOnError) {
  NarrowPath narrow(path);
  if (!narrow.ok) {
    return false;
  }
  IFileEnvironment& env = FileEnvironment();
  const int error = env.RemoveFolder(narrow.text);
  if (error == 0) {
    return true;
  }
  // POSIX lets a system report a folder that still has entries with either of these two errors.
  // Any other error, such as a path that is no folder, cannot be cured by emptying it.
  if (error != ENOTEMPTY && error != EEXIST) {
    return false;
  }
  std::vector<std::string> names;
  // The names are collected before the first removal, so deleting entries cannot disturb the
  // listing.
  if (env.ListFolder(narrow.text, names) != 0) {
    return false;
  }
  bool result = true;
  std::string folder = narrow.text;
  AddFolderSeparator(folder);
  for (const std::string& name : names) {
    if (!continueOnError && !result) {
      break;
    }
    const std::string child = folder + name;
    SFileInfo info;
    // Not following links: a link to a folder is removed as a link, never
    // walked into.
    if (env.Stat(child, info, false) == 0 && info.isFolder) {
      result = RemoveDirectoryTree(WideFromNarrow(child.c_str()), continueOnError);
    } else {
      // An entry that vanished in the meantime is as good as removed.
      result = env.Remove(child) == 0 || env.Access(child, F_OK) != 0;
    }
  }
  // With continueOnError a later success can overwrite an earlier false in result. The outcome
  // still holds, because an entry left behind makes this last RemoveFolder fail.
  return result && env.RemoveFolder(narrow.text) == 0;
}

bool BFile::CreateDirectory(const WString& path, unsigned* err) {
  NarrowPath narrow(path);
  if (!narrow.ok) {
    SetErr(err, EILSEQ);
    return false;
  }
  if (const int error = FileEnvironment().MakeFolder(narrow.text, 0777); error != 0) {
    SetErr(err, static_cast<unsigned>(error));
    return false;
  }
  return true;
}

// Recurses towards the root until a folder exists, then creates the missing ones on the way back.
// With only "a" present, "a/b/c" goes down to "a", then makes "a/b" and "a/b/c".
bool BFile::CreateDirectoryPath(const WString& path, unsigned* err) {
  if (Access(path, 0)) {
    return true;
  }
  const auto last = path.find_last_of(L"\\/");
  // The test for last > 0 keeps "/x" from recursing into an empty path.
  if (last != WString::npos && last > 0) {
    if (!CreateDirectoryPath(path.substr(0, last), err)) {
      return false;
    }
    // Asked again for paths ending in a separator: for "a/b/" the recursion has just made "a/b",
    // and creating it a second time would fail.
    if (Access(path, 0)) {
      return true;
    }
  }
  return CreateDirectory(path, err);
}

bool BFile::CreateDirectoryPathForFile(const WString& path, unsigned* err) {
  const auto last = path.find_last_of(L"\\/");
  if (last == WString::npos || last == 0) {
    return true;
  }
  return CreateDirectoryPath(path.substr(0, last), err);
}

bool BFile::TouchFile(const WString& path) {
  NarrowPath narrow(path);
  // Null for both times stands for the current time.
  return narrow.ok && FileEnvironment().SetTimes(narrow.text, nullptr, nullptr) == 0;
}

bool BFile::CopyFileModificationTime(const WString& src, const WString& dst) {
  NarrowPath from(src);
  NarrowPath to(dst);
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  if (!from.ok || !to.ok || env.Stat(from.text, info) != 0) {
    return false;
  }
  return env.SetTimes(to.text, &info.accessed, &info.modified) == 0;
}

int BFile::CopyFilePermissions(const wchar_t* src, const wchar_t* dst, bool) {
  std::string from;
  std::string to;
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  // The order matters: info is filled by Stat, so its mode may be used only after Stat has
  // succeeded.
  if (!NarrowFilePath(src, from) || !NarrowFilePath(dst, to) || env.Stat(from, info) != 0 ||
      env.SetMode(to, info.mode & 0777) != 0) {
    return kCannotCopyPermissionsCode;
  }
  return 0;
}

bool BFile::GetFileModificationTime(const WString& path, BFileTime& time) {
  return time.GetModificationTime(path);
}

// An empty file gives false just like an unreadable one, so the result means that there are bytes
// in out.
bool BFile::ToBuffer(const WString& path, TVO::BaseString<char>& out, bool text, int callerId) {
  out.clear();
  BFile file(path, text ? L"rt" : L"rb");
  unsigned long size = 0;
  // No check for a failed open is needed: a closed file returns null here and sets size to 0.
  char* buffer = file.ToBuffer(size, text, callerId);
  if (buffer != nullptr) {
    out.assign(buffer, size);
    free(buffer);
  }
  return !out.empty();
}

bool BFile::ToBuffer(const WString& path, WString& out) {
  TVO::BaseString<char> bytes;
  const bool result = ToBuffer(path, bytes, false);
  out.clear();
  if (!bytes.empty()) {
    ConvertTextFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), kUtf8CodePage, out);
  }
  return result;
}

bool BFile::FromBuffer(const WString& path, const unsigned char* data, unsigned size, bool text) {
  // Text and binary files are the same bytes here.
  (void)text;
  std::string narrow;
  // Missing parent folders are created first, and they stay if the write itself then fails.
  if (!NarrowFilePath(path, narrow) || !CreateDirectoryPathForFile(path, nullptr)) {
    return false;
  }
  return ReplaceFileAtomically(narrow, data, size);
}

void BFile::BreakPath(const WString& path, WString* folder, WString* title, WString* extension) {
  const auto slash = path.find_last_of(L'/');
  const size_t s = slash == WString::npos ? 0 : slash + 1;
  auto d = path.find_last_of(L'.');
  // A dot inside the folder part is no extension. In "x.y/z" the dot is at 1 and the name starts
  // at 4, so d moves to the end. In "/a/b.c.txt" the name starts at 3 and the last dot is at 6,
  // giving "b.c" and ".txt".
  if (d == WString::npos || d < s) {
    d = path.size();
  }
  if (folder != nullptr) {
    *folder = slash == WString::npos ? WString() : WString(path.substr(0, slash));
  }
  if (title != nullptr) {
    *title = path.substr(s, d - s);
  }
  if (extension != nullptr) {
    *extension = path.substr(d);
  }
}

void BFile::FileNameFromPath(const WString& path, WString& out) {
  WString title;
  WString extension;
  BreakPath(path, nullptr, &title, &extension);
  // The extension keeps its dot, so joining the two restores the name exactly.
  out = title + extension;
}

void BFile::FolderFromPath(const WString& path, WString& out) {
  BreakPath(path, &out, nullptr, nullptr);
}

bool BFile::SimilarFileNames(const WString& a, const WString& b) {
  return a.compare(b) == 0;
}

bool BFile::SimilarFileNames(const wchar_t* a, const wchar_t* b) {
  return wcscmp(a != nullptr ? a : L"", b != nullptr ? b : L"") == 0;
}

bool BFile::PathsHaveSameFileName(const WString& a, const WString& b) {
  WString nameA;
  WString nameB;
  FileNameFromPath(a, nameA);
  FileNameFromPath(b, nameB);
  return SimilarFileNames(nameA, nameB);
}

bool BFile::AreEqualFolders(const WString& a, const WString& b) {
  // Trailing slashes are left out of the comparison: "/a/b/" and "/a/b" both end at index 3. A
  // path that is empty or all slashes gives npos, so "" and "///" are equal.
  const auto p = a.find_last_not_of(L'/');
  const auto q = b.find_last_not_of(L'/');
  if (p != q) {
    return false;
  }
  if (p == WString::npos) {
    return true;
  }
  return a.compare(0, p + 1, b, 0, p + 1) == 0;
}

bool BFile::IsDotsFileName(const WString& name) {
  if (name == L"." || name == L"..") {
    return true;
  }
  const size_t n = name.size();
  // The lengths are tested first because n - 2 and n - 3 would wrap around for shorter names.
  return (n >= 2 && name.compare(n - 2, 2, L"\\.") == 0) || (n >= 3 && name.compare(n - 3, 3, L"\\..") == 0);
}

WString BFile::CleanupFilePath(const WString& path) {
  const auto at = path.find(L"file://");
  return at == WString::npos ? path : WString(path.substr(at + 7));
}

bool BFile::GetUniqueFilePath(const WString& folder, const WString& name, const WString& extension, WString& out) {
  WString base(folder);
  RemoveFolderSeparator(base);
  WString stem(name);
  if (!stem.empty() && stem[0] == L'/') {
    stem.erase(0, 1);
  }
  out = base + L"/" + stem + extension;
  for (int i = 1; Access(out, 0); ++i) {
    // The plain name and the numbers 1 to 999 have been tried by now. out then holds the last name
    // tried, which exists.
    if (i >= 1000) {
      return false;
    }
    // Cuts off the previous try's number, or on the first collision the name's own last part.
    // "report" becomes "report_1", then "report_2"; "en_fr" becomes "en_1", then "en_2".
    const auto underscore = stem.find_last_of(L'_');
    if (underscore != WString::npos) {
      stem.erase(underscore);
    }
    WString number;
    number.FromLong(i, 10);
    stem += L"_";
    stem += number;
    out = base + L"/" + stem + extension;
  }
  return true;
}

extern "C" FILE* BFile_OpenFILE(const wchar_t* path, const wchar_t* mode) {
  return BFile::OpenFILE(WString(path), WString(mode));
}

void CreateDirectoryPathToFile(const char* path) {
  const std::string text(path != nullptr ? path : "");
  // Backwards from the last separator to the first folder that exists.
  size_t stop = std::string::npos;
  bool missing = false;
  size_t at = text.find_last_of("\\/");
  // Each step tries to make a folder one level higher until one succeeds or is already there. For
  // "/t/one/two/f" with only "/t" present, "/t/one/two" fails and "/t/one" is made, so the second
  // pass below has just "/t/one/two" left.
  while (at != std::string::npos) {
    const std::string folder = text.substr(0, at);
    // An empty folder text is the root of an absolute path and two backslashes open a network
    // path; neither can be created, so the search ends there.
    if (folder.empty() || folder == "\\\\") {
      stop = at;
      break;
    }
    const int error = FileEnvironment().MakeFolder(folder, 0777);
    if (error == 0 || error == EEXIST) {
      stop = at;
      break;
    }
    missing = true;
    at = at == 0 ? std::string::npos : text.find_last_of("\\/", at - 1);
  }
  if (stop == std::string::npos) {
    // No separator at all means that there is no folder part, and nothing to create.
    if (!missing) {
      return;
    }
    auto* message = new BWString();
    message->Format(L"Failed to create directory path to file \"%ls\"", WideFromNarrow(text.c_str()).c_str());
    // The message is allocated with new and thrown as a pointer; whoever catches it must delete
    // it.
    throw message;
  }
  for (size_t next = text.find_first_of("\\/", stop + 1); next != std::string::npos;
       next = text.find_first_of("\\/", next + 1)) {
    const std::string folder = text.substr(0, next);
    const int error = FileEnvironment().MakeFolder(folder, 0777);
    // EEXIST is accepted because of doubled separators and folders made meanwhile by others. It
    // also covers a plain file, so a file standing in the way shows up one level further down, as
    // a failure to create something inside it.
    if (error != 0 && error != EEXIST) {
      auto* message = new BWString();
      message->Format(L"Failed to create directory \"%ls\"", WideFromNarrow(folder.c_str()).c_str());
      throw message;
    }
  }
}
