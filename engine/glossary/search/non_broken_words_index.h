#pragma once
// A glossary's letter index (section 14) and longest-term table (section
// 15) parsed once, with its letters sorted for a binary search, and each
// initial letter's terms of the words sequence (section 11) unscrambled in
// memory the first time a search of unspaced text needs them. Kept by the
// installed glossary and shared by every request thread: a click in a
// Chinese or Japanese line searches every start position before the click,
// and each such search then costs a few binary searches over the letter's
// terms, where reading the tables and walking the letter cost a read and
// a scan per position.
//
// The answers are those of the walk over the sequence (kept as
// CNonBrokenWordsFinder::FindBrokenWordsByWalk): a letter whose terms are
// not in ascending unit order (a damaged or foreign file) is scanned the
// way the walk scans it, in memory.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CWordsSequenceIndex;
class CWordsSequenceMaxLengths;
struct SNonBrokenWordContent;

class CNonBrokenWordsIndex {
public:
  // One letter's terms: term i is units[starts[i], starts[i + 1]).
  struct STerms {
    std::vector<uint16_t> units;
    std::vector<uint32_t> starts{0};
    // Every term sorts at or after the one before it (unit by unit, a
    // prefix first).
    bool ascending = true;

    size_t Count() const { return starts.size() - 1; }
    const uint16_t* Term(size_t i) const { return units.data() + starts[i]; }
    int Length(size_t i) const { return static_cast<int>(starts[i + 1] - starts[i]); }
    void Add(const uint16_t* term, int length);
  };
  // Reads [offset, offset + size) of the sequence and adds its entries'
  // terms; false when a read failed.
  using TermsLoader = std::function<bool(uint32_t offset, uint32_t size, STerms& terms)>;

  // index may be null (no letter then has terms), maxLengths too.
  CNonBrokenWordsIndex(std::shared_ptr<const CWordsSequenceIndex> index,
                       std::shared_ptr<const CWordsSequenceMaxLengths> maxLengths, uint64_t sequenceSize);
  ~CNonBrokenWordsIndex();
  CNonBrokenWordsIndex(const CNonBrokenWordsIndex&) = delete;
  CNonBrokenWordsIndex& operator=(const CNonBrokenWordsIndex&) = delete;

  const std::shared_ptr<const CWordsSequenceIndex>& GetIndex() const { return m_index; }
  const std::shared_ptr<const CWordsSequenceMaxLengths>& GetMaxLengths() const { return m_maxLengths; }
  // As the walk over the letter index finds them: the letter's first
  // entry's extent, clipped to 32 bits; false (0, 0) when it has none.
  bool GetExtents(uint16_t letter, uint32_t& offset, uint32_t& size) const;
  // The longest-term table's first entry for the letter; 0 when it has none
  // or no table was read.
  int GetMaxTermLength(uint16_t letter) const;
  // The letter's terms, loaded through load on first use (once, whichever
  // thread asks first); null when the letter has no extent or its read
  // failed, which is not kept: the next call reads again.
  const STerms* GetTerms(uint16_t letter, const TermsLoader& load) const;

  // The terms of the walk's answer among terms, with the walk's stopping
  // rule. search holds searchLength units.
  static void FindBrokenWords(const STerms& terms, const uint16_t* search, int searchLength, int minLength,
                              int maxLength, bool prefixMode, std::vector<SNonBrokenWordContent>& words);

private:
  struct SLetter {
    uint16_t letter = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct SMaxLength {
    uint16_t letter = 0;
    int length = 0;
  };
  const SLetter* FindLetter(uint16_t letter) const;

  std::shared_ptr<const CWordsSequenceIndex> m_index;
  std::shared_ptr<const CWordsSequenceMaxLengths> m_maxLengths;
  // Sorted by letter, the first of equal letters kept.
  std::vector<SLetter> m_letters;
  std::vector<SMaxLength> m_lengths;
  // One slot per letter, null until loaded; never replaced once set.
  std::unique_ptr<std::atomic<const STerms*>[]> m_terms;
  mutable std::mutex m_loadMutex;
};
