#include "engine/foundation/threads/thread_global_data.h"

#include <atomic>
#include <new>

#include <pthread.h>

namespace {

pthread_key_t g_pkThreadSpecificDataKey;
// Read without the once-guard by Peek (from signal handlers).
std::atomic<bool> g_keyCreated{false};
std::atomic<CThreadGlobalData::IconvHandlesReleaser> g_iconvReleaser{nullptr};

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
  return data;
}

CThreadGlobalData* CThreadGlobalData::Get() {
  if (!RegisterThreadGlobalDataOnce()) {
    return nullptr;
  }
  auto* data = static_cast<CThreadGlobalData*>(pthread_getspecific(g_pkThreadSpecificDataKey));
  return data != nullptr ? data : Init();
}

CThreadGlobalData* CThreadGlobalData::Peek() {
  if (!g_keyCreated.load()) {
    return nullptr;
  }
  return static_cast<CThreadGlobalData*>(pthread_getspecific(g_pkThreadSpecificDataKey));
}

void DeleteThreadGlobalData(void* data) {
  delete static_cast<CThreadGlobalData*>(data);
}
