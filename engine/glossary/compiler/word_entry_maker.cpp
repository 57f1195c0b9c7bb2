/*
 * Turns a term into a numbered word entry with its hash, flags and Unicode form, and sorts entries
 * into additions and deletions for the strategies. An added entry goes back to the caller, who
 * hands it to DisposeWord when done; a deletion is passed to the strategy's StoreDeletion as raw
 * bytes and its entry is released at once. Both kinds draw on one counter, so entry numbers follow
 * the order of the calls. The deleted bits are indexed by these numbers and take effect only once
 * the strategy has sized their array.
 */
#include "engine/glossary/compiler/word_entry_maker.h"

#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/compression/compression_service.h"

#include <algorithm>

// Hash, folding and Unicode form come from the hashed text, while the entry itself keeps the term
// as given. The scratch buffers are overwritten by the next call, so nothing in the entry may
// point into them.
SSourceLinks* MakeWordEntry(CCommonLookupBuilder& writer, const CSimilarCharactersMatch& folding,
                            SWordEntryScratch& scratch, uint32_t entryNumber, int inputIndex, uint8_t recordFlags,
                            bool mainTerm, bool add, const SCommonStringPointer& term, int hashedExtent,
                            CExpWordsPosition* words, int reserve) {
  const int termLength = std::max(term.length, 0);
  // The hashed text.
  const char* hashed = term.text;
  int hashedLength = std::clamp(hashedExtent, 0, termLength);
  // For these expressions the whole term without its identifiers is hashed, and hashedExtent no
  // longer limits the text.
  if ((recordFlags & TVDFormat::kWordExpression) != 0 && writer.UsesIdentifiers()) {
    scratch.withoutIds.resize(static_cast<size_t>(termLength) + 1);
    char* output = reinterpret_cast<char*>(scratch.withoutIds.data());
    hashedLength = RemoveIDsFromString(writer.GetTermMBGuide(), term.text, term.text + termLength, '$', output);
    hashed = output;
  }
  // Folded text and its hash.
  scratch.folded.resize(static_cast<size_t>(hashedLength) + 1);
  bool plain = true;
  // An empty text skips the folding and leaves plain true, so such an entry is flagged as plainly
  // folded.
  const int foldedLength = hashedLength > 0 ? folding.TranslateSimilarCharacters(
                                                  reinterpret_cast<const unsigned char*>(hashed), hashedLength,
                                                  scratch.folded.data(), plain)
                                            : 0;
  // The sort takes the bucket from this hash; hashing the folded bytes puts terms that fold alike
  // into the same bucket.
  const uint32_t hash = GetZL()->crc32(0, scratch.folded.data(), static_cast<unsigned>(foldedLength));
  // The Unicode form.
  TVO::BaseString<wchar_t>& form = scratch.form;
  form.clear();
  // A case-sensitive dictionary keeps the unfolded spelling in the Unicode form, though its hash
  // still comes from the folded text.
  const char* formSource = writer.IsCaseSensitiveDictionary() ? hashed : reinterpret_cast<const char*>(scratch.folded.data());
  const int formLength = writer.IsCaseSensitiveDictionary() ? hashedLength : foldedLength;
  if (formLength > 0 &&
      !MakeUnicodeForm(formSource, static_cast<uint32_t>(formLength), writer.GetTermCodePage(), form)) {
    // A text that cannot be converted does not stop the build: the entry gets an empty form, just
    // the closing zero.
    form.clear();
  }
  // Four bytes a character and four for the zero: "cat" takes 16.
  const int unicodeBytes = static_cast<int>((form.size() + 1) * 4);

  SSourceLinks* entry = writer.CreateSourceEntry();
  try {
    entry->Build(writer.GetSourceBuffersAllocator(), 8, unicodeBytes + std::max(reserve, 0), term.text, termLength,
                 static_cast<uint32_t>(std::max(hashedExtent, 0)), words, static_cast<uint32_t>(inputIndex),
                 recordFlags);
  } catch (...) {
    writer.ReleaseSource(entry);
    throw;
  }
  // The reserve is left out of the size, which keeps it available as spare room for later
  // additions.
  entry->suffixSize = unicodeBytes;
  entry->hash = hash;
  uint8_t flags = entry->GetEntryFlags();
  if (add) {
    flags |= kEntryAdded;
  }
  if (mainTerm) {
    flags |= kEntryMainTerm;
  }
  if (plain) {
    flags |= kEntryPlainFolding;
  }
  entry->SetEntryFlags(flags);
  // Runs one step past the last character to write the closing zero.
  for (size_t i = 0; i <= form.size(); ++i) {
    PutLeU32(entry->unicodeForm + 4 * i, i < form.size() ? static_cast<uint32_t>(form[i]) : 0);
  }
  entry->entryNumber = entryNumber;
  unsigned char* header = entry->GetAllocationStart();
  // Sorting reads the hash at byte 0 and the entry number at byte 4, both little-endian.
  PutLeU32(header, hash);
  PutLeU32(header + 4, entry->entryNumber);
  return entry;
}

CWordEntryStrategyBase::CWordEntryStrategyBase(CCommonLookupBuilder& writer)
    : m_writer(writer), m_metaphone(CMetaphone::Get()), m_folding(writer.GetSimilarCharactersMatch()) {
  if (!m_metaphone.IsWorking()) {
    throw new BWString(kMetaphoneNotInitialized);
  }
}

// Entry 10 is bit 2 of byte 1. A number beyond the array counts as not deleted.
bool CWordEntryStrategyBase::IsDeleted(uint32_t entryNumber) const {
  const size_t byte = entryNumber / 8;
  return byte < m_deleted.size() && (m_deleted[byte] & (1u << (entryNumber % 8))) != 0;
}

// A number beyond the array is dropped silently, so the array must be sized before entries are
// marked.
void CWordEntryStrategyBase::SetDeleted(uint32_t entryNumber) {
  const size_t byte = entryNumber / 8;
  if (byte < m_deleted.size()) {
    m_deleted[byte] = static_cast<uint8_t>(m_deleted[byte] | (1u << (entryNumber % 8)));
  }
}

SSourceLinks* CWordEntryStrategyBase::FindDeleteAddEntry(int inputIndex, uint8_t recordFlags, bool mainTerm, bool add,
                                                         const SCommonStringPointer& term, int hashedExtent,
                                                         CExpWordsPosition* words, int reserve) {
  TVO_CRASH_GUARD(guard, L"WES::FindDelAddEnt src=\"%.*hs\"", std::max(term.length, 0),
                  term.text != nullptr ? term.text : "");
  SSourceLinks* entry = MakeWordEntry(m_writer, m_folding, m_entryScratch, static_cast<uint32_t>(m_entryCounter),
                                      inputIndex, recordFlags, mainTerm, add, term, hashedExtent, words, reserve);
  // Counted only after the entry exists: if making it throws, the number is used for the next one.
  ++m_entryCounter;
  if (inputIndex > 0 && mainTerm) {
    m_update = true;
  }
  if (add) {
    return entry;
  }
  m_hasDeletions = true;
  try {
    // The record is the header and the buffer without the Unicode form. The entry is released
    // right after, so StoreDeletion has to copy what it keeps.
    StoreDeletion(entry->GetAllocationStart(), 8 + entry->GetInternalBufferSize());
  } catch (...) {
    DisposeWord(entry);
    throw;
  }
  DisposeWord(entry);
  return nullptr;
}

void CWordEntryStrategyBase::DisposeWord(SSourceLinks* entry) {
  if (entry != nullptr) {
    m_writer.ReleaseSource(entry);
  }
}
