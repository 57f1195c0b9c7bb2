#pragma once
// Morphologies of Chinese, Japanese and Korean. Chinese and Japanese text has
// no spaces: the non-breaking parser hands over the whole line, and these
// services segment it against the glossary, adding every glossary word that
// starts at or before the click and covers it. Japanese text is first made
// canonical (half-width katakana and full-width Latin replaced) and inflected
// verbs and adjectives are found through their auxiliary endings. Korean
// words are space-separated; numeral and determiner prefixes and particle
// suffixes are stripped by fixed lists.

#include "engine/linguistics/morphology/morphology.h"

#include <cstdint>
#include <utility>
#include <vector>

class CNonBrokenWordsFinder;

// Origins of the terms of the three services.
inline constexpr int32_t kJapaneseTermOrigin = 8;
inline constexpr int32_t kKoreanTermOrigin = 12;
// Part-of-speech bits of the Japanese stems and endings.
inline constexpr int32_t kVerbMask = 0x4;
inline constexpr int32_t kAdjectiveMask = 0x2;
inline constexpr int32_t kAuxiliaryMask = 0x800;

class CChineseMorphology : public IMorphology {
public:
  int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                       CGlossarySearch* search, CSearchTermSet* terms) override;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, int32_t click,
                             bool wholeText, CGlossarySearch& search, CSearchTermSet* terms,
                             int32_t* indexMap) override;
};

// Walks one table of auxiliary endings, from before its first row.
class JapAuxiliaryIterator {
public:
  // The rows of a table as (first character, row), sorted: the rows that
  // can follow a stem are found without reading the others.
  using SRowsByInitial = std::vector<std::pair<wchar_t, int32_t>>;
  JapAuxiliaryIterator(const wchar_t (*table)[40], int32_t rows);
  // With the table's longest row and its rows by initial made once.
  JapAuxiliaryIterator(const wchar_t (*table)[40], int32_t rows, int32_t longest, const SRowsByInitial* initials);
  static SRowsByInitial MakeRowsByInitial(const wchar_t (*table)[40], int32_t rows);
  static int32_t FindLongestAuxiliaryLength(const wchar_t (*table)[40], int32_t rows);

  int32_t GetLongestAuxiliaryLength() const { return m_longest; }
  // The length L of the next row with minimum <= L <= maximum whose text
  // equals the L characters just before end; 0 when the table is exhausted.
  // The caller guarantees maximum characters before end.
  int32_t FindNextAuxAfterAuxPos(const wchar_t* end, int32_t minimum, int32_t maximum);
  // The same for the L characters from start on.
  int32_t FindNextAuxAfterBasePos(const wchar_t* start, int32_t minimum, int32_t maximum);
  // The current row's text.
  const wchar_t* GetText() const { return m_table[m_current] + 1; }

private:
  bool Fits(int32_t minimum, int32_t maximum, int32_t& length) const;

  int32_t m_current = -1;
  int32_t m_rows;
  const wchar_t (*m_table)[40];
  int32_t m_longest;
  const SRowsByInitial* m_initials = nullptr;
};

class JapVerbAuxiliaryIterator : public JapAuxiliaryIterator {
public:
  JapVerbAuxiliaryIterator();
};

class JapAdjAuxiliaryIterator : public JapAuxiliaryIterator {
public:
  JapAdjAuxiliaryIterator();
};

class CJapaneseMorphology : public IMorphology {
public:
  int ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                       CGlossarySearch* search, CSearchTermSet* terms) override;
  // Positions in the terms are from plus the index map's entries (the map
  // holds length + 1 entries); without a map they are from plus the
  // positions in the word.
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, int32_t click,
                             bool wholeText, CGlossarySearch& search, CSearchTermSet* terms,
                             int32_t* indexMap) override;

  // Converts the word in place: half-width katakana (with a following sound
  // mark as one character) to full width, full-width ASCII to ASCII. The
  // click moves back by every sound mark consumed at or before it; map (room
  // for the incoming length + 1 entries) receives, for each canonical
  // character, its position in the incoming word, and last the incoming
  // length. Returns 0.
  static int GetCanonicalForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t* map);
  // One half-width character, with next when that is its sound mark (next
  // is 0 at the end of the text); combined is set when both were used.
  static void Handaku2Zenkaku(wchar_t source, wchar_t next, wchar_t& destination, bool& combined);

  int HandleSegment(const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, CGlossarySearch& search,
                    CSearchTermSet* terms);
  int FindTermsWithAuxParts(const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, CGlossarySearch& search,
                            CSearchTermSet* terms);
  int FindInDictionary(const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, CGlossarySearch& search,
                       CSearchTermSet* terms);

  static const uint32_t sm_h2zTable2[26][3];
  static const uint32_t sm_h2zTable1[63][2];

private:
  // ApplyLinguisticCleanup's work with the map in hand, outside its crash
  // guard's frame.
  int CleanupWithMap(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, int32_t click, bool wholeText,
                     CGlossarySearch& search, CSearchTermSet* terms, const int32_t* map);
};

// Every auxiliary of the table that ends the text: the stem before it, when
// the glossary gives it no part of speech or one sharing a bit with filter,
// becomes a term over from..to. A failed glossary read is returned.
int FindAuxiliaries(const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, JapAuxiliaryIterator& iterator,
                    int32_t filter, CGlossarySearch& search, CSearchTermSet* terms);
// A stem's part-of-speech mask, read from the glossary the first time one of
// the tables' auxiliaries follows it and kept for the other table.
struct SJapaneseStemPartOfSpeech {
  bool known = false;
  bool failed = false;
  int mask = 0;
};
// The stem word[start, end) followed by auxiliaries of the table that reach
// the click: each auxiliary becomes a term (mask 0x800) and the first also
// the stem's term over stem and ending. Positions go through map. The stem's
// part of speech is read only when an auxiliary follows it.
void FindAuxiliariesAroundTerm(const TVO::BaseString<wchar_t>& word, int32_t start, int32_t end, int32_t click,
                               int32_t from, const int32_t* map, JapAuxiliaryIterator& iterator, int32_t filter,
                               CGlossarySearch& search, CSearchTermSet* terms);
void FindAuxiliariesAroundTerm(const TVO::BaseString<wchar_t>& word, int32_t start, int32_t end, int32_t click,
                               int32_t from, const int32_t* map, JapAuxiliaryIterator& iterator, int32_t filter,
                               CGlossarySearch& search, CSearchTermSet* terms, SJapaneseStemPartOfSpeech& stem);

class CKoreanMorphology : public CDefaultMorphology {
public:
  using CDefaultMorphology::ApplyLinguisticCleanup;
  int ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, CSearchTermSet* terms,
                             CGlossarySearch& search) override;

  static void CheckPrefix(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, CSearchTermSet* terms);
  static void CheckSuffix(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to, CSearchTermSet* terms);
};
