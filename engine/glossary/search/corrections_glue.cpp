/*
 * Serves a glossary search with three kinds of lookup: corrections for a clicked word, conjugation
 * tables, and stored morphological data for Hebrew words. A corrections run passes its gates,
 * reduces the word to base forms and hands them as start words to an engine. The engine can call
 * back with each candidate, and the lookup appends elements to the same BXMLResult and reports the
 * index range it added. Negative results are failures; 1 mostly means that there was nothing to do
 * or to add, but the separate-word lookup returns it when it did add an element.
 */
#include "engine/glossary/search/corrections_glue.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/language_indices.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"

#include <algorithm>
#include <cstring>

using namespace CorrectionsCodes;

namespace {

using WString = TVO::BaseString<wchar_t>;
using NString = TVO::BaseString<char>;

using SearchLanguages::kHebrewLanguage;
// Looked up among the properties of one definition, while the two below index properties of the
// whole glossary, so the values are not interchangeable.
constexpr int32_t kMorphologicalDataProperty = 16;
constexpr int kConjugationTitlesProperty = 59;
constexpr int kConjugationInstructionsProperty = 60;

}  // namespace

wchar_t IHebrewCorrectionsMorphology::GetEndian(wchar_t c) {
  switch (c) {
    case 0x05DB:
    case 0x05DE:
    case 0x05E0:
    case 0x05E4:
    case 0x05E6:
      // The subtraction holds just for the letters listed: ordinary mem 0x05DE gives final mem
      // 0x05DD. A final letter passed in falls to the default and gives 0.
      return static_cast<wchar_t>(c - 1);
    default:
      return 0;
  }
}

// ---- Corrections ----------------------------------------------------------------

namespace {

constexpr uint32_t kHebrewEngineFlag = 0x2000;
constexpr int32_t kMultipleTermsProperty = 25;
constexpr const char* kAllGlossariesURI = "TVO!ALL!";

// The span is inclusive and covers the whole word: "coffee" gets 0 to 5, and an empty word would
// get 0 to -1.
CSearchTerm CorrectionTerm(const WString& word) {
  return CSearchTerm(kOriginCorrections, word, 0, static_cast<int32_t>(word.size()) - 1, 0);
}

// The list owns the objects allocated here and deletes them in its destructor, so callers must not
// free them. Price 0 marks them as start words.
void StartWords(const CSearchTermSet& terms, CGeneratedWordsList& list) {
  for (const CSearchTerm& term : terms) {
    list.push_back(new CGeneratedWordProperties(term.m_text, 0));
  }
}

}  // namespace

// Returns 0 after an engine has run, 1 when a gate stops the run without a failure, and a negative
// code otherwise. The helpers below may throw an int, which the catch at the end logs and turns
// into the return value.
int CGlossarySearch::GetCorrections(const WString& text, int click, bool wholeText, BXMLResult& result, int relevancy,
                                    int minimumTerms) {
  if (m_context != nullptr && m_context->IsTimeToStop()) {
    return ReportLog(kAborted);
  }
  if (!SupportsCorrections()) {
    ReportLog(kNoCorrections, WideTitle.c_str());
    return 1;
  }
  // A count equal to the minimum passes: with 10 terms, a minimum of 10 goes on and 11 stops here.
  if (static_cast<int64_t>(NumberOfTerms) < minimumTerms) {
    ReportLog(kTooFewTerms, WideTitle.c_str(), static_cast<int>(NumberOfTerms), minimumTerms);
    return 1;
  }
  try {
    if (m_parser == nullptr || m_morphology == nullptr || m_linguistics == nullptr) {
      throw kGeneralFailureCode;
    }
    WString word;
    int inWord = 0;
    int first = 0;
    int last = -1;
    int r = m_parser->GetClickedWord(text, wholeText ? -1 : click, word, inWord, nullptr, nullptr, &first, &last,
                                     wholeText, false);
    if (r < 0) {
      throw r;
    }
    // The order matters: once the first two tests fail, last is known to be non-negative, so the
    // cast to size_t cannot wrap, and the legality check reads only characters inside the text.
    if (first < 0 || last < first || static_cast<size_t>(last) >= text.size() ||
        !IsLegalSourceText(text.data() + first, last - first + 1)) {
      ReportLog(kIllegalWord);
      return 1;
    }
    if (SourceLanguageIndex == kHebrewLanguage && (GlossaryTypeFlags & kHebrewEngineFlag) != 0) {
      ReportLog(kHebrewEngine);
      r = GetNivraHebrewCorrections(word, relevancy, first, last, result);
      if (r < 0) {
        throw r;
      }
      return 0;
    }
    CSearchTermSet terms;
    r = m_morphology->ChangeToBaseForm(word, inWord, first, last, this, terms);
    if (r < 0) {
      throw r;
    }
    if (terms.empty()) {
      ReportLog(kNoBaseForm);
      // Thrown rather than returned, so that the end of the run is logged as well; the caller
      // still gets 1.
      throw 1;
    }
    ReportLog(kStandardStarting, WideTitle.c_str());
    std::unique_ptr<IDictionaryCorrectionsEngine> engine =
        m_linguistics->CreateStandardCorrectionsEngine(this, relevancy);
    if (engine == nullptr) {
      throw kGeneralFailureCode;
    }
    CGeneratedWordsList list;
    StartWords(terms, list);
    engine->GetCorrectionsResults(list, result, m_context);
    ReportLog(kEndedWell);
    return 0;
  } catch (int code) {
    ReportLog(kEndedWithError, code);
    return code;
  }
}

