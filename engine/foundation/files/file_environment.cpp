/*
 * Implements file access behind IFileEnvironment and IFile three ways: on POSIX calls, on an
 * in-memory tree, and as a wrapper that injects faults into another environment. Callers get the
 * current environment from FileEnvironment(), which falls back to the POSIX one, and work on files
 * through the handles that Open returns. Reads and writes give a byte count, or -1 with errno set,
 * while other operations mostly return 0 or an errno value. The memory tree keeps a durable copy
 * beside the live one, so a crash can be played out, and the wrapper counts writes, syncs and
 * renames to decide when one fails. Handles of both refer back to their environment, which must
 * outlive them.
 */
#include "engine/foundation/files/file_environment.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets errno and also returns the code, so one "return Fail(x)" serves callers that check the
// result and callers that check errno.
int Fail(int error) {
  errno = error;
  return error;
}

// Must wrap the system call directly: errno means something only right after a failure, and
// another call in between could overwrite it.
int Result(int rc) {
  return rc == 0 ? 0 : errno;
}

// The fopen mode string broken into independent flags, shared by the POSIX opens, the stdio
// adapter and the memory environment so that they read a mode alike.
struct SOpenMode {
  bool read = false;
  bool write = false;
  bool create = false;
  bool truncate = false;
  bool append = false;
  bool exclusive = false;
};

// Only ever sets flags, so out must arrive freshly constructed. The first character is decisive,
// and null, an empty string or any letter but r, w and a is rejected. For example "w+xb" gives
// read, write, create, truncate and exclusive, with the b skipped.
bool ParseMode(const char* mode, SOpenMode& out) {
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

// Access mode comes first because O_RDONLY, O_WRONLY and O_RDWR are alternatives, not bits to
// combine. "a+" becomes O_RDWR, O_CREAT and O_APPEND. O_CLOEXEC is added in every case so that
// descriptors do not leak into programs started by exec.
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
  // These tests need the whole st_mode; the file type bits are gone from the mode stored below.
  info.isFolder = S_ISDIR(s.st_mode);
  info.isLink = S_ISLNK(s.st_mode);
  info.isRegular = S_ISREG(s.st_mode);
  info.size = static_cast<uint64_t>(s.st_size);
  info.accessed = s.st_atime;
  info.modified = s.st_mtime;
  // Widened to 64 bits before multiplying, as the product would overflow 32 bits. A time of 5 s
  // and 20 ns becomes 5000000020.
  info.modifiedNanoseconds = static_cast<int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  // Keeps the permission, set-id and sticky bits and drops the file type bits.
  info.mode = s.st_mode & 07777;
  info.owner = s.st_uid;
  info.device = static_cast<uint64_t>(s.st_dev);
  info.inode = static_cast<uint64_t>(s.st_ino);
}


// Owns its descriptor: the destructor closes it unless Close already did. Each call maps to one
// system call, so reads and writes may be short and callers have to loop if they need every byte.
class CPosixFile : public IFile {
public:
  explicit CPosixFile(int fd) : m_fd(fd) {}
  ~CPosixFile() override { Close(); }

  int64_t Read(void* buffer, size_t count) override { return ::read(m_fd, buffer, count); }
  int64_t Write(const void* data, size_t count) override { return ::write(m_fd, data, count); }
  // Uses an explicit offset and leaves the position used by Read and Write where it was.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return ::pread(m_fd, buffer, count, static_cast<off_t>(offset));
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    return ::pwrite(m_fd, data, count, static_cast<off_t>(offset));
  }
  // position is optional and is written only on success, with the resulting offset from the start
  // of the file.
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
  // LOCK_NB makes a conflicting lock fail with EWOULDBLOCK instead of waiting. flock locks belong
  // to the open file and not the process, so two Opens of the same path conflict even inside one
  // program.
  int Lock(EFileLock kind) override {
    return Result(flock(m_fd, (kind == EFileLock::shared ? LOCK_SH : LOCK_EX) | LOCK_NB));
  }
  int Unlock() override { return Result(flock(m_fd, LOCK_UN)); }
  int Descriptor() const override { return m_fd; }
  int Close() override {
    if (m_fd < 0) {
      return 0;
    }
    const int rc = ::close(m_fd);
    // Forgotten even if close reported an error, because the number may already be in use for
    // another file and a second close would hit that one. It also makes a repeated Close, such as
    // the destructor's, return 0.
    m_fd = -1;
    return Result(rc);
  }

private:
  int m_fd;
};

// Owns a mapping made by mmap and unmaps it on destruction, so pointers from Data() die with this
// object. A null address stands for an empty file, for which there is nothing to unmap.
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
  // Null for an empty file, the same answer CMappedFile gives, so callers see no difference
  // between the two kinds of map.
  const unsigned char* Data() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  size_t Size() const override { return m_bytes.size(); }

private:
  std::vector<unsigned char> m_bytes;
};


