#include "engine/glossary/compiler/word_entry_sort.h"

#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/utils/byte_order.h"

#include <algorithm>
#include <cstring>

CHashAnsiWordEntryIndexExtractor::CHashAnsiWordEntryIndexExtractor(int buckets,
                                                                   const CSimilarCharactersMatch* folding)
    : m_buckets(buckets > 0 ? static_cast<uint32_t>(buckets) : 1u),
      m_folding(folding),
      m_prefixes(folding->GetFoldedByte(0) == 0),
      m_predicate(folding) {}

SHashAnsiSortIndex CHashAnsiWordEntryIndexExtractor::ExtractSortIndex(const void* record, unsigned length) const {
  // The shortest stored entry: header, input index and both flag bytes.
  if (length < 8 + 6) {
    throw new BWString(L"Bug: a stored word entry shorter than its header");
  }
  SHashAnsiSortIndex key;
  key.record = static_cast<const unsigned char*>(record);
  key.bucket = GetLeU32(key.record) % m_buckets;
  if (m_prefixes) {
    const SBaseWordEntryIndex& entry = Entry(key.record, m_left);
    // The folded term's first bytes, up to its first zero byte, as both
    // in-bucket comparisons see them (the byte table for plain foldings,
    // the whole folding otherwise: the same bytes for a plain one).
    unsigned char folded[3] = {0, 0, 0};
    const int length = entry.term != nullptr ? entry.termLength : 0;
    if (length > 0) {
      unsigned char head[16];
      bool plain = true;
      const int take = std::min(length, 3);
      if ((entry.entryFlags & kEntryPlainFolding) != 0) {
        for (int i = 0; i < take; ++i) {
          head[i] = m_folding->GetFoldedByte(static_cast<unsigned char>(entry.term[i]));
        }
      } else {
        // A multi-byte replacement may draw on bytes beyond the third.
        std::vector<unsigned char>& whole = m_whole;
        whole.resize(static_cast<size_t>(length) + 1);
        const int n = m_folding->TranslateSimilarCharacters(
            reinterpret_cast<const unsigned char*>(entry.term), length, whole.data(), plain);
        for (int i = 0; i < std::min(n, 3); ++i) {
          head[i] = whole[static_cast<size_t>(i)];
        }
        for (int i = std::min(n, 3); i < 3; ++i) {
          head[i] = 0;
        }
      }
      for (int i = 0; i < 3 && (i < take || (entry.entryFlags & kEntryPlainFolding) == 0); ++i) {
        if (head[i] == 0) {
          break;
        }
        folded[i] = head[i];
      }
    }
    const uint32_t words = static_cast<uint32_t>(std::clamp(entry.wordCount, 0, 255));
    key.prefix = words << 24 | uint32_t{folded[0]} << 16 | uint32_t{folded[1]} << 8 | folded[2];
  }
  return key;
}

const SBaseWordEntryIndex& CHashAnsiWordEntryIndexExtractor::Entry(const unsigned char* record,
                                                                   SBaseWordEntryIndex& key) const {
  // What SetWordEntryPointers and SBaseWordEntryIndex::Set give, read
  // straight from the record: this runs on every comparison of entries
  // whose buckets and prefixes are equal.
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
