/*
 * Builds the result of a glossary search: a list of terms, their definitions and the cross terms
 * below them, in which entries with the same text are merged. AddTerm finds or makes the term and
 * definition, turns binary properties into XML values and then asks a cross glossary, for which
 * AddCrossTranslations copies what fits. Corrections take a detour: AddCorrection only stores
 * candidates, and CommitCorrections later passes the chosen ones to AddTerm. m_type changes along
 * the way and steers later steps. Corrections have to be sorted before
 * ReduceCorrectionsByThreshold, which keeps the front of the list.
 */
#include "engine/glossary/search/result_model.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/number_property.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/builder_preview.h"

#include <cstdio>
#include <cwchar>
#include <ostream>

using WString = TVO::BaseString<wchar_t>;
using namespace ResultModelCodes;

namespace {

WString Decimal(long long value) {
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%lld", value);
  return WString(buffer);
}

// Scans for an exact text match and appends when there is none. The reference leads into the list
// itself, and callers fill the element through it. found may be null.
template <class List>
auto& FindOrAppend(List& list, const WString& text, bool* found) {
  for (auto& element : list) {
    if (element.m_text == text) {
      if (found != nullptr) {
        *found = true;
      }
      return element;
    }
  }
  if (found != nullptr) {
    *found = false;
  }
  list.emplace_back(text);
  return list.back();
}

}  // namespace

// ---- Model elements --------------------------------------------------------

int32_t InfosMap::GetFrequency() const {
  const auto it = find(WString(L"tvo:Frequency"));
  if (it == end()) {
    return 0;
  }
  return static_cast<int32_t>(std::wcstol(it->second.c_str(), nullptr, 10));
}

CrossDefinition& CrossDefinitionList::FindCrossDefinition(const WString& text) {
  return FindOrAppend(*this, text, nullptr);
}

CrossTerm& CrossTermList::FindCrossTerm(const WString& text) {
  return FindOrAppend(*this, text, nullptr);
}

Definition& DefinitionList::FindDefinition(const WString& text, bool* found) {
  return FindOrAppend(*this, text, found);
}

void DefinitionList::SortByFrequency() {
  SortContainerByIndexExtractor(*this, DefinitionFrequencyExtractor(), kOrderAscendingReversed);
}

int32_t DefinitionList::GetMaxFrequency() const {
  int32_t best = 0;
  // The flag makes the first definition count even when its frequency is negative: -5 and -3 give
  // -3, while an empty list gives 0.
  bool any = false;
  for (const Definition& d : *this) {
    const int32_t f = d.GetFrequency();
    if (!any || f > best) {
      best = f;
      any = true;
    }
  }
  return best;
}

bool DefinitionList::HasCrossDefinition() const {
  for (const Definition& d : *this) {
    if (!d.m_crossTerms.empty()) {
      return true;
    }
  }
  return false;
}

// Definitions without a transcription are passed over, and the rest must agree. True with an empty
// text means that none has one, so the caller has to look at the text too; two different
// transcriptions give false and clear it.
bool DefinitionList::GetCommonPhoneticTranscription(WString& text) const {
  text.clear();
  for (const Definition& d : *this) {
    if (d.m_phoneticTranscription.empty()) {
      continue;
    }
    if (text.empty()) {
      text = d.m_phoneticTranscription;
    } else if (text != d.m_phoneticTranscription) {
      text.clear();
      return false;
    }
  }
  return true;
}

uint64_t Term::GetFirstWordContext() const {
  return m_definitions.empty() ? 0 : m_definitions.front().m_recordOffset;
}

void Term::GetDefinitionsTextList(CDefinitionsTextList& list) const {
  for (const Definition& d : m_definitions) {
    list.push_back({GetHookLength(), d.m_text});
  }
}

// ---- Ordering keys ---------------------------------------------------------

bool TermIndexForResults::operator<(const TermIndexForResults& other) const {
  // Smaller means earlier in the results: the longer hook first, then terms marked as source
  // words, then the higher frequency, and the text in ascending order last.
  if (hookLength != other.hookLength) {
    return hookLength > other.hookLength;
  }
  if (sourceWord != other.sourceWord) {
    return sourceWord;
  }
  if (maxFrequency != other.maxFrequency) {
    return maxFrequency > other.maxFrequency;
  }
  return text < other.text;
}

bool TermIndexForCorrections::operator<(const TermIndexForCorrections& other) const {
  // Higher relevancy comes first and price only breaks ties, the lower one winning. AddTerm uses
  // the same order to decide which of two corrections to keep.
  if (relevancy != other.relevancy) {
    return relevancy > other.relevancy;
  }
  return price < other.price;
}

