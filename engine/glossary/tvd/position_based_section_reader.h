#pragma once
// A reader over one section of a file: positions are relative to the
// section's start, and reads never go past its end.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>

class CPositionBasedSectionReader : public BPositionBasedReader64 {
public:
  // The file reader is borrowed and must outlive this one.
  CPositionBasedSectionReader(BPositionBasedReader64& file, uint64_t sectionOffset, uint64_t sectionSize)
      : m_file(file), m_offset(sectionOffset), m_size(sectionSize) {}

  // At most the bytes left in the section; 0 at or past its end.
  int ReadBytes(void* buffer, int count) override;
  // A position outside the section reads nothing.
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return static_cast<int64_t>(m_position); }

  uint64_t GetSectionOffset() const { return m_offset; }
  uint64_t GetSectionSize() const { return m_size; }

private:
  BPositionBasedReader64& m_file;
  uint64_t m_offset;
  uint64_t m_size;
  uint64_t m_position = 0;
};
