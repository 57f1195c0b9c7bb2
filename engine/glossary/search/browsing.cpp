#include "engine/glossary/search/alphabetical_browser.h"
#include "engine/glossary/search/auto_complete_starts.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/language_indices.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_page_reads.h"
#include "engine/glossary/search/words_sequence_search.h"

#include <algorithm>
#include <set>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr uint8_t kSourceRecordFlag = 0x04;
using SearchLanguages::kHebrewLanguage;
constexpr uint32_t kHebrewSourceOnlyFlags = 0x4u | 0x4000u;

// The finder, with the folding it compares by.
class CAutoCompleteFinder : public CNonBrokenWordsFinder {
public:
  using CNonBrokenWordsFinder::CNonBrokenWordsFinder;
  using CNonBrokenWordsFinder::FoldToUnits;
};

CSearchTerm AutoCompleteTerm(const WString& word) {
  return CSearchTerm(kOriginAutoComplete, word, 0, static_cast<int32_t>(word.size()) - 1, 0);
}

// What a word's records give a page: the lookup's result and, per record
// in offset order, its flags and its term (or the failure reading it).
struct SBrowsedRecordTerm {
  uint8_t flags = 0;
  int32_t result = 0;
  WString term;
};

struct SBrowsedWord {
  int result = 0;
  std::vector<SBrowsedRecordTerm> records;
};

// Looks words[first, last) up through reads and keeps their records'
// terms at the words' indices; sourceOnly keeps only the source records,
// and with firstSourceOnly only the first of them that reads.
void LookUpBrowsedWords(CGlossarySearch& search, CWordsPageReads& reads, const std::vector<WString>& words,
                        size_t first, size_t last, bool sourceOnly, bool firstSourceOnly,
                        std::vector<SBrowsedWord>& found) {
  reads.LookUp(words, first, last, [&](const CWordsPageReads::SWordBucket& bucket) {
    CTVDWordRecordSet records;
    SBrowsedWord& word = found[bucket.word];
    const CSearchTerm term = AutoCompleteTerm(words[bucket.word]);
    if (!bucket.bucketKnown) {
      word.result = search.GetWordRecords(term, records);
    } else if (bucket.result != 0) {
      word.result = bucket.result;
    } else {
      word.result = search.GetWordRecordsInBucket(term, bucket.start, bucket.size, records);
    }
    if (word.result < 0) {
      return;
    }
    for (const CTVDWordRecord& record : records) {
      if (sourceOnly && (record.GetFlags() & kSourceRecordFlag) == 0) {
        continue;
      }
      SBrowsedRecordTerm& term = word.records.emplace_back();
      term.flags = record.GetFlags();
      term.result = record.GetTermString(term.term);
      if (firstSourceOnly && term.result >= 0) {
        break;
      }
    }
  });
}

}  // namespace

// ---- Browsing in definition order -------------------------------------------

int CGlossarySearch::GetBrowseRequest(uint32_t& first, uint32_t& last, BrowseDirection direction, int count,
                                      BXMLResult& result) {
  CTVDTranslationsIndexTableReader index(this);
  DWordVector pointers;
  const int32_t got = index.GetTranslationPointers(direction, first, last, count, pointers);
  if (got < 0) {
    return got;
  }
  for (size_t i = 0; i < pointers.size(); ++i) {
    const uint32_t pointer = pointers[i];
    CTVDTranslationRecord record(this);
    if (record.ReadTranslationRecord(pointer, GetDefinitionsTableReader()) < 0) {
      continue;
    }
    WString plain;
    WString xml;
    CBinaryTermPropertiesMap properties;
    if (record.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml, properties) < 0) {
      continue;
    }
    WString display;
    WString source;
    GetTranslationSourceWord(properties, record, display, source);
    result.AddTerm(this, nullptr, display, source, plain, xml, properties, pointer, -1, -1, true, false, 0, -1);
    if (i == 0) {
      first = pointer;
    }
    last = pointer;
  }
  return 0;
}

// ---- Auto-complete ----------------------------------------------------------

