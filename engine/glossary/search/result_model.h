#pragma once
// What one lookup found in one glossary (or a corrections pass over several):
// terms with their definitions, each definition with its attributes and the
// cross translations of its text through a second glossary, and the
// correction candidates waiting to be committed. Terms and definitions are
// merged as they are added, ordered for the reply and written as the result
// XML (result_xml.cpp).

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/definitions/translation_decoder.h"

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CGlossarySearch;
class IBSTransContext;

// What a result holds and how it is written.
enum XMLResultType : int32_t {
  kResultNothing = 0,
  kResultTranslation = 1,
  kResultCrossTranslation = 2,
  kResultCorrections = 3,
  kResultBareTerms = 4,
  kResultFirstDefinitionOnly = 5,
  kResultBareTermsCross = 6,
};

namespace ResultModelCodes {
// "Invalid spelling alternative price: %d."
inline constexpr int kInvalidPrice = static_cast<int>(0xC0BB0081u);
// "Invalid spelling alternative index: %d."
inline constexpr int kInvalidIndex = static_cast<int>(0xC0BB0082u);
// "Failed to interpret term property %ls"
inline constexpr int kBadTermProperty = static_cast<int>(0xC0BB004Bu);
// "Cutting corrections with prices > %d." (the threshold as text)
inline constexpr int kCuttingCorrections = static_cast<int>(0x80BA000Au);
// "Keeping only %d spelling alternatives."
inline constexpr int kKeepingCorrections = static_cast<int>(0x80BA000Bu);
}  // namespace ResultModelCodes

// Glossary URIs of content that comes from no glossary file.
inline constexpr const char* kInternalInformationURI = "TVO!Internal!";
inline constexpr const char* kBuilderPreviewURI = "TVO!Preview!";

// ---- Ordering --------------------------------------------------------------

template <class Element, class Key>
class IndexExtractor {
public:
  virtual ~IndexExtractor() = default;
  virtual Key GetItemIndex(const Element& element) const = 0;
};

enum ListOrder : int32_t {
  kOrderAscending = 0,
  // The ascending order read backwards: equal keys come out in the reverse
  // of their list order.
  kOrderAscendingReversed = 1,
};

