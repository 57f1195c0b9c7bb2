/*
 * Looks words up in one compiled glossary and follows them to their definitions. Assign binds the
 * search to an installed glossary and its cache, opens the file if the cache does not hold
 * everything, and creates the table readers; Detach undoes this, and the destructor calls it. A
 * lookup folds the term, hashes it to a bucket, scans the bucket's word records and then reads the
 * definitions they point to. Table readers take their bytes from the cache, a file map or the
 * file, in that order. Word records can be looked up only after Assign has succeeded.
 */
#include "engine/glossary/search/glossary_search.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/table_readers.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/services/compression/compression_service.h"

#include <climits>
#include <optional>
#include <utility>
#include <vector>

using namespace GlossarySearchCodes;

namespace {

// Buckets up to this size are read whole for the scan.
constexpr uint64_t kMaxBucketRead = 1 << 20;

// One buffer per thread, so searches on different threads do not overwrite each other's bucket.
// Its bytes are reused by the next scan on the same thread, so no pointer into it may outlive one
// bucket scan.
CReadScratch& BucketBuffer() {
  thread_local CReadScratch buffer;
  return buffer;
}

// The bucket's bytes held in memory, read at the words table's positions.
class CBucketReader : public BPositionBasedReader64 {
public:
  // The cast to int holds because the scan builds this reader only for buckets of at most 1048576
  // bytes.
  CBucketReader(const unsigned char* bytes, uint64_t size, uint64_t start)
      : m_reader(bytes, static_cast<int>(size)), m_start(start) {}
  int ReadBytes(void* buffer, int count) override { return m_reader.ReadBytes(buffer, count); }
  int PeekBuffered(const unsigned char** data) override { return m_reader.PeekBuffered(data); }
  void SkipBuffered(int count) override { m_reader.SkipBuffered(count); }
  // With a bucket starting at 1000, position 1040 of the table becomes 40 in the buffer. A
  // position before the bucket is passed on as -1 and not as a shifted offset.
  void SetPosition(long long position) override {
    m_reader.SetPosition(position < static_cast<long long>(m_start) ? -1L
                                                                       : static_cast<long>(position - m_start));
  }
  int64_t GetPosition() override { return static_cast<int64_t>(m_start) + m_reader.GetPosition(); }

private:
  BufferReader m_reader;
  uint64_t m_start;
};

template <class T>
void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

CGlossarySearch::CGlossarySearch() {
  m_widths.SetBytesPerPointer(4);
}

CGlossarySearch::~CGlossarySearch() {
  Detach();
}

// The cache reference taken here is kept on the failures below, so a failed call still needs
// Detach or the destructor. Cache, file and table readers are overwritten without being freed, so
// a search that is already attached must be detached first. The reference on installed that Detach
// gives back is the caller's to take, as AttachGlossarySearch does. m_attached turns true only at
// the very end, which keeps the word record lookups closed after a failure.
int CGlossarySearch::Assign(CLookupFileAttributes* installed, CTablesCache* cache, IBSTransContext* context,
                            CNetworkFileReadersVector* servers) {
  if (cache != nullptr) {
    cache->AddRef();
  }
  m_attached = false;
  m_cache = cache;
  m_context = context;
  m_installed = installed;
  if (ShortRecordForms) {
    return ReportLog(kIncompatibleVersion);
  }
  if (cache != nullptr) {
    // The section table must be in place before the readers are created, because CreateTableReader
    // asks it where each section lies.
    static_cast<CGlossarySectionsPointer&>(*this) = *cache;
  } else if (installed != nullptr) {
    static_cast<CGlossarySectionsPointer&>(*this) = installed->GetSections();
  }
  CalculateOffsetSizes(4, m_widths);
  if (installed != nullptr) {
    m_sourceCharacters = installed->GetSourceCharacters();
  }
  if (cache == nullptr || !cache->IsCompletelyCached()) {
    if (!OpenNetworkFileReader(servers)) {
      return ReportLog(kOpenFailed, FilePath.c_str());
    }
    m_file->AddRef();
    const long long size = m_file->GetSize();
    // The section offsets belong to the file as it was installed; in a file of another size they
    // could point at wrong bytes. A negative size is tested first, since the cast would turn it
    // into a huge number.
    if (size < 0 || static_cast<uint64_t>(size) != FileSize) {
      return ReportLog(kSizeMismatch, FilePath.c_str());
    }
    // A glossary read through a file server is not mapped.
    if (installed != nullptr && m_localFile) {
      m_fileMap = installed->GetFileMap();
    }
  }
  m_propertyIndexReader = CreateTableReader(kPropertyIndexTable);
  m_propertyDataReader = CreateTableReader(kPropertyDataTable);
  m_hashReader = CreateTableReader(kHashBucketsTable);
  m_wordsReader = CreateTableReader(kLongWordRecordsTable);
  m_definitionsReader = CreateTableReader(kLongDefinitionRecordsTable);
  if (m_propertyIndexReader == nullptr || m_propertyDataReader == nullptr || m_hashReader == nullptr ||
      m_wordsReader == nullptr || m_definitionsReader == nullptr) {
    return ReportLog(kFormatError, FilePath.c_str());
  }
  delete m_folding;
  m_folding = new CSimilarCharactersMatch();
  m_folding->SetInputType(SourceWinCharset, SourceLanguageIndex);
  delete m_parser;
  m_parser = GlossaryLanguageServices::CreateLexicalParser(RegularExpression, static_cast<uint32_t>(SourceCodePage),
                                                           SourceLanguageIndex, (GlossaryTypeFlags & 0x20000u) == 0);
  delete m_morphology;
  int32_t reported = 0;
  m_morphology = GlossaryLanguageServices::CreateMorphologicalServiceForLanguage(SourceLanguageIndex, reported);
  if (m_linguistics == nullptr) {
    m_linguistics = GlossaryLanguageServices::GetLinguisticServices();
  }
  m_attached = true;
  return 0;
}

int CGlossarySearch::Detach() {
  if (m_cache != nullptr) {
    m_cache->Release();
    m_cache = nullptr;
  }
  if (m_installed != nullptr) {
    CLookupFileAttributes* installed = m_installed;
    // Cleared before the call, because the reference given back may be the last and the glossary
    // may then be gone.
    m_installed = nullptr;
    installed->DereferenceObject(this);
  }
  DeleteAndClear(m_parser);
  DeleteAndClear(m_morphology);
  // The table readers go before the map and the file, which some of them read from.
  DeleteAndClear(m_propertyIndexReader);
  DeleteAndClear(m_propertyDataReader);
  DeleteAndClear(m_hashReader);
  DeleteAndClear(m_wordsReader);
  DeleteAndClear(m_definitionsReader);
  DeleteAndClear(m_folding);
  m_fileMap.reset();
  CloseFile();
  m_attached = false;
  return 0;
}

void CGlossarySearch::CloseFile() {
  if (m_file != nullptr) {
    m_file->Close();
    // One reference from the opening, one taken by Assign.
    IBFileReader* file = m_file;
    m_file = nullptr;
    // Release answers the references left. After the last one is gone the object must not be
    // touched, hence the test before the second call.
    if (file->Release() > 0) {
      file->Release();
    }
  }
}

// The caller owns the reader returned. Null means an unknown section or one that cannot be
// reached, which Assign turns into a format error.
BRandomAccessReader64* CGlossarySearch::CreateTableReader(int section) {
  if (section < 0 || static_cast<uint32_t>(section) >= GetNumberOfTables()) {
    ReportLog(kMissingSection, GlossaryURI.c_str());
    return nullptr;
  }
  if (m_cache != nullptr) {
    if (BRandomAccessReader64* reader = m_cache->CreateTableReader(section)) {
      return reader;
    }
  }
  if (m_file == nullptr) {
    // Every other section is cached: an uncached one is empty.
    uint64_t offset = 0;
    uint64_t size = 0;
    GetTableLocation(static_cast<uint32_t>(section), offset, size);
    static const unsigned char kNothing[1] = {0};
    // An empty section gets a reader of length 0, so that Assign does not take it for a failure; a
    // section with bytes but neither cache nor file gives null.
    return size == 0 ? new CRandomAccessBufferReader(kNothing, 0) : nullptr;
  }
  uint64_t offset = 0;
  uint64_t size = 0;
  GetTableLocation(static_cast<uint32_t>(section), offset, size);
  // Subtracting instead of adding avoids a wrap on damaged offsets. With a map of 100 bytes,
  // offset 60 and size 50 fail because only 40 are left, and the section is read through the file
  // instead.
  if (m_fileMap != nullptr && offset <= m_fileMap->Size() && size <= m_fileMap->Size() - offset) {
    auto* mapped = new CMappedTableReader(m_fileMap, offset, size);
    if (m_installed != nullptr) {
      mapped->SetServingTimes(m_installed->GetServingTimes());
    }
    return mapped;
  }
  auto* reader = new CLookupFileTableReader(m_file, offset, size);
  if (m_installed != nullptr) {
    reader->SetServingTimes(m_installed->GetServingTimes());
  }
  return reader;
}

// The index holds one big-endian 32-bit offset per property, and a value runs to the next
// property's offset or, for the last one, to the end of the data. Offsets 0, 10, 10 with 25 data
// bytes give property 0 ten bytes, property 1 none and property 2 fifteen. An id out of range, an
// absent value or damaged offsets leave out empty.
void CGlossarySearch::GetBinaryGlossaryPropertyBufferByIndex(int id, CBufferPointer& out) const {
  out.Clear();
  if (id < 0 || m_propertyIndexReader == nullptr || m_propertyDataReader == nullptr) {
    return;
  }
  const uint64_t p = 4 * static_cast<uint64_t>(id);
  const uint64_t indexSize = m_propertyIndexReader->GetSize();
  if (indexSize < p + 4) {
    return;
  }
  unsigned char bytes[4];
  if (m_propertyIndexReader->Read(p, bytes, 4, kReadGetInfo) < 4) {
    return;
  }
  const int32_t start = static_cast<int32_t>(GetBeU32(bytes));
  int32_t end = 0;
  if (p + 4 == indexSize) {
    end = static_cast<int32_t>(m_propertyDataReader->GetSize());
  } else {
    if (m_propertyIndexReader->Read(p + 4, bytes, 4, kReadGetInfo) < 4) {
      return;
    }
    end = static_cast<int32_t>(GetBeU32(bytes));
  }
  // Offsets from 2^31 up have become negative by the cast and are refused here, as are equal ones,
  // which mark an absent value.
  if (start < 0 || start >= end) {
    return;
  }
  const uint32_t size = static_cast<uint32_t>(end - start);
  // The offsets come from the file: never more than section 1 holds.
  if (uint64_t{static_cast<uint32_t>(start)} + size > m_propertyDataReader->GetSize()) {
    return;
  }
  unsigned char* data = out.Allocate(size);
  const unsigned got = m_propertyDataReader->Read(static_cast<uint64_t>(start), data, size, kReadGetInfo);
  if (got < size) {
    CBufferPointer shorter(data, got);
    out = shorter;
  }
}

// Values are big-endian and may be shorter than four bytes: the bytes 01 2C give 300. An absent
// value and one longer than four bytes both give 0 and false.
bool CGlossarySearch::GetNumericGlossaryPropertyValueByIndex(int id, unsigned& out) const {
  CBufferPointer bytes;
  GetBinaryGlossaryPropertyBufferByIndex(id, bytes);
  const uint32_t n = bytes.GetLength();
  if (n < 1 || n > 4) {
    out = 0;
    return false;
  }
  out = 0;
  for (uint32_t i = 0; i < n; ++i) {
    out = (out << 8) | bytes.Get()[i];
  }
  return true;
}

// Works by exclusion: an index that is not listed answers true, even one that no language has.
bool CGlossarySearch::LanguageSupportsCorrections(int language) {
  switch (language) {
    case -1:
    case 8:
    case 9:
    case 10:
    case 12:
    case 18:
    case 19:
    case 23:
    case 26:
      return false;
    default:
      return true;
  }
}

bool CGlossarySearch::SupportsCorrections() const {
  if ((GlossaryTypeFlags & 0x10000u) != 0) {
    return false;
  }
  return LanguageSupportsCorrections(SourceLanguageIndex);
}

// Converts without an output buffer, just to learn whether a character has no place in the source
// code page. usedDefault starts at 1, so a call that fails without setting it counts as not legal.
bool CGlossarySearch::IsLegalSourceText(const wchar_t* text, int length) const {
  if (SourceCodePage == kUtf8CodePage) {
    return true;
  }
  int usedDefault = 1;
  WideCharToMultiByte(static_cast<uint32_t>(SourceCodePage), 0, text, length, nullptr, 0, nullptr, &usedDefault);
  return usedDefault == 0;
}

// The search takes ownership: the old object is deleted at once, the new one by Detach, by Assign
// or by the next call here. The object already held must not be passed again, for it would be
// deleted and kept. After a null, DoesTermExist for a text answers false.
GlossaryLanguageServices::IMorphology* CGlossarySearch::SetMorphologicalAnalyzer(IMorphology* morphology) {
  delete m_morphology;
  m_morphology = morphology;
  return m_morphology;
}

GlossaryLanguageServices::ILexicalParser* CGlossarySearch::SetLexicalParser(ILexicalParser* parser) {
  delete m_parser;
  m_parser = parser;
  return m_parser;
}

uint64_t CGlossarySearch::GetLongDefinitionsTableSize() const {
  return m_definitionsReader != nullptr ? m_definitionsReader->GetSize() : 0;
}

// Prefers the glossary's own server: reconnected if it lost synchronization, as it is if it has no
// file open, and as a clone if it is busy with one. If that fails the next server in the ring is
// tried, so with 3 servers index 2 falls back to 0. Null sends OpenNetworkFileReader to the local
// file.
CNetworkFileClient* CGlossarySearch::GetNetworkFileReaderFromVector(CNetworkFileReadersVector* servers) {
  if (servers == nullptr || m_installed == nullptr) {
    return nullptr;
  }
  const int i = m_installed->GetFileServerIndex();
  const int n = static_cast<int>(servers->size());
  if (i < 0 || i >= n) {
    return nullptr;
  }
  CNetworkFileClient* c = (*servers)[static_cast<size_t>(i)];
  if (!c->IsSynchronized()) {
    if (c->Reconnect()) {
      return c;
    }
  } else if (!c->IsOpen()) {
    return c;
  } else {
    // A clone comes without references: the opening takes the first.
    CNetworkFileClient* clone = c->Clone();
    if (clone->IsSynchronized()) {
      return clone;
    }
    delete clone;
  }
  if (n > 1) {
    CNetworkFileClient* neighbour = (*servers)[static_cast<size_t>((i + 1) % n)];
    return neighbour->IsSynchronized() ? neighbour : nullptr;
  }
  return nullptr;
}

bool CGlossarySearch::CheckRemoteFileIdentity() {
  // A server, the neighbour above all, may hold another glossary under the
  // same path: its date version and word count must be this glossary's.
  unsigned char header[12];
  if (!m_file->SetPosition(0)) {
    return false;
  }
  unsigned got = 0;
  // A read may bring fewer bytes than asked, so the loop goes on until all 12 are there; an end or
  // error before that counts as another glossary.
  while (got < sizeof header) {
    const int n = m_file->Read(header + got, sizeof header - got);
    if (n <= 0) {
      return false;
    }
    got += static_cast<unsigned>(n);
  }
  const uint32_t dateVersion = m_installed != nullptr ? m_installed->GetHeaderDateVersion() : 0;
  return GetBeU32(header + TVDFormat::kOffsetDateVersion) == dateVersion &&
         GetBeU32(header + TVDFormat::kOffsetWordEntries) == NumberOfWordEntries;
}

// The server's copy is tried first and the local file after it, so a server that cannot open the
// file or holds another glossary does not by itself fail the attach. m_localFile tells Assign
// whether the glossary's file map may be used.
bool CGlossarySearch::OpenNetworkFileReader(CNetworkFileReadersVector* servers) {
  m_localFile = false;
  CNetworkFileClient* client = GetNetworkFileReaderFromVector(servers);
  if (client != nullptr && m_installed != nullptr) {
    client->AddRef();
    m_file = client;
    if (client->OpenFileForReading(m_installed->GetRemotePath().c_str()) == 0) {
      if (CheckRemoteFileIdentity()) {
        client->DescribeFile(WideTitle.c_str());
        return true;
      }
      client->Close();
    }
    m_file = nullptr;
    client->Release();
  }
  if (m_installed == nullptr) {
    return false;
  }
  IBFileReader* file = nullptr;
  const bool opened = m_installed->OpenGlossaryLookupFile(file);
  m_file = file;
  m_localFile = opened;
  return opened;
}

// ---- Word lookup -----------------------------------------------------------

int CGlossarySearch::GetRangeFromHashTable(const unsigned char* folded, int length, uint64_t& start,
                                           uint64_t& size) const {
  start = 0;
  size = 0;
  if (m_hashReader == nullptr) {
    return ReportLog(kCorrupt, L"GRFHT-1");
  }
  const uint64_t sectionSize = m_hashReader->GetSize();
  // Fewer than two offsets make no bucket.
  if (sectionSize < 8) {
    return ReportLog(kCorrupt, L"GRFHT-0");
  }
  // One more offset than buckets is stored, since each bucket ends where the next begins. A
  // 40-byte table has 10 offsets and 9 buckets; a crc of 100 falls into bucket 1, whose bounds are
  // the offsets at bytes 4 and 8.
  const uint64_t buckets = sectionSize / 4 - 1;
  const uint64_t crc = GetZL()->crc32(0, folded, length > 0 ? static_cast<unsigned>(length) : 0);
  const uint64_t bucket = crc % buckets;
  // The bucket's two offsets, seen where they lie when the table is in
  // memory, else read in one go.
  unsigned char copy[8];
  const unsigned char* bytes = m_hashReader->View(4 * bucket, 8);
  if (bytes == nullptr) {
    if (m_hashReader->Read(4 * bucket, copy, 8, kReadHashRange) < 8) {
      return ReportLog(kCorrupt, L"GRFHT-1");
    }
    bytes = copy;
  }
  const uint32_t first = GetBeU32(bytes);
  const uint32_t end = GetBeU32(bytes + 4);
  if (end < first) {
    return ReportLog(kCorrupt, L"GRFHT-3");
  }
  start = first;
  size = end - first;
  return 0;
}

int CGlossarySearch::GetWordBucket(const TVO::BaseString<wchar_t>& text, uint64_t& start, uint64_t& size) const {
  start = 0;
  size = 0;
  // Kept from one lookup to the next: a words page looks up thousands.
  thread_local TVO::BaseString<char> bytes;
  thread_local std::vector<unsigned char> folded;
  bytes.clear();
  // The hash is taken over the folded bytes in the source code page, so spellings that fold to the
  // same bytes share a bucket. AllocatePString runs only for text that NarrowAscii turns down.
  if (!NarrowAscii(text, static_cast<uint32_t>(SourceCodePage), bytes) &&
      !AllocatePString(text, static_cast<uint32_t>(SourceCodePage), bytes)) {
    return ReportLog(kConversionFailed);
  }
  folded.assign(bytes.size() + 1, 0);
  bool unchanged = true;
  const int foldedLength =
      m_folding->TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(bytes.size()), folded.data(), unchanged);
  return GetRangeFromHashTable(folded.data(), foldedLength, start, size);
}

