#pragma once
// The corrections engine of one glossary: a priced best-first search.
// Generators turn each seed word into priced candidates, the bank keeps
// them cheapest first, and the engine looks the cheapest up in the glossary
// until seven were accepted, the lookup budget (100 counted lookups) is
// spent, the price passes 1.5 times the first accepted price, the bank is
// empty or the request stops. Accepted correction elements are committed
// to the shared result.

#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/result_model.h"
#include "engine/linguistics/corrections/engine/candidate_bank.h"
#include "engine/linguistics/corrections/engine/corrections_trace.h"

#include <cstdint>
#include <memory>
#include <set>

class BXMLResult;
class CGlossarySearch;
class IBSTransContext;

class CDictionaryCorrectionsEngine : public IDictionaryCorrectionsEngine {
public:
  CDictionaryCorrectionsEngine(CGlossarySearch* search, int32_t relevancy, ICorrectionsTrace* trace = nullptr);
  ~CDictionaryCorrectionsEngine() override = default;

  // Always 0: the effect is the committed elements and the log.
  int GetCorrectionsResults(CGeneratedWordsList& seeds, BXMLResult& result, IBSTransContext* context) override;

  virtual void FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult& result, int& lookups) = 0;
  // Looks the candidate up and records the indices of the elements it added.
  virtual void LookupWord(CGeneratedWordProperties& candidate, BXMLResult& result, int& lookups);
  // Prices and deduplicates the candidate's elements; true when a new term
  // was accepted.
  bool AddWordResults(const CGeneratedWordProperties& candidate, int32_t& firstAcceptedPrice,
                      std::set<TVO::BaseString<wchar_t>>& acceptedTerms, BXMLResult& result,
                      CorrectionResultsIndices& accepted);
  void DumpProcessTermination(IBSTransContext* context, int acceptedCount, int lookups);

  static constexpr int kMaximumAccepted = 7;
  static constexpr int kMaximumLookups = 99;

protected:
  CGlossarySearch* m_search;
  int32_t m_relevancy;
  std::unique_ptr<CAbsoluteWordsFilter> m_filter;
  ICorrectionsTrace* m_trace;
};

// Word breaks repaired, then the nearest dictionary words.
class CStandardDictCorrectionsEngine : public CDictionaryCorrectionsEngine {
public:
  using CDictionaryCorrectionsEngine::CDictionaryCorrectionsEngine;
  void FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult& result, int& lookups) override;
};
