#pragma once
// The lexical parser and the morphology that a glossary search holds for
// its source language. The language-specific ones come with the morphology
// library; until then every glossary gets the language-independent ones
// here: words are split at spaces and punctuation, and the word itself is
// its sole base form.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_terms.h"

#include <cstdint>

class CGlossarySearch;
class CSearchLinguisticServices;

namespace GlossaryLanguageServices {

class ILexicalParser {
public:
  virtual ~ILexicalParser() = default;
  // Finds the word of text at click; first and last are character indices
  // of text (last included). With wholeText the whole text is the word.
  virtual int32_t GetClickedWord(const TVO::BaseString<wchar_t>& text, int click, TVO::BaseString<wchar_t>& word,
                                 int& clickInWord, int* left, int* right, int* first, int* last, bool wholeText,
                                 bool lastFlag) = 0;
  virtual bool SupportsExpressions() = 0;
};

class IMorphology {
public:
  virtual ~IMorphology() = default;
  virtual int32_t ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& clickInWord, int first, int last,
                                   CGlossarySearch* search, CSearchTermSet& terms) = 0;
};

// Separators: white space and ASCII punctuation other than the apostrophe
// and the hyphen, and the typographic quotes and dashes.
class CDefaultLexicalParser : public ILexicalParser {
public:
  // Words are split the same way in every code page.
  CDefaultLexicalParser(bool expressions, uint32_t codePage) : m_expressions(expressions) { (void)codePage; }
  static bool IsWordSeperator(wchar_t c);
  int32_t GetClickedWord(const TVO::BaseString<wchar_t>& text, int click, TVO::BaseString<wchar_t>& word,
                         int& clickInWord, int* left, int* right, int* first, int* last, bool wholeText,
                         bool lastFlag) override;
  bool SupportsExpressions() override { return m_expressions; }

private:
  bool m_expressions;
};

// The word as its own and only base form, with origin -999.
class CDefaultMorphology : public IMorphology {
public:
  int32_t ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& clickInWord, int first, int last,
                           CGlossarySearch* search, CSearchTermSet& terms) override;
};

ILexicalParser* CreateLexicalParser(const TVO::BaseString<char>& regularExpression, uint32_t codePage,
                                    int32_t language, bool expressions);
IMorphology* CreateMorphologicalServiceForLanguage(int32_t language, int32_t& reportedLanguage);

// The language-specific services plug in here (glossary_linguistics.h);
// without them every glossary gets the language-independent ones above.
struct SLanguageServicesFactory {
  ILexicalParser* (*createParser)(const TVO::BaseString<char>& regularExpression, uint32_t codePage, int32_t language,
                                  bool expressions);
  IMorphology* (*createMorphology)(int32_t language, int32_t& reportedLanguage);
  // The corrections engines and the other linguistic services a search
  // attached afterwards gets; null leaves searches without them.
  CSearchLinguisticServices* (*linguistics)();
};
// Null restores the language-independent services.
void SetLanguageServicesFactory(const SLanguageServicesFactory* factory);
// The installed factory's linguistic services, or null.
CSearchLinguisticServices* GetLinguisticServices();

}  // namespace GlossaryLanguageServices