TermIndexForResults ResultsTermIndexExtractor::GetItemIndex(const Term& term) const {
  // The values follow the field order of the key, not the order of comparison. Hook length and
  // frequency are both numbers, so swapping them would still compile and quietly spoil the sort.
  return {term.GetHookLength(), term.GetMaxFrequency(), term.m_text, term.m_sourceWord};
}

TermIndexForCorrections CorrectionsTermIndexExtractor::GetItemIndex(const Term& term) const {
  return {term.m_price, term.m_relevancy};
}

double CorrectionsTermThIndexExtractor::GetItemIndex(const Term& term) const {
  // Relevancy lowers the combined price: 10 stays 10 at relevancy 100 and becomes 20 at relevancy
  // 0. The literals are doubles, so nothing is cut to whole numbers.
  return term.m_price * 200.0 / (100.0 + term.m_relevancy);
}

// ---- Term list -------------------------------------------------------------

Term& TermList::FindTerm(const WString& text, bool* found) {
  const auto rebuild = [this] {
    m_index = STermIndex();
    for (Term& term : *this) {
      m_index.terms.emplace(term.m_text, &term);
    }
    m_index.count = size();
  };
  // Another count means that terms came or went without this method, as when
  // ReduceCorrectionsByThreshold erases some. The index holds plain pointers to the terms, so it
  // is built anew before one that may be gone is followed.
  if (m_index.count != size()) {
    rebuild();
  }
  auto at = m_index.terms.find(text);
  if (at != m_index.terms.end() && at->second->m_text != text) {
    // A term's text changed after it was indexed.
    rebuild();
    at = m_index.terms.find(text);
  }
  if (found != nullptr) {
    *found = at != m_index.terms.end();
  }
  if (at != m_index.terms.end()) {
    return *at->second;
  }
  emplace_back(text);
  m_index.terms.emplace(text, &back());
  ++m_index.count;
  return back();
}

void TermList::SortResults() {
  SortContainerByIndexExtractor(*this, ResultsTermIndexExtractor(), kOrderAscending);
  for (Term& term : *this) {
    term.SortDefinitions();
  }
}

void TermList::SortCorrections() {
  SortContainerByIndexExtractor(*this, CorrectionsTermIndexExtractor(), kOrderAscending);
}

void TermList::ReduceCorrectionsByThreshold() {
  if (empty()) {
    return;
  }
  const CorrectionsTermThIndexExtractor score;
  std::vector<double> scores;
  ExtractSortedIndices(*this, score, scores);
  // The list itself keeps its order; only the extracted scores are sorted. With a first score of
  // 10 the limit is 15.000: a term at exactly 15 stays and one at 15.1 goes.
  const double threshold = 1.5 * scores.front();
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", threshold);
  ReportLog(kCuttingCorrections, text);
  for (auto it = begin(); it != end();) {
    if (score.GetItemIndex(*it) > threshold) {
      it = erase(it);
    } else {
      ++it;
    }
  }
  // This cut goes by position, not by score, so the seven kept are the best ones only when
  // SortCorrections has run before.
  constexpr size_t kKept = 7;
  if (size() > kKept) {
    ReportLog(kKeepingCorrections, static_cast<int>(kKept));
    erase(std::next(begin(), kKept), end());
  }
}

uint64_t TermList::GetFirstWordContext() const {
  return empty() ? 0 : front().GetFirstWordContext();
}

bool TermList::GetFirstContext(int32_t& from, int32_t& to) const {
  if (empty()) {
    from = -1;
    to = -1;
    return false;
  }
  from = front().m_hookFrom;
  to = front().m_hookTo;
  return true;
}

void TermList::GetDefinitionsTextList(CDefinitionsTextList& list) const {
  for (const Term& term : *this) {
    term.GetDefinitionsTextList(list);
  }
}

void TermList::DumpCorrectionsInfo(std::ostream& out) const {
  out << "\nCorrections - Merged list from all glossaries\n=============================================\n";
  const CorrectionsTermThIndexExtractor score;
  for (const Term& term : *this) {
    TVO::BaseString<char> text;
    ConvertTextFormat(term.m_text.data(), static_cast<uint32_t>(term.m_text.size()), kUtf8CodePage, text);
    char line[256];
    std::snprintf(line, sizeof line, "Corrections Price = %3d,  Relevancy = %3d,  Combined Price = %2.3f", term.m_price,
                  term.m_relevancy, score.GetItemIndex(term));
    out << "Term: " << text;
    // Pads by the length of the wide text, not of its UTF-8 bytes, so that accented letters do not
    // shift the column; Haus gets six spaces.
    for (size_t n = term.m_text.size(); n < 10; ++n) {
      out << ' ';
    }
    out << ",  " << line << "\n";
  }
  out << "\n";
}

