#include "ocr/libfolder/lib_folder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string szPath;

namespace {

// Runs the lookup when the dynamic loader loads the library, after szPath is
// constructed (same translation unit, defined later).
struct SLoadHook {
  SLoadHook() { initializer(); }
} g_loadHook;

}  // namespace

const char* GetDllPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&GetDllPath), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return nullptr;
  }
  return info.dli_fname;
}

std::string FolderOfPath(std::string_view path) {
  const size_t cut = path.find_last_of("/:");
  if (cut == std::string_view::npos) return std::string();
  return std::string(path.substr(0, cut + 1));
}

void initializer() {
  szPath.clear();
  const char* path = GetDllPath();
  if (path == nullptr) return;
  // A library loaded by a relative path keeps an absolute folder, so that a
  // later change of the current directory cannot redirect its data files.
  char* full = realpath(path, nullptr);
  szPath = FolderOfPath(full != nullptr ? full : path);
  std::free(full);
}

void finalizer() {}

std::string DataFilePath(const char* fileName) {
  if (szPath.empty()) return std::string();
  return szPath + fileName;
}

void* mapvfile(const char* path, const char* /*tag*/, uint32_t& /*handle*/, uint32_t& length) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* address = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= UINT32_MAX) {
    void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      address = m;
      length = static_cast<uint32_t>(st.st_size);
    }
  }
  close(fd);
  return address;
}

int unmapvfile(void* address, uint32_t /*handle*/, uint32_t length) {
  if (address == nullptr) return 0;
  return munmap(address, length);
}
