/*
 * Opens a compiled glossary, validates its fixed header and section extents, and then serves
 * properties, embedded files, bucket offsets and source characters out of its sections.
 * Construction reads the header alone, and the other loaders run on demand over the same open
 * file. ReadGlossaryPropertyOffsets has to come before anything that reads a property, and
 * SetTypeFlags before SetCharsets, which depends on the UTF-8 flag. ReadEmbeddedFileOffsets has to
 * come before the embedded file getters. Ranges inside a section are checked against that
 * section's extent, and those extents were checked against the file size at open.
 */
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/tvd/buffered_section_reader.h"
#include "engine/glossary/tvd/position_based_section_reader.h"
#include "engine/glossary/tvd/record_forms.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Throws a pointer to a heap object, so a handler must catch BString* and delete it.
// GetGlossaryPropertyBufferByIndex throws BWString pointers instead, so its callers have both
// types to handle.
[[noreturn]] void Fail(const std::string& text) { throw new BString(text.c_str()); }

// The old charset letters whose terms were stored with right-to-left runs inverted.
constexpr uint32_t kHebrewCharsetLetter = 'L';
constexpr uint32_t kArabicCharsetLetter = 'M';

// Bytes 1 to 4 long read as a big-endian integer.
bool SmallInteger(const CBufferPointer& bytes, uint32_t& value) {
  // On an empty or longer buffer value stays untouched, so callers set it beforehand or test the
  // result.
  if (bytes.GetLength() < 1 || bytes.GetLength() > 4) {
    return false;
  }
  // The bytes 01 02 give 258, whatever the byte order of the machine.
  value = static_cast<uint32_t>(GetBeN(bytes.Get(), bytes.GetLength()));
  return true;
}

// The length comes from the buffer; no terminator is looked for.
TVO::BaseString<char> AsText(const CBufferPointer& bytes) {
  TVO::BaseString<char> text;
  if (bytes.GetLength() > 0) {
    text.assign(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength());
  }
  return text;
}

}  // namespace

// Only the header is loaded here. The property offsets and embedded file records have their own
// loaders, and until those run each id or index counts as unknown.
CTVDFileInterpreter::CTVDFileInterpreter(const WString& path, CStackBasedProgressReport* progress)
    : m_path(path), m_progress(progress) {
  // The reader is owned from here on, so a throw below closes the file.
  m_file = std::make_unique<BLLFileReader>(path);
  ReadFileHeader();
}

CTVDFileInterpreter::~CTVDFileInterpreter() = default;

// Width must be 1 to 4, the size of the local buffer. The file position is left just after the
// field, which the public key read relies on.
uint32_t CTVDFileInterpreter::ReadHeaderField(uint64_t offset, int width, const char* failure) {
  m_file->SetPosition(static_cast<long long>(offset));
  unsigned char bytes[4];
  if (m_file->ReadBytes(bytes, width) != width) {
    Fail(failure);
  }
  return static_cast<uint32_t>(GetBeN(bytes, width));
}

