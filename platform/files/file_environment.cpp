/*
 * Implements the file interface on POSIX calls, with fallbacks for environments that have no
 * descriptors or maps. FileEnvironment returns the environment held in g_current, or the POSIX one
 * when that is null, and callers open, map or rename through it. ParseOpenMode turns an fopen mode
 * into flags for the open calls here. The base class versions of OpenStream and MapFile need only
 * Open and the methods of IFile, so an environment gets both without writing its own.
 * CreateUniqueFile likewise builds on Open, with names made from random numbers.
 */
#include "platform/files/file_environment.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must directly follow the system call whose return value it takes, since any call in between
// could change errno.
int Result(int rc) {
  return rc == 0 ? 0 : errno;
}

// Reading and writing together need O_RDWR, because O_RDONLY and O_WRONLY do not combine into it.
// "w+" gives O_RDWR, O_CREAT and O_TRUNC. O_CLOEXEC is added each time, so programs started by
// this process do not inherit the descriptor.
int OpenFlags(const SOpenMode& m) {
  int flags = m.read && m.write ? O_RDWR : m.write ? O_WRONLY : O_RDONLY;
  if (m.create) flags |= O_CREAT;
  if (m.truncate) flags |= O_TRUNC;
  if (m.append) flags |= O_APPEND;
  if (m.exclusive) flags |= O_EXCL;
  return flags | O_CLOEXEC;
}

// ---- POSIX ----

void FillInfo(const struct stat& s, SFileInfo& info) {
  info.isFolder = S_ISDIR(s.st_mode);
  info.isLink = S_ISLNK(s.st_mode);
  info.isRegular = S_ISREG(s.st_mode);
  info.size = static_cast<uint64_t>(s.st_size);
  info.accessed = s.st_atime;
  info.modified = s.st_mtime;
  // The seconds are widened to 64 bits before the multiplication, so the product is not computed
  // in a narrower type.
  info.modifiedNanoseconds = static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  // The mask drops the file type bits and keeps the permission bits along with set-user-ID,
  // set-group-ID and sticky.
  info.mode = s.st_mode & 07777;
  info.owner = s.st_uid;
  info.group = s.st_gid;
  info.device = static_cast<uint64_t>(s.st_dev);
  info.inode = static_cast<uint64_t>(s.st_ino);
}


// Owns its descriptor and closes it on destruction. Reads and writes are single system calls and
// may move fewer bytes than asked, so callers that need them all must loop.
class CPosixFile : public IFile {
public:
  explicit CPosixFile(int fd) : m_fd(fd) {}
  ~CPosixFile() override { Close(); }

  int64_t Read(void* buffer, size_t count) override { return ::read(m_fd, buffer, count); }
  int64_t Write(const void* data, size_t count) override { return ::write(m_fd, data, count); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return ::pread(m_fd, buffer, count, static_cast<off_t>(offset));
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    return ::pwrite(m_fd, data, count, static_cast<off_t>(offset));
  }
  int Seek(int64_t offset, int whence, int64_t* position) override {
    const off_t at = lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
      return errno;
    }
    if (position != nullptr) {
      *position = at;
    }
    return 0;
  }
  int Truncate(uint64_t size) override { return Result(ftruncate(m_fd, static_cast<off_t>(size))); }
  int Sync() override { return Result(fsync(m_fd)); }
  int Stat(SFileInfo& info) override {
    struct stat s {};
    if (fstat(m_fd, &s) != 0) {
      return errno;
    }
    FillInfo(s, info);
    return 0;
  }
  int SetMode(uint32_t mode) override { return Result(fchmod(m_fd, mode)); }
  int Lock(EFileLock kind) override {
    // A flock lock belongs to the open file, not the process, so two separate opens in one process
    // can conflict too. LOCK_NB makes a conflict fail at once.
    return Result(flock(m_fd, (kind == EFileLock::shared ? LOCK_SH : LOCK_EX) | LOCK_NB));
  }
  int Unlock() override { return Result(flock(m_fd, LOCK_UN)); }
  int Descriptor() const override { return m_fd; }
  int Close() override {
    if (m_fd < 0) {
      return 0;
    }
    const int rc = ::close(m_fd);
    // Cleared even when close fails, since Linux has released the descriptor by then and its
    // number may soon belong to another file. It also makes a second Close, such as the
    // destructor's, do nothing.
    m_fd = -1;
    return Result(rc);
  }

