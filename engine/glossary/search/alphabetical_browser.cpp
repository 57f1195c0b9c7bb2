/*
 * Lists a glossary's initial letters and the terms filed under one of them, read from the words
 * sequence that the base iterator walks. The constructor loads the sequence index, which the other
 * members then rely on. Both forms of GetWords go through ChooseLetter, which settles the letter
 * or ends the call, and then walk that letter's section: one hands the caller's vector to
 * OnWordSequence as the context, the other scans with a lambda that fills a page and counts.
 */
#include "engine/glossary/search/alphabetical_browser.h"

#include "engine/foundation/log/log_system.h"
#include "engine/glossary/tvd/record_forms.h"
#include "engine/services/unicode/unicode_properties.h"

namespace {

TVO::BaseString<wchar_t> Widened(const uint16_t* units, int count) {
  TVO::BaseString<wchar_t> out;
  // A negative count becomes 0 here, since the cast to size_t would turn it into a huge length.
  LE16ToWideString(units, static_cast<size_t>(count > 0 ? count : 0), out);
  return out;
}

}  // namespace

CAlphabeticalTermsBrowser::CAlphabeticalTermsBrowser(CGlossarySearch* search) : CWordsSequenceIterator(search) {
  ReadWordsSequenceIndex(WordsSequenceCodes::kReadGlossaryPageWords);
}

bool CAlphabeticalTermsBrowser::IsInitialLetterAllowed(wchar_t letter) {
  return !GetUCP()->IsWordBreakingCharacter(letter);
}

void CAlphabeticalTermsBrowser::GetInitialLetters(WString& letters) const {
  letters.clear();
  const CWordsSequenceIndex* index = GetIndex();
  if (index == nullptr) {
    return;
  }
  const auto& entries = index->GetEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const wchar_t letter = static_cast<wchar_t>(entries[i].letter);
    if (GetWordsSectionSizeByFirstLetterIndex(static_cast<int>(i)) > 9 && IsInitialLetterAllowed(letter)) {
      letters.push_back(letter);
    }
  }
}

bool CAlphabeticalTermsBrowser::ChooseLetter(wchar_t& letter) const {
  const CWordsSequenceIndex* index = GetIndex();
  if (!HasWordsSequence() || index == nullptr || index->GetEntries().empty()) {
    ReportLog(BrowserCodes::kNoWordsSequence);
    letter = 0;
    return false;
  }
  if (letter != 0) {
    return true;
  }
  for (const SInitialLetterSequenceStart& entry : index->GetEntries()) {
    letter = static_cast<wchar_t>(entry.letter);
    if (IsInitialLetterAllowed(letter)) {
      return true;
    }
  }
  ReportLog(BrowserCodes::kNoInitialLetter);
  return false;
}

void CAlphabeticalTermsBrowser::GetWords(wchar_t& letter, std::vector<WString>& words) {
  if (!ChooseLetter(letter)) {
    return;
  }
  ForEach(static_cast<uint16_t>(letter), 0, &words);
}

void CAlphabeticalTermsBrowser::GetWords(uint32_t pageSize, wchar_t& letter, uint32_t& start, uint32_t& count,
                                         std::vector<WString>& words) const {
  words.clear();
  count = 0;
  if (letter == 0) {
    start = 0;
  }
  if (!ChooseLetter(letter)) {
    // ChooseLetter may just have set a given letter to 0 for want of a sequence, and the start
    // that came with it then means nothing.
    if (letter == 0) {
      start = 0;
    }
    return;
  }
  uint32_t offset = 0;
  uint32_t size = 0;
  GetWordsSectionExtentsByFirstLetter(static_cast<uint16_t>(letter), offset, size);
  uint32_t seen = 0;
  ScanEntries(offset, size, WordsSequenceCodes::kReadGlossaryPageWords, [&](const uint16_t* term, int length) {
    // start moves along with each term taken, so it equals seen again at the next entry until the
    // page is full. With start 20 and pageSize 10, entries 20 to 29 are taken and start ends at
    // 30. The scan still runs to the letter's end, because count needs every entry.
    if (seen == start && words.size() < pageSize) {
      words.push_back(Widened(term, length));
      ++start;
    }
    ++seen;
    return true;
  });
  count = seen;
}

bool CAlphabeticalTermsBrowser::OnWordSequence(const uint16_t* term, int termLength, const uint16_t*, int,
                                               void* context) {
  static_cast<std::vector<WString>*>(context)->push_back(Widened(term, termLength));
  return true;
}