// Passes each operation to the operating system. It holds no state of its own, which is why a
// single shared instance is enough.
class CPosixFileEnvironment : public IFileEnvironment {
public:
  std::unique_ptr<IFile> Open(const std::string& path, const char* mode, uint32_t permissions) override {
    SOpenMode m;
    if (!ParseMode(mode, m)) {
      // Sets errno by hand, since no system call has run that would have set it; callers learn the
      // reason for a null result from errno.
      Fail(EINVAL);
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
    if (!ParseMode(mode, m)) {
      Fail(EINVAL);
      return nullptr;
    }
    const int fd = ::open(path.c_str(), OpenFlags(m), permissions);
    if (fd < 0) {
      return nullptr;
    }
    // Only the letter and an optional '+' go to fdopen: creation, truncation and exclusivity were
    // already settled by open. "w+xb" is passed as "w+", and "rb" as "r". Reading mode[0] is fine
    // here because ParseMode has rejected null.
    char fdMode[4] = {mode[0], m.read && m.write ? '+' : '\0', '\0', '\0'};
    FILE* stream = fdopen(fd, fdMode);
    if (stream == nullptr) {
      // Saved before the descriptor is closed, since close may change errno. The descriptor is
      // still ours at this point; once fdopen succeeds the stream owns it.
      const int error = errno;
      ::close(fd);
      Fail(error);
    }
    return stream;
  }
  int MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll) override {
    // Drops the caller's old map first, so after any failure map is null and cannot be mistaken
    // for the new file.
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
      // mmap refuses a length of zero, so an empty file succeeds with a map that has null data and
      // size 0.
      map = std::make_unique<CMappedFile>(nullptr, 0);
    } else {
      const size_t size = static_cast<size_t>(s.st_size);
      // MAP_POPULATE reads the pages in up front, at the cost of a slower call; without it they
      // are loaded when first touched. The mapping stays valid after the descriptor is closed
      // below.
      void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (readAll ? MAP_POPULATE : 0), fd, 0);
      if (address == MAP_FAILED) {
        error = errno;
      } else {
        map = std::make_unique<CMappedFile>(address, size);
      }
    }
    ::close(fd);
    // Sets errno again, because the close above may have changed it.
    return error == 0 ? 0 : Fail(error);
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
      // Every folder reports itself and its parent. Dropping them keeps a recursive caller from
      // looping and matches the memory environment, whose folders hold no such entries.
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(folder);
    return 0;
  }
  int Stat(const std::string& path, SFileInfo& info, bool followLinks) override {
    struct stat s {};
    // lstat describes a link itself and stat what it points to, so isLink can be true only when
    // followLinks is false.
    if ((followLinks ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s)) != 0) {
      return errno;
    }
    FillInfo(s, info);
    return 0;
  }
  int Access(const std::string& path, int mode) override { return Result(::access(path.c_str(), mode)); }
  int SetMode(const std::string& path, uint32_t mode) override { return Result(::chmod(path.c_str(), mode)); }
  int SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) override {
    // The two times go together: if either pointer is null, both are set to the current time and a
    // value given for the other is ignored.
    if (accessed == nullptr || modified == nullptr) {
      return Result(utimensat(AT_FDCWD, path.c_str(), nullptr, 0));
    }
    struct timespec times[2] = {{static_cast<time_t>(*accessed), 0}, {static_cast<time_t>(*modified), 0}};
    return Result(utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
  int SyncFolder(const std::string& path) override {
    // Opens the folder itself, because making a created, renamed or removed name durable takes an
    // fsync on the folder that holds it. O_DIRECTORY makes the open fail for anything else. An
    // empty path means the current folder.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return errno;
    }
    const int rc = fsync(fd);
    // Taken before close can overwrite it; it has meaning only when rc is not 0.
    const int error = errno;
    ::close(fd);
    return rc == 0 ? 0 : Fail(error);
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

// Receives the offset in position and must write the resulting absolute offset back there, which
// stdio relies on for its own bookkeeping.
int CookieSeek(void* cookie, off64_t* position, int whence) {
  int64_t at = 0;
  if (static_cast<IFile*>(cookie)->Seek(*position, whence, &at) != 0) {
    return -1;
  }
  *position = at;
  return 0;
}

// Runs from fclose and ends the ownership that OpenStream handed to the stream. The error is kept
// before the delete, then turned from a returned code into the -1 plus errno that stdio expects.
int CookieClose(void* cookie) {
  auto* file = static_cast<IFile*>(cookie);
  const int error = file->Close();
  delete file;
  return error == 0 ? 0 : (errno = error, -1);
}

// Null means that the system environment is in use. The pointer is not owned: whoever installs an
// environment must keep it alive until it is replaced and no longer used.
std::atomic<IFileEnvironment*> g_current{nullptr};

// Writes value in base 62 despite the name, lowest digit first and always six characters: 62 gives
// "010000". As 62 to the sixth is larger than 2 to the 32nd, no digits are lost and different
// values give different strings.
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

// Default for environments without descriptors of their own to hand to stdio: it opens an IFile
// and lets the Cookie functions forward the stream's calls to it.
FILE* IFileEnvironment::OpenStream(const std::string& path, const char* mode, uint32_t permissions) {
  std::unique_ptr<IFile> file = Open(path, mode, permissions);
  if (!file) {
    return nullptr;
  }
  SOpenMode m;
  ParseMode(mode, m);
  if (m.append) {
    // Starts an append stream at the end, so that its position is right before the first write.
    file->Seek(0, SEEK_END, nullptr);
  }
  const cookie_io_functions_t functions{CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* stream = fopencookie(file.get(), mode, functions);
  // Ownership moves only on success. If fopencookie fails, the unique_ptr still holds the file and
  // closes it; once it succeeds, CookieClose deletes it.
  if (stream != nullptr) {
    file.release();
  }
  return stream;
}

// Default for environments that cannot map: copies the whole file into memory. The readAll flag
// has no use here, as everything is read anyway.
int IFileEnvironment::MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool) {
  map.reset();
  std::unique_ptr<IFile> file = Open(path, "rb", 0);
  if (!file) {
    return errno;
  }
  SFileInfo info;
  if (const int error = file->Stat(info); error != 0) {
    return Fail(error);
  }
  // Checked before the size is used, since a folder's size says nothing about bytes to read.
  if (info.isFolder) {
    return Fail(EISDIR);
  }
  std::vector<unsigned char> bytes(info.size);
  size_t done = 0;
  // ReadAt may return fewer bytes than asked, so the loop goes on from what has arrived. The size
  // comes from the earlier Stat, and bytes added to the file after that are not included. If Stat
  // said 100 but reading ends after 60, the map has 60 bytes.
  while (done < bytes.size()) {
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

// Tries random names until one is free. On success path holds the name of the created file; on
// failure it is empty, the result is null and errno tells why.
std::unique_ptr<IFile> IFileEnvironment::CreateUniqueFile(const std::string& prefix, std::string& path,
                                                          uint32_t permissions) {
  // One generator serves all callers and threads. Drawing a number changes its state, hence the
  // mutex, which is held for the draw only and not while the file is opened.
  static std::mt19937 generator{std::random_device{}()};
  static std::mutex generatorMutex;
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t value;
    {
      std::lock_guard<std::mutex> hold(generatorMutex);
      value = static_cast<uint32_t>(generator());
    }
    path = prefix + Hex6(value);
    // The x makes the check for an existing name and the creation one step, so two callers that
    // draw the same name cannot both get the file.
    std::unique_ptr<IFile> file = Open(path, "w+xb", permissions);
    if (file) {
      return file;
    }
    // Only a name already taken is worth another try. An error such as a missing folder would come
    // back with every name.
    if (errno != EEXIST) {
      break;
    }
  }
  path.clear();
  return nullptr;
}

IFileEnvironment& SystemFileEnvironment() {
  // Built on first use, and C++ guarantees that this happens once even with several threads, so it
  // also works for callers that run during static initialisation.
  static CPosixFileEnvironment s_posix;
  return s_posix;
}

IFileEnvironment& FileEnvironment() {
  // Acquire pairs with the exchange in SetFileEnvironment: a thread that sees the new pointer also
  // sees the environment fully set up.
  IFileEnvironment* env = g_current.load(std::memory_order_acquire);
  return env != nullptr ? *env : SystemFileEnvironment();
}

// Null goes back to the system environment. The returned pointer is never null, so a caller can
// pass it back later to restore what was there before.
IFileEnvironment* SetFileEnvironment(IFileEnvironment* env) {
  IFileEnvironment* previous = g_current.exchange(env, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &SystemFileEnvironment();
}

// ---- In memory ----

struct CMemoryFileEnvironment::SNode {
  // A file or folder in the memory tree. Nodes are held by shared_ptr because several names may
  // share one (see Link), and an open CMemoryFile keeps its node alive after the last name is
  // removed. Files use data and synced, folders use children and syncedChildren; the second of
  // each pair is what a crash leaves behind.
  bool folder = false;
  std::map<std::string, std::shared_ptr<SNode>> children;
  // The names the folder held at its last SyncFolder.
  std::map<std::string, std::shared_ptr<SNode>> syncedChildren;
  std::vector<unsigned char> data;
  // The file's bytes at its last Sync; empty for a file never synced.
  std::vector<unsigned char> synced;
  uint32_t mode = 0644;
  int64_t accessed = 0;
  int64_t modified = 0;
  // Number of handles holding a shared lock. While exclusiveHolder is set it is 0, as Lock grants
  // one kind or the other.
  int32_t sharedLocks = 0;
  // Address of the CMemoryFile with the exclusive lock, used only for comparison and never
  // followed.
  const void* exclusiveHolder = nullptr;
  uint64_t inode = 0;
};

namespace {

// Works on the text alone. Leading, trailing and doubled slashes vanish, "." is skipped and ".."
// drops the part before it, or nothing at the root: "/a/./b/../c" gives a and c. Relative and
// absolute paths come out the same, and both "" and "/" give an empty list, meaning the root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    // Steps past the slash. After the last part this is size + 1, which ends the loop; at == size
    // is still allowed and gives an empty part that is skipped.
    at = end + 1;
  }
  return parts;
}

}  // namespace

// An open handle on a node. Node contents and lock state are guarded by the environment's mutex,
// while the position belongs to the handle. m_node becomes null on Close, and later operations
// then fail with EBADF.
class CMemoryFile : public IFile {
public:
  CMemoryFile(CMemoryFileEnvironment& env, std::shared_ptr<CMemoryFileEnvironment::SNode> node, bool read,
              bool write, bool append)
      : m_env(env), m_node(std::move(node)), m_read(read), m_write(write), m_append(append) {}
  ~CMemoryFile() override { Close(); }

  int64_t Read(void* buffer, size_t count) override {
    const int64_t n = ReadAt(m_position, buffer, count);
    if (n > 0) {
      m_position += static_cast<uint64_t>(n);
    }
    return n;
  }
  int64_t Write(const void* data, size_t count) override {
    // An append write goes to the current end wherever the position was. The lock ends with this
    // block because WriteAt takes the same mutex, and std::mutex cannot be locked twice by one
    // thread.
    if (m_append && m_node) {
      std::lock_guard<std::mutex> hold(m_env.m_mutex);
      m_position = m_node->data.size();
    }
    const int64_t n = WriteAt(m_position, data, count);
    if (n > 0) {
      m_position += static_cast<uint64_t>(n);
    }
    return n;
  }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    if (!m_node || !m_read) {
      // The comma sets errno through Fail and then yields -1, the failure result for reads and
      // writes.
      return Fail(EBADF), -1;
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    const auto& data = m_node->data;
    // At or past the end there is nothing to read, which is reported as 0 and not as an error. It
    // also keeps the subtraction below from wrapping around.
    if (offset >= data.size()) {
      return 0;
    }
    // Cuts the request at the end of the data: with 10 bytes, offset 8 and count 5, two bytes are
    // copied.
    const size_t n = std::min<uint64_t>(count, data.size() - offset);
    memcpy(buffer, data.data() + offset, n);
    return static_cast<int64_t>(n);
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    if (!m_node || !m_write) {
      return Fail(EBADF), -1;
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    auto& bytes = m_node->data;
    if (offset + count > bytes.size()) {
      // resize fills with zeros, so writing past the end leaves a zeroed gap. With 4 bytes held,
      // writing 2 at offset 6 makes the size 8, and bytes 4 and 5 are zero.
      bytes.resize(offset + count);
    }
    if (count > 0) {
      memcpy(bytes.data() + offset, data, count);
    }
    // The environment's clock is a counter raised on each change and not the time of day, so two
    // writes in quick succession still get different modification times.
    m_node->modified = ++m_env.m_clock;
    return static_cast<int64_t>(count);
  }
  int Seek(int64_t offset, int whence, int64_t* position) override {
    if (!m_node) {
      return Fail(EBADF);
    }
    int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<int64_t>(m_position);
    } else if (whence == SEEK_END) {
      std::lock_guard<std::mutex> hold(m_env.m_mutex);
      base = static_cast<int64_t>(m_node->data.size());
    } else if (whence != SEEK_SET) {
      return Fail(EINVAL);
    }
    // Only a position before the start is refused. One past the end is allowed: reads there return
    // 0 and a write fills the gap with zeros.
    if (base + offset < 0) {
      return Fail(EINVAL);
    }
    m_position = static_cast<uint64_t>(base + offset);
    if (position != nullptr) {
      *position = static_cast<int64_t>(m_position);
    }
    return 0;
  }
  int Truncate(uint64_t size) override {
    if (!m_node || !m_write) {
      // An open but read-only handle gives EINVAL, a closed one EBADF.
      return Fail(m_node ? EINVAL : EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    m_node->data.resize(size);
    m_node->modified = ++m_env.m_clock;
    return 0;
  }
  int Sync() override {
    if (!m_node) {
      return Fail(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    // Makes the bytes survive SimulateCrash. The file's name is separate and needs a SyncFolder on
    // the folder holding it.
    m_node->synced = m_node->data;
    return 0;
  }
  int Stat(SFileInfo& info) override {
    if (!m_node) {
      return Fail(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    info = SFileInfo();
    info.isRegular = true;
    info.size = m_node->data.size();
    info.accessed = m_node->accessed;
    info.modified = m_node->modified;
    info.modifiedNanoseconds = m_node->modified * 1000000000;
    info.inode = m_node->inode;
    info.mode = m_node->mode;
    info.owner = static_cast<uint32_t>(geteuid());
    return 0;
  }
  int SetMode(uint32_t mode) override {
    if (!m_node) {
      return Fail(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    m_node->mode = mode & 07777;
    return 0;
  }
  int Lock(EFileLock kind) override {
    if (!m_node) {
      return Fail(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    // Gives up this handle's own lock first, so that it does not block itself. A sole shared
    // holder can thus turn exclusive: sharedLocks drops from 1 to 0 and the request succeeds. With
    // a second shared holder it drops from 2 to 1, the request fails with EWOULDBLOCK, and this
    // handle is left with no lock.
    ReleaseLocked();
    if (m_node->exclusiveHolder != nullptr ||
        (kind == EFileLock::exclusive && m_node->sharedLocks > 0)) {
      return Fail(EWOULDBLOCK);
    }
    if (kind == EFileLock::exclusive) {
      m_node->exclusiveHolder = this;
    } else {
      ++m_node->sharedLocks;
    }
    m_lock = kind == EFileLock::exclusive ? 2 : 1;
    return 0;
  }
  int Unlock() override {
    if (!m_node) {
      return Fail(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    ReleaseLocked();
    return 0;
  }
  int Close() override {
    if (!m_node) {
      return 0;
    }
    {
      std::lock_guard<std::mutex> hold(m_env.m_mutex);
      // Has to come before the node is let go, since the lock state lives in the node; otherwise
      // other handles would stay locked out.
      ReleaseLocked();
    }
    m_node.reset();
    return 0;
  }

private:
  // The caller must hold the environment's mutex. Does nothing when no lock is held, so Lock,
  // Unlock and Close can all call it without checking.
  void ReleaseLocked() {
    if (m_lock == 2 && m_node->exclusiveHolder == this) {
      m_node->exclusiveHolder = nullptr;
    } else if (m_lock == 1 && m_node->sharedLocks > 0) {
      --m_node->sharedLocks;
    }
    m_lock = 0;
  }

  CMemoryFileEnvironment& m_env;
  std::shared_ptr<CMemoryFileEnvironment::SNode> m_node;
  bool m_read;
  bool m_write;
  bool m_append;
  uint64_t m_position = 0;
  // What this handle holds: 0 for no lock, 1 for shared, 2 for exclusive.
  int m_lock = 0;
};

CMemoryFileEnvironment::CMemoryFileEnvironment() : m_root(std::make_shared<SNode>()) {
  m_root->folder = true;
  m_root->mode = 0755;
  m_root->inode = ++m_inodes;
}

CMemoryFileEnvironment::~CMemoryFileEnvironment() = default;

// Walks down from the root and returns null if any part is missing or a file stands where a folder
// is needed. Takes no lock itself: callers already hold m_mutex.
std::shared_ptr<CMemoryFileEnvironment::SNode> CMemoryFileEnvironment::Find(const std::string& path) const {
  std::shared_ptr<SNode> node = m_root;
  for (const std::string& part : SplitPath(path)) {
    if (!node->folder) {
      return nullptr;
    }
    auto it = node->children.find(part);
    if (it == node->children.end()) {
      return nullptr;
    }
    node = it->second;
  }
  // "name/" names a folder only.
  if (!path.empty() && path.back() == '/' && !node->folder) {
    return nullptr;
  }
  return node;
}

// Finds the folder that holds the last part of path and gives that part as name, whether or not it
// exists, which lets creating operations use it too. The caller must hold m_mutex. The root has no
// parent and gives EINVAL, which MakeFolder and RemoveFolder turn into errors of their own.
int CMemoryFileEnvironment::Parent(const std::string& path, std::shared_ptr<SNode>& folder, std::string& name) const {
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) {
    return Fail(EINVAL);
  }
  name = parts.back();
  parts.pop_back();
  folder = m_root;
  for (const std::string& part : parts) {
    auto it = folder->children.find(part);
    if (it == folder->children.end()) {
      return Fail(ENOENT);
    }
    folder = it->second;
    if (!folder->folder) {
      return Fail(ENOTDIR);
    }
  }
  return 0;
}

std::unique_ptr<IFile> CMemoryFileEnvironment::Open(const std::string& path, const char* mode, uint32_t permissions) {
  SOpenMode m;
  if (!ParseMode(mode, m) || path.empty()) {
    Fail(path.empty() ? ENOENT : EINVAL);
    return nullptr;
  }
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(path, folder, name) != 0) {
    return nullptr;
  }
  auto it = folder->children.find(name);
  std::shared_ptr<SNode> node;
  if (it != folder->children.end()) {
    node = it->second;
    if (m.exclusive) {
      Fail(EEXIST);
      return nullptr;
    }
    if (node->folder) {
      Fail(EISDIR);
      return nullptr;
    }
    if (m.truncate) {
      // Clears the live bytes only. The synced copy stays, so a crash before the next Sync brings
      // the old contents back.
      node->data.clear();
      node->modified = ++m_clock;
    }
  } else {
    if (!m.create) {
      Fail(ENOENT);
      return nullptr;
    }
    node = std::make_shared<SNode>();
    node->inode = ++m_inodes;
    // Takes away write permission for group and others, as a umask of 022 would: 0666 becomes
    // 0644.
    node->mode = permissions & 0777 & ~0022u;
    node->accessed = node->modified = ++m_clock;
    // Adds the live name only. Until the folder is synced, a crash makes the file disappear; if
    // the folder was synced but the file was not, the file comes back empty.
    folder->children[name] = node;
  }
  return std::make_unique<CMemoryFile>(*this, node, m.read, m.write, m.append);
}

int CMemoryFileEnvironment::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> fromFolder;
  std::shared_ptr<SNode> toFolder;
  std::string fromName;
  std::string toName;
  if (Parent(from, fromFolder, fromName) != 0 || Parent(to, toFolder, toName) != 0) {
    return errno;
  }
  auto it = fromFolder->children.find(fromName);
  if (it == fromFolder->children.end()) {
    return Fail(ENOENT);
  }
  std::shared_ptr<SNode> node = it->second;
  // A folder cannot move into itself.
  if (node->folder) {
    const std::vector<std::string> source = SplitPath(from);
    const std::vector<std::string> target = SplitPath(to);
    // Refused when the source parts are a true prefix of the target parts: "/a" to "/a/b" would
    // cut the folder off from the root. Equal paths pass and are handled as the same node below.
    if (target.size() > source.size() && std::equal(source.begin(), source.end(), target.begin())) {
      return Fail(EINVAL);
    }
  }
  auto target = toFolder->children.find(toName);
  if (target != toFolder->children.end()) {
    // Both names already lead to the same node, either as one path or as hard links. As with POSIX
    // rename this succeeds and changes nothing, so both links remain.
    if (target->second == node) {
      return 0;
    }
    if (target->second->folder != node->folder) {
      return Fail(node->folder ? ENOTDIR : EISDIR);
    }
    // Only an empty folder may be replaced, or its contents would vanish with it.
    if (target->second->folder && !target->second->children.empty()) {
      return Fail(ENOTEMPTY);
    }
  }
  fromFolder->children.erase(it);
  // Replaces an existing target. Handles open on the replaced file keep its node and go on working
  // with the old contents. Only the live names change, so the rename lasts through a crash only
  // after a SyncFolder.
  toFolder->children[toName] = node;
  return 0;
}

int CMemoryFileEnvironment::Link(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(from);
  if (!node) {
    return Fail(ENOENT);
  }
  if (node->folder) {
    return Fail(EPERM);
  }
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(to, folder, name) != 0) {
    return errno;
  }
  if (folder->children.count(name) != 0) {
    return Fail(EEXIST);
  }
  // Shares the node instead of copying it, so a write through either name shows up under both, and
  // removing one leaves the other.
  folder->children[name] = node;
  return 0;
}

int CMemoryFileEnvironment::Remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(path, folder, name) != 0) {
    return errno;
  }
  auto it = folder->children.find(name);
  if (it == folder->children.end()) {
    return Fail(ENOENT);
  }
  if (it->second->folder) {
    return Fail(EISDIR);
  }
  // Removes the name only. The node lives on while another link, an open handle or a folder's
  // synced names refer to it.
  folder->children.erase(it);
  return 0;
}

int CMemoryFileEnvironment::MakeFolder(const std::string& path, uint32_t permissions) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(path, folder, name) != 0) {
    // Parent's EINVAL means that the path is the root, which exists already.
    return errno == EINVAL ? Fail(EEXIST) : errno;
  }
  if (folder->children.count(name) != 0) {
    return Fail(EEXIST);
  }
  auto node = std::make_shared<SNode>();
  node->inode = ++m_inodes;
  node->folder = true;
  node->mode = permissions & 0777 & ~0022u;
  node->accessed = node->modified = ++m_clock;
  folder->children[name] = node;
  return 0;
}

int CMemoryFileEnvironment::RemoveFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(path, folder, name) != 0) {
    // The root cannot be removed, so Parent's EINVAL is reported as EBUSY.
    return errno == EINVAL ? Fail(EBUSY) : errno;
  }
  auto it = folder->children.find(name);
  if (it == folder->children.end()) {
    return Fail(ENOENT);
  }
  if (!it->second->folder) {
    return Fail(ENOTDIR);
  }
  if (!it->second->children.empty()) {
    return Fail(ENOTEMPTY);
  }
  folder->children.erase(it);
  return 0;
}

int CMemoryFileEnvironment::ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return Fail(ENOENT);
  }
  if (!node->folder) {
    return Fail(ENOTDIR);
  }
  // The map is ordered, so names come out sorted, unlike the POSIX listing, which follows readdir.
  for (const auto& [name, child] : node->children) {
    names.push_back(name);
  }
  return 0;
}

// The followLinks flag is ignored, as the tree has no symbolic links. For a folder the size is 0.
int CMemoryFileEnvironment::Stat(const std::string& path, SFileInfo& info, bool) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return Fail(ENOENT);
  }
  info = SFileInfo();
  info.isFolder = node->folder;
  info.isRegular = !node->folder;
  info.size = node->data.size();
  info.accessed = node->accessed;
  info.modified = node->modified;
  info.modifiedNanoseconds = node->modified * 1000000000;
  info.inode = node->inode;
  info.mode = node->mode;
  info.owner = static_cast<uint32_t>(geteuid());
  return 0;
}

