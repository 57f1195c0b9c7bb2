#pragma once
// Readers that put a memory buffer in front of a slower reader, and the
// byte-indexed delimiter set of the text readers.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/memory/predicted_array.h"

#include <cstdint>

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

// A buffer of fixed size in front of any reader.
class CReadAheadBReader : public BReader {
public:
  CReadAheadBReader(BReader* source, bool ownsSource, int capacity);
  ~CReadAheadBReader() override;
  CReadAheadBReader(const CReadAheadBReader&) = delete;
  CReadAheadBReader& operator=(const CReadAheadBReader&) = delete;

  int ReadBytes(void* buffer, int count) override;
  int PeekBuffered(const unsigned char** data) override {
    *data = m_read;
    return static_cast<int>(m_bufferStart + m_valid - m_read);
  }
  void SkipBuffered(int count) override { m_read += count; }
  bool UnreadByte() override {
    if (m_read == m_bufferStart) {
      return false;
    }
    --m_read;
    return true;
  }

private:
  unsigned char* m_bufferStart;
  unsigned char* m_read;
  int32_t m_capacity;
  int32_t m_valid = 0;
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
