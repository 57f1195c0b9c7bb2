/*
 * Turns a clicked word into the terms to look up and chooses the service that does so. The
 * factories at the end build a service from a language index or from the languages detected in a
 * text. The alphabetic services here first clean the word in place and narrow from and to, then
 * hand the result to the five-argument ApplyLinguisticCleanup of their language. These rules keep
 * no state: they write into the caller's term set, with from and to as inclusive positions in the
 * line. Cleaning comes first because the prefix tables are matched against straight apostrophes.
 */
#include "engine/linguistics/morphology/morphology.h"

#include "engine/linguistics/morphology/cjk_morphology.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <cwchar>


namespace {

// The Windows character set of Turkish text.
constexpr uint8_t kTurkishCharset = 162;

// The Hebrew letters whose apostrophe belongs to the letter (gimel, zayin,
// final tsadi, tsadi): a trailing apostrophe after them stays.
constexpr wchar_t wszHebrewAllowedCharsBeforeApos[] = {0x5D2, 0x5D6, 0x5E5, 0x5E6, 0};

// An apostrophe in front of a word goes unconditionally, while one at the end needs the letter
// check in StandardChangeToBaseForm. Full stops and commas are not in either set of marks and stay
// on the word.
bool IsLeadingMark(wchar_t c) {
  return CDefaultMorphology::IsQuote(c) || CDefaultMorphology::IsApostrophe(c) || c == 0x3F || c == 0x21 ||
         c == 0xB6 || c == 0x2026 || c == 0xBF || c == 0xA1;
}

// The inverted marks open a sentence and never end one.
bool IsTrailingMark(wchar_t c) {
  // Apostrophes are absent here because the caller tests them separately: some Hebrew letters keep
  // theirs.
  return CDefaultMorphology::IsQuote(c) || c == 0x3F || c == 0x21 || c == 0xB6 || c == 0x2026;
}

// A null set turns this into a no-op, so cleaning and rules also run when no terms are collected.
// The language rules below pass as origin the same number that
// CreateMorphologicalServiceForLanguage uses as the language index.
void Insert(CSearchTermSet* terms, int32_t origin, const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to,
            int32_t mask) {
  if (terms != nullptr) {
    terms->insert(CSearchTerm(origin, text, from, to, mask));
  }
}

}  // namespace

// The closing zero is needed because IsApostrophe searches the array with wcschr.
const wchar_t CDefaultMorphology::s_wszApostrophes[5] = {0x27, 0x60, 0x2018, 0x2019, 0};

bool CDefaultMorphology::IsApostrophe(wchar_t character) {
  // Without the test for zero, wcschr would find the terminator and a null character would count
  // as an apostrophe.
  return character != 0 && std::wcschr(s_wszApostrophes, character) != nullptr;
}

// Curly single quotes count as apostrophes and not as quotation marks, so they are rewritten to
// 0x27 and never to 0x22.
bool CDefaultMorphology::IsQuote(wchar_t character) {
  return character == 0x22 || character == 0x201C || character == 0x201D || character == 0x201E;
}

// Narrows a window [start, end) over a copy of the word; remaining stays equal to end - start,
// from moves with start and to with end. For "Hello!" in double quotes at 3 to 10, one mark goes
// in front and two behind, which leaves Hello at 4 to 8.
int CDefaultMorphology::StandardChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& /*click*/, int32_t& from,
                                                 int32_t& to, const CGlossarySearch* /*search*/,
                                                 CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"DefMorph::SCTBF()");
  TVO::BaseString<wchar_t> buffer(word);
  const auto n = static_cast<int32_t>(buffer.size());
  int32_t start = 0;
  int32_t end = n;
  int32_t remaining = n;
  // The test of remaining must come before the access: a word made up of marks drives start up to
  // n, one past the last character.
  while (remaining > 0 && IsLeadingMark(buffer[static_cast<size_t>(start)])) {
    ++start;
    ++from;
    --remaining;
  }
  // After a word of marks only, remaining is 0 and this loop is skipped, so from has moved by the
  // whole length while to is unchanged: "!!" at 5 to 6 ends as 7 to 6.
  while (remaining > 0) {
    const wchar_t c = buffer[static_cast<size_t>(end - 1)];
    bool strip = IsTrailingMark(c);
    // With at least two characters left, end - 2 is not before start, so a mark already stripped
    // in front can't protect the apostrophe. A lone apostrophe does not get this far, as the
    // leading loop has removed it.
    if (!strip && IsApostrophe(c)) {
      // The protection looks at the character just before the apostrophe,
      // wherever the kept characters begin.
      const bool isProtected =
          remaining >= 2 && std::wcschr(wszHebrewAllowedCharsBeforeApos, buffer[static_cast<size_t>(end - 2)]) != nullptr;
      strip = !isProtected;
    }
    // The first character that stays ends the stripping, so marks further inside the word are
    // kept: a!b? becomes a!b.
    if (!strip) {
      break;
    }
    --end;
    --to;
    --remaining;
  }
  // Each replacement is one character for one, so the positions in the line remain valid.
  for (int32_t i = start; i < end; ++i) {
    wchar_t& c = buffer[static_cast<size_t>(i)];
    if (IsApostrophe(c)) {
      c = m_wcStandardApostrophe;
    } else if (IsQuote(c)) {
      c = m_wcStandardQuote;
    }
  }
  // With nothing left, the word keeps its original text, including curly marks, instead of
  // becoming empty.
  if (remaining > 0) {
    word.assign(buffer.data() + start, static_cast<size_t>(end - start));
  }
  // The term goes in even for an empty word, and from and to are the narrowed values here.
  Insert(terms, kStandardTermOrigin, word, from, to, 0);
  return 0;
}

