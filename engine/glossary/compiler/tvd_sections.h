#pragma once
// Sections of a compiled glossary that the writer keeps apart from the word
// entries: the embedded files, the glossary properties and the pairs table.
// Each lays itself out and writes its own bytes.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/fetchers/definition_fetchers.h"
#include "engine/glossary/storage/masked_temporary_file.h"

#include <cstdint>
#include <map>
#include <vector>

// Fetches an embedded file's bytes when the writer writes them.
class IExternalFileFetcher {
public:
  virtual ~IExternalFileFetcher() = default;
  virtual int64_t GetFileSize() const = 0;
  // The file's bytes, exactly GetFileSize of them.
  virtual void GetFileBuffer(CBufferPointer& buffer) const = 0;
};

// One embedded file; owns its fetcher.
class SFileLink {
public:
  explicit SFileLink(IExternalFileFetcher* fetcher = nullptr) : fetcher(fetcher) {}
  SFileLink(const SFileLink&) = delete;
  SFileLink& operator=(const SFileLink&) = delete;
  virtual ~SFileLink() { delete fetcher; }

  int32_t index = -1;
  IExternalFileFetcher* fetcher = nullptr;
  uint8_t deleted = 0;
};

// Embedded files by name (ordered by byte value); owns the links.
class CEmbeddedFilesMap : public std::map<TVO::BaseString<char>, SFileLink*> {
public:
  CEmbeddedFilesMap() = default;
  CEmbeddedFilesMap(const CEmbeddedFilesMap&) = delete;
  CEmbeddedFilesMap& operator=(const CEmbeddedFilesMap&) = delete;
  ~CEmbeddedFilesMap();

  // Numbers the live files 0, 1, ... in name order; deleted ones get -1.
  void CalculateIndices();
  uint64_t GetTotalFilesSize() const;
  uint32_t GetNumberOfLiveFiles() const;
  // The live file's index, or -1 when the name is absent or deleted.
  int32_t GetLiveIndex(const TVO::BaseString<char>& name) const;
  // Bytes of every live file in name order; their total.
  uint64_t WriteFiles(BWriter& writer) const;
  // (offset, size, 15 name bytes) per live file; the bytes written.
  uint64_t WriteFileRecords(BWriter& writer, uint32_t width) const;
  // The text with each link's stretch replaced by 0x1E and the file's index
  // (width bytes, big-endian), or dropped when the file is absent or deleted.
  void PlaceLinksInDefinition(const TVO::BaseString<char>& text, const CEmbeddedFilesLocation& links,
                              uint32_t width, TVO::BaseString<char>& out) const;
  // The length PlaceLinksInDefinition gives (index width 4).
  uint64_t GetPlacedLength(uint64_t textLength, const CEmbeddedFilesLocation& links) const;
};

struct SGlossPropLink {
  int64_t offset = -1;  // in the builder's temporary file
  int64_t length = -1;
};

// Glossary properties by id, their values parked in a temporary file.
class CGlossPropsMap : public std::map<int, SGlossPropLink> {
public:
  void CalculateOffsetsAndSizes();
  void GetTableSizes(uint64_t& indexSize, uint64_t& dataSize) const {
    indexSize = m_indexSize;
    dataSize = m_dataSize;
  }
  uint64_t WritePropsIndex(BWriter& writer) const;
  uint64_t WritePropsData(BWriter& writer, CEncryptedTemporaryFile& values) const;

private:
  uint64_t m_indexSize = 0;
  uint64_t m_dataSize = 0;
  int m_width = 4;
};

struct SPairsRecord {
  uint32_t values[3] = {0, 0, 0};
  bool operator<(const SPairsRecord& other) const {
    return values[0] != other.values[0] ? values[0] < other.values[0] : values[1] < other.values[1];
  }
};

// The pairs section: defined, never filled.
class CLookupPairsTable : public std::vector<SPairsRecord> {
public:
  explicit CLookupPairsTable(int width = 4) : m_width(width) {}
  uint64_t Write(BWriter& writer) const;

private:
  int m_width;
};

// The definitions' records and the table of their offsets. Layout gives each
// live definition its offset for word-record offsets of the width given;
// Write writes the records from there, checking that each definition still
// gives what was laid out; WriteOffsets writes the offsets table. A
// definition longer than formatLimit is refused.
class CLongDefinitionsSection {
public:
  CLongDefinitionsSection(CDefinitionLinksVec& definitions, const CEmbeddedFilesMap& files)
      : m_definitions(definitions), m_files(files) {}
  CLongDefinitionsSection(const CLongDefinitionsSection&) = delete;
  CLongDefinitionsSection& operator=(const CLongDefinitionsSection&) = delete;

  // The section's size.
  uint64_t Layout(uint32_t wordRecordOffsetSize, uint64_t formatLimit);
  // The bytes written.
  uint64_t Write(BWriter& output, const CWordOffsetsVector& wordOffsets, uint32_t wordRecordOffsetSize,
                 uint64_t formatLimit) const;
  uint64_t WriteOffsets(BWriter& output, uint32_t definitionOffsetSize) const;

private:
  CDefinitionLinksVec& m_definitions;
  const CEmbeddedFilesMap& m_files;
};
