/*
 * Wraps the morphology library's parser and morphology objects in adapters that a glossary search
 * can call, and registers the functions that create them. UseMorphologyLanguageServices hands
 * kFactory to GlossaryLanguageServices; its create functions build a library object and put it
 * straight into an adapter, which owns it from then on. The two Adapt functions do the same for an
 * object the caller already has. The adapters hold no language logic of their own.
 */
#include "engine/glossary/linguistics/glossary_linguistics.h"

#include "engine/glossary/search/language_services.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/linguistic_services.h"
#include "engine/linguistics/morphology/morphology.h"

#include <memory>

namespace {

class CParserAdapter : public GlossaryLanguageServices::ILexicalParser {
public:
  // The leading :: is needed: inside this class the plain name ILexicalParser means the base
  // class, not the library's parser.
  explicit CParserAdapter(::ILexicalParser* parser) : m_parser(parser) {}
  int32_t GetClickedWord(const TVO::BaseString<wchar_t>& text, int click, TVO::BaseString<wchar_t>& word,
                         int& clickInWord, int* left, int* right, int* first, int* last, bool wholeText,
                         bool lastFlag) override {
    int32_t inWord = clickInWord;
    const int32_t result =
        m_parser->GetClickedWord(text, click, word, inWord, left, right, first, last, wholeText, lastFlag);
    // Copied back whatever the result code is, so the caller sees a moved click position even when
    // the call reports failure.
    clickInWord = inWord;
    return result;
  }
  bool SupportsExpressions() override { return m_parser->SupportsExpressions(); }

private:
  std::unique_ptr<::ILexicalParser> m_parser;
};

class CMorphologyAdapter : public GlossaryLanguageServices::IMorphology {
public:
  explicit CMorphologyAdapter(::IMorphology* morphology) : m_morphology(morphology) {}
  int32_t ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& clickInWord, int first, int last,
                           CGlossarySearch* search, CSearchTermSet& terms) override {
    int32_t click = clickInWord;
    const int32_t result = m_morphology->ChangeToBaseForm(word, click, first, last, search, &terms);
    clickInWord = click;
    return result;
  }

private:
  std::unique_ptr<::IMorphology> m_morphology;
};

GlossaryLanguageServices::ILexicalParser* CreateParser(const TVO::BaseString<char>& regularExpression,
                                                       uint32_t codePage, int32_t language, bool expressions) {
  return new CParserAdapter(::CreateLexicalParser(regularExpression, codePage, language, expressions));
}

GlossaryLanguageServices::IMorphology* CreateMorphology(int32_t language, int32_t& reportedLanguage) {
  return new CMorphologyAdapter(::CreateMorphologicalServiceForLanguage(language, reportedLanguage));
}

CSearchLinguisticServices* EngineLinguistics() {
  return &CEngineLinguisticServices::Get();
}

// Static storage keeps the pointer given to SetLanguageServicesFactory valid after
// UseMorphologyLanguageServices has returned.
const GlossaryLanguageServices::SLanguageServicesFactory kFactory = {CreateParser, CreateMorphology, EngineLinguistics};

}  // namespace

GlossaryLanguageServices::ILexicalParser* AdaptLexicalParser(::ILexicalParser* parser) {
  return new CParserAdapter(parser);
}

GlossaryLanguageServices::IMorphology* AdaptMorphology(::IMorphology* morphology) {
  return new CMorphologyAdapter(morphology);
}

void UseMorphologyLanguageServices() {
  GlossaryLanguageServices::SetLanguageServicesFactory(&kFactory);
}