private:
  int m_fd;
};

// Takes over a mapping made by mmap and unmaps it on destruction. A null address stands for an
// empty file and has nothing to unmap.
class CMappedFile : public IFileMap {
public:
  CMappedFile(void* address, size_t size) : m_address(address), m_size(size) {}
  ~CMappedFile() override {
    if (m_address != nullptr) {
      munmap(m_address, m_size);
    }
  }
  const unsigned char* Data() const override { return static_cast<const unsigned char*>(m_address); }
  size_t Size() const override { return m_size; }

private:
  void* m_address;
  size_t m_size;
};

// The bytes read into memory, for environments that cannot map.
class CCopiedFile : public IFileMap {
public:
  explicit CCopiedFile(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
  // An empty vector may return a non-null pointer from data(), so the null promised for an empty
  // file is given explicitly.
  const unsigned char* Data() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  size_t Size() const override { return m_bytes.size(); }

private:
  std::vector<unsigned char> m_bytes;
};


class CPosixFileEnvironment : public IFileEnvironment {
public:
  std::unique_ptr<IFile> Open(const std::string& path, const char* mode, uint32_t permissions) override {
    SOpenMode m;
    if (!ParseOpenMode(mode, m)) {
      FailWithErrno(EINVAL);
      return nullptr;
    }
    const int fd = ::open(path.c_str(), OpenFlags(m), permissions);
    if (fd < 0) {
      return nullptr;
    }
    return std::make_unique<CPosixFile>(fd);
  }
  // A real stdio stream keeps the library's buffering and its descriptor.
  FILE* OpenStream(const std::string& path, const char* mode, uint32_t permissions) override {
    SOpenMode m;
    if (!ParseOpenMode(mode, m)) {
      FailWithErrno(EINVAL);
      return nullptr;
    }
    const int fd = ::open(path.c_str(), OpenFlags(m), permissions);
    if (fd < 0) {
      return nullptr;
    }
    // Passes on only the letter and the plus sign: "w+xb" becomes "w+" and "rb" becomes "r".
    // Creation, truncation and exclusiveness were already settled by open, and fdopen does not
    // repeat them.
    char fdMode[4] = {mode[0], m.read && m.write ? '+' : '\0', '\0', '\0'};
    FILE* stream = fdopen(fd, fdMode);
    // On failure no stream owns the descriptor, so it is closed here, and errno is put back
    // because close can change it.
    if (stream == nullptr) {
      const int error = errno;
      ::close(fd);
      FailWithErrno(error);
    }
    return stream;
  }
  int MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll) override {
    map.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    struct stat s {};
    int error = 0;
    if (fstat(fd, &s) != 0) {
      error = errno;
    } else if (!S_ISREG(s.st_mode)) {
      error = S_ISDIR(s.st_mode) ? EISDIR : EINVAL;
    } else if (s.st_size == 0) {
      // mmap rejects a length of 0, so an empty file gets an object without a mapping.
      map = std::make_unique<CMappedFile>(nullptr, 0);
    } else {
      const size_t size = static_cast<size_t>(s.st_size);
      // The mapping stays valid after the descriptor is closed, so none is kept open for it.
      // MAP_POPULATE reads the pages in ahead of use.
      void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (readAll ? MAP_POPULATE : 0), fd, 0);
      if (address == MAP_FAILED) {
        error = errno;
      } else {
        map = std::make_unique<CMappedFile>(address, size);
      }
    }
    ::close(fd);
    return error == 0 ? 0 : FailWithErrno(error);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Result(::rename(from.c_str(), to.c_str()));
  }
  int Link(const std::string& from, const std::string& to) override {
    return Result(::link(from.c_str(), to.c_str()));
  }
  int Remove(const std::string& path) override { return Result(::unlink(path.c_str())); }
  int MakeFolder(const std::string& path, uint32_t permissions) override {
    return Result(::mkdir(path.c_str(), permissions));
  }
  int RemoveFolder(const std::string& path) override { return Result(::rmdir(path.c_str())); }
  int ListFolder(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
      return errno;
    }
    while (const dirent* entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(folder);
    return 0;
  }
  int Stat(const std::string& path, SFileInfo& info, bool followLinks) override {
    struct stat s {};
    if ((followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) {
      return errno;
    }
    FillInfo(s, info);
    return 0;
  }
  int Access(const std::string& path, int mode) override { return Result(::access(path.c_str(), mode)); }
  int SetMode(const std::string& path, uint32_t mode) override { return Result(::chmod(path.c_str(), mode)); }
  int SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) override {
    // One null time is enough to set both to the current time; the other value is then ignored.
    if (accessed == nullptr || modified == nullptr) {
      return Result(utimensat(AT_FDCWD, path.c_str(), nullptr, 0));
    }
    struct timespec times[2] = {{static_cast<time_t>(*accessed), 0}, {static_cast<time_t>(*modified), 0}};
    return Result(utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
  int SyncFolder(const std::string& path) override {
    // O_DIRECTORY makes the call fail for anything but a folder. A folder can be synced through a
    // read-only descriptor.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    const int rc = fsync(fd);
    // Saved before close, which could overwrite the reason fsync failed.
    const int error = errno;
    ::close(fd);
    return rc == 0 ? 0 : FailWithErrno(error);
  }
  int CurrentFolder(std::string& out) override {
    char buffer[4097];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
      out.clear();
      return errno;
    }
    out = buffer;
    return 0;
  }
};

