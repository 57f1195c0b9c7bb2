#pragma once
// Per-thread record of the engine's globals: the current crash-guard jump
// buffer, the last error of the conversion layer and the thread's own
// character-set converters. Each thread gets its record on first use and
// loses it when it ends (a thread-specific-data key with a destructor).

#include <csetjmp>
#include <cstdint>

class CIConvHandlesMap;

// The non-local-jump context of a crash-guard frame.
using JumpBuffer = sigjmp_buf;

class CThreadGlobalData {
public:
  // Releases a thread's converter map when the record is deleted. The
  // conversion layer registers it; this library does not know the map type,
  // so the hook is what keeps the two libraries free of a link cycle.
  using IconvHandlesReleaser = void (*)(CIConvHandlesMap*);

  CThreadGlobalData() = default;
  ~CThreadGlobalData();
  CThreadGlobalData(const CThreadGlobalData&) = delete;
  CThreadGlobalData& operator=(const CThreadGlobalData&) = delete;

  // The calling thread's record, created on first use; null only when it
  // cannot be created or stored.
  static CThreadGlobalData* Get();
  // The calling thread's record, or null when it has none; never creates
  // one. Allocates nothing and takes no lock, so a signal handler may call
  // it.
  static CThreadGlobalData* Peek();
  // Creates a fresh record for the calling thread and stores it. A record the
  // thread already had is replaced without being deleted.
  static CThreadGlobalData* Init();

  JumpBuffer* GetJumpBuffer() const { return m_jumpBuffer; }
  void SetJumpBuffer(JumpBuffer* buffer) { m_jumpBuffer = buffer; }

  uint32_t GetLastError() const { return m_lastError; }
  void SetLastError(uint32_t error) { m_lastError = error; }

  CIConvHandlesMap* GetIconvHandles() const { return m_iconvHandles; }
  // Takes ownership of the map; a different map held before is released.
  void SetIconvHandles(CIConvHandlesMap* handles);

  static void SetIconvHandlesReleaser(IconvHandlesReleaser releaser);

private:
  JumpBuffer* m_jumpBuffer = nullptr;
  uint32_t m_lastError = 0;
  CIConvHandlesMap* m_iconvHandles = nullptr;
};

// Destructor of the thread-specific-data key: deletes a thread's record.
void DeleteThreadGlobalData(void* data);
