#include "engine/glossary/compiler/word_entry_sort.h"

#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/foundation/strings/string_classes.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

// Folded bytes the key holds: three in high, eight in low.
constexpr int kPrefixBytes = 11;

bool FoldingKeepsZeroAlone(const CSimilarCharactersMatch& folding) {
  if (folding.GetFoldedByte(0) != 0) {
    return false;
  }
  for (int b = 1; b < 256; ++b) {
    if (folding.GetFoldedByte(static_cast<unsigned char>(b)) == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

CHashAnsiWordEntryIndexExtractor::CHashAnsiWordEntryIndexExtractor(int buckets,
                                                                   const CSimilarCharactersMatch* folding)
    : m_buckets(buckets > 0 ? static_cast<uint32_t>(buckets) : 1u),
      m_folding(folding),
      m_prefixes(FoldingKeepsZeroAlone(*folding)),
      m_predicate(folding) {
  uint8_t seen[256] = {};
  for (int b = 0; b < 256; ++b) {
    uint8_t& count = seen[folding->GetFoldedByte(static_cast<unsigned char>(b))];
    m_rank[b] = count;
    count = static_cast<uint8_t>(std::min(count + 1, 255));
  }
}

SHashAnsiSortIndex CHashAnsiWordEntryIndexExtractor::ExtractSortIndex(const void* record, unsigned length) const {
  // The shortest stored entry: header, input index and both flag bytes.
  if (length < 8 + 6) {
    throw new BWString(L"Bug: a stored word entry shorter than its header");
  }
  SHashAnsiSortIndex key;
  const auto* bytes = static_cast<const unsigned char*>(record);
  const uint64_t bucket = GetLeU32(bytes) % m_buckets;
  key.high = bucket << 32;
  key.low = 0;
  if (m_inLoad) {
    const int32_t number = Number(bytes);
    if (!m_first && number <= m_previous) {
      m_loadRising = false;
    }
    m_first = false;
    m_previous = number;
  }
  if (!m_prefixes) {
    return key;
  }
  const uint8_t flags = bytes[8 + 5];
  if ((flags & kEntryPlainFolding) != 0) {
    PlainKey(key, bytes, flags);
  } else {
    FoldedKey(key, bytes);
  }
  return key;
}

void CHashAnsiWordEntryIndexExtractor::PlainKey(SHashAnsiSortIndex& key, const unsigned char* record,
                                                uint8_t flags) const {
  // The record read once, as Entry gives it: the term from byte 14, then
  // (after its zero and extent) an expression's word count.
  const auto* term = reinterpret_cast<const unsigned char*>((flags & kEntryHasTerm) != 0 ? record + 14 : nullptr);
  uint64_t head = 0;
  uint64_t tail = 0;
  uint32_t cases = 0;
  bool ranked = true;
  int i = 0;
  if (term != nullptr) {
    for (; i < kPrefixBytes && term[i] != 0; ++i) {
      const uint8_t folded = m_folding->GetFoldedByte(term[i]);
      if (i < 3) {
        head = head << 8 | folded;
      } else {
        tail = tail << 8 | folded;
      }
      const uint8_t rank = m_rank[term[i]];
      ranked = ranked && rank <= 1;
      cases |= uint32_t{rank} << (15 - i);
    }
  }
  // Zeros after the term's end.
  head <<= 8 * (3 - std::min(i, 3));
  tail = i <= 3 ? 0 : tail << 8 * (kPrefixBytes - i);
  const bool fits = term == nullptr || term[i] == 0;
  int wordCount = 0;
  if ((flags & kEntryHasWords) != 0) {
    const int termLength = term != nullptr ? i + static_cast<int>(strlen(reinterpret_cast<const char*>(term + i))) : 0;
    const unsigned char* words = record + 14 + (term != nullptr ? termLength + 1 + 4 : 0);
    wordCount = static_cast<int>(GetLeU32(words));
  }
  if (wordCount >= 255) {
    // The count alone orders these against the rest; among them the
    // records decide.
    key.high |= uint64_t{255} << 24;
    return;
  }
  key.high |= static_cast<uint64_t>(std::max(wordCount, 0)) << 24 | head;
  key.low = tail;
  if (fits && ranked && wordCount == 0) {
    key.cases = static_cast<uint16_t>(cases);
    key.isShort = 1;
  }
}

void CHashAnsiWordEntryIndexExtractor::FoldedKey(SHashAnsiSortIndex& key, const unsigned char* record) const {
  const SBaseWordEntryIndex& entry = Entry(record, m_left);
  if (entry.wordCount >= 255) {
    key.high |= uint64_t{255} << 24;
    return;
  }
  key.high |= static_cast<uint64_t>(std::max(entry.wordCount, 0)) << 24;
  // The folded term's first bytes up to its first zero byte, as the
  // in-bucket comparison of a multi-byte folding sees them.
  unsigned char folded[kPrefixBytes] = {};
  const int termLength = entry.term != nullptr ? entry.termLength : 0;
  if (termLength > 0) {
    std::vector<unsigned char>& whole = m_whole;
    // Room for replacements longer than what they replace.
    whole.resize(static_cast<size_t>(termLength) * 4 + 4);
    bool unchanged = true;
    const int n = m_folding->TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(entry.term),
                                                        termLength, whole.data(), unchanged);
    for (int i = 0; i < std::min(n, kPrefixBytes) && whole[static_cast<size_t>(i)] != 0; ++i) {
      folded[i] = whole[static_cast<size_t>(i)];
    }
  }
  key.high |= uint64_t{folded[0]} << 16 | uint64_t{folded[1]} << 8 | folded[2];
  for (int i = 3; i < kPrefixBytes; ++i) {
    key.low = key.low << 8 | folded[i];
  }
}

const SBaseWordEntryIndex& CHashAnsiWordEntryIndexExtractor::Entry(const unsigned char* record,
                                                                   SBaseWordEntryIndex& key) const {
  // What SetWordEntryPointers and SBaseWordEntryIndex::Set give, read
  // straight from the record: this runs on every comparison of entries
  // whose keys leave the order open.
  const unsigned char* buffer = record + 8;
  const uint8_t flags = buffer[5];
  const unsigned char* p = buffer + 6;
  key.entryNumber = static_cast<int32_t>(GetLeU32(record + 4));
  key.entryFlags = flags;
  if ((flags & kEntryHasTerm) != 0) {
    key.term = reinterpret_cast<const char*>(p);
    key.termLength = static_cast<int>(strlen(key.term));
    p += key.termLength + 1 + 4;
  } else {
    key.term = nullptr;
    key.termLength = 0;
  }
  if ((flags & kEntryHasWords) != 0) {
    key.wordCount = static_cast<int>(GetLeU32(p));
    key.words = p + 4;
  } else {
    key.wordCount = 0;
    key.words = nullptr;
  }
  return key;
}
