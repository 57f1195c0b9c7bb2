/*
 * Turns a line or word of Chinese, Japanese or Korean text into search terms, each carrying its
 * position in the caller's text. Chinese and Japanese take a click: a negative one means the whole
 * text, any other asks the glossary for words starting at each position up to it. Japanese text is
 * made canonical first, and a position map built in that step leads every later position back to
 * the original characters. Inflected Japanese words are found by matching table endings before the
 * end of the text or after a glossary word. Korean needs no click and only cuts digits, prefixes
 * and suffixes off.
 */
#include "engine/linguistics/morphology/cjk_morphology.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/services/unicode/unicode_properties.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cwchar>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

// A null set or an empty text is dropped here, so callers can pass the result of a cut without
// testing it. The positions are stored as given, with to as the last character covered rather than
// one past it.
void InsertCjkTerm(CSearchTermSet* terms, int32_t origin, const WString& text, int32_t from, int32_t to,
                   int32_t mask) {
  if (terms != nullptr && !text.empty()) {
    terms->insert(CSearchTerm(origin, text, from, to, mask));
  }
}

// The characters from start on that take units UTF-16 units (the words
// sequence counts in units); -1 when they end inside a character or past
// the word.
int32_t CharactersForUnits(const WString& word, size_t start, int units) {
  // A character above 0xFFFF counts as two units. With such a character followed by a plain one, 3
  // units give 2 characters, while 1 unit overshoots to 2 and gives -1.
  int taken = 0;
  size_t at = start;
  while (taken < units && at < word.size()) {
    taken += static_cast<uint32_t>(word[at]) > 0xFFFFu ? 2 : 1;
    ++at;
  }
  return taken == units ? static_cast<int32_t>(at - start) : -1;
}

// The glossary words that begin at word[start] with at least minimum
// characters, as character counts. Only as many characters as the longest
// term of that initial can cover are handed over, so that a long line costs
// no more per position than its terms do.
std::vector<int32_t> WordsStartingAt(const CNonBrokenWordsFinder& finder, const WString& word, size_t start,
                                     int minimum) {
  // The caller must keep start inside the word, since word[start] is read before any check. An
  // empty result means no term of that initial is long enough or none matched.
  std::vector<int32_t> lengths;
  const int longest = finder.GetLongestTermLength(word[start]);
  if (longest < minimum) {
    return lengths;
  }
  const size_t take = std::min(word.size() - start, static_cast<size_t>(longest));
  std::vector<SNonBrokenWordContent> words;
  finder.FindBrokenWords(word.substr(start, take), minimum, static_cast<int>(take), false, words);
  for (const SNonBrokenWordContent& found : words) {
    // The finder's position is used as a length in UTF-16 units counted from start. Results of -1
    // and 0 are both dropped below, so callers receive positive lengths that stay within the word.
    const int32_t characters = CharactersForUnits(word, start, found.position);
    if (characters > 0 && start + static_cast<size_t>(characters) <= word.size()) {
      lengths.push_back(characters);
    }
  }
  return lengths;
}

bool IsClickInside(int32_t click, const WString& word) {
  return click >= 0 && static_cast<size_t>(click) < word.size();
}

// Digits by the engine's character table (European and Arabic-Indic digit
// classes), so the answer does not depend on the process locale.
bool IsDigitCharacter(wchar_t c) {
  // A character without a table entry is not a digit. The letter-or-number class alone would also
  // let letters through, so the bidirectional class has to agree.
  const STvoUnicodeCharacterEntry* entry = CUnicodeCharacterProperties::FindUnicodeCharEntry(c);
  return entry != nullptr && entry->cls == kUcLetterOrNumber &&
         (entry->bidi == BidiClass::EN || entry->bidi == BidiClass::AN);
}

}  // namespace

// ---- Chinese ----------------------------------------------------------------

int CChineseMorphology::ChangeToBaseForm(WString& word, int32_t& click, int32_t from, int32_t to,
                                         CGlossarySearch* search, CSearchTermSet* terms) {
  // Neither word nor click is changed, as Chinese has no canonical step here. A negative click
  // selects the whole text, and a local search object serves when the caller has none.
  TVO_CRASH_GUARD(guard, L"ChsMorph::CTBF from=%d to=%d", from, to);
  CGlossarySearch plain;
  return ApplyLinguisticCleanup(word, from, to, click, click < 0, search != nullptr ? *search : plain, terms,
                                nullptr);
}

