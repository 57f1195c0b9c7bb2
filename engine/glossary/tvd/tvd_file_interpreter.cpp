#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include "engine/foundation/strings/string_classes.h"

#include <string>

namespace {

[[noreturn]] void Fail(const std::string& text) { throw new BString(text.c_str()); }

}  // namespace

CTVDFileInterpreter::CTVDFileInterpreter(const WString& path, CStackBasedProgressReport* progress)
    : m_path(path), m_progress(progress) {
  // The reader is owned from here on, so a throw below closes the file.
  m_file = std::make_unique<BLLFileReader>(path);
  ReadFileHeader();
}

CTVDFileInterpreter::~CTVDFileInterpreter() = default;

uint32_t CTVDFileInterpreter::ReadHeaderField(uint64_t offset, int width, const char* failure) {
  m_file->SetPosition(static_cast<long long>(offset));
  unsigned char bytes[4];
  if (m_file->ReadBytes(bytes, width) != width) {
    Fail(failure);
  }
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

void CTVDFileInterpreter::ReadFileHeader() {
  using namespace TVDReaderMessages;
  m_fileSize = static_cast<uint64_t>(m_file->GetSize());
  m_stamp = ReadHeaderField(TVDFormat::kOffsetStamp, 4, kFailedStamp);
  if (!TVDFormat::IsKnownStamp(m_stamp)) {
    Fail(kInvalidStamp);
  }
  m_dateVersion = ReadHeaderField(TVDFormat::kOffsetDateVersion, 4, kFailedHeader1);
  m_wordEntries = ReadHeaderField(TVDFormat::kOffsetWordEntries, 4, kFailedHeader2);
  const uint32_t keyLength = ReadHeaderField(TVDFormat::kOffsetKeyLength, 1, kFailedHeader3);
  if (keyLength > TVDFormat::kMaxPublicKeyLength) {
    Fail(kInvalidKeyLength);
  }
  m_publicKey.Clear();
  if (keyLength > 0) {
    unsigned char key[TVDFormat::kMaxPublicKeyLength];
    if (m_file->ReadBytes(key, static_cast<int>(keyLength)) != static_cast<int>(keyLength)) {
      Fail(kFailedHeader4);
    }
    m_publicKey.Assign(key, keyLength);
  }
  m_compilerVersion = ReadHeaderField(TVDFormat::kOffsetCompilerVersion, 4, kFailedHeader5);
  // The only little-endian field of the header.
  const uint32_t bppBE = ReadHeaderField(TVDFormat::kOffsetBytesPerPointer, 4, kFailedHeader6);
  m_bytesPerPointer = (bppBE >> 24) | ((bppBE >> 8) & 0xFF00u) | ((bppBE << 8) & 0xFF0000u) | (bppBE << 24);
  if (m_bytesPerPointer > TVDFormat::kMaxBytesPerPointer) {
    Fail(kInvalidBpp);
  }
  if (m_bytesPerPointer == 0) {
    Fail(kInvalidBppZero);
  }
  if (!TVDFormat::HasShortRecords(m_compilerVersion) && m_bytesPerPointer != 4) {
    Fail(std::string(kInvalidBppLongRecords) + " (" + std::to_string(m_bytesPerPointer) + ")");
  }
  m_file->SetPosition(TVDFormat::kOffsetSectionCount);
  if (TVDFormat::HasSectionExtents32(m_stamp)) {
    ReadSectionExtents32(*m_file);
  } else {
    ReadSectionExtents64(*m_file);
  }
  uint32_t bad = 0;
  if (!CheckExtentsInsideFile(m_fileSize, &bad)) {
    Fail("Section " + std::to_string(bad) + " " + kSectionOutsideFile);
  }
  CalculateOffsetSizes(m_bytesPerPointer, m_widths);
}
