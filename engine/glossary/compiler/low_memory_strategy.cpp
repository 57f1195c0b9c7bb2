/*
 * Builds a glossary's word sections from records kept in disk-backed storages. Incoming entries
 * are appended to an entry storage and their Unicode forms to a second one. The entry storage is
 * then sorted, filtered against deletions and merged into a third storage, from which the word
 * records are written. The forms are sorted on their own and scanned for the source letters and
 * the words sequence. The steps share the storages and the deleted-entries bitmap, so order
 * matters: SortWordRecords, SetWordEntryOffsets, WriteWordRecords for the records, and
 * SortWordsAlphabetically before WriteWordsSequence for the forms.
 */
#include "engine/glossary/compiler/low_memory_strategy.h"
#include "engine/glossary/compiler/word_entry_maker.h"

#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/compiler_test_seams.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/compiler/word_entry_sort.h"
#include "engine/glossary/compiler/words_sequence_encoder.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/services/compression/compression_service.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// The storages' title: the output file's name without folder.
TVO::BaseString<wchar_t> StorageTitle(const CCommonLookupBuilder& writer) {
  const TVO::BaseString<wchar_t>& path = writer.GetOutputPath();
  const std::wstring text(path.c_str());
  const size_t slash = text.find_last_of(L'/');
  const std::wstring name = slash == std::wstring::npos ? text : text.substr(slash + 1);
  // A path without a slash is taken whole. One that ends in a slash leaves no name and gets the
  // fixed title: out/en.bin gives en.bin, out/ gives glossary.
  return TVO::BaseString<wchar_t>(name.empty() ? L"glossary" : name.c_str());
}

// n x 1.7 x ln n, truncated; 0 below 2.
int SortExtent(int n) {
  // The logarithm of 0 is minus infinity, and 0 times that is not a number, which must not reach
  // the cast below.
  if (n < 2) {
    return 0;
  }
  // For 1000 records this is 1000 x 1.7 x 6.9078, so 11743. It only scales the progress display of
  // a sort.
  const double extent = n * 1.7 * std::log(static_cast<double>(n));
  // Converting a double beyond the int range is undefined, so huge counts stop at the largest int.
  return extent >= 2147483647.0 ? 2147483647 : static_cast<int>(extent);
}

// The entry of a record read in a scan: the read buffer is the scan's own.
void ReadEntry(SSourceLinks& entry, const void* record) { SetWordEntryPointers(entry, record); }

// True also for an entry with no definitions at all, since the loop then finds none alive. The
// first filtering pass relies on this to drop deletion records.
bool AllDefinitionsDeleted(const SSourceLinks& entry, const CDefinitionLinksVec& definitions) {
  for (uint32_t i = 0; i < entry.numDefinitions; ++i) {
    if (!definitions.IsDeleted(entry.GetDefinition(i))) {
      return false;
    }
  }
  return true;
}

// Shared by all builders in the process. Each scan or sort reads it once when it starts, so a
// change affects the ones that begin later.
std::atomic<int> g_bufferBytes{SerialRecordsSort::kBufferBytes};

}  // namespace

int CSerialSourcesManipulator::SetBufferBytesForTesting(int bytes) { return g_bufferBytes.exchange(bytes); }
int CSerialSourcesManipulator::BufferBytes() { return g_bufferBytes.load(std::memory_order_relaxed); }

void SetInternalBufferAndPointers(CBlocksListAllocator* allocator, SSourceLinks& entry, const void* record,
                                  unsigned length) {
  // The cast to a signed 32-bit length below must not turn negative, so larger records are refused
  // as out of memory.
  if (length > 0x7FFFFFF0u) {
    throw COutOfMemoryException();
  }
  entry.allocation.AssignReallocateIfNecessary(allocator, record, static_cast<int32_t>(length));
  // The pointers are set from the copy, not from the caller's record, so the entry stays readable
  // after the scan's buffer has moved on to other records.
  SetWordEntryPointers(entry, entry.allocation.Get());
}

std::unique_ptr<IWordPointersBuilder> CreateSerialSourcesManipulator(CCommonLookupBuilder& writer) {
  return std::make_unique<CSerialSourcesManipulator>(writer);
}

