// The translation request handler: the preamble every translation request
// type shares, the lookup of a line in the glossaries of the request's list,
// in every installed glossary and of alternative texts, and one glossary's
// lookup with the charset filter that decides whether it can hold the text.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/linguistics/morphology/cjk_morphology.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/internal_information.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace TranslationCodes;

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Request types, compared exactly.
constexpr char kTypeTranslation[] = "Translation";
constexpr char kTypeTranslateAll[] = "TranslateAll";
constexpr char kTypeMoreResults[] = "MoreResults";
constexpr char kTypeCorrection[] = "Correction";
constexpr char kTypeCombined[] = "CBD";
constexpr char kTypeContext[] = "Context";
constexpr char kTypeTranslationsList[] = "TranslationsList";

constexpr int kFreeOnlineClient = 17;
// Tested as a bit of the item's request flags, so a value of 6 excludes a glossary as well as 4
// does, while 3 does not.
constexpr int kExcludedGlossaryFlag = 0x4;
// Given by RequestTranslationsAll to glossaries the client did not list. It differs from the -1 of
// a listed item without a version.
constexpr int kVersionNotListed = -2;

WString TranslationWide(const NString& text) {
  WString out;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, out);
  return out;
}

// The glossary URI of a list item; a missing one is the bad-URI marker.
NString ItemURI(BDomTransGlossInfo* item) {
  // Both a failing read and an empty text end as the marker, so callers can compare the URI and
  // use it as a map key without a separate error path.
  NString uri;
  if (item->GetGlossURI(uri) != 0 || uri.empty()) uri = TranslationCodes::kBadURI;
  return uri;
}

}  // namespace

// Maps a position in the line as sent to one in its base text, which is what the lookups search.
// In a line of a decomposed "é", a space and "house", click 4 is the "o", since the accent counts
// as a character of its own; in the base text that "o" is at 3.
int BaseClickIndex(const CCompositeStringAdapter& adapter, int click, const WString& base) {
  if (click < 0) return click;
  const int mapped = adapter.GetBaseClickIndex(click);
  // A click past the line's end stays past the end of its base text, so
  // that it fails the charset filter instead of becoming a whole-line one.
  return mapped >= 0 ? mapped : static_cast<int>(base.size());
}

// Tells the lookups whether a cross glossary was asked for at all. The marker that ItemURI puts in
// place of a missing URI counts as bad here too.
bool IsBadTranslationURI(const NString& uri) {
  return uri.empty() || uri == TranslationCodes::kBadURI;
}

// Runs the request on the replier and decides only how registry calls are made meanwhile. The type
// is matched by exact case, so an unknown or differently cased one takes the path of the unshared
// trees.
int TranslationRequestHandler(BContentReplier& replier, IBServerReg* request) {
  BDomTranslationRequest view(request, false);
  NString type;
  view.GetRequestType(type);
  if (type == kTypeMoreResults || type == kTypeCorrection || type == kTypeCombined) {
    return replier.ProcessTranslationRequest(&view);
  }
  // The other types read and write only registry trees of this request
  // (the message and its reply): they need not wait for other threads'
  // registry calls. Those above reach the corrections' shared data.
  const CRegistryUnsharedTrees unshared;
  // The unshared guard is a local of this function, so it holds until the whole request has been
  // processed.
  return replier.ProcessTranslationRequest(&view);
}

