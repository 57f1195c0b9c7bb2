#pragma once
// The alphabetical browser: a glossary's initial letters and the terms of
// one letter, all at once or a page at a time, in the order of the words
// sequence.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/words_sequence_search.h"

#include <cstdint>
#include <vector>

namespace BrowserCodes {
inline constexpr int kNoWordsSequence = static_cast<int>(0xC0BB0073u);
inline constexpr int kNoInitialLetter = static_cast<int>(0xC0BB0074u);
}  // namespace BrowserCodes

class CAlphabeticalTermsBrowser : public CWordsSequenceIterator {
public:
  using WString = TVO::BaseString<wchar_t>;

  explicit CAlphabeticalTermsBrowser(CGlossarySearch* search);

  // The index's letters whose entries take more than 9 bytes and that do
  // not break words.
  void GetInitialLetters(WString& letters) const;
  // Every term of the letter; a letter of 0 becomes the index's first
  // allowed letter. Without sequence or index the letter becomes 0.
  void GetWords(wchar_t& letter, std::vector<WString>& words);
  // One page: the terms from start on, at most pageSize of them; start
  // becomes the index after the last term taken and count the number of
  // terms of the letter.
  void GetWords(uint32_t pageSize, wchar_t& letter, uint32_t& start, uint32_t& count,
                std::vector<WString>& words) const;
  static bool IsInitialLetterAllowed(wchar_t letter);

  bool OnWordSequence(const uint16_t* term, int termLength, const uint16_t* key, int keyLength,
                      void* context) override;

private:
  // False (letter 0, logged) without sequence or index; chooses the first
  // allowed letter when letter is 0 (false, logged, when there is none).
  bool ChooseLetter(wchar_t& letter) const;
};