CSerialSourcesManipulator::CSerialSourcesManipulator(CCommonLookupBuilder& writer)
    : CWordEntryStrategyBase(writer) {
  m_log = writer.GetGlossaryLog();
#ifdef __GLIBC__
  // The sorts and scans take and free buffers of several MiB in turn. By
  // default the C library soon keeps such blocks in its heap, where freed
  // memory stays resident; a fixed threshold maps every block of 1 MiB and
  // more by itself and hands it back when freed, so the build's resident
  // memory follows what it holds, not the most it ever held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  const TVO::BaseString<wchar_t> title = StorageTitle(writer);
  m_entries = CreateSortStorage(title);
  m_unicode = CreateSortStorage(title);
  // The appenders get raw pointers to the storages. They are declared after them in the class and
  // so are destroyed first; EndRecords drops them before a storage is replaced.
  m_entryAppender = std::make_unique<CBlockedRecordsAppender>(m_entries.get());
  m_unicodeAppender = std::make_unique<CBlockedRecordsAppender>(m_unicode.get());
}

CSerialSourcesManipulator::~CSerialSourcesManipulator() = default;

void CSerialSourcesManipulator::ExpectNumberOfWordEntries(int count) {
  // Nothing is reserved and nothing checked: the storages grow on disk.
  m_entries->ExpectNumberOfRecords(count);
  m_unicode->ExpectNumberOfRecords(count);
}

// A deletion joins the entry storage and is sorted along with the words, so the later scans meet
// it there. It adds nothing to the Unicode storage. Like WriteWordEntry, it may only be called
// before EndRecords drops the appender.
void CSerialSourcesManipulator::StoreDeletion(const unsigned char* record, uint32_t length) {
  m_entryAppender->Add(record, length);
}

namespace {

// A Unicode record: the entry number, then the form with its terminator.
void UnicodeRecord(const SSourceLinks& entry, std::vector<unsigned char>& record) {
  // A form of two characters has a suffixSize of 12 with its zero, which makes a record of 16
  // bytes.
  record.resize(4 + static_cast<size_t>(entry.suffixSize));
  PutLeU32(record.data(), entry.entryNumber);
  memcpy(record.data() + 4, entry.unicodeForm, static_cast<size_t>(entry.suffixSize));
}

bool HasUnicodeRecord(const SSourceLinks& entry) {
  // Entries without definitions get no form record, nor do forms shorter than one 4-byte
  // character, which could not even hold the terminator.
  return entry.numDefinitions > 0 && entry.unicodeForm != nullptr && entry.suffixSize >= 4;
}

}  // namespace

void CSerialSourcesManipulator::StoreUnicodeWordEntry(CSerialRecordsStorage* storage, const SSourceLinks* entry) {
  if (!HasUnicodeRecord(*entry)) {
    return;
  }
  // A static method has no access to the member scratch buffer, so the record is built in a local
  // one.
  std::vector<unsigned char> record;
  UnicodeRecord(*entry, record);
  storage->AddRecordDelayed(record.data(), static_cast<uint32_t>(record.size()));
}

void CSerialSourcesManipulator::WriteWordEntry(SSourceLinks& entry) {
  TVO_CRASH_GUARD(guard, L"SSM::WWE buf=%08X intsize=%d",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry.GetAllocationStart())),
                  static_cast<int>(entry.GetInternalBufferSize()));
  // The allocation starts with 8 bytes of header ahead of the entry buffer. Hash and entry number
  // are put there just before storing, so header and buffer go out as one contiguous record.
  unsigned char* start = entry.GetAllocationStart();
  PutLeU32(start, entry.hash);
  PutLeU32(start + 4, entry.entryNumber);
  m_entryAppender->Add(start, 8 + entry.GetInternalBufferSize());
  if (HasUnicodeRecord(entry)) {
    // The member buffer keeps its capacity from entry to entry, which spares an allocation per
    // word.
    std::vector<unsigned char>& record = m_scratch;
    UnicodeRecord(entry, record);
    m_unicodeAppender->Add(record.data(), static_cast<uint32_t>(record.size()));
  }
}

