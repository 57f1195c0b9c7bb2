/*
 * Offers repairs for a seed whose space is missing or one place off. GenerateWords runs two passes
 * that exclude each other: insertion works only on a seed without a space, the switch only on a
 * seed with exactly one, so a seed with two or more gets nothing from either. Both passes send
 * each candidate through IsWordAcceptable before appending it to the caller's list with its raised
 * price.
 */
#include "engine/linguistics/corrections/engine/single_character_generator.h"

#include "engine/foundation/threads/crash_guard.h"

#include <algorithm>

using WString = TVO::BaseString<wchar_t>;

CSingleCharacterDifferenceWordsGenerator::CSingleCharacterDifferenceWordsGenerator(
    CGlossarySearch* search, int32_t typing, int32_t nonTyping, int32_t spaceInsertion, int32_t switchWithSpace,
    CWordsFilter* filter)
    : m_search(search), m_typing(typing), m_nonTyping(nonTyping), m_spaceInsertion(spaceInsertion),
      m_switchWithSpace(switchWithSpace), m_filter(filter) {
  (void)m_search;
  (void)m_nonTyping;
  (void)m_switchWithSpace;
}

// A space at either end is refused before the filter is asked, because moving the space of "a bc"
// back one place gives " abc", which is no longer two words. Without a filter nothing is
// acceptable.
bool CSingleCharacterDifferenceWordsGenerator::IsWordAcceptable(const WString& word) const {
  if (word.empty() || word.front() == L' ' || word.back() == L' ') {
    return false;
  }
  return m_filter != nullptr && m_filter->IsWordAcceptable(word);
}

void CSingleCharacterDifferenceWordsGenerator::GenerateWords(const WString& word, int32_t price, IBSTransContext*,
                                                             CGeneratedWordsList& out) {
  TVO_CRASH_GUARD(guard, L"SCDWG::Gen tlen=%d", static_cast<int>(word.size()));
  GenerateWordsBySpaceInsertion(word, price, out);
  GenerateWordsByCharacterOrderSwitch(word, price, out);
}

void CSingleCharacterDifferenceWordsGenerator::GenerateWordsBySpaceInsertion(const WString& word, int32_t price,
                                                                             CGeneratedWordsList& out) {
  TVO_CRASH_GUARD(guard, L"SCDWG::SIns()");
  if (word.find(L' ') != WString::npos) {
    return;
  }
  // Signed, so that a seed under four characters gives an empty range.
  const int64_t n = static_cast<int64_t>(word.size());
  // The index is the length of the first part. For "icecream" n is 8, so i runs from 2 to 6, and i
  // = 3 gives "ice cream".
  for (int64_t i = 2; i <= n - 2; ++i) {
    WString split(word.substr(0, static_cast<size_t>(i)));
    split.push_back(L' ');
    split += word.substr(static_cast<size_t>(i));
    if (IsWordAcceptable(split)) {
      out.push_back(new CGeneratedWordProperties(split, GetSpaceInsertionPrice(price)));
    }
  }
}

void CSingleCharacterDifferenceWordsGenerator::GenerateWordsByCharacterOrderSwitch(const WString& word, int32_t price,
                                                                                   CGeneratedWordsList& out) {
  TVO_CRASH_GUARD(guard, L"SCDWG::COSw()");
  if (std::count(word.begin(), word.end(), L' ') != 1) {
    return;
  }
  // Only the two pairs that contain the space are swapped. In "ic ecream" the space is at 2, so i
  // = 1 gives "i cecream" and i = 2 gives "ice cream".
  for (size_t i = 0; i + 1 < word.size(); ++i) {
    if (word[i] != L' ' && word[i + 1] != L' ') {
      continue;
    }
    WString moved = word;
    std::swap(moved[i], moved[i + 1]);
    if (IsWordAcceptable(moved)) {
      out.push_back(new CGeneratedWordProperties(moved, GetTypingCorrectionPrice(price)));
    }
  }
}