// In whole-text mode the text becomes one term without a glossary lookup. Otherwise each start up
// to the click is tried, and overlapping words are all kept rather than one segmentation being
// chosen.
int CChineseMorphology::ApplyLinguisticCleanup(const WString& word, int32_t from, int32_t to, int32_t click,
                                               bool wholeText, CGlossarySearch& search, CSearchTermSet* terms,
                                               int32_t* /*indexMap*/) {
  TVO_CRASH_GUARD(guard, L"SlWMorph::LClean from=%d to=%d clk=%d inc=%d", from, to, click, wholeText ? 1 : 0);
  if (wholeText) {
    InsertCjkTerm(terms, kOriginChinese, word, from, to, 0);
    return 0;
  }
  if (!IsClickInside(click, word)) {
    // An empty word also ends here, because no click lies inside it.
    return ReportLog(kInvalidClickPointCode, click);
  }
  const CNonBrokenWordsFinder finder(&search, true);
  for (int32_t i = 0; i <= click; ++i) {
    // The minimum is what a word starting at i needs to reach the click: with click 4 and i 2 it
    // is 3, covering positions 2 to 4.
    for (int32_t length : WordsStartingAt(finder, word, static_cast<size_t>(i), click - i + 1)) {
      InsertCjkTerm(terms, kOriginChinese, word.substr(static_cast<size_t>(i), static_cast<size_t>(length)),
                    from + i, from + i + length - 1, 0);
    }
  }
  return 0;
}

// ---- Japanese auxiliaries -----------------------------------------------------

JapAuxiliaryIterator::JapAuxiliaryIterator(const wchar_t (*table)[40], int32_t rows)
    : m_rows(rows), m_table(table), m_longest(FindLongestAuxiliaryLength(table, rows)) {}

// The initials are kept by pointer, not copied, so they must outlive the iterator. They must also
// come from the same table, because their row numbers index it directly.
JapAuxiliaryIterator::JapAuxiliaryIterator(const wchar_t (*table)[40], int32_t rows, int32_t longest,
                                           const SRowsByInitial* initials)
    : m_rows(rows), m_table(table), m_longest(longest), m_initials(initials) {}

// Cell 0 of a row holds the length and the text starts at cell 1. Sorting pairs keeps rows of one
// initial in table order, which the binary search in FindNextAuxAfterBasePos depends on. Rows of
// length zero are left out.
JapAuxiliaryIterator::SRowsByInitial JapAuxiliaryIterator::MakeRowsByInitial(const wchar_t (*table)[40],
                                                                             int32_t rows) {
  SRowsByInitial initials;
  for (int32_t row = 0; row < rows; ++row) {
    if (table[row][0] > 0) {
      initials.emplace_back(table[row][1], row);
    }
  }
  std::sort(initials.begin(), initials.end());
  return initials;
}

// The longest length and the sorted rows are function statics, computed at the first construction
// and shared afterwards. This keeps construction cheap, which matters because the click search
// makes new iterators for every possible stem.
JapVerbAuxiliaryIterator::JapVerbAuxiliaryIterator()
    : JapAuxiliaryIterator(g_wcJapaneseVerbsAux, kJapaneseVerbAuxiliaryCount, [] {
        static const int32_t longest = FindLongestAuxiliaryLength(g_wcJapaneseVerbsAux, kJapaneseVerbAuxiliaryCount);
        return longest;
      }(), [] {
        static const SRowsByInitial initials = MakeRowsByInitial(g_wcJapaneseVerbsAux, kJapaneseVerbAuxiliaryCount);
        return &initials;
      }()) {}

// The statics here are separate from those of the verb iterator, so the row numbers of the two
// tables cannot mix.
JapAdjAuxiliaryIterator::JapAdjAuxiliaryIterator()
    : JapAuxiliaryIterator(g_wcJapaneseAdjAux, kJapaneseAdjectiveAuxiliaryCount, [] {
        static const int32_t longest = FindLongestAuxiliaryLength(g_wcJapaneseAdjAux, kJapaneseAdjectiveAuxiliaryCount);
        return longest;
      }(), [] {
        static const SRowsByInitial initials = MakeRowsByInitial(g_wcJapaneseAdjAux, kJapaneseAdjectiveAuxiliaryCount);
        return &initials;
      }()) {}

