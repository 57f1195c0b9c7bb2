/*
 * Keeps the entries of a glossary build in memory, then orders, merges, measures and writes them
 * as word records, and builds the words sequence beside them. Entries go into one store and the
 * Unicode forms of those with definitions into another. SortWordRecords orders the entries and
 * settles which are deleted, SetWordEntryOffsets merges equal terms and fixes each record's place,
 * and WriteWordRecords writes by those places, so the three must run in that order. The
 * alphabetical sort and the words sequence are made as asynchronous tasks that read the Unicode
 * store and the deletion flags, which therefore must not change meanwhile.
 */
#include "engine/glossary/compiler/in_memory_strategy.h"

#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/compiler/compiler_test_seams.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/compiler/word_entry_maker.h"
#include "engine/glossary/compiler/words_sequence_encoder.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/services/compression/compression_service.h"

#include <algorithm>
#include <cstring>

namespace {

// Announced counts reserve at most this many entries ahead; the stores grow
// beyond it as entries come.
constexpr int kMaxReservedEntries = 1 << 18;
// How many entries ahead a walk in bucket order asks for its entries.
constexpr size_t kPrefetchAhead = 8;

// The store hands out const pointers, but entries are viewed through writable ones because record
// flags are changed in place.
unsigned char* Mutable(const unsigned char* stored) { return const_cast<unsigned char*>(stored); }

// The characters of a Unicode-store record (after its entry number).
const unsigned char* FormOf(const unsigned char* record) { return record + 4; }
// Characters are stored as 32-bit little-endian values and a zero ends the form.
uint32_t CharacterAt(const unsigned char* form, size_t i) { return GetLeU32(form + 4 * i); }
// Counts characters, not bytes, and relies on the terminating zero being stored.
size_t FormLength(const unsigned char* form) {
  size_t length = 0;
  while (CharacterAt(form, length) != 0) {
    ++length;
  }
  return length;
}

// Orders Unicode forms by the 16-bit units the words sequence stores; a
// proper prefix first.
struct SStoredUnitsLess {
  const CRecordsRegionStore* store;
  bool operator()(uint32_t a, uint32_t b) const {
    const unsigned char* left = FormOf(store->GetRecordByOffset(a));
    const unsigned char* right = FormOf(store->GetRecordByOffset(b));
    for (size_t i = 0;; ++i) {
      const uint32_t l = CharacterAt(left, i);
      const uint32_t r = CharacterAt(right, i);
      if (l == 0 || r == 0) {
        // When either form ends, only a left form that is the shorter one is less. Equal forms
        // give false both ways, as std::sort requires.
        return l == 0 && r != 0;
      }
      // Only the low 16 bits count: U+1F600 is ordered as 0xF600. The end test above uses the full
      // value, so U+10000, whose low half is zero, does not end a form.
      if ((l & 0xFFFFu) != (r & 0xFFFFu)) {
        return (l & 0xFFFFu) < (r & 0xFFFFu);
      }
    }
  }
};

// The first four 16-bit units of a form, big-endian, zeros after its end.
// A form ordered before another never has the greater prefix, so prefixes
// that differ decide the order and equal ones leave it to SStoredUnitsLess.
uint64_t UnitsPrefix(const unsigned char* form) {
  uint64_t prefix = 0;
  size_t i = 0;
  for (; i < 4; ++i) {
    const uint32_t c = CharacterAt(form, i);
    if (c == 0) {
      break;
    }
    prefix = (prefix << 16) | (c & 0xFFFFu);
  }
  // Moves a short form's units to the top: "ab" gives 0x0061006200000000. An empty form is handled
  // apart because shifting a 64-bit value by 64 is undefined.
  return i == 0 ? 0 : prefix << (16 * (4 - i));
}

// Sort key kept beside the offset, so that comparing forms with different prefixes needs no read
// from the store.
struct SPrefixedForm {
  uint64_t prefix;
  uint32_t offset;
};

}  // namespace

// Compares bytes as unsigned, so bytes from 0x80 up come after ASCII whatever the signedness of
// char. Both strings must end in a zero.
int my_strcmp(const char* a, const char* b) {
  const auto* l = reinterpret_cast<const unsigned char*>(a);
  const auto* r = reinterpret_cast<const unsigned char*>(b);
  while (*l != 0 && *l == *r) {
    ++l;
    ++r;
  }
  return static_cast<int>(*l) - static_cast<int>(*r);
}

