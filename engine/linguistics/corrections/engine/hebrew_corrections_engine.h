#pragma once
// The corrections engine of a Hebrew morphology dictionary: its candidates
// are the Hebrew analyser's spelling alternatives of each seed, and a
// candidate is looked up through the base forms the analyser finds for it.

#include "engine/linguistics/corrections/engine/corrections_engine.h"

#include <memory>

class IHebrewWordSource;

// Proposes the spelling alternatives of a seed, each a fixed increment
// above the seed's price. A seed that code page 1255 cannot hold, or that
// does not fit the analyser's 160-byte word, proposes nothing.
class CNivraWordsGenerator : public CWordsGenerator {
public:
  CNivraWordsGenerator(CGlossarySearch* search, int32_t increment);
  // Over another dictionary (not owned).
  CNivraWordsGenerator(IHebrewWordSource* source, int32_t increment);
  ~CNivraWordsGenerator() override;

  void GenerateWords(const TVO::BaseString<wchar_t>& word, int32_t price, IBSTransContext* context,
                     CGeneratedWordsList& out) override;

private:
  int32_t m_increment;
  std::unique_ptr<IHebrewWordSource> m_ownSource;
  IHebrewWordSource* m_source;
};

class CHebrewDictCorrectionsEngine : public CDictionaryCorrectionsEngine {
public:
  using CDictionaryCorrectionsEngine::CDictionaryCorrectionsEngine;
  void FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult& result, int& lookups) override;
  // Looks the candidate up under its Hebrew base forms; the lookup counter
  // is left alone.
  void LookupWord(CGeneratedWordProperties& candidate, BXMLResult& result, int& lookups) override;

  static constexpr int32_t kAlternativePrice = 6;
};

// A wide word in code page 1255, as the analyser takes it: false when a
// character has no form there or the word needs more than 160 bytes with
// its terminating NUL.
bool HebrewWordToCodePage(const TVO::BaseString<wchar_t>& word, std::string& out);