// Checks the request, lets the marketing campaign act first, then sends the text to the lookup of
// its type and records the numbers. Codes other than 0 come from the checks and from the candidate
// path; a lookup that finds nothing, a missing glossary list or an unknown type still gives 0.
int BContentReplier::ProcessTranslationRequest(BDomTranslationRequest* request) {
  TVO_CRASH_GUARD(guard, L"CR_Trans()");
  if (request == nullptr) return 0;
  BDomClickContext* clickContext = request->OpenClickContext();
  WString proxy;
  if (request->GetProxyServerURL(proxy) == 0) SetProxyServerURL(proxy);
  if (clickContext == nullptr) return ReportLog(kNoClickContext);

  NString type;
  request->GetRequestType(type);
  // A candidate list brings its own texts and clicks, so the request is handed over whole and the
  // single source text below is not read.
  if (type == kTypeTranslation && clickContext->OpenOptCandidateList() != nullptr) {
    return RequestCandidateTranslations(request);
  }
  const int clickIndex = clickContext->GetClickIndexUTF(-1);
  const bool includeAll = clickContext->isIncludeAll(false);
  WString source;
  clickContext->GetSourceText(source);

  // The country check applies to this one client type. Without a server there is nothing to
  // confirm the country, and the request is refused.
  if (m_clientInfo != nullptr && m_clientInfo->GetClientType(0) == kFreeOnlineClient) {
    WString country;
    m_clientInfo->GetAllowedCountries(country);
    if (m_server == nullptr || !m_server->IsCountryAllowed(country)) {
      return ReportLog(kFreeClientCountry, country.c_str());
    }
  }

  CClientHabitsCollection* habits = m_server != nullptr ? m_server->GetClientHabitsCollection() : nullptr;
  if (habits != nullptr) {
    WString application;
    clickContext->GetAppName(application);
    habits->RecordClickContextType(includeAll);
    // Application names are counted for clicks on a word only, not for whole-text requests, and an
    // empty name is left out.
    if (!includeAll && !application.empty()) {
      habits->RecordApplicationName(std::wstring(application.c_str(), application.size()));
    }
  }

  // The lookups add to these counters instead of setting them, so without the reset a second
  // request on the same replier would start from the first one's counts. Kind 0 stands for
  // "nothing looked up".
  m_numbers = STranslationNumbers();
  // A campaign whose entry shows no other results makes this false, and the glossaries of the
  // request are then not searched. The campaign's own reply has been written by then.
  if (ProcessMarketingCampaign(request)) {
    CCompositeStringAdapter adapter;
    WString text;
    // From here on text and click refer to the base text. The adapter goes along to the lookups
    // because RequestOneTranslation needs it to turn the found selection back into positions of
    // the line as sent.
    adapter.SetCompositeString(source, text);
    const int click = BaseClickIndex(adapter, clickIndex, text);
    if (type == kTypeTranslation) {
      m_numbers.kind = kRequestLookupByList;
      RequestTranslations(request, text, click, includeAll, adapter, m_numbers.asked, m_numbers.answered, -1);
      m_numbers.listed = m_numbers.asked;
    } else if (type == kTypeTranslateAll) {
      m_numbers.kind = kRequestLookupByList;
      // These counts stay local: the numbers recorded at the end carry the kind of a TranslateAll
      // request but not how many glossaries it asked.
      int asked = 0, answered = 0;
      RequestTranslationsAll(request, text, click, includeAll, adapter, asked, answered);
    } else if (type == kTypeMoreResults) {
      m_numbers.kind = kRequestGlossaryIndependentLookup;
      RequestMoreResults(request, text, click, includeAll, adapter, m_numbers.asked, m_numbers.answered,
                         m_numbers.targetLanguages);
    } else if (type == kTypeCorrection) {
      m_numbers.kind = kRequestSpellingAlternatives;
      RequestCorrections(request, text, click, includeAll);
    } else if (type == kTypeCombined) {
      m_numbers.kind = kRequestCombinedLookup;
      RequestTranslations(request, text, click, includeAll, adapter, m_numbers.asked, m_numbers.answered, -1);
      // Taken between the two lookups: RequestMoreResults gets the same counters by reference, and
      // listed must hold the share of the glossary list alone.
      m_numbers.listed = m_numbers.asked;
      RequestMoreResults(request, text, click, includeAll, adapter, m_numbers.asked, m_numbers.answered,
                         m_numbers.targetLanguages);
    } else if (type == kTypeContext) {
      m_numbers.kind = kRequestAnalyzeContext;
      AnalyzeContext(request, text, adapter);
    } else if (type == kTypeTranslationsList) {
      m_numbers.kind = kRequestLookupByList;
      // This lookup overwrites text with the alternative it is trying, so text no longer holds the
      // source line afterwards.
      RequestTranslationsList(request, text, click, includeAll, adapter, -1);
    }
  }
  if (habits != nullptr) {
    habits->RecordTranslationNumbers(m_numbers.kind, m_numbers.listed, m_numbers.targetLanguages, m_numbers.asked,
                                     m_numbers.answered);
  }
  // An unknown type leaves kind at 0, and the request type is then not set.
  if (m_numbers.kind != 0) SetRequestType(m_numbers.kind);
  return 0;
}

