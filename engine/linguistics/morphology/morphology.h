#pragma once
// Morphology services: they turn a clicked word into the ordered search
// terms under which a glossary may hold it. Every alphabetic language first
// takes the standard base form (the word without the quotation marks,
// apostrophes and sentence marks around it, origin -999), then adds the
// terms of its own light rules. A morphology never removes a term.

#include "engine/foundation/strings/base_string.h"
#include "engine/linguistics/morphology/morphology_tables.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/search_terms.h"
#include "engine/linguistics/morphology/text_language_detection.h"

#include <cstdint>
#include <memory>
#include <vector>

// Origin of the cleaned clicked word.
inline constexpr int32_t kStandardTermOrigin = -999;

class IMorphology {
public:
  virtual ~IMorphology() = default;

  // Adds the search terms of a clicked word; the word comes back cleaned.
  // from and to are the positions of its first and last character in the
  // line. Returns 0 or the first negative code of a language rule.
  virtual int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                               CGlossarySearch* search, CSearchTermSet* terms) = 0;
  // Adds the language's terms for an already cleaned word. The index map
  // gives each converted character's position in the word before
  // conversion (used by unspaced scripts).
  virtual int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, int32_t click,
                                     bool wholeText, CGlossarySearch& search,
                                     CSearchTermSet* terms, int32_t* indexMap) = 0;
};

class CDefaultMorphology : public IMorphology {
public:
  int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                       CGlossarySearch* search, CSearchTermSet* terms) override;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, int32_t click,
                             bool wholeText, CGlossarySearch& search, CSearchTermSet* terms,
                             int32_t* indexMap) override;
  // The language's own rules.
  virtual int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                     CSearchTermSet* terms, CGlossarySearch& search) = 0;

  // Strips quotation marks, apostrophes and sentence marks around the word
  // (moving from and to), writes apostrophes and quotation marks in their
  // standard forms and inserts the term (-999, word, from, to, 0). A word of
  // strippable marks only stays as it was, with from moved past it.
  static int StandardChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t& from, int32_t& to,
                                      const CGlossarySearch* search, CSearchTermSet* terms);
  static bool IsApostrophe(wchar_t character);
  static bool IsQuote(wchar_t character);
  // For every row whose prefix is shorter than the word and begins it
  // (without regard to case), the rest of the word with the row's mask.
  static int AddWordsWithoutPrefixes(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                     CSearchTermSet* terms, const SWordPrefixCompare* table,
                                     int32_t rowCount, int32_t origin);

  static const wchar_t s_wszApostrophes[5];
  static constexpr wchar_t m_wcStandardQuote = 0x22;
  static constexpr wchar_t m_wcStandardApostrophe = 0x27;
};

// Alphabetic languages without rules of their own.
class CStandardMorphology : public CDefaultMorphology {
public:
  using CDefaultMorphology::ApplyLinguisticCleanup;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>&, int32_t, int32_t, CSearchTermSet*,
                             CGlossarySearch&) override {
    return 0;
  }
};

class CRussianMorphology : public CDefaultMorphology {
public:
  using CDefaultMorphology::ApplyLinguisticCleanup;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>&, int32_t, int32_t, CSearchTermSet*,
                             CGlossarySearch&) override {
    return 0;
  }
};

#define TVO_LANGUAGE_MORPHOLOGY(ClassName)                                                                  \
  class ClassName : public CDefaultMorphology {                                                              \
  public:                                                                                                   \
    using CDefaultMorphology::ApplyLinguisticCleanup;                                                       \
    int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,              \
                               CSearchTermSet* terms, CGlossarySearch& search) override; \
  }

// Possessive apostrophe and s.
TVO_LANGUAGE_MORPHOLOGY(CEnglishMorphology);
// Elided articles and pronouns.
TVO_LANGUAGE_MORPHOLOGY(CFrenchMorphology);
TVO_LANGUAGE_MORPHOLOGY(CItalianMorphology);
// The text after an apostrophe.
TVO_LANGUAGE_MORPHOLOGY(CSpanishMorphology);
// Plural and possessive s.
TVO_LANGUAGE_MORPHOLOGY(CDutchMorphology);
// An elided d, or a vowel restored at the apostrophe.
TVO_LANGUAGE_MORPHOLOGY(CPortugeseMorphology);
// Possessive apostrophe and s.
TVO_LANGUAGE_MORPHOLOGY(CGermanMorphology);
// Clitic and article prefixes, with the article restored after some.
TVO_LANGUAGE_MORPHOLOGY(CArabicMorphology);

#undef TVO_LANGUAGE_MORPHOLOGY

// Case endings of names after an apostrophe, verb endings back to the
// infinitive, case and copula endings.
class CTurkishMorphology : public CDefaultMorphology {
public:
  using CDefaultMorphology::ApplyLinguisticCleanup;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                             CSearchTermSet* terms, CGlossarySearch& search) override;

  static void AddTermsBeforeApostrophes(const TVO::BaseString<wchar_t>& word, int32_t from,
                                        CSearchTermSet* terms);
  static void AddVerbsWithBaseSuffixes(const TVO::BaseString<wchar_t>& word, const TVO::BaseString<wchar_t>& folded,
                                       bool caseSensitive, int32_t mask, int32_t from, int32_t to,
                                       CSearchTermSet* terms);
  static void AddWordsWithoutSuffixes(const TVO::BaseString<wchar_t>& word, const TVO::BaseString<wchar_t>& folded,
                                      bool caseSensitive, int32_t from, int32_t to, CSearchTermSet* terms);
};

// Runs several services on the same word; earlier services win on equal
// forms. Owns its services.
class CMultipleMorphologiesService : public IMorphology {
public:
  int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                       CGlossarySearch* search, CSearchTermSet* terms) override;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>&, int32_t, int32_t, int32_t, bool,
                             CGlossarySearch&, CSearchTermSet*, int32_t*) override {
    return 0;
  }
  void AddMorphologicalService(IMorphology* service) { m_services.emplace_back(service); }
  size_t GetServiceCount() const { return m_services.size(); }
  const IMorphology* GetService(size_t index) const { return m_services[index].get(); }

private:
  std::vector<std::unique_ptr<IMorphology>> m_services;
};

// A new service for a language index; reportedLanguage receives the
// language the service stands for (-1 for the standard service).
IMorphology* CreateMorphologicalServiceForLanguage(int32_t language, int32_t& reportedLanguage);
// A service fitting the languages detected in the text; languages receives
// every detected language.
IMorphology* CreateMorphologicalServiceForText(const TVO::BaseString<wchar_t>& text,
                                               ITextLanguageDetection* detection, IntSet& languages);
