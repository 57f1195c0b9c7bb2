#pragma once
// Searches over a compiled glossary's words sequence (section 11: every
// distinct term as UTF-16LE with its phonetic key, grouped by initial letter
// and sorted, stored scrambled), its letter index (section 14) and its
// longest-term table (section 15):
//   CWordsSequenceIterator  streams one letter's entries to a callback;
//   CNonBrokenWordsFinder   terms at the start of unspaced text, auto-complete;
//   CWordPrefixSearch       terms that begin at a word before the click and
//                           reach past the clicked word;
//   CWordSubstringSearch    terms that hold a piece of the text around the
//                           click as complete words.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/tvd/words_sequence_tables.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGlossarySearch;
class CNonBrokenWordsIndex;
class CSimilarCharactersMatch;
class BRandomAccessReader64;
class IBSTransContext;

namespace GlossaryLanguageServices {
class ILexicalParser;
}

namespace WordsSequenceCodes {
// File-read caller kinds of the sequence readers, by what the reading is
// for: a walk over the whole section, a glossary's words page, finding
// non-broken words (auto-complete and prefix search), substring search.
inline constexpr int kReadWordsSequenceSection = 41;
inline constexpr int kReadGlossaryPageWords = 42;
inline constexpr int kReadNonBrokenWords = 43;
inline constexpr int kReadSubstringSearch = 44;
// Letters whose entries take more bytes than one chunk are not searched by
// FindBrokenWords.
inline constexpr uint32_t kChunkBytes = 0x100000u;
}  // namespace WordsSequenceCodes

int GetStringLength(const uint16_t* units);
// -1 when no zero unit occurs before end.
int GetStringLength(const uint16_t* first, const uint16_t* end);
int StringNCompare(const uint16_t* a, const uint16_t* b, int n);

class CWordsSequenceIterator {
public:
  explicit CWordsSequenceIterator(CGlossarySearch* search);
  virtual ~CWordsSequenceIterator();
  CWordsSequenceIterator(const CWordsSequenceIterator&) = delete;
  CWordsSequenceIterator& operator=(const CWordsSequenceIterator&) = delete;

  // Reads the letter index. An index whose offsets do not ascend or leave
  // the sequence is dropped. The caller kind is kept for the iterator's
  // later reads of the sequence.
  void ReadWordsSequenceIndex(int readCaller);
  // The letter index parsed once for the installed glossary (the letters
  // then found by a binary search), read as ReadWordsSequenceIndex reads
  // it by the first iterator that asks; false when the search has no
  // installed glossary (the iterator reads its own).
  bool UseSharedWordsIndex(int readCaller);
  // Streams the letter's entries from start to OnWordSequence; true when the
  // letter was finished without the callback stopping.
  bool ForEach(uint16_t letter, uint32_t start, void* context);
  // True to go on.
  virtual bool OnWordSequence(const uint16_t* term, int termLength, const uint16_t* key, int keyLength,
                              void* context);
  void GetWordsSectionExtentsByFirstLetter(uint16_t letter, uint32_t& offset, uint32_t& size) const;
  uint64_t GetWordsSectionSizeByFirstLetterIndex(int index) const;
  static int CountNumberOfWords(const uint16_t* units, uint32_t bytes);

  bool HasWordsSequence() const { return m_sequence != nullptr && m_sequenceSize != 0; }
  const CWordsSequenceIndex* GetIndex() const { return m_index.get(); }
  uint32_t GetCurrentPosition() const { return m_position; }
  uint64_t GetSequenceSize() const { return m_sequenceSize; }
  BRandomAccessReader64* GetSequenceReader() const { return m_sequence; }
  // The chunk buffer: 0x80000 units, unit 0 a guard zero.
  uint16_t* GetBuffer() const { return m_buffer.get(); }

protected:
  // Folds (unless case-sensitive) and converts to UTF-16 units.
  void FoldToUnits(const TVO::BaseString<wchar_t>& text, std::vector<uint16_t>& units) const;
  // Reads up to count bytes at offset into the buffer after held bytes and
  // unscrambles them; the bytes read.
  uint32_t ReadChunk(uint64_t offset, uint32_t held, uint32_t count, int readCaller) const;
  // Reads [offset, offset + size) in growing chunks and hands every
  // complete entry's term to onEntry until it returns false; an entry that
  // does not fit in a full chunk ends the scan. false when a read failed
  // before the range's end (the entries handed over stop there).
  bool ScanEntries(uint64_t offset, uint64_t size, int readCaller,
                   const std::function<bool(const uint16_t*, int)>& onEntry) const;

  CGlossarySearch* m_search;
  BRandomAccessReader64* m_sequence = nullptr;
  BRandomAccessReader64* m_indexReader = nullptr;
  std::unique_ptr<uint16_t[]> m_buffer;
  uint64_t m_sequenceSize = 0;
  bool m_caseSensitive = false;
  const CSimilarCharactersMatch* m_similar = nullptr;
  std::shared_ptr<const CWordsSequenceIndex> m_index;
  // Set by UseSharedWordsIndex: the index above, with the tables beside it.
  std::shared_ptr<const CNonBrokenWordsIndex> m_shared;
  uint32_t m_offsetWidth = 4;
  uint32_t m_position = 0;
  int m_readCaller = WordsSequenceCodes::kReadWordsSequenceSection;
};

