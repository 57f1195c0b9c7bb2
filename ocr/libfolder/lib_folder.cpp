#include "ocr/libfolder/lib_folder.h"

#include "platform/files/file_environment.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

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

namespace {

// The maps handed out by mapvfile, by address, until unmapvfile gives them
// back.
std::mutex g_mapsMutex;
std::map<const void*, std::unique_ptr<IFileMap>> g_maps;

}  // namespace

void* mapvfile(const char* path, const char* /*tag*/, uint32_t& /*handle*/, uint32_t& length) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::unique_ptr<IFileMap> map;
  if (FileEnvironment().MapFile(path, map) != 0 || map->Size() == 0 || map->Size() > UINT32_MAX) {
    return nullptr;
  }
  void* address = const_cast<unsigned char*>(map->Data());
  length = static_cast<uint32_t>(map->Size());
  std::lock_guard<std::mutex> hold(g_mapsMutex);
  g_maps[address] = std::move(map);
  return address;
}

int unmapvfile(void* address, uint32_t /*handle*/, uint32_t /*length*/) {
  if (address == nullptr) return 0;
  std::unique_ptr<IFileMap> map;
  std::lock_guard<std::mutex> hold(g_mapsMutex);
  auto it = g_maps.find(address);
  if (it == g_maps.end()) {
    errno = EINVAL;
    return -1;
  }
  map = std::move(it->second);
  g_maps.erase(it);
  return 0;
}
