/*
 * Looks up glossary terms by their initial letter and finds those that match a search text. The
 * constructor turns the file's letter entries and maximum lengths into sorted tables without
 * duplicates, and the lookups binary search them. GetTerms loads a letter's terms through the
 * caller's loader on first use and keeps them for the life of the index, so threads can share one
 * list. STerms::Add notes whether the terms arrive in order, and FindBrokenWords uses that to
 * choose between narrowing a range and walking the whole list.
 */
#include "engine/glossary/search/non_broken_words_index.h"

#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/search/words_sequence_search.h"
#include "engine/glossary/tvd/words_sequence_tables.h"

#include <algorithm>

namespace {

// The unit of a term at i, 0 past its end (the zero unit that ends it).
uint16_t UnitAt(const CNonBrokenWordsIndex::STerms& terms, size_t term, int i) {
  return i < terms.Length(term) ? terms.Term(term)[i] : 0;
}

}  // namespace

void CNonBrokenWordsIndex::STerms::Add(const uint16_t* term, int length) {
  // The comparison must come before the insert, which may reallocate units and leave previous
  // dangling. Once ascending is false it stays false. Equal terms keep it true, and so does a term
  // followed by a longer one that begins with it, such as "ab" then "abc"; the reverse clears it.
  if (ascending && Count() > 0) {
    const size_t last = Count() - 1;
    const int lastLength = Length(last);
    const uint16_t* previous = Term(last);
    const int common = std::min(lastLength, length);
    const auto differs = std::mismatch(previous, previous + common, term);
    if (differs.first != previous + common) {
      ascending = *differs.first < *differs.second;
    } else {
      ascending = lastLength <= length;
    }
  }
  units.insert(units.end(), term, term + length);
  starts.push_back(static_cast<uint32_t>(units.size()));
}

CNonBrokenWordsIndex::CNonBrokenWordsIndex(std::shared_ptr<const CWordsSequenceIndex> index,
                                           std::shared_ptr<const CWordsSequenceMaxLengths> maxLengths,
                                           uint64_t sequenceSize)
    : m_index(std::move(index)), m_maxLengths(std::move(maxLengths)) {
  if (m_index != nullptr) {
    const auto& entries = m_index->GetEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
      // An entry runs up to the next one in file order, so sizes must be taken before the sort
      // below. Offsets 0 and 40 with a sequenceSize of 100 give sizes 40 and 60.
      const uint64_t end = i + 1 < entries.size() ? entries[i + 1].offset : sequenceSize;
      const uint64_t extent = end - entries[i].offset;
      m_letters.push_back({entries[i].letter, static_cast<uint32_t>(entries[i].offset),
                           extent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(extent)});
    }
  }
  // A stable sort keeps equal letters in file order, so the first one
  // stays, as the walk finds it.
  const auto byLetter = [](const auto& a, const auto& b) { return a.letter < b.letter; };
  const auto sameLetter = [](const auto& a, const auto& b) { return a.letter == b.letter; };
  std::stable_sort(m_letters.begin(), m_letters.end(), byLetter);
  m_letters.erase(std::unique(m_letters.begin(), m_letters.end(), sameLetter), m_letters.end());
  if (m_maxLengths != nullptr) {
    for (const SInitialLetterMaxTermLengths& entry : m_maxLengths->GetEntries()) {
      m_lengths.push_back({entry.letter, static_cast<int>(entry.length)});
    }
  }
  std::stable_sort(m_lengths.begin(), m_lengths.end(), byLetter);
  m_lengths.erase(std::unique(m_lengths.begin(), m_lengths.end(), sameLetter), m_lengths.end());
  // Slot i belongs to m_letters[i], so the array is sized only after duplicates are gone, and
  // m_letters must not change afterwards.
  m_terms = std::make_unique<std::atomic<const STerms*>[]>(m_letters.size());
  for (size_t i = 0; i < m_letters.size(); ++i) {
    m_terms[i].store(nullptr, std::memory_order_relaxed);
  }
}

CNonBrokenWordsIndex::~CNonBrokenWordsIndex() {
  for (size_t i = 0; i < m_letters.size(); ++i) {
    // Lists handed out by GetTerms die here. Slots never loaded hold null, which delete accepts.
    delete m_terms[i].load(std::memory_order_relaxed);
  }
}

const CNonBrokenWordsIndex::SLetter* CNonBrokenWordsIndex::FindLetter(uint16_t letter) const {
  const auto at = std::lower_bound(m_letters.begin(), m_letters.end(), letter,
                                   [](const SLetter& entry, uint16_t wanted) { return entry.letter < wanted; });
  return at != m_letters.end() && at->letter == letter ? &*at : nullptr;
}