int CGlossarySearch::GetWordRecords(const CSearchTerm& term, CTVDWordRecordSet& records) {
  if (!m_attached || m_folding == nullptr || m_wordsReader == nullptr) {
    return kFormatError;
  }
  // A term that carries its record's offset needs no hash and no comparison. If the set already
  // has the record, it stays as it is, with the positions and origins of the earlier term.
  if (term.m_wordRecordOffset != CSearchTerm::kNoOffset) {
    CTVDWordRecord probe(this, term.m_wordRecordOffset);
    if (records.count(probe) != 0) {
      return 0;
    }
    CTVDWordRecord record(this, term.m_wordRecordOffset);
    const int32_t result = record.ReadWordRecord(term.m_wordRecordOffset);
    if (result != 0) {
      return result;
    }
    record.SetFromPos(term.m_from);
    record.SetToPos(term.m_to);
    record.SetPOSMask(term.m_posMask);
    record.SetSearchOrigins(term.m_origins);
    records.insert(record);
    return 0;
  }
  uint64_t start = 0;
  uint64_t size = 0;
  const int result = GetWordBucket(term.m_text, start, size);
  if (result != 0) {
    return result;
  }
  return GetWordRecordsInBucket(term, start, size, records);
}

// Adds the records of one bucket that match the term. Finding none also answers 0, so callers must
// look at the set; after an error, records inserted before it remain there.
int CGlossarySearch::GetWordRecordsInBucket(const CSearchTerm& term, uint64_t start, uint64_t size,
                                            CTVDWordRecordSet& records) {
  if (!m_attached || m_folding == nullptr || m_wordsReader == nullptr) {
    return kFormatError;
  }
  if (size == 0) {
    return 0;
  }
  int result = 0;
  const uint64_t tableSize = m_wordsReader->GetSize();
  if (start > tableSize || size > tableSize - start) {
    return ReportLog(kCorrupt, L"GWR-1");
  }
  TVO::BaseString<wchar_t> foldedTerm;
  m_folding->TranslateSimilarCharacters(term.m_text, foldedTerm);
  const uint64_t end = start + size;
  uint64_t at = start;
  // The bucket is read whole and each record seen where it lies and
  // compared there: only a match is read into a record. A record that
  // cannot be seen whole, or whose term cannot be built in place, is read
  // and compared as a record, which reports any damage.
  // A bucket the reader holds in memory is seen where it lies, uncopied.
  const unsigned char* bucket = nullptr;
  bool inPlace = size <= kMaxBucketRead;
  if (inPlace) {
    bucket = m_wordsReader->View(start, size);
  }
  if (inPlace && bucket == nullptr) {
    unsigned char* copy = BucketBuffer().Reserve(size);
    inPlace = m_wordsReader->Read(start, copy, static_cast<unsigned>(size), kReadWordRecord) == size;
    bucket = copy;
  }
  const CWordRecordMatcher matcher(this);
  std::optional<CBucketReader> held;
  std::optional<CReadAheadCacheReader> read;
  BPositionBasedReader64* reader = nullptr;
  while (at < end) {
    SLongWordRecordView view;
    CWordRecordMatcher::EMatch match = CWordRecordMatcher::kUndecided;
    if (inPlace && ViewLongWordRecord(bucket + (at - start), end - at, m_widths, view)) {
      match = matcher.Compare(view, term, foldedTerm);
    }
    if (match == CWordRecordMatcher::kNoMatch) {
      at += view.consumed;
      continue;
    }
    // Built at the first record that must be read, so a bucket of clear mismatches costs no
    // reader.
    if (reader == nullptr) {
      if (inPlace) {
        reader = &held.emplace(bucket, size, start);
      } else {
        reader = &read.emplace(m_wordsReader, static_cast<long long>(start), static_cast<long long>(size), 1000,
                               kReadWordRecord);
      }
    }
    CTVDWordRecord record(this, at);
    const uint64_t left = end - at;
    // The offset is passed each time because mismatches were skipped without moving the reader.
    result = record.ReadWordRecord(at, *reader, left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left));
    if (result != 0) {
      return result;
    }
    const int64_t next = reader->GetPosition();
    // A record that does not advance the scan would hold it for ever.
    if (next <= static_cast<int64_t>(at) || static_cast<uint64_t>(next) > end) {
      return ReportLog(kCorrupt, L"GWR-2");
    }
    if (match == CWordRecordMatcher::kMatch || record.CompareTerm(term, foldedTerm)) {
      record.SetFromPos(term.m_from);
      record.SetToPos(term.m_to);
      record.SetPOSMask(term.m_posMask);
      record.SetSearchOrigins(term.m_origins);
      // Read before the move, which may empty the record. While the flag is set the next record
      // has to be looked at too; once it is clear on a match, the scan ends early.
      const bool more = (record.GetFlags() & TVDFormat::kWordNextSameFolded) != 0;
      records.insert(std::move(record));
      if (!more) {
        return 0;
      }
    }
    at = static_cast<uint64_t>(next);
  }
  return 0;
}