bool CGlossarySearch::GetAutoComplete(const WString& prefix, uint32_t maximum, std::vector<WString>& words,
                                      uint32_t& start) {
  CAutoCompleteFinder finder(this, true);
  std::vector<SNonBrokenWordContent> candidates;
  uint32_t position = start;
  CLookupFileAttributes* installed = GetInstalledGlossary();
  if (position == 0 && installed != nullptr && !prefix.empty()) {
    // Start near the prefix instead of at its letter's first entry; the
    // words found and the position handed back are the same.
    std::shared_ptr<const CAutoCompleteStarts> starts = installed->GetAutoCompleteStarts();
    if (starts == nullptr) {
      starts = CAutoCompleteStarts::Build(this);
      installed->SetAutoCompleteStarts(starts);
    }
    std::vector<uint16_t> units;
    finder.FoldToUnits(prefix, units);
    position = starts->StartFor(units);
  }
  finder.FindAutoCompleteWords(prefix, position, candidates, GetContext());
  start = position;
  if (candidates.empty()) {
    return false;
  }
  // Stable, so that words of equal length keep the sequence's order and the
  // answer is the same every time.
  std::stable_sort(candidates.begin(), candidates.end(), WordsSort());
  const bool sourceRecordsOnly =
      SourceLanguageIndex == kHebrewLanguage && (GlossaryTypeFlags & kHebrewSourceOnlyFlags) != 0;
  // The candidates' records are read ahead a batch at a time, a batch as
  // large as the terms still wanted: most candidates give one term.
  std::vector<WString> candidateWords;
  candidateWords.reserve(candidates.size());
  for (SNonBrokenWordContent& candidate : candidates) {
    candidateWords.push_back(std::move(candidate.word));
  }
  std::vector<SBrowsedWord> found(candidateWords.size());
  CWordsPageReads reads(*this);
  size_t looked = 0;
  std::set<WString> keys;
  uint32_t added = 0;
  for (size_t c = 0; c < candidateWords.size(); ++c) {
    if (added >= maximum) {
      break;
    }
    if (c == looked) {
      looked = std::min(candidateWords.size(), c + std::max<size_t>(maximum - added, 1));
      LookUpBrowsedWords(*this, reads, candidateWords, c, looked, sourceRecordsOnly, false, found);
    }
    const SBrowsedWord& word = found[c];
    if (word.result < 0) {
      continue;
    }
    for (const SBrowsedRecordTerm& record : word.records) {
      if (added >= maximum) {
        break;
      }
      if (record.result < 0) {
        continue;
      }
      WString key = record.term;
      key.Trim();
      key.MakeLower();
      if (keys.insert(key).second) {
        words.push_back(record.term);
        ++added;
      }
    }
  }
  return true;
}

// ---- Words pages ------------------------------------------------------------

int CGlossarySearch::GetWordsPage(const WString& initial, std::vector<WString>& words, WString& letters) {
  CAlphabeticalTermsBrowser browser(this);
  browser.GetInitialLetters(letters);
  wchar_t letter = initial.empty() ? 0 : initial[0];
  if (letter == 0 && !letters.empty()) {
    CGlossaryPageXML::RearrangeInitialLetters(letters);
    letter = letters[0];
  }
  std::vector<WString> all;
  browser.GetWords(letter, all);
  std::vector<SBrowsedWord> found(all.size());
  {
    CWordsPageReads reads(*this);
    LookUpBrowsedWords(*this, reads, all, 0, all.size(), true, true, found);
  }
  // The result is that of the last word looked up, as the caller reads it.
  int result = 0;
  words.reserve(words.size() + all.size());
  for (SBrowsedWord& word : found) {
    result = word.result;
    if (result < 0) {
      continue;
    }
    for (SBrowsedRecordTerm& record : word.records) {
      result = record.result;
      if (result >= 0) {
        words.push_back(std::move(record.term));
        break;
      }
    }
  }
  return result;
}

void CGlossarySearch::GetWordsPage(const WString& letterText, uint32_t page, uint32_t pageSize, CGlossaryPageXML& xml,
                                   bool autoComplete) {
  CAlphabeticalTermsBrowser browser(this);
  WString letters;
  browser.GetInitialLetters(letters);
  CGlossaryPageXML::RearrangeInitialLetters(letters);
  if (page == 0) {
    page = 1;
  }
  wchar_t letter = autoComplete || letterText.empty() ? 0 : letterText[0];
  if (letter == 0 && !letters.empty()) {
    letter = letters[0];
  }
  xml.SetDictionaryAttributes(*this);
  xml.SetInitialLetters(letters);
  xml.SetPageSize(pageSize);
  if (autoComplete) {
    std::vector<WString> words;
    uint32_t start = 0;
    GetAutoComplete(letterText, pageSize, words, start);
    for (const WString& word : words) {
      xml.AddTerm(word);
    }
    return;
  }
  if (pageSize == 0) {
    // No page can hold a term: an empty page among no pages.
    xml.SetPageLocation(letter, page, 0);
    return;
  }
  const uint64_t first = uint64_t{page - 1} * pageSize;
  uint32_t start = first > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(first);
  uint32_t count = 0;
  std::vector<WString> words;
  browser.GetWords(pageSize, letter, start, count, words);
  const uint32_t pages = static_cast<uint32_t>((uint64_t{count} + pageSize - 1) / pageSize);
  xml.SetPageLocation(letter, page, pages);
  std::vector<SBrowsedWord> found(words.size());
  {
    CWordsPageReads reads(*this);
    LookUpBrowsedWords(*this, reads, words, 0, words.size(), true, true, found);
  }
  // The first source record gives the word's term, unless it does not read.
  for (const SBrowsedWord& word : found) {
    if (word.result >= 0 && !word.records.empty() && word.records.front().result >= 0) {
      xml.AddTerm(word.records.front().term);
    }
  }
}