// Checks only that the path exists. The requested mode is ignored and stored permissions are not
// enforced.
int CMemoryFileEnvironment::Access(const std::string& path, int) {
  std::lock_guard<std::mutex> hold(m_mutex);
  return Find(path) ? 0 : Fail(ENOENT);
}

int CMemoryFileEnvironment::SetMode(const std::string& path, uint32_t mode) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return Fail(ENOENT);
  }
  node->mode = mode & 07777;
  return 0;
}

int CMemoryFileEnvironment::SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return Fail(ENOENT);
  }
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // As in the POSIX version, the times count only if both are given; otherwise both become the
  // current time.
  node->accessed = accessed != nullptr && modified != nullptr ? *accessed : now;
  node->modified = accessed != nullptr && modified != nullptr ? *modified : now;
  return 0;
}

int CMemoryFileEnvironment::SyncFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path.empty() ? "/" : path);
  if (!node) {
    return Fail(ENOENT);
  }
  if (!node->folder) {
    return Fail(ENOTDIR);
  }
  // Records this folder's names and nothing deeper: neither the bytes of its files nor the names
  // in its subfolders become durable by this.
  node->syncedChildren = node->children;
  return 0;
}

int CMemoryFileEnvironment::CurrentFolder(std::string& out) {
  out = "/";
  return 0;
}