int CGlossarySearch::GetTranslationRecordsForWordRecord(const CTVDWordRecord& record,
                                                        CTVDTranslationRecordSet& translations) {
  for (uint64_t offset : record.GetDefinitionOffsets()) {
    CTVDTranslationRecord translation(this);
    if (translation.ReadTranslationRecord(offset, m_definitionsReader) == 0) {
      translations.insert(translation);
    }
  }
  return 0;
}

// Collects only the source offsets, in the order of the record's definitions and with duplicates
// kept. A definition that fails the quick checks is read in full, and left out if that fails too.
void CGlossarySearch::GetDefinitionSourceOffsets(const CTVDWordRecord& record, std::vector<uint64_t>& sources) {
  const uint32_t w = m_widths.WordRecordOffsetSize;
  const bool longWidths = (w == 4 || w == 8) && (m_widths.DefinitionOffsetSize == 4 || m_widths.DefinitionOffsetSize == 8);
  const uint64_t size = m_definitionsReader != nullptr ? m_definitionsReader->GetSize() : 0;
  // The checks of a long definition record's read: its flags, source
  // offset and text length, the properties length after the text, and both
  // lengths within the bytes left and a 32-bit block.
  const uint64_t fixed = 9 + uint64_t{w};
  constexpr uint64_t kMaxBlock = INT32_MAX;
  for (const uint64_t offset : record.GetDefinitionOffsets()) {
    if (longWidths && offset < size && size - offset >= fixed && size <= static_cast<uint64_t>(LLONG_MAX)) {
      const uint64_t left = size - offset;
      if (const unsigned char* head = m_definitionsReader->View(offset, fixed - 4)) {
        const uint64_t length = GetBeU32(head + 1 + w);
        const unsigned char* tail =
            left >= fixed + length ? m_definitionsReader->View(offset + fixed - 4 + length, 4) : nullptr;
        if (tail != nullptr && length + 8 <= kMaxBlock) {
          const uint64_t properties = GetBeU32(tail);
          if (left >= fixed + length + properties && length + properties + 8 <= kMaxBlock) {
            sources.push_back(GetBeN(head + 1, static_cast<int>(w)));
            continue;
          }
        }
      }
    }
    CTVDTranslationRecord translation(this);
    if (translation.ReadTranslationRecord(offset, m_definitionsReader) == 0) {
      sources.push_back(translation.GetSourceOffset());
    }
  }
}

