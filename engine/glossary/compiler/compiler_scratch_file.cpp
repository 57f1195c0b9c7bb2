/*
 * Keeps its own position and moves the base file only when bytes really go through. Writes gather
 * in one contiguous run and small reads come from a window. The two never hold bytes together: a
 * write empties the window, and a read flushes the run first.
 */
#include "engine/glossary/compiler/compiler_scratch_file.h"

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/string_classes.h"

#include <algorithm>
#include <cstring>

int CBufferedScratchFile::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  // What the window holds may be overwritten.
  m_windowLength = 0;
  if (m_pending.empty()) {
    m_pendingStart = m_position;
  } else if (m_position != m_pendingStart + static_cast<int64_t>(m_pending.size())) {
    // Flush writes the run with a single seek, so it must have no gaps: a write at 500 after a run
    // from 100 to 140 sends those 40 bytes out first.
    Flush();
    m_pendingStart = m_position;
  }
  if (m_pending.capacity() < kWriteBuffer) {
    m_pending.reserve(kWriteBuffer);
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  m_pending.insert(m_pending.end(), bytes, bytes + count);
  m_position += count;
  if (m_pending.size() >= kWriteBuffer) {
    Flush();
  }
  return count;
}

void CBufferedScratchFile::Flush() {
  if (m_pending.empty()) {
    return;
  }
  CEncryptedTemporaryFile::SetPosition(m_pendingStart);
  const int size = static_cast<int>(m_pending.size());
  const int written = CEncryptedTemporaryFile::WriteBytes(m_pending.data(), size);
  // Dropped before the check, so a later Flush does not try failed bytes again.
  m_pending.clear();
  if (written != size) {
    throw CWriteFailureException(*this);
  }
}

int CBufferedScratchFile::ReadBytes(void* buffer, int count) {
  if (count <= 0) {
    return 0;
  }
  Flush();
  auto* out = static_cast<unsigned char*>(buffer);
  const int64_t windowEnd = m_windowStart + m_windowLength;
  if (m_position >= m_windowStart && m_position + count <= windowEnd) {
    memcpy(out, m_window.get() + (m_position - m_windowStart), static_cast<size_t>(count));
    m_position += count;
    return count;
  }
  CEncryptedTemporaryFile::SetPosition(m_position);
  // Large reads skip the window, which keeps its earlier bytes.
  if (count >= kReadWindow) {
    const int got = CEncryptedTemporaryFile::ReadBytes(out, count);
    m_position += std::max(got, 0);
    return got;
  }
  m_windowStart = m_position;
  // A failed read leaves an empty window; near the file's end a short one gives fewer bytes than
  // asked.
  m_windowLength = std::max(CEncryptedTemporaryFile::ReadBytes(m_window.get(), kReadWindow), 0);
  const int got = std::min(count, m_windowLength);
  memcpy(out, m_window.get(), static_cast<size_t>(got));
  m_position += got;
  return got;
}

void CBufferedScratchFile::SetPosition(long long position) {
  if (position < 0) {
    auto* text = new BWString();
    text->Format(MaskedFileMessages::kFailedSeek, static_cast<int>(static_cast<uint32_t>(position)));
    throw text;
  }
  m_position = position;
}

long long CBufferedScratchFile::SeekToEnd() {
  Flush();
  m_position = SetEndPosition();
  return m_position;
}
