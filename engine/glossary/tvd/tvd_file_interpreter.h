#pragma once
// Opens one compiled glossary file, checks its header and section table and
// gives access to what the header holds. Files that cannot be a sound
// glossary are refused at open, so that later reads can rely on the section
// extents lying inside the file and on a usable pointer width.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <cstdint>
#include <memory>

class CStackBasedProgressReport;

// Thrown texts (heap BString*) of the header check.
namespace TVDReaderMessages {
inline constexpr const char kFailedStamp[] = "Failed to read file stamp";
inline constexpr const char kInvalidStamp[] = "Invalid file stamp";
inline constexpr const char kFailedHeader1[] = "Failed to read header (1)";
inline constexpr const char kFailedHeader2[] = "Failed to read file header (2)";
inline constexpr const char kFailedHeader3[] = "Failed to read file header (3)";
inline constexpr const char kFailedHeader4[] = "Failed to read file header (4)";
inline constexpr const char kFailedHeader5[] = "Failed to read file header (5)";
inline constexpr const char kFailedHeader6[] = "Failed to read file header (6)";
inline constexpr const char kInvalidBpp[] = "Invalid #bpp";
// Bytes per pointer 0 leaves the pointer tables without an entry width.
inline constexpr const char kInvalidBppZero[] = "Invalid #bpp (0)";
// Long records hold 4-byte pointers (8 when a section outgrows them).
inline constexpr const char kInvalidBppLongRecords[] = "Invalid #bpp for long records";
// A key would run into the compiler version at offset 50.
inline constexpr const char kInvalidKeyLength[] = "Invalid public key length";
// Followed by the section number.
inline constexpr const char kSectionOutsideFile[] = "lies outside the file";
}  // namespace TVDReaderMessages

class CTVDFileInterpreter : public CGlossarySectionsPointer {
public:
  // Opens the file and reads the header and section table. Throws a heap
  // BWString* when the file cannot be opened and a heap BString* when it is
  // not a sound compiled glossary.
  CTVDFileInterpreter(const WString& path, CStackBasedProgressReport* progress);
  ~CTVDFileInterpreter() override;
  CTVDFileInterpreter(const CTVDFileInterpreter&) = delete;
  CTVDFileInterpreter& operator=(const CTVDFileInterpreter&) = delete;

  const WString& GetFilePath() const { return m_path; }
  uint32_t GetNumberOfWordEntries() const { return m_wordEntries; }
  uint32_t GetCompilerVersion() const { return m_compilerVersion; }
  uint32_t GetNumberOfBytesPerPointer() const { return m_bytesPerPointer; }
  const SLookupOffsetSizes& GetLookupOffsetSizes() const { return m_widths; }
  const CBufferPointer& GetPublicKey() const { return m_publicKey; }
  // The header fields the reader itself has no use for, for the dump tool.
  uint32_t GetFileStamp() const { return m_stamp; }
  uint32_t GetDateVersion() const { return m_dateVersion; }
  uint64_t GetFileSize() const { return m_fileSize; }

  // Not owned; may be null.
  void SetGlossaryLog(IGlossaryLog* log) { m_log = log; }

  // Unscrambles (or scrambles) length bytes whose run starts at start.
  static void Decode(const void* source, void* destination, uint64_t length, uint64_t start) {
    CTVDScramble::Decode(source, destination, length, start);
  }

private:
  void ReadFileHeader();
  uint32_t ReadHeaderField(uint64_t offset, int width, const char* failure);

  WString m_path;
  std::unique_ptr<BLLFileReader> m_file;
  CBufferPointer m_publicKey;
  IGlossaryLog* m_log = nullptr;
  CStackBasedProgressReport* m_progress = nullptr;
  uint32_t m_stamp = 0;
  uint32_t m_dateVersion = 0;
  uint32_t m_compilerVersion = 0;
  uint32_t m_bytesPerPointer = 0;
  uint32_t m_wordEntries = 0;
  uint64_t m_fileSize = 0;
  SLookupOffsetSizes m_widths;
};