// Reports failures by throwing an int, so it has to be called from inside the try block of
// GetCorrections.
int CGlossarySearch::GetNivraHebrewCorrections(WString& word, int relevancy, int from, int to, BXMLResult& result) {
  IHebrewCorrectionsMorphology* morphology = m_linguistics != nullptr ? m_linguistics->GetHebrewMorphology() : nullptr;
  if (morphology == nullptr) {
    throw kGeneralFailureCode;
  }
  CSearchTermSet terms;
  int click = 0;
  // click, from and to are passed by reference, so the morphology can move them; the cleanup below
  // then works with the updated word and span. Both calls share one term set, from which the start
  // words are made.
  morphology->StandardChangeToBaseForm(word, click, from, to, this, terms);
  const int cleaned = morphology->ApplyLinguisticCleanup(word, from, to, terms, this);
  if (cleaned < 0) {
    throw cleaned;
  }
  std::unique_ptr<IDictionaryCorrectionsEngine> engine = m_linguistics->CreateHebrewCorrectionsEngine(this, relevancy);
  if (engine == nullptr) {
    throw kGeneralFailureCode;
  }
  CGeneratedWordsList list;
  StartWords(terms, list);
  engine->GetCorrectionsResults(list, result, m_context);
  return 0;
}

// Appends the elements for one candidate and gives their inclusive index range. When nothing is
// added, lastElement is firstElement - 1, for example 1 and 0, so a loop from first to last does
// not run. The range is complete only when 0 is returned.
int CGlossarySearch::GetTranslationsForCorrectionsCandidate(const WString& candidate, BXMLResult& result,
                                                            int& firstElement, int& lastElement, int& lookups) {
  CTVDWordRecordSet records;
  const int found = GetWordRecords(CorrectionTerm(candidate), records);
  if (found < 0) {
    return found;
  }
  firstElement = result.GetCorrectionsArraySize();
  // Adds to the caller's running count, which must be initialised: two records add 3, and a
  // candidate without records still adds 1.
  lookups += static_cast<int>(records.size()) + 1;
  if (records.empty()) {
    TrySeparateTranslationsAsCorrection(candidate, result, 0);
    lastElement = result.GetCorrectionsArraySize() - 1;
    return 0;
  }
  for (const CTVDWordRecord& record : records) {
    WString term;
    const int32_t read = record.GetTermString(term);
    if (read < 0) {
      return read;
    }
    CTVDTranslationRecordSet translations;
    // Unreadable translations cost just this word record, whereas an unreadable term string above
    // ends the whole lookup.
    if (GetTranslationRecordsForWordRecord(record, translations) < 0) {
      continue;
    }
    for (const CTVDTranslationRecord& translation : translations) {
      HandleCorrectionCandidate(term, translation, candidate.c_str(), result);
    }
  }
  lastElement = result.GetCorrectionsArraySize() - 1;
  return 0;
}