// A word record alone is not enough: at least one definition must report that it exists. A lookup
// error also answers false, so false does not prove that the term is absent.
bool CGlossarySearch::DoesTermExist(const CSearchTerm& term) {
  CTVDWordRecordSet records;
  if (GetWordRecords(term, records) != 0) {
    return false;
  }
  CTVDTranslationRecordSet translations;
  for (const CTVDWordRecord& record : records) {
    if (GetTranslationRecordsForWordRecord(record, translations) != 0) {
      return false;
    }
  }
  for (const CTVDTranslationRecord& translation : translations) {
    if (translation.DoesDefinitionExist()) {
      return true;
    }
  }
  return false;
}

// Reduces the text to a word and the word to its base forms, and answers true at the first form
// the other overload finds. It needs both parser and morphology, and a failure in either step
// answers false.
bool CGlossarySearch::DoesTermExist(const TVO::BaseString<wchar_t>& text) {
  CGlossarySearchTimer timer(m_installed);
  if (m_parser == nullptr || m_morphology == nullptr) {
    return false;
  }
  TVO::BaseString<wchar_t> word;
  int click = 0;
  int first = 0;
  int last = 0;
  if (m_parser->GetClickedWord(text, -1, word, click, nullptr, nullptr, &first, &last, true, false) < 0) {
    return false;
  }
  CSearchTermSet terms;
  if (m_morphology->ChangeToBaseForm(word, click, first, last, this, terms) < 0 || terms.empty()) {
    return false;
  }
  for (const CSearchTerm& term : terms) {
    if (DoesTermExist(term)) {
      return true;
    }
  }
  return false;
}
