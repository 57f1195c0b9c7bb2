/*
 * Creates the correction engines, conjugation lists and conjugation rule parsers behind one shared
 * services object, which callers reach through Get. The create methods hand ownership to the
 * caller, while the Hebrew morphology is a shared static object. Rules that fail to load still
 * yield a parser, one that reports the failure when it is run.
 */
#include "engine/linguistics/linguistic_services.h"

#include "engine/linguistics/corrections/engine/corrections_engine.h"
#include "engine/linguistics/corrections/engine/hebrew_corrections_engine.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"

namespace {

// Rules that failed to load: the failure is thrown when they are run, where
// the glossary search catches and logs it.
class CUnloadableConjugationRules : public IConjugationRulesParser {
public:
  explicit CUnloadableConjugationRules(const TVO::BaseString<char>& message) : m_message(message) {}
  // Throws a new heap copy on each call, so the stored message serves repeated runs. The handler
  // has to catch a pointer and delete it.
  void GetConjugations(const TVO::BaseString<char>&, const TVO::BaseString<char>&, IConjugationsList&) override {
    throw new TVO::BaseString<char>(m_message);
  }

private:
  TVO::BaseString<char> m_message;
};

}  // namespace

std::unique_ptr<IDictionaryCorrectionsEngine> CEngineLinguisticServices::CreateStandardCorrectionsEngine(
    CGlossarySearch* search, int relevancy) {
  return std::make_unique<CStandardDictCorrectionsEngine>(search, relevancy, m_trace);
}

std::unique_ptr<IDictionaryCorrectionsEngine> CEngineLinguisticServices::CreateHebrewCorrectionsEngine(
    CGlossarySearch* search, int relevancy) {
  return std::make_unique<CHebrewDictCorrectionsEngine>(search, relevancy, m_trace);
}

// The returned object belongs to this function and must not be deleted by the caller.
IHebrewCorrectionsMorphology* CEngineLinguisticServices::GetHebrewMorphology() {
  // Stateless: one object serves every search and thread.
  static CHebrewCorrectionsMorphology morphology;
  return &morphology;
}

std::unique_ptr<IConjugationsList> CEngineLinguisticServices::CreateConjugationsList(const CCharset& source,
                                                                                    const CCharset& target) {
  return std::make_unique<ConjugationsList>(source, target);
}

std::unique_ptr<IConjugationRulesParser> CEngineLinguisticServices::CreateConjugationRulesParser(BReader& rules,
                                                                                                bool asianRules) {
  try {
    return std::make_unique<ConjugationRulesParser>(rules, asianRules);
  } catch (TVO::BaseString<char>* message) {
    std::unique_ptr<TVO::BaseString<char>> owned(message);
    return std::make_unique<CUnloadableConjugationRules>(owned != nullptr ? *owned : TVO::BaseString<char>());
  }
}

// The object is built on the first call, and the language makes that initialisation happen once
// even when threads race.
CEngineLinguisticServices& CEngineLinguisticServices::Get() {
  static CEngineLinguisticServices services;
  return services;
}
