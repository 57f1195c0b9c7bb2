/*
 * Serves reads of one file section from a single buffered chunk. ReadBytes copies what the chunk
 * holds, and on a miss refills it at the current position or, for large requests, bypasses it.
 * Both paths go through ReadFile, which sets the file position each time, so others may move the
 * shared file between calls.
 */
#include "engine/glossary/tvd/buffered_section_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

CBufferedSectionReader::CBufferedSectionReader(BPositionBasedReader64& file, uint64_t sectionOffset,
                                               uint64_t sectionSize, uint32_t chunk)
    : m_file(file), m_offset(sectionOffset), m_size(sectionSize), m_chunk(std::max(chunk, 1u)), m_position(0) {}

uint64_t CBufferedSectionReader::ReadFile(unsigned char* out, uint64_t n) {
  const uint64_t at = m_offset + m_position;
  // The first test catches a sum that wrapped around; the second keeps the cast to a signed
  // position from going negative.
  if (at < m_offset || at > static_cast<uint64_t>(LLONG_MAX)) {
    return 0;
  }
  m_file.SetPosition(static_cast<long long>(at));
  uint64_t done = 0;
  while (done < n) {
    const int part = static_cast<int>(std::min<uint64_t>(n - done, 1u << 30));
    const int got = m_file.ReadBytes(out + done, part);
    if (got <= 0) {
      break;
    }
    done += static_cast<uint64_t>(got);
  }
  return done;
}

int CBufferedSectionReader::ReadBytes(void* buffer, int count) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t left = count > 0 ? static_cast<uint64_t>(count) : 0;
  uint64_t total = 0;
  while (left > 0 && m_position < m_size) {
    left = std::min(left, m_size - m_position);
    const bool inBuffer = m_position >= m_bufferStart && m_position - m_bufferStart < m_valid;
    if (!inBuffer) {
      if (left >= m_chunk) {
        // A read of a chunk or more goes to the file directly.
        const uint64_t got = ReadFile(out + total, left);
        m_position += got;
        total += got;
        break;
      }
      // Near the section's end the chunk shrinks: with a chunk of 100, a size of 250 and position
      // 240, only 10 bytes are fetched.
      const uint64_t n = std::min<uint64_t>(m_chunk, m_size - m_position);
      m_buffer.resize(n);
      m_valid = ReadFile(m_buffer.data(), n);
      m_bufferStart = m_position;
      if (m_valid == 0) {
        break;
      }
    }
    // A request may straddle the buffer's end. With 50 valid bytes from 100, position 140 and 30
    // wanted, this takes 10 and the next pass fetches the other 20.
    const uint64_t take = std::min(left, m_bufferStart + m_valid - m_position);
    memcpy(out + total, m_buffer.data() + (m_position - m_bufferStart), take);
    m_position += take;
    total += take;
    left -= take;
  }
  return static_cast<int>(total);
}

int CBufferedSectionReader::PeekBuffered(const unsigned char** data) {
  if (m_position < m_bufferStart || m_position - m_bufferStart >= m_valid) {
    return 0;
  }
  const uint64_t offset = m_position - m_bufferStart;
  *data = m_buffer.data() + offset;
  return static_cast<int>(std::min<uint64_t>(m_valid - offset, INT_MAX));
}