// The order matters: the stamp decides the form of the section extents, and the compiler version
// decides which pointer widths are accepted. Both must be known before those steps.
void CTVDFileInterpreter::ReadFileHeader() {
  TVO_CRASH_GUARD(guard, L"BFI::RFH path=%ls", m_path.c_str());
  using namespace TVDReaderMessages;
  m_fileSize = static_cast<uint64_t>(m_file->GetSize());
  m_stamp = ReadHeaderField(TVDFormat::kOffsetStamp, 4, kFailedStamp);
  if (!TVDFormat::IsKnownStamp(m_stamp)) {
    Fail(kInvalidStamp);
  }
  m_dateVersion = ReadHeaderField(TVDFormat::kOffsetDateVersion, 4, kFailedHeader1);
  m_wordEntries = ReadHeaderField(TVDFormat::kOffsetWordEntries, 4, kFailedHeader2);
  const uint32_t keyLength = ReadHeaderField(TVDFormat::kOffsetKeyLength, 1, kFailedHeader3);
  // This bound also keeps the key inside the fixed array it is read into below.
  if (keyLength > TVDFormat::kMaxPublicKeyLength) {
    Fail(kInvalidKeyLength);
  }
  m_publicKey.Clear();
  if (keyLength > 0) {
    unsigned char key[TVDFormat::kMaxPublicKeyLength];
    // No seek is needed, because reading the one-byte length left the position on the first key
    // byte.
    if (m_file->ReadBytes(key, static_cast<int>(keyLength)) != static_cast<int>(keyLength)) {
      Fail(kFailedHeader4);
    }
    m_publicKey.Assign(key, keyLength);
  }
  m_compilerVersion = ReadHeaderField(TVDFormat::kOffsetCompilerVersion, 4, kFailedHeader5);
  m_phoneticRules.clear();
  unsigned char rules[1 + TVDFormat::kMaxPhoneticRulesLength] = {};
  m_file->SetPosition(TVDFormat::kOffsetPhoneticRules);
  // A short read here is not an error, unlike the other header fields: the rules simply stay
  // empty.
  if (m_file->ReadBytes(rules, static_cast<int>(sizeof rules)) == static_cast<int>(sizeof rules)) {
    m_phoneticRules = TVDFormat::DecodePhoneticRules(rules);
  }
  // The only little-endian field of the header.
  const uint32_t bppBE = ReadHeaderField(TVDFormat::kOffsetBytesPerPointer, 4, kFailedHeader6);
  // Writing the value back big-endian restores the four bytes as they stood in the file, ready for
  // a little-endian read. File bytes 04 00 00 00 were read as 0x04000000 and become 4.
  uint8_t bppBytes[4];
  PutBeU32(bppBytes, bppBE);
  m_bytesPerPointer = GetLeU32(bppBytes);
  if (m_bytesPerPointer > TVDFormat::kMaxBytesPerPointer) {
    Fail(kInvalidBpp);
  }
  // The width is later a divisor when the property index and the hash buckets are counted, so zero
  // must stop here.
  if (m_bytesPerPointer == 0) {
    Fail(kInvalidBppZero);
  }
  // Files without short records are accepted with four-byte pointers only.
  if (!TVDFormat::HasShortRecords(m_compilerVersion) && m_bytesPerPointer != 4) {
    Fail(std::string(kInvalidBppLongRecords) + " (" + std::to_string(m_bytesPerPointer) + ")");
  }
  // Both extent readers start from this position, so the seek must come directly before them.
  m_file->SetPosition(TVDFormat::kOffsetSectionCount);
  if (TVDFormat::HasSectionExtents32(m_stamp)) {
    ReadSectionExtents32(*m_file);
  } else {
    ReadSectionExtents64(*m_file);
  }
  uint32_t bad = 0;
  // Later loaders size their buffers from section sizes, so a section reaching past the end of the
  // file must be refused before any of them runs.
  if (!CheckExtentsInsideFile(m_fileSize, &bad)) {
    Fail("Section " + std::to_string(bad) + " " + kSectionOutsideFile);
  }
  // ReadEmbeddedFileOffsets takes the width of its record fields from the result.
  CalculateOffsetSizes(m_bytesPerPointer, m_widths);
}

// The offset counts from the start of the section. Returns false for a range that leaves the
// section or a short read, and leaves it to the caller whether that is fatal.
bool CTVDFileInterpreter::ReadInSection(uint32_t section, uint64_t offset, void* buffer, uint64_t size) const {
  uint64_t sectionOffset = 0, sectionSize = 0;
  GetTableLocation(section, sectionOffset, sectionSize);
  // The first test keeps the subtraction from wrapping, and subtracting avoids the overflow that
  // offset + size could have. With a section of 100 bytes, offset 90 and size 20, 20 exceeds the
  // remaining 10 and the read is refused. The INT_MAX limit is there because ReadBytes takes an
  // int.
  if (offset > sectionSize || size > sectionSize - offset || size > static_cast<uint64_t>(INT_MAX)) {
    return false;
  }
  if (size == 0) {
    return true;
  }
  CPositionBasedSectionReader reader(*m_file, sectionOffset, sectionSize);
  reader.SetPosition(static_cast<long long>(offset));
  return reader.ReadBytes(buffer, static_cast<int>(size)) == static_cast<int>(size);
}

// Loads the start offset of each property. Nothing stores an end, so
// GetGlossaryPropertyBufferByIndex derives it from the following entry.
void CTVDFileInterpreter::ReadGlossaryPropertyOffsets() {
  uint64_t offset = 0, size = 0;
  GetTableLocation(kPropertyIndexTable, offset, size);
  const uint32_t width = m_bytesPerPointer;
  // The section lies inside the file (checked at open), which bounds the count.
  const uint64_t count = size / width;
  // The division drops an incomplete last entry: 10 bytes at width 4 give two offsets, and the
  // last 2 bytes are ignored.
  std::vector<unsigned char> bytes(static_cast<size_t>(count * width));
  if (!ReadInSection(kPropertyIndexTable, 0, bytes.data(), bytes.size())) {
    Fail(TVDReaderMessages::kFailedIndex);
  }
  m_propertyOffsets.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < m_propertyOffsets.size(); ++i) {
    m_propertyOffsets[i] = static_cast<uint32_t>(GetBeN(bytes.data() + i * width, width));
  }
}