// The result is 0 for a table without rows, which makes every search that needs at least one
// character stop early.
int32_t JapAuxiliaryIterator::FindLongestAuxiliaryLength(const wchar_t (*table)[40], int32_t rows) {
  int32_t longest = 0;
  for (int32_t row = 0; row < rows; ++row) {
    longest = std::max(longest, static_cast<int32_t>(table[row][0]));
  }
  return longest;
}

// The length is written even when the answer is false. Rows of length zero are refused whatever
// the minimum, so a caller may read the text at length - 1 without stepping back into the length
// cell.
bool JapAuxiliaryIterator::Fits(int32_t minimum, int32_t maximum, int32_t& length) const {
  length = static_cast<int32_t>(m_table[m_current][0]);
  return length >= minimum && length <= maximum && length > 0;
}

// The search resumes after the row matched last, so repeated calls deliver each matching row once
// in table order. The last character is compared first to reject most rows cheaply, and only after
// Fits has shown that the length lies within the characters available.
int32_t JapAuxiliaryIterator::FindNextAuxAfterAuxPos(const wchar_t* end, int32_t minimum, int32_t maximum) {
  while (++m_current < m_rows) {
    int32_t length = 0;
    if (Fits(minimum, maximum, length) && end[-1] == GetText()[length - 1] &&
        std::wmemcmp(end - length, GetText(), static_cast<size_t>(length)) == 0) {
      return length;
    }
  }
  // Resting on the last row keeps GetText inside the table, and a further call steps past the end
  // at once and returns 0 again.
  m_current = m_rows - 1;
  return 0;
}

// The character at start must be readable even if nothing fits, because the indexed path takes it
// as its key.
int32_t JapAuxiliaryIterator::FindNextAuxAfterBasePos(const wchar_t* start, int32_t minimum, int32_t maximum) {
  if (m_initials != nullptr) {
    // The same rows in the same order as the walk below, without the rows
    // of other initials.
    const auto next = std::make_pair(start[0], m_current + 1);
    // The key is the initial with the row after the current one. If an initial has rows 3, 7 and
    // 12 and the current row is 3, the key asks for row 4 or later and the search lands on 7.
    for (auto at = std::lower_bound(m_initials->begin(), m_initials->end(), next);
         at != m_initials->end() && at->first == start[0]; ++at) {
      // The row has to be set before the test, since both Fits and GetText read the current row.
      m_current = at->second;
      int32_t length = 0;
      if (Fits(minimum, maximum, length) && std::wmemcmp(start, GetText(), static_cast<size_t>(length)) == 0) {
        return length;
      }
    }
    // The next key then asks for a row beyond the table, so the search stays exhausted, just as in
    // the walk without an index.
    m_current = m_rows - 1;
    return 0;
  }
  while (++m_current < m_rows) {
    int32_t length = 0;
    if (Fits(minimum, maximum, length) && start[0] == GetText()[0] &&
        std::wmemcmp(start, GetText(), static_cast<size_t>(length)) == 0) {
      return length;
    }
  }
  m_current = m_rows - 1;
  return 0;
}

// For a text of 5 characters and an ending of 2, the first 3 are looked up and inserted, yet the
// term still spans from..to because the whole inflected form stands for it. Several endings can
// match, and each gives its own stem.
int FindAuxiliaries(const WString& text, int32_t from, int32_t to, JapAuxiliaryIterator& iterator, int32_t filter,
                    CGlossarySearch& search, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"JapMorph::FindAux from=%d to=%d clk=%d", from, to, -1);
  const auto n = static_cast<int32_t>(text.size());
  if (n == 0) {
    return 0;
  }
  // An ending that is the whole text leaves no stem to look up.
  for (int32_t length; (length = iterator.FindNextAuxAfterAuxPos(text.data() + n, 1, n - 1)) != 0;) {
    int mask = 0;
    const int result = search.GetPOSForTerm(text.data(), n - length, mask);
    // Terms inserted for earlier endings stay in the set when a read fails.
    if (result < 0) {
      return result;
    }
    // A mask of 0 passes, so a stem without a known part of speech is offered rather than lost.
    if (mask == 0 || (mask & filter) != 0) {
      InsertCjkTerm(terms, kJapaneseTermOrigin, text.substr(0, static_cast<size_t>(n - length)), from, to, mask);
    }
  }
  return 0;
}