// ---- A stdio stream over any IFile ----

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  return static_cast<ssize_t>(static_cast<IFile*>(cookie)->Read(buffer, size));
}

ssize_t CookieWrite(void* cookie, const char* data, size_t size) {
  // stdio takes 0 as a failed write.
  const int64_t n = static_cast<IFile*>(cookie)->Write(data, size);
  return n < 0 ? 0 : static_cast<ssize_t>(n);
}

// The stream expects the resulting position back in *position, whichever whence was used.
int CookieSeek(void* cookie, off64_t* position, int whence) {
  int64_t at = 0;
  if (static_cast<IFile*>(cookie)->Seek(*position, whence, &at) != 0) {
    return -1;
  }
  *position = at;
  return 0;
}

// The stream owns the file handed over in OpenStream, so closing the stream deletes it. errno is
// set after the delete, which could change it.
int CookieClose(void* cookie) {
  auto* file = static_cast<IFile*>(cookie);
  const int error = file->Close();
  delete file;
  return error == 0 ? 0 : (errno = error, -1);
}

std::atomic<IFileEnvironment*> g_current{nullptr};

// Writes the number in base 62, lowest digit first, padded with '0' to six characters: 63 gives
// "110000". Six digits have room for more than 56 billion values, so different 32-bit numbers give
// different names.
std::string Hex6(uint32_t value) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (int i = 0; i < 6; ++i) {
    out += kDigits[value % 62];
    value /= 62;
  }
  return out;
}

}  // namespace

// Only sets flags and never clears them, so out must start with all of them false. "w+xb" sets
// read, write, create, truncate and exclusive.
bool ParseOpenMode(const char* mode, SOpenMode& out) {
  if (mode == nullptr) {
    return false;
  }
  switch (mode[0]) {
    case 'r':
      out.read = true;
      break;
    case 'w':
      out.write = out.create = out.truncate = true;
      break;
    case 'a':
      out.write = out.create = out.append = true;
      break;
    default:
      return false;
  }
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p == '+') {
      out.read = out.write = true;
    } else if (*p == 'x') {
      out.exclusive = true;
    }
    // Other characters are ignored, as the C library's fopen does (callers
    // pass gzip modes such as "ab9").
  }
  return true;
}


