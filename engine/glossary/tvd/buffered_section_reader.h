#pragma once
// A reader over one section of a file that reads the file a chunk at a
// time and serves small reads and seeks inside the chunk from memory.
// Positions count from the section's start; reads never go past its end,
// and a position outside the section reads nothing. With a chunk as large as the
// section the whole section is read once and every later seek is free.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <vector>

class CBufferedSectionReader : public BPositionBasedReader64 {
public:
  // The file reader is borrowed and must outlive this one.
  CBufferedSectionReader(BPositionBasedReader64& file, uint64_t sectionOffset, uint64_t sectionSize,
                         uint32_t chunk);

  int ReadBytes(void* buffer, int count) override;
  // The bytes of the chunk in memory from the position on.
  int PeekBuffered(const unsigned char** data) override;
  void SkipBuffered(int count) override { m_position += static_cast<uint64_t>(count); }
  void SetPosition(long long position) override {
    m_position = position < 0 ? UINT64_MAX : static_cast<uint64_t>(position);
  }
  int64_t GetPosition() override { return static_cast<int64_t>(m_position); }

  uint64_t GetSectionOffset() const { return m_offset; }
  uint64_t GetSectionSize() const { return m_size; }

private:
  // Reads up to n bytes of the section at m_position; the count read.
  uint64_t ReadFile(unsigned char* out, uint64_t n);

  BPositionBasedReader64& m_file;
  uint64_t m_offset;
  uint64_t m_size;
  uint32_t m_chunk;
  std::vector<unsigned char> m_buffer;
  uint64_t m_bufferStart = 0;
  uint64_t m_valid = 0;
  uint64_t m_position;
};
