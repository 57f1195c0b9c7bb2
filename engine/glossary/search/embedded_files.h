/*
 * Both classes open their table readers from a CGlossarySearch when constructed and delete them
 * when destroyed, which is why copying is disabled. The index reader works on byte positions in
 * its table. The extractor holds one current entry: call ReadFileEntry first and go on only when
 * it returns true.
 */
#pragma once
// Two small readers over sections of a compiled glossary: the translations
// index (section 5: one offset into the definitions table per definition,
// ascending) and the embedded files (records in section 9, bytes in
// section 8).

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class BRandomAccessReader64;
class CGlossarySearch;

enum BrowseDirection : int32_t {
  kBrowseNext = 0,
  kBrowsePrevious = 1,
  kBrowseFirst = 2,
  kBrowseLast = 3,
};

using DWordVector = std::vector<uint32_t>;

class CTVDTranslationsIndexTableReader {
public:
  explicit CTVDTranslationsIndexTableReader(CGlossarySearch* search);
  ~CTVDTranslationsIndexTableReader();
  CTVDTranslationsIndexTableReader(const CTVDTranslationsIndexTableReader&) = delete;
  CTVDTranslationsIndexTableReader& operator=(const CTVDTranslationsIndexTableReader&) = delete;

  int32_t GetTranslationPointerByOffset(uint64_t position, uint64_t& offset) const;
  int32_t FindIndexOfTranslationPointer(uint64_t target, uint64_t& position) const;
  int32_t GetTranslationPointers(BrowseDirection direction, uint64_t first, uint64_t last, int32_t n,
                                 DWordVector& out) const;

private:
  uint32_t m_width = 4;
  uint64_t m_tableSize = 0;
  BRandomAccessReader64* m_reader = nullptr;
  // Size of the definitions table, taken as the value just past the last index entry when a search
  // begins.
  uint64_t m_definitionsSize = 0;
};

class CTVDEmbeddedFileExtractor {
public:
  explicit CTVDEmbeddedFileExtractor(CGlossarySearch* search);
  virtual ~CTVDEmbeddedFileExtractor();
  CTVDEmbeddedFileExtractor(const CTVDEmbeddedFileExtractor&) = delete;
  CTVDEmbeddedFileExtractor& operator=(const CTVDEmbeddedFileExtractor&) = delete;

  // Division drops an incomplete record at the end: 70 bytes at width 4 make 70 / 23 = 3 files.
  static uint64_t GetNumberOfEmbeddedFiles(uint64_t sectionSize, uint32_t width) {
    return width == 0 ? 0 : sectionSize / (2 * uint64_t{width} + 15);
  }
  bool ReadFileEntry(int32_t entry);
  bool IsValid() const { return m_valid; }
  const char* GetFileName() const { return m_name; }
  uint64_t GetFileSize() const { return m_fileSize; }
  uint64_t GetFileOffset() const { return m_fileOffset; }
  bool ReadFileToBuffer(CBufferPointer& out);
  bool DispatchFile(TVO::BaseString<wchar_t>& link);
  bool DispatchFileToPath(const TVO::BaseString<wchar_t>& path);

private:
  // The entry lies inside section 8 and its size fits a buffer.
  bool EntryInsideData() const;

  uint64_t m_fileOffset = 0;
  uint64_t m_fileSize = 0;
  int32_t m_entry = -1;
  // Room for the 15 stored bytes and a terminating zero.
  char m_name[16] = "invalid_file";
  bool m_valid = false;
  // Not owned; it is used again when a file is dispatched, so the search must outlive the
  // extractor.
  CGlossarySearch* m_search;
  int32_t m_width = 4;
  BRandomAccessReader64* m_records = nullptr;
  BRandomAccessReader64* m_data = nullptr;
};