namespace {

// Puts back, below folder, what was durable: each folder's names at its
// last folder sync and each file's bytes at its last sync (or, with
// keepCurrent, makes what is there now durable).
void RestoreDurable(CMemoryFileEnvironment::SNode& folder, bool keepCurrent) {
  if (keepCurrent) {
    folder.syncedChildren = folder.children;
  } else {
    // Done before the loop, so that it visits the restored names. A file renamed without a folder
    // sync returns under its old name, and one created since the last sync is gone.
    folder.children = folder.syncedChildren;
  }
  for (auto& [name, child] : folder.children) {
    if (child->folder) {
      RestoreDurable(*child, keepCurrent);
    } else if (keepCurrent) {
      child->synced = child->data;
    } else {
      // A file with two links may be visited twice; the second pass repeats the same copy and
      // changes nothing.
      child->data = child->synced;
    }
  }
}

}  // namespace

// Rolls the tree back as a power loss would. If a file was written, synced and renamed over
// another without a SyncFolder, the old name mapping comes back although the new bytes were
// durable.
void CMemoryFileEnvironment::SimulateCrash() {
  std::lock_guard<std::mutex> hold(m_mutex);
  RestoreDurable(*m_root, false);
}

// Makes the present state the baseline, so that a later SimulateCrash undoes only what was done
// after this call.
void CMemoryFileEnvironment::SyncEverything() {
  std::lock_guard<std::mutex> hold(m_mutex);
  RestoreDurable(*m_root, true);
}