// An unknown id, an empty property and, when a log is set, an invalid offset all leave out empty,
// so callers cannot tell them apart by the buffer.
void CTVDFileInterpreter::GetGlossaryPropertyBufferByIndex(int id, CBufferPointer& out) const {
  TVO_CRASH_GUARD(guard, L"BFI::GGPBBI gpid=%d", id);
  out.Clear();
  if (id < 0 || static_cast<size_t>(id) >= m_propertyOffsets.size()) {
    return;
  }
  uint64_t sectionOffset = 0, sectionSize = 0;
  GetTableLocation(kPropertyDataTable, sectionOffset, sectionSize);
  // A property ends where the next one starts, and the last ends with the section. Offsets 0, 5, 5
  // in a section of 12 bytes give lengths 5, 0 and 7.
  const uint64_t start = m_propertyOffsets[static_cast<size_t>(id)];
  const size_t next = static_cast<size_t>(id) + 1;
  const uint64_t end = next < m_propertyOffsets.size() ? m_propertyOffsets[next] : sectionSize;
  // A property must lie inside section 1 and must not end before it starts.
  if (start > sectionSize || end > sectionSize || end < start || end - start > static_cast<uint64_t>(INT_MAX)) {
    // With a log, a bad offset costs one property and a warning; without one it becomes an
    // exception, so it cannot pass unnoticed.
    if (m_log == nullptr) {
      throw new BWString(TVDReaderMessages::kNoLogForWarnings);
    }
    const std::wstring text = TVDReaderMessages::kInvalidPropertyOffset;
    BSTRKeeper counted(SysAllocStringLen(text.c_str(), static_cast<uint32_t>(text.size())));
    m_log->AddWarning(kGlossaryWarningInvalidPropertyOffset, counted.Get());
    return;
  }
  if (end == start) {
    return;
  }
  out.Allocate(static_cast<unsigned long>(end - start));
  if (!ReadInSection(kPropertyDataTable, start, out.Get(), end - start)) {
    // Cleared before the throw so that the caller's buffer does not keep a partial read.
    out.Clear();
    wchar_t text[96];
    swprintf(text, sizeof text / sizeof text[0], TVDReaderMessages::kFailedPropertyEntry, id);
    throw new BWString(text);
  }
}

// The default covers a property that is absent, empty or longer than four bytes. Four bytes of FF
// read as -1, the same as the default used for the version and language ids.
int CTVDFileInterpreter::GetIntProp(int id, int defaultValue) const {
  CBufferPointer bytes;
  GetGlossaryPropertyBufferByIndex(id, bytes);
  uint32_t value = 0;
  return SmallInteger(bytes, value) ? static_cast<int>(value) : defaultValue;
}

void CTVDFileInterpreter::ReadRawAttributes(SCommonDictionaryAttributes& attributes) const {
  CBufferPointer bytes;
  // One buffer serves all text properties, since the getter clears it at the start of each call.
  const auto text = [&](int id) {
    GetGlossaryPropertyBufferByIndex(id, bytes);
    return AsText(bytes);
  };
  attributes.FilePath = m_path;
  attributes.FromVersionID = 0;
  attributes.ToVersionID = GetIntProp(kPropVersionId, -1);
  attributes.DateVersion = static_cast<uint32_t>(GetIntProp(kPropDateVersion, 0));
  attributes.PublicKey = m_publicKey;
  attributes.GlossaryURI = text(kPropURI);
  attributes.Title = text(kPropTitle);
  attributes.GlossaryTypeFlags = static_cast<uint32_t>(GetIntProp(kPropGlossaryType, 0));
  // Only the low byte is kept: a stored 0x0141 becomes 0x41.
  attributes.SourceCharset = static_cast<char>(GetIntProp(kPropSourceCharset, 0) & 0xFF);
  attributes.TargetCharset = static_cast<char>(GetIntProp(kPropTargetCharset, 0) & 0xFF);
  attributes.SourceLanguageIndex = GetIntProp(kPropSourceLanguage, -1);
  attributes.TargetLanguageIndex = GetIntProp(kPropTargetLanguage, -1);
  attributes.MinClientVersion = static_cast<uint32_t>(GetIntProp(kPropMinClientVersion, 0));
  attributes.ShortRecordForms = TVDFormat::HasShortRecords(m_compilerVersion);
  // This count comes from the file header, while NumberOfTerms below comes from a property and
  // falls back to 0.
  attributes.NumberOfWordEntries = m_wordEntries;
  attributes.NumberOfTerms = static_cast<uint32_t>(GetIntProp(kPropNumberOfEntries, 0));
  attributes.PartOfSpeechTable = text(kPropPosTable);
  attributes.MinSubStringMatchLength = static_cast<uint32_t>(GetIntProp(kPropMinSubstringMatchLength, 0));
  attributes.MinPrefixMatchLength = static_cast<uint32_t>(GetIntProp(kPropMinPrefixMatchLength, 0));
  attributes.RegularExpression = text(kPropRegularExpression);
  attributes.CopyrightMessage = text(kPropCopyright);
  BFileTime time;
  // If the file time cannot be read, a default-constructed time is stored and the other attributes
  // are still filled.
  attributes.FileTime = BFile::GetFileModificationTime(m_path, time) ? time.GetTime() : BTimeVariables();
  attributes.FileSize = m_fileSize;
}