// Takes the query as the name of an internal page. A reply is written under the internal URI
// either way: "templates" gets a page, while "house" gets a reply without a result.
bool BContentReplier::ReplyWithInternalPage(const WString& query, int candidateId) {
  CInternalInformationProvider pages(this, m_server, kInternalPagesXMLLinkPrefix);
  WString page;
  const bool found = pages.RunQueryXML(query, page);
  SetTranslationReply(found, false, kInternalURI, page, 100, 0, 0, L"", false, false, 0, 0, 0, candidateId, L"");
  return found;
}

// Goes through the list in the client's order and writes one reply per glossary through
// RequestOneTranslation. The outcome is in asked and answered, which are added to and not reset
// here; the return value is false on every path.
bool BContentReplier::RequestTranslations(BDomTranslationRequest* request, const WString& text, int click,
                                          bool includeAll, const CCompositeStringAdapter& adapter, int& asked,
                                          int& answered, int candidateId) {
  TVO_CRASH_GUARD(guard, L"CR_RTrs tx=\"%.*s\" clk=%d", 32, UtfString(text).c_str(), click);
  BDomList<BDomTransGlossInfo>* list = request->OpenTransGlossInfoList();
  if (list == nullptr) {
    ReportLog(kMissingGlossaryList);
    return false;
  }
  list->Reset();
  while (BDomTransGlossInfo* item = list->GetNext()) {
    const NString uri = ItemURI(item);
    // The two special URIs are served before the flag test and before asked is raised, so they can
    // raise answered without being counted as asked.
    if (uri == kInternalURI) {
      answered += ReplyWithInternalPage(text, candidateId) ? 1 : 0;
      continue;
    }
    if (uri == kFullTextURI) {
      if (TranslateFreeText(item, request->OpenClickContext())) ++answered;
      continue;
    }
    // An excluded item gets no reply and does not count as asked.
    if ((item->GetGlsReqFlags(0) & kExcludedGlossaryFlag) != 0) continue;
    ++asked;
    NString crossURI;
    item->GetCrossURI(crossURI);
    // Both must start out false, because RequestOneTranslation leaves them untouched on some of
    // its paths.
    bool received = false;
    bool skipped = false;
    const bool found = RequestOneTranslation(uri, crossURI, item->GetVersion(-1), text, click, includeAll, adapter,
                                             received, item->isAutoGloss(false), candidateId, L"", &skipped);
    // Three outcomes: a reply that was taken counts if it holds a result; a skipped automatic
    // glossary lets the list go on; a reply that was not taken ends the list, and later glossaries
    // are not asked.
    if (received) {
      answered += found ? 1 : 0;
    } else if (!skipped) {
      break;
    }
  }
  return false;
}

// Replaces the client's list with one of the installed glossaries and then runs the ordinary list
// lookup on it. Request flags of the old items are dropped, so a glossary listed with the
// excluding flag is asked here; only the exclude list keeps one out.
void BContentReplier::RequestTranslationsAll(BDomTranslationRequest* request, const WString& text, int click,
                                             bool includeAll, const CCompositeStringAdapter& adapter, int& asked,
                                             int& answered) {
  TVO_CRASH_GUARD(guard, L"CR_RTrsA tx=\"%.*s\" clk=%d", 32, UtfString(text).c_str(), click);
  // Only the versions the client listed carry over.
  std::map<NString, int> listed;
  if (BDomList<BDomTransGlossInfo>* old = request->OpenTransGlossInfoList()) {
    // If a URI is listed twice, the first version stands, as emplace does not overwrite.
    old->Reset();
    while (BDomTransGlossInfo* item = old->GetNext()) listed.emplace(ItemURI(item), item->GetVersion(-1));
    // The versions have to be copied before this point, since the old items go away with their
    // list.
    old->Detach()->Release();
  }
  BDomList<BDomTransGlossInfo>* list = request->NewTransGlossInfoList();
  // Exclusions sent by the client are still found in this list, as the Find below relies on them.
  BDomList<BDomExcludeGlossInfo>* exclude = request->NewExcludeGlossInfoList();
  if (m_map != nullptr) {
    for (const NString& uri : m_map->GetInstalledURIs()) {
      if (exclude->Find(BString(uri.c_str())) != nullptr) continue;
      // Glossaries that this replier cannot attach are left out of the list, so they get no reply,
      // not even an empty one.
      if (!m_map->CanAttachGlossary(uri, this)) continue;
      BDomTransGlossInfo* item = list->AddNew();
      item->SetGlossURI(uri.c_str());
      const auto it = listed.find(uri);
      // A client that lists version 7 of an installed version 7 gets no headers again; an unlisted
      // glossary gets -2, matches no installed version and has its headers sent along with a
      // result.
      item->SetVersion(it != listed.end() ? it->second : kVersionNotListed);
    }
  }
  RequestTranslations(request, text, click, includeAll, adapter, asked, answered, -1);
}