// ---- Faults ----

namespace {

// Wraps a file of the inner environment and asks the CFaultyFileEnvironment before passing a call
// on. Writes and syncs go through its counters; the other checked calls fail only while the
// environment is down.
class CFaultyFile : public IFile {
public:
  CFaultyFile(CFaultyFileEnvironment& env, std::unique_ptr<IFile> inner) : m_env(env), m_inner(std::move(inner)) {}

  int64_t Read(void* buffer, size_t count) override {
    return m_env.IsDown() ? (Fail(EIO), -1) : m_inner->Read(buffer, count);
  }
  int64_t Write(const void* data, size_t count) override {
    int error = 0;
    const int64_t allowed = m_env.AdmitWrite(count, &error);
    // An error with nothing allowed is a plain failure. An error with some bytes allowed is a
    // short write, which goes ahead below. A count of 0 without an error is passed on as usual.
    if (allowed <= 0 && error != 0) {
      return Fail(error), -1;
    }
    const int64_t n = m_inner->Write(data, static_cast<size_t>(allowed));
    if (n >= 0 && error != 0 && static_cast<size_t>(n) < count) {
      // Leaves the reason for a short write in errno although the result is not negative: a halved
      // write of 10 returns 5 with ENOSPC.
      errno = error;
    }
    return n;
  }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return m_env.IsDown() ? (Fail(EIO), -1) : m_inner->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    int error = 0;
    // Draws on the same write count and space budget as Write, so a fault set for the nth write
    // can hit either method.
    const int64_t allowed = m_env.AdmitWrite(count, &error);
    if (allowed <= 0 && error != 0) {
      return Fail(error), -1;
    }
    return m_inner->WriteAt(offset, data, static_cast<size_t>(allowed));
  }
  int Seek(int64_t offset, int whence, int64_t* position) override {
    return m_env.IsDown() ? Fail(EIO) : m_inner->Seek(offset, whence, position);
  }
  int Truncate(uint64_t size) override { return m_env.IsDown() ? Fail(EIO) : m_inner->Truncate(size); }
  int Sync() override {
    const int error = m_env.AdmitSync();
    return error != 0 ? Fail(error) : m_inner->Sync();
  }
  int Stat(SFileInfo& info) override { return m_env.IsDown() ? Fail(EIO) : m_inner->Stat(info); }
  int SetMode(uint32_t mode) override { return m_env.IsDown() ? Fail(EIO) : m_inner->SetMode(mode); }
  int Lock(EFileLock kind) override { return m_env.IsDown() ? Fail(EIO) : m_inner->Lock(kind); }
  // Unlock and Close work even while the environment is down, so handles can still be cleaned up
  // after a simulated crash.
  int Unlock() override { return m_inner->Unlock(); }
  int Close() override { return m_inner->Close(); }

private:
  CFaultyFileEnvironment& m_env;
  std::unique_ptr<IFile> m_inner;
};

}  // namespace