// from and to are copies, so the caller's positions stay as they were although its word is
// changed. The language rules receive the cleaned word together with the narrowed positions.
int CDefaultMorphology::ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                                         CGlossarySearch* search, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"DefMorph::CTBF from=%d to=%d", from, to);
  StandardChangeToBaseForm(word, click, from, to, search, terms);
  // Without a glossary the rules see one compared without case.
  CGlossarySearch plain;
  const int result = ApplyLinguisticCleanup(word, from, to, terms, search != nullptr ? *search : plain);
  // Negative codes pass through, and a positive result is reported as 0.
  return result < 0 ? result : 0;
}

// Drops click, wholeText and the index map and goes on to the virtual five-argument overload, so
// the language's rule runs without the standard cleaning. The word must therefore be clean
// already.
int CDefaultMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                               int32_t /*click*/, bool /*wholeText*/, CGlossarySearch& search,
                                               CSearchTermSet* terms, int32_t* /*indexMap*/) {
  return ApplyLinguisticCleanup(word, from, to, terms, search);
}

// The search does not stop at the first match: every matching row adds its own term, so a short
// and a longer prefix can both contribute.
int CDefaultMorphology::AddWordsWithoutPrefixes(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                                CSearchTermSet* terms, const SWordPrefixCompare* table,
                                                int32_t rowCount, int32_t origin) {
  TVO_CRASH_GUARD(guard, L"DefMorph::+Wds-Pfx wd=\"%ls\"", word.c_str());
  const auto n = static_cast<int32_t>(word.size());
  for (int32_t row = 0; row < rowCount; ++row) {
    const auto length = static_cast<int32_t>(std::wcslen(table[row].prefix));
    // The length test leaves at least one character of rest and comes first, so the comparison
    // stays within the word. The rest keeps its written case: L'Homme at 10 to 16 gives Homme at
    // 12 to 16.
    if (length < n && my_wcsnicmp(word.data(), length, table[row].prefix, length) == 0) {
      Insert(terms, origin, word.substr(static_cast<size_t>(length)), from + length, to, table[row].mask);
    }
  }
  return 0;
}

int CEnglishMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                               CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"EngMorph::LClean from=%d to=%d", from, to);
  const size_t n = word.size();
  // More than two characters are required so that something is left before the apostrophe. John's
  // at 10 to 15 gives John at 10 to 13, next to the full form already in the set.
  if (n > 2 && IsApostrophe(word[n - 2]) && my_towlower(word[n - 1]) == L's') {
    Insert(terms, 0, word.substr(0, n - 2), from, to - 2, 0x21);
  }
  return 0;
}

int CGermanMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                              CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"GerMorph::CTBF from=%d to=%d", from, to);
  const size_t n = word.size();
  // Same cut as in English, but with origin 6 and an empty mask. When both services run on one
  // word, the origin and mask that survive depend on their order.
  if (n > 2 && IsApostrophe(word[n - 2]) && my_towlower(word[n - 1]) == L's') {
    Insert(terms, 6, word.substr(0, n - 2), from, to - 2, 0);
  }
  return 0;
}

int CDutchMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                             CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"DutMorph::LClean from=%d to=%d", from, to);
  const size_t n = word.size();
  // Two characters go when an apostrophe precedes the s, otherwise just the s. The mask tells the
  // cases apart: auto's gives auto with 0, huis gives hui with 0x1. No check is made that the
  // shorter form is a real word.
  if (n > 2 && my_towlower(word[n - 1]) == L's') {
    if (IsApostrophe(word[n - 2])) {
      Insert(terms, 4, word.substr(0, n - 2), from, to - 2, 0);
    } else {
      Insert(terms, 4, word.substr(0, n - 1), from, to - 1, 0x1);
    }
  }
  return 0;
}

int CFrenchMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                              CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"FreMorph::ALC term=\"%ls\" from=%d to=%d", word.c_str(), from, to);
  // The rows hold their apostrophe as part of the prefix, so l'homme loses two characters and from
  // moves on by two.
  return AddWordsWithoutPrefixes(word, from, to, terms, s_FrenchPrefixes, kFrenchPrefixCount, 1);
}

int CItalianMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                               CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"ItaMorph::ALC wd=\"%ls\" from=%d to=%d", word.c_str(), from, to);
  return AddWordsWithoutPrefixes(word, from, to, terms, s_ItalianPrefixes, kItalianPrefixCount, 2);
}

int CSpanishMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                               CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"SpaMorph::LClean from=%d to=%d", from, to);
  const size_t n = word.size();
  if (n <= 2) {
    return 0;
  }
  // Stopping before the last character guarantees a rest, so a final apostrophe yields nothing.
  // The first apostrophe found decides and later ones stay in the term: d'Artagnan at 10 to 19
  // gives Artagnan at 12 to 19.
  for (size_t p = 0; p + 1 < n; ++p) {
    if (IsApostrophe(word[p])) {
      Insert(terms, 3, word.substr(p + 1), from + static_cast<int32_t>(p) + 1, to, 0);
      break;
    }
  }
  return 0;
}

int CPortugeseMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                                 CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"PtgMorph::LClean from=%d to=%d", from, to);
  const size_t n = word.size();
  if (n <= 2) {
    return 0;
  }
  // The length check above makes word[1] valid and leaves a rest after the two characters.
  // Returning here keeps the vowel restoration away from words with an elided d.
  if (my_towlower(word[0]) == L'd' && IsApostrophe(word[1])) {
    Insert(terms, 5, word.substr(2), from + 2, to, 0);
    return 0;
  }
  for (size_t p = 0; p < n; ++p) {
    if (IsApostrophe(word[p])) {
      // One copy serves all five vowels, since each pass overwrites the same position. The vowel
      // takes the place of the apostrophe, so from and to still fit: n'um gives naum, neum, nium,
      // noum and nuum at unchanged positions.
      TVO::BaseString<wchar_t> restored(word);
      for (wchar_t vowel : {L'a', L'e', L'i', L'o', L'u'}) {
        restored[p] = vowel;
        Insert(terms, 5, restored, from, to, 0);
      }
      break;
    }
  }
  return 0;
}

int CTurkishMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                               CSearchTermSet* terms, CGlossarySearch& search) {
  TVO_CRASH_GUARD(guard, L"TRKMOR::ALC term=\"%ls\" from=%d to=%d", word.c_str(), from, to);
  // This step compares no endings, so it can run before the folded form exists.
  AddTermsBeforeApostrophes(word, from, terms);
  const bool caseSensitive = search.IsCaseSensitive();
  // Stays empty for a glossary compared with case; EndsWith then matches on the written word and
  // does not need it.
  TVO::BaseString<wchar_t> folded;
  if (!caseSensitive) {
    const CSimilarCharactersMatch* folding = search.GetSourceSimilarCharactersMatch();
    if (folding != nullptr) {
      folding->TranslateSimilarCharacters(word, folded);
    } else {
      // No glossary attached: fold as a Turkish glossary does.
      CSimilarCharactersMatch turkish;
      turkish.SetInputType(kTurkishCharset, 13);
      turkish.TranslateSimilarCharacters(word, folded);
    }
  }
  // The mask applies to the verb forms; the words without suffixes take theirs from the table
  // rows.
  const int32_t mask = (search.GlossaryTypeFlags & 0x4000) != 0 ? 0x4 : 0;
  AddVerbsWithBaseSuffixes(word, folded, caseSensitive, mask, from, to, terms);
  AddWordsWithoutSuffixes(word, folded, caseSensitive, from, to, terms);
  return 0;
}