// ---- The result ------------------------------------------------------------

BXMLResult::BXMLResult(IBSTransContext* context, XMLResultType type) : m_type(type), m_context(context) {
  m_terms.m_context = context;
}

int BXMLResult::AddTerm(CGlossarySearch* glossary, CGlossarySearch* crossGlossary, const WString& termText,
                        const WString& sourceWord, const WString& crossSource, const WString& definitionText,
                        const CBinaryTermPropertiesMap& properties, uint64_t recordOffset, int32_t hookFrom,
                        int32_t hookTo, bool sourceWordFlag, bool markup, int32_t price, int32_t relevancy) {
  if (glossary != nullptr) {
    m_terms.m_glossaryURI = glossary->GlossaryURI;
  }
  if (crossGlossary != nullptr) {
    m_terms.m_crossURI = crossGlossary->GlossaryURI;
  }
  bool existed = false;
  Term& term = m_terms.FindTerm(termText, &existed);
  // A price other than 0 marks a correction, and of two for the same term the better one wins.
  // Stored at relevancy 50 and price 20, a term ignores a new one at 50 and 30 but gives way to
  // one at 60 and 30; its old definitions then go, as they belong to the worse match.
  if (price != 0 && existed) {
    const TermIndexForCorrections stored{term.m_price, term.m_relevancy};
    const TermIndexForCorrections given{price, relevancy};
    if (stored < given || stored == given) {
      return 0;
    }
    term.m_definitions.clear();
  }
  Definition& definition = term.FindDefinition(definitionText);
  // Both ends are inclusive, so 3 to 5 has length 3. The longest hook seen for the term is kept,
  // and its two ends are replaced together.
  if (term.GetHookLength() < hookTo - hookFrom + 1) {
    term.m_hookFrom = hookFrom;
    term.m_hookTo = hookTo;
  }
  if (glossary != nullptr && (glossary->GlossaryTypeFlags & 0x100u) != 0) {
    m_type = kResultFirstDefinitionOnly;
    return 0;
  }
  term.m_price = std::min(term.m_price, price);
  term.m_relevancy = std::max(term.m_relevancy, relevancy);
  term.m_sourceWord = term.m_sourceWord || sourceWordFlag;
  // Has to run before the cross search below, which is given the part of speech that this call
  // fills in.
  AddTermProperties(glossary, term, definition, termText, &definition.m_partOfSpeech, properties);
  definition.m_recordOffset = recordOffset;
  definition.m_markup = markup;
  if (m_type == kResultNothing) {
    m_type = kResultTranslation;
  }
  if (sourceWord != termText) {
    definition.m_conjugationSource = sourceWord;
  }
  if (crossGlossary != nullptr && crossGlossary->IsAttached()) {
    crossGlossary->GetCrossTranslations(glossary, properties, termText, crossSource, definitionText,
                                        definition.m_partOfSpeech, *this);
  }
  return 0;
}