void CTVDFileInterpreter::SetTypeFlags() {
  CBufferPointer bytes;
  GetGlossaryPropertyBufferByIndex(kPropGlossaryType, bytes);
  uint32_t flags = 0;
  // The result can be ignored because flags stays 0 on failure, which turns both settings off.
  SmallInteger(bytes, flags);
  m_caseSensitive = (flags & kGlossaryTypeCaseSensitive) != 0;
  m_utf8 = (flags & kGlossaryTypeUtf8) != 0;
}

// Needs m_utf8 from SetTypeFlags. UTF-8 glossaries get charset 0 whatever their target charset
// property says; without a usable property the guide keeps its current charset.
void CTVDFileInterpreter::SetCharsets() {
  if (m_utf8) {
    m_definitionGuide.SetCharset(0);
    return;
  }
  CBufferPointer bytes;
  GetGlossaryPropertyBufferByIndex(kPropTargetCharset, bytes);
  if (bytes.GetLength() > 0 && bytes.Get()[0] != 0) {
    // The first byte is a letter counted from 'A', so 'C' asks for index 2.
    m_definitionGuide.SetCharset(
        static_cast<unsigned char>(GetWindowsCharsetByIndex(static_cast<int>(bytes.Get()[0]) - 'A')));
  }
}

// Files without short records leave with the flag off and the source charset letter unchanged.
void CTVDFileInterpreter::SetReverseRTLFlag() {
  m_reverseRTL = false;
  if (!TVDFormat::HasShortRecords(m_compilerVersion)) {
    return;
  }
  CBufferPointer bytes;
  GetGlossaryPropertyBufferByIndex(kPropSourceCharset, bytes);
  uint32_t value = 0;
  if (SmallInteger(bytes, value)) {
    m_sourceCharsetLetter = static_cast<char>(value & 0xFF);
    // The flag compares the whole integer, while the letter above keeps its low byte only.
    m_reverseRTL = value == kHebrewCharsetLetter || value == kArabicCharsetLetter;
  }
}

void CTVDFileInterpreter::ReadEmbeddedFileOffsets() {
  uint64_t offset = 0, size = 0;
  GetTableLocation(kEmbeddedFileRecordsTable, offset, size);
  const uint32_t width = m_widths.EmbeddedFileOffsetSize;
  // A record is an offset, a size of the same width, and a name field of fixed length. At width 4
  // that is 8 bytes plus the name.
  const uint32_t recordSize = 2 * width + TVDFormat::kEmbeddedFileNameLength;
  // The section lies inside the file (checked at open), so the count is
  // bounded by the file size before the records are allocated.
  const uint64_t count = size / recordSize;
  if (count > UINT32_MAX) {
    Fail(TVDReaderMessages::kFailedFilesIndex);
  }
  std::vector<SEmbeddedFileRecord> records(static_cast<size_t>(count));
  CPositionBasedSectionReader reader(*m_file, offset, size);
  // Sized for the widest fields, 8 bytes each, so that one buffer fits narrower records too.
  unsigned char bytes[2 * 8 + TVDFormat::kEmbeddedFileNameLength];
  for (SEmbeddedFileRecord& record : records) {
    // Each read continues where the previous one ended, so the records must be taken in order and
    // whole.
    if (reader.ReadBytes(bytes, static_cast<int>(recordSize)) != static_cast<int>(recordSize)) {
      Fail(TVDReaderMessages::kFailedFilesIndex);
    }
    record.offset = GetBeN(bytes, width);
    record.size = GetBeN(bytes + width, width);
    std::copy(bytes + 2 * width, bytes + recordSize, record.name);
  }
  // Stored only after the last record was read, so a failure midway leaves the earlier list in
  // place.
  m_embeddedFiles = std::move(records);
}

