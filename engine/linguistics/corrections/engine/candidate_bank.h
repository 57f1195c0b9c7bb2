#pragma once
// The corrections' candidate bank: the candidates not yet looked up, keyed
// twice, by lowered word (each word once, at the lowest price any generator
// gave it) and by price (cheapest first, first in first out within a
// price), and the generators' interface.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/corrections_glue.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

class CGlossarySearch;
class IBSTransContext;

using CCandidatePtr = std::unique_ptr<CGeneratedWordProperties>;

// Lowers a candidate's own word in place: from the moment it enters a
// words map a candidate's word is its key.
void ConvertCaseIfNecessary(CGeneratedWordProperties& candidate);
TVO::BaseString<wchar_t> LoweredWord(const TVO::BaseString<wchar_t>& word);

// Owns the candidates filed in it, one per lowered word.
class CWordsMap {
public:
  virtual ~CWordsMap() = default;
  // Lowers the candidate's word and files it; false (the candidate given
  // back untouched) when the key is taken.
  bool AddWord(CCandidatePtr& candidate);
  CGeneratedWordProperties* FindWord(const TVO::BaseString<wchar_t>& word) const;
  CCandidatePtr RemoveWordNoDelete(const TVO::BaseString<wchar_t>& word);
  bool empty() const { return m_words.empty(); }

private:
  std::map<TVO::BaseString<wchar_t>, CCandidatePtr> m_words;
};

// Candidates by price; owns none of them.
class CPricesMap {
public:
  virtual ~CPricesMap() = default;
  void AddWord(CGeneratedWordProperties* candidate);
  // From the list of its current price (matched by identity).
  void RemoveWord(CGeneratedWordProperties* candidate);
  CGeneratedWordProperties* ExtractWordWithMinimalPrice();
  void Dump(std::ostream& out) const;
  bool empty() const { return m_prices.empty(); }

private:
  std::map<int32_t, std::list<CGeneratedWordProperties*>> m_prices;
};

class CWordsLookupBank {
public:
  virtual ~CWordsLookupBank() = default;
  void AddWord(CCandidatePtr candidate);
  // Files a new word, or reprices the filed one when the new price is
  // lower; the new candidate is then dropped.
  void MergeWord(CCandidatePtr candidate);
  CCandidatePtr ExtractWordWithMinimalPrice();
  // "Generated candidate prices:" and one line a price.
  void Dump(std::ostream& out) const { m_prices.Dump(out); }
  bool empty() const { return m_prices.empty(); }

private:
  CWordsMap m_words;
  CPricesMap m_prices;
};

class CWordsFilter {
public:
  virtual ~CWordsFilter() = default;
  virtual bool IsWordAcceptable(const TVO::BaseString<wchar_t>& word) = 0;
};

// A word the glossary holds, or whose space-separated parts it all holds.
class CAbsoluteWordsFilter : public CWordsFilter {
public:
  explicit CAbsoluteWordsFilter(CGlossarySearch* search) : m_search(search) {}
  bool IsWordAcceptable(const TVO::BaseString<wchar_t>& word) override;

private:
  CGlossarySearch* m_search;
};

class CWordsGenerator {
public:
  virtual ~CWordsGenerator() = default;
  virtual void GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                             CGeneratedWordsList& out) = 0;
};

class CWordGeneratorsVector : public std::vector<std::unique_ptr<CWordsGenerator>> {
public:
  virtual ~CWordGeneratorsVector() = default;
  // Every generator on the word; what they give, the word itself excepted,
  // goes into the bank.
  void GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                     CWordsLookupBank& bank);
};
