/*
 * Buffers the compiled glossary's bytes and writes them at explicit positions into a file that
 * replaces the target on commit. A main writer owns the file and its lock; section writers borrow
 * both but have their own buffer and position, so threads can fill separate parts at once. Each
 * section writer has to be flushed before the main writer commits, because the commit flushes only
 * the main writer's own buffer.
 */
#include "engine/glossary/compiler/lookup_output_file.h"

#include "engine/foundation/strings/path_helpers.h"
#include "engine/glossary/compiler/lookup_builder_messages.h"
#include "engine/glossary/compiler/section_writing.h"

#include <algorithm>
#include <cstring>

using namespace TvdSectionWriting;

namespace {

// Runs inside the constructor's initializer list, so a path that cannot be encoded throws before
// any file object exists.
std::string NarrowOutputPath(const TVO::BaseString<wchar_t>& path) {
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    ThrowFormattedText(LookupBuilderMessages::kFailedOutput, path.c_str(), "the path cannot be encoded");
  }
  return narrow;
}

}  // namespace

CLookupOutputFile::CLookupOutputFile(const TVO::BaseString<wchar_t>& path, int capacity)
    : m_path(path),
      m_ownFile(std::make_unique<CAtomicFileWriter>(NarrowOutputPath(path))),
      m_file(m_ownFile.get()),
      m_lock(&m_ownLock) {
  m_buffer.resize(static_cast<size_t>(std::max(capacity, 1)));
  if (!m_file->Open()) {
    ThrowFormattedText(LookupBuilderMessages::kFailedOutput, path.c_str(), m_file->ErrorText().c_str());
  }
}

// Borrows the file and lock, so the owning writer must outlive this one. The destructor does not
// flush: bytes still buffered without a FlushThrow are lost.
CLookupOutputFile::CLookupOutputFile(CLookupOutputFile& file, uint64_t position, int capacity)
    : m_path(file.m_path), m_file(file.m_file), m_lock(file.m_lock), m_position(position) {
  m_buffer.resize(static_cast<size_t>(std::max(capacity, 1)));
}

CLookupOutputFile::~CLookupOutputFile() = default;

// Writes at the current position and moves it on. Every few MiB the system
// is asked to start writing the new span to the disk, so that the sync of the
// commit waits only for the last part instead of the whole file.
bool CLookupOutputFile::WriteOut(const void* data, size_t count) {
  constexpr uint64_t kWritebackSpan = 8u << 20;
  std::lock_guard<std::mutex> lock(*m_lock);
  if (!m_file->WriteAt(m_position, data, count)) {
    m_failed = true;
    return false;
  }
  // An empty span restarts at the current position; otherwise it grows to cover this write. After
  // 3 MiB from 0, going back to rewrite the start leaves the span at 0 to 3 MiB.
  if (m_pendingFrom == m_pendingTo) {
    m_pendingFrom = m_pendingTo = m_position;
  }
  m_pendingFrom = std::min(m_pendingFrom, m_position);
  m_position += count;
  m_pendingTo = std::max(m_pendingTo, m_position);
  if (m_pendingTo - m_pendingFrom >= kWritebackSpan) {
    m_file->StartWriteback(m_pendingFrom, m_pendingTo - m_pendingFrom);
    m_pendingFrom = m_pendingTo;
  }
  return true;
}

bool CLookupOutputFile::Flush() {
  if (m_failed) {
    return false;
  }
  if (m_used > 0) {
    if (!WriteOut(m_buffer.data(), m_used)) {
      return false;
    }
    m_used = 0;
  }
  return true;
}

int CLookupOutputFile::WriteBytes(const void* data, int count) {
  if (count <= 0) {
    return 0;
  }
  if (m_failed) {
    return 0;
  }
  const size_t n = static_cast<size_t>(count);
  // With a 4,096-byte buffer holding 4,000 bytes, a 200-byte write first flushes the 4,000 and is
  // then buffered. Data larger than the whole buffer is written directly, after the flush that
  // keeps the order.
  if (m_used + n > m_buffer.size() && !Flush()) {
    return 0;
  }
  if (n > m_buffer.size()) {
    return WriteOut(data, n) ? count : 0;
  }
  memcpy(m_buffer.data() + m_used, data, n);
  m_used += n;
  return count;
}

void CLookupOutputFile::SetPosition(long long position) {
  // Buffered bytes belong to the old position, so they must go out before it changes.
  if (!Flush()) {
    throw CWriteFailureException(*this);
  }
  m_position = static_cast<uint64_t>(position);
}

void CLookupOutputFile::FlushThrow() {
  if (!Flush()) {
    throw CWriteFailureException(*this);
  }
}

void CLookupOutputFile::Commit() {
  // Flushed before locking, because WriteOut takes the same non-recursive mutex.
  FlushThrow();
  std::lock_guard<std::mutex> lock(*m_lock);
  // A commit that reports an error after the file took its place still counts as done.
  if (!m_file->Commit() && !m_file->Placed()) {
    if (m_file->FailedWriting()) {
      throw CWriteFailureException(*this);
    }
    ThrowFormattedText(LookupBuilderMessages::kFailedCommit, m_path.c_str(), m_file->ErrorText().c_str());
  }
}

void CLookupOutputFile::Abandon() {
  std::lock_guard<std::mutex> lock(*m_lock);
  m_file->Abandon();
}