int CGlossarySearch::HandleCorrectionCandidate(const WString& term, const CTVDTranslationRecord& record,
                                               const wchar_t* candidate, BXMLResult& result) {
  (void)candidate;
  WString plain;
  WString xml;
  CBinaryTermPropertiesMap properties;
  const int32_t got =
      record.GetDefinitionAndProperties(CTVDTranslationRecord::kShortForCorrections, plain, xml, properties);
  if (got < 0) {
    return got;
  }
  // A definition with no formatted text adds no element; 1 keeps that apart from a negative read
  // failure.
  if (xml.empty()) {
    return 1;
  }
  WString source;
  const int32_t read = record.GetSourceWord(source);
  if (read < 0) {
    return read;
  }
  result.AddCorrection(this, term, plain, source, properties, 0, -1, false);
  return 0;
}

// Handles a candidate such as "ice cream" that has no record of its own: each word must be found
// separately, and the result is one element holding a link per word. Nothing is added until all
// words are found, so one unknown word leaves the result untouched.
int CGlossarySearch::TrySeparateTranslationsAsCorrection(const WString& candidate, BXMLResult& result, int reference) {
  (void)reference;
  if (candidate.find(L' ') == WString::npos) {
    return 0;
  }
  WString links;
  int words = 0;
  size_t at = 0;
  while (at < candidate.size()) {
    // find gives npos for the last word, and min turns that into the end of the text. In "ice
    // cream" the words are cut at 0 to 3 and 4 to 9; a doubled space gives end == at and is
    // skipped.
    const size_t end = std::min(candidate.find(L' ', at), candidate.size());
    if (end > at) {
      const WString word(candidate.substr(at, end - at));
      CTVDWordRecordSet records;
      if (GetWordRecords(CorrectionTerm(word), records) < 0 || records.empty()) {
        return 0;
      }
      // The candidate is made from the user's text: the link escapes it.
      WString link;
      CreateTvWordXML(word, word, kAllGlossariesURI, false, link);
      links += link;
      links += L"&#32;";
      ++words;
    }
    at = end + 1;
  }
  if (words == 0) {
    return 0;
  }
  CBinaryTermPropertiesMap properties;
  const unsigned char one = 1;
  properties[kMultipleTermsProperty] = CBufferPointer(&one, 1);
  // The last argument is true because the definition is link markup here; the ordinary candidates
  // pass plain text and false.
  result.AddCorrection(this, candidate, links, candidate, properties, 0, -1, true);
  return 1;
}

// ---- Conjugations -------------------------------------------------------------