// Tries the alternative texts in order, each against the whole list, until one glossary finds one
// of them. With "mouse" and "house" and a list of en-fr and en-de, "mouse" fails in en-fr and is
// found in en-de; "house" then goes to en-de alone, and its result is the one left in the reply.
bool BContentReplier::RequestTranslationsList(BDomTranslationRequest* request, WString& text, int click,
                                              bool includeAll, const CCompositeStringAdapter& adapter,
                                              int candidateId) {
  TVO_CRASH_GUARD(guard, L"CR_RTrs tx=\"%.*s\" clk=%d", 32, UtfString(text).c_str(), click);
  BDomList<BDomTransGlossInfo>* list = request->OpenTransGlossInfoList();
  if (list == nullptr) {
    ReportLog(kMissingGlossaryList);
    return false;
  }
  BDomClickContext* clickContext = request->OpenClickContext();
  BDomList<BDomLocaleText>* locales = clickContext != nullptr ? clickContext->OpenLocaleTextList() : nullptr;
  if (locales == nullptr) return false;
  bool found = false;
  NString foundURI;
  int foundVersion = -1;
  bool foundAutomatic = false;
  locales->Reset();
  while (!found) {
    BDomLocaleText* locale = locales->GetNext();
    if (locale == nullptr) break;
    WString localeText;
    locale->GetText(localeText);
    // An empty text ends the search for good, even if usable texts follow it.
    if (localeText.empty()) return false;
    text = localeText;
    // The list is walked once per text, so it has to be rewound each time.
    list->Reset();
    while (!found) {
      BDomTransGlossInfo* item = list->GetNext();
      if (item == nullptr) break;
      if ((item->GetGlsReqFlags(0) & kExcludedGlossaryFlag) != 0) continue;
      const NString uri = ItemURI(item);
      const int version = item->GetVersion(-1);
      const bool automatic = item->isAutoGloss(false);
      bool received = false;
      bool skipped = false;
      found = RequestOneTranslation(uri, "", version, text, click, includeAll, adapter, received, automatic,
                                    candidateId, text, &skipped);
      if (found) {
        foundURI = uri;
        foundVersion = version;
        foundAutomatic = automatic;
      } else if (!received && !skipped) {
        // Leaves only the walk through the glossaries for this text; the next alternative is still
        // tried.
        break;
      }
    }
  }
  if (!found) return false;
  // The glossary that found one text looks up every later one too; its
  // reply then holds the last text's result.
  while (BDomLocaleText* locale = locales->GetNext()) {
    WString localeText;
    locale->GetText(localeText);
    bool received = false;
    RequestOneTranslation(foundURI, "", foundVersion, localeText, click, includeAll, adapter, received,
                          foundAutomatic, candidateId, localeText);
  }
  return true;
}

