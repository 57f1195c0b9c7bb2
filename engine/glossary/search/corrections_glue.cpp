#include "engine/glossary/search/corrections_glue.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/definition_properties.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"

#include <cstring>

using namespace CorrectionsCodes;

namespace {

using WString = TVO::BaseString<wchar_t>;
using NString = TVO::BaseString<char>;

constexpr int kHebrewLanguage = 14;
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
      return static_cast<wchar_t>(c - 1);
    default:
      return 0;
  }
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
  } catch (NString* message) {
    // The rules report a failure as a heap text: logged, then deleted. The
    // list keeps what was built before it.
    WString wide;
    if (message != nullptr) {
      ConvertTextFormat(message->data(), static_cast<uint32_t>(message->size()), 65001, wide);
    }
    ReportLog(kConjugationFailedWith, wide.c_str());
    delete message;
    result = kConjugationFailed;
  }
  BufferReader titlesReader(titles.Get(), static_cast<int>(titles.GetLength()));
  list->GetXML(titlesReader, xml);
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
      GetDefinitionWithProperties(translation, CTVDTranslationRecord::kPropertiesOnly, plain, xml, properties);
  if (formatted < 0) {
    return formatted;
  }
  CBufferPointer data;
  if (!properties.Find(kMorphologicalDataProperty, data)) {
    return 1;
  }
  CHebrewSearchTerm term;
  term.m_morphologicalData = data;
  ConvertTextFormat(source.data(), static_cast<uint32_t>(source.size()), 1255, term.m_word);
  term.m_wordRecordOffset = static_cast<int32_t>(static_cast<uint32_t>(record.GetOffset()));
  terms.insert(term);
  return 0;
}
