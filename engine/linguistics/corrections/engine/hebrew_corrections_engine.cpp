/*
 * Connects the Hebrew analyser to the corrections engine in two stages. The generator turns a seed
 * into code page 1255 bytes, asks the analyser for spelling alternatives and returns them as wide
 * words with a raised price. The lookup converts a candidate the same way, finds its base forms
 * and passes the translations of their word records to the search, then notes on the candidate
 * which corrections were added.
 */
#include "engine/linguistics/corrections/engine/hebrew_corrections_engine.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kHebrewWordsCodePage = 1255;
// The analyser's word buffers, in bytes and in wide characters.
constexpr int kHebrewWordBuffer = 160;

}  // namespace

// Leaves out untouched on failure. A missing letter would become a question mark, so the
// usedDefault flag rejects the word, while a question mark typed in the word itself passes.
bool HebrewWordToCodePage(const TVO::BaseString<wchar_t>& word, std::string& out) {
  char buffer[kHebrewWordBuffer];
  int usedDefault = 0;
  const int written = WideCharToMultiByte(kHebrewWordsCodePage, 0, word.c_str(), -1, buffer, kHebrewWordBuffer, "?",
                                          &usedDefault);
  if (written <= 0 || usedDefault != 0) {
    return false;
  }
  // The source length of -1 makes the count include the terminating NUL, which is dropped here; an
  // empty word therefore succeeds with an empty string. With the NUL, 159 single-byte letters just
  // fill the buffer and 160 fail.
  out.assign(buffer, static_cast<size_t>(written - 1));
  return true;
}

// m_source is read from m_ownSource, so the members must stay declared in that order.
CNivraWordsGenerator::CNivraWordsGenerator(CGlossarySearch* search, int32_t increment)
    : m_increment(increment), m_ownSource(std::make_unique<CGlossaryHebrewWordSource>(search)),
      m_source(m_ownSource.get()) {}

// m_ownSource stays null here, so the caller's source must outlive the generator.
CNivraWordsGenerator::CNivraWordsGenerator(IHebrewWordSource* source, int32_t increment)
    : m_increment(increment), m_source(source) {}

// Defined here because the header only forward-declares IHebrewWordSource, and destroying the
// unique_ptr needs the complete type.
CNivraWordsGenerator::~CNivraWordsGenerator() = default;

void CNivraWordsGenerator::GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                                         CGeneratedWordsList& out) {
  TVO_CRASH_GUARD(guard, L"MGen::Gen wlen=%d", static_cast<int>(word.size()));
  std::string seed;
  if (!HebrewWordToCodePage(word, seed)) {
    return;
  }
  nivra analyser(m_source, context);
  std::vector<std::string> alternatives;
  analyser.NvHebrewFix(seed, 1, alternatives);
  for (const std::string& alternative : alternatives) {
    wchar_t wide[kHebrewWordBuffer];
    // The explicit size means no NUL is converted or counted, so the word is built from the
    // returned length. An alternative that is empty or cannot be converted is skipped and the
    // others still go out.
    const int length = MultiByteToWideChar(kHebrewWordsCodePage, kErrInvalidChars, alternative.c_str(),
                                           static_cast<int>(alternative.size()), wide, kHebrewWordBuffer);
    if (length <= 0) {
      continue;
    }
    out.push_back(new CGeneratedWordProperties(TVO::BaseString<wchar_t>(wide, static_cast<size_t>(length)),
                                               price + m_increment));
  }
}

// With the increment of 6, a seed at price 10 yields alternatives at 16.
void CHebrewDictCorrectionsEngine::FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult&, int&) {
  generators.push_back(std::make_unique<CNivraWordsGenerator>(m_search, kAlternativePrice));
}

void CHebrewDictCorrectionsEngine::LookupWord(CGeneratedWordProperties& candidate, BXMLResult& result, int&) {
  TVO_CRASH_GUARD(guard, L"HDCE::LUp()");
  std::string word;
  if (!HebrewWordToCodePage(candidate.m_word, word)) {
    return;
  }
  CSearchTermSet terms;
  GetHebrewRoots(m_search, word.c_str(), 0, 0, terms);
  for (const CSearchTerm& term : terms) {
    // Taken anew for each base form, so that the loop below records only what this form added. If
    // the array starts at 5 entries and two forms add 2 and 1, the candidate gets 5 and 6, then 7,
    // with none repeated.
    const int before = result.GetCorrectionsArraySize();
    CTVDWordRecordSet records;
    // A failed lookup adds nothing and leaves the remaining base forms to be tried; unreadable
    // records inside are skipped likewise.
    if (m_search->GetWordRecords(term, records) >= 0) {
      for (const CTVDWordRecord& record : records) {
        TVO::BaseString<wchar_t> text;
        if (record.GetTermString(text) < 0) {
          continue;
        }
        CTVDTranslationRecordSet translations;
        if (m_search->GetTranslationRecordsForWordRecord(record, translations) < 0) {
          continue;
        }
        for (const CTVDTranslationRecord& translation : translations) {
          // Passes both spellings: the text stored in the glossary and the candidate that led to
          // it.
          m_search->HandleCorrectionCandidate(text, translation, candidate.m_word.c_str(), result);
        }
      }
    }
    for (int i = before; i < result.GetCorrectionsArraySize(); ++i) {
      candidate.m_indices.push_back(i);
    }
  }
}
