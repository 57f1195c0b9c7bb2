/*
 * Maps section-relative reads straight onto a shared file reader, with no buffer of its own.
 * ReadBytes trims the request to the section and moves the file only if its position differs, so
 * sequential reads need no seek.
 */
#include "engine/glossary/tvd/position_based_section_reader.h"

#include <algorithm>
#include <climits>

int CPositionBasedSectionReader::ReadBytes(void* buffer, int count) {
  if (count <= 0 || m_position >= m_size) {
    return 0;
  }
  const uint64_t wanted = std::min<uint64_t>(static_cast<uint64_t>(count), m_size - m_position);
  // The section's extent was checked against the file; the file position
  // is set only when someone else moved it.
  const uint64_t filePosition = m_offset + m_position;
  if (filePosition > static_cast<uint64_t>(LLONG_MAX)) {
    return 0;
  }
  if (static_cast<uint64_t>(m_file.GetPosition()) != filePosition) {
    m_file.SetPosition(static_cast<long long>(filePosition));
  }
  const int got = m_file.ReadBytes(buffer, static_cast<int>(wanted));
  // Only bytes really read advance the position; a zero or negative result is passed on unchanged.
  if (got > 0) {
    m_position += static_cast<uint64_t>(got);
  }
  return got;
}

void CPositionBasedSectionReader::SetPosition(long long position) {
  // Negative and too large positions both become the section's end, where ReadBytes returns 0.
  m_position = position < 0 ? m_size : std::min<uint64_t>(static_cast<uint64_t>(position), m_size);
  if (m_offset + m_position <= static_cast<uint64_t>(LLONG_MAX)) {
    m_file.SetPosition(static_cast<long long>(m_offset + m_position));
  }
}