// For a caller with a single table: the stem's part of speech is not kept after the call.
void FindAuxiliariesAroundTerm(const WString& word, int32_t start, int32_t end, int32_t click, int32_t from,
                               const int32_t* map, JapAuxiliaryIterator& iterator, int32_t filter,
                               CGlossarySearch& search, CSearchTermSet* terms) {
  SJapaneseStemPartOfSpeech stem;
  FindAuxiliariesAroundTerm(word, start, end, click, from, map, iterator, filter, search, terms, stem);
}

// The end is exclusive, so an ending starts at word[end]. The iterator must be fresh, as its walk
// continues from wherever it stands. A failed glossary read adds nothing and is not reported to
// the caller.
void FindAuxiliariesAroundTerm(const WString& word, int32_t start, int32_t end, int32_t click, int32_t from,
                               const int32_t* map, JapAuxiliaryIterator& iterator, int32_t filter,
                               CGlossarySearch& search, CSearchTermSet* terms, SJapaneseStemPartOfSpeech& stem) {
  TVO_CRASH_GUARD(guard, L"FindAuxAround()");
  const auto n = static_cast<int32_t>(word.size());
  // An ending must reach the click and stay inside the word. With end 3, click 4 and 6 characters,
  // its length must be 2 or 3.
  const int32_t minimum = click - end + 1;
  const int32_t maximum = n - end;
  if (iterator.GetLongestAuxiliaryLength() < minimum || maximum < minimum) {
    return;
  }
  // Most stems are followed by none of the table's auxiliaries: the table
  // is looked at before the glossary.
  int32_t length = iterator.FindNextAuxAfterBasePos(word.data() + end, minimum, maximum);
  if (length == 0) {
    return;
  }
  // A failed read is remembered too, so the second table does not repeat it.
  if (!stem.known) {
    stem.known = true;
    stem.failed = search.GetPOSForTerm(word.data() + start, end - start, stem.mask) < 0;
  }
  const int mask = stem.mask;
  // A stem marked only as an adjective (0x2) is refused by the verb filter (0x4) here and can
  // still pass when the adjective table is tried with the same stem.
  if (stem.failed || (mask != 0 && (mask & filter) == 0)) {
    return;
  }
  bool first = true;
  // The first ending was already fetched above, so the loop starts with it and advances
  // afterwards. Fetching again at the start would lose that match.
  for (; length != 0; length = iterator.FindNextAuxAfterBasePos(word.data() + end, minimum, maximum)) {
    // The map is read at the exclusive end and reduced by one, so an ending whose last character
    // was joined from two original ones covers both.
    InsertCjkTerm(terms, kJapaneseTermOrigin, WString(iterator.GetText(), static_cast<size_t>(length)),
                  from + map[end], from + map[end + length] - 1, kAuxiliaryMask);
    // The stem is inserted once, spanning up to the end of the first matching ending in table
    // order, which need not be the longest.
    if (first) {
      InsertCjkTerm(terms, kJapaneseTermOrigin,
                    word.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), from + map[start],
                    from + map[end + length] - 1, mask);
      first = false;
    }
  }
}

// ---- Japanese -----------------------------------------------------------------

void CJapaneseMorphology::Handaku2Zenkaku(wchar_t source, wchar_t next, wchar_t& destination, bool& combined) {
  // The destination is set on every path, and a character in neither table is passed through
  // unchanged.
  TVO_CRASH_GUARD(guard, L"JapMorph::H2Z()");
  combined = false;
  const auto c = static_cast<uint32_t>(source);
  const auto mark = static_cast<uint32_t>(next);
  // Pairs go before single characters. Otherwise the base character would match alone and its
  // sound mark would remain as a separate character.
  for (const auto& row : sm_h2zTable2) {
    if (row[0] == c && row[1] == mark) {
      destination = static_cast<wchar_t>(row[2]);
      combined = true;
      return;
    }
  }
  for (const auto& row : sm_h2zTable1) {
    if (row[0] == c) {
      destination = static_cast<wchar_t>(row[1]);
      return;
    }
  }
  destination = source;
}

