#pragma once
// Readers that put a memory buffer in front of a slower reader, and the
// byte-indexed delimiter set of the text readers.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/memory/predicted_array.h"

#include <cstdint>
#include <cstring>

// A 64-bit reader over a window of a random-access reader, reading ahead a
// number of bytes per call. The window only bounds the read-ahead: a larger
// request goes to the reader whole.
class CReadAheadCacheReader : public BPositionBasedReader64 {
public:
  CReadAheadCacheReader(BRandomAccessReader64* reader, long long start, long long length, int readAhead,
                        int callerId);
  CReadAheadCacheReader(const CReadAheadCacheReader&) = delete;
  CReadAheadCacheReader& operator=(const CReadAheadCacheReader&) = delete;

  int ReadBytes(void* buffer, int count) override;
  int64_t GetPosition() override { return GetOffset(); }
  int64_t GetOffset() const { return m_start + m_bufferBase + m_index; }
  void SetPosition(long long position) override;
  bool IsDone() const { return m_bufferBase + m_index == m_length; }
  int GetReadAheadSize() const { return m_readAhead; }

private:
  BRandomAccessReader64* m_reader;
  int64_t m_start;
  int64_t m_length;
  int32_t m_readAhead;
  int32_t m_callerId;
  int32_t m_index = 0;
  int64_t m_bufferBase = 0;
  int32_t m_valid = 0;
  PredictedArray<unsigned char, 256> m_buffer;
};

// The buffer of the read-ahead readers (this one over any reader, the file
// reader over a stdio stream): bytes read ahead from a source and handed out
// in order. A read smaller than the buffer refills it; a larger one goes to
// the source whole. fill(destination, count) reads from the source and
// returns the bytes read (0 or less at the end).
class CReadAheadBuffer {
public:
  explicit CReadAheadBuffer(int capacity);
  ~CReadAheadBuffer() { delete[] m_start; }
  CReadAheadBuffer(const CReadAheadBuffer&) = delete;
  CReadAheadBuffer& operator=(const CReadAheadBuffer&) = delete;

  // With keepTail, the last bytes of a read that bypassed the buffer stay in
  // it, so that they can be given back (UnreadByte) and positions stay known.
  template <class Fill>
  int Read(void* buffer, int count, bool keepTail, Fill&& fill);
  int Peek(const unsigned char** data) const {
    *data = m_read;
    return static_cast<int>(m_start + m_valid - m_read);
  }
  void Skip(int count) { m_read += count; }
  bool Unread() {
    if (m_read == m_start) {
      return false;
    }
    --m_read;
    return true;
  }
  // Bytes in the buffer, and how many of them were handed out.
  int Valid() const { return m_valid; }
  int Consumed() const { return static_cast<int>(m_read - m_start); }
  void MoveTo(int consumed) { m_read = m_start + consumed; }
  void Drop() {
    m_valid = 0;
    m_read = m_start;
  }

private:
  unsigned char* m_start;
  unsigned char* m_read;
  int32_t m_capacity;
  int32_t m_valid = 0;
};

template <class Fill>
int CReadAheadBuffer::Read(void* buffer, int count, bool keepTail, Fill&& fill) {
  if (count <= 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const int left = static_cast<int>(m_start + m_valid - m_read);
  // One-byte reads, the common case of the text readers.
  if (count == 1 && left > 0) {
    *out = *m_read++;
    return 1;
  }
  const int k = count < left ? count : left;
  if (k > 0) {
    std::memcpy(out, m_read, static_cast<size_t>(k));
    m_read += k;
  }
  if (k == count) {
    return k;
  }
  const int rest = count - k;
  if (rest < m_capacity) {
    const int got = fill(m_start, m_capacity);
    m_valid = got > 0 ? got : 0;
    const int m = rest < m_valid ? rest : m_valid;
    std::memcpy(out + k, m_start, static_cast<size_t>(m));
    m_read = m_start + m;
    return k + m;
  }
  int got = fill(out + k, rest);
  got = got > 0 ? got : 0;
  const int keep = keepTail ? (m_capacity < got ? m_capacity : got) : 0;
  if (keep > 0) {
    std::memcpy(m_start, out + k + got - keep, static_cast<size_t>(keep));
  }
  m_valid = keep;
  m_read = m_start + keep;
  return k + got;
}

// A buffer of fixed size in front of any reader.
class CReadAheadBReader : public BReader {
public:
  CReadAheadBReader(BReader* source, bool ownsSource, int capacity);
  ~CReadAheadBReader() override;
  CReadAheadBReader(const CReadAheadBReader&) = delete;
  CReadAheadBReader& operator=(const CReadAheadBReader&) = delete;

  int ReadBytes(void* buffer, int count) override;
  int PeekBuffered(const unsigned char** data) override { return m_buffer.Peek(data); }
  void SkipBuffered(int count) override { m_buffer.Skip(count); }
  bool UnreadByte() override { return m_buffer.Unread(); }

private:
  CReadAheadBuffer m_buffer;
  bool m_ownsSource;
  BReader* m_source;
};

class CWordDelimitersMap : public IDelimitersMap<char> {
public:
  explicit CWordDelimitersMap(const char* delimiters);
  bool IsDelimiter(char c) const override { return InlineIsDelimiter(c); }
  bool InlineIsDelimiter(char c) const { return m_flags[static_cast<unsigned char>(c)]; }

private:
  bool m_flags[256];
};

// The first position of c in the zero-terminated text (the terminator for
// c == 0), or null.
template <class T>
const T* FindCharInString(const T* text, T c) {
  for (;; ++text) {
    if (*text == c) {
      return text;
    }
    if (*text == T(0)) {
      return nullptr;
    }
  }
}
