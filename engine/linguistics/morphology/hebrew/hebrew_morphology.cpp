/*
 * Turns a Hebrew word into search terms: those of the standard step, spelling variants around
 * quotes and apostrophes, and, when the glossary's dictionary flag is set, base forms.
 * ChangeToBaseForm gathers the first two kinds in a local set and copies them to the caller's. It
 * then converts each to code page 1255 for GetHebrewRoots, which runs the analyser and adds its
 * findings to the caller's set under the positions of the term analysed.
 */
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"

#include <cstring>

namespace {

constexpr int kHebrewBaseFormLogCode = 0x40BB007D;
constexpr size_t kLongestRootsWord = 80;
constexpr uint32_t kHebrewCodePage = 1255;

bool IsHebrewQuote(wchar_t c) { return c == 0x22 || c == 0x201C || c == 0x201D || c == 0x201E; }

}  // namespace

int GetHebrewRoots(IHebrewWordSource* source, const char* word, int32_t from, int32_t to, CSearchTermSet& out) {
  // The null test must come before strlen. The limit is inclusive: 80 bytes are analysed, 81
  // refused.
  if (word == nullptr || std::strlen(word) > kLongestRootsWord) {
    return 0;
  }
  std::string w = ToAnalyserLetters(word);
  // A space here may also be a byte that has no letter form, such as 0x85, so words with stray
  // marks are refused too. An en dash has become '-' and is refused likewise.
  if (w.empty() || w.find(' ') != std::string::npos || w.find('-') != std::string::npos) {
    return 0;
  }
  const bool abbreviation = w.find_first_of("\"'-./") != std::string::npos;
  nivra analyser(source);
  const SHebrewSplits splits = nivra::FindPrefixes(w);
  // The splits are taken from the word before its last letter is changed. back() needs a non-empty
  // string, which the test above ensures.
  w.back() = static_cast<char>(nivra::to_ragil(static_cast<uint8_t>(w.back())));
  SHebrewFindings findings;
  if (abbreviation) {
    analyser.init(true, w, splits, &findings);
  } else {
    // Nouns and verbs share one findings list of limited capacity, so nouns, looked up first, take
    // their places before verb roots do.
    analyser.shem(true, w, splits, &findings);
    analyser.poal(true, w, splits, &findings);
  }
  for (const SHebrewFinding& finding : findings.entries) {
    TVO::BaseString<wchar_t> text;
    ConvertTextFormat(finding.baseForm.data(), static_cast<uint32_t>(finding.baseForm.size()), kHebrewCodePage, text);
    ReportLog(kHebrewBaseFormLogCode, text.c_str());
    if (!text.empty()) {
      out.insert(CSearchTerm(kHebrewTermOrigin, text, from, to, 0));
    }
  }
  // 1 means the word was analysed, even if nothing was found; 0 means it was refused.
  return 1;
}

int GetHebrewRoots(CGlossarySearch* search, const char* word, int32_t from, int32_t to, CSearchTermSet& out) {
  CGlossaryHebrewWordSource source(search);
  return GetHebrewRoots(&source, word, from, to, out);
}

int CHebrewMorphology::ApplyLinguisticCleanup(const TVO::BaseString<wchar_t>& word, int32_t from, int32_t to,
                                              CSearchTermSet* terms, CGlossarySearch& search) {
  TVO_CRASH_GUARD(guard, L"HebMorph::LClean()");
  if (word.size() <= 2 || terms == nullptr) {
    return 0;
  }
  // The word as it stands, looked up plainly: asking through the glossary's
  // morphology would come back here.
  const bool exists = search.DoesTermExist(CSearchTerm(kHebrewTermOrigin, word, from, to, 0));
  for (size_t i = 0; i < word.size(); ++i) {
    const wchar_t c = word[i];
    TVO::BaseString<wchar_t> without(word);
    without.erase(i, 1);
    // Only this one quote is dropped, and only from a word the glossary lacks. A word with two
    // quotes gives two variants, each still holding the other quote.
    if (!exists && IsHebrewQuote(c)) {
      terms->insert(CSearchTerm(kHebrewTermOrigin, without, from, to, 0));
    } else if (IsApostrophe(c)) {
      // An apostrophe inside the word, or anywhere in a known word, may stand for a quote or for
      // nothing, so both variants go in with the full span. One that ends an unknown word becomes
      // a full stop instead, and the term ends one position earlier: to 9 becomes 8.
      if (exists || i + 1 != word.size()) {
        TVO::BaseString<wchar_t> quoted(word);
        quoted[i] = m_wcStandardQuote;
        terms->insert(CSearchTerm(kHebrewTermOrigin, quoted, from, to, 0));
        terms->insert(CSearchTerm(kHebrewTermOrigin, without, from, to, 0));
      } else {
        TVO::BaseString<wchar_t> stopped(word);
        stopped[i] = L'.';
        terms->insert(CSearchTerm(kHebrewTermOrigin, stopped, from, to - 1, 0));
      }
    }
  }
  return 0;
}

int CHebrewMorphology::ChangeToBaseForm(TVO::BaseString<wchar_t>& word, int32_t& click, int32_t from, int32_t to,
                                        CGlossarySearch* search, CSearchTermSet* terms) {
  TVO_CRASH_GUARD(guard, L"HebMorph::CTBF from=%d to=%d", from, to);
  CSearchTermSet local;
  const bool dictionary = search != nullptr && (search->GlossaryTypeFlags & kHebrewMorphologyDictionaryFlag) != 0;
  StandardChangeToBaseForm(word, click, from, to, search, &local);
  CGlossarySearch plain;
  const int cleaned = ApplyLinguisticCleanup(word, from, to, &local, search != nullptr ? *search : plain);
  if (cleaned < 0) {
    return cleaned;
  }
  if (terms == nullptr) {
    return 0;
  }
  for (const CSearchTerm& term : local) {
    terms->insert(term);
  }
  if (dictionary) {
    // Walks the local set while base forms go into the caller's, so the set being walked never
    // changes and no base form is analysed again.
    for (const CSearchTerm& term : local) {
      TVO::BaseString<char> narrow;
      // Typographic marks become the plain ones before the conversion, so
      // that no code page byte of a mark reads as a letter.
      TVO::BaseString<wchar_t> text(term.m_text);
      for (wchar_t& c : text) {
        if (c == 0x201C || c == 0x201D || c == 0x05F4) {
          c = L'"';
        } else if (c == 0x05F3) {
          c = L'\'';
        } else if (c == 0x2013) {
          c = L'-';
        }
      }
      // A term that fails to convert is skipped alone; the rest are still analysed.
      if (ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kHebrewCodePage, narrow) != 0) {
        continue;
      }
      GetHebrewRoots(search, narrow.c_str(), term.m_from, term.m_to, *terms);
    }
  }
  return 0;
}

int CHebrewCorrectionsMorphology::StandardChangeToBaseForm(TVO::BaseString<wchar_t>& word, int& click, int& first,
                                                           int& last, CGlossarySearch* search, CSearchTermSet& terms) {
  return CDefaultMorphology::StandardChangeToBaseForm(word, click, first, last, search, &terms);
}

int CHebrewCorrectionsMorphology::ApplyLinguisticCleanup(TVO::BaseString<wchar_t>& word, int first, int last,
                                                         CSearchTermSet& terms, CGlossarySearch* search) {
  CHebrewMorphology morphology;
  // Takes the place of a null search, since the cleanup needs a reference.
  CGlossarySearch plain;
  return morphology.ApplyLinguisticCleanup(word, first, last, &terms, search != nullptr ? *search : plain);
}
