/*
 * Turns the output of the word generators into a queue of distinct candidates, cheapest first.
 * Each generated word passes through MergeWord into the words map, which owns the object, while
 * the prices map holds a bare pointer to the same object. The two must change together: a
 * candidate is filed under its word before its price, and extraction takes the pointer from the
 * price lists before the words map gives up ownership.
 */
#include "engine/linguistics/corrections/engine/candidate_bank.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/word_records.h"

using WString = TVO::BaseString<wchar_t>;

WString LoweredWord(const WString& word) {
  WString lowered = word;
  lowered.MakeLower();
  return lowered;
}

void ConvertCaseIfNecessary(CGeneratedWordProperties& candidate) {
  candidate.m_word.MakeLower();
}

bool CWordsMap::AddWord(CCandidatePtr& candidate) {
  ConvertCaseIfNecessary(*candidate);
  // The key is filed with an empty pointer first, so a taken key leaves the caller still owning
  // the candidate.
  auto [at, inserted] = m_words.try_emplace(candidate->m_word);
  if (!inserted) {
    return false;
  }
  at->second = std::move(candidate);
  return true;
}

CGeneratedWordProperties* CWordsMap::FindWord(const WString& word) const {
  const auto at = m_words.find(LoweredWord(word));
  return at == m_words.end() ? nullptr : at->second.get();
}

CCandidatePtr CWordsMap::RemoveWordNoDelete(const WString& word) {
  const auto at = m_words.find(LoweredWord(word));
  if (at == m_words.end()) {
    return nullptr;
  }
  // Ownership moves out before the erase, which would otherwise destroy the candidate along with
  // its node.
  CCandidatePtr candidate = std::move(at->second);
  m_words.erase(at);
  return candidate;
}

void CPricesMap::AddWord(CGeneratedWordProperties* candidate) {
  m_prices[candidate->m_price].push_back(candidate);
}

void CPricesMap::RemoveWord(CGeneratedWordProperties* candidate) {
  const auto at = m_prices.find(candidate->m_price);
  if (at == m_prices.end()) {
    return;
  }
  at->second.remove(candidate);
  // An emptied list is dropped at once: extraction calls front() unchecked on the first list, and
  // empty() looks at the map alone.
  if (at->second.empty()) {
    m_prices.erase(at);
  }
}

CGeneratedWordProperties* CPricesMap::ExtractWordWithMinimalPrice() {
  if (m_prices.empty()) {
    return nullptr;
  }
  const auto at = m_prices.begin();
  CGeneratedWordProperties* candidate = at->second.front();
  at->second.pop_front();
  if (at->second.empty()) {
    m_prices.erase(at);
  }
  return candidate;
}

void CPricesMap::Dump(std::ostream& out) const {
  out << "\nGenerated candidate prices:\n==========================\n";
  for (const auto& [price, candidates] : m_prices) {
    out << "Price = " << price << " : ";
    for (const CGeneratedWordProperties* candidate : candidates) {
      TVO::BaseString<char> utf8;
      ConvertTextFormat(candidate->m_word.data(), static_cast<uint32_t>(candidate->m_word.size()), 65001, utf8);
      out << '"' << utf8 << "\" ";
    }
    out << "\n";
  }
  out << "\n";
}

void CWordsLookupBank::AddWord(CCandidatePtr candidate) {
  // The raw pointer is taken first because a successful filing empties the unique_ptr. A duplicate
  // gets no price entry and is destroyed on return.
  CGeneratedWordProperties* filed = candidate.get();
  if (m_words.AddWord(candidate)) {
    m_prices.AddWord(filed);
  }
}

void CWordsLookupBank::MergeWord(CCandidatePtr candidate) {
  CGeneratedWordProperties* filed = m_words.FindWord(candidate->m_word);
  if (filed == nullptr) {
    AddWord(std::move(candidate));
    return;
  }
  if (candidate->m_price < filed->m_price) {
    // RemoveWord finds the list through the current m_price, so the candidate must leave it before
    // the price changes. A word filed at 30 and merged again at 20 leaves list 30 and joins the
    // back of list 20.
    m_prices.RemoveWord(filed);
    filed->m_price = candidate->m_price;
    m_prices.AddWord(filed);
  }
  if (filed->m_indices.empty()) {
    filed->m_indices = candidate->m_indices;
  }
}

CCandidatePtr CWordsLookupBank::ExtractWordWithMinimalPrice() {
  CGeneratedWordProperties* cheapest = m_prices.ExtractWordWithMinimalPrice();
  if (cheapest == nullptr) {
    return nullptr;
  }
  return m_words.RemoveWordNoDelete(cheapest->m_word);
}

bool CAbsoluteWordsFilter::IsWordAcceptable(const WString& word) {
  CTVDWordRecordSet records;
  const CSearchTerm term(kOriginCorrections, word, 0, static_cast<int32_t>(word.size()) - 1, 0);
  if (m_search->GetWordRecords(term, records) >= 0 && !records.empty()) {
    return true;
  }
  // The translations land in a scratch result that is thrown away; the positive return is what
  // accepts the word.
  BXMLResult scratch(m_search->GetContext(), kResultCorrections);
  return m_search->TrySeparateTranslationsAsCorrection(word, scratch, 0) > 0;
}

void CWordGeneratorsVector::GenerateWords(const WString& word, int32_t price, IBSTransContext* context,
                                          CWordsLookupBank& bank) {
  for (const std::unique_ptr<CWordsGenerator>& generator : *this) {
    CGeneratedWordsList out;
    generator->GenerateWords(word, price, context, out);
    for (CGeneratedWordProperties*& generated : out) {
      CCandidatePtr candidate(generated);
      // The unique_ptr owns the object now, and the bank may delete it as a duplicate, so the list
      // must not keep the pointer.
      generated = nullptr;
      if (candidate->m_word != word) {
        bank.MergeWord(std::move(candidate));
      }
    }
  }
}
