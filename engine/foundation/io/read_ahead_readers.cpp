/*
 * Serves small reads from memory filled by larger reads of a slower source. Both readers hand out
 * the bytes they still hold first and go to the source only for the rest. CReadAheadCacheReader
 * derives its offset from window start, buffer base and index, so these must change together;
 * CReadAheadBReader leaves such bookkeeping to CReadAheadBuffer.
 */
#include "engine/foundation/io/read_ahead_readers.h"

#include "engine/foundation/threads/crash_guard.h"

#include <algorithm>
#include <cstring>

CReadAheadCacheReader::CReadAheadCacheReader(BRandomAccessReader64* reader, long long start, long long length,
                                             int readAhead, int callerId)
    : m_reader(reader),
      m_start(start),
      m_length(length),
      m_readAhead(readAhead > 0 ? readAhead : 0),
      m_callerId(callerId),
      m_buffer(readAhead) {}

int CReadAheadCacheReader::ReadBytes(void* buffer, int count) {
  TVO_CRASH_GUARD(guard, L"RACR::Read len=%d", count);
  if (count <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const int n = std::min(count, m_valid - m_index);
  if (n > 0) {
    memcpy(out, m_buffer.Get() + m_index, static_cast<size_t>(n));
    m_index += n;
  }
  if (n == count) {
    return n;
  }
  const int64_t remaining = std::max<int64_t>(0, m_length - (m_bufferBase + m_index));
  const int chunk = static_cast<int>(std::min<int64_t>(m_readAhead, remaining));
  // With length 2500 and read-ahead 1000, a first read of 10 asks for max(10, 1000) = 1000 bytes,
  // while one of 3000 asks for 3000.
  const int toRead = std::max(count - std::max(n, 0), chunk);
  // All old bytes are handed out by now, so the base moves past them before the index is cleared;
  // GetOffset() would otherwise jump back.
  m_bufferBase += m_valid;
  m_index = 0;
  m_valid = 0;
  m_buffer.ReallocateIfNecessary(toRead);
  const unsigned got = m_reader->Read(static_cast<uint64_t>(m_start + m_bufferBase), m_buffer.Get(),
                                      static_cast<unsigned>(toRead), m_callerId);
  m_valid = static_cast<int32_t>(std::min<unsigned>(got, static_cast<unsigned>(toRead)));
  m_readAhead = std::max(m_readAhead, m_valid);
  const int already = std::max(n, 0);
  const int m = std::min(count - already, m_valid);
  memcpy(out + already, m_buffer.Get(), static_cast<size_t>(m));
  m_index = m;
  return already + m;
}

void CReadAheadCacheReader::SetPosition(long long position) {
  if (position == GetOffset()) {
    return;
  }
  m_start = position;
  m_index = 0;
  m_bufferBase = 0;
  m_valid = 0;
}

CReadAheadBuffer::CReadAheadBuffer(int capacity)
    : m_start(new unsigned char[static_cast<size_t>(capacity > 0 ? capacity : 1)]),
      m_read(m_start),
      m_capacity(capacity > 0 ? capacity : 1) {}

CReadAheadBReader::CReadAheadBReader(BReader* source, bool ownsSource, int capacity)
    : m_buffer(capacity), m_ownsSource(ownsSource), m_source(source) {}

CReadAheadBReader::~CReadAheadBReader() {
  if (m_ownsSource) {
    delete m_source;
  }
}

int CReadAheadBReader::ReadBytes(void* buffer, int count) {
  // keepTail is false, so UnreadByte() returns false right after a read that bypassed the buffer.
  // A null source reads as the end of the data.
  return m_buffer.Read(buffer, count, false, [this](unsigned char* to, int n) {
    return m_source != nullptr ? m_source->ReadBytes(to, n) : 0;
  });
}

CWordDelimitersMap::CWordDelimitersMap(const char* delimiters) {
  std::fill(std::begin(m_flags), std::end(m_flags), false);
  // The scan ends at the terminator, so the zero byte is never a member; a null pointer gives the
  // empty set.
  for (const char* p = delimiters; p != nullptr && *p != '\0'; ++p) {
    m_flags[static_cast<unsigned char>(*p)] = true;
  }
}
