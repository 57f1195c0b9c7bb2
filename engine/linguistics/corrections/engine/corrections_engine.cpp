/*
 * Drives one correction request from seed words to committed result elements. Seeds go through the
 * generators into a bank, which is then drained one price level at a time: a lookup fills a
 * candidate's element indices, and those elements are then priced and checked for repeated terms.
 * The lookup counter, the first accepted price and the set of accepted terms live for one request
 * and decide when the loop ends.
 */
#include "engine/linguistics/corrections/engine/corrections_engine.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/linguistics/corrections/engine/nearest_words_generator.h"
#include "engine/linguistics/corrections/engine/single_character_generator.h"

#include <sstream>
#include <vector>

using namespace CorrectionsTraceCodes;
using WString = TVO::BaseString<wchar_t>;

CDictionaryCorrectionsEngine::CDictionaryCorrectionsEngine(CGlossarySearch* search, int32_t relevancy,
                                                           ICorrectionsTrace* trace)
    : m_search(search), m_relevancy(relevancy), m_filter(std::make_unique<CAbsoluteWordsFilter>(search)),
      m_trace(trace) {}

void CStandardDictCorrectionsEngine::FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult&, int&) {
  TVO_CRASH_GUARD(guard, L"SDCE::FWGV()");
  generators.push_back(std::make_unique<CSingleCharacterDifferenceWordsGenerator>(m_search, 4, 6, 8, 10,
                                                                                  m_filter.get()));
  generators.push_back(std::make_unique<CNearestDictionaryWordsGenerator>(m_search, 4, 2, 4, m_trace));
}

void CDictionaryCorrectionsEngine::LookupWord(CGeneratedWordProperties& candidate, BXMLResult& result, int& lookups) {
  TVO_CRASH_GUARD(guard, L"DCE::LUp()");
  // A candidate that already has indices keeps them and spends nothing from the lookup budget.
  if (!candidate.m_indices.empty() || lookups > kMaximumLookups) {
    return;
  }
  int first = 0;
  // Together with first = 0 this is an empty range, so the loop below adds nothing unless the
  // search moves the bounds; last is inclusive.
  int last = -1;
  if (m_search->GetTranslationsForCorrectionsCandidate(candidate.m_word, result, first, last, lookups) < 0) {
    return;
  }
  for (int i = first; i <= last; ++i) {
    candidate.m_indices.push_back(i);
  }
}

bool CDictionaryCorrectionsEngine::AddWordResults(const CGeneratedWordProperties& candidate,
                                                  int32_t& firstAcceptedPrice, std::set<WString>& acceptedTerms,
                                                  BXMLResult& result, CorrectionResultsIndices& accepted) {
  TVO_CRASH_GUARD(guard, L"DCE::AWRes()");
  bool added = false;
  for (const int32_t index : candidate.m_indices) {
    BXMLResultElement* element = result.GetCorrectionsElement(index);
    if (element == nullptr) {
      continue;
    }
    if (candidate.m_price < 0) {
      CorrectionsReport(m_trace, kInvalidPrice, static_cast<int>(candidate.m_price));
      return false;
    }
    element->SetCorrectionPrice(candidate.m_price);
    element->SetGlossRelevancy(m_relevancy);
    // Set once per request. The bank hands out prices in rising order, so this is the cheapest
    // accepted price and the base of the 1.5 limit.
    if (firstAcceptedPrice < 0) {
      firstAcceptedPrice = candidate.m_price;
    }
    // Elements are compared by first term alone; the first one to arrive wins, so a repeated term
    // keeps its cheapest element.
    if (acceptedTerms.insert(element->GetFirstTerm()).second) {
      accepted.push_back(index);
      added = true;
    }
  }
  return added;
}

void CDictionaryCorrectionsEngine::DumpProcessTermination(IBSTransContext*, int acceptedCount, int lookups) {
  if (acceptedCount > kMaximumAccepted - 1) {
    CorrectionsReport(m_trace, kEnoughAlternatives, acceptedCount);
  }
  if (lookups > kMaximumLookups) {
    CorrectionsReport(m_trace, kTooManyQueries, lookups);
  }
}

int CDictionaryCorrectionsEngine::GetCorrectionsResults(CGeneratedWordsList& seeds, BXMLResult& result,
                                                        IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"DCE::GetCorr()");
  if (seeds.empty()) {
    return 0;
  }
  int lookups = 0;
  CWordGeneratorsVector generators;
  FillWordGeneratorsVector(generators, result, lookups);
  CWordsLookupBank bank;
  // Every seed and every candidate taken out of the bank, one owner each
  // (seeds that differ only in case share a lowered word), until the end.
  std::vector<CCandidatePtr> seen;
  int acceptedCount = 0;
  CorrectionResultsIndices accepted;

  for (CGeneratedWordProperties*& seed : seeds) {
    CCandidatePtr owned(seed);
    // The list slot gives up its pointer at once, so the seed has a single owner even before the
    // list is cleared.
    seed = nullptr;
    ConvertCaseIfNecessary(*owned);
    // Copied out now because owned is null after the move into seen.
    const WString word = owned->m_word;
    const int32_t price = owned->m_price;
    seen.push_back(std::move(owned));
    generators.GenerateWords(word, price, context, bank);
  }
  seeds.clear();

  if (TraceActive(kBankDump, m_trace)) {
    std::ostringstream dump;
    bank.Dump(dump);
    WString text;
    const std::string bytes = dump.str();
    ConvertTextFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), 65001, text);
    CorrectionsReport(m_trace, kBankDump, text.c_str());
  }

  CCandidatePtr candidate = bank.ExtractWordWithMinimalPrice();
  if (candidate == nullptr) {
    return 0;
  }
  int32_t firstAcceptedPrice = -1;
  std::set<WString> acceptedTerms;
  bool exhausted = false;
  for (;;) {
    const int32_t level = candidate->m_price;
    // A price equal to the limit still passes: a first accepted price of 4 gives 6, so level 6 is
    // looked up and level 7 ends the search. Until something is accepted the price is -1 and no
    // limit applies.
    if (firstAcceptedPrice >= 0 && static_cast<double>(level) > 1.5 * static_cast<double>(firstAcceptedPrice)) {
      CorrectionsReport(m_trace, kPriceThreshold, static_cast<int>(1.5 * static_cast<double>(firstAcceptedPrice)));
      break;
    }
    while (candidate != nullptr && candidate->m_price == level) {
      LookupWord(*candidate, result, lookups);
      // Tested before the results are added, so the candidate whose lookup takes the counter to
      // 100 is not accepted.
      if (lookups > kMaximumLookups) {
        exhausted = true;
        break;
      }
      if (AddWordResults(*candidate, firstAcceptedPrice, acceptedTerms, result, accepted)) {
        CorrectionsReport(m_trace, kAcceptedWord, candidate->m_word.c_str(), static_cast<int>(level));
        ++acceptedCount;
      }
      if (acceptedCount >= kMaximumAccepted) {
        break;
      }
      seen.push_back(std::move(candidate));
      candidate = bank.ExtractWordWithMinimalPrice();
    }
    // The stop request is polled once per price level, not per candidate, and what was accepted
    // before it is still committed below.
    if (acceptedCount >= kMaximumAccepted || exhausted || candidate == nullptr ||
        (context != nullptr && context->IsTimeToStop())) {
      break;
    }
  }
  candidate.reset();
  result.CommitCorrections(accepted);
  DumpProcessTermination(context, acceptedCount, lookups);
  return 0;
}
