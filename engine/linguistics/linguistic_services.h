#pragma once
// The linguistic services a glossary search hands work to: the corrections
// engines (the Hebrew one included), the conjugation rules and tables, and
// what the Hebrew corrections ask of the Hebrew morphology.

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
  IHebrewCorrectionsMorphology* GetHebrewMorphology() override;
  std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset& source, const CCharset& target) override;
  std::unique_ptr<IConjugationRulesParser> CreateConjugationRulesParser(BReader& rules, bool asianRules) override;

  // The process-wide services without a trace.
  static CEngineLinguisticServices& Get();

private:
  ICorrectionsTrace* m_trace;
};
