#include "engine/glossary/search/table_readers.h"

#include "engine/foundation/threads/timers.h"

#include <cstring>

unsigned CLookupFileTableReader::ReadFromFile(uint64_t offset, unsigned char* out, unsigned want) {
  CPreciseTimer timer;
  timer.StartTimer();
  // The section's offset and size come from the file's table and are
  // checked against the file's size before readers are made; the sum is
  // checked here too so that a damaged table never wraps around.
  const uint64_t position = m_offset + offset;
  if (position < m_offset || position > static_cast<uint64_t>(INT64_MAX) - want) {
    return 0;
  }
  unsigned got = 0;
  while (got < want) {
    const int n = m_file->ReadAt(static_cast<long long>(position + got), out + got, want - got);
    if (n <= 0) {
      break;
    }
    got += static_cast<unsigned>(n);
  }
  timer.StopTimer();
  if (m_times != nullptr) {
    m_times->RecordStreamTime(IServingTimes::kStreamFileRead, static_cast<int32_t>(got), timer.GetTime());
  }
  return got;
}

unsigned CLookupFileTableReader::Read(uint64_t offset, void* buffer, unsigned count, int category) {
  if (offset >= m_size || m_file == nullptr) {
    return 0;
  }
  const uint64_t left = m_size - offset;
  const unsigned want = left < count ? static_cast<unsigned>(left) : count;
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned got = 0;
  if (want == 0) {
    return 0;
  }
  const auto inWindow = [&] {
    return offset >= m_windowStart && offset - m_windowStart <= m_windowLength &&
           want <= m_windowLength - (offset - m_windowStart);
  };
  if (want < kWindowSize && !inWindow()) {
    // The window starts at the file block holding the read (never before
    // the section) and ends at the section's end at the latest.
    const uint64_t position = m_offset + offset;
    const uint64_t back = position % 4096 < offset ? position % 4096 : offset;
    const uint64_t start = offset - back;
    const uint64_t rest = m_size - start;
    if (!m_window) {
      m_window.reset(new unsigned char[kWindowSize]);
    }
    m_windowStart = start;
    m_windowLength = 0;
    m_windowLength = ReadFromFile(start, m_window.get(), rest < kWindowSize ? static_cast<unsigned>(rest) : kWindowSize);
  }
  if (inWindow()) {
    std::memcpy(out, m_window.get() + (offset - m_windowStart), want);
    got = want;
  } else {
    // Larger than the window, or the file ended inside it.
    got = ReadFromFile(offset, out, want);
  }
  if (m_times != nullptr) {
    m_times->RecordFileRead(category, static_cast<int32_t>(got));
  }
  return got;
}

unsigned CMappedTableReader::Read(uint64_t offset, void* buffer, unsigned count, int category) {
  if (offset >= m_size) {
    return 0;
  }
  const uint64_t left = m_size - offset;
  const unsigned n = left < count ? static_cast<unsigned>(left) : count;
  if (n == 0) {
    return 0;
  }
  std::memcpy(buffer, m_bytes + offset, n);
  if (m_times != nullptr) {
    m_times->RecordFileRead(category, static_cast<int32_t>(n));
  }
  return n;
}

unsigned CRandomAccessBufferReader::Read(uint64_t offset, void* buffer, unsigned count, int category) {
  (void)category;
  if (offset > m_size || offset > UINT32_MAX) {
    return 0;
  }
  const uint64_t left = m_size - offset;
  const unsigned n = left < count ? static_cast<unsigned>(left) : count;
  if (n > 0) {
    std::memcpy(buffer, m_bytes + offset, n);
  }
  return n;
}
