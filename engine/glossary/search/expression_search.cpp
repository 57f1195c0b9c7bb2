/*
 * Finds the multi-word expressions of a glossary that fit a text, either around a clicked word or
 * across the whole text. GetExpressions splits the text into tokens with their base forms, narrows
 * the candidate records by combining the tokens' expression offset lists, reads those records, and
 * compares each one word by word with the tokens. Offset lists must be sorted and unique before
 * they are merged or intersected. Tokens look up their words on first use and keep the result, and
 * m_directSpans carries the text spans found by direct lookup to the final comparison.
 */
#include "engine/glossary/search/expression_search.h"

#include "engine/foundation/log/log_system.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"

#include <algorithm>
#include <cstring>
#include <utility>

using WString = TVO::BaseString<wchar_t>;

namespace {

constexpr const char kWordsToGlossariesURI[] = "TVO!W2U!";
// A side stops merging neighbours once fewer candidates than this remain.
constexpr size_t kSideMergeLimit = 50;
// More candidates than this are dropped.
constexpr size_t kMaxExpressionOffsets = 100;

// For this index FindWords does not follow definitions to their source words, and GetExpressions
// returns nothing when there is no click.
bool IsWordsToGlossariesIndex(const CGlossarySearch* search) {
  return search->GlossaryURI == kWordsToGlossariesURI;
}

}  // namespace

// ---- Offset vectors --------------------------------------------------------

int GetOffsetsVectorSortState(const OffsetsVector& offsets) {
  // 2 means strictly ascending, 1 ascending with duplicates, 0 out of order: {3, 5} gives 2, {3,
  // 3, 5} gives 1 and {3, 5, 4} gives 0. An empty list gives 2.
  int state = 2;
  for (size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] < offsets[i - 1]) {
      return 0;
    }
    if (offsets[i] == offsets[i - 1]) {
      state = 1;
    }
  }
  return state;
}

// std::unique drops only adjacent equals, so the list must already be sorted.
void RemoveDuplicatesInSortedVector(OffsetsVector& offsets) {
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
}

// Checks the order first, so a list already in shape costs one pass and no sort.
void SortOffsetsMakeUnique(OffsetsVector& offsets) {
  switch (GetOffsetsVectorSortState(offsets)) {
    case 2:
      return;
    case 0:
      std::sort(offsets.begin(), offsets.end());
      [[fallthrough]];
    default:
      RemoveDuplicatesInSortedVector(offsets);
  }
}

// Walks both lists once and compacts a in place; out never passes i, so no unread element is
// overwritten. {2, 5, 9} with {5, 9, 12} leaves {5, 9}. Both lists must be sorted.
void SortedUniqueIntersectWith(OffsetsVector& a, const OffsetsVector& b) {
  size_t out = 0;
  size_t j = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    while (j < b.size() && b[j] < a[i]) {
      ++j;
    }
    if (j < b.size() && b[j] == a[i]) {
      a[out++] = a[i];
    }
  }
  a.resize(out);
}

