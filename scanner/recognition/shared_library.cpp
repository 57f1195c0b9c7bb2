/*
 * Wraps dlopen and dlsym: Open has to succeed before Bind finds anything, and the destructor gives
 * back the handle.
 */
#include "scanner/recognition/shared_library.h"

#include <dlfcn.h>

namespace Lumenta {

CSharedLibrary::~CSharedLibrary() {
  if (m_handle) dlclose(m_handle);
}

bool CSharedLibrary::Open(const std::string& folder, const std::string& name, const LogFunction& log,
                          EUnload unload) {
  // An empty folder gives "./name"; the slash makes dlopen take a path instead of searching the
  // library directories.
  m_path = (folder.empty() ? std::string(".") : folder) + "/" + name;
  // RTLD_NODELETE keeps the library mapped even after the destructor's dlclose.
  m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL | (unload == EUnload::never ? RTLD_NODELETE : 0));
  if (!m_handle && log) {
    const char* why = dlerror();
    log("cannot load " + m_path + ": " + (why ? why : "unknown error"));
  }
  return m_handle != nullptr;
}

void* CSharedLibrary::Bind(const char* symbol, const LogFunction& log) {
  if (!m_handle) return nullptr;
  dlerror();
  void* entry = dlsym(m_handle, symbol);
  if (!entry && log) log(m_path + " has no entry " + symbol);
  return entry;
}

}  // namespace Lumenta