// Makes entry a view of a stored record without copying it: hash in bytes 0 to 3, entry number in
// bytes 4 to 7, the body from byte 8. The view holds only while the store keeps the record where
// it is; adding records may move the region.
void SetWordEntryPointers(SSourceLinks& entry, const void* stored) {
  const auto* bytes = static_cast<const unsigned char*>(stored);
  entry.allocation.Clear();
  entry.hash = GetLeU32(bytes);
  entry.entryNumber = GetLeU32(bytes + 4);
  entry.headerSize = 8;
  entry.suffixSize = 0;
  entry.unicodeForm = nullptr;
  entry.SetPointers(Mutable(bytes + 8));
}

// The Unicode form lies directly behind the header and the body, so headerSize and the pointers
// that give the body's size must be set before this call.
void SetEnhancedWordEntryPointers(SSourceLinks& entry, const void* allocation) {
  entry.unicodeForm = Mutable(static_cast<const unsigned char*>(allocation)) + entry.headerSize +
                      entry.GetInternalBufferSize();
}

// Copies the text without the parts enclosed in a pair of markers, and without the markers. With
// '#' as marker, "a#1#b" becomes "ab", while "a#1" stays whole because its marker is never closed.
// The output needs room for the whole input and a terminating zero.
int RemoveIDsFromString(const CWinCSMultiByteGuide& guide, const char* begin, const char* end, char marker,
                        char* output) {
  int written = 0;
  const char* open = nullptr;
  const char* p = begin;
  while (p < end) {
    if (*p == marker) {
      open = open == nullptr ? p : nullptr;
      ++p;
      continue;
    }
    // Steps by whole characters, so that a trail byte equal to the marker is not taken for one.
    // The minimum of 1 keeps the loop moving, and a character cut off by the end is clipped to
    // what is left.
    int length = std::max(guide.InlineGetByteSequenceLength(static_cast<unsigned char>(*p)), 1);
    if (end - p < length) {
      length = static_cast<int>(end - p);
    }
    if (open == nullptr) {
      memcpy(output + written, p, static_cast<size_t>(length));
      written += length;
    }
    p += length;
  }
  // An opening marker without a partner hides nothing: everything from it on is put back.
  if (open != nullptr) {
    memcpy(output + written, open, static_cast<size_t>(end - open));
    written += static_cast<int>(end - open);
  }
  output[written] = 0;
  return written;
}

CSourcesIndicesManipulator::CSourcesIndicesManipulator(CCommonLookupBuilder& writer)
    : CWordEntryStrategyBase(writer) {
  m_entries = std::make_unique<CRecordsRegionStore>();
  m_unicode = std::make_unique<CRecordsRegionStore>();
  m_records = std::make_unique<CRecordsRegionStore>();
  // The entries and their Unicode forms are stored as the input is read.
  m_entries->EnablePrefault();
  m_unicode->EnablePrefault();
  // Made after the entry store, whose pointer it is given.
  m_buckets = std::make_unique<CWordBucketsBuilder>(m_entries.get(), &m_folding, writer.GetProgressReport());
}

CSourcesIndicesManipulator::~CSourcesIndicesManipulator() = default;

// Refuses a build whose announced size exceeds the available physical memory, before anything is
// reserved. The product is taken in double, so a large count cannot overflow.
void CSourcesIndicesManipulator::ExpectNumberOfWordEntries(int count) {
  CheckStrategyAllocation(CCommonLookupBuilder::kInMemory);
  if (kBytesPerAnnouncedEntry * static_cast<double>(count) > static_cast<double>(GetAvailablePhysicalMemorySize())) {
    throw COutOfMemoryException();
  }
  // The announced count is only a hint: a negative one reserves nothing, and 1,000,000 reserves
  // 262,144 entries.
  const uint32_t reserved = static_cast<uint32_t>(std::clamp(count, 0, kMaxReservedEntries));
  m_entries->Reserve(reserved, 50);
  m_records->Reserve(reserved, 40);
  // The extra 4 bytes are the entry number stored in front of each form.
  m_unicode->Reserve(reserved, 48 + 4);
}

// Stored among the ordinary entries and read back like them, so the record must already begin with
// its hash and entry number.
void CSourcesIndicesManipulator::StoreDeletion(const unsigned char* record, uint32_t length) {
  m_entries->AddRecord(record, length);
}

