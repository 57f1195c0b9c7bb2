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
  const int toRead = std::max(count - std::max(n, 0), chunk);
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

CReadAheadBReader::CReadAheadBReader(BReader* source, bool ownsSource, int capacity)
    : m_bufferStart(new unsigned char[static_cast<size_t>(capacity > 0 ? capacity : 1)]),
      m_read(m_bufferStart),
      m_capacity(capacity > 0 ? capacity : 1),
      m_ownsSource(ownsSource),
      m_source(source) {}

CReadAheadBReader::~CReadAheadBReader() {
  delete[] m_bufferStart;
  if (m_ownsSource) {
    delete m_source;
  }
}

int CReadAheadBReader::ReadBytes(void* buffer, int count) {
  if (count <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const int left = static_cast<int>(m_bufferStart + m_valid - m_read);
  // One-byte reads, the common case of the text readers.
  if (count == 1 && left > 0) {
    *out = *m_read++;
    return 1;
  }
  const int k = std::min(count, left);
  if (k > 0) {
    memcpy(out, m_read, static_cast<size_t>(k));
    m_read += k;
  }
  if (k == count) {
    return k;
  }
  const int rest = count - k;
  if (rest < m_capacity) {
    const int got = m_source != nullptr ? m_source->ReadBytes(m_bufferStart, m_capacity) : 0;
    m_valid = std::max(got, 0);
    const int m = std::min(rest, m_valid);
    memcpy(out + k, m_bufferStart, static_cast<size_t>(m));
    m_read = m_bufferStart + m;
    return k + m;
  }
  const int got = m_source != nullptr ? m_source->ReadBytes(out + k, rest) : 0;
  m_valid = 0;
  m_read = m_bufferStart;
  return k + std::max(got, 0);
}

CWordDelimitersMap::CWordDelimitersMap(const char* delimiters) {
  std::fill(std::begin(m_flags), std::end(m_flags), false);
  for (const char* p = delimiters; p != nullptr && *p != '\0'; ++p) {
    m_flags[static_cast<unsigned char>(*p)] = true;
  }
}