void CFaultyFileEnvironment::FailWrite(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // nth counts from now, with 1 meaning the next write: after 3 writes, nth 1 stores 4. The count
  // only goes up, so the fault strikes once. The other nth settings work the same way.
  m_failWriteAt = m_writes + nth;
  m_failWriteError = error;
}

void CFaultyFileEnvironment::ShortWrite(int nth) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_shortWriteAt = m_writes + nth;
}

void CFaultyFileEnvironment::NoSpaceAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // The budget is shared by all files opened here, and removing a file gives nothing back. With
  // 100 bytes, a write of 60 passes, a second one of 60 is cut to 40, and the next fails with
  // ENOSPC.
  m_spaceLimited = true;
  m_spaceLeft = bytes;
}

void CFaultyFileEnvironment::FailRename(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_failRenameAt = m_renames + nth;
  m_failRenameError = error;
}

void CFaultyFileEnvironment::FailSync(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_failSyncAt = m_syncs + nth;
  m_failSyncError = error;
}

// At the nth rename the environment goes down and crash is run in place of the rename. It stays
// down, failing operations with EIO, until Restart or Reset.
void CFaultyFileEnvironment::CrashAtRename(int nth, std::function<void()> crash) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_crashRenameAt = m_renames + nth;
  m_crash = std::move(crash);
}