void CSourcesIndicesManipulator::WriteWordEntry(SSourceLinks& entry) {
  TVO_CRASH_GUARD(guard, L"SIM::WWE en=%u", entry.entryNumber);
  const unsigned char* start = entry.GetAllocationStart();
  // The header is written into the entry's own allocation, directly before the body, so that both
  // can be stored as one record.
  PutLeU32(entry.GetAllocationStart(), entry.hash);
  PutLeU32(entry.GetAllocationStart() + 4, entry.entryNumber);
  m_entries->AddRecord(start, 8 + entry.GetInternalBufferSize());
  // Entries without definitions get no Unicode form and so never appear in the words sequence. A
  // suffix under 4 bytes could not hold even the terminating zero.
  if (entry.numDefinitions > 0 && entry.unicodeForm != nullptr && entry.suffixSize >= 4) {
    // The number in front lets MakeWordsSequence check whether the form's entry was deleted.
    unsigned char number[4];
    PutLeU32(number, entry.entryNumber);
    m_unicode->AddRecord(number, 4, entry.unicodeForm, static_cast<uint32_t>(entry.suffixSize));
  }
}

// Also true for an entry with no definitions at all, which lets the two passes below drop it.
bool CSourcesIndicesManipulator::AllDefinitionsDeleted(const SSourceLinks& entry,
                                                       const CDefinitionLinksVec& definitions) const {
  for (uint32_t i = 0; i < entry.numDefinitions; ++i) {
    if (!definitions.IsDeleted(entry.GetDefinition(i))) {
      return false;
    }
  }
  return true;
}

// Lets a later input replace the definitions of an earlier one. It relies on the bucket order
// keeping equal terms together with their inputs ascending. If input 0 has a term as entry 5 with
// definition 9, whose sourceIndex is 5, a main term entry of input 1 with the same text marks
// definition 9 deleted.
void CSourcesIndicesManipulator::MarkDeletedDefinitions(CDefinitionLinksVec& definitions) {
  const char* current = nullptr;
  std::vector<uint32_t> collectedDefinitions;
  std::vector<uint32_t> collectedEntries;
  uint32_t previousInput = 0;
  SSourceLinks entry;
  for (uint32_t offset : m_bucketOrder) {
    SetWordEntryPointers(entry, m_entries->GetRecordByOffset(offset));
    const char* text = entry.term.text != nullptr ? entry.term.text : "";
    const uint32_t input = entry.GetInputIndex();
    // A new text starts a new run. The pointer kept in current stays valid because the entry store
    // does not grow during the walk.
    if (current == nullptr || my_strcmp(text, current) != 0) {
      collectedDefinitions.clear();
      collectedEntries.clear();
      // Entries of the same input never replace each other, hence the strict comparison of inputs.
      current = text;
    } else if ((entry.GetEntryFlags() & kEntryMainTerm) != 0 && previousInput < input) {
      for (uint32_t index : collectedDefinitions) {
        // A definition goes only if its source is an entry of this run; one reached from the term
        // but belonging to another source stays.
        if (index < definitions.size() &&
            std::find(collectedEntries.begin(), collectedEntries.end(),
                      static_cast<uint32_t>(definitions[index].sourceIndex)) != collectedEntries.end()) {
          definitions[index].deleted = 1;
        }
      }
      // Those definitions are dealt with; only the ones added from here on can be replaced by a
      // still later input. The entry numbers stay collected for that.
      collectedDefinitions.clear();
    }
    for (uint32_t i = 0; i < entry.numDefinitions; ++i) {
      collectedDefinitions.push_back(entry.GetDefinition(i));
    }
    collectedEntries.push_back(entry.entryNumber);
    previousInput = input;
  }
}

// First pass: deletes entries that have no expression list and no surviving definition.
int CSourcesIndicesManipulator::FillDeletedEntriesBuffer(const CDefinitionLinksVec& definitions) {
  int count = 0;
  SSourceLinks entry;
  for (uint32_t offset : m_bucketOrder) {
    SetWordEntryPointers(entry, m_entries->GetRecordByOffset(offset));
    if (entry.expressions == nullptr && AllDefinitionsDeleted(entry, definitions)) {
      SetDeleted(entry.entryNumber);
      ++count;
    }
  }
  return count;
}

