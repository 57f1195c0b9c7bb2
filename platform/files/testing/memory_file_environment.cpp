/*
 * Keeps a tree of folders and files in memory and can throw away what was not made durable. Paths
 * are cut into cleaned parts and walked from the root through each folder's map of names to shared
 * nodes; Open gives out a handle that shares the file's node. Each node holds a current and a
 * synced state: Sync copies a file's bytes across, SyncFolder a folder's names, and a simulated
 * crash copies both back. One mutex per environment guards nodes, clock and inode numbers, and the
 * path helpers expect the caller to hold it.
 */
#include "platform/files/testing/file_environment_doubles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <unistd.h>

// A file or a folder; name maps, open handles and synced names share it by pointer. A removed file
// therefore lives on while a handle is open or a folder's synced names still list it.
struct CMemoryFileEnvironment::SNode {
  bool folder = false;
  std::map<std::string, std::shared_ptr<SNode>> children;
  // The names the folder held at its last SyncFolder.
  std::map<std::string, std::shared_ptr<SNode>> syncedChildren;
  std::vector<unsigned char> data;
  std::vector<unsigned char> synced;
  uint32_t mode = 0644;
  int64_t accessed = 0;
  int64_t modified = 0;
  int32_t sharedLocks = 0;
  const void* exclusiveHolder = nullptr;
  uint64_t inode = 0;
};

namespace {

// Drops empty parts and ".", and resolves ".." by text alone, before any lookup: "/a//b/../c"
// gives a, c, and ".." at the top is ignored. Absolute and relative paths come out the same, and
// "/" or an empty path gives no parts.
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
    at = end + 1;
  }
  return parts;
}

}  // namespace

