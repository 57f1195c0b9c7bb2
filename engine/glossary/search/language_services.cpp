/*
 * Supplies the parser and the morphology for a glossary's source language. One pointer to a
 * factory decides where they come from: while it is set the factory makes them, otherwise the
 * defaults here do. The default parser cuts words at separators, and the default morphology adds
 * the word unchanged to the set of search terms.
 */
#include "engine/glossary/search/language_services.h"

#include <atomic>
#include <cwctype>

namespace GlossaryLanguageServices {

// The three exceptions come first because iswpunct would count them as punctuation. Keeping the
// dollar sign leaves an identifier mark such as the one in Schloss$1$ inside its word.
bool CDefaultLexicalParser::IsWordSeperator(wchar_t c) {
  if (c == L'\'' || c == L'-' || c == L'$') {
    return false;
  }
  if (c <= 0x20 || (c < 0x80 && std::iswpunct(static_cast<wint_t>(c)))) {
    return true;
  }
  switch (c) {
    case 0x00A0:
    case 0x00AB:
    case 0x00BB:
    case 0x2013:
    case 0x2014:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2026:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

// Widens the click in both directions up to the next separators. In "the cat sat" a click at 5
// gives first 4, last 6, the word "cat" and clickInWord 1, with left 0 and right 8, the starts of
// the neighbouring words. Empty text gives -1, as does a click outside the text or on a separator
// unless wholeText is set, and the outputs are then untouched.
int32_t CDefaultLexicalParser::GetClickedWord(const TVO::BaseString<wchar_t>& text, int click,
                                              TVO::BaseString<wchar_t>& word, int& clickInWord, int* left, int* right,
                                              int* first, int* last, bool wholeText, bool lastFlag) {
  (void)lastFlag;
  const int length = static_cast<int>(text.size());
  if (length == 0) {
    return -1;
  }
  int from = 0;
  int to = length - 1;
  if (!wholeText) {
    if (click < 0 || click >= length || IsWordSeperator(text[static_cast<size_t>(click)])) {
      return -1;
    }
    from = click;
    while (from > 0 && !IsWordSeperator(text[static_cast<size_t>(from - 1)])) {
      --from;
    }
    to = click;
    while (to + 1 < length && !IsWordSeperator(text[static_cast<size_t>(to + 1)])) {
      ++to;
    }
  }
  word.assign(text.data() + from, static_cast<size_t>(to - from + 1));
  clickInWord = wholeText || click < 0 ? 0 : click - from;
  if (left != nullptr) {
    // Skips the separators, then walks to the start of the word before. Without one the result is
    // -1, just as right ends at the text length.
    int k = from - 1;
    while (k >= 0 && IsWordSeperator(text[static_cast<size_t>(k)])) {
      --k;
    }
    while (k > 0 && !IsWordSeperator(text[static_cast<size_t>(k - 1)])) {
      --k;
    }
    *left = wholeText ? -1 : k;
  }
  if (right != nullptr) {
    int k = to + 1;
    while (k < length && IsWordSeperator(text[static_cast<size_t>(k)])) {
      ++k;
    }
    *right = wholeText ? length : k;
  }
  if (first != nullptr) {
    *first = from;
  }
  if (last != nullptr) {
    *last = to;
  }
  return 0;
}

int32_t CDefaultMorphology::ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& clickInWord, int first, int last,
                                             CGlossarySearch* search, CSearchTermSet& terms) {
  (void)clickInWord;
  (void)search;
  if (word.empty()) {
    // An empty word adds no term and is reported as 1, not as a negative error.
    return 1;
  }
  terms.insert(CSearchTerm(kOriginAnyLanguage, word, first, last, 0));
  return 0;
}

namespace {
// Just the pointer is kept, so a factory has to outlive its use here.
std::atomic<const SLanguageServicesFactory*> g_factory{nullptr};
}  // namespace

void SetLanguageServicesFactory(const SLanguageServicesFactory* factory) {
  g_factory = factory;
}

CSearchLinguisticServices* GetLinguisticServices() {
  // Loaded once, so that the null test and the call see the same factory even if another thread
  // replaces it.
  const SLanguageServicesFactory* factory = g_factory.load();
  return factory != nullptr && factory->linguistics != nullptr ? factory->linguistics() : nullptr;
}

ILexicalParser* CreateLexicalParser(const TVO::BaseString<char>& regularExpression, uint32_t codePage,
                                    int32_t language, bool expressions) {
  if (const SLanguageServicesFactory* factory = g_factory.load(); factory != nullptr) {
    // The function pointer is called without a null test. A factory has to supply both create
    // functions, and linguistics alone may be null.
    return factory->createParser(regularExpression, codePage, language, expressions);
  }
  (void)regularExpression;
  (void)language;
  return new CDefaultLexicalParser(expressions, codePage);
}

IMorphology* CreateMorphologicalServiceForLanguage(int32_t language, int32_t& reportedLanguage) {
  if (const SLanguageServicesFactory* factory = g_factory.load(); factory != nullptr) {
    return factory->createMorphology(language, reportedLanguage);
  }
  reportedLanguage = language;
  return new CDefaultMorphology();
}

}  // namespace GlossaryLanguageServices