void CFaultyFileEnvironment::Restart() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Only brings the environment back up; faults still waiting and the space limit stay in force,
  // unlike with Reset.
  m_down = false;
}

void CFaultyFileEnvironment::Reset() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Disarms the triggers but leaves the counters running, which does no harm because new triggers
  // are set relative to them.
  m_failWriteAt = m_shortWriteAt = m_failRenameAt = m_failSyncAt = m_crashRenameAt = 0;
  m_spaceLimited = false;
  m_crash = nullptr;
  m_down = false;
}

// Decides how many of count bytes may be written and sets error if that is fewer than asked
// because of a fault. A failing write takes precedence and uses no space; a halved one is then
// also held to the space left, so 10 bytes become 5, and 3 if only 3 are left.
int64_t CFaultyFileEnvironment::AdmitWrite(size_t count, int* error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  *error = 0;
  if (m_down) {
    *error = EIO;
    return 0;
  }
  // Counted only while the environment is up, so attempts made while it is down do not move the
  // nth write.
  ++m_writes;
  if (m_writes == m_failWriteAt) {
    *error = m_failWriteError;
    return 0;
  }
  uint64_t allowed = count;
  if (m_writes == m_shortWriteAt && count > 0) {
    allowed = count / 2;
    *error = ENOSPC;
  }
  if (m_spaceLimited && allowed > m_spaceLeft) {
    allowed = m_spaceLeft;
    *error = ENOSPC;
  }
  if (m_spaceLimited) {
    m_spaceLeft -= allowed;
  }
  return static_cast<int64_t>(allowed);
}