// An open handle: its own position and lock on a shared node, with a null node once closed. It
// stays outside the unnamed namespace because the header's friend declaration names the global
// class, which gives it m_mutex and m_clock.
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
    if (m_append && m_node) {
      std::lock_guard<std::mutex> hold(m_env.m_mutex);
      // Appending moves to the current end on each write, wherever Seek left the position. The
      // lock is given up before WriteAt, which takes the same non-recursive mutex.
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
      return FailWithErrno(EBADF), -1;
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    const auto& data = m_node->data;
    // Reading at or past the end returns 0, and the check keeps the subtraction below from
    // wrapping. With 10 bytes, offset 7 and count 8 give 3.
    if (offset >= data.size()) {
      return 0;
    }
    const size_t n = std::min<uint64_t>(count, data.size() - offset);
    memcpy(buffer, data.data() + offset, n);
    return static_cast<int64_t>(n);
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    if (!m_node || !m_write) {
      return FailWithErrno(EBADF), -1;
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    auto& bytes = m_node->data;
    if (offset + count > bytes.size()) {
      // Growing fills any gap with zeros: 2 bytes at offset 10 of a 4-byte file make it 12 long,
      // with bytes 4 to 9 zero.
      bytes.resize(offset + count);
    }
    if (count > 0) {
      memcpy(bytes.data() + offset, data, count);
    }
    // The clock is a counter that steps by one second per change, so successive changes get
    // different times without waiting.
    m_node->modified = ++m_env.m_clock;
    return static_cast<int64_t>(count);
  }
  int Seek(int64_t offset, int whence, int64_t* position) override {
    if (!m_node) {
      return FailWithErrno(EBADF);
    }
    int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<int64_t>(m_position);
    } else if (whence == SEEK_END) {
      std::lock_guard<std::mutex> hold(m_env.m_mutex);
      base = static_cast<int64_t>(m_node->data.size());
    } else if (whence != SEEK_SET) {
      return FailWithErrno(EINVAL);
    }
    if (base + offset < 0) {
      return FailWithErrno(EINVAL);
    }
    m_position = static_cast<uint64_t>(base + offset);
    if (position != nullptr) {
      *position = static_cast<int64_t>(m_position);
    }
    return 0;
  }
  int Truncate(uint64_t size) override {
    if (!m_node || !m_write) {
      return FailWithErrno(m_node ? EINVAL : EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    m_node->data.resize(size);
    m_node->modified = ++m_env.m_clock;
    return 0;
  }
  int Sync() override {
    if (!m_node) {
      return FailWithErrno(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    // Covers the bytes only; a new file's name also needs SyncFolder on its folder to survive a
    // crash.
    m_node->synced = m_node->data;
    return 0;
  }
  int Stat(SFileInfo& info) override {
    if (!m_node) {
      return FailWithErrno(EBADF);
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
      return FailWithErrno(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    m_node->mode = mode & 07777;
    return 0;
  }
  int Lock(EFileLock kind) override {
    if (!m_node) {
      return FailWithErrno(EBADF);
    }
    std::lock_guard<std::mutex> hold(m_env.m_mutex);
    // The old lock goes first, so a sole shared holder can turn exclusive: its count drops from 1
    // to 0. With two shared holders the count only drops to 1, and the exclusive request fails
    // with EWOULDBLOCK. A refused handle is left with no lock at all.
    ReleaseLocked();
    if (m_node->exclusiveHolder != nullptr ||
        (kind == EFileLock::exclusive && m_node->sharedLocks > 0)) {
      return FailWithErrno(EWOULDBLOCK);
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
      return FailWithErrno(EBADF);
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
      // Has to come before the node is let go, as the lock state lives there. The destructor calls
      // Close too, so a second call finds no node and succeeds.
      ReleaseLocked();
    }
    m_node.reset();
    return 0;
  }

private:
  // The caller holds the mutex, and m_node is not null.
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
  // 0 is no lock, 1 shared, 2 exclusive.
  int m_lock = 0;
};

CMemoryFileEnvironment::CMemoryFileEnvironment() : m_root(std::make_shared<SNode>()) {
  // The root's synced names start empty, so a crash before any folder sync empties the whole tree.
  m_root->folder = true;
  m_root->mode = 0755;
  m_root->inode = ++m_inodes;
}

CMemoryFileEnvironment::~CMemoryFileEnvironment() = default;

// Gives null both for a missing name and for a file used as a folder, so callers report ENOENT for
// either. An empty path gives the root.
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

// Finds the folder that should hold the last part, without checking that the last part exists.
// EINVAL means the path names the root, which has no parent; MakeFolder and RemoveFolder turn that
// into EEXIST and EBUSY.
int CMemoryFileEnvironment::Parent(const std::string& path, std::shared_ptr<SNode>& folder, std::string& name) const {
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) {
    return FailWithErrno(EINVAL);
  }
  name = parts.back();
  parts.pop_back();
  folder = m_root;
  for (const std::string& part : parts) {
    auto it = folder->children.find(part);
    if (it == folder->children.end()) {
      return FailWithErrno(ENOENT);
    }
    folder = it->second;
    if (!folder->folder) {
      return FailWithErrno(ENOTDIR);
    }
  }
  return 0;
}

std::unique_ptr<IFile> CMemoryFileEnvironment::Open(const std::string& path, const char* mode, uint32_t permissions) {
  SOpenMode m;
  if (!ParseOpenMode(mode, m) || path.empty()) {
    FailWithErrno(path.empty() ? ENOENT : EINVAL);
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
      FailWithErrno(EEXIST);
      return nullptr;
    }
    if (node->folder) {
      FailWithErrno(EISDIR);
      return nullptr;
    }
    if (m.truncate) {
      // Only the current bytes go, so a crash before the next Sync brings the synced ones back.
      node->data.clear();
      node->modified = ++m_clock;
    }
  } else {
    if (!m.create) {
      FailWithErrno(ENOENT);
      return nullptr;
    }
    node = std::make_shared<SNode>();
    node->inode = ++m_inodes;
    // Acts like a fixed umask of 022, whatever the process has set: 0666 becomes 0644.
    node->mode = permissions & 0777 & ~0022u;
    node->accessed = node->modified = ++m_clock;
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
    return FailWithErrno(ENOENT);
  }
  std::shared_ptr<SNode> node = it->second;
  // A folder cannot move into itself.
  if (node->folder) {
    const std::vector<std::string> source = SplitPath(from);
    const std::vector<std::string> target = SplitPath(to);
    // Compares whole parts, so moving /a to /a/b is refused while /a to /ab is fine. Without this
    // the folder would hang below itself, cut off from the root.
    if (target.size() > source.size() && std::equal(source.begin(), source.end(), target.begin())) {
      return FailWithErrno(EINVAL);
    }
  }
  auto target = toFolder->children.find(toName);
  if (target != toFolder->children.end()) {
    // Source and target are the same file, by the same path or by two links; both names stay.
    if (target->second == node) {
      return 0;
    }
    if (target->second->folder != node->folder) {
      return FailWithErrno(node->folder ? ENOTDIR : EISDIR);
    }
    if (target->second->folder && !target->second->children.empty()) {
      return FailWithErrno(ENOTEMPTY);
    }
  }
  // Only current names change, so after a move between folders each needs its own SyncFolder. If
  // the old name was synced earlier and just the target folder is synced now, a crash leaves the
  // file under both names; if just the source folder is, under neither.
  fromFolder->children.erase(it);
  toFolder->children[toName] = node;
  return 0;
}

int CMemoryFileEnvironment::Link(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(from);
  if (!node) {
    return FailWithErrno(ENOENT);
  }
  if (node->folder) {
    return FailWithErrno(EPERM);
  }
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(to, folder, name) != 0) {
    return errno;
  }
  if (folder->children.count(name) != 0) {
    return FailWithErrno(EEXIST);
  }
  // Both names share one node, and so bytes, mode, locks and inode number.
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
    return FailWithErrno(ENOENT);
  }
  if (it->second->folder) {
    return FailWithErrno(EISDIR);
  }
  folder->children.erase(it);
  return 0;
}

int CMemoryFileEnvironment::MakeFolder(const std::string& path, uint32_t permissions) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> folder;
  std::string name;
  if (Parent(path, folder, name) != 0) {
    return errno == EINVAL ? FailWithErrno(EEXIST) : errno;
  }
  if (folder->children.count(name) != 0) {
    return FailWithErrno(EEXIST);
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
    return errno == EINVAL ? FailWithErrno(EBUSY) : errno;
  }
  auto it = folder->children.find(name);
  if (it == folder->children.end()) {
    return FailWithErrno(ENOENT);
  }
  if (!it->second->folder) {
    return FailWithErrno(ENOTDIR);
  }
  if (!it->second->children.empty()) {
    return FailWithErrno(ENOTEMPTY);
  }
  folder->children.erase(it);
  return 0;
}