// Stable ascending sort by the extracted keys; order 1 then moves the
// elements to the end from the last to the first.
template <class Element, class Key>
void SortContainerByIndexExtractor(std::list<Element>& list, const IndexExtractor<Element, Key>& extractor,
                                   ListOrder order) {
  if (list.size() < 2) {
    return;
  }
  using Iterator = typename std::list<Element>::iterator;
  std::vector<std::pair<Iterator, Key>> keyed;
  keyed.reserve(list.size());
  for (Iterator it = list.begin(); it != list.end(); ++it) {
    keyed.emplace_back(it, extractor.GetItemIndex(*it));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (order == kOrderAscending) {
    for (auto& entry : keyed) {
      list.splice(list.end(), list, entry.first);
    }
  } else {
    for (auto it = keyed.rbegin(); it != keyed.rend(); ++it) {
      list.splice(list.end(), list, it->first);
    }
  }
}

template <class Element, class Key>
void ExtractSortedIndices(const std::list<Element>& list, const IndexExtractor<Element, Key>& extractor,
                          std::vector<Key>& keys) {
  keys.clear();
  keys.reserve(list.size());
  for (const Element& element : list) {
    keys.push_back(extractor.GetItemIndex(element));
  }
  std::stable_sort(keys.begin(), keys.end());
}

// ---- The model -------------------------------------------------------------

class InfosMap : public std::map<TVO::BaseString<wchar_t>, TVO::BaseString<wchar_t>> {
public:
  // "tvo:Frequency" as a decimal number; 0 when absent.
  int32_t GetFrequency() const;
  // Every attribute as name='value' followed by a blank, then ">". Values
  // are escaped; a name that is not an XML name is left out.
  void GetXML(TVO::BaseString<wchar_t>& out) const;
};

class TermBase {
public:
  explicit TermBase(const TVO::BaseString<wchar_t>& text) : m_text(text) {}
  // "\n", the indent, "<", the element name, " tvo:TermText='", the text,
  // "' ", the transcription attribute when given, the attributes.
  void GetTagXML(TVO::BaseString<wchar_t>& out, const wchar_t* element, const TVO::BaseString<wchar_t>& transcription,
                 int indent) const;

  TVO::BaseString<wchar_t> m_text;
  InfosMap m_infos;
};

class DefinitionBase {
public:
  explicit DefinitionBase(const TVO::BaseString<wchar_t>& text) : m_text(text) {}
  // "\n", the indent, "<tvo:Definition ", the conjugation source when set.
  void GetTagXML(TVO::BaseString<wchar_t>& out, int indent) const;

  TVO::BaseString<wchar_t> m_text;
  InfosMap m_infos;
  TVO::BaseString<wchar_t> m_conjugationSource;
};

class CrossDefinition : public DefinitionBase {
public:
  using DefinitionBase::DefinitionBase;
  void GetXML(TVO::BaseString<wchar_t>& out, int indent) const;
};

class CrossDefinitionList : public std::list<CrossDefinition> {
public:
  CrossDefinition& FindCrossDefinition(const TVO::BaseString<wchar_t>& text);
  void GetXML(TVO::BaseString<wchar_t>& out, int indent) const;
};

class CrossTerm : public TermBase {
public:
  using TermBase::TermBase;
  CrossDefinition& FindCrossDefinition(const TVO::BaseString<wchar_t>& text) {
    return m_definitions.FindCrossDefinition(text);
  }

  CrossDefinitionList m_definitions;
};

class CrossTermList : public std::list<CrossTerm> {
public:
  CrossTerm& FindCrossTerm(const TVO::BaseString<wchar_t>& text);
  void GetCrossTermsXML(TVO::BaseString<wchar_t>& out, int indent) const;
};

class Definition : public DefinitionBase {
public:
  using DefinitionBase::DefinitionBase;
  int32_t GetFrequency() const { return m_infos.GetFrequency(); }
  CrossTerm& FindCrossTerm(const TVO::BaseString<wchar_t>& text) { return m_crossTerms.FindCrossTerm(text); }
  void GetXML(TVO::BaseString<wchar_t>& out, bool writeTranscription, int indent) const;

  int32_t m_partOfSpeech = 0;
  uint64_t m_recordOffset = 0;
  bool m_markup = false;
  CrossTermList m_crossTerms;
  TVO::BaseString<wchar_t> m_phoneticTranscription;
};

class DefinitionList : public std::list<Definition> {
public:
  Definition& FindDefinition(const TVO::BaseString<wchar_t>& text, bool* found = nullptr);
  void SortByFrequency();
  int32_t GetMaxFrequency() const;
  bool HasCrossDefinition() const;
  // False when two definitions carry different transcriptions (text then
  // empty); true with the shared one, or with an empty text when none has.
  bool GetCommonPhoneticTranscription(TVO::BaseString<wchar_t>& text) const;
  void GetXML(TVO::BaseString<wchar_t>& out, bool writeTranscription, int indent) const;
};

struct SDefinitionAndTermLength {
  int32_t termLength = 0;
  TVO::BaseString<wchar_t> definition;
};
using CDefinitionsTextList = std::vector<SDefinitionAndTermLength>;
using CorrectionResultsIndices = std::vector<int32_t>;

class Term : public TermBase {
public:
  using TermBase::TermBase;
  Definition& FindDefinition(const TVO::BaseString<wchar_t>& text, bool* found = nullptr) {
    return m_definitions.FindDefinition(text, found);
  }
  void SortDefinitions() { m_definitions.SortByFrequency(); }
  int32_t GetHookLength() const { return m_hookTo - m_hookFrom + 1; }
  int32_t GetMaxFrequency() const { return m_definitions.GetMaxFrequency(); }
  bool HasCrossDefinitions() const { return m_definitions.HasCrossDefinition(); }
  uint64_t GetFirstWordContext() const;
  void GetDefinitionsTextList(CDefinitionsTextList& list) const;
  void GetXML(TVO::BaseString<wchar_t>& out, XMLResultType type, int indent) const;

  DefinitionList m_definitions;
  int32_t m_hookFrom = 0;
  int32_t m_hookTo = -1;
  int32_t m_price = 100;
  int32_t m_relevancy = -1;
  bool m_sourceWord = false;
};

struct TermIndexForResults {
  int32_t hookLength = 0;
  int32_t maxFrequency = 0;
  TVO::BaseString<wchar_t> text;
  bool sourceWord = false;
  // Longer spans first, then terms reached through their own source word,
  // then higher frequency, then text.
  bool operator<(const TermIndexForResults& other) const;
};

struct TermIndexForCorrections {
  int32_t price = 0;
  int32_t relevancy = 0;
  // Higher relevancy first, then lower price.
  bool operator<(const TermIndexForCorrections& other) const;
  bool operator==(const TermIndexForCorrections& other) const = default;
};

class DefinitionFrequencyExtractor : public IndexExtractor<Definition, int32_t> {
public:
  int32_t GetItemIndex(const Definition& definition) const override { return definition.GetFrequency(); }
};

class ResultsTermIndexExtractor : public IndexExtractor<Term, TermIndexForResults> {
public:
  TermIndexForResults GetItemIndex(const Term& term) const override;
};

class CorrectionsTermIndexExtractor : public IndexExtractor<Term, TermIndexForCorrections> {
public:
  TermIndexForCorrections GetItemIndex(const Term& term) const override;
};

// price × 200 / (100 + relevancy).
class CorrectionsTermThIndexExtractor : public IndexExtractor<Term, double> {
public:
  double GetItemIndex(const Term& term) const override;
};

class TermList : public std::list<Term> {
public:
  // The first term of the text, or a new one at the end. Found through an
  // index, so that a result that collects many terms (a long text's
  // context analysis) does not compare each new one with all before it; a
  // term keeps the text it was added with.
  Term& FindTerm(const TVO::BaseString<wchar_t>& text, bool* found = nullptr);
  // Hidden so that the index goes with the terms it points to.
  void clear() {
    m_index = STermIndex();
    std::list<Term>::clear();
  }
  iterator erase(const_iterator at) {
    m_index = STermIndex();
    return std::list<Term>::erase(at);
  }
  iterator erase(const_iterator from, const_iterator to) {
    m_index = STermIndex();
    return std::list<Term>::erase(from, to);
  }
  void SortResults();
  void SortCorrections();
  void ReduceCorrectionsByThreshold();
  uint64_t GetFirstWordContext() const;
  bool GetFirstContext(int32_t& from, int32_t& to) const;
  void GetDefinitionsTextList(CDefinitionsTextList& list) const;
  void DumpCorrectionsInfo(std::ostream& out) const;
  void GetTermsXML(TVO::BaseString<wchar_t>& out, XMLResultType type) const;

  TVO::BaseString<char> m_glossaryURI;
  TVO::BaseString<char> m_crossURI;
  IBSTransContext* m_context = nullptr;

private:
  // The terms by text, for as many terms as count says; rebuilt when the
  // list's size differs (terms added or removed around FindTerm). A copy
  // starts empty: its pointers would be the other list's.
  struct STermIndex {
    std::unordered_map<std::wstring, Term*> terms;
    size_t count = 0;
    STermIndex() = default;
    STermIndex(const STermIndex&) {}
    STermIndex& operator=(const STermIndex&) {
      terms.clear();
      count = 0;
      return *this;
    }
  };
  STermIndex m_index;
};

// One correction candidate.
class BXMLResultElement {
public:
  BXMLResultElement() = default;
  BXMLResultElement(CGlossarySearch* glossary, const TVO::BaseString<wchar_t>& term,
                    const TVO::BaseString<wchar_t>& definition, const TVO::BaseString<wchar_t>& sourceWord,
                    const CBinaryTermPropertiesMap& properties, int32_t price, int32_t relevancy, bool markup)
      : m_glossary(glossary), m_term(term), m_definition(definition), m_sourceWord(sourceWord),
        m_properties(properties), m_price(price), m_relevancy(relevancy), m_markup(markup) {}
  BXMLResultElement(const BXMLResultElement&) = default;
  BXMLResultElement& operator=(const BXMLResultElement&) = default;
  virtual ~BXMLResultElement() = default;

  void SetCorrectionPrice(int32_t price) { m_price = price; }
  void SetGlossRelevancy(int32_t relevancy) { m_relevancy = relevancy; }
  const TVO::BaseString<wchar_t>& GetFirstTerm() const { return m_sourceWord; }

  CGlossarySearch* m_glossary = nullptr;
  TVO::BaseString<wchar_t> m_term;
  TVO::BaseString<wchar_t> m_definition;
  TVO::BaseString<wchar_t> m_sourceWord;
  CBinaryTermPropertiesMap m_properties;
  int32_t m_price = 0;
  int32_t m_relevancy = 0;
  bool m_markup = false;
};
using BXMLResultElementArray = std::vector<BXMLResultElement>;

class BXMLResult {
public:
  BXMLResult(IBSTransContext* context, XMLResultType type);
  virtual ~BXMLResult() = default;
  BXMLResult(const BXMLResult&) = delete;
  BXMLResult& operator=(const BXMLResult&) = delete;

  // Always 0. crossSource is only handed on to the cross lookup.
  int AddTerm(CGlossarySearch* glossary, CGlossarySearch* crossGlossary, const TVO::BaseString<wchar_t>& term,
              const TVO::BaseString<wchar_t>& sourceWord, const TVO::BaseString<wchar_t>& crossSource,
              const TVO::BaseString<wchar_t>& definition, const CBinaryTermPropertiesMap& properties,
              uint64_t recordOffset, int32_t hookFrom, int32_t hookTo, bool sourceWordFlag, bool markup,
              int32_t price, int32_t relevancy);
  int AddCorrection(CGlossarySearch* glossary, const TVO::BaseString<wchar_t>& term,
                    const TVO::BaseString<wchar_t>& definition, const TVO::BaseString<wchar_t>& sourceWord,
                    const CBinaryTermPropertiesMap& properties, int32_t price, int32_t relevancy, bool markup);
  // Commits the candidates in list order; the first bad index or price ends
  // the commit with its code, terms committed before it stay.
  int CommitCorrections(const CorrectionResultsIndices& indices);
  int AddCrossTranslations(CGlossarySearch* source, CGlossarySearch* cross, const CBinaryTermPropertiesMap& properties,
                           const TVO::BaseString<wchar_t>& term, const TVO::BaseString<wchar_t>& definition,
                           int32_t partOfSpeech, const BXMLResult& crossResult);
  void AddTermProperties(CGlossarySearch* glossary, Term& term, Definition& definition,
                         const TVO::BaseString<wchar_t>& termText, int32_t* partOfSpeech,
                         const CBinaryTermPropertiesMap& properties);
  static bool TranslatePOS(const CGlossarySearch* glossary, TVO::BaseString<wchar_t>& text);

  void AddInternalInformationContent(const TVO::BaseString<wchar_t>& term, const TVO::BaseString<wchar_t>& definition);
  // Parser failures pass through as the preview parser throws them.
  bool AddBuilderPreviewContent(const unsigned char* bytes, uint32_t length, TVO::BaseString<wchar_t>& firstText,
                                TVO::BaseString<wchar_t>& fileName, TVO::BaseString<wchar_t>& utf8Text);

  void SortResults() { m_terms.SortResults(); }
  void SortCorrections() { m_terms.SortCorrections(); }
  void ReduceCorrectionsByThreshold() { m_terms.ReduceCorrectionsByThreshold(); }
  void DeleteAll() { m_terms.clear(); }

  // Null for an index outside the array.
  BXMLResultElement* GetCorrectionsElement(int index);
  const BXMLResultElement* GetCorrectionsElement(int index) const;
  int GetCorrectionsArraySize() const { return static_cast<int>(m_elements.size()); }
  bool IsEmpty() const { return m_terms.empty() && m_elements.empty(); }
  bool IsCrossTranslation() const { return m_type == kResultCrossTranslation; }

  uint64_t GetFirstWordContext() const { return m_terms.GetFirstWordContext(); }
  bool GetFirstContext(int32_t& from, int32_t& to) const { return m_terms.GetFirstContext(from, to); }
  void GetDefinitionsTextList(CDefinitionsTextList& list) const { m_terms.GetDefinitionsTextList(list); }
  void DumpCorrectionsInfo(std::ostream& out) const;

  // The result XML (result_xml.cpp). GetXML: false when nothing was written.
  bool GetXML(TVO::BaseString<wchar_t>& out, bool* cross = nullptr) const;
  void GetTermsXML(TVO::BaseString<wchar_t>& out) const { m_terms.GetTermsXML(out, m_type); }
  void GetSynonymsXML(TVO::BaseString<wchar_t>& out) const;
  void GetRelatedTermsXML(TVO::BaseString<wchar_t>& out) const;

  XMLResultType GetResultType() const { return m_type; }
  void SetResultType(XMLResultType type) { m_type = type; }
  IBSTransContext* GetContext() const { return m_context; }
  const TermList& GetTerms() const { return m_terms; }
  TermList& GetTerms() { return m_terms; }

private:
  XMLResultType m_type;
  TermList m_terms;
  BXMLResultElementArray m_elements;
  IBSTransContext* m_context;
};

// Parts of speech of two glossaries: Hebrew (14) against English (0) by the
// table below, other pairs by equality.
bool MatchPOS(int32_t pos1, int32_t language1, int32_t pos2, int32_t language2);
bool MatchPOSHebrewEnglish(int32_t hebrew, int32_t english);
