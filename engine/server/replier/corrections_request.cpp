// Requests that ask one kind of question of the glossaries other than a
// lookup: spelling corrections for a text that found nothing (asked of the
// listed glossaries in the corrections engine's order), a word's
// conjugation table in one glossary, and a page of one glossary's
// alphabetical index.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/linguistics/corrections/engine/correction_glossaries_list.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/stats/serving_times.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr int kSpellingAlternativesMessage = static_cast<int>(0x80BA0013u);
// This code and the next have their top bit set, so as an int each is negative: 0x80BB0036 becomes
// -2135228362. That fits the steps below, which take only values below zero from the search as
// failures.
constexpr int kBrowseFailed = static_cast<int>(0xC0BB0062u);
constexpr int kWordNotInCodePage = static_cast<int>(0x80BB0036u);
constexpr int kBrowseReplyLastElement = 5;

// Takes UTF-8 and returns wide text, for log lines whose arguments are wide while the URIs and the
// dumped stream text are narrow.
WString CorrectionsWide(const NString& text) {
  WString out;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, out);
  return out;
}

// The corrections engine's step for one glossary, answered by the replier.
class CReplierCorrectionsStep final : public ICorrectionsReplier {
public:
  // Only a reference is kept, so the replier must outlive the step. RequestCorrections meets this
  // by building the step on its own stack around itself.
  explicit CReplierCorrectionsStep(BContentReplier& replier) : m_replier(replier) {}
  int GetCorrections(const NString& uri, const WString& text, int click, bool includeAll, BXMLResult& result,
                     int relevancy) override {
    return m_replier.GetCorrections(uri, text, click, includeAll, result, relevancy);
  }

private:
  BContentReplier& m_replier;
};

// The request's glossaries as the corrections engine reads them.
std::vector<SCorrectionRequestGlossary> CorrectionGlossaries(BDomList<BDomTransGlossInfo>* list) {
  std::vector<SCorrectionRequestGlossary> glossaries;
  // The list carries its own cursor, so it is rewound before the walk. GetNext ends the loop with
  // null, and an empty list gives an empty vector.
  list->Reset();
  while (BDomTransGlossInfo* item = list->GetNext()) {
    SCorrectionRequestGlossary glossary;
    // An entry whose URI is unreadable or empty stays in place under kBadURI instead of being
    // dropped, so the vector has one element for each entry of the request.
    if (item->GetGlossURI(glossary.uri) != 0 || glossary.uri.empty()) glossary.uri = TranslationCodes::kBadURI;
    glossary.relevancy = item->GetRelevancy(-1);
    glossary.userOrder = item->GetUserOrder(-1);
    glossary.resultReceived = item->isResultReceived(false);
    glossaries.push_back(std::move(glossary));
  }
  return glossaries;
}

// Whether the glossary's source code page holds every character of the
// word: a character it lacks would be conjugated as a stand-in.
bool CodePageHoldsWord(const WString& word, uint32_t codePage) {
  // Works by a round trip: the word goes to the code page and back, and any character the page
  // lacks comes back changed. With a page that has no Greek, "carr" plus alpha would return as
  // something like "carr?", which differs from the input, so the answer is false.
  NString narrow;
  ConvertTextFormat(word.data(), static_cast<uint32_t>(word.size()), codePage, narrow);
  WString back;
  ConvertTextFormat(narrow.data(), static_cast<uint32_t>(narrow.size()), codePage, back);
  return back == word;
}

// One glossary step: the content lock for reading and a search attached
// to the glossary, both held for the step's duration. code is 0, or what
// the step answers at once.
class CGlossaryStep {
public:
  // Member order matters here. The search is declared first, then the lock, then the detacher, so
  // destruction runs the other way: the search is detached while the read lock is still held, and
  // the search object goes last. The attach is tried only with a map present and the lock taken. A
  // positive attach result leaves code at 0, since only negative ones are failures.
  CGlossaryStep(CLookupFilesReference* map, BContentReplier& replier, const NString& uri)
      : m_lock(map != nullptr ? std::make_unique<CFilesReferenceProtector>(*map, &replier, CFilesReferenceProtector::kRead)
                              : nullptr),
        m_detacher(search) {
    if (map == nullptr) {
      code = ReportLog(TranslationCodes::kGlossaryNotInstalled, uri.c_str());
    } else if (!m_lock->IsLocked()) {
      code = ReportLog(kContentDirectoryLockFailed);
    } else if (const int attached = map->InitGlossaryLookup(search, uri, &replier); attached < 0) {
      code = attached;
    }
  }

  CGlossarySearch search;
  int code = 0;

private:
  std::unique_ptr<CFilesReferenceProtector> m_lock;
  CSearchDetacher m_detacher;
};

}  // namespace

const wchar_t BContentReplier::kEmptyConjugationXML[] =
    L"<?xml version='1.0' encoding='UTF-8'?><tvo:Conjugations xmlns:tvo='urn:schemas-talvero-com:tvo'/>";

