// More results: the glossaries the words-to-glossary index names for a
// text, less those the client has already had answers from, filtered and
// ordered for the client, are looked up one by one until a page of
// answers is full; the rest are reported so that the client can ask for
// the next page.

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/uri/uri.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"
#include "engine/server/stats/client_habits.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Compared with the client type of the request; it turns on the language fallback in
// RequestMoreResults and the Chinese and Japanese rules in GetMoreResults.
constexpr int kMoreResultsFreeClient = 17;
// Tested against the request flags of a listed glossary, while kMoreResultsMakersOwnFlag, also
// 0x4, is tested against the client's custom flags; the two are not interchangeable.
constexpr int kMoreResultsListedFlag = 0x4;
constexpr int kMoreResultsCrossURIFlag = 0x1;
constexpr int kMoreResultsSourceLanguagesFlag = 0x2;
constexpr int kMoreResultsMakersOwnFlag = 0x4;
constexpr uint32_t kMoreResultsMakersOwnTypes = 0x4 | 0x4000;
// DOM_ServerMessage/CSI_UseAutoGlossReplies
constexpr int kMoreResultsUseAutoGlossId = 22;
constexpr int kMoreResultsEnglish = 0;
constexpr int kMoreResultsJapanese = 8;
constexpr int kMoreResultsChineseTraditional = 9;
constexpr int kMoreResultsChineseSimplified = 10;
// The bytes of a target-language mask that hold a bit of the language table.
constexpr int kMoreResultsMaskBytes = (TargetLanguage::kCount + 7) / 8;

bool IsAutomaticURI(const NString& uri) {
  return URI(uri.c_str()).IsAutoGloss();
}

// The languages of a mask, least significant bit of the first byte first;
// bytes past the language table's are not read.
IntList MaskLanguages(const unsigned char* mask, int length) {
  // A null mask is fine as long as length is 0, since nothing is then copied. The length is
  // clamped at both ends: a negative one counts as 0 and a long one is cut to the table's bytes.
  // Bytes 01 02 give indexes 0 and 9, as bit 1 of the second byte is 8 + 1.
  IntList languages;
  char bitmap[kMoreResultsMaskBytes] = {};
  const int used = std::min(std::max(length, 0), kMoreResultsMaskBytes);
  std::copy(mask, mask + used, bitmap);
  for (int index = 0; index < used * 8; ++index) {
    if (TargetLanguage::IsLangSet(index, bitmap)) languages.push_back(index);
  }
  return languages;
}

// Appends a glossary to the result list: an automatic one with the two
// glossaries it is made from.
void AppendGlossary(const SDictionaryAndTextLength& entry, std::list<NString>& list) {
  // The order matters: RequestMoreResults takes the two entries after an automatic URI as the pair
  // to look up and removes three at once, and SetMoreResultsReplies skips the same two. Anything
  // that reorders or filters the list must keep these triples together.
  list.push_back(entry.attributes.GlossaryURI);
  if (IsAutomaticURI(entry.attributes.GlossaryURI)) {
    list.push_back(entry.attributes.AutoURI);
    list.push_back(entry.attributes.AutoCrossURI);
  }
}

}  // namespace