// The sorting and form-reading steps call this first, so whichever comes first closes the input.
// Later calls find no appenders but still call SetEndOfRecords on both storages, which must
// therefore accept repeats. No entry or deletion can be added once it has run.
void CSerialSourcesManipulator::EndRecords() {
  if (m_entryAppender) {
    m_entryAppender->Flush();
    m_entryAppender.reset();
  }
  if (m_unicodeAppender) {
    m_unicodeAppender->Flush();
    m_unicodeAppender.reset();
  }
  m_entries->SetEndOfRecords();
  m_unicode->SetEndOfRecords();
}

void CSerialSourcesManipulator::SortWordRecords(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                                                CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SSM::CalcWROfs()");
  EndRecords();
  CheckStrategyAllocation(CCommonLookupBuilder::kLowMemory);
  const int n = m_entryCounter;
  // Aims at about 20 entries per bucket: 1000 entries give 51 buckets. The added 1 keeps the count
  // above zero for an empty glossary, as it is later used as a divisor.
  const uint32_t buckets = static_cast<uint32_t>(n) / 20 + 1;
  try {
    // Indexed by entry number. Entries that are filtered out never get an offset and keep
    // kNoOffset.
    wordOffsets.assign(static_cast<size_t>(n), kNoOffset);
    // The extra slot holds the end of the last bucket, so bucket b spans from slot b to slot b +
    // 1.
    bucketOffsets.assign(size_t{buckets} + 1, kNoOffset);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 59);
  progress.SetDivisionExtent(100);
  SortWordsForLookup(static_cast<int>(buckets));
  try {
    // One bit per entry number, all cleared. The added byte covers the remainder of the division:
    // 20 entries need 3 bytes.
    m_deleted.assign(static_cast<size_t>(n) / 8 + 1, 0);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  // Order matters from here on: definitions are marked first, then entries left without live
  // definitions are dropped, and only then can expression words be judged by which expressions
  // were dropped.
  if (m_update) {
    MarkDeletedDefinitions(definitions);
  }
  // Deletion records never become word records, whichever input made them.
  if (m_update || m_hasDeletions || m_writer.HasWordsToDelete()) {
    FillDeletedEntriesBuffer(definitions);
    FillDeletedExpressionWordEntriesBuffer(definitions);
  }
}

void CSerialSourcesManipulator::SortWordsForLookup(int buckets) {
  const int records = m_entries->GetTotalNumRecords();
  TVO_CRASH_GUARD(guard, L"SSM::SWFL nrts=%d", records);
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 57);
  progress.SetDivisionExtent(SortExtent(records));
  // SetWordEntryOffsets only moves forward through the buckets, so it relies on records arriving
  // in ascending bucket order for this same count. It also compares only neighbours when it merges
  // words or flags equal folded forms, so those must end up adjacent.
  CHashAnsiWordEntryIndexExtractor extractor(buckets, &m_folding);
  SortSerialRecordsExtractIndices(m_entries, extractor, BufferBytes());
}