int CJapaneseMorphology::GetCanonicalForm(WString& word, int32_t& click, int32_t* map) {
  TVO_CRASH_GUARD(guard, L"JapMorph::Canon()");
  // The comparison below needs the click as it came in, because click itself shrinks while at
  // still counts incoming characters.
  const int32_t incomingClick = click;
  const size_t n = word.size();
  WString canonical;
  canonical.reserve(n);
  for (size_t at = 0; at < n;) {
    const wchar_t c = word[at];
    // If the first two of three characters combine, the map becomes 0, 2, 3 and an incoming click
    // of 2 becomes 1. A click on the mark itself moves to the joined character, and a negative
    // click stays as it is.
    map[canonical.size()] = static_cast<int32_t>(at);
    // The range stops before the half-width sound marks 0xFF9E and 0xFF9F, so a mark that joins
    // nothing is copied unchanged by the last branch.
    if (c >= 0xFF60 && c <= 0xFF9D) {
      wchar_t full = c;
      bool combined = false;
      Handaku2Zenkaku(c, at + 1 < n ? word[at + 1] : 0, full, combined);
      canonical.push_back(full);
      if (combined && static_cast<int64_t>(at) + 1 <= incomingClick) {
        --click;
      }
      at += combined ? 2 : 1;
    } else if (c >= 0xFF00 && c <= 0xFF5F) {
      // For example, full-width A, 0xFF21, becomes 0x41.
      canonical.push_back(static_cast<wchar_t>(c - 0xFEE0));
      ++at;
    } else {
      canonical.push_back(c);
      ++at;
    }
  }
  // This closing entry gives the exclusive end of the last character, so a term reaching the end
  // of the word can be mapped like any other.
  map[canonical.size()] = static_cast<int32_t>(n);
  word = canonical;
  return 0;
}

// Both word and click come back in canonical form, so the caller must not use them with the
// original text's positions.
int CJapaneseMorphology::ChangeToBaseForm(WString& word, int32_t& click, int32_t from, int32_t to,
                                          CGlossarySearch* search, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"SlWMorph::CTBF from=%d to=%d", from, to);
  const bool wholeText = click < 0;
  // The map is sized by the incoming word, before conversion can shorten it. The canonical form
  // never has more characters, so the room suffices.
  std::vector<int32_t> map(word.size() + 1, 0);
  GetCanonicalForm(word, click, map.data());
  CGlossarySearch plain;
  const int result = ApplyLinguisticCleanup(word, from, to, click, wholeText, search != nullptr ? *search : plain,
                                            terms, map.data());
  return result < 0 ? result : 0;
}

int CJapaneseMorphology::ApplyLinguisticCleanup(const WString& word, int32_t from, int32_t to, int32_t click,
                                                bool wholeText, CGlossarySearch& search, CSearchTermSet* terms,
                                                int32_t* indexMap) {
  TVO_CRASH_GUARD(guard, L"SlWMorph::LClean from=%d to=%d clk=%d inc=%d", from, to, click, wholeText ? 1 : 0);
  if (indexMap != nullptr) {
    return CleanupWithMap(word, from, to, click, wholeText, search, terms, indexMap);
  }
  // Without a map every character stands where it is.
  std::vector<int32_t> identity(word.size() + 1);
  // The entry at word.size() is filled as well, because exclusive ends are looked up in the map.
  for (size_t k = 0; k < identity.size(); ++k) {
    identity[k] = static_cast<int32_t>(k);
  }
  return CleanupWithMap(word, from, to, click, wholeText, search, terms, identity.data());
}