void BXMLResult::AddTermProperties(CGlossarySearch* glossary, Term& term, Definition& definition,
                                   const WString& termText, int32_t* partOfSpeech,
                                   const CBinaryTermPropertiesMap& properties) {
  // Saved before the values are cleared, so a keyword from an earlier call outlives the refill.
  // Without one the term text serves, and it is written back at the end only for corrections.
  WString keyword = termText;
  const auto stored = definition.m_infos.find(WString(L"tvo:KeyWord"));
  if (stored != definition.m_infos.end()) {
    keyword = stored->second;
  }
  definition.m_infos.clear();
  if (partOfSpeech != nullptr) {
    *partOfSpeech = 0;
  }
  const uint8_t winCharset = glossary != nullptr ? glossary->SourceWinCharset : 0;
  for (const auto& [id, bytes] : properties) {
    // Tested before the cast below, which would turn 65537 into 1 and treat an unknown property as
    // a part of speech.
    if (id < 0 || id > 0xFFFF) {
      continue;
    }
    WString tag;
    TermPropertyType type = kTermPropertyNumber;
    if (!ConvertTermPropertyID2XML(static_cast<uint16_t>(id), tag, type) || tag.empty()) {
      continue;
    }
    switch (id) {
      case 1: {
        const int32_t value = NumberPropertyValue(bytes);
        if (partOfSpeech != nullptr) {
          *partOfSpeech = value;
        }
        WString text = Decimal(value);
        if (TranslatePOS(glossary, text)) {
          definition.m_infos[WString(L"tvo:POS")] = text;
        }
        break;
      }
      case 3:
        definition.m_infos[WString(L"tvo:Frequency")] = Decimal(NumberPropertyValue(bytes));
        break;
      case 8:
      case 24:
      case 27: {
        TVO::BaseString<char> narrow(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength());
        CBinaryTermPropertiesMap::UnEscapeString(narrow, winCharset);
        WString wide;
        if (!CTVDTranslationRecord::ReplaceBHTMLCharsetTags(reinterpret_cast<const unsigned char*>(narrow.data()),
                                                            static_cast<uint32_t>(narrow.size()),
                                                            CCharset(winCharset), 0, wide)) {
          ReportLog(kBadTermProperty, tag.c_str());
          break;
        }
        if (id == 27) {
          definition.m_phoneticTranscription = wide;
        } else {
          definition.m_infos[WString(id == 8 ? L"tvo:Source" : L"tvo:Conj")] = wide;
        }
        break;
      }
      case 25:
        term.m_infos[WString(L"tvo:MultipleTerms")] = Decimal(NumberPropertyValue(bytes));
        break;
      default:
        break;
    }
  }
  if (glossary != nullptr && glossary->SourceIsRightToLeft) {
    term.m_infos[WString(L"tvo:Direction")] = L"rtl";
    term.m_infos[WString(L"tvo:Align")] = L"right";
  }
  if (glossary != nullptr && glossary->TargetIsRightToLeft) {
    definition.m_infos[WString(L"tvo:Direction")] = L"rtl";
    definition.m_infos[WString(L"tvo:Align")] = L"right";
  }
  if (m_type == kResultCorrections) {
    definition.m_infos[WString(L"tvo:KeyWord")] = keyword;
  }
}

// Looks the number up in a table of the form |1,noun|11,verb. Bar and comma are part of the key,
// so 1 finds noun and is not mistaken for the end of 11; the name runs to the next bar or, for the
// last entry, to the end of the table. Numbers longer than three characters are refused, and text
// is unchanged whenever the answer is false.
bool BXMLResult::TranslatePOS(const CGlossarySearch* glossary, WString& text) {
  if (glossary == nullptr || text.size() > 3 || glossary->WidePartOfSpeechTable.empty()) {
    return false;
  }
  const WString& table = glossary->WidePartOfSpeechTable;
  const WString key = L"|" + text + L",";
  const size_t at = table.find(key);
  if (at == WString::npos) {
    return false;
  }
  const size_t from = at + key.size();
  const size_t bar = table.find(L'|', from);
  text = table.substr(from, bar == WString::npos ? WString::npos : bar - from);
  return true;
}

// Hebrew codes 61 to 66 all pass for English 48, and 61 to 63 pass for 49 as well: Hebrew 62
// matches both, 65 only 48. Any other English code needs the same Hebrew code.
bool MatchPOSHebrewEnglish(int32_t hebrew, int32_t english) {
  if (english == 48) {
    return hebrew == 48 || (hebrew >= 61 && hebrew <= 66);
  }
  if (english == 49) {
    return hebrew == 49 || (hebrew >= 61 && hebrew <= 63);
  }
  return hebrew == english;
}

bool MatchPOS(int32_t pos1, int32_t language1, int32_t pos2, int32_t language2) {
  constexpr int32_t kEnglish = 0;
  constexpr int32_t kHebrew = 14;
  // Either order of the two languages works, since the arguments are swapped to put the Hebrew
  // code first. Any other pair, an unknown language of -1 included, needs equal codes.
  if (language1 == kHebrew && language2 == kEnglish) {
    return MatchPOSHebrewEnglish(pos1, pos2);
  }
  if (language1 == kEnglish && language2 == kHebrew) {
    return MatchPOSHebrewEnglish(pos2, pos1);
  }
  return pos1 == pos2;
}

