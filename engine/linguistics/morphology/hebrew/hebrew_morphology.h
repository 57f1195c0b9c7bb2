#pragma once
// The morphology service of Hebrew glossaries: spelling variants around
// quotes and apostrophes and, in a Hebrew morphology dictionary (attribute
// bit 0x2000), the base forms the Hebrew analyser finds.

#include "engine/glossary/search/corrections_glue.h"
#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"
#include "engine/linguistics/morphology/morphology.h"

// Origin of the terms the Hebrew rules add.
inline constexpr int32_t kHebrewTermOrigin = 14;
// The attribute bit of a Hebrew morphology dictionary.
inline constexpr uint32_t kHebrewMorphologyDictionaryFlag = 0x2000;

class CHebrewMorphology : public CDefaultMorphology {
public:
  int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                       CGlossarySearch* search, CSearchTermSet* terms) override;
  using CDefaultMorphology::ApplyLinguisticCleanup;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, CSearchTermSet* terms,
                             CGlossarySearch& search) override;
};

// Adds one term (origin 14) per base form of a code-page-1255 word; 1 when
// the word was analysed, 0 when it was refused (81 bytes or more, empty,
// holding a space or '-').
int GetHebrewRoots(IHebrewWordSource* source, const char* word, int32_t from, int32_t to, CSearchTermSet& out);
int GetHebrewRoots(CGlossarySearch* search, const char* word, int32_t from, int32_t to, CSearchTermSet& out);

// What the Hebrew corrections ask of the Hebrew morphology.
class CHebrewCorrectionsMorphology : public IHebrewCorrectionsMorphology {
public:
  int StandardChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& click, int& first, int& last,
                               CGlossarySearch* search, CSearchTermSet& terms) override;
  int ApplyLinguisticCleanup(TVO::BaseString<wchar_t>& word, int first, int last, CSearchTermSet& terms,
                             CGlossarySearch* search) override;
};