// In whole-text mode the last position comes from the map, not from to. An empty text adds no
// terms, since both steps of HandleSegment return 0 for it.
int CJapaneseMorphology::CleanupWithMap(const WString& word, int32_t from, int32_t to, int32_t click, bool wholeText,
                                        CGlossarySearch& search, CSearchTermSet* terms, const int32_t* map) {
  const auto n = static_cast<int32_t>(word.size());
  if (wholeText) {
    return HandleSegment(word, from, from + map[n] - 1, search, terms);
  }
  if (!IsClickInside(click, word)) {
    return ReportLog(kInvalidClickPointCode, click);
  }
  TVO_CRASH_GUARD(find, L"SlWMorph::Find from=%d to=%d clk=%d", from, to, click);
  const CNonBrokenWordsFinder finder(&search, true);
  // One limit covers both tables, so a stem is not passed over because only the other table has an
  // ending long enough.
  static const int32_t longest = std::max(JapVerbAuxiliaryIterator().GetLongestAuxiliaryLength(),
                                          JapAdjAuxiliaryIterator().GetLongestAuxiliaryLength());
  for (int32_t i = 0; i <= click; ++i) {
    // A word may stop short of the click if an ending can bridge the gap. With click 9, i 2 and a
    // longest ending of 5, the minimum is 3: the word covers 2 to 4 and the ending 5 to 9.
    const int32_t minimum = std::max(1, click - i - longest + 1);
    for (int32_t length : WordsStartingAt(finder, word, static_cast<size_t>(i), minimum)) {
      const int32_t end = i + length;
      // A word that covers the click itself is inserted as found and is not tried as a stem.
      if (end > click) {
        InsertCjkTerm(terms, kJapaneseTermOrigin, word.substr(static_cast<size_t>(i), static_cast<size_t>(length)),
                      from + map[i], from + map[end] - 1, 0);
        continue;
      }
      // Shared by the two calls below, so the glossary is asked for this stem's part of speech at
      // most once.
      SJapaneseStemPartOfSpeech stem;
      JapVerbAuxiliaryIterator verbs;
      FindAuxiliariesAroundTerm(word, i, end, click, from, map, verbs, kVerbMask, search, terms, stem);
      JapAdjAuxiliaryIterator adjectives;
      FindAuxiliariesAroundTerm(word, i, end, click, from, map, adjectives, kAdjectiveMask, search, terms, stem);
    }
  }
  return 0;
}

// Stems before endings are collected first, then the text as a whole. A negative result from the
// first step skips the dictionary lookup.
int CJapaneseMorphology::HandleSegment(const WString& text, int32_t from, int32_t to, CGlossarySearch& search,
                                       CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"JapMorph::HSeg from=%d to=%d clk=%d", from, to, -1);
  const int result = FindTermsWithAuxParts(text, from, to, search, terms);
  if (result < 0) {
    return result;
  }
  return FindInDictionary(text, from, to, search, terms);
}

// Each table is walked in full from a fresh iterator, and a failed read in the verb pass keeps the
// adjective pass from running.
int CJapaneseMorphology::FindTermsWithAuxParts(const WString& text, int32_t from, int32_t to,
                                               CGlossarySearch& search, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"JapMorph::Find+Aux from=%d to=%d clk=%d", from, to, -1);
  JapVerbAuxiliaryIterator verbs;
  const int result = FindAuxiliaries(text, from, to, verbs, kVerbMask, search, terms);
  if (result < 0) {
    return result;
  }
  JapAdjAuxiliaryIterator adjectives;
  return FindAuxiliaries(text, from, to, adjectives, kAdjectiveMask, search, terms);
}

// The terms take the source words of the translations found, not the text searched for, so their
// spelling may differ from it. All of them span from..to.
int CJapaneseMorphology::FindInDictionary(const WString& text, int32_t from, int32_t to, CGlossarySearch& search,
                                          CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"SlWMorph::Find from=%d to=%d clk=%d", from, to, -1);
  if (text.empty()) {
    return 0;
  }
  CTVDWordRecordSet records;
  const int found = search.GetWordRecords(CSearchTerm(kJapaneseTermOrigin, text, from, to, 0), records);
  if (found < 0) {
    return found;
  }
  for (const CTVDWordRecord& record : records) {
    CTVDTranslationRecordSet translations;
    const int read = search.GetTranslationRecordsForWordRecord(record, translations);
    if (read < 0) {
      return read;
    }
    for (const CTVDTranslationRecord& translation : translations) {
      WString source;
      // A source word that cannot be read skips just this translation, whereas failed record reads
      // above end the whole lookup.
      if (translation.GetSourceWord(source) < 0 || source.empty() || terms == nullptr) {
        continue;
      }
      CSearchTerm term(kJapaneseTermOrigin, source, from, to, 0);
      // The record is read directly instead of hashing the source word
      // again; an offset beyond 32 bits goes by the text.
      if (record.GetOffset() < CSearchTerm::kNoOffset) {
        term.m_wordRecordOffset = static_cast<uint32_t>(record.GetOffset());
      }
      terms->insert(term);
    }
  }
  return 0;
}