int BXMLResult::AddCrossTranslations(CGlossarySearch* source, CGlossarySearch* cross,
                                     const CBinaryTermPropertiesMap& properties, const WString& termText,
                                     const WString& definitionText, int32_t partOfSpeech,
                                     const BXMLResult& crossResult) {
  (void)properties;
  Definition& definition = m_terms.FindTerm(termText).FindDefinition(definitionText);
  const int32_t sourceLanguage = source != nullptr ? source->SourceLanguageIndex : -1;
  const int32_t crossLanguage = cross != nullptr ? cross->SourceLanguageIndex : -1;
  for (const Term& crossTerm : crossResult.m_terms) {
    CrossTerm* target = nullptr;
    for (const Definition& crossDefinition : crossTerm.m_definitions) {
      const bool accepted = crossDefinition.m_partOfSpeech == 0 || partOfSpeech == 0 ||
                            MatchPOS(partOfSpeech, sourceLanguage, crossDefinition.m_partOfSpeech, crossLanguage);
      if (!accepted) {
        continue;
      }
      // Made on the first accepted definition, so a cross term whose definitions are all turned
      // down leaves no empty entry behind.
      if (target == nullptr) {
        target = &definition.FindCrossTerm(crossTerm.m_text);
        for (const auto& [name, value] : crossTerm.m_infos) {
          target->m_infos[name] = value;
        }
      }
      CrossDefinition& copy = target->FindCrossDefinition(crossDefinition.m_text);
      for (const auto& [name, value] : crossDefinition.m_infos) {
        copy.m_infos[name] = value;
      }
      copy.m_conjugationSource = crossDefinition.m_conjugationSource;
      // A result of bare terms stays one and only changes to its cross form; the type is left
      // alone when nothing was accepted.
      m_type = (m_type == kResultBareTerms || m_type == kResultBareTermsCross) ? kResultBareTermsCross
                                                                                 : kResultCrossTranslation;
    }
  }
  return 0;
}

int BXMLResult::AddCorrection(CGlossarySearch* glossary, const WString& term, const WString& definition,
                              const WString& sourceWord, const CBinaryTermPropertiesMap& properties, int32_t price,
                              int32_t relevancy, bool markup) {
  if (price < 0) {
    return ReportLog(kInvalidPrice, price);
  }
  m_elements.emplace_back(glossary, term, definition, sourceWord, properties, price, relevancy, markup);
  return 0;
}

BXMLResultElement* BXMLResult::GetCorrectionsElement(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_elements.size()) {
    return nullptr;
  }
  return &m_elements[static_cast<size_t>(index)];
}

const BXMLResultElement* BXMLResult::GetCorrectionsElement(int index) const {
  return const_cast<BXMLResult*>(this)->GetCorrectionsElement(index);
}

int BXMLResult::CommitCorrections(const CorrectionResultsIndices& indices) {
  for (int32_t index : indices) {
    // Set before AddTerm, which writes tvo:KeyWord only for this type, and set again in each round
    // because a glossary can make AddTerm change it. With no indices the type stays as it was.
    m_type = kResultCorrections;
    const BXMLResultElement* element = GetCorrectionsElement(index);
    if (element == nullptr) {
      return ReportLog(kInvalidIndex, index);
    }
    // AddCorrection refuses negative prices, but the element may have been changed since through
    // the pointer that GetCorrectionsElement returns.
    if (element->m_price < 0) {
      return ReportLog(kInvalidPrice, element->m_price);
    }
    // A copy: AddTerm may reach code that adds candidates.
    const BXMLResultElement e = *element;
    // A correction has no place in the searched text, so both hook ends are -1, and with no cross
    // glossary no cross translations are added.
    AddTerm(e.m_glossary, nullptr, e.m_term, WString(), WString(), e.m_definition, e.m_properties, 0, -1, -1, false,
            e.m_markup, e.m_price, e.m_relevancy);
  }
  return 0;
}

void BXMLResult::AddInternalInformationContent(const WString& termText, const WString& definitionText) {
  Term& term = m_terms.FindTerm(termText);
  Definition& definition = term.FindDefinition(definitionText);
  term.m_hookFrom = 0;
  term.m_hookTo = 0;
  definition.m_recordOffset = 0;
  definition.m_markup = false;
  m_terms.m_glossaryURI = kInternalInformationURI;
}

bool BXMLResult::AddBuilderPreviewContent(const unsigned char* bytes, uint32_t length, WString& firstText,
                                          WString& fileName, WString& utf8Text) {
  WString termText;
  WString definitionText;
  if (!ParsePreviewContent(bytes, length, termText, definitionText, firstText, fileName, utf8Text)) {
    return false;
  }
  Term& term = m_terms.FindTerm(termText);
  Definition& definition = term.FindDefinition(definitionText);
  term.m_hookFrom = 0;
  // The end is inclusive: Haus spans 0 to 3, and an empty term gets -1, which makes the length 0.
  term.m_hookTo = static_cast<int32_t>(termText.size()) - 1;
  definition.m_recordOffset = 0;
  definition.m_markup = false;
  m_terms.m_glossaryURI = kBuilderPreviewURI;
  return true;
}

void BXMLResult::DumpCorrectionsInfo(std::ostream& out) const {
  m_terms.DumpCorrectionsInfo(out);
}