// Second pass, for entries with an expression list. It reads the flags set by
// FillDeletedEntriesBuffer and must run after it. An entry survives as long as one of its
// definitions or one of its expressions does.
int CSourcesIndicesManipulator::FillDeletedExpressionWordEntriesBuffer(const CDefinitionLinksVec& definitions) {
  int count = 0;
  SSourceLinks entry;
  for (uint32_t offset : m_bucketOrder) {
    SetWordEntryPointers(entry, m_entries->GetRecordByOffset(offset));
    if (entry.expressions == nullptr || !AllDefinitionsDeleted(entry, definitions)) {
      continue;
    }
    bool allGone = true;
    for (uint32_t i = 0; i < entry.numExpressions && allGone; ++i) {
      allGone = IsDeleted(entry.GetExpression(i));
    }
    if (allGone) {
      SetDeleted(entry.entryNumber);
      ++count;
    }
  }
  return count;
}

// Prepares what SetWordEntryOffsets needs: the bucket order, the empty offset tables and the final
// deletion flags.
void CSourcesIndicesManipulator::SortWordRecords(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                                                 CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SIM::CalcWROfs()");
  const uint32_t entries = static_cast<uint32_t>(m_entryCounter);
  // About 20 entries a bucket: 1,000 entries give 51 buckets. The added 1 keeps the count above
  // zero for an empty build, as hashes are later taken modulo it.
  const uint32_t buckets = entries / 20 + 1;
  try {
    wordOffsets.assign(entries, kNoOffset);
    // One slot more than there are buckets, so that the last bucket has an end offset too.
    bucketOffsets.assign(size_t{buckets} + 1, kNoOffset);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  // Started before the bucket sort so that both can go on at once; this one reads only the Unicode
  // store.
  StartAlphabeticalSort();
  CStackBasedProgressReport& progress = m_writer.GetProgressReport();
  progress.SetDivisionExtent(2);
  {
    CAutoProgressDivision division(progress, 1);
    m_buckets->SetNumberOfBuckets(static_cast<int>(buckets));
    m_buckets->SortWordOffsets(m_bucketOrder);
  }
  // One bit for each entry number, all cleared before the passes below set any.
  m_deleted.assign(entries / 8 + 1, 0);
  if (m_update) {
    MarkDeletedDefinitions(definitions);
  }
  // Deletion records never become word records, whichever input made them.
  if (m_update || m_hasDeletions || m_writer.HasWordsToDelete()) {
    FillDeletedEntriesBuffer(definitions);
    FillDeletedExpressionWordEntriesBuffer(definitions);
  }
  // Has to wait until the deletion flags are final, because MakeWordsSequence leaves out the forms
  // of deleted entries.
  StartWordsSequence();
}

// Builds in merged one record from first and the lists of the run's later entries. Returns false,
// with merged untouched, when the run adds no expressions and no definitions; the caller then
// keeps the stored entry.
bool CSourcesIndicesManipulator::MergeRun(const SSourceLinks& first, const std::vector<uint32_t>& run, bool source,
                                          CBlocksListAllocator& allocator, std::vector<unsigned char>& merged) const {
  struct SLists {
    const unsigned char* expressions;
    uint32_t numExpressions;
    const unsigned char* definitions;
    uint32_t numDefinitions;
  };
  // Kept between calls so that its memory is reused. The pointers in it lead into the entry store,
  // which does not grow here.
  thread_local std::vector<SLists> lists;
  lists.clear();
  // Totals are summed in 64 bits so that the size check below sees the true value and not a
  // wrapped one.
  uint64_t addedExpressions = 0;
  uint64_t addedDefinitions = 0;
  SSourceLinks other;
  for (uint32_t offset : run) {
    SetWordEntryPointers(other, m_entries->GetRecordByOffset(offset));
    lists.push_back({other.expressions, other.numExpressions, other.definitions, other.numDefinitions});
    addedExpressions += other.numExpressions;
    addedDefinitions += other.numDefinitions;
  }
  if (addedExpressions == 0 && addedDefinitions == 0) {
    return false;
  }
  const uint8_t recordFlags =
      static_cast<uint8_t>(first.GetRecordFlags() | (source ? TVDFormat::kWordSource : 0));
  if (first.wordPositions != nullptr && addedExpressions != 0) {
    // An expression list added to an expression goes where MergeWith puts
    // it; merge the slow way to keep exactly its bytes.
    SSourceLinks copy;
    SetWordEntryPointers(copy, first.GetAllocationStart());
    for (uint32_t offset : run) {
      SetWordEntryPointers(other, m_entries->GetRecordByOffset(offset));
      copy.MergeWith(allocator, other);
    }
    copy.SetRecordFlags(recordFlags);
    merged.assign(copy.GetAllocationStart(), copy.GetAllocationStart() + 8 + copy.GetInternalBufferSize());
    return true;
  }
  // The part copied unchanged from first: 6 fixed bytes and, when a term is present, its length
  // plus 5. A term of 3 bytes gives 14.
  const uint32_t afterTerm = 6 + (first.hashedExtent != nullptr ? static_cast<uint32_t>(first.term.length) + 5 : 0);
  const bool hasExpressions = first.wordPositions == nullptr && (first.expressions != nullptr || addedExpressions > 0);
  const bool hasDefinitions = first.definitions != nullptr || addedDefinitions > 0;
  const uint64_t totalExpressions = first.numExpressions + addedExpressions;
  const uint64_t totalDefinitions = first.numDefinitions + addedDefinitions;
  // With those 14 bytes, 2 expressions and 1 definition the size is 8 + 14 + (4 + 8) + (4 + 4) =
  // 42.
  uint64_t size = 8 + uint64_t{afterTerm};
  if (first.wordPositions != nullptr) {
    size += 4 + 4 * static_cast<uint64_t>(first.numWords);
  } else if (hasExpressions) {
    size += 4 + 4 * totalExpressions;
  }
  if (hasDefinitions) {
    size += 4 + 4 * totalDefinitions;
  }
  // Checked before the buffer is sized, which also keeps the narrowing casts of the size and the
  // list counts exact.
  if (size > 0x7FFFFFF0ull) {
    throw COutOfMemoryException();
  }
  merged.resize(static_cast<size_t>(size));
  unsigned char* out = merged.data();
  memcpy(out, first.GetAllocationStart(), 8 + size_t{afterTerm});
  out[8 + 4] = recordFlags;
  // The presence bits are only added to: a list that first lacked may have come from the run, and
  // without its bit the list would not be announced.
  out[8 + 5] = static_cast<unsigned char>(out[8 + 5] | (hasExpressions ? kEntryHasExpressions : 0) |
                                          (hasDefinitions ? kEntryHasDefinitions : 0));
  out += 8 + afterTerm;
  // Skips empty lists, whose pointer may be null.
  auto append = [&out](const unsigned char* values, uint32_t count) {
    if (count > 0) {
      memcpy(out, values, 4 * size_t{count});
      out += 4 * size_t{count};
    }
  };
  // Word positions take the place of the expression list: a record gets one or the other, each led
  // by its count.
  if (first.wordPositions != nullptr) {
    PutLeU32(out, static_cast<uint32_t>(first.numWords));
    out += 4;
    append(first.wordPositions, static_cast<uint32_t>(first.numWords));
  } else if (hasExpressions) {
    PutLeU32(out, static_cast<uint32_t>(totalExpressions));
    out += 4;
    append(first.expressions, first.numExpressions);
    // Lists follow in run order behind those of first, and repeated values are kept.
    for (const SLists& list : lists) {
      append(list.expressions, list.numExpressions);
    }
  }
  if (hasDefinitions) {
    PutLeU32(out, static_cast<uint32_t>(totalDefinitions));
    out += 4;
    append(first.definitions, first.numDefinitions);
    for (const SLists& list : lists) {
      append(list.definitions, list.numDefinitions);
    }
  }
  return true;
}

// Walks the bucket order once, joins runs of equal terms into records and adds up their lengths.
// At each step running is the start of the pending record, since only flushed records have been
// added. Records of 40 and 60 bytes thus start at 0 and 40, and 100 is returned.
uint64_t CSourcesIndicesManipulator::SetWordEntryOffsets(CWordOffsetsVector& wordOffsets,
                                                         CBucketOffsetsVector& bucketOffsets,
                                                         const CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SIM::SWEOfs()");
  // A record that merges no other entry is its entry, as stored (flags
  // set in place); only merged records are stored again.
  m_records = std::make_unique<CRecordsRegionStore>();
  m_recordOrder.clear();
  // No bucket table means nothing to place, and the count below would wrap around.
  if (bucketOffsets.empty()) {
    return 0;
  }
  const uint32_t buckets = static_cast<uint32_t>(bucketOffsets.size() - 1);
  bucketOffsets[0] = 0;
  size_t cursor = 0;
  uint64_t running = 0;
  const SLookupOffsetSizes& widths = m_writer.GetLookupOffsetSizes();
  CBlocksListAllocator& allocator = m_writer.GetSourceBuffersAllocator();
  SSourceLinks pending;
  bool hasPending = false;
  std::vector<unsigned char> pendingKey;
  std::vector<unsigned char> key;
  SSourceLinks current;
  uint32_t pendingOffset = 0;
  // The later entries of the pending record's run of equal terms, merged
  // into it once the run is complete.
  std::vector<uint32_t> run;
  bool runSource = false;
  std::vector<unsigned char> merged;
  SSourceLinks other;
  // Needed before the walk, which asks it about sources and record counts; WriteWordRecords uses
  // the same digest later.
  m_digest.Build(definitions);
  // Closes the pending record: merges its run, measures the result and notes its place for
  // WriteWordRecords.
  auto flushPending = [&]() {
    uint32_t at = pendingOffset;
    bool isMerged = false;
    if (!run.empty()) {
      isMerged = MergeRun(pending, run, runSource, allocator, merged);
      if (isMerged) {
        // Taken before the record is added, when the store's size is the offset the record will
        // get.
        at = m_records->GetBlockSize();
        m_records->AddRecord(merged.data(), static_cast<uint32_t>(merged.size()));
        SetWordEntryPointers(pending, m_records->GetRecordByOffset(at));
      }
    }
    // Measured on the merged record. The counts are kept so that writing uses the same ones the
    // length was computed from.
    const SLongWordRecordCounts counts = pending.GetLongWordRecordCounts(*this, m_digest);
    running += pending.GetLongWordRecordLength(counts, widths);
    m_recordOrder.push_back({at, isMerged, counts});
    run.clear();
    runSource = false;
  };
  for (size_t position = 0; position < m_bucketOrder.size(); ++position) {
    const uint32_t offset = m_bucketOrder[position];
    // Bucket order jumps around the store: ask for the entries a few steps
    // ahead early.
    if (position + kPrefetchAhead < m_bucketOrder.size()) {
      __builtin_prefetch(m_entries->GetRecordByOffset(m_bucketOrder[position + kPrefetchAhead]));
    }
    SetWordEntryPointers(current, m_entries->GetRecordByOffset(offset));
    // Skipped entries keep kNoOffset in wordOffsets.
    if (IsDeleted(current.entryNumber)) {
      continue;
    }
    // Entries join only when their text is equal byte for byte and their word positions compare
    // equal; an entry without text never joins.
    if (hasPending && pending.term.text != nullptr && current.term.text != nullptr &&
        CompareExpressionWordConjSigns(pending.numWords, pending.wordPositions, current.numWords,
                                       current.wordPositions) == 0 &&
        strcmp(pending.term.text, current.term.text) == 0) {
      run.push_back(offset);
      // The record is a source word when any entry merged into it is.
      runSource = runSource || current.IsSourceForATranslation(m_digest);
    } else {
      // The key is the folded form of the hashed part of the term. The extent is held within the
      // term, and a zero extent avoids reading a text that may be null.
      const int extent = std::clamp(static_cast<int>(current.GetHashedExtent()), 0, current.term.length);
      key.resize(static_cast<size_t>(extent) + 1);
      bool plain = true;
      const int folded = extent > 0 ? m_folding.TranslateSimilarCharacters(
                                          reinterpret_cast<const unsigned char*>(current.term.text), extent,
                                          key.data(), plain)
                                    : 0;
      // Cut to the length the folding returned, then terminated, because my_strcmp reads up to a
      // zero.
      key.resize(static_cast<size_t>(folded));
      key.push_back(0);
      if (hasPending) {
        // Neighbouring records with the same folded key are linked by flags. This comes before the
        // flush, so that a merge copies the pending flag, and the flag on current is in the stored
        // bytes when pending is pointed at them below.
        if (my_strcmp(reinterpret_cast<const char*>(pendingKey.data()), reinterpret_cast<const char*>(key.data())) ==
            0) {
          pending.SetRecordFlags(static_cast<uint8_t>(pending.GetRecordFlags() | TVDFormat::kWordNextSameFolded));
          current.SetRecordFlags(static_cast<uint8_t>(current.GetRecordFlags() | TVDFormat::kWordPreviousSameFolded));
        }
        flushPending();
      }
      pending.Reset();
      SetWordEntryPointers(pending, m_entries->GetRecordByOffset(offset));
      pendingOffset = offset;
      hasPending = true;
      pendingKey.swap(key);
      const uint32_t bucket = current.hash % buckets;
      // Buckets passed over without a record get the start of the next one, so each bucket ends
      // where its successor starts. With 4 buckets, 40 bytes in bucket 0 and 60 in bucket 2, the
      // table is 0, 40, 40, 100, 100.
      while (cursor < bucket) {
        ++cursor;
        bucketOffsets[cursor] = running;
      }
    }
    // Every entry of a run gets the same offset, because running moves only when the run is
    // flushed.
    if (current.entryNumber < wordOffsets.size()) {
      wordOffsets[current.entryNumber] = running;
    }
  }
  if (hasPending) {
    flushPending();
  }
  // Closes the remaining buckets, including the extra slot, at the total length.
  for (size_t i = cursor + 1; i <= buckets; ++i) {
    bucketOffsets[i] = running;
  }
  return running;
}

// A null entry has none; expressions marked deleted are not counted.
int CSourcesIndicesManipulator::GetNumberOfValidExpressions(const SSourceLinks* entry) const {
  int count = 0;
  for (uint32_t i = 0; entry != nullptr && i < entry->numExpressions; ++i) {
    count += IsDeleted(entry->GetExpression(i)) ? 0 : 1;
  }
  return count;
}

// Writes in the order noted by SetWordEntryOffsets, since the offsets already handed out hold only
// for that order.
void CSourcesIndicesManipulator::WriteWordRecords(BWriter& writer, const CWordOffsetsVector& wordOffsets,
                                                  const CDefinitionLinksVec& definitions) {
  TVO_CRASH_GUARD(guard, L"SIM::WrtWrs()");
  const SLookupOffsetSizes& widths = m_writer.GetLookupOffsetSizes();
  SSourceLinks entry;
  for (size_t i = 0; i < m_recordOrder.size(); ++i) {
    if (i + kPrefetchAhead < m_recordOrder.size() && !m_recordOrder[i + kPrefetchAhead].merged) {
      __builtin_prefetch(m_entries->GetRecordByOffset(m_recordOrder[i + kPrefetchAhead].offset));
    }
    const SRecordPlace place = m_recordOrder[i];
    SetWordEntryPointers(entry, place.merged ? m_records->GetRecordByOffset(place.offset)
                                             : m_entries->GetRecordByOffset(place.offset));
    // Only possible now, when the offset of each record is known.
    entry.SortExpressionIndicesByWordOffsets(wordOffsets);
    entry.WriteLongWordRecord(writer, place.counts, m_digest, wordOffsets, definitions, widths);
  }
}

// Drops a sequence made from an earlier sort. Letting go of a future from std::async waits for a
// task already running on its own thread.
void CSourcesIndicesManipulator::StartAlphabeticalSort() {
  m_sequence.reset();
  m_sequenceMaking = {};
  m_alphabetical = std::async(std::launch::async | std::launch::deferred, [this] { return SortFormsAlphabetically(); });
}

void CSourcesIndicesManipulator::StartWordsSequence() {
  if (!m_alphabetical.valid()) {
    StartAlphabeticalSort();
  }
  // Read here on the caller's thread and passed by value, so that the task does not go back to the
  // writer for them.
  const uint32_t codePage = m_writer.GetTermCodePage();
  const int language = m_writer.GetSourceLanguageIndex();
  m_sequenceMaking =
      std::async(std::launch::async | std::launch::deferred, [this, sorted = m_alphabetical, codePage, language] {
        return MakeWordsSequence(sorted.get(), codePage, language);
      });
}

CSourcesIndicesManipulator::SWordsSequence& CSourcesIndicesManipulator::GetWordsSequence() {
  // A future gives its result once, so the sequence is kept for later calls. If get() throws,
  // nothing is kept and the next call starts the task again.
  if (!m_sequence) {
    if (!m_sequenceMaking.valid()) {
      StartWordsSequence();
    }
    m_sequence = m_sequenceMaking.get();
  }
  return *m_sequence;
}

CEntryOffsetsVector CSourcesIndicesManipulator::SortFormsAlphabetically() const {
  TVO_CRASH_GUARD(guard, L"SIM::SWABC()");
  const std::span<const uint32_t> offsets = m_unicode->GetRecordOffsets();
  std::vector<SPrefixedForm, CLargePageAllocator<SPrefixedForm>> forms;
  CEntryOffsetsVector alphabetical;
  try {
    // Reserved in full, so that push_back below cannot run out of memory outside this try block.
    forms.reserve(offsets.size());
    alphabetical.resize(offsets.size());
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
  for (uint32_t offset : offsets) {
    forms.push_back({UnitsPrefix(FormOf(m_unicode->GetRecordByOffset(offset))), offset});
  }
  const SStoredUnitsLess less{m_unicode.get()};
  std::sort(forms.begin(), forms.end(), [&less](const SPrefixedForm& a, const SPrefixedForm& b) {
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return less(a.offset, b.offset);
  });
  for (size_t i = 0; i < forms.size(); ++i) {
    alphabetical[i] = forms[i].offset;
  }
  return alphabetical;
}

void CSourcesIndicesManipulator::SortWordsAlphabetically() {
  // Sorted on its own thread since SortWordRecords; a failure of the sort
  // is thrown here.
  if (!m_alphabetical.valid()) {
    StartAlphabeticalSort();
  }
  m_alphabetical.get();
}

void CSourcesIndicesManipulator::GetSourceLetters(TVO::BaseString<wchar_t>& letters) {
  letters = GetWordsSequence().letters;
}

uint64_t CSourcesIndicesManipulator::WriteWordsSequence(BWriter& writer, CWordsSequenceIndex& index,
                                                        CWordsSequenceMaxLengths& maxLengths) {
  TVO_CRASH_GUARD(guard, L"SIM::WriteWSeq()");
  const SWordsSequence& sequence = GetWordsSequence();
  const unsigned char* bytes = sequence.bytes.data();
  // The writer takes its length as an int, so a long sequence goes out in pieces of at most 1 GiB:
  // 2.5 GiB as 1, 1 and 0.5.
  for (size_t left = sequence.bytes.size(); left > 0;) {
    const int piece = static_cast<int>(std::min<size_t>(left, 0x40000000u));
    writer.WriteBytesThrow(bytes, piece);
    bytes += piece;
    left -= static_cast<size_t>(piece);
  }
  index = sequence.index;
  maxLengths = sequence.maxLengths;
  return sequence.bytes.size();
}

// Makes letters, bytes, index and lengths together, so that GetSourceLetters and
// WriteWordsSequence share one result.
CSourcesIndicesManipulator::SWordsSequence CSourcesIndicesManipulator::MakeWordsSequence(
    const CEntryOffsetsVector& alphabetical, uint32_t codePage, int language) const {
  TVO_CRASH_GUARD(guard, L"SIM::MakeWSeq()");
  SWordsSequence sequence;
  std::vector<uint8_t> seen(65536, 0);
  // Letters are gathered from all stored forms, also those whose entries were deleted.
  for (uint32_t offset : m_unicode->GetRecordOffsets()) {
    const unsigned char* form = FormOf(m_unicode->GetRecordByOffset(offset));
    for (size_t i = 0;; ++i) {
      const uint32_t c = CharacterAt(form, i);
      if (c == 0) {
        break;
      }
      seen[c & 0xFFFFu] = 1;
    }
  }
  // Gives the letters in ascending order. Slot 0 is skipped, though a character such as U+10000
  // may have set it.
  for (uint32_t c = 1; c < 65536; ++c) {
    if (seen[c] != 0) {
      sequence.letters.push_back(static_cast<wchar_t>(c));
    }
  }

  CWordsSequenceEncoder encoder(m_metaphone, codePage, language);
  for (uint32_t offset : alphabetical) {
    const unsigned char* stored = m_unicode->GetRecordByOffset(offset);
    const uint32_t entryNumber = GetLeU32(stored);
    const unsigned char* form = FormOf(stored);
    const size_t length = FormLength(form);
    if (length == 0) {
      continue;
    }
    // A form none of whose entries survived the updates is left out of the
    // sequence, its index and its lengths.
    if (IsDeleted(entryNumber)) {
      continue;
    }
    // A null result adds no bytes for this form.
    if (const std::vector<unsigned char>* record = encoder.Add(form, length)) {
      sequence.bytes.insert(sequence.bytes.end(), record->begin(), record->end());
    }
  }
  // Must come before the index and the lengths are read.
  encoder.Finish();
  sequence.index = encoder.Index();
  sequence.maxLengths = encoder.MaxLengths();
  return sequence;
}