// Lets a later input replace the definitions of an earlier one. It walks runs of records with
// equal terms in the sorted storage. Say entry 5 of input 0 owns definition 7, and entry 40 of
// input 1 is a main term with the same text: on reaching entry 40, definition 7 is marked deleted
// and collecting starts again with the definitions of entry 40.
void CSerialSourcesManipulator::MarkDeletedDefinitions(CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SSM::MarkDelDef()");
  const int total = m_entries->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 8);
  // One step per 100 records, matched by the modulo test in the loop: 250 records give an extent
  // of 2 and steps at 100 and 200. The other scans count the same way.
  progress.SetDivisionExtent(total / 100);
  CReadAheadSerialRecords reader(BufferBytes(), m_entries.get(), 0, total);
  std::string current;
  bool haveCurrent = false;
  std::vector<uint32_t> collectedDefinitions;
  std::vector<uint32_t> collectedEntries;
  uint32_t previousInput = 0;
  SSourceLinks entry;
  const void* record = nullptr;
  unsigned length = 0;
  for (int done = 1; reader.ReadNextRecord(&record, length); ++done) {
    ReadEntry(entry, record);
    const char* term = entry.term.text != nullptr ? entry.term.text : "";
    if (!haveCurrent || my_strcmp(term, current.c_str()) != 0) {
      collectedDefinitions.clear();
      collectedEntries.clear();
      // A copy, because the term points into the reader's buffer, which later reads may refill.
      current = term;
      haveCurrent = true;
    } else if ((entry.GetEntryFlags() & kEntryMainTerm) != 0 && previousInput < entry.GetInputIndex()) {
      // Only definitions whose source entry belongs to this run are deleted. One that is merely
      // linked from this word but owned by another entry stays.
      for (const uint32_t index : collectedDefinitions) {
        if (index < definitions.size() &&
            std::find(collectedEntries.begin(), collectedEntries.end(),
                      static_cast<uint32_t>(definitions[index].sourceIndex)) != collectedEntries.end()) {
          definitions[index].deleted = 1;
        }
      }
      // The entry numbers are kept while the definitions are cleared: those definitions are dealt
      // with, but the entries still count as owners for the rest of the run.
      collectedDefinitions.clear();
    }
    for (uint32_t i = 0; i < entry.numDefinitions; ++i) {
      collectedDefinitions.push_back(entry.GetDefinition(i));
    }
    collectedEntries.push_back(entry.entryNumber);
    previousInput = entry.GetInputIndex();
    if (done % 100 == 0) {
      progress.AdvanceProgress(1);
    }
  }
}

template <class Keep>
int CSerialSourcesManipulator::RewriteEntries(const wchar_t* passName, int steps, Keep keep) {
  const int total = m_entries->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, steps);
  progress.SetDivisionExtent(total / 100);
  (void)passName;
  // Records are copied byte for byte and in the order read, so the new storage stays sorted and
  // needs no second sort.
  SerialRecordsStoragePtr kept = CreateSortStorage(m_entries->GetFileTitle());
  int deleted = 0;
  {
    CBlockedRecordsAppender out(kept.get());
    CReadAheadSerialRecords reader(BufferBytes(), m_entries.get(), 0, total);
    SSourceLinks entry;
    const void* record = nullptr;
    unsigned length = 0;
    for (int done = 1; reader.ReadNextRecord(&record, length); ++done) {
      ReadEntry(entry, record);
      if (keep(entry)) {
        out.Add(record, length);
      } else {
        // The bit outlives the record. The expression pass, GetNumberOfValidExpressions and
        // WriteWordsSequence later ask for it by entry number.
        SetDeleted(entry.entryNumber);
        ++deleted;
      }
      if (done % 100 == 0) {
        progress.AdvanceProgress(1);
      }
    }
    out.Flush();
  }
  // The scope above has ended the reader by now, as it must before the storage it reads from is
  // let go below.
  kept->SetEndOfRecords();
  // The old generation goes with its files.
  m_entries = std::move(kept);
  return deleted;
}

// Must run before the expression pass, which decides by the marks set here.
int CSerialSourcesManipulator::FillDeletedEntriesBuffer(const CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SSM::FillDelEnt()");
  return RewriteEntries(L"entries", 9, [&definitions](const SSourceLinks& entry) {
    // A word of no expression whose every definition went (or that never
    // had one: every deletion record) goes.
    return (entry.GetEntryFlags() & kEntryHasExpressions) != 0 || !AllDefinitionsDeleted(entry, definitions);
  });
}

// A word used in expressions stays while at least one of them is alive, or else while it has a
// live definition of its own. A word without definitions used in expressions 12 and 30 goes only
// when both are marked. Marks are set during the scan, so records read later already see them.
int CSerialSourcesManipulator::FillDeletedExpressionWordEntriesBuffer(const CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SSM::FillDelExWds()");
  return RewriteEntries(L"expression words", 9, [this, &definitions](const SSourceLinks& entry) {
    if ((entry.GetEntryFlags() & kEntryHasExpressions) == 0) {
      return true;
    }
    for (uint32_t i = 0; i < entry.numExpressions; ++i) {
      if (!IsDeleted(entry.GetExpression(i))) {
        return true;
      }
    }
    return !AllDefinitionsDeleted(entry, definitions);
  });
}

