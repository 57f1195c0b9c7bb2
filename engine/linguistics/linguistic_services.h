#pragma once
// The linguistic services a glossary search hands work to: the corrections
// engines and the conjugation rules and tables. The Hebrew morphology comes
// with its own library; until then its factory answers null, and so does
// the Hebrew corrections engine (the search logs the failure and a walk
// over several glossaries goes on).

#include "engine/glossary/search/corrections_glue.h"

class ICorrectionsTrace;

class CEngineLinguisticServices : public CSearchLinguisticServices {
public:
  // The trace, when given, also receives every corrections trace (not owned).
  explicit CEngineLinguisticServices(ICorrectionsTrace* trace = nullptr) : m_trace(trace) {}

  std::unique_ptr<IDictionaryCorrectionsEngine> CreateStandardCorrectionsEngine(CGlossarySearch* search,
                                                                               int relevancy) override;
  std::unique_ptr<IDictionaryCorrectionsEngine> CreateHebrewCorrectionsEngine(CGlossarySearch* search,
                                                                             int relevancy) override;
  IHebrewCorrectionsMorphology* GetHebrewMorphology() override { return nullptr; }
  std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset& source, const CCharset& target) override;
  std::unique_ptr<IConjugationRulesParser> CreateConjugationRulesParser(BReader& rules, bool asianRules) override;

  // The process-wide services without a trace.
  static CEngineLinguisticServices& Get();

private:
  ICorrectionsTrace* m_trace;
};