int CMemoryFileEnvironment::ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return FailWithErrno(ENOENT);
  }
  if (!node->folder) {
    return FailWithErrno(ENOTDIR);
  }
  for (const auto& [name, child] : node->children) {
    names.push_back(name);
  }
  return 0;
}

int CMemoryFileEnvironment::Stat(const std::string& path, SFileInfo& info, bool) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return FailWithErrno(ENOENT);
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

int CMemoryFileEnvironment::Access(const std::string& path, int) {
  std::lock_guard<std::mutex> hold(m_mutex);
  return Find(path) ? 0 : FailWithErrno(ENOENT);
}

int CMemoryFileEnvironment::SetMode(const std::string& path, uint32_t mode) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return FailWithErrno(ENOENT);
  }
  node->mode = mode & 07777;
  return 0;
}

int CMemoryFileEnvironment::SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path);
  if (!node) {
    return FailWithErrno(ENOENT);
  }
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // The caller's times count only when both pointers are given; otherwise both fields get the real
  // time rather than m_clock.
  node->accessed = accessed != nullptr && modified != nullptr ? *accessed : now;
  node->modified = accessed != nullptr && modified != nullptr ? *modified : now;
  return 0;
}

int CMemoryFileEnvironment::SyncFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::shared_ptr<SNode> node = Find(path.empty() ? "/" : path);
  if (!node) {
    return FailWithErrno(ENOENT);
  }
  if (!node->folder) {
    return FailWithErrno(ENOTDIR);
  }
  // Copies names and node pointers, not contents: the files' bytes and the names inside subfolders
  // need their own syncs.
  node->syncedChildren = node->children;
  return 0;
}

int CMemoryFileEnvironment::CurrentFolder(std::string& out) {
  out.assign(1, '/');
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
    // Has to come before the loop, so that a file whose removal was not synced is back in the map
    // and gets its synced bytes too.
    folder.children = folder.syncedChildren;
  }
  for (auto& [name, child] : folder.children) {
    if (child->folder) {
      // A folder whose own names were never synced comes back empty, even if its parent lists it.
      RestoreDurable(*child, keepCurrent);
    } else if (keepCurrent) {
      child->synced = child->data;
    } else {
      child->data = child->synced;
    }
  }
}

}  // namespace

void CMemoryFileEnvironment::SimulateCrash() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Modes, times, locks and the clock are not rolled back, and open handles stay attached to their
  // nodes.
  RestoreDurable(*m_root, false);
}

void CMemoryFileEnvironment::SyncEverything() {
  std::lock_guard<std::mutex> hold(m_mutex);
  RestoreDurable(*m_root, true);
}
