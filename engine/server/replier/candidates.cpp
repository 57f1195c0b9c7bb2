// Translation requests that deal with uncertainty about what was clicked:
// several candidate readings of the spot, translated longest first, and the
// glossaries' own analysis of the click context.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/stats/serving_times.h"

#include <algorithm>
#include <vector>

namespace {

// The charset filter of a context analysis tries the first ten characters.
constexpr int kAnalysisFilterPositions = 10;
// A glossary whose request flags hold this bit is passed over by AnalyzeContext.
constexpr int kCandidateExcludedFlag = 0x4;

}  // namespace

// True for characters that add nothing to a candidate's length. Only ASCII digits and letters and
// the range 0xC0 to 0xFF count, so 0xE9 gives false, while a hyphen or a Greek letter gives true.
bool OptCandidateSort::IsZevel(wchar_t character) {
  const uint32_t c = static_cast<uint32_t>(character);
  const bool counts = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                      (c >= 0xC0 && c <= 0xFF);
  return !counts;
}

// Counted in one pass each way, so that a long candidate needs no stack.
int OptCandidateSort::CandidateLength(const TVO::BaseString<wchar_t>& text, int index,
                                      const CDefaultLexicalParser& parser, int direction) {
  const int size = static_cast<int>(text.size());
  auto inWord = [&](int at) { return at >= 0 && at < size && !parser.IsWordSeperator(text[at]); };
  // Also covers an index outside the text, such as the -1 used when the client sent none: the
  // length is then 0.
  if (!inWord(index)) return 0;
  int length = IsZevel(text[index]) ? 0 : 1;
  // A negative direction walks left only, a positive one right only, and 0 both ways. Characters
  // that do not count add 0 but do not stop the walk; only a separator or the end of the text
  // does. In "milk" with index 1 this gives 1 + 1 + 2 = 4.
  if (direction <= 0) {
    for (int at = index - 1; inWord(at); --at) length += IsZevel(text[at]) ? 0 : 1;
  }
  if (direction >= 0) {
    for (int at = index + 1; inWord(at); ++at) length += IsZevel(text[at]) ? 0 : 1;
  }
  return length;
}

bool OptCandidateSort::operator()(const OptCandidate& a, const OptCandidate& b) const {
  // Length outranks score: length 4 with score 10 comes before length 3 with score 90. Full
  // equality gives false both ways, as the sort requires.
  if (a.length != b.length) return a.length > b.length;
  return a.score > b.score;
}

int BContentReplier::RequestCandidateTranslations(BDomTranslationRequest* request) {
  TVO_CRASH_GUARD(guard, L"CR_Cand()");
  BDomClickContext* clickContext = request->OpenClickContext();
  BDomList<BDomOptCandidate>* list = clickContext != nullptr ? clickContext->OpenOptCandidateList() : nullptr;
  if (list == nullptr) return 0;
  // Starts the counts afresh for this request; without a candidate list the method has already
  // returned and the old numbers stand.
  m_numbers = STranslationNumbers();
  m_numbers.kind = kRequestLookupByList;
  SetRequestType(m_numbers.kind);
  const CDefaultLexicalParser parser(true, kUtf8CodePage);
  std::vector<OptCandidate> candidates;
  list->Reset();
  while (BDomOptCandidate* item = list->GetNext()) {
    OptCandidate candidate;
    item->GetCandUText(candidate.text);
    // A candidate without a click index gets length 0 and so sorts behind those with a countable
    // word at the click.
    candidate.clickIndex = item->GetCandClickIndex(-1);
    candidate.score = item->GetCandScore(-1);
    candidate.id = item->GetCandID(-1);
    candidate.length = OptCandidateSort::CandidateLength(candidate.text, candidate.clickIndex, parser, 0);
    candidates.push_back(std::move(candidate));
  }
  // Stable, so that candidates equal in length and score keep the client's
  // order and the reply is the same every time.
  std::stable_sort(candidates.begin(), candidates.end(), OptCandidateSort());
  for (const OptCandidate& candidate : candidates) {
    const bool includeAll = clickContext->isIncludeAll(false);
    CCompositeStringAdapter adapter;
    WString text;
    // The click index refers to the candidate as the client sent it, so it is mapped to the text
    // the adapter produced before the lookup uses it.
    adapter.SetCompositeString(candidate.text, text);
    RequestTranslations(request, text, BaseClickIndex(adapter, candidate.clickIndex, text), includeAll, adapter,
                        m_numbers.asked, m_numbers.answered, candidate.id);
  }
  return 0;
}

// Asks the glossaries of the request in list order and adds a reply for each one analysed. A
// missing list or a failed lock returns false at once; the other failures end the loop and return
// what the last analysis set.
bool BContentReplier::AnalyzeContext(BDomTranslationRequest* request, const WString& text,
                                     const CCompositeStringAdapter& /*adapter*/) {
  TVO_CRASH_GUARD(guard, L"CR_AC tx=\"%.*s\" ", 32, UtfString(text).c_str());
  BDomClickContext* clickContext = request->OpenClickContext();
  BDomList<BDomTransGlossInfo>* list = request->OpenTransGlossInfoList();
  if (list == nullptr) {
    ReportLog(TranslationCodes::kMissingGlossaryList);
    return false;
  }
  const bool includeAll = clickContext != nullptr && clickContext->isIncludeAll(false);
  bool reported = false;
  list->Reset();
  while (BDomTransGlossInfo* item = list->GetNext()) {
    if ((item->GetGlsReqFlags(0) & kCandidateExcludedFlag) != 0) continue;
    NString uri;
    // The placeholder gives the later steps and the log a name when the item has no usable URI.
    if (item->GetGlossURI(uri) != 0 || uri.empty()) uri = TranslationCodes::kBadURI;
    if (m_map == nullptr) break;
    // Taken anew for each glossary and held until its reply is set. The search and its detacher
    // are declared later, so they are gone before the lock is released.
    CFilesReferenceProtector lock(*m_map, this, CFilesReferenceProtector::kRead);
    if (!lock.IsLocked()) {
      ReportLog(kContentDirectoryLockFailed);
      return false;
    }
    bool fits = false;
    // Stops at the first position from 0 to 9 that passes the filter; one is enough.
    for (int at = 0; at < kAnalysisFilterPositions && !fits; ++at) fits = CheckCharsetFilter(uri, text, at);
    if (!fits) {
      ReportLog(TranslationCodes::kCharsetMismatch, uri.c_str());
      break;
    }
    CGlossarySearch search;
    // Declared after the search, so it is destroyed first, while the search it refers to still
    // exists.
    CSearchDetacher detacher(search);
    if (m_map->InitGlossaryLookup(search, uri, this) < 0) break;
    BXMLResult result(this, kResultTranslation);
    const int analysed = search.AnalyzeContext(text, result, includeAll);
    if (analysed < 0) break;
    reported = analysed != 1;
    WString xml;
    if (!result.GetXML(xml)) break;
    SetTranslationReply(true, false, uri, xml, 100, 0, 0, L"", false, false, 0, 0, 0, 0, L"");
  }
  return reported;
}