int CGlossarySearch::GetConjugations(const WString& word, const NString& code, WString& xml) const {
  if (code.empty()) {
    return ReportLog(kConjugationCodeEmpty);
  }
  CBufferPointer instructions;
  GetBinaryGlossaryPropertyBufferByIndex(kConjugationInstructionsProperty, instructions);
  if (instructions.GetLength() == 0) {
    return ReportLog(kNoConjugationInstructions);
  }
  CBufferPointer titles;
  GetBinaryGlossaryPropertyBufferByIndex(kConjugationTitlesProperty, titles);
  if (titles.GetLength() == 0) {
    return ReportLog(kNoConjugationTitles);
  }
  // Tested after the glossary's own data, so a glossary without rules or titles gets its specific
  // code even when no linguistic services are set.
  if (m_linguistics == nullptr) {
    return kConjugationFailed;
  }
  const bool asian = SourceLanguageIndex == 8 || SourceLanguageIndex == 9 || SourceLanguageIndex == 10;
  NString narrowWord;
  ConvertTextFormat(word.data(), static_cast<uint32_t>(word.size()), static_cast<uint32_t>(SourceCodePage),
                    narrowWord);
  NString conjugationCode = code;
  if (code[0] == '"') {
    const size_t close = code.find('"', 1);
    // A quoted code ends at the second quote: for "v2"rest that quote is at index 3, so 2
    // characters are taken from index 1, giving v2. With no closing quote, all after the first one
    // is used.
    conjugationCode = NString(code.substr(1, close == NString::npos ? NString::npos : close - 1));
  }
  int result = 0;
  std::unique_ptr<IConjugationsList> list =
      m_linguistics->CreateConjugationsList(CCharset(SourceWinCharset), CCharset(TargetWinCharset));
  BufferReader rules(instructions.Get(), static_cast<int>(instructions.GetLength()));
  std::unique_ptr<IConjugationRulesParser> parser = m_linguistics->CreateConjugationRulesParser(rules, asian);
  if (list == nullptr || parser == nullptr) {
    return kConjugationFailed;
  }
  try {
    parser->GetConjugations(narrowWord, conjugationCode, *list);
  } catch (...) {
    // The rules report a failure as a heap text: logged, then freed. The
    // list keeps what was built before it.
    const WString wide = TakeThrownText();
    ReportLog(kConjugationFailedWith, wide.c_str());
    result = kConjugationFailed;
  }
  BufferReader titlesReader(titles.Get(), static_cast<int>(titles.GetLength()));
  list->GetXML(titlesReader, xml);
  // Runs after a rule failure too, so a partial table comes back together with kConjugationFailed;
  // an empty table replaces that code with kConjugationXMLFailed.
  if (xml.empty()) {
    result = kConjugationXMLFailed;
  }
  return result;
}

// ---- Hebrew dictionary access -----------------------------------------------

int CGlossarySearch::GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) {
  WString wide;
  if (word != nullptr) {
    ConvertTextFormat(word, static_cast<uint32_t>(std::strlen(word)), 1255, wide);
  }
  CTVDWordRecordSet records;
  const int found = GetWordRecords(CSearchTerm(kHebrewLanguage, wide, 0, static_cast<int32_t>(wide.size()) - 1, 0),
                                   records);
  if (found < 0) {
    return found;
  }
  // A null or empty input leaves wide empty, and back() must not be called on an empty string.
  if (!wide.empty()) {
    const wchar_t final = IHebrewCorrectionsMorphology::GetEndian(wide.back());
    if (final != 0) {
      // A word stored with the final letter at its end, given with the
      // ordinary one.
      wide.back() = final;
      GetWordRecords(CSearchTerm(kHebrewLanguage, wide, 0, static_cast<int32_t>(wide.size()) - 1, 0), records);
    }
  }
  for (const CTVDWordRecord& record : records) {
    CTVDTranslationRecordSet translations;
    const int read = GetTranslationRecordsForWordRecord(record, translations);
    if (read < 0) {
      return read;
    }
    for (const CTVDTranslationRecord& translation : translations) {
      const int handled = HandleHebrewTermCandidate(record, translation, terms);
      if (handled < 0) {
        return handled;
      }
    }
  }
  return 0;
}

int CGlossarySearch::HandleHebrewTermCandidate(const CTVDWordRecord& record, const CTVDTranslationRecord& translation,
                                               CHebrewSearchTermSet& terms) const {
  WString source;
  const int32_t read = translation.GetSourceWord(source);
  if (read < 0) {
    return read;
  }
  WString plain;
  WString xml;
  CBinaryTermPropertiesMap properties;
  const int32_t formatted =
      translation.GetDefinitionAndProperties(CTVDTranslationRecord::kPropertiesOnly, plain, xml, properties);
  if (formatted < 0) {
    return formatted;
  }
  CBufferPointer data;
  // Returning 1 rather than a negative value lets the caller go on to the word's other
  // definitions.
  if (!properties.Find(kMorphologicalDataProperty, data)) {
    return 1;
  }
  CHebrewSearchTerm term;
  term.m_morphologicalData = data;
  ConvertTextFormat(source.data(), static_cast<uint32_t>(source.size()), 1255, term.m_word);
  term.m_wordRecordOffset = static_cast<int32_t>(static_cast<uint32_t>(record.GetOffset()));
  // The set orders by record offset alone, so when a word has several definitions with data, the
  // first one inserted stays and later ones are dropped.
  terms.insert(term);
  return 0;
}
