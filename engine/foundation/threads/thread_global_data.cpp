#include "engine/foundation/threads/thread_global_data.h"

#include <atomic>
#include <new>

#include <pthread.h>

namespace {

pthread_key_t g_pkThreadSpecificDataKey;
// Read without the once-guard by Peek (from signal handlers).
std::atomic<bool> g_keyCreated{false};
std::atomic<CThreadGlobalData::IconvHandlesReleaser> g_iconvReleaser{nullptr};
// The calling thread's record as the key holds it: every crash-guard frame
// asks for it twice, and a thread-local read costs a fraction of the once
// guard and the key lookup. Kept equal to the key's value by Init and by the
// key's destructor; Peek (signal handlers) reads the key itself.
thread_local CThreadGlobalData* t_current = nullptr;

void RegisterThreadGlobalData() {
  g_keyCreated.store(pthread_key_create(&g_pkThreadSpecificDataKey, DeleteThreadGlobalData) == 0);
}

bool RegisterThreadGlobalDataOnce() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, RegisterThreadGlobalData);
  return g_keyCreated.load();
}

}  // namespace

CThreadGlobalData::~CThreadGlobalData() {
  SetIconvHandles(nullptr);
}

void CThreadGlobalData::SetIconvHandles(CIConvHandlesMap* handles) {
  if (m_iconvHandles != nullptr && m_iconvHandles != handles) {
    if (IconvHandlesReleaser release = g_iconvReleaser.load()) {
      release(m_iconvHandles);
    }
  }
  m_iconvHandles = handles;
}

void CThreadGlobalData::SetIconvHandlesReleaser(IconvHandlesReleaser releaser) {
  g_iconvReleaser.store(releaser);
}

CThreadGlobalData* CThreadGlobalData::Init() {
  if (!RegisterThreadGlobalDataOnce()) {
    return nullptr;
  }
  auto* data = new (std::nothrow) CThreadGlobalData();
  if (data == nullptr) {
    return nullptr;
  }
  if (pthread_setspecific(g_pkThreadSpecificDataKey, data) != 0) {
    delete data;
    return nullptr;
  }
  t_current = data;
  return data;
}

CThreadGlobalData* CThreadGlobalData::Get() {
  if (CThreadGlobalData* data = t_current) {
    return data;
  }
  if (!RegisterThreadGlobalDataOnce()) {
    return nullptr;
  }
  auto* data = static_cast<CThreadGlobalData*>(pthread_getspecific(g_pkThreadSpecificDataKey));
  if (data == nullptr) {
    return Init();
  }
  t_current = data;
  return data;
}

CThreadGlobalData* CThreadGlobalData::Peek() {
  if (!g_keyCreated.load()) {
    return nullptr;
  }
  return static_cast<CThreadGlobalData*>(pthread_getspecific(g_pkThreadSpecificDataKey));
}

void DeleteThreadGlobalData(void* data) {
  // The key's destructor runs on the ending thread: what the record's own
  // destructor asks for must not find the record being deleted.
  if (t_current == data) {
    t_current = nullptr;
  }
  delete static_cast<CThreadGlobalData*>(data);
}
