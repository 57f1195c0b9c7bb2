// The glossary half of the lite-client reply: which installed glossaries
// are asked, in which order, how many blocks the reply carries, and which
// part of the line it says it covers.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/uri/uri.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/web/lite_client_replier.h"

namespace {

// Classes 0 (a wanted language, or automatic), 1 (English), 2 ("QU").
constexpr int kClassCount = 3;

bool IsAutomatic(const TVO::BaseString<char>& uri) {
  return URI(uri.c_str()).IsAutoGloss();
}

}  // namespace

// Fills m_classes for CollectResults, which does the real searching. Returns 1 when there is
// nothing to ask, a negative code from the lookup or a failed lock, and 0 once the found
// glossaries are classified.
int CLiteClientReplier::FindGlossaries() {
  TVO_CRASH_GUARD(guard, L"LCR::FG()");
  if (m_freeTextOption == kFreeTextTranslate || m_freeTextOption == kFreeTextURL) return 1;
  if (m_independentLookup == nullptr || m_glossaries == nullptr) return 1;
  ++m_lookupsMade;
  CDictionariesAndLengthsVector found;
  int start = -1, end = -1;
  // A negative click, the default when the query names none, also sets the flag passed beside it.
  const int result = m_independentLookup->FindGlossaries(m_context, m_line, m_click, m_click < 0, found, start, end);
  if (result < 0) return result;
  ++m_lookupsFound;
  // Taken after the independent lookup and held until classification ends. CollectResults takes a
  // lock of its own later, so a glossary found here may no longer open there.
  CFilesReferenceProtector lock(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);
  // Languages outside the table match nothing and have no automatic
  // glossary.
  IntList wanted;
  for (const int32_t language : m_targetLanguages) {
    if (TargetLanguage::IsInRange(language)) wanted.push_back(language);
  }
  m_independentLookup->AddAutoGlossaries(found, wanted);
  for (const SDictionaryAndTextLength& entry : found) ClassifyGlossaryResult(entry);
  return 0;
}

// Puts the glossary into one class at most, with the key it will be sorted by. The first requested
// language that fits decides the class 0 entry; the record's entries 0 and -1 are tried after all
// requested languages have failed.
void CLiteClientReplier::ClassifyGlossaryResult(const SDictionaryAndTextLength& entry) {
  SLiteClientGlossOrder order;
  order.attributes = entry.attributes;
  order.key.matchedLength = entry.textLength;
  // Automatic glossaries take part under their own target language and need no classification
  // record. They keep the key's initial position and group.
  if (IsAutomatic(entry.attributes.GlossaryURI)) {
    order.key.languageLevel = 1;
    order.language = entry.attributes.TargetLanguageIndex;
    m_classes[0].push_back(order);
    return;
  }
  const SGlossaryClassification* record =
      m_classifications != nullptr ? m_classifications->GetGlossaryClassification(entry.attributes.GlossaryURI)
                                   : nullptr;
  // The group fields rank a glossary but do not filter it: one outside the client's group still
  // goes on to the language test.
  if (record != nullptr && !m_clientGroup.empty()) {
    const auto group = record->groups.find(m_clientGroup);
    if (group != record->groups.end()) {
      order.key.groupFlag = true;
      order.key.groupLevel = group->second;
    }
  }
  // Minus the term count, so that larger glossaries come first; a count
  // past the 32-bit range is held at its largest.
  const int32_t terms = entry.attributes.NumberOfTerms > static_cast<uint32_t>(INT32_MAX)
                            ? INT32_MAX
                            : static_cast<int32_t>(entry.attributes.NumberOfTerms);
  for (const int32_t language : m_targetLanguages) {
    bool matched = false;
    if (!TargetLanguage::IsInRange(language)) {
      matched = false;
    } else if (m_classifications != nullptr && m_classifications->IsLanguageUsed(language)) {
      if (record != nullptr) {
        const auto level = record->languages.find(language);
        if (level != record->languages.end()) {
          matched = true;
          order.key.languageLevel = level->second;
        }
      }
    } else if (entry.attributes.TargetLanguageIndex == language) {
      matched = true;
      // With 50,000 terms the level is -50000, which sorts ahead of the -200 of a small glossary.
      order.key.languageLevel = -terms;
    }
    if (matched) {
      order.language = language;
      m_classes[0].push_back(order);
      return;
    }
    // Languages out of range are counted too, so the position is the place in the client's own
    // list: a match on the second language gets 1 and sorts after matches on the first, given
    // equal match lengths.
    ++order.key.languagePosition;
  }
  // With no record there is no fallback entry to consult, and the glossary is left out of the
  // reply.
  if (record == nullptr) return;
  order.language = 0;
  if (const auto english = record->languages.find(0); english != record->languages.end()) {
    order.key.languageLevel = english->second;
    m_classes[1].push_back(order);
  } else if (const auto fallback = record->languages.find(-1); fallback != record->languages.end()) {
    order.key.languageLevel = fallback->second;
    m_classes[2].push_back(order);
  }
}

