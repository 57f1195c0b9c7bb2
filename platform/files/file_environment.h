#pragma once
// Everything the file layer asks of the system, behind one narrow interface:
// open files (read, write, seek, truncate, sync, lock), read-only maps of
// whole files, rename, link, remove, folders, file times and modes, unique
// temporary names.
//
// The process has one current environment (the POSIX one unless a test has
// put another in place). The test doubles, an environment in memory and one
// that injects faults, are in testing/file_environment_doubles.h, which only
// tests and fuzz targets link.
//
// Paths are UTF-8 bytes with '/' as the separator. Calls that can fail
// return 0 or the errno value of the failure, and leave errno set to it.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct SFileInfo {
  bool isFolder = false;
  bool isLink = false;
  // Neither a folder nor a device, pipe, socket or link.
  bool isRegular = false;
  uint64_t size = 0;
  int64_t accessed = 0;  // seconds since 1970 (UTC)
  int64_t modified = 0;
  // The modification time in nanoseconds since 1970, as finely as the
  // system keeps it (to tell apart two changes within one second).
  int64_t modifiedNanoseconds = 0;
  uint32_t mode = 0;  // permission bits
  uint32_t owner = 0;
  uint32_t group = 0;
  // Together they name the file (not the path) on its system: two names of
  // one file, or a path and an open descriptor of it, give the same pair.
  uint64_t device = 0;
  uint64_t inode = 0;
};

enum class EFileLock : int32_t { shared = 0, exclusive = 1 };

// One open file. Read and Write return the bytes moved, or -1 with errno
// set; a short Write means the rest could not be written.
class IFile {
public:
  virtual ~IFile() = default;
  virtual int64_t Read(void* buffer, size_t count) = 0;
  virtual int64_t Write(const void* data, size_t count) = 0;
  virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
  virtual int64_t WriteAt(uint64_t offset, const void* data, size_t count) = 0;
  // whence as for lseek; the new position in *position when not null.
  virtual int Seek(int64_t offset, int whence, int64_t* position) = 0;
  // Cuts the file to size bytes, or lengthens it with zero bytes; the
  // position is not moved.
  virtual int Truncate(uint64_t size) = 0;
  virtual int Sync() = 0;
  virtual int Stat(SFileInfo& info) = 0;
  virtual int SetMode(uint32_t mode) = 0;
  // Never waits: EWOULDBLOCK while another open file holds a lock that
  // conflicts.
  virtual int Lock(EFileLock kind) = 0;
  virtual int Unlock() = 0;
  // A failed close reports a write the system had deferred.
  virtual int Close() = 0;
  // The system's descriptor, -1 for files that have none.
  virtual int Descriptor() const { return -1; }
};

// What an fopen mode ("r", "w+b", "ax" ...) asks for: 'r', 'w' or 'a' first,
// then '+' for reading and writing and 'x' for exclusive creation; other
// letters are ignored, as the C library's fopen does. False for a mode
// that does not begin with 'r', 'w' or 'a'. Every environment reads modes
// with it.
struct SOpenMode {
  bool read = false;
  bool write = false;
  bool create = false;
  bool truncate = false;
  bool append = false;
  bool exclusive = false;
};
bool ParseOpenMode(const char* mode, SOpenMode& out);

// Sets errno to error and returns it: how the environments' calls fail.
inline int FailWithErrno(int error) {
  errno = error;
  return error;
}

// A whole file's bytes, read-only, valid while the object lives. What a
// later write to the file does to them is left open.
class IFileMap {
public:
  virtual ~IFileMap() = default;
  // Null for an empty file.
  virtual const unsigned char* Data() const = 0;
  virtual size_t Size() const = 0;
};

class IFileEnvironment {
public:
  virtual ~IFileEnvironment() = default;

  // mode is an fopen mode: "r", "w", "a", "r+", "w+", "a+", with 'x' for
  // exclusive creation and other letters ('b', 't' ...) ignored. A created file gets the
  // permissions less the creation mask. Null with errno set on failure.
  virtual std::unique_ptr<IFile> Open(const std::string& path, const char* mode, uint32_t permissions) = 0;
  // The same file as a stdio stream (fclose closes it and reports a failed
  // close). Null with errno set on failure.
  virtual FILE* OpenStream(const std::string& path, const char* mode, uint32_t permissions);

  // The bytes of a regular file, mapped where the system can (EISDIR for a
  // folder, EINVAL for any other file that is not a regular one). readAll
  // says the caller is about to read nearly every byte, so the system may
  // read them all at once rather than page by page.
  virtual int MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll = false);

  // Replaces to when it exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // A second name for a file; EEXIST when to exists (never replaced).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int MakeFolder(const std::string& path, uint32_t permissions) = 0;
  virtual int RemoveFolder(const std::string& path) = 0;
  // The names in a folder, "." and ".." left out, in no set order.
  virtual int ListFolder(const std::string& path, std::vector<std::string>& names) = 0;
  // followLinks false describes a symbolic link itself.
  virtual int Stat(const std::string& path, SFileInfo& info, bool followLinks = true) = 0;
  // mode as for access(2) (F_OK, R_OK, W_OK).
  virtual int Access(const std::string& path, int mode) = 0;
  virtual int SetMode(const std::string& path, uint32_t mode) = 0;
  // Seconds since 1970; now for both when times is null.
  virtual int SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) = 0;
  // Makes the names in a folder (creations, renames, removals) durable.
  virtual int SyncFolder(const std::string& path) = 0;
  virtual int CurrentFolder(std::string& out) = 0;

  // Creates a new file named prefix + six random characters, exclusively
  // (never an existing file), open "w+b"; null with errno set after 100
  // names taken.
  std::unique_ptr<IFile> CreateUniqueFile(const std::string& prefix, std::string& path,
                                          uint32_t permissions = 0600);
};

// A number for a scratch file's name: 24 random bits, so six hexadecimal
// digits. It comes from the file layer's own generator (seeded from the
// system, safe on any thread), never from the C library's rand(), whose
// sequence other code may rely on.
uint32_t DrawScratchNumber();

// The one way a scratch file is made under a fresh name: create(number)
// tries the name it makes from a newly drawn number and creates the file
// exclusively, giving null when it cannot. A name in use (errno EEXIST) is
// drawn again, up to attempts names; any other failure ends the search.
// Null (errno set) when no file was made.
template <class Create>
auto CreateUnderFreshName(int attempts, Create&& create) -> decltype(create(uint32_t{})) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (auto made = create(DrawScratchNumber())) {
      return made;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return {};
}

// The environment the file layer uses now.
IFileEnvironment& FileEnvironment();
// The POSIX environment of the process.
IFileEnvironment& SystemFileEnvironment();
// Puts env (or the POSIX one for null) in place and returns the one before.
// Meant for tests; not to be changed while other threads use files.
IFileEnvironment* SetFileEnvironment(IFileEnvironment* env);

// Puts an environment in place for one scope.
class CScopedFileEnvironment {
public:
  explicit CScopedFileEnvironment(IFileEnvironment& env) : m_previous(SetFileEnvironment(&env)) {}
  ~CScopedFileEnvironment() { SetFileEnvironment(m_previous); }
  CScopedFileEnvironment(const CScopedFileEnvironment&) = delete;
  CScopedFileEnvironment& operator=(const CScopedFileEnvironment&) = delete;

private:
  IFileEnvironment* m_previous;
};