struct SNonBrokenWordContent {
  int32_t position = 0;
  TVO::BaseString<wchar_t> word;
};

// Shorter words first.
struct WordsSort {
  bool operator()(const SNonBrokenWordContent& a, const SNonBrokenWordContent& b) const {
    return a.word.size() < b.word.size();
  }
};

class CNonBrokenWordsFinder : public CWordsSequenceIterator {
public:
  // With the installed glossary's shared tables when the search has one:
  // the tables are then read and parsed once per glossary, not per finder,
  // and FindBrokenWords searches each letter's terms in memory.
  CNonBrokenWordsFinder(CGlossarySearch* search, bool readMaxLengths);

  bool ReadMaxTermLengthsTable(CGlossarySearch* search);
  // The words that begin with text, from the entry at position on; position
  // becomes that of the first match (0 when none).
  bool FindAutoCompleteWords(const TVO::BaseString<wchar_t>& text, uint32_t& position,
                             std::vector<SNonBrokenWordContent>& words, IBSTransContext* context);
  // Outside prefix mode: every term of min to max units that begins text
  // (position = its length). In prefix mode: every term of at least min
  // units that shares text's first min units (position = the common
  // prefix's length).
  void FindBrokenWords(const TVO::BaseString<wchar_t>& text, int minLength, int maxLength, bool prefixMode,
                       std::vector<SNonBrokenWordContent>& words) const;
  // The same answer by reading and walking the letter's part of the
  // sequence from its first entry (what FindBrokenWords does without the
  // shared tables).
  void FindBrokenWordsByWalk(const TVO::BaseString<wchar_t>& text, int minLength, int maxLength, bool prefixMode,
                             std::vector<SNonBrokenWordContent>& words) const;
  // The walk's step over one entry: adds the term to words when it is in
  // the answer; false when the walk stops there (the term sorts after the
  // text).
  static bool TakeBrokenWord(const uint16_t* term, int termLength, const uint16_t* search, int searchLength,
                             int minLength, int maxLength, bool prefixMode, std::vector<SNonBrokenWordContent>& words);
  // The most units a term that begins with the character can hold: the
  // longest-term table's entry for its folded form when the table was read,
  // else its letter's share of the sequence; 0 when no term begins with it.
  // Lets a caller segmenting a long line hand FindBrokenWords only the
  // characters that a term can cover.
  int GetLongestTermLength(wchar_t initial) const;
  bool OnWordSequence(const uint16_t* term, int termLength, const uint16_t* key, int keyLength,
                      void* context) override;

protected:
  // The folded text FindBrokenWords searches for; false when the walk or
  // the search would find nothing.
  bool PrepareBrokenWordsSearch(const TVO::BaseString<wchar_t>& text, int minLength, int maxLength,
                                std::vector<uint16_t>& search, uint32_t& offset, uint32_t& size) const;
  int MaxTermLength(uint16_t letter) const;
  void SearchBrokenWords(const TVO::BaseString<wchar_t>& text, int minLength, int maxLength, bool prefixMode, bool walk,
                         std::vector<SNonBrokenWordContent>& words) const;

  std::shared_ptr<const CWordsSequenceMaxLengths> m_maxLengths;
  uint32_t m_firstMatch = 0;
  bool m_firstMatchSet = false;
  std::vector<uint16_t> m_searchUnits;
  int m_searchLength = 0;
  IBSTransContext* m_context = nullptr;
};

class CWordPrefixSearch : public CNonBrokenWordsFinder {
public:
  explicit CWordPrefixSearch(CGlossarySearch* search);
  bool FindWords(const TVO::BaseString<wchar_t>& text, int click, CSearchTermSet& terms) const;
  static void AddSearchTermsFromWordsVector(const std::vector<SNonBrokenWordContent>& words, int from,
                                            CSearchTermSet& terms);

private:
  uint32_t m_minimumPrefix = 0;
  GlossaryLanguageServices::ILexicalParser* m_parser = nullptr;
};

struct SSubstringSpan {
  std::vector<uint16_t> term;
  int32_t start = 0;
  int32_t length = 0;
};

class CWordSubstringSearch : public CWordsSequenceIterator {
public:
  explicit CWordSubstringSearch(CGlossarySearch* search);
  bool FindWords(const TVO::BaseString<wchar_t>& text, int click, CSearchTermSet& terms) const;
  void FindIntersection(const uint16_t* text, int textLength, int click, const uint16_t* term, int termLength,
                        int& start, int& length) const;
  bool ContainsCompleteWords(const uint16_t* text, int textLength, int start, int length) const;
  static bool IsWordDelimiter(uint16_t unit);

private:
  uint32_t m_minimumSubstring = 0;
};
