#include "engine/linguistics/linguistic_services.h"

#include "engine/linguistics/corrections/engine/corrections_engine.h"

std::unique_ptr<IDictionaryCorrectionsEngine> CEngineLinguisticServices::CreateStandardCorrectionsEngine(
    CGlossarySearch* search, int relevancy) {
  return std::make_unique<CStandardDictCorrectionsEngine>(search, relevancy, m_trace);
}

std::unique_ptr<IDictionaryCorrectionsEngine> CEngineLinguisticServices::CreateHebrewCorrectionsEngine(
    CGlossarySearch*, int) {
  return nullptr;
}

std::unique_ptr<IConjugationsList> CEngineLinguisticServices::CreateConjugationsList(const CCharset&,
                                                                                    const CCharset&) {
  return nullptr;
}

std::unique_ptr<IConjugationRulesParser> CEngineLinguisticServices::CreateConjugationRulesParser(BReader&, bool) {
  return nullptr;
}

CEngineLinguisticServices& CEngineLinguisticServices::Get() {
  static CEngineLinguisticServices services;
  return services;
}