// A letter with an empty extent still returns true with size 0; false means the letter has no
// entry.
bool CNonBrokenWordsIndex::GetExtents(uint16_t letter, uint32_t& offset, uint32_t& size) const {
  const SLetter* found = FindLetter(letter);
  offset = found != nullptr ? found->offset : 0;
  size = found != nullptr ? found->size : 0;
  return found != nullptr;
}

int CNonBrokenWordsIndex::GetMaxTermLength(uint16_t letter) const {
  const auto at = std::lower_bound(m_lengths.begin(), m_lengths.end(), letter,
                                   [](const SMaxLength& entry, uint16_t wanted) { return entry.letter < wanted; });
  return at != m_lengths.end() && at->letter == letter ? at->length : 0;
}

const CNonBrokenWordsIndex::STerms* CNonBrokenWordsIndex::GetTerms(uint16_t letter, const TermsLoader& load) const {
  const SLetter* found = FindLetter(letter);
  if (found == nullptr || found->size == 0) {
    return nullptr;
  }
  std::atomic<const STerms*>& slot = m_terms[static_cast<size_t>(found - m_letters.data())];
  if (const STerms* terms = slot.load(std::memory_order_acquire)) {
    return terms;
  }
  // One mutex serves all letters, so first loads take turns. The loader runs under it and must not
  // ask this index for a letter that is not loaded yet, or it would deadlock.
  const std::lock_guard<std::mutex> hold(m_loadMutex);
  // Another thread may have filled the slot while this one waited for the mutex.
  if (const STerms* terms = slot.load(std::memory_order_acquire)) {
    return terms;
  }
  auto terms = std::make_unique<STerms>();
  // A failed load leaves the slot null, so the next call tries again.
  if (!load(found->offset, found->size, *terms)) {
    return nullptr;
  }
  // The release store pairs with the acquire loads above, so a reader that sees the pointer also
  // sees the finished list.
  slot.store(terms.get(), std::memory_order_release);
  return terms.release();
}

void CNonBrokenWordsIndex::FindBrokenWords(const STerms& terms, const uint16_t* search, int searchLength,
                                           int minLength, int maxLength, bool prefixMode,
                                           std::vector<SNonBrokenWordContent>& words) {
  if (!terms.ascending) {
    for (size_t i = 0; i < terms.Count(); ++i) {
      if (!CNonBrokenWordsFinder::TakeBrokenWord(terms.Term(i), terms.Length(i), search, searchLength, minLength,
                                                 maxLength, prefixMode, words)) {
        return;
      }
    }
    return;
  }
  // In ascending order the walk's answer is every term that stops before
  // the first term sorting after the text: outside prefix mode the text's
  // beginnings of min to max units, in prefix mode the terms that share
  // its first min units. [first, last) narrows to the terms that begin
  // with the text's first n units; those of exactly n units lead it.
  const int deepest = prefixMode ? minLength : std::min(maxLength, searchLength);
  // Only prefix mode can get here: a text shorter than minLength has no first min units to share.
  if (deepest > searchLength) {
    return;
  }
  size_t first = 0;
  size_t last = terms.Count();
  for (int n = 1; n <= deepest && first < last; ++n) {
    // Terms that ended at the previous depth have no unit here. UnitAt reads 0 for them, so a zero
    // unit in the text would otherwise match them.
    while (first < last && terms.Length(first) == n - 1) {
      ++first;
    }
    const uint16_t unit = search[n - 1];
    size_t low = first;
    size_t high = last;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (UnitAt(terms, middle, n - 1) < unit) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    first = low;
    // The second search looks for the end of the equal run, so high goes back to last. With no
    // equal term it stops at first, which empties the range and ends the loop.
    high = last;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (UnitAt(terms, middle, n - 1) <= unit) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    last = low;
    if (!prefixMode && n >= minLength) {
      // For the terms "a", "ab", "abc", "b", the text "abc" and lengths 2 to 3, depth 1 keeps the
      // first three, depth 2 adds "ab" and depth 3 adds "abc". Duplicates are adjacent, so each is
      // added.
      for (size_t i = first; i < last && terms.Length(i) == n; ++i) {
        words.push_back({n, WideFromUtf16Units(terms.Term(i), n)});
      }
    }
  }
  if (prefixMode) {
    for (size_t i = first; i < last; ++i) {
      CNonBrokenWordsFinder::TakeBrokenWord(terms.Term(i), terms.Length(i), search, searchLength, minLength,
                                            maxLength, prefixMode, words);
    }
  }
}
