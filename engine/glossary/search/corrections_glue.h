#pragma once
// The glossary's side of spelling corrections, conjugation tables and the
// Hebrew analyser's dictionary access: the candidate words that the
// corrections engines exchange with a glossary, the Hebrew candidates, and
// the interfaces through which a glossary search reaches the corrections
// engines, the conjugation rules and the Hebrew morphology (the linguistic
// libraries provide them; tests put small doubles in).

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/search/search_terms.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class BXMLResult;
class CGlossarySearch;
class IBSTransContext;

namespace CorrectionsCodes {
inline constexpr int kAborted = static_cast<int>(0xC0BB004Du);
inline constexpr int kNoCorrections = static_cast<int>(0x80BA0006u);
inline constexpr int kTooFewTerms = static_cast<int>(0x80BA0017u);
inline constexpr int kIllegalWord = static_cast<int>(0x80BA000Eu);
inline constexpr int kHebrewEngine = static_cast<int>(0x80BA000Fu);
inline constexpr int kNoBaseForm = static_cast<int>(0x80BA0010u);
inline constexpr int kStandardStarting = static_cast<int>(0x80BA0007u);
inline constexpr int kEndedWell = static_cast<int>(0x80BA0011u);
inline constexpr int kEndedWithError = static_cast<int>(0x80BA0012u);
inline constexpr int kConjugationCodeEmpty = static_cast<int>(0xC0BB0043u);
inline constexpr int kNoConjugationInstructions = static_cast<int>(0xC0BB0044u);
inline constexpr int kNoConjugationTitles = static_cast<int>(0xC0BB0045u);
inline constexpr int kConjugationFailed = static_cast<int>(0xC0BB0046u);
inline constexpr int kConjugationFailedWith = static_cast<int>(0xC0BB0047u);
inline constexpr int kConjugationXMLFailed = static_cast<int>(0xC0BB0048u);
}  // namespace CorrectionsCodes

// A correction candidate: a word, its price (0 for the start words) and the
// indices of the result's correction elements it added.
class CGeneratedWordProperties {
public:
  CGeneratedWordProperties(const TVO::BaseString<wchar_t>& word, int32_t price) : m_word(word), m_price(price) {}

  TVO::BaseString<wchar_t> m_word;
  int32_t m_price;
  std::vector<int32_t> m_indices;
};

// Owns and deletes its candidates.
class CGeneratedWordsList : public std::vector<CGeneratedWordProperties*> {
public:
  CGeneratedWordsList() = default;
  ~CGeneratedWordsList() {
    for (CGeneratedWordProperties* p : *this) {
      delete p;
    }
  }
  CGeneratedWordsList(const CGeneratedWordsList&) = delete;
  CGeneratedWordsList& operator=(const CGeneratedWordsList&) = delete;
};

// A Hebrew dictionary candidate: the stored morphological data of a
// definition, its source word in code page 1255 and the word record it was
// found through; ordered by that record alone.
class CHebrewSearchTerm {
public:
  CBufferPointer m_morphologicalData;
  TVO::BaseString<char> m_word;
  int32_t m_wordRecordOffset = -1;

  bool operator<(const CHebrewSearchTerm& other) const { return m_wordRecordOffset < other.m_wordRecordOffset; }
};

class CHebrewSearchTermSet : public std::set<CHebrewSearchTerm> {};

// A corrections engine: generates priced candidates from the start words,
// looks them up through the glossary, prices and commits the elements.
class IDictionaryCorrectionsEngine {
public:
  virtual ~IDictionaryCorrectionsEngine() = default;
  virtual int GetCorrectionsResults(CGeneratedWordsList& startWords, BXMLResult& result, IBSTransContext* context) = 0;
};

// A conjugation table under construction.
class IConjugationsList {
public:
  virtual ~IConjugationsList() = default;
  // Writes the table with the titles; empty output means failure.
  virtual void GetXML(BReader& titles, TVO::BaseString<wchar_t>& xml) = 0;
};

// Runs a glossary's conjugation rules. A rule failure throws a heap
// TVO::BaseString<char>* with the reason, which the catcher deletes.
class IConjugationRulesParser {
public:
  virtual ~IConjugationRulesParser() = default;
  virtual void GetConjugations(const TVO::BaseString<char>& word, const TVO::BaseString<char>& code,
                               IConjugationsList& list) = 0;
};

// What the Hebrew corrections run asks of the Hebrew morphology.
class IHebrewCorrectionsMorphology {
public:
  virtual ~IHebrewCorrectionsMorphology() = default;
  virtual int StandardChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& click, int& first, int& last,
                                       CGlossarySearch* search, CSearchTermSet& terms) = 0;
  virtual int ApplyLinguisticCleanup(TVO::BaseString<wchar_t>& word, int first, int last, CSearchTermSet& terms,
                                     CGlossarySearch* search) = 0;
  // The final form (one code point lower) of the five Hebrew letters that
  // have one; 0 for every other character.
  static wchar_t GetEndian(wchar_t c);
};

class CSearchLinguisticServices {
public:
  virtual ~CSearchLinguisticServices() = default;
  virtual std::unique_ptr<IDictionaryCorrectionsEngine> CreateStandardCorrectionsEngine(CGlossarySearch* search,
                                                                                       int relevancy) = 0;
  virtual std::unique_ptr<IDictionaryCorrectionsEngine> CreateHebrewCorrectionsEngine(CGlossarySearch* search,
                                                                                     int relevancy) = 0;
  // Not owned; null when there is no Hebrew morphology.
  virtual IHebrewCorrectionsMorphology* GetHebrewMorphology() = 0;
  virtual std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset& source,
                                                                    const CCharset& target) = 0;
  virtual std::unique_ptr<IConjugationRulesParser> CreateConjugationRulesParser(BReader& rules, bool asianRules) = 0;
};