// out is cleared first, so it must be neither a nor b; callers merge into a spare vector and swap.
void MergeSortedOffsetVectors(const OffsetsVector& a, const OffsetsVector& b, OffsetsVector& out) {
  out.clear();
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

// Lists the indices outwards from center, the right neighbour before the left: center 1 of 4 gives
// 1, 2, 0, 3.
void BuildSurroundingComparisonIndices(int center, int count, std::vector<int>& indices) {
  indices.clear();
  if (count <= 0) {
    return;
  }
  if (center >= 0 && center < count) {
    indices.push_back(center);
  }
  for (int d = 1; static_cast<int>(indices.size()) < count && (center + d < count || center - d >= 0); ++d) {
    if (center + d < count && center + d >= 0) {
      indices.push_back(center + d);
    }
    if (center - d >= 0 && center - d < count) {
      indices.push_back(center - d);
    }
  }
}

// Widens the span to cover both; a negative bound counts as not set. 4 to 8 merged with 2 to 6
// becomes 2 to 8.
void SContextExpressionWord::MergeContextPositions(int32_t newFrom, int32_t newTo) {
  if (from < 0 || from > newFrom) {
    from = newFrom;
  }
  if (to < 0 || to < newTo) {
    to = newTo;
  }
}

// ---- Tokens ----------------------------------------------------------------

const std::map<uint32_t, SContextExpressionWord>& CContextTokenWords::GetContextExpressionWordsMap() {
  if (!m_found) {
    FindWords();
  }
  return m_words;
}

void CContextTokenWords::FindWords() {
  // Set before the lookups, so a failed one is not repeated on the next call; the words found up
  // to then stay in the map.
  m_found = true;
  const bool readDefinitions = !IsWordsToGlossariesIndex(m_search);
  for (const CSearchTerm& term : m_wordsToFind) {
    CTVDWordRecordSet records;
    if (m_search->GetWordRecords(term, records) < 0) {
      return;
    }
    // Each record is taken out of the set in turn, so that its expression
    // offsets (thousands for a frequent word) move instead of being copied.
    for (auto next = records.begin(); next != records.end();) {
      // The iterator moves on before its node is extracted, because the node then no longer
      // belongs to the set and cannot lead to the next one.
      auto node = records.extract(next++);
      CTVDWordRecord& record = node.value();
      SContextExpressionWord& entry = m_words[static_cast<uint32_t>(record.GetOffset())];
      // Kept so that the expression search need not read the record again.
      if (record.GetOffset() <= UINT32_MAX && m_readOffsets.count(static_cast<uint32_t>(record.GetOffset())) == 0) {
        std::vector<uint64_t> list = record.TakeExpressionOffsets();
        SortOffsetsMakeUnique(list);
        m_readOffsets.emplace(static_cast<uint32_t>(record.GetOffset()), std::move(list));
      }
      // A word found directly is marked so even if an earlier record had reached it through a
      // definition. The test of this flag below keeps the reverse order from changing a direct
      // entry.
      entry.throughDefinitionOnly = 0;
      entry.MergeContextPositions(record.GetFromPos(), record.GetToPos());
      entry.origins.UniteWith(term.m_origins);
      if (!readDefinitions) {
        continue;
      }
      // Only the definitions' source words are wanted: the definitions
      // themselves are not read.
      thread_local std::vector<uint64_t> sources;
      // The vector keeps its contents between passes and calls, so the previous record's sources
      // have to go first.
      sources.clear();
      m_search->GetDefinitionSourceOffsets(record, sources);
      for (const uint64_t sourceOffset : sources) {
        SContextExpressionWord& source = m_words[static_cast<uint32_t>(sourceOffset)];
        if (source.throughDefinitionOnly != 0) {
          source.origins.UniteWith(term.m_origins);
          source.MergeContextPositions(record.GetFromPos(), record.GetToPos());
        }
      }
    }
  }
}

// ---- The search ------------------------------------------------------------

CGlossaryExpressionsSearch::CGlossaryExpressionsSearch(CGlossarySearch* search)
    : m_wordsReader(search->GetWordsTableReader()), m_search(search),
      m_wordOffsetSize(search->GetLookupOffsetSizes().WordRecordOffsetSize) {}

// Adds to out the records that fit; a negative click asks for expressions covering the whole text.
void CGlossaryExpressionsSearch::GetExpressions(const WString& text, int32_t click, CTVDWordRecordSet& out) {
  CGlossarySearch::ILexicalParser* parser = m_search->GetLexicalParser();
  if (parser == nullptr || m_search->GetMorphologicalAnalyzer() == nullptr || !parser->SupportsExpressions()) {
    return;
  }
  if (click < 0 && IsWordsToGlossariesIndex(m_search)) {
    return;
  }
  CContextWords words(text);
  int32_t clicked = -1;
  GetContextWords(text, click, words, clicked);
  // A single token cannot form an expression of several words.
  if (words.size() <= 1) {
    return;
  }
  OffsetsVector offsets;
  GetExpressionRecordOffsetsForContext(words, clicked, offsets);
  CTVDWordRecordSet candidates;
  GetWordRecords(offsets, candidates);
  CompareContentWithContext(candidates, words, clicked, out);
}

// Fills words with one token per word and sets clickedToken to the index of the one under the
// click. It stays -1 when the click falls on no token, and the search then treats the text as a
// whole.
void CGlossaryExpressionsSearch::GetContextWords(const WString& text, int32_t click, CContextWords& words,
                                                 int32_t& clickedToken) {
  words.Tokens().clear();
  clickedToken = -1;
  CGlossarySearch::ILexicalParser* parser = m_search->GetLexicalParser();
  CGlossarySearch::IMorphology* morphology = m_search->GetMorphologicalAnalyzer();
  const int length = static_cast<int>(text.size());
  int position = 0;
  while (position >= 0 && position < length) {
    WString word;
    int inWord = 0;
    int right = -1;
    int from = -1;
    int to = -1;
    if (parser->GetClickedWord(text, position, word, inWord, nullptr, &right, &from, &to, false, false) < 0) {
      break;
    }
    if (!word.empty()) {
      auto token = std::make_unique<CContextTokenWords>(m_search, word, from, to);
      // If this fails the scan ends without the current token; the earlier ones stay.
      if (morphology->ChangeToBaseForm(word, inWord, from, to, m_search, token->GetTokenWordsToFindRef()) < 0) {
        break;
      }
      // Both ends are inclusive, and the index is taken before the token is appended: a word from
      // 4 to 8 takes clicks 4 to 8.
      if (from <= click && click <= to) {
        clickedToken = static_cast<int32_t>(words.size());
      }
      words.Tokens().push_back(std::move(token));
    }
    // A parser that does not move on would hold the scan for ever.
    if (right <= position) {
      break;
    }
    position = right;
  }
}

// Mode 0 adds the token's expressions to offsets, mode 1 keeps only the offsets that are among
// them.
void CGlossaryExpressionsSearch::AddExpressionOffsetsForContextToken(CContextTokenWords& token, OffsetsVector& offsets,
                                                                     int mode) {
  // The token's expressions are the union of the sorted, unique lists of
  // its words.
  std::vector<const OffsetsVector*> lists;
  std::vector<OffsetsVector> readHere;
  const auto& words = token.GetContextExpressionWordsMap();
  // lists holds pointers into readHere, so it must not reallocate while it grows. At most one list
  // is added per word, so this reservation is enough.
  readHere.reserve(words.size());
  size_t total = 0;
  for (const auto& [key, entry] : words) {
    (void)entry;
    // FindWords has already stored the lists of words it read directly; words reached through a
    // definition may still need their record read here.
    if (const OffsetsVector* read = token.FindReadExpressionOffsets(key)) {
      lists.push_back(read);
      total += read->size();
      continue;
    }
    CTVDWordRecord record(m_search, key);
    if (record.ReadWordRecord(key) != 0) {
      continue;
    }
    readHere.push_back(record.GetRecord().expressionOffsets);
    SortOffsetsMakeUnique(readHere.back());
    lists.push_back(&readHere.back());
    total += readHere.back().size();
  }
  if (mode == 1) {
    SortOffsetsMakeUnique(offsets);
    // A few candidates against long lists (a frequent word beside the
    // clicked one): look each candidate up instead of making the union.
    if (offsets.size() * lists.size() * 16 < total) {
      size_t kept = 0;
      for (const uint64_t offset : offsets) {
        for (const OffsetsVector* list : lists) {
          if (std::binary_search(list->begin(), list->end(), offset)) {
            offsets[kept++] = offset;
            break;
          }
        }
      }
      offsets.resize(kept);
      return;
    }
  }
  OffsetsVector gathered;
  OffsetsVector merged;
  for (const OffsetsVector* list : lists) {
    MergeSortedOffsetVectors(gathered, *list, merged);
    gathered.swap(merged);
  }
  if (mode == 0) {
    SortOffsetsMakeUnique(offsets);
    MergeSortedOffsetVectors(offsets, gathered, merged);
    offsets.swap(merged);
  } else if (mode == 1) {
    SortedUniqueIntersectWith(offsets, gathered);
  }
}

void CGlossaryExpressionsSearch::GetExpressionRecordOffsetsForContext(CContextWords& words, int32_t clickedToken,
                                                                      OffsetsVector& out) {
  if (clickedToken < 0) {
    GetExpressionRecordOffsetsForFullContext(words, out);
  } else {
    GetExpressionRecordOffsetsForClickContext(words, clickedToken, out);
  }
  // The whole list is cleared rather than cut short: 100 candidates go on to the comparison, 101
  // leave none.
  if (out.size() > kMaxExpressionOffsets) {
    ReportLog(ExpressionSearchCodes::kTooManyExpressionOffsets, static_cast<int>(out.size()));
    out.clear();
  }
}

// Keeps the expressions shared by every token, and stops early once none is left. This agrees with
// CompareContentWithContext, which without a click wants as many expression words as tokens.
void CGlossaryExpressionsSearch::GetExpressionRecordOffsetsForFullContext(CContextWords& words, OffsetsVector& out) {
  out.clear();
  if (words.size() == 0) {
    return;
  }
  AddExpressionOffsetsForContextToken(words[0], out, 0);
  for (size_t t = 1; t < words.size() && !out.empty(); ++t) {
    AddExpressionOffsetsForContextToken(words[t], out, 1);
  }
}

// Intersects offsets with one right neighbour after another until fewer than 50 remain, and
// returns the index of the token where that happened. With the click on token 1, if 60 remain
// after token 2 and 20 after token 3, it returns 3 with those 20. When there is no neighbour, or
// the count never falls that low, offsets is emptied and the index past the last token used is
// returned.
int32_t CGlossaryExpressionsSearch::MergeRightSideExpressionRecordOffsetsForClickContext(CContextWords& words,
                                                                                         int32_t k,
                                                                                         OffsetsVector& offsets) {
  const int32_t n = static_cast<int32_t>(words.size());
  if (k >= n - 1) {
    offsets.clear();
    return k + 1;
  }
  for (int32_t t = k + 1; t < n; ++t) {
    AddExpressionOffsetsForContextToken(words[static_cast<size_t>(t)], offsets, 1);
    if (offsets.size() < kSideMergeLimit) {
      return t;
    }
  }
  offsets.clear();
  return n;
}

// Mirror of the right side: walks down towards token 0 and returns -1 when it runs out of tokens.
int32_t CGlossaryExpressionsSearch::MergeLeftSideExpressionRecordOffsetsForClickContext(CContextWords& words,
                                                                                        int32_t k,
                                                                                        OffsetsVector& offsets) {
  if (k <= 0) {
    offsets.clear();
    return -1;
  }
  for (int32_t t = k - 1; t >= 0; --t) {
    AddExpressionOffsetsForContextToken(words[static_cast<size_t>(t)], offsets, 1);
    if (offsets.size() < kSideMergeLimit) {
      return t;
    }
  }
  offsets.clear();
  return -1;
}

void CGlossaryExpressionsSearch::GetExpressionRecordOffsetsForClickContext(CContextWords& words, int32_t k,
                                                                           OffsetsVector& out) {
  out.clear();
  OffsetsVector base;
  AddExpressionOffsetsForContextToken(words[static_cast<size_t>(k)], base, 0);
  if (base.empty()) {
    return;
  }
  OffsetsVector right = base;
  const int32_t r = MergeRightSideExpressionRecordOffsetsForClickContext(words, k, right);
  // Each side starts from the clicked word's full list, so an expression needs to match on one
  // side only to become a candidate.
  OffsetsVector left = base;
  const int32_t l = MergeLeftSideExpressionRecordOffsetsForClickContext(words, k, left);
  MergeSortedOffsetVectors(left, right, out);
  // The tokens strictly between the two stopping points are looked up as runs of text. With l = 0
  // and r = 4, these are tokens 1 to 3.
  LookupExpressionsDirectly(words, l + 1, r - 1, out);
}

// Looks up each run of two or more tokens from a to b as one term, shorter runs first: for 1 to 3
// these are 1-2, 2-3 and 1-3.
void CGlossaryExpressionsSearch::LookupExpressionsDirectly(CContextWords& words, int32_t a, int32_t b,
                                                           OffsetsVector& offsets) {
  if (a >= b || a < 0 || b >= static_cast<int32_t>(words.size())) {
    return;
  }
  const WString& text = words.GetContext();
  for (int32_t length = 2; length <= b - a + 1; ++length) {
    for (int32_t s = a; s + length - 1 <= b; ++s) {
      const int32_t from = words[static_cast<size_t>(s)].GetFromPos();
      const int32_t to = words[static_cast<size_t>(s + length - 1)].GetToPos();
      if (from < 0 || to < from || static_cast<size_t>(to) >= text.size()) {
        continue;
      }
      // to is inclusive, hence the added 1: a run from 4 to 13 is 10 characters long.
      CSearchTerm term(kOriginAnyLanguage, text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)),
                       from, to, 0);
      CTVDWordRecordSet records;
      if (m_search->GetWordRecords(term, records) < 0 || records.empty()) {
        continue;
      }
      OffsetsVector found;
      for (const CTVDWordRecord& record : records) {
        found.push_back(record.GetOffset());
        // A record found by several runs keeps the span of the last one, which is at least as long
        // as the earlier ones.
        m_directSpans[record.GetOffset()] = {from, to};
      }
      SortOffsetsMakeUnique(found);
      SortOffsetsMakeUnique(offsets);
      OffsetsVector merged;
      MergeSortedOffsetVectors(offsets, found, merged);
      offsets.swap(merged);
    }
  }
}

