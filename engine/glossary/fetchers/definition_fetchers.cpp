/*
 * Parks glossary definitions in a temporary file and reads them back on demand. SetRawDefinition
 * of either fetcher calls Park, which splits the raw bytes, finds the names of file links and
 * writes one record; GetDefinition returns to the record's start and reads it through
 * CRecordReader. The two fetchers differ in where a link's name comes from: the glossary reader,
 * by number, or the markup itself. Fetchers on one file share its position, so parking must begin
 * where the file is to be written next.
 */
#include "engine/glossary/fetchers/definition_fetchers.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <cstring>

namespace {

void PutU32(BWriter& writer, uint32_t value) {
  uint8_t bytes[4];
  PutLeU32(bytes, value);
  writer.WriteBytesThrow(bytes, 4);
}

void PutBytes(BWriter& writer, const void* bytes, uint32_t length) {
  if (length > 0) {
    writer.WriteBytesThrow(bytes, static_cast<int>(length));
  }
}

// The step tells which read failed, from 1 for the text length to 9 for a link's end. Whoever
// catches the text must delete it.
[[noreturn]] void FailRead(int step) {
  auto* text = new BWString();
  text->Format(DefinitionFetcherMessages::kFailedRead, step);
  throw text;
}

// Reads the parked record; every count is checked against what the file
// still holds before anything is allocated.
class CRecordReader {
public:
  CRecordReader(CEncryptedTemporaryFile& file, long long size) : m_file(file), m_size(size) {}

  uint32_t U32(int step) {
    uint8_t bytes[4];
    if (Left() < 4 || m_file.ReadBytes(bytes, 4) != 4) {
      FailRead(step);
    }
    return GetLeU32(bytes);
  }
  // Does not compare length with what is left: callers pass one that Length has accepted, which
  // also keeps the int casts exact.
  void Bytes(void* out, uint32_t length, int step) {
    if (length > 0 && m_file.ReadBytes(out, static_cast<int>(length)) != static_cast<int>(length)) {
      FailRead(step);
    }
  }
  // A length that the rest of the file can hold (and an int can count).
  uint32_t Length(int step) {
    const uint32_t length = U32(step);
    // For the bytes FF FF FF 00 at the end of the file, U32 gives 16777215 with nothing left, so
    // the read fails before the caller allocates.
    if (length > Left() || length > static_cast<uint32_t>(INT32_MAX)) {
      FailRead(step);
    }
    return length;
  }
  uint64_t Left() const {
    const int64_t at = m_file.GetPosition();
    return at < m_size ? static_cast<uint64_t>(m_size - at) : 0;
  }

private:
  CEncryptedTemporaryFile& m_file;
  int64_t m_size;
};

}  // namespace

void CTemporaryFileDefinitionFetcher::SetTemporaryFile(CEncryptedTemporaryFile* file) {
  m_file = file;
  m_start = file != nullptr ? file->GetPosition() : -1;
}

template <class NameOf>
void CTemporaryFileDefinitionFetcher::Park(CEncryptedTemporaryFile* file, const SCommonStringPointer& raw,
                                           bool longForm, uint32_t linkWidth, const CWinCSMultiByteGuide& guide,
                                           NameOf nameOf) {
  // Must come before the first write, because it notes the current position as the record's start.
  SetTemporaryFile(file);
  const CBinaryTranslationDecoder decoder(linkWidth);
  SCommonStringPointer text;
  SCommonStringPointer properties;
  XMLLookupEventsList events;
  // A negative length is refused first, as the cast below would make it huge.
  if (raw.length < 0 ||
      !decoder.SplitTranslation(longForm, kEventsIfLinksOrSeparator, reinterpret_cast<const unsigned char*>(raw.text),
                                static_cast<uint32_t>(raw.length), guide, text, properties, events)) {
    throw new BWString(DefinitionFetcherMessages::kCorruptDefinition);
  }
  PutU32(*file, static_cast<uint32_t>(text.length));
  PutBytes(*file, text.text, static_cast<uint32_t>(text.length));
  PutU32(*file, static_cast<uint32_t>(properties.length));
  PutBytes(*file, properties.text, static_cast<uint32_t>(properties.length));
  struct SLink {
    const char* name;
    size_t length;
    uint32_t start;
    uint32_t end;
  };
  // Links are gathered first since their count precedes them in the record. Names are held as
  // pointers, so events must stay unchanged and the names from nameOf must last until the loop
  // below has written them.
  std::vector<SLink> links;
  for (const SLookupXMLEvent& event : events) {
    if (event.type != kLookupEventFileLink) {
      continue;
    }
    const char* name = nameOf(event);
    if (name != nullptr) {
      links.push_back({name, strlen(name), event.start, event.end});
    }
  }
  PutU32(*file, static_cast<uint32_t>(links.size()));
  for (const SLink& link : links) {
    PutU32(*file, static_cast<uint32_t>(link.length));
    PutBytes(*file, link.name, static_cast<uint32_t>(link.length));
    PutU32(*file, link.start);
    PutU32(*file, link.end);
  }
}

