#pragma once
// Random-access readers over one section of a compiled glossary: over the
// file (CLookupFileTableReader), over the file's mapping that the installed
// glossary shares (CMappedTableReader) or over a section the tables cache
// holds (CRandomAccessBufferReader). Reads through the file are recorded in the
// server's serving-time statistics.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/server/stats/serving_times.h"
#include "platform/files/file_environment.h"

#include <cstdint>
#include <memory>

// Read categories reported with every read: the statistics' file-read
// caller kinds (GetFileReadCallerName).
enum EGlossaryReadCategory : int32_t {
  kReadEmbeddedFile = 8,
  kReadInputCheck = 9,
  kReadGetInfo = 10,
  kReadDumpTVD = 14,
  kReadHashRange = 15,
  kReadDefinition = 18,
  kReadTranslationIndex = 19,
  kReadWordRecord = 21,
};

// Reads of a section through the file. A read smaller than the window
// fills the window with the file's block around it, so that the small
// neighbouring reads of one lookup (two bucket offsets, the records of a
// bucket, one definition's fields) cost one call to the file between them.
// Like the file reader under it, one object serves one thread at a time.
class CLookupFileTableReader : public BRandomAccessReader64 {
public:
  static constexpr unsigned kWindowSize = 8192;

  // The file reader is borrowed.
  CLookupFileTableReader(IBFileReader* file, uint64_t sectionOffset, uint64_t sectionSize)
      : m_file(file), m_offset(sectionOffset), m_size(sectionSize) {}
  CLookupFileTableReader(const CLookupFileTableReader&) = delete;
  CLookupFileTableReader& operator=(const CLookupFileTableReader&) = delete;

  // 0 at or beyond the section's end or when the file cannot be positioned;
  // otherwise at most the bytes left in the section.
  unsigned Read(uint64_t offset, void* buffer, unsigned count, int category) override;
  uint64_t GetSize() const override { return m_size; }
  void SetServingTimes(CServingTimes* times) { m_times = times; }

private:
  // Reads from the file at a section offset (checked by the caller).
  unsigned ReadFromFile(uint64_t offset, unsigned char* out, unsigned want);

  IBFileReader* m_file;
  uint64_t m_offset;
  uint64_t m_size;
  CServingTimes* m_times = nullptr;
  // Section offset and valid bytes of the window (none before the first
  // small read).
  uint64_t m_windowStart = 0;
  unsigned m_windowLength = 0;
  std::unique_ptr<unsigned char[]> m_window;
};

// Reads of a section through a mapping of the whole file: no call to the
// system, and bytes seen where they lie. The reads are counted in the
// serving-time statistics as reads through the file are. Any number of
// threads may read one mapping, each through its own reader.
class CMappedTableReader : public BRandomAccessReader64 {
public:
  // The section must lie within the mapping (the caller checks).
  CMappedTableReader(std::shared_ptr<const IFileMap> map, uint64_t sectionOffset, uint64_t sectionSize)
      : m_map(std::move(map)), m_bytes(m_map->Data() + sectionOffset), m_size(sectionSize) {}
  CMappedTableReader(const CMappedTableReader&) = delete;
  CMappedTableReader& operator=(const CMappedTableReader&) = delete;

  unsigned Read(uint64_t offset, void* buffer, unsigned count, int category) override;
  uint64_t GetSize() const override { return m_size; }
  const unsigned char* View(uint64_t offset, uint64_t count) override {
    return offset <= m_size && count <= m_size - offset ? m_bytes + offset : nullptr;
  }
  void SetServingTimes(CServingTimes* times) { m_times = times; }

private:
  std::shared_ptr<const IFileMap> m_map;
  const unsigned char* m_bytes;
  uint64_t m_size;
  CServingTimes* m_times = nullptr;
};

// Room for bytes read from a table (a record, a bucket) to be parsed in
// memory: it only grows, and what it held is not kept when it does.
class CReadScratch {
public:
  unsigned char* Reserve(size_t n) {
    if (n > m_capacity) {
      m_data.reset(new unsigned char[n]);
      m_capacity = n;
    }
    return m_data.get();
  }

private:
  std::unique_ptr<unsigned char[]> m_data;
  size_t m_capacity = 0;
};

class CRandomAccessBufferReader : public BRandomAccessReader64 {
public:
  // The bytes are borrowed.
  CRandomAccessBufferReader(const unsigned char* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}

  unsigned Read(uint64_t offset, void* buffer, unsigned count, int category) override;
  uint64_t GetSize() const override { return m_size; }
  const unsigned char* View(uint64_t offset, uint64_t count) override {
    return offset <= m_size && count <= m_size - offset ? m_bytes + offset : nullptr;
  }

private:
  const unsigned char* m_bytes;
  uint32_t m_size;
};
