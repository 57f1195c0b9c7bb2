#pragma once
// Multi-word expressions around a clicked word: the line is cut into tokens
// by the glossary's lexical parser, each token reduced to its base forms and
// their word records; the expressions that contain those records are
// narrowed across the neighbouring tokens, runs of tokens stored as whole
// terms are added, and each candidate is checked word by word against the
// tokens. Works on word record offsets only.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_terms.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CGlossarySearch;
class CTVDWordRecordSet;
class BRandomAccessReader64;

namespace ExpressionSearchCodes {
// "Too many expression offsets: %d."
inline constexpr int kTooManyExpressionOffsets = static_cast<int>(0xC0BB0086u);
}  // namespace ExpressionSearchCodes

using OffsetsVector = std::vector<uint64_t>;

// 2: ascending without duplicates (also fewer than 2 elements); 1: ascending
// with duplicates; 0: unsorted.
int GetOffsetsVectorSortState(const OffsetsVector& offsets);
void RemoveDuplicatesInSortedVector(OffsetsVector& offsets);
void SortOffsetsMakeUnique(OffsetsVector& offsets);
// a becomes a ∩ b (both sorted-unique).
void SortedUniqueIntersectWith(OffsetsVector& a, const OffsetsVector& b);
// out becomes a ∪ b (both sorted-unique).
void MergeSortedOffsetVectors(const OffsetsVector& a, const OffsetsVector& b, OffsetsVector& out);
// center, then center + d and center - d for d = 1, 2, ... inside [0, count).
void BuildSurroundingComparisonIndices(int center, int count, std::vector<int>& indices);

struct SContextExpressionWord {
  // 1 while the record was reached only as a definition's source word.
  int32_t throughDefinitionOnly = 1;
  int32_t from = -1;
  int32_t to = -1;
  CSearchOrigins origins;

  void MergeContextPositions(int32_t newFrom, int32_t newTo);
};

class CContextTokenWords {
public:
  CContextTokenWords(CGlossarySearch* search, const TVO::BaseString<wchar_t>& token, int32_t from, int32_t to)
      : m_search(search), m_token(token), m_from(from), m_to(to) {}
  virtual ~CContextTokenWords() = default;

  CSearchTermSet& GetTokenWordsToFindRef() { return m_wordsToFind; }
  int32_t GetFromPos() const { return m_from; }
  int32_t GetToPos() const { return m_to; }
  const TVO::BaseString<wchar_t>& GetToken() const { return m_token; }
  // Filled on first use.
  const std::map<uint32_t, SContextExpressionWord>& GetContextExpressionWordsMap();
  void FindWords();
  // The expression offsets (sorted, each once) of a word record FindWords
  // read, or null for a record it only reached through a definition.
  const std::vector<uint64_t>* FindReadExpressionOffsets(uint32_t offset) const {
    const auto it = m_readOffsets.find(offset);
    return it == m_readOffsets.end() ? nullptr : &it->second;
  }

private:
  std::map<uint32_t, SContextExpressionWord> m_words;
  std::map<uint32_t, std::vector<uint64_t>> m_readOffsets;
  CSearchTermSet m_wordsToFind;
  bool m_found = false;
  CGlossarySearch* m_search;
  TVO::BaseString<wchar_t> m_token;
  int32_t m_from;
  int32_t m_to;
};

class CContextWords {
public:
  explicit CContextWords(const TVO::BaseString<wchar_t>& text) : m_text(text) {}
  virtual ~CContextWords() = default;

  const TVO::BaseString<wchar_t>& GetContext() const { return m_text; }
  std::vector<std::unique_ptr<CContextTokenWords>>& Tokens() { return m_tokens; }
  size_t size() const { return m_tokens.size(); }
  CContextTokenWords& operator[](size_t i) { return *m_tokens[i]; }

private:
  TVO::BaseString<wchar_t> m_text;
  std::vector<std::unique_ptr<CContextTokenWords>> m_tokens;
};

class CGlossaryExpressionsSearch {
public:
  explicit CGlossaryExpressionsSearch(CGlossarySearch* search);
  virtual ~CGlossaryExpressionsSearch() = default;

  // Adds the matching expression records to out, with their spans.
  void GetExpressions(const TVO::BaseString<wchar_t>& text, int32_t click, CTVDWordRecordSet& out);
  void GetContextWords(const TVO::BaseString<wchar_t>& text, int32_t click, CContextWords& words,
                       int32_t& clickedToken);
  void GetExpressionRecordOffsetsForContext(CContextWords& words, int32_t clickedToken, OffsetsVector& out);
  void GetExpressionRecordOffsetsForFullContext(CContextWords& words, OffsetsVector& out);
  void GetExpressionRecordOffsetsForClickContext(CContextWords& words, int32_t clickedToken, OffsetsVector& out);
  // The index of the last token merged (see the source for the limits).
  int32_t MergeRightSideExpressionRecordOffsetsForClickContext(CContextWords& words, int32_t clickedToken,
                                                               OffsetsVector& offsets);
  int32_t MergeLeftSideExpressionRecordOffsetsForClickContext(CContextWords& words, int32_t clickedToken,
                                                              OffsetsVector& offsets);
  // mode 0: union, 1: intersection, else unchanged.
  void AddExpressionOffsetsForContextToken(CContextTokenWords& token, OffsetsVector& offsets, int mode);
  void LookupExpressionsDirectly(CContextWords& words, int32_t first, int32_t last, OffsetsVector& offsets);
  void GetWordRecords(const OffsetsVector& offsets, CTVDWordRecordSet& out);
  void CompareContentWithContext(const CTVDWordRecordSet& candidates, CContextWords& words, int32_t clickedToken,
                                 CTVDWordRecordSet& out);
  void GetExpressionWordRecordsForWord(uint64_t wordOffset, const OffsetsVector& candidates, CTVDWordRecordSet& out);

private:
  BRandomAccessReader64* m_wordsReader;
  CGlossarySearch* m_search;
  uint32_t m_wordOffsetSize;
  // Spans of the runs that LookupExpressionsDirectly found stored as one
  // term, by record offset.
  std::map<uint64_t, std::pair<int32_t, int32_t>> m_directSpans;
};