// File syncs and folder syncs share this one count, so FailSync's nth runs over both kinds in the
// order they happen.
int CFaultyFileEnvironment::AdmitSync() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_down) {
    return EIO;
  }
  ++m_syncs;
  return m_syncs == m_failSyncAt ? m_failSyncError : 0;
}

std::unique_ptr<IFile> CFaultyFileEnvironment::Open(const std::string& path, const char* mode, uint32_t permissions) {
  if (m_down) {
    Fail(EIO);
    return nullptr;
  }
  std::unique_ptr<IFile> inner = m_inner.Open(path, mode, permissions);
  if (!inner) {
    return nullptr;
  }
  // The wrapper is what puts the file's later writes and syncs under the fault settings. It refers
  // back to this environment, which must therefore outlive the file.
  return std::make_unique<CFaultyFile>(*this, std::move(inner));
}

int CFaultyFileEnvironment::Rename(const std::string& from, const std::string& to) {
  std::function<void()> crash;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_down) {
      return Fail(EIO);
    }
    ++m_renames;
    if (m_renames == m_failRenameAt) {
      return Fail(m_failRenameError);
    }
    if (m_renames == m_crashRenameAt) {
      // Set before the callback runs, so operations attempted meanwhile already fail. The callback
      // is copied here and called after the lock is released, which lets it call back into this
      // environment, for example Restart, without deadlock.
      m_down = true;
      crash = m_crash;
    }
  }
  if (crash) {
    crash();
    // The inner rename is never reached: the crash happened just before it, and the caller sees
    // EIO.
    return Fail(EIO);
  }
  return m_inner.Rename(from, to);
}

int CFaultyFileEnvironment::MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll) {
  // Reset here as well, so that the caller is not left with an old map when the environment is
  // down. Maps handed out earlier are not wrapped and remain readable.
  map.reset();
  return m_down ? Fail(EIO) : m_inner.MapFile(path, map, readAll);
}
// This and the simple operations below are not counted; they fail only while the environment is
// down.
int CFaultyFileEnvironment::Link(const std::string& from, const std::string& to) {
  return m_down ? Fail(EIO) : m_inner.Link(from, to);
}
int CFaultyFileEnvironment::Remove(const std::string& path) {
  return m_down ? Fail(EIO) : m_inner.Remove(path);
}
int CFaultyFileEnvironment::MakeFolder(const std::string& path, uint32_t permissions) {
  return m_down ? Fail(EIO) : m_inner.MakeFolder(path, permissions);
}
int CFaultyFileEnvironment::RemoveFolder(const std::string& path) {
  return m_down ? Fail(EIO) : m_inner.RemoveFolder(path);
}
int CFaultyFileEnvironment::ListFolder(const std::string& path, std::vector<std::string>& names) {
  return m_down ? Fail(EIO) : m_inner.ListFolder(path, names);
}
int CFaultyFileEnvironment::Stat(const std::string& path, SFileInfo& info, bool followLinks) {
  return m_down ? Fail(EIO) : m_inner.Stat(path, info, followLinks);
}
int CFaultyFileEnvironment::Access(const std::string& path, int mode) {
  return m_down ? Fail(EIO) : m_inner.Access(path, mode);
}
int CFaultyFileEnvironment::SetMode(const std::string& path, uint32_t mode) {
  return m_down ? Fail(EIO) : m_inner.SetMode(path, mode);
}
int CFaultyFileEnvironment::SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) {
  return m_down ? Fail(EIO) : m_inner.SetTimes(path, accessed, modified);
}
int CFaultyFileEnvironment::SyncFolder(const std::string& path) {
  // Uses the same admission as a file's Sync, which also covers the down state.
  const int error = AdmitSync();
  return error != 0 ? Fail(error) : m_inner.SyncFolder(path);
}
int CFaultyFileEnvironment::CurrentFolder(std::string& out) {
  // Answered even while the environment is down.
  return m_inner.CurrentFolder(out);
}