// Adds to asked and answered without resetting them, so answers the caller has already counted
// fill part of the page, while targetLanguages is overwritten. When GetMoreResults fails, the
// method returns with the two counts untouched and without writing a more results reply.
void BContentReplier::RequestMoreResults(BDomTranslationRequest* request, const WString& text, int click,
                                         bool includeAll, const CCompositeStringAdapter& adapter, int& asked,
                                         int& answered, int& targetLanguages) {
  TVO_CRASH_GUARD(guard, L"CrRep::ReqMoreRes");
  BDomList<BDomTransGlossInfo>* listed = request->NewTransGlossInfoList();
  BDomList<BDomExcludeGlossInfo>* excludedList = request->NewExcludeGlossInfoList();
  BDomMoreResultsInfo* info = request->NewMoreResultsInfo();

  std::set<NString> excluded;
  std::vector<NString> clientList;
  listed->Reset();
  while (BDomTransGlossInfo* item = listed->GetNext()) {
    NString uri;
    item->GetGlossURI(uri);
    // Flag 0x4 marks a glossary still to be asked, and its place in the list feeds the sort order.
    // One listed without the flag joins the excluded set, as the client has its answers.
    if ((item->GetGlsReqFlags(0) & kMoreResultsListedFlag) != 0) {
      clientList.push_back(uri);
    } else {
      excluded.insert(uri);
    }
  }
  excludedList->Reset();
  while (BDomExcludeGlossInfo* item = excludedList->GetNext()) {
    NString uri;
    item->GetGlossURI(uri);
    excluded.insert(uri);
  }
  const int pageSize = info->GetPageResultsCount(-1);

  IntList languages;
  // A target language list takes precedence over the mask, even when the list is empty.
  if (BDomList<BDomTargetLanguage>* list = info->OpenTargetLanguageList()) {
    list->Reset();
    while (BDomTargetLanguage* language = list->GetNext()) languages.push_back(language->GetLanguage(-1));
  } else {
    int length = 0;
    unsigned char* mask = info->GetTargetLanguageMaskBuff(&length);
    languages = MaskLanguages(mask, mask != nullptr ? length : 0);
    BDomNode::FreeBuff(mask);
  }
  targetLanguages = static_cast<int>(languages.size());

  BDomClientInfo* client = m_request.NewRequestGroup()->NewClientInfo();
  // A free client that names no language gets the languages configured for its country, or English
  // when there is no server, no entry or an empty entry. The count is taken again afterwards, as
  // it was 0 before.
  if (client->GetClientType(-1) == kMoreResultsFreeClient && languages.empty()) {
    WString country;
    client->GetAllowedCountries(country);
    std::vector<int> allowed;
    if (m_server != nullptr && m_server->GetClientAllowedLanguages(country, allowed) && !allowed.empty()) {
      languages.assign(allowed.begin(), allowed.end());
    } else {
      languages = {kMoreResultsEnglish};
    }
    targetLanguages = static_cast<int>(languages.size());
  }
  m_moreResultsLanguages = languages;
  if (CClientHabitsCollection* habits = m_server != nullptr ? m_server->GetClientHabitsCollection() : nullptr) {
    habits->RecordTargetLanguages(languages);
  }

  std::list<NString> results;
  if (GetMoreResults(text, click, includeAll, excluded, clientList, languages, -1, results) < 0) return;

  const int customFlags = client->GetCustomFlags(0);
  bool goOn = true;
  // The page limit is tested after a lookup, not before, so at least one glossary is asked
  // whenever there are results, even with a page size of -1 or a page the caller's answers already
  // fill.
  while (goOn && !results.empty()) {
    const NString uri = results.front();
    const bool automatic = IsAutomaticURI(uri);
    bool received = false;
    bool found = false;
    if (automatic) {
      // The automatic URI itself is not passed to the lookup; the two entries behind it are, the
      // first as glossary and the second as cross glossary. Missing entries become empty strings
      // instead of a read past the end.
      auto second = std::next(results.begin());
      const NString first = second != results.end() ? *second : NString();
      const NString cross = second != results.end() && std::next(second) != results.end() ? *std::next(second)
                                                                                           : NString();
      found = RequestOneTranslation(first, cross, -1, text, click, includeAll, adapter, received, true, -1, L"");
    } else {
      NString cross;
      if ((customFlags & kMoreResultsCrossURIFlag) == 0 || m_server == nullptr || !m_server->GetGlossaryCrossURI(uri, cross)) {
        cross.clear();
      }
      found = RequestOneTranslation(uri, cross, -1, text, click, includeAll, adapter, received, false, -1, L"");
    }
    // Stopping before the removal leaves this glossary at the front of the list, uncounted, so a
    // plain one is reported for the next page.
    if (!received) break;
    if (found) ++answered;
    ++asked;
    for (int taken = 0; taken < (automatic ? 3 : 1) && !results.empty(); ++taken) results.pop_front();
    // The bound follows the glossary just asked: with a page size of 2, a plain one stops the loop
    // at two answers and an automatic one at four.
    goOn = answered < (automatic ? 2 * pageSize : pageSize);
  }
  SetMoreResultsReplies(results);
}