// The pointer leads into m_embeddedFiles and is invalid once ReadEmbeddedFileOffsets runs again or
// the object is destroyed.
const char* CTVDFileInterpreter::GetFileNameByIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_embeddedFiles.size()) {
    return nullptr;
  }
  return m_embeddedFiles[static_cast<size_t>(index)].name;
}

// Zero means either an unknown index or an empty file.
uint64_t CTVDFileInterpreter::GetFileSizeByIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_embeddedFiles.size()) {
    return 0;
  }
  return m_embeddedFiles[static_cast<size_t>(index)].size;
}

// An unknown index or an empty file gives an empty buffer, but a bad extent throws; there is no
// warning path as there is for properties.
void CTVDFileInterpreter::GetFileBufferByIndex(int index, CBufferPointer& out) const {
  out.Clear();
  if (index < 0 || static_cast<size_t>(index) >= m_embeddedFiles.size()) {
    return;
  }
  const SEmbeddedFileRecord& record = m_embeddedFiles[static_cast<size_t>(index)];
  if (record.size == 0) {
    return;
  }
  // A file that does not lie inside section 8 is a short read.
  uint64_t sectionOffset = 0, sectionSize = 0;
  GetTableLocation(kEmbeddedFileDataTable, sectionOffset, sectionSize);
  // Tested before Allocate, so a damaged size in a record cannot cause a huge allocation.
  if (record.offset > sectionSize || record.size > sectionSize - record.offset ||
      record.size > static_cast<uint64_t>(INT_MAX)) {
    Fail(TVDReaderMessages::kFailedEmbeddedFile);
  }
  out.Allocate(static_cast<unsigned long>(record.size));
  if (!ReadInSection(kEmbeddedFileDataTable, record.offset, out.Get(), record.size)) {
    out.Clear();
    Fail(TVDReaderMessages::kFailedEmbeddedFile);
  }
}

// An unreadable section gives an empty list rather than an exception. Entries are big-endian and
// as wide as the header's pointer width, and an incomplete last entry is dropped.
void CTVDFileInterpreter::ReadHashTableOffsets(std::vector<uint32_t>& offsets) const {
  offsets.clear();
  CBufferPointer bytes;
  if (!ReadSectionToBuffer(kHashBucketsTable, bytes)) {
    return;
  }
  const uint32_t width = m_bytesPerPointer;
  offsets.resize(bytes.GetLength() / width);
  for (size_t i = 0; i < offsets.size(); ++i) {
    offsets[i] = static_cast<uint32_t>(GetBeN(bytes.Get() + i * width, width));
  }
}

// Returns true with an empty buffer for an empty section, and false when the number is unknown,
// the section is too large or the read fails.
bool CTVDFileInterpreter::ReadSectionToBuffer(int section, CBufferPointer& out) const {
  out.Clear();
  // Checked first because GetTableLocation is then asked only about sections that exist.
  if (section < 0 || static_cast<uint32_t>(section) >= GetNumberOfTables()) {
    return false;
  }
  uint64_t offset = 0, size = 0;
  GetTableLocation(static_cast<uint32_t>(section), offset, size);
  // The buffer holds at most INT_MAX bytes; a larger section cannot be read whole.
  if (size > static_cast<uint64_t>(INT_MAX)) {
    return false;
  }
  if (size == 0) {
    return true;
  }
  out.Allocate(static_cast<unsigned long>(size));
  if (!ReadInSection(static_cast<uint32_t>(section), 0, out.Get(), size)) {
    out.Clear();
    return false;
  }
  return true;
}

void CTVDFileInterpreter::ReadSourceCharacters(WString& out) const {
  out.clear();
  CBufferPointer bytes;
  if (!ReadSectionToBuffer(kSourceCharactersTable, bytes)) {
    return;
  }
  // Unit by unit, little-endian; a trailing odd byte makes no unit.
  std::vector<uint16_t> units(bytes.GetLength() / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    // Bytes 41 00 give the unit 0x0041, and a section of 5 bytes gives two units.
    units[i] = static_cast<uint16_t>(GetLeU16(bytes.Get() + 2 * i));
  }
  // wchar_t is wider than 16 bits on some platforms, so the units are converted rather than copied
  // as raw bytes.
  LE16ToWideString(units.data(), units.size(), out);
}