// Merges equal neighbours and lays out the final section in one scan; returns its total size. One
// record is held back as pending, because its links, flags and length are settled only when a
// different word follows.
uint64_t CSerialSourcesManipulator::SetWordEntryOffsets(CWordOffsetsVector& wordOffsets,
                                                        CBucketOffsetsVector& bucketOffsets,
                                                        const CDefinitionLinksVec& definitions) {
  struct STrace {
    volatile int done = 0;
    volatile unsigned long long offset = 0;
  } trace;
  TVO_CRASH_GUARD(guard, L"SSM::SWEOfs en=%d cofs=0x%llX", trace.done, trace.offset);
  // SortWordRecords gives even an empty glossary two slots, so an empty vector means it has not
  // run.
  if (bucketOffsets.empty()) {
    throw new BWString(L"Bug: word offsets laid out before the entries were sorted");
  }
  const uint32_t buckets = static_cast<uint32_t>(bucketOffsets.size() - 1);
  const SLookupOffsetSizes& widths = m_writer.GetLookupOffsetSizes();
  CBlocksListAllocator& allocator = m_writer.GetSourceBuffersAllocator();
  const int total = m_entries->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 17);
  progress.SetDivisionExtent(total / 100);

  bucketOffsets[0] = 0;
  // The last bucket whose start has been set; it never moves back.
  uint32_t cursor = 0;
  uint64_t offset = 0;
  // The merged records of an earlier call go first, with their files.
  m_merged.reset();
  SerialRecordsStoragePtr merged = CreateSortStorage(m_entries->GetFileTitle());
  {
    CBlockedRecordsAppender out(merged.get());
    CReadAheadSerialRecords reader(BufferBytes(), m_entries.get(), 0, total);
    SSourceLinks current;
    SSourceLinks pending;
    bool hasPending = false;
    std::vector<unsigned char> pendingKey;
    std::vector<unsigned char> key;
    const void* record = nullptr;
    unsigned length = 0;
    auto emitPending = [&] {
      // The offset advances by the length the record will have in the output, not by its stored
      // size. WriteWordRecords must later produce exactly that length, so definitions, deletion
      // marks and offset widths may not change in between.
      offset += pending.GetLongWordRecordLength(*this, definitions, widths);
      out.Add(pending.GetAllocationStart(), 8 + pending.GetInternalBufferSize());
    };
    for (int done = 1; reader.ReadNextRecord(&record, length); ++done) {
      ReadEntry(current, record);
      // Only byte-identical terms with matching word positions merge. Terms that are equal merely
      // after folding stay separate and are linked by flags below.
      if (hasPending && pending.term.text != nullptr && current.term.text != nullptr &&
          CompareExpressionWordConjSigns(pending.numWords, pending.wordPositions, current.numWords,
                                         current.wordPositions) == 0 &&
          strcmp(pending.term.text, current.term.text) == 0) {
        // The pending record gains this entry's expression and definition
        // links (its pointers follow the grown copy).
        pending.MergeWith(allocator, current);
        // The record is a source word when any entry merged into it is.
        if (current.IsSourceForATranslation(definitions)) {
          pending.SetRecordFlags(static_cast<uint8_t>(pending.GetRecordFlags() | TVDFormat::kWordSource));
        }
      } else {
        // The compared extent is held within the term, and a negative term length counts as 0. A
        // hashed extent of 40 on a 6-byte term gives 6.
        const uint32_t extent = std::min<uint32_t>(current.GetHashedExtent(),
                                                   static_cast<uint32_t>(std::max(current.term.length, 0)));
        key.resize(size_t{extent} + 1);
        bool unchanged = true;
        // Without any bytes the term pointer may be null, so the folding is not called and the key
        // stays empty.
        const int folded = extent == 0 ? 0
                                       : m_folding.TranslateSimilarCharacters(
                                             reinterpret_cast<const unsigned char*>(current.term.text),
                                             static_cast<int>(extent), key.data(), unchanged);
        key[static_cast<size_t>(folded)] = 0;
        // Both flags go in before the bytes are copied: the pending one before its record is
        // emitted, the current one before its record becomes the new pending copy.
        if (hasPending) {
          if (my_strcmp(reinterpret_cast<const char*>(pendingKey.data()), reinterpret_cast<const char*>(key.data())) ==
              0) {
            pending.SetRecordFlags(static_cast<uint8_t>(pending.GetRecordFlags() | TVDFormat::kWordNextSameFolded));
            current.SetRecordFlags(
                static_cast<uint8_t>(current.GetRecordFlags() | TVDFormat::kWordPreviousSameFolded));
          }
          emitPending();
        }
        // This overwrites the pending entry's allocation, so it has to follow emitPending. The
        // copy is needed because the record must survive further reads.
        SetInternalBufferAndPointers(&allocator, pending, record, length);
        hasPending = true;
        pendingKey.swap(key);
        const uint32_t bucket = pending.hash % buckets;
        // Skipped buckets get the same start as the next used one and so read as empty. If the
        // offset is 340 after bucket 2 and the next word falls in bucket 5, slots 3, 4 and 5 all
        // become 340.
        while (cursor < bucket) {
          ++cursor;
          bucketOffsets[cursor] = offset;
        }
      }
      if (current.entryNumber < wordOffsets.size()) {
        // The offset has not yet moved past the pending record, so this is where that record
        // starts. All entries merged into one word therefore share one offset.
        wordOffsets[current.entryNumber] = offset;
      }
      trace.done = done;
      trace.offset = offset;
      if (done % 100 == 0) {
        progress.AdvanceProgress(1);
      }
    }
    // No further word follows to push out the last one.
    if (hasPending) {
      emitPending();
    }
    out.Flush();
  }
  // The buckets after the last word, and the closing slot, get the total size. Without records
  // every slot is 0.
  while (cursor < buckets) {
    ++cursor;
    bucketOffsets[cursor] = offset;
  }
  merged->SetEndOfRecords();
  // Stored only once complete. If anything above throws, m_merged stays null and WriteWordRecords
  // refuses to run.
  m_merged = std::move(merged);
  return offset;
}