// Works as a pipeline: find, add automatic glossaries, exclude, drop lower classes, sort, then
// filter entry by entry while appending. The results list is not cleared first, and a negative
// code from the index is passed on before anything is added.
int BContentReplier::GetMoreResults(const WString& text, int click, bool includeAll,
                                    const std::set<NString>& excluded, const std::vector<NString>& clientList,
                                    const IntList& languages, int maximum, std::list<NString>& results) {
  TVO_CRASH_GUARD(guard, L"CR_GetMorRes len=%d tx=\"%ls\" clk=%d", static_cast<int>(text.size()),
                  text.size() <= 64 ? text.c_str() : L"...", click);
  (void)maximum;  // the page size limits the lookups, not this count
  CGlossaryIndependentLookup* index = m_server != nullptr ? m_server->GetGlossaryIndependentLookup() : nullptr;
  if (m_map == nullptr || index == nullptr) return ReportLog(kContentDirectoryLockFailed);
  // Held until the method returns, so the whole selection runs under one read lock;
  // RequestMoreResults does its lookups after this lock is released.
  CFilesReferenceProtector lock(*m_map, this, CFilesReferenceProtector::kRead);
  if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);

  NString resultGroup, excludeGroup;
  int customFlags = 0;
  int clientType = -1;
  if (BDomClientInfo* client = m_request.NewRequestGroup()->OpenClientInfo()) {
    client->GetResultGroup(resultGroup);
    client->GetExcludeGroup(excludeGroup);
    customFlags = client->GetCustomFlags(0);
    clientType = client->GetClientType(-1);
  }

  CDictionariesAndLengthsVector found;
  int start = 0, end = 0;
  if (const int code = index->FindGlossaries(this, text, click, includeAll, found, start, end); code < 0) return code;
  // Added before the exclusion and the sort, so that automatic glossaries go through the same
  // steps as the rest.
  if (m_request.GetIntVal(kMoreResultsUseAutoGlossId, 0) != 0) index->AddAutoGlossaries(found, languages);
  CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(found, excluded, languages,
                                                                 (customFlags & kMoreResultsSourceLanguagesFlag) != 0);
  const CGlossaryClassifications* classifications = m_server->GetGlossaryClassificationsMap();
  // Taken after the exclusion, so that an excluded glossary cannot set the level and push out the
  // remaining ones.
  const ResultClassificationLevel level =
      CGlossaryIndependentLookup::GetHighestResultClassificationLevel(classifications, found);
  CGlossaryIndependentLookup::RemoveLowerClassResults(classifications, level, found);
  CGlossaryIndependentLookup::SortClientGlossariesVector(classifications, found, languages, clientList, resultGroup);

  // A free client's Japanese-to-Chinese glossaries wait for the next
  // glossary appended, each right after it; any still waiting go last.
  const bool freeClient = clientType == kMoreResultsFreeClient;
  // Points into found, which must not change until the held entries have been appended.
  std::vector<const SDictionaryAndTextLength*> held;
  for (const SDictionaryAndTextLength& entry : found) {
    const SCommonDictionaryAttributes& a = entry.attributes;
    if ((customFlags & kMoreResultsMakersOwnFlag) != 0 && (a.GlossaryTypeFlags & kMoreResultsMakersOwnTypes) == 0) continue;
    if (!excludeGroup.empty() && classifications != nullptr) {
      const SGlossaryClassification* classification = classifications->GetGlossaryClassification(a.GlossaryURI);
      if (classification != nullptr && classification->groups.count(excludeGroup) != 0) continue;
    }
    if (freeClient) {
      const int from = a.SourceLanguageIndex;
      const int to = a.TargetLanguageIndex;
      if (IsAutomaticURI(a.GlossaryURI) && ((from == kMoreResultsChineseTraditional && to == kMoreResultsChineseSimplified) ||
                                            (from == kMoreResultsChineseSimplified && to == kMoreResultsChineseTraditional))) {
        continue;
      }
      if (from == kMoreResultsJapanese && (to == kMoreResultsChineseSimplified || to == kMoreResultsChineseTraditional)) {
        held.push_back(&entry);
        continue;
      }
    }
    AppendGlossary(entry, results);
    // One held glossary follows each appended one: J1, J2, A, B becomes A, J1, B, J2, and with J1,
    // J2, A the second J goes last.
    if (freeClient && !held.empty()) {
      AppendGlossary(*held.front(), results);
      held.erase(held.begin());
    }
  }
  for (const SDictionaryAndTextLength* entry : held) AppendGlossary(*entry, results);
  return 0;
}

// The reply node and its list are created even when results is empty, so a search with nothing
// left to report differs from one that failed and wrote no reply.
void BContentReplier::SetMoreResultsReplies(const std::list<NString>& results) {
  BDomList<BDomGlossURI>* list = NewServerReply()->NewMoreResultsReply()->NewGlossURIList();
  for (auto it = results.begin(); it != results.end(); ++it) {
    if (IsAutomaticURI(*it)) {
      // Its two glossaries follow it.
      for (int skipped = 0; skipped < 2 && std::next(it) != results.end(); ++skipped) ++it;
      continue;
    }
    list->AddKey(BString(it->c_str()));
  }
}
