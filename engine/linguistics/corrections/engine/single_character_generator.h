#pragma once
// Repairs a word break: splits a seed in two with one space (both parts at
// least two characters), or moves the one space of a two-word seed by one
// place. Only words the glossary holds (the engine's words filter) are
// proposed.

#include "engine/linguistics/corrections/engine/candidate_bank.h"

#include <cstdint>

class CSingleCharacterDifferenceWordsGenerator : public CWordsGenerator {
public:
  CSingleCharacterDifferenceWordsGenerator(CGlossarySearch* search, int32_t typing, int32_t nonTyping,
                                           int32_t spaceInsertion, int32_t switchWithSpace, CWordsFilter* filter);

  void GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                     CGeneratedWordsList& out) override;
  void GenerateWordsBySpaceInsertion(const TVO::BaseString<wchar_t>& word, int32_t price, CGeneratedWordsList& out);
  void GenerateWordsByCharacterOrderSwitch(const TVO::BaseString<wchar_t>& word, int32_t price,
                                           CGeneratedWordsList& out);
  bool IsWordAcceptable(const TVO::BaseString<wchar_t>& word) const;
  int32_t GetTypingCorrectionPrice(int32_t price) const { return price + m_typing; }
  int32_t GetSpaceInsertionPrice(int32_t price) const { return price + m_spaceInsertion; }

private:
  CGlossarySearch* m_search;
  int32_t m_typing;
  int32_t m_nonTyping;
  int32_t m_spaceInsertion;
  int32_t m_switchWithSpace;
  CWordsFilter* m_filter;
};