// Expressions dropped by the filtering still appear in the entry's links, so they are skipped here
// by their marks: three links with one marked give 2.
int CSerialSourcesManipulator::GetNumberOfValidExpressions(const SSourceLinks* entry) const {
  TVO_CRASH_GUARD(guard, L"SSM::GetNumVEx()");
  int valid = 0;
  for (uint32_t i = 0; i < entry->numExpressions; ++i) {
    if (!IsDeleted(entry->GetExpression(i))) {
      ++valid;
    }
  }
  return valid;
}

void CSerialSourcesManipulator::WriteWordRecords(BWriter& writer, const CWordOffsetsVector& wordOffsets,
                                                 const CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SSM::WrtWrs()");
  if (!m_merged) {
    throw new BWString(L"Bug: word records written before their offsets were laid out");
  }
  const int total = m_merged->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 7);
  progress.SetDivisionExtent(total / 100);
  const SLookupOffsetSizes& widths = m_writer.GetLookupOffsetSizes();
  // Reads the merged records in the order in which the offsets were handed out, so each one lands
  // at its own offset.
  CReadAheadSerialRecords reader(BufferBytes(), m_merged.get(), 0, total);
  SSourceLinks entry;
  const void* record = nullptr;
  unsigned length = 0;
  for (int done = 1; reader.ReadNextRecord(&record, length); ++done) {
    ReadEntry(entry, record);
    // Needs the offsets of all entries, since an expression may lie further on in the section than
    // the word that links to it. That is why layout and writing are separate scans.
    entry.SortExpressionIndicesByWordOffsets(wordOffsets);
    entry.WriteLongWordRecord(writer, *this, wordOffsets, definitions, widths);
    if (done % 100 == 0) {
      progress.AdvanceProgress(1);
    }
  }
}