// Looks one glossary up and writes its reply, also when nothing was found. Callers must pass
// received and *skipped as false: a skipped automatic glossary leaves received as it was, and
// *skipped is only ever set to true.
bool BContentReplier::RequestOneTranslation(const NString& uri, const NString& crossURI, int version,
                                            const WString& text, int click, bool includeAll,
                                            const CCompositeStringAdapter& adapter, bool& received, bool automatic,
                                            int candidateId, const WString& reportedPhrase, bool* skipped) {
  TVO_CRASH_GUARD(guard, L"CR_R1Tr inc=%d", includeAll ? 1 : 0);
  WString resultXML;
  WString headers;
  // These starting values, with the whole text as selection, stand when GetTranslations gives up
  // before touching its outputs, which happens without a glossary map or without the directory
  // lock.
  int score = 100;
  int selectFrom = 0;
  int selectTo = static_cast<int>(text.size()) - 1;
  bool cross = false;
  int browseContext = 0;
  int relevancy = 100;
  const bool found = GetTranslations(uri, crossURI, version, text, click, includeAll, resultXML, score, selectFrom,
                                     selectTo, headers, cross, browseContext, relevancy, automatic) == 0;
  // The search gives positions in the base text. For a decomposed "é" followed by " house" it
  // selects 2 to 6, which becomes 3 to 7 in the line the client sent.
  selectFrom = adapter.GetCompositePosition(selectFrom);
  selectTo = adapter.GetCompositePosition(selectTo);
  // An automatic glossary is a pair of glossaries by nature, so neither cross flag is set for it
  // and its reply looks like that of a single glossary.
  const bool crossTranslation = !automatic && cross;
  const bool crossRequest = !automatic && !IsBadTranslationURI(crossURI);
  NString replyURI = uri;
  // The reply of an automatic glossary goes under the pair's own URI, not the listed one.
  // French-English with English-German replies as "TVOAuto!1!6", for example.
  if (automatic) {
    CAutoGlossaryFileObjectReference attributes(m_map != nullptr ? m_map->GetLookupFileAttributes(uri, crossURI)
                                                                 : nullptr);
    if (attributes.Get() == nullptr) {
      // Later glossaries of the list are still asked.
      const std::wstring line = L"Automatic glossary of " + std::wstring(TranslationWide(uri).c_str()) + L" and " +
                                TranslationWide(crossURI).c_str() + L" is not installed: no reply for it";
      ReportLog(kPlainTextLogCode, line.c_str());
      if (skipped != nullptr) *skipped = true;
      return false;
    }
    replyURI = attributes.Get()->GlossaryURI;
  }
  // A negative relevancy means that no search took place, as after a charset mismatch, and the
  // reply then carries no relevancy. A search that found nothing has 0, which is sent.
  received = SetTranslationReply(found, relevancy >= 0, replyURI, resultXML, score, selectFrom, selectTo, headers,
                                 crossTranslation, crossRequest, browseContext, browseContext, relevancy, candidateId,
                                 reportedPhrase);
  return found;
}

// Returns 0 only when resultXML holds a result. Other outcomes give a code that may be positive,
// such as kNoResults, so callers must compare with 0 and not test for a negative value.
int BContentReplier::GetTranslations(const NString& uri, const NString& crossURI, int version, const WString& text,
                                     int click, bool includeAll, WString& resultXML, int& score, int& selectFrom,
                                     int& selectTo, WString& headers, bool& cross, int& browseContext,
                                     int& relevancy, bool automatic) {
  TVO_CRASH_GUARD(guard, L"CR_GetTrans uri=%hs len=%d tx=\"%ls\" clk=%d", uri.c_str(), static_cast<int>(text.size()),
                  text.size() <= 64 ? text.c_str() : L"...", click);
  if (automatic) ReportLog(kAutoGlossaryRequested, TranslationWide(uri).c_str(), TranslationWide(crossURI).c_str());
  if (m_map == nullptr) return ReportLog(kGlossaryNotInstalled, uri.c_str());
  // Declared ahead of the searches, so it is released last, after both have been detached from
  // their glossary files.
  CFilesReferenceProtector lock(*m_map, this, CFilesReferenceProtector::kRead);
  if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);
  const bool withCross = !IsBadTranslationURI(crossURI);
  // Marks "not searched yet"; each return before the search leaves it so.
  relevancy = -1;
  selectFrom = -1;
  selectTo = -1;
  // A whole-text request passes -1 and needs all of its characters to fit the glossary; a click
  // needs only the character under it to fit. This runs before the glossary is attached, so a text
  // in another alphabet costs no search.
  if (!CheckCharsetFilter(uri, text, includeAll ? -1 : click)) {
    return ReportLog(kCharsetMismatch, TranslationWide(uri).c_str());
  }
  CGlossarySearch search;
  // Must follow the search it refers to: locals are destroyed in reverse order, so the detaching
  // happens while the search still exists.
  CSearchDetacher searchDetacher(search);
  if (const int attached = m_map->InitGlossaryLookup(search, uri, this); attached < 0) return attached;
  // A cross glossary that cannot be attached finds nothing.
  CGlossarySearch crossSearch;
  CSearchDetacher crossDetacher(crossSearch);
  const bool crossAttached = withCross && m_map->InitGlossaryLookup(crossSearch, crossURI, this) >= 0;

  BXMLResult result(this, kResultTranslation);
  const int searched = search.GetTranslations(text, click, includeAll, false, result,
                                              crossAttached ? &crossSearch : nullptr);
  // Set before the error test, so a search that fails still counts as having taken place.
  relevancy = 0;
  if (searched < 0) return searched;
  // Sorting comes first because the selection and the first word context below are taken from the
  // leading result.
  result.SortResults();
  int32_t from = -1, to = -1;
  if (result.GetFirstContext(from, to)) {
    selectFrom = from;
    selectTo = to;
  }
  // For an automatic glossary a hit in the first half is not enough: "maison" must lead through
  // "house" to "Haus", or it counts as no result.
  if (!result.GetXML(resultXML) || (automatic && !result.IsCrossTranslation())) {
    return ReportLog(kNoResults, search.WideTitle.c_str(), TranslationWide(uri).c_str());
  }
  cross = result.IsCrossTranslation();
  browseContext = static_cast<int>(result.GetFirstWordContext());
  // Reached only with a result, so headers do not go out for a glossary that found nothing. For an
  // automatic glossary the cross URI goes along.
  GetXMLHeadersIfNewer(uri, automatic ? crossURI : NString(), version, headers);
  (void)score;  // the caller's score stands
  return 0;
}

