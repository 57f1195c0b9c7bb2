// Finding the installed glossaries that hold the clicked word of a text
// through the words-to-glossary index, and filtering and ordering them for
// one client.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/uri/uri.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/language_services.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/morphology.h"

#include <algorithm>
#include <memory>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Bit of GlossaryTypeFlags tested by HasTalveroHebrewMorphologyGlossaries; FindGlossaries adds
// such glossaries only when the clicked word may be Hebrew.
constexpr uint32_t kHebrewMorphologyFlag = 0x2000;
// These numbers are language indexes, compared directly with the source and target indexes of the
// glossary attributes and with the keys of the classification maps.
constexpr int32_t kHebrew = 14;
constexpr int32_t kEnglish = 0;
constexpr int32_t kOtherLanguage = 17;

bool Contains(const IntList& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// ---- The list of found glossaries.

bool CDictionariesAndLengthsVector::FindAndEraseByURI(const char* uri) {
  for (auto it = begin(); it != end(); ++it) {
    if (it->attributes.GlossaryURI == uri) {
      erase(it);
      return true;
    }
  }
  return false;
}

// An empty list gives 0, which AddTalveroHebrewMorphologyDictionaries then uses as the text length
// of what it adds.
int32_t CDictionariesAndLengthsVector::GetMinimalTextLength() const {
  if (empty()) {
    return 0;
  }
  int32_t minimal = front().textLength;
  for (const SDictionaryAndTextLength& entry : *this) {
    minimal = std::min(minimal, entry.textLength);
  }
  return minimal;
}

bool CDictionariesAndLengthsVector::HasTalveroHebrewMorphologyGlossaries() const {
  TVO_CRASH_GUARD(guard, L"DLV::HBHMG()");
  return std::any_of(begin(), end(), [](const SDictionaryAndTextLength& entry) {
    return (entry.attributes.GlossaryTypeFlags & kHebrewMorphologyFlag) != 0;
  });
}

// ---- The client's order.

bool SClientGlossaryIndex::operator<(const SClientGlossaryIndex& other) const {
  if (textLength != other.textLength) {
    return textLength > other.textLength;
  }
  if (languagePosition != other.languagePosition) {
    return languagePosition < other.languagePosition;
  }
  if (automatic != other.automatic) {
    return automatic;
  }
  if (classified != other.classified) {
    return classified;
  }
  // Both sides have the same classified value here, so the client's order is compared between
  // unclassified glossaries only. Classified ones go on to their group value.
  if (!classified && orderPosition != other.orderPosition) {
    return orderPosition < other.orderPosition;
  }
  if (groupValue != other.groupValue) {
    return groupValue < other.groupValue;
  }
  return tieValue < other.tieValue;
}

// Builds the sort key of one entry. Values that cannot be found get a number past the end of their
// list, so that the entry sorts behind those that were found.
SClientGlossaryIndex CClientGlossariesListIndexExtractor::GetItemIndex(const SDictionaryAndTextLength& entry) const {
  const SCommonDictionaryAttributes& attributes = entry.attributes;
  SClientGlossaryIndex key;
  key.textLength = entry.textLength;
  // The default group value is one more than the number of classified glossaries, for example 11
  // with ten of them; an entry in m_group replaces it below.
  key.groupValue = (m_classifications != nullptr ? m_classifications->GetNumberOfClassifiedGlossaries() : 0) + 1;
  key.automatic = URI(attributes.GlossaryURI).IsAutoGloss();
  // The term count is negated so that the larger glossary sorts first: 5000 terms give -5000,
  // which is less than the -200 of a smaller one. Capping at INT32_MAX first keeps the cast and
  // the negation in range.
  key.tieValue = -static_cast<int32_t>(std::min<uint32_t>(attributes.NumberOfTerms, INT32_MAX));
  // A URI missing from the order gets m_order.size() as its position and so follows the ordered
  // ones.
  const auto ordered = std::find(m_order.begin(), m_order.end(), attributes.GlossaryURI);
  key.orderPosition = static_cast<int32_t>(ordered - m_order.begin());

  const SGlossaryClassification* classification =
      m_classifications != nullptr ? m_classifications->GetGlossaryClassification(attributes.GlossaryURI) : nullptr;
  if (classification != nullptr) {
    key.classified = true;
    const auto group = classification->groups.find(m_group);
    if (group != classification->groups.end()) {
      key.groupValue = group->second;
    }
  }
  // Finds the first wanted language that fits. A classified glossary fits by the languages of its
  // classification, whatever its target language, and takes its tie value from there; an
  // unclassified one fits by its target language. With languages {5, 0}, an unclassified glossary
  // into 0 gets position 1, and one that fits neither gets 2.
  int32_t position = 0;
  for (int32_t language : m_languages) {
    if (classification != nullptr) {
      const auto value = classification->languages.find(language);
      if (value != classification->languages.end()) {
        key.tieValue = value->second;
        break;
      }
    } else if (language == attributes.TargetLanguageIndex) {
      break;
    }
    ++position;
  }
  key.languagePosition = position;
  return key;
}

// ---- Finding.

int32_t CGlossaryIndependentLookup::FindGlossaries(IBSTransContext* context, const WString& text, int32_t click,
                                                   bool includeAll, CDictionariesAndLengthsVector& list, int& start,
                                                   int& end) {
  TVO_CRASH_GUARD(guard, L"GIL::FG()");
  if (text.empty()) {
    return ReportLog(W2UCodes::kEmptyText);
  }
  // The list is emptied after the check for empty text, so a call with empty text leaves the
  // caller's list as it was, while later failures leave it empty.
  list.clear();
  // The shared lock is declared before the search and its detacher. Destruction runs in reverse,
  // so the detacher goes first, then the search, and the lock is held until both are gone.
  std::unique_ptr<IContentMapProtector> lock = m_map->Protect(IContentMap::kShared);
  if (!lock->IsLocked()) {
    return ReportLog(W2UCodes::kLockFailed);
  }
  CGlossarySearch search;
  CSearchDetacher detacher(search);
  int32_t result = m_map->InitGlossaryLookup(search, W2UNames::kIndexURI, context);
  if (result < 0) {
    return result;
  }
  // The unique_ptr owns the parser until release() below, so the early return after a failed
  // GetClickedWord still frees it.
  std::unique_ptr<::ILexicalParser> parser(CreateLexicalParserForText(text.c_str(), click, includeAll, true));
  WString word;
  int32_t wordClick = click;
  result = parser->GetClickedWord(text, click, word, wordClick, nullptr, nullptr, nullptr, nullptr, includeAll, false);
  if (result < 0) {
    return result;
  }
  // The word, not the whole text, decides the morphology. The languages set is filled by the same
  // call and is asked for Hebrew at the end.
  IntSet languages;
  ::IMorphology* morphology = CreateMorphologicalServiceForText(word, m_map->GetTextLanguageDetection(), languages);
  search.SetLexicalParser(AdaptLexicalParser(parser.release()));
  search.SetMorphologicalAnalyzer(AdaptMorphology(morphology));

  BXMLResult found(context, kResultTranslation);
  result = search.GetTranslations(text, click, includeAll, false, found, nullptr);
  if (result < 0) {
    return result;
  }
  // Sorting comes before GetFirstContext, so that start and end are taken from the sorted results.
  found.SortResults();
  int32_t from = 0, to = 0;
  if (found.GetFirstContext(from, to)) {
    start = from;
    end = to;
  }
  GetGlossariesFromDefinition(found, list);
  if (languages.count(kHebrew) != 0) {
    AddTalveroHebrewMorphologyDictionaries(context, text, click, includeAll, list);
  }
  return 0;
}

// Each definition found in the index is the URI that CGlossaryURIDefinitionParser stored there.
// The list is added to, not cleared.
void CGlossaryIndependentLookup::GetGlossariesFromDefinition(const BXMLResult& result,
                                                             CDictionariesAndLengthsVector& list) {
  TVO_CRASH_GUARD(guard, L"GIL::GGsFD()");
  CDefinitionsTextList definitions;
  result.GetDefinitionsTextList(definitions);
  for (const SDefinitionAndTermLength& definition : definitions) {
    // The definition comes out as XML text, so it is unescaped before the conversion to UTF-8;
    // otherwise a URI with an escaped "&" would not match the installed one. Definitions that do
    // not convert and excluded glossaries are passed over.
    WString plain = definition.definition;
    UnEscapeXML(plain);
    NString uri;
    if (ConvertTextFormat(plain.data(), static_cast<uint32_t>(plain.size()), kUtf8CodePage, uri) != 0 || IsExcluded(uri)) {
      continue;
    }
    // A glossary reached through several terms is listed once, with the
    // longest text any of them matched.
    auto listed = std::find_if(list.begin(), list.end(), [&uri](const SDictionaryAndTextLength& entry) {
      return entry.attributes.GlossaryURI == uri;
    });
    if (listed != list.end()) {
      // A glossary hit through terms of length 4 and 9 keeps one entry with length 9.
      listed->textLength = std::max(listed->textLength, definition.termLength);
      continue;
    }
    SInstalledGlossaryCopy glossary;
    // The index can name a glossary that has been uninstalled since it was built. Such a glossary
    // has no attributes in the map and is left out.
    if (!m_map->GetLookupFileAttributes(uri, true, glossary)) {
      continue;
    }
    SDictionaryAndTextLength entry;
    entry.attributes = glossary.attributes;
    entry.textLength = definition.termLength;
    list.push_back(entry);
  }
}

// Asks the installed Hebrew morphology dictionaries directly, without the index, and appends those
// whose own morphology recognises the clicked word. Nothing is done if the list already holds one.
void CGlossaryIndependentLookup::AddTalveroHebrewMorphologyDictionaries(IBSTransContext* context, const WString& text,
                                                                        int32_t click, bool includeAll,
                                                                        CDictionariesAndLengthsVector& list) {
  TVO_CRASH_GUARD(guard, L"GIL::ABHMD()");
  if (list.HasTalveroHebrewMorphologyGlossaries()) {
    return;
  }
  const std::vector<NString> uris = m_map->GetInstalledHebrewMorphologyDictionaries();
  if (uris.empty()) {
    return;
  }
  // Taken once before the loop. The added glossaries get the shortest length in the list, so they
  // never sort ahead of a longer match; with lengths 9 and 4 they get 4.
  const int32_t minimal = list.GetMinimalTextLength();
  for (const NString& uri : uris) {
    CGlossarySearch search;
    CSearchDetacher detacher(search);
    // A dictionary that cannot be opened ends the whole step, whereas one without services or
    // without a result for the word is merely skipped.
    if (m_map->InitGlossaryLookup(search, uri, context) < 0) {
      return;
    }
    GlossaryLanguageServices::ILexicalParser* parser = search.GetLexicalParser();
    GlossaryLanguageServices::IMorphology* morphology = search.GetMorphologicalAnalyzer();
    if (parser == nullptr || morphology == nullptr) {
      continue;
    }
    WString word;
    int wordClick = click;
    int first = 0, last = 0;
    if (parser->GetClickedWord(text, click, word, wordClick, nullptr, nullptr, &first, &last, includeAll, false) < 0) {
      continue;
    }
    CSearchTermSet terms;
    // The dictionary counts as a hit only if ChangeToBaseForm yields at least two terms; a single
    // one is not enough.
    if (morphology->ChangeToBaseForm(word, wordClick, first, last, &search, terms) < 0 || terms.size() <= 1) {
      continue;
    }
    SInstalledGlossaryCopy glossary;
    if (m_map->GetLookupFileAttributes(uri, false, glossary)) {
      SDictionaryAndTextLength entry;
      entry.attributes = glossary.attributes;
      entry.textLength = minimal;
      list.push_back(entry);
    }
  }
}

// Adds automatic glossaries for the wanted languages that the list does not yet serve, derived
// from the glossaries into English that are in it. If the list holds a glossary into 0 from
// another language and the languages are {0, 7}, then 0 is struck off and the automatic glossary
// for 7 is looked up for that base.
void CGlossaryIndependentLookup::AddAutoGlossaries(CDictionariesAndLengthsVector& list, const IntList& languages) {
  TVO_CRASH_GUARD(guard, L"GIL::GAGC()");
  IntList wanted = languages;
  // Positions are kept instead of pointers, because push_back below may move the entries.
  std::vector<size_t> bases;
  for (size_t i = 0; i < list.size(); ++i) {
    const SCommonDictionaryAttributes& attributes = list[i].attributes;
    if ((attributes.GlossaryTypeFlags & (0x4u | 0x4000u)) == 0) {
      continue;
    }
    if (attributes.TargetLanguageIndex == kEnglish && attributes.SourceLanguageIndex != kEnglish) {
      bases.push_back(i);
    }
    // A glossary from English into English is no base, but it still strikes English off the wanted
    // languages.
    const auto target = std::find(wanted.begin(), wanted.end(), attributes.TargetLanguageIndex);
    if (target != wanted.end()) {
      wanted.erase(target);
    }
  }
  const std::map<int32_t, NString>& codes = m_map->GetAutoGlossaryMap();
  const size_t present = list.size();
  for (int32_t language : wanted) {
    const auto code = codes.find(language);
    if (code == codes.end()) {
      continue;
    }
    for (size_t base : bases) {
      if (base >= present) {
        continue;
      }
      SInstalledGlossaryCopy automatic;
      // URI and length are copied out of the base before the list grows; the automatic glossary
      // inherits the length of text its base matched.
      const NString baseURI = list[base].attributes.GlossaryURI;
      const int32_t length = list[base].textLength;
      if (m_map->GetAutoGlossaryAttributes(baseURI, code->second, automatic)) {
        SDictionaryAndTextLength entry;
        entry.attributes = automatic.attributes;
        entry.textLength = length;
        list.push_back(entry);
      }
    }
  }
}

// Removes excluded URIs and, unless languages is empty, glossaries whose target language is not
// among them. With alsoSource, a matching source language saves a glossary too. The order of the
// list is not kept, so sorting has to come afterwards.
void CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(CDictionariesAndLengthsVector& list,
                                                                    const std::set<NString>& excluded,
                                                                    const IntList& languages, bool alsoSource) {
  TVO_CRASH_GUARD(guard, L"GIL::EGBSAL()");
  for (size_t i = 0; i < list.size();) {
    const SCommonDictionaryAttributes& attributes = list[i].attributes;
    bool remove = excluded.count(attributes.GlossaryURI) != 0;
    if (!remove && !languages.empty() && !Contains(languages, attributes.TargetLanguageIndex)) {
      remove = !(alsoSource && Contains(languages, attributes.SourceLanguageIndex));
    }
    if (!remove) {
      ++i;
      continue;
    }
    // The last entry fills the gap and i stays, because the moved entry has not been checked yet.
    // Removing A from A, B, C gives C, B. The test avoids assigning the last entry to itself.
    if (i + 1 != list.size()) {
      list[i] = list.back();
    }
    list.pop_back();
  }
}

ResultClassificationLevel CGlossaryIndependentLookup::GetHighestResultClassificationLevel(
    const CGlossaryClassifications* classifications, const CDictionariesAndLengthsVector& list) {
  TVO_CRASH_GUARD(guard, L"GIL::GHRCL()");
  ResultClassificationLevel level = kNoClassifiedResult;
  if (classifications == nullptr) {
    return level;
  }
  for (const SDictionaryAndTextLength& entry : list) {
    const SGlossaryClassification* classification =
        classifications->GetGlossaryClassification(entry.attributes.GlossaryURI);
    if (classification == nullptr) {
      continue;
    }
    for (const auto& language : classification->languages) {
      // A language key of zero or more, other than kOtherLanguage, gives the highest level and
      // ends the search. Negative keys give only kClassifiedByQU, so the loop goes on in case a
      // later one ranks higher.
      if (language.first >= 0 && language.first != kOtherLanguage) {
        return kClassifiedForLanguage;
      }
      if (language.first < 0) {
        level = kClassifiedByQU;
      }
    }
  }
  return level;
}

void CGlossaryIndependentLookup::RemoveLowerClassResults(const CGlossaryClassifications* classifications,
                                                         ResultClassificationLevel level,
                                                         CDictionariesAndLengthsVector& list) {
  TVO_CRASH_GUARD(guard, L"GIL::RLCR level=%d", static_cast<int>(level));
  if (level == kNoClassifiedResult || classifications == nullptr) {
    return;
  }
  CDictionariesAndLengthsVector kept;
  for (const SDictionaryAndTextLength& entry : list) {
    const SCommonDictionaryAttributes& attributes = entry.attributes;
    // Automatic glossaries and those into a language the classifications do not use are kept
    // without a classification, since they cannot be judged by it.
    if (URI(attributes.GlossaryURI).IsAutoGloss() || !classifications->IsLanguageUsed(attributes.TargetLanguageIndex)) {
      kept.push_back(entry);
      continue;
    }
    const SGlossaryClassification* classification = classifications->GetGlossaryClassification(attributes.GlossaryURI);
    // From here on the language is one the classifications use, so an unclassified glossary is
    // dropped.
    if (classification == nullptr) {
      continue;
    }
    // At the language level a glossary needs at least one key of zero or more; one with negative
    // keys only is dropped.
    if (level == kClassifiedByQU ||
        std::any_of(classification->languages.begin(), classification->languages.end(),
                    [](const auto& language) { return language.first >= 0; })) {
      kept.push_back(entry);
    }
  }
  list.swap(kept);
}

void CGlossaryIndependentLookup::SortClientGlossariesVector(const CGlossaryClassifications* classifications,
                                                            CDictionariesAndLengthsVector& list,
                                                            const IntList& languages,
                                                            const std::vector<NString>& order, const NString& group) {
  TVO_CRASH_GUARD(guard, L"GIL::SCGV()");
  // Each key is computed once, before the sort, because GetItemIndex parses the URI and searches
  // lists. Only key and position pairs are moved while sorting, and the entries are then copied in
  // the resulting order.
  const CClientGlossariesListIndexExtractor extractor(classifications, languages, order, group);
  // A stable sort, so that equivalent entries keep their list order.
  std::vector<std::pair<SClientGlossaryIndex, size_t>> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    keys.emplace_back(extractor.GetItemIndex(list[i]), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  CDictionariesAndLengthsVector sorted;
  sorted.reserve(list.size());
  for (const auto& key : keys) {
    sorted.push_back(list[key.second]);
  }
  list.swap(sorted);
}