void CTemporaryFileDefinitionFetcher::GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links,
                                                    CBufferPointer& properties) {
  TVO_CRASH_GUARD(guard, L"TFDF::GetDef tfofs=%d", static_cast<int>(m_start));
  if (m_file == nullptr || m_start < 0) {
    throw new BWString(DefinitionFetcherMessages::kNothingParked);
  }
  // Going back to the start lets a definition be read repeatedly and in any order, but it moves
  // the position from which the next Park would start.
  m_file->SetPosition(m_start);
  CRecordReader reader(*m_file, m_file->GetSize());
  const uint32_t textLength = reader.Length(1);
  text.resize(textLength);
  reader.Bytes(textLength > 0 ? &text[0] : nullptr, textLength, 2);
  const uint32_t propertiesLength = reader.Length(3);
  if (propertiesLength == 0) {
    properties.Clear();
  } else {
    properties.Reallocate(propertiesLength);
    reader.Bytes(properties.Get(), propertiesLength, 4);
  }
  // Each link takes at least 12 bytes.
  const uint32_t count = reader.U32(5);
  // Dividing avoids an overflow of count * 12, and the test bounds the reserve below.
  if (count > reader.Left() / 12) {
    FailRead(5);
  }
  links.clear();
  links.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    SDefFileLinkLocation link;
    const uint32_t nameLength = reader.Length(6);
    link.fileName.resize(nameLength);
    reader.Bytes(nameLength > 0 ? &link.fileName[0] : nullptr, nameLength, 7);
    link.start = static_cast<int32_t>(reader.U32(8));
    link.end = static_cast<int32_t>(reader.U32(9));
    links.push_back(std::move(link));
  }
}

void CLookupDefinitionFetcher::SetRawDefinition(CLookupDefinitionsBank* bank, CTVDFileInterpreter& reader,
                                                CEncryptedTemporaryFile* file, const SCommonStringPointer& raw,
                                                bool longForm) {
  TVO_CRASH_GUARD(guard, L"LDF::LDF()");
  // Set before Park, so that a fetcher whose Park throws can still be released to its bank.
  m_bank = bank;
  // Links carry embedded-file numbers as wide as the glossary's pointers;
  // a number that names no file loses its link.
  Park(file, raw, longForm, reader.GetNumberOfBytesPerPointer(), reader.GetDefinitionMBGuide(),
       [&](const SLookupXMLEvent& event) -> const char* {
         // Larger numbers would turn negative in the cast. A missing or empty name gives null,
         // which drops the link's entry but leaves its bytes in the text.
         const char* name = event.fileNumber > static_cast<uint32_t>(INT32_MAX)
                                ? nullptr
                                : reader.GetFileNameByIndex(static_cast<int>(event.fileNumber));
         return name != nullptr && *name != 0 ? name : nullptr;
       });
}

void CLookupDefinitionFetcher::Release() {
  if (m_bank != nullptr) {
    m_bank->ReleaseObject(this);
  }
}

void CCompressedDefinitionFetcher::SetRawDefinition(CCompressedDefinitionsBank* bank, CEncryptedTemporaryFile* file,
                                                    const SCommonStringPointer& raw, bool longForm,
                                                    const CWinCSMultiByteGuide& guide) {
  TVO_CRASH_GUARD(guard, L"CDF::CDF");
  m_bank = bank;
  // Width 0 stands for links that name their files. An empty name is not null, so such a link is
  // kept with a name length of 0.
  Park(file, raw, longForm, 0, guide, [](const SLookupXMLEvent& event) { return event.text.c_str(); });
}

void CCompressedDefinitionFetcher::Release() {
  if (m_bank != nullptr) {
    m_bank->ReleaseObject(this);
  }
}