// Tells whether the glossary's declared source characters cover the text, or just the character at
// index when that is not negative. A glossary whose attributes cannot be had counts as not
// covering it.
bool BContentReplier::CheckCharsetFilter(const NString& uri, const WString& text, int index) {
  TVO_CRASH_GUARD(guard, L"CR_CharsetFilter");
  if (m_map == nullptr) return false;
  CAutoGlossaryFileObjectReference glossary(m_map->GetLookupFileAttributes(uri, true));
  if (glossary.Get() == nullptr) return false;
  // A reference into the object that the glossary variable holds, so it must not be used beyond
  // that variable's life.
  const WString& characters = glossary.Get()->GetSourceCharacters();
  CSimilarCharactersMatch folding;
  // Characters are folded by the glossary's own charset and language before they are compared with
  // its list.
  folding.SetInputType(glossary.Get()->SourceWinCharset, glossary.Get()->SourceLanguageIndex);
  if (index < 0) {
    WString folded;
    folding.TranslateSimilarCharacters(text, folded);
    // Sized from the folded text, with one entry to spare, before GetCanonicalForm rewrites that
    // text in place. Positions and click are required by the call and not used afterwards.
    std::vector<int32_t> positions(folded.size() + 1);
    int32_t click = 0;
    CJapaneseMorphology::GetCanonicalForm(folded, click, positions.data());
    // A sorted copy, as binary_search needs order and the glossary's own list must stay as it is.
    std::vector<wchar_t> known(characters.begin(), characters.end());
    std::sort(known.begin(), known.end());
    const CDefaultLexicalParser parser(false, kUtf8CodePage);
    for (const wchar_t c : folded) {
      // Word separators pass even if the glossary does not declare them; otherwise the spaces of
      // "house of worship" would rule out a glossary that lists only letters and digits. An empty
      // text passes.
      if (!std::binary_search(known.begin(), known.end(), c) && !parser.IsWordSeperator(c)) return false;
    }
    return true;
  }
  // Catches clicks past the end: for "house", BaseClickIndex turns an unmapped click into 5, which
  // equals the size and is refused.
  if (static_cast<size_t>(index) >= text.size()) return false;
  WString folded;
  folding.TranslateSimilarCharacters(text.c_str() + index, 1, folded);
  // A character that folds away to nothing gives no ground to refuse the glossary.
  if (folded.empty()) return true;
  std::vector<int32_t> positions(folded.size() + 1);
  int32_t click = 0;
  CJapaneseMorphology::GetCanonicalForm(folded, click, positions.data());
  // Only the first character left after folding is looked for, and separators get no exception
  // here: a click on a space passes only if the glossary declares the space.
  return !folded.empty() && characters.find(folded[0]) != WString::npos;
}