FILE* IFileEnvironment::OpenStream(const std::string& path, const char* mode, uint32_t permissions) {
  std::unique_ptr<IFile> file = Open(path, mode, permissions);
  if (!file) {
    return nullptr;
  }
  SOpenMode m;
  // The result needs no check, as Open has already accepted the mode.
  ParseOpenMode(mode, m);
  if (m.append) {
    // Starts an appending stream at the end, so its position agrees with where the bytes go.
    file->Seek(0, SEEK_END, nullptr);
  }
  const cookie_io_functions_t functions{CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* stream = fopencookie(file.get(), mode, functions);
  if (stream != nullptr) {
    // From here CookieClose deletes the file. Without the release it would be destroyed on return
    // while the stream still used it.
    file.release();
  }
  return stream;
}

// Copies the whole file into memory instead of mapping it, so later writes to the file do not show
// in the result. The hint to read everything is unused, because that happens anyway.
int IFileEnvironment::MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool) {
  map.reset();
  std::unique_ptr<IFile> file = Open(path, "rb", 0);
  if (!file) {
    return errno;
  }
  SFileInfo info;
  if (const int error = file->Stat(info); error != 0) {
    return FailWithErrno(error);
  }
  if (info.isFolder) {
    return FailWithErrno(EISDIR);
  }
  std::vector<unsigned char> bytes(info.size);
  size_t done = 0;
  while (done < bytes.size()) {
    // A short read is continued from where it stopped; only 0 means the end.
    const int64_t n = file->ReadAt(done, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      // Cut short while being read: what is there is the file.
      bytes.resize(done);
      break;
    }
    done += static_cast<size_t>(n);
  }
  map = std::make_unique<CCopiedFile>(std::move(bytes));
  return 0;
}

uint32_t DrawScratchNumber() {
  static std::mt19937 generator{std::random_device{}()};
  static std::mutex generatorMutex;
  // The generator changes its state on each draw, so threads must take turns.
  std::lock_guard<std::mutex> hold(generatorMutex);
  return static_cast<uint32_t>(generator()) & 0xFFFFFFu;
}

std::unique_ptr<IFile> IFileEnvironment::CreateUniqueFile(const std::string& prefix, std::string& path,
                                                          uint32_t permissions) {
  std::unique_ptr<IFile> file = CreateUnderFreshName(100, [&](uint32_t number) {
    // Two draws make the six characters, from 62 letters and digits.
    path = prefix + Hex6((number << 8) ^ DrawScratchNumber());
    // The 'x' makes a name in use fail with EEXIST, the one error after which another name is
    // drawn.
    return Open(path, "w+xb", permissions);
  });
  if (!file) {
    // While names are tried, path holds the latest one. It is emptied on failure so the caller
    // does not take it for a file it owns.
    path.clear();
  }
  return file;
}

IFileEnvironment& SystemFileEnvironment() {
  static CPosixFileEnvironment s_posix;
  return s_posix;
}

IFileEnvironment& FileEnvironment() {
  // The acquire load pairs with the exchange in SetFileEnvironment, so a thread that sees a new
  // pointer also sees the object it points to fully built.
  IFileEnvironment* env = g_current.load(std::memory_order_acquire);
  return env != nullptr ? *env : SystemFileEnvironment();
}

IFileEnvironment* SetFileEnvironment(IFileEnvironment* env) {
  IFileEnvironment* previous = g_current.exchange(env, std::memory_order_acq_rel);
  // Never returns null, so the result can be passed back to restore the earlier environment. After
  // that g_current may hold the POSIX environment's address instead of null, which has the same
  // effect.
  return previous != nullptr ? previous : &SystemFileEnvironment();
}