// Records that cannot be read are skipped, so out may gain fewer entries than there are offsets.
void CGlossaryExpressionsSearch::GetWordRecords(const OffsetsVector& offsets, CTVDWordRecordSet& out) {
  for (uint64_t offset : offsets) {
    CTVDWordRecord record(m_search, offset);
    if (record.ReadWordRecord(offset) == 0) {
      out.insert(std::move(record));
    }
  }
}

void CGlossaryExpressionsSearch::CompareContentWithContext(const CTVDWordRecordSet& candidates, CContextWords& words,
                                                           int32_t k, CTVDWordRecordSet& out) {
  const int n = static_cast<int>(words.size());
  // A width outside 1 to 8 would make the shift below undefined, so 4 is used instead.
  const uint32_t width = m_wordOffsetSize >= 1 && m_wordOffsetSize <= 8 ? m_wordOffsetSize : 4;
  // The top bit of a stored word offset is a flag and the rest is the offset. At width 4,
  // 0x80000120 means offset 0x120 with the flag set.
  const uint64_t flagBit = uint64_t{1} << (width * 8 - 1);
  // Without a reader the size is 0, so each candidate that lists words fails the range check
  // below.
  const uint64_t tableSize = m_wordsReader != nullptr ? m_wordsReader->GetSize() : 0;
  std::vector<int> order;
  for (const CTVDWordRecord& candidate : candidates) {
    const std::vector<uint64_t>& expressionWords = candidate.GetRecord().expressionWords;
    const int m = static_cast<int>(expressionWords.size());
    if (m == 0) {
      // A run of tokens stored as one term: it fits where it was found.
      const auto span = m_directSpans.find(candidate.GetOffset());
      if (span != m_directSpans.end()) {
        CTVDWordRecord copy = candidate;
        copy.SetFromPos(span->second.first);
        copy.SetToPos(span->second.second);
        copy.SetPOSMask(0);
        copy.SetSearchOrigins(CSearchOrigins());
        out.insert(std::move(copy));
      }
      continue;
    }
    if (m > n) {
      continue;
    }
    // A word that points outside the words table marks a damaged record.
    bool damaged = false;
    for (uint64_t value : expressionWords) {
      if ((value & ~flagBit) >= tableSize) {
        damaged = true;
        break;
      }
    }
    if (damaged) {
      continue;
    }
    int firstAlignment = 0;
    int lastAlignment = 0;
    if (k < 0) {
      // Without a click the expression has to cover all tokens, so alignment 0 is the single one
      // tried.
      if (m != n) {
        continue;
      }
    } else {
      // Alignments that keep the clicked token inside the expression and the expression inside the
      // text. With k = 3, m = 2 and n = 5 they are 2 and 3, that is tokens 2-3 and 3-4.
      firstAlignment = std::max(0, k - m + 1);
      lastAlignment = std::min(k, n - m);
    }
    for (int i = firstAlignment; i <= lastAlignment; ++i) {
      // The comparison begins at the clicked word and moves outwards; a mismatch ends it.
      BuildSurroundingComparisonIndices(k < 0 ? 0 : k - i, m, order);
      bool matches = true;
      int32_t from = -1;
      int32_t to = -1;
      for (int j : order) {
        const uint64_t value = expressionWords[static_cast<size_t>(j)];
        const bool loose = (value & flagBit) != 0;
        const uint32_t key = static_cast<uint32_t>(value & ~flagBit);
        const auto& map = words[static_cast<size_t>(i + j)].GetContextExpressionWordsMap();
        const auto it = map.find(key);
        // A word reached only through a definition is accepted only where the expression word has
        // its flag bit set.
        if (it == map.end() || (it->second.throughDefinitionOnly != 0 && !loose)) {
          matches = false;
          break;
        }
        // The words are not visited from left to right, so the ends of the span are recognised by
        // index; a one-word expression takes both from the same token.
        if (j == 0) {
          from = it->second.from;
        }
        if (j == m - 1) {
          to = it->second.to;
        }
      }
      if (matches) {
        CTVDWordRecord copy = candidate;
        copy.SetFromPos(from);
        copy.SetToPos(to);
        copy.SetPOSMask(0);
        copy.SetSearchOrigins(CSearchOrigins());
        out.insert(std::move(copy));
        // The leftmost alignment that fits is the one used, so a candidate is added once with a
        // single span.
        break;
      }
    }
  }
}

// Adds the candidates that the given word's own record lists as its expressions; an unreadable
// word record adds nothing.
void CGlossaryExpressionsSearch::GetExpressionWordRecordsForWord(uint64_t wordOffset, const OffsetsVector& candidates,
                                                                 CTVDWordRecordSet& out) {
  CTVDWordRecord record(m_search, wordOffset);
  if (record.ReadWordRecord(wordOffset) != 0) {
    return;
  }
  OffsetsVector list = record.GetRecord().expressionOffsets;
  SortOffsetsMakeUnique(list);
  // The caller's list may be in any order, and the intersection needs it sorted, so a copy is
  // sorted.
  OffsetsVector sortedCandidates = candidates;
  SortOffsetsMakeUnique(sortedCandidates);
  SortedUniqueIntersectWith(list, sortedCandidates);
  GetWordRecords(list, out);
}