// ---- Corrections.

void BContentReplier::RequestCorrections(BDomTranslationRequest* request, const WString& text, int click,
                                         bool includeAll) {
  TVO_CRASH_GUARD(guard, L"CR_RCrr tx=\"%.*s\" clk=%d", 32, UtfString(text).c_str(), click);
  // A request without a glossary list gains an empty one here, so the code below walks a list
  // either way.
  BDomList<BDomTransGlossInfo>* list = request->NewTransGlossInfoList();
  BXMLResult result(this, kResultCorrections);
  IContentMap* map = m_server != nullptr ? m_server->GetIndexContentMap() : nullptr;
  if (map != nullptr) {
    CReplierCorrectionsStep step(*this);
    // The list works through the step declared just above it, which therefore outlives it. Without
    // a server or a map this whole block is skipped and the reply is built from an empty result.
    CorrectionsGlossariesList glossaries(CorrectionGlossaries(list), step, *map);
    glossaries.SortByRelevancy();
    glossaries.ApplySpecialTalveroEnglishLogic();
    glossaries.Dump();
    // Any code that is not a stop code is deliberately not acted on: what the glossaries did
    // contribute is still sorted, reduced and sent.
    const int code = glossaries.GetCorrections(text, click, includeAll, result);
    // A stopped request gets no reply: the client no longer waits for it.
    if (CorrectionsGlossariesList::IsStopCode(code)) return;
  }
  result.SortCorrections();
  // The dump is built only when the message is being logged. It comes after the sort and before
  // the reduction, so the log also shows candidates that the threshold then removes.
  if (LogIsActive(kSpellingAlternativesMessage)) {
    std::ostringstream info;
    result.DumpCorrectionsInfo(info);
    ReportLog(kSpellingAlternativesMessage, CorrectionsWide(NString(info.str())).c_str());
  }
  result.ReduceCorrectionsByThreshold();
  WString xml;
  result.GetXML(xml);
  SetCorrectionsReply(xml);
}

// The corrections travel as one ordinary translation reply under a reserved URI. The client reads
// from it a score of 100, an empty selection from 0 to 0 and a candidate ID of -1.
bool BContentReplier::SetCorrectionsReply(const WString& xml) {
  TVO_CRASH_GUARD(guard, L"CR_SCrr()");
  return SetTranslationReply(true, false, TranslationCodes::kCorrectionsURI, xml, 100, 0, 0, L"", false, false, 0, 0,
                             0, -1, L"");
}

int BContentReplier::GetCorrections(const NString& uri, const WString& text, int click, bool includeAll,
                                    BXMLResult& result, int relevancy) {
  TVO_CRASH_GUARD(guard, L"CR_GetCorr uri=%hs len=%d tx=\"%ls\" clk=%d", uri.c_str(), static_cast<int>(text.size()),
                  text.size() <= 64 ? text.c_str() : L"...", click);
  CGlossaryStep step(m_map, *this, uri);
  if (step.code != 0) return step.code;
  CGlossarySearch& search = step.search;
  // Runs while the step still holds the lock and the attachment. Without a server the minimum
  // number of terms is passed as 0.
  return search.GetCorrections(text, click, includeAll, result, relevancy,
                               m_server != nullptr ? m_server->GetMinTermsForCorrections() : 0);
}

// ---- Conjugation.

int ConjugationRequestHandler(BContentReplier& replier, IBServerReg* request) {
  BDomConjugationRequest view(request, false);
  return replier.ProcessConjugationRequest(&view);
}

int BContentReplier::ProcessConjugationRequest(BDomConjugationRequest* request) {
  TVO_CRASH_GUARD(guard, L"CR_Conj()");
  if (request == nullptr) return 0;
  SetRequestType(kRequestConjugateWord);
  BDomGlossInfo* glossary = request->NewGlossInfo();
  int version = glossary->GetVersion(-1);
  NString uri;
  glossary->GetGlossURI(uri);
  WString word;
  request->GetWordText(word);
  NString conjugator;
  request->GetConjugator(conjugator);
  WString xml;
  WString headers;
  // The code is kept rather than returned at once, because a reply is written under the requested
  // URI even when the conjugation fails. The caller then gets both the error code and an empty
  // table.
  const int code = GetConjugations(uri, version, word, conjugator, xml, headers);
  if (xml.empty()) xml = kEmptyConjugationXML;
  SetConjugationReply(uri, xml, headers);
  return code;
}