// The end position follows from the first apostrophe, which is why no to is passed. In İstanbul'da
// at 10 it has index 8, so the name ends at 10 + 8 - 1 = 17. An apostrophe at index 0 adds nothing
// and still ends the search.
void CTurkishMorphology::AddTermsBeforeApostrophes(const TVO::BaseString<wchar_t>& word, int32_t from,
                                                   CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"TRKMOR::ATBA()");
  for (size_t p = 0; p < word.size(); ++p) {
    if (IsApostrophe(word[p])) {
      if (p > 0) {
        Insert(terms, 13, word.substr(0, p), from, from + static_cast<int32_t>(p) - 1, 0);
      }
      return;
    }
  }
}

namespace {

// Whether the word ends with the suffix of length L: the written form
// against the word in a glossary compared with case, the folded form
// against the folded word otherwise. The suffix must leave a stem.
bool EndsWith(const TVO::BaseString<wchar_t>& word, const TVO::BaseString<wchar_t>& folded, bool caseSensitive,
              int32_t length, const wchar_t* written, const wchar_t* foldedSuffix) {
  const TVO::BaseString<wchar_t>& subject = caseSensitive ? word : folded;
  const wchar_t* suffix = caseSensitive ? written : foldedSuffix;
  const auto n = static_cast<int32_t>(subject.size());
  // The length is checked against both forms because the match may run on the folded word while
  // the callers cut the same number of characters from the word itself.
  if (length <= 0 || length >= n || length >= static_cast<int32_t>(word.size())) {
    return false;
  }
  return subject.compare(static_cast<size_t>(n - length), static_cast<size_t>(length), suffix) == 0;
}

}  // namespace

void CTurkishMorphology::AddVerbsWithBaseSuffixes(const TVO::BaseString<wchar_t>& word,
                                                  const TVO::BaseString<wchar_t>& folded, bool caseSensitive,
                                                  int32_t mask, int32_t from, int32_t to, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"TRKMOR::AVWBS()");
  const auto n = static_cast<int32_t>(word.size());
  for (const STurkishConjugationRuleEntry& row : g_vtcreTurkishConjugations) {
    if (!EndsWith(word, folded, caseSensitive, row.length, row.written, row.folded)) {
      continue;
    }
    // The stem is cut from the written word and not from the folded one, so its capitals survive:
    // GELİYORDUNUZ yields GELmek.
    const TVO::BaseString<wchar_t> stem = word.substr(0, static_cast<size_t>(n - row.length));
    // A row names up to three base suffixes; a negative index ends the list early, and so does one
    // outside the suffix table.
    for (int32_t index : row.baseSuffixes) {
      if (index < 0 || index >= kTurkishBaseFormSuffixCount) {
        break;
      }
      // The base form is not a piece of the line's text, so the term keeps the positions of the
      // whole word.
      Insert(terms, 13, stem + g_vwchTurkishVerbsBaseFormSuffixes[index], from, to, mask);
    }
  }
}

void CTurkishMorphology::AddWordsWithoutSuffixes(const TVO::BaseString<wchar_t>& word,
                                                 const TVO::BaseString<wchar_t>& folded, bool caseSensitive,
                                                 int32_t from, int32_t to, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"TRKMOR::AVWOS()");
  const auto n = static_cast<int32_t>(word.size());
  for (const STurkishWordSuffixEntry& row : g_vwseTurkishWordSuffixes) {
    if (EndsWith(word, folded, caseSensitive, row.length, row.written, row.folded)) {
      // Nothing is appended here, so the term is a true piece of the line and to moves back by the
      // length of the ending: evle at 10 to 13 gives ev at 10 to 11.
      Insert(terms, 13, word.substr(0, static_cast<size_t>(n - row.length)), from, to - row.length, row.mask);
    }
  }
}

int CArabicMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                              CSearchTermSet* terms, CGlossarySearch& /*search*/) {
  TVO_CRASH_GUARD(guard, L"AraMorph::ALC term=\"%ls\" from=%d to=%d", word.c_str(), from, to);
  TVO_CRASH_GUARD(prefixes, L"araMorph::+Wds-Pfx wd=\"%ls\"", word.c_str());
  const auto n = static_cast<int32_t>(word.size());
  // The rows carry an extra flag, so the loop of AddWordsWithoutPrefixes is repeated here for
  // their type. Overlapping prefixes each add their own rest.
  for (const SWordPrefixCompareSpecial& row : s_ArabicPrefixes) {
    const auto length = static_cast<int32_t>(std::wcslen(row.prefix));
    if (length >= n || my_wcsnicmp(word.data(), length, row.prefix, length) != 0) {
      continue;
    }
    const TVO::BaseString<wchar_t> rest = word.substr(static_cast<size_t>(length));
    Insert(terms, 15, rest, from + length, to, row.mask);
    if (row.reprefix != 0) {
      for (const auto& special : s_SpecialPrefixes) {
        // The restored forms share the position of the bare rest although their text is longer,
        // because the special prefix does not stand in the line in that form.
        Insert(terms, 15, special + rest, from + length, to, row.mask);
      }
    }
  }
  return 0;
}