// The boost follows the sort, which would otherwise move the boosted glossary back to its place by
// key.
void CLiteClientReplier::SortGlossariesByOrder(int index) {
  CLCGlossariesOrderVector& vector = m_classes[static_cast<size_t>(index)];
  vector.SortByKey();
  if (!m_boostURI.empty()) vector.BoostGlossaryByURI(m_boostURI);
}

// Asks one class in sorted order, appends a block for each glossary that answers, and returns the
// number of blocks. It needs the caller's read lock and widens the span members as it goes.
int32_t CLiteClientReplier::LookupGlossariesVector(int index, WString& resultsXML) {
  TVO_CRASH_GUARD(guard, L"LCR::LGV()");
  int32_t limit = m_resultLimit;
  // The smaller positive limit wins: 20 and a client's 5 give 5, 20 and 50 give 20, and no server
  // limit with 5 gives 5. If neither is positive, the number of blocks is unlimited.
  if (m_clientLimit > 0 && (m_clientLimit < limit || limit <= 0)) limit = m_clientLimit;
  const int32_t perLanguage = m_perLanguageLimit;
  int32_t blocks = 0;
  int32_t languageBlocks = 0;
  bool first = true;
  int32_t previousLanguage = 0;
  for (const SLiteClientGlossOrder& entry : m_classes[static_cast<size_t>(index)]) {
    // Counts blocks over neighbouring entries of one language. With a limit of 2 and languages 5,
    // 5, 5, 7 all answering, the third entry is skipped and the fourth starts a new count.
    if (first || entry.language != previousLanguage) {
      languageBlocks = 0;
    } else if (perLanguage > 0 && languageBlocks >= perLanguage) {
      continue;
    }
    first = false;
    previousLanguage = entry.language;
    const bool automatic = IsAutomatic(entry.attributes.GlossaryURI);
    CGlossarySearch search;
    // Declared after its search, so it is destroyed before it, on each continue as well.
    CSearchDetacher detacher(search);
    CGlossarySearch secondary;
    CSearchDetacher secondaryDetacher(secondary);
    if (automatic) {
      // An automatic glossary is asked through two lookups, and both must open; one alone is not
      // used.
      if (m_glossaries->InitGlossaryLookup(search, entry.attributes.AutoURI, m_context) < 0 ||
          m_glossaries->InitGlossaryLookup(secondary, entry.attributes.AutoCrossURI, m_context) < 0) {
        continue;
      }
    } else if (m_glossaries->InitGlossaryLookup(search, entry.attributes.GlossaryURI, m_context) < 0) {
      continue;
    }
    ++m_lookupsMade;
    BXMLResult result(m_context, kResultBareTerms);
    const int searched =
        search.GetTranslations(m_line, m_click, m_click < 0, false, result, automatic ? &secondary : nullptr);
    // A glossary without an answer uses up neither limit, so the next one gets its chance.
    if (searched < 0 || result.IsEmpty()) continue;
    ++m_lookupsFound;
    result.SortResults();
    int32_t from = -1, to = -1;
    result.GetFirstContext(from, to);
    // The span grows to cover each block: 4 to 6 followed by 2 to 5 gives 2 to 6. The value -1
    // means not yet set.
    if (from >= 0 && (m_spanFirst < 0 || from < m_spanFirst)) m_spanFirst = from;
    if (to > m_spanLast) m_spanLast = to;
    AddGlossaryXMLResult(resultsXML, entry.attributes, result);
    ++blocks;
    ++languageBlocks;
    if (limit > 0 && blocks >= limit) break;
  }
  return blocks;
}

// Tries the classes in order and stops at the first that yields a block, so English glossaries are
// asked only when the wanted languages gave nothing. Must follow FindGlossaries, which fills the
// classes, and precede the reply headers, which print m_displayText and m_extraHeaders.
int CLiteClientReplier::CollectResults(WString& resultsXML) {
  TVO_CRASH_GUARD(guard, L"LCR::CR()");
  if (m_freeTextOption == kFreeTextTranslate || m_freeTextOption == kFreeTextURL) return 1;
  if (m_glossaries != nullptr) {
    CFilesReferenceProtector lock(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
    if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);
    for (int index = 0; index < kClassCount; ++index) {
      SortGlossariesByOrder(index);
      if (LookupGlossariesVector(index, resultsXML) == 0) continue;
      // Both ends are inclusive, so 2 to 6 shows five characters. A span that is unset or does not
      // fit the line shows the whole line.
      if (m_spanFirst >= 0 && m_spanLast >= m_spanFirst && static_cast<size_t>(m_spanLast) < m_line.size()) {
        m_displayText = WString(m_line.data() + m_spanFirst, static_cast<size_t>(m_spanLast - m_spanFirst + 1));
      } else {
        m_displayText = m_line;
      }
      return 0;
    }
  }
  // Reached when no class gave a block, and also when there are no glossaries at all.
  m_extraHeaders += L"  <tvo:NoResults/>\n";
  GetTextNotFoundDisplay(m_line, m_click, m_displayText);
  return 0;
}