int BContentReplier::GetConjugations(const NString& uri, int& version, const WString& word, const NString& conjugator,
                                     WString& xml, WString& headers) {
  TVO_CRASH_GUARD(guard, L"CSImp::Conj uri=%hs word=%ls code=%hs", uri.c_str(),
                  word.size() <= 64 ? word.c_str() : L"...", conjugator.c_str());
  CGlossaryStep step(m_map, *this, uri);
  if (step.code != 0) return step.code;
  CGlossarySearch& search = step.search;
  // This can be asked only after the step has attached the search, as the code page is read from
  // it. Refusing the word here keeps the rules from conjugating a different word.
  if (!CodePageHoldsWord(word, static_cast<uint32_t>(search.SourceCodePage))) {
    xml.clear();
    return ReportLog(kWordNotInCodePage);
  }
  // On failure the XML is cleared, so partial output cannot reach the client:
  // ProcessConjugationRequest replaces empty XML with the empty table. A positive result counts as
  // success and is returned as 0.
  if (const int conjugated = search.GetConjugations(word, conjugator, xml); conjugated < 0) {
    xml.clear();
    return conjugated;
  }
  GetXMLHeadersIfNewer(uri, NString(), version, headers);
  return 0;
}

void BContentReplier::SetConjugationReply(const NString& uri, const WString& xml, const WString& headers) {
  BDomGlossReply* item = NewGlossReply(uri, headers);
  item->NewConjugationReply()->NewResultText()->SetText(UtfString(xml).c_str());
}

// ---- Browse.

int BrowseRequestHandler(BContentReplier& replier, IBServerReg* request) {
  BDomBrowseRequest view(request, false);
  return replier.ProcessBrowseRequest(&view);
}

int BContentReplier::ProcessBrowseRequest(BDomBrowseRequest* request) {
  TVO_CRASH_GUARD(guard, L"CR_Brws()");
  if (request == nullptr) return 0;
  const BrowseDirection direction = request->isForward(false) ? kBrowseNext : kBrowsePrevious;
  const int count = request->GetN(-1);
  const long long first = request->GetBrowseContextFirst(0);
  // A request that gives only the first position uses it for the last one too, so both start out
  // equal.
  const long long last = request->GetBrowseContextLast(first);
  BDomGlossInfo* glossary = request->NewGlossInfo();
  int version = glossary->GetVersion(-1);
  NString uri;
  glossary->GetGlossURI(uri);
  SetRequestType(kRequestBrowseDefinition);
  // Positions are 32 bits in the glossary: a larger one would be cut to its
  // low half and browse from an unrelated place.
  if (first < 0 || last < 0 || first > UINT32_MAX || last > UINT32_MAX) {
    const std::wstring line = L"Browse request for " + std::wstring(CorrectionsWide(uri).c_str()) +
                              L" refused: position " + std::to_wstring(first > UINT32_MAX || first < 0 ? first : last) +
                              L" is outside the glossary's 32-bit positions";
    ReportLog(kPlainTextLogCode, line.c_str());
    return 0;
  }
  // The range check above makes both casts lossless. Without it 4294967296 would turn into 0. The
  // two variables go by reference into the browse, and the reply below writes the values they hold
  // afterwards.
  uint32_t from = static_cast<uint32_t>(first);
  uint32_t to = static_cast<uint32_t>(last);
  WString xml;
  WString headers;
  // A failed browse leaves no reply and answers 0, so it does not fail the message. Conjugation
  // differs: it passes its code on.
  if (GetBrowseRequest(uri, version, from, to, direction, count, xml, headers) != 0) return 0;
  BDomGlossReply* item = NewGlossReply(uri, headers);
  BDomResultReply* result = item->NewResultReply();
  result->SetScore(100);
  result->SetSelectFrom(0);
  result->SetSelectTo(0);
  result->SetOptCanID(-1);
  result->NewResultText()->SetText(UtfString(xml).c_str());
  // Written in 64 bits, so that a position past 2^31 stays positive.
  result->SetIntVal64(4, static_cast<long long>(from));
  // The last position is left out when it equals the first. A reader should use the first as the
  // default: 500 and 500 are sent as element 4 alone, 500 and 520 as elements 4 and 5.
  if (to != from) {
    result->SetIntVal64(kBrowseReplyLastElement, static_cast<long long>(to));
  }
  TransferGlossaryReplyListIfPossible();
  return 0;
}

int BContentReplier::GetBrowseRequest(const NString& uri, int& version, uint32_t& first, uint32_t& last,
                                      BrowseDirection direction, int count, WString& xml, WString& headers) {
  TVO_CRASH_GUARD(guard, L"CR_Brws uri=%hs", uri.c_str());
  CGlossaryStep step(m_map, *this, uri);
  if (step.code != 0) return step.code;
  CGlossarySearch& search = step.search;
  BXMLResult result(this, kResultTranslation);
  if (const int browsed = search.GetBrowseRequest(first, last, direction, count, result); browsed < 0) {
    return browsed;
  }
  // A page that yields no XML is turned into a non-zero code, which makes ProcessBrowseRequest
  // drop the reply.
  if (!result.GetXML(xml)) {
    return ReportLog(kBrowseFailed, search.WideTitle.c_str(), CorrectionsWide(uri).c_str());
  }
  GetXMLHeadersIfNewer(uri, NString(), version, headers);
  return 0;
}