int CMultipleMorphologiesService::ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from,
                                                   int32_t to, CGlossarySearch* search, CSearchTermSet* terms) {
  if (m_services.empty()) {
    // Without services no cleaning takes place, and the word goes in with its marks and full
    // positions.
    Insert(terms, kStandardTermOrigin, word, from, to, 0);
    return 0;
  }
  for (const auto& service : m_services) {
    // Each service gets its own copies, since the standard cleaning rewrites the word; otherwise a
    // later service would start from a changed word and unchanged positions. The caller's word and
    // click therefore stay as given.
    TVO::BaseString<wchar_t> ownWord(word);
    int32_t ownClick = click;
    service->ChangeToBaseForm(ownWord, ownClick, from, to, search, terms);
  }
  return 0;
}

// The caller owns the returned object. An index without a case, such as 11, also gets a usable
// service, so the -1 in reportedLanguage is how a caller tells the fallback apart.
IMorphology* CreateMorphologicalServiceForLanguage(int32_t language, int32_t& reportedLanguage) {
  TVO_CRASH_GUARD(guard, L"::CMSFL lang=%d", language);
  reportedLanguage = language;
  switch (language) {
    case 0:
      return new CEnglishMorphology();
    case 1:
      return new CFrenchMorphology();
    case 2:
      return new CItalianMorphology();
    case 3:
      return new CSpanishMorphology();
    case 4:
      return new CDutchMorphology();
    case 5:
      return new CPortugeseMorphology();
    case 6:
      return new CGermanMorphology();
    case 7:
      return new CRussianMorphology();
    case 13:
      return new CTurkishMorphology();
    case 15:
      return new CArabicMorphology();
    case 8:
      return new CJapaneseMorphology();
    case 12:
      return new CKoreanMorphology();
    // Both Chinese scripts are one service, reported as one language.
    case 9:
    case 10:
      reportedLanguage = 10;
      return new CChineseMorphology();
    case 14:
      return new CHebrewMorphology();
    default:
      reportedLanguage = -1;
      return new CStandardMorphology();
  }
}

// The caller owns the result. Without a detector the count is 0, which ends in a combined service
// holding just the standard one.
IMorphology* CreateMorphologicalServiceForText(const TVO::BaseString<wchar_t>& text,
                                               ITextLanguageDetection* detection, IntSet& languages) {
  TVO_CRASH_GUARD(guard, L"::CMSFT txt=\"%ls\"", text.c_str());
  int32_t found[TargetLanguage::kCount];
  const int count = detection != nullptr ? detection->FindTextLanguages(text.c_str(), found, TargetLanguage::kCount) : 0;
  // The clamp keeps the loop below inside the array, and a negative entry ends the list early.
  const int written = count < TargetLanguage::kCount ? count : TargetLanguage::kCount;
  IntSet detected;
  for (int i = 0; i < written && found[i] >= 0; ++i) {
    detected.insert(found[i]);
  }
  // Languages are added to the caller's set without clearing it, and before the size check, so
  // they are reported even when the standard service is returned.
  languages.insert(detected.begin(), detected.end());
  // Six languages or more: the text is not specific enough.
  if (detected.size() >= 6) {
    return new CStandardMorphology();
  }
  auto combined = std::make_unique<CMultipleMorphologiesService>();
  IntSet reported;
  for (int32_t language : detected) {
    int32_t service = -1;
    std::unique_ptr<IMorphology> candidate(CreateMorphologicalServiceForLanguage(language, service));
    // A candidate is released only when it is handed over; otherwise its unique_ptr deletes it.
    // That happens to languages without a service of their own and to the second of two that
    // report the same one, as 9 and 10 both report 10.
    if (service >= 0 && reported.insert(service).second) {
      combined->AddMorphologicalService(candidate.release());
    }
  }
  // Guarantees at least one service, so the text's words are still cleaned rather than inserted
  // raw.
  if (combined->GetServiceCount() == 0) {
    combined->AddMorphologicalService(new CStandardMorphology());
  }
  return combined.release();
}