// ---- Korean -------------------------------------------------------------------

namespace {

// The suffix rows by their last character (then in table order), so that a
// word is compared only with the rows that can end it.
struct SKoreanSuffixEnd {
  wchar_t last;
  uint16_t row;
  // Row breaks ties, so a key with row 0 sorts no later than any entry with the same last
  // character. CheckSuffix uses such a key to find the start of a group.
  bool operator<(const SKoreanSuffixEnd& other) const {
    return last != other.last ? last < other.last : row < other.row;
  }
};

// Built at the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<SKoreanSuffixEnd>& KoreanSuffixEnds() {
  static const std::vector<SKoreanSuffixEnd> ends = [] {
    std::vector<SKoreanSuffixEnd> out;
    for (size_t row = 0; row < std::size(g_wcKoreanNounsSuffixes); ++row) {
      const SKoreanAffix& suffix = g_wcKoreanNounsSuffixes[row];
      // A row of length zero has no last character, and reading one would index before its text.
      if (suffix.length > 0) {
        out.push_back({suffix.text[suffix.length - 1], static_cast<uint16_t>(row)});
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return ends;
}

}  // namespace

// The word itself is not added here, just its shortened forms. One character or less leaves
// nothing to strip.
int CKoreanMorphology::ApplyLinguisticCleanup(const WString& word, int32_t from, int32_t to, CSearchTermSet* terms,
                                              CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"KorMorph::LClean from=%d to=%d", from, to);
  if (word.size() <= 1) {
    return 0;
  }
  size_t digits = 0;
  while (digits < word.size() && IsDigitCharacter(word[digits])) {
    ++digits;
  }
  // With 2 digits in a word at 10 to 13, the rest becomes a term at 12 to 13. A word of digits
  // alone leaves an empty rest, which is not inserted. The prefix and suffix checks below still
  // work on the full word.
  if (digits > 0) {
    InsertCjkTerm(terms, kKoreanTermOrigin, word.substr(digits), from + static_cast<int32_t>(digits), to, 0);
  }
  CheckPrefix(word, from, to, terms);
  CheckSuffix(word, from, to, terms);
  return 0;
}

// Every matching row is used, so prefixes of different lengths each give a term. The rest is also
// checked for suffixes: in a word at 20 to 24 with a prefix of 1 and a suffix of 2, the terms are
// 21 to 24 and 21 to 22.
void CKoreanMorphology::CheckPrefix(const WString& word, int32_t from, int32_t to, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"KorMorph::Pfix()");
  const size_t n = word.size();
  for (const SKoreanAffix& row : g_wcKoreanNounsPrefixes) {
    const auto length = static_cast<size_t>(row.length);
    // The first characters compared inline first: most rows differ there.
    if (length < n && word[0] == row.text[0] && std::wmemcmp(word.data(), row.text, length) == 0) {
      const WString rest = word.substr(length);
      const int32_t restFrom = from + row.length;
      InsertCjkTerm(terms, kKoreanTermOrigin, rest, restFrom, to, 0);
      CheckSuffix(rest, restFrom, to, terms);
    }
  }
}

// One suffix is removed per term and the result is not stripped again. If suffixes of 1 and 2
// characters both end a word of 5, the terms have 4 and 3 characters.
void CKoreanMorphology::CheckSuffix(const WString& word, int32_t from, int32_t to, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"KorMorph::Sfix()");
  const size_t n = word.size();
  // Without this return the last character would be read before the start of the word.
  if (n == 0) {
    return;
  }
  const std::vector<SKoreanSuffixEnd>& ends = KoreanSuffixEnds();
  // Row 0 makes this the lowest key for the character, so the search begins at the first suffix
  // ending in it.
  const SKoreanSuffixEnd first{word[n - 1], 0};
  for (auto at = std::lower_bound(ends.begin(), ends.end(), first); at != ends.end() && at->last == first.last;
       ++at) {
    const SKoreanAffix& row = g_wcKoreanNounsSuffixes[at->row];
    const auto length = static_cast<size_t>(row.length);
    if (length < n && std::wmemcmp(word.data() + (n - length), row.text, length) == 0) {
      InsertCjkTerm(terms, kKoreanTermOrigin, word.substr(0, n - length), from, to - row.length, 0);
    }
  }
}