void CSerialSourcesManipulator::SortWordsAlphabetically() {
  TVO_CRASH_GUARD(guard, L"SSM::SWABC()");
  EndRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 5);
  // An estimate of the comparisons the sort will make; the predicate gets the counter and the
  // progress report to advance it.
  progress.SetDivisionExtent(SortExtent(m_unicode->GetTotalNumRecords()));
  int comparisons = 0;
  SortSerialRecords(m_unicode, SUnicodeWordsComparePredicate(comparisons, progress), BufferBytes());
}

void CSerialSourcesManipulator::GetSourceLetters(TVO::BaseString<wchar_t>& letters) {
  TVO_CRASH_GUARD(guard, L"SSM::GetSLets()");
  EndRecords();
  const int total = m_unicode->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 2);
  progress.SetDivisionExtent(total / 100);
  // One mark per 16-bit value, so the letters need neither sorting nor a search for duplicates,
  // and the order of the records does not matter.
  std::vector<uint8_t> marked(65536, 0);
  CReadAheadSerialRecords reader(BufferBytes(), m_unicode.get(), 0, total);
  const void* record = nullptr;
  unsigned length = 0;
  for (int done = 1; reader.ReadNextRecord(&record, length); ++done) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Starts behind the entry number and stops at the terminator, or at the last whole character
    // if there is none.
    for (unsigned at = 4; at + 4 <= length; at += 4) {
      const uint32_t c = GetLeU32(bytes + at);
      if (c == 0) {
        break;
      }
      marked[c & 0xFFFFu] = 1;
    }
    if (done % 100 == 0) {
      progress.AdvanceProgress(1);
    }
  }
  letters.clear();
  // Walking the marks upwards gives each letter once, in ascending order, without the zero.
  for (uint32_t c = 1; c < 65536; ++c) {
    if (marked[c] != 0) {
      letters.push_back(static_cast<wchar_t>(c));
    }
  }
}

// Encodes the forms in storage order, so SortWordsAlphabetically must have run before. The
// deletion marks it reads come from SortWordRecords. Returns the size the encoder reports.
uint64_t CSerialSourcesManipulator::WriteWordsSequence(BWriter& writer, CWordsSequenceIndex& index,
                                                       CWordsSequenceMaxLengths& maxLengths) {
  TVO_CRASH_GUARD(guard, L"SSM::WriteWSeq()");
  EndRecords();
  const int total = m_unicode->GetTotalNumRecords();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  CAutoProgressDivision division(progress, 10);
  progress.SetDivisionExtent(total / 100);
  // The same encoder as the in-memory strategy's, over the sorted storage.
  CWordsSequenceEncoder encoder(m_metaphone, m_writer.GetTermCodePage(), m_writer.GetSourceLanguageIndex());
  CReadAheadSerialRecords reader(BufferBytes(), m_unicode.get(), 0, total);
  const void* record = nullptr;
  unsigned recordLength = 0;
  int written = 0;
  while (reader.ReadNextRecord(&record, recordLength)) {
    const auto* stored = static_cast<const unsigned char*>(record);
    // Too short for an entry number and one character.
    if (recordLength < 8) {
      continue;
    }
    const uint32_t entryNumber = GetLeU32(stored);
    const unsigned char* form = stored + 4;
    // The length is counted up to the zero but never past the record: 16 bytes leave room for 3
    // characters.
    const size_t room = (recordLength - 4) / 4;
    size_t length = 0;
    while (length < room && GetLeU32(form + 4 * length) != 0) {
      ++length;
    }
    if (length == 0) {
      continue;
    }
    // A form none of whose entries survived the updates is left out of the
    // sequence, its index and its lengths.
    if (IsDeleted(entryNumber)) {
      continue;
    }
    const std::vector<unsigned char>* out = encoder.Add(form, length);
    if (out == nullptr) {
      // The encoder had nothing to write for this form.
      continue;
    }
    writer.WriteBytesThrow(out->data(), static_cast<int>(out->size()));
    // Counts the forms written, not the records read, so skipped ones do not advance the progress.
    if (++written % 100 == 0) {
      progress.AdvanceProgress(1);
    }
  }
  // The encoder is finished before its index, lengths and size are taken.
  encoder.Finish();
  index = encoder.Index();
  maxLengths = encoder.MaxLengths();
  return encoder.Size();
}
