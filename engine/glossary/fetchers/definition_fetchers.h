#pragma once
// Definition fetchers of the glossary compiler. While the compiler imports
// its inputs it parks every definition in its masked scratch file through a
// fetcher, which keeps only where the record starts; when it writes the
// compiled glossary it asks each fetcher for the definition back. A parked
// record holds (u32 values little-endian):
//   T, T text bytes, P, P property-block bytes, N, then N links of
//   L, L name bytes, start, end
// where the links are the definition's embedded-file links by name, with
// their byte positions in the text. Fetchers come from banks (pools) and go
// back with Release.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/memory/objects_bank.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/storage/masked_temporary_file.h"

#include <cstdint>
#include <vector>

class CTVDFileInterpreter;

// One link of a definition to an embedded file: the file's name and where
// the link's bytes lie in the definition text.
struct SDefFileLinkLocation {
  TVO::BaseString<char> fileName;
  int32_t start = 0;
  int32_t end = 0;
};

// The links of one definition, in text order.
class CEmbeddedFilesLocation : public std::vector<SDefFileLinkLocation> {};

namespace DefinitionFetcherMessages {
inline constexpr const wchar_t kNothingParked[] = L"No definition is parked for this fetcher";
inline constexpr const wchar_t kCorruptDefinition[] = L"Corrupt definition: its lengths overrun its bytes";
// Followed by the step.
inline constexpr const wchar_t kFailedRead[] = L"Failed to read parked definition (%d)";
}  // namespace DefinitionFetcherMessages

class IGlossDefinitionParser {
public:
  virtual ~IGlossDefinitionParser() = default;
  virtual void GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links,
                             CBufferPointer& properties) = 0;
  virtual void Release() = 0;
};

class CTemporaryFileDefinitionFetcher : public IGlossDefinitionParser {
public:
  CTemporaryFileDefinitionFetcher() { Reset(); }

  void Reset() {
    m_file = nullptr;
    m_start = -1;
  }
  // The record will start at the file's current position.
  void SetTemporaryFile(CEncryptedTemporaryFile* file);
  // Reads the parked record back; every count is checked against the
  // file's size. Throws a heap BWString*.
  void GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links, CBufferPointer& properties) override;

  CEncryptedTemporaryFile* GetTemporaryFile() const { return m_file; }
  int64_t GetStart() const { return m_start; }

protected:
  // Splits the raw definition and writes the record; names come from
  // nameOf(file number, event text), null dropping the link.
  template <class NameOf>
  void Park(CEncryptedTemporaryFile* file, const SCommonStringPointer& raw, bool longForm, uint32_t linkWidth,
            const CWinCSMultiByteGuide& guide, NameOf nameOf);

  CEncryptedTemporaryFile* m_file = nullptr;
  int64_t m_start = -1;
};

class CLookupDefinitionsBank;
class CCompressedDefinitionsBank;

// A definition read from a compiled glossary: its file links carry
// embedded-file numbers, which become the files' names.
class CLookupDefinitionFetcher : public CTemporaryFileDefinitionFetcher {
public:
  CLookupDefinitionFetcher() = default;
  void Reset() {
    CTemporaryFileDefinitionFetcher::Reset();
    m_bank = nullptr;
  }
  void SetRawDefinition(CLookupDefinitionsBank* bank, CTVDFileInterpreter& reader, CEncryptedTemporaryFile* file,
                        const SCommonStringPointer& raw, bool longForm);
  void Release() override;

private:
  CLookupDefinitionsBank* m_bank = nullptr;
};

// A definition read from a glossary source file: its file links carry names.
class CCompressedDefinitionFetcher : public CTemporaryFileDefinitionFetcher {
public:
  CCompressedDefinitionFetcher() = default;
  void Reset() {
    CTemporaryFileDefinitionFetcher::Reset();
    m_bank = nullptr;
  }
  void SetRawDefinition(CCompressedDefinitionsBank* bank, CEncryptedTemporaryFile* file,
                        const SCommonStringPointer& raw, bool longForm, const CWinCSMultiByteGuide& guide);
  void Release() override;

private:
  CCompressedDefinitionsBank* m_bank = nullptr;
};

class CLookupDefinitionsBank : public ObjectsBank<CLookupDefinitionFetcher> {
public:
  explicit CLookupDefinitionsBank(uint32_t blockSize = 1024) : ObjectsBank(blockSize) {}
};

class CCompressedDefinitionsBank : public ObjectsBank<CCompressedDefinitionFetcher> {
public:
  explicit CCompressedDefinitionsBank(uint32_t blockSize = 1024) : ObjectsBank(blockSize) {}
};
