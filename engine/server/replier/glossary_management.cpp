// The requests that manage or inspect the installed glossaries rather than
// translate: installing a glossary file, deleting a glossary, synchronising
// the client's list of glossary headers, finding the words of a list that a
// glossary lacks, and completing a prefix from several glossaries.

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/replier/content_replier.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// The top bit is set in this code and the next two, so as an int each is negative.
constexpr int kDeleteRequestLogged = static_cast<int>(0xC0BB005Cu);
constexpr int kNoCorrectionsURI = static_cast<int>(0xC0BA0016u);
// The correction list's answer until a first non-empty text is met; a list of empty texts
// therefore ends with this code and not with 0.
constexpr int kNoTermsToCheck = static_cast<int>(0x80BA0015u);
constexpr int kInstallKind = 10;
constexpr int kDeleteKind = 6;
constexpr int kListSyncKind = 16;
constexpr int kDefaultMaxWords = 20;
// Above this many listed glossaries a words list asks only those of the
// request's source language.
constexpr int kGlossariesOfAnyLanguage = 5;
// Either bit is enough: a glossary with 0x4 and one with 0x4000 are treated alike.
constexpr uint32_t kMakersOwnGlossaryFlags = 0x4 | 0x4000;
constexpr int kEnglishSource = 0;

// Converts from UTF-8, which is code page 65001, because the log takes wide text.
WString UriText(const NString& text) {
  WString out;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), 65001, out);
  return out;
}

// Completed words: shorter first, then by character codes.
struct SWordsSort {
  // Equal words compare as not less in either direction, as std::stable_sort requires, so
  // duplicates end up side by side. For example "ho" precedes "homme", and "horse" precedes
  // "hotel".
  bool operator()(const WString& a, const WString& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

}  // namespace

// The lookup files reference does the installing and fills in the names, paths and states; this
// handler passes them on. A reply is created only after success, so a failure leaves just the
// returned code.
int InstallGlossRequestHandler(BContentReplier& replier, IBServerReg* request) {
  TVO_CRASH_GUARD(guard, L"CR_InstGloss");
  BDomInstallGlossRequest view(request, false);
  WString url;
  view.GetGlossURL(url);
  // A request without flags yields -1, which is both passed to the installation and reported back
  // in the reply.
  const int flags = view.GetFlags(-1);
  replier.SetRequestType(kInstallKind);
  CLookupFilesReference* map = replier.GetLookupFilesReference();
  if (map == nullptr) {
    return ReportLog(kContentDirectoryLockFailed);
  }
  NString uri;
  WString name, headers, path;
  bool online = false, update = false;
  const int result = map->InstallGlossary(&replier, url, uri, name, headers, path, online, update, flags, nullptr);
  // Only negative results are failures. A positive one still produces the reply, and the handler
  // then returns 0.
  if (result < 0) {
    return result;
  }
  BDomGlossInstalledInfo* item =
      replier.NewServerReply()->NewGlossInstalledReply()->NewGlossInstalledInfoList()->AddKey(BString(uri.c_str()));
  item->SetGlossName(UtfString(name).c_str());
  item->SetHeaders(UtfString(headers).c_str());
  item->SetGlossPath(UtfString(path).c_str());
  item->SetSubscribe(online);
  item->SetUpdate(update);
  item->SetFlags(flags);
  return 0;
}

int DeleteGlossRequestHandler(BContentReplier& replier, IBServerReg* request) {
  TVO_CRASH_GUARD(guard, L"CR_DelTVD()");
  BDomDeleteGlossRequest view(request, false);
  NString uri;
  view.GetGlossURI(uri);
  ReportLog(kDeleteRequestLogged, UriText(uri).c_str());
  replier.SetRequestType(kDeleteKind);
  if (CLookupFilesReference* map = replier.GetLookupFilesReference()) {
    // Deleting changes the shared list of glossaries, so it needs the write lock. The protector
    // lives only to the end of this block, before the reply is built. If the lock can't be had,
    // nothing is deleted and only the log tells of it.
    CFilesReferenceProtector writing(*map, &replier, CFilesReferenceProtector::kWrite);
    if (writing.IsLocked()) {
      map->DeleteGlossaryForCurrentUser(uri, &replier);
    } else {
      ReportLog(kContentDirectoryLockFailed);
    }
  }
  // The client is told the URI whether or not the deletion succeeded.
  replier.NewServerReply()->NewGlossDeleteReply()->NewGlossURIList()->AddKey(BString(uri.c_str()));
  return 0;
}

int GlossaryListSyncRequestHandler(BContentReplier& replier, IBServerReg* request) {
  TVO_CRASH_GUARD(guard, L"CR_GLSync()");
  BDomGlossaryListSyncRequest view(request, false);
  replier.SetRequestType(kListSyncKind);
  // Created before the checks below, so that the client receives an empty list even when there is
  // nothing to walk through.
  BDomList<BDomGlossSyncRepInfo>* out = replier.NewServerReply()->NewGlossaryListSyncReply()->NewGlossSyncRepInfoList();
  const bool recalculate = view.isAlwaysRecalculateHeaders(false);
  CLookupFilesReference* map = replier.GetLookupFilesReference();
  BDomList<BDomGlossSyncReqInfo>* asked = view.OpenGlossSyncReqInfoList();
  if (map == nullptr || asked == nullptr) {
    return 0;
  }
  asked->Reset();
  while (BDomGlossSyncReqInfo* item = asked->GetNext()) {
    NString uri;
    item->GetGlossURI(uri);
    const int version = item->GetGlossVersion(-1);
    // A found entry comes with a reference that must be given back at the end of the pass. A new
    // early exit after this point would have to release it too. A glossary that isn't installed is
    // skipped, so its URI is missing from the reply.
    CLookupFileAttributes* entry = map->GetLookupFileAttributes(uri, true);
    if (entry == nullptr) {
      continue;
    }
    // Added before the versions are compared: a URI without headers tells the client that its copy
    // is current.
    BDomGlossSyncRepInfo* answer = out->AddKey(BString(uri.c_str()));
    if (recalculate) {
      SCommonDictionaryAttributes attributes;
      CGlossarySectionsPointer sections;
      WString xml, characters;
      // If the calculation fails, the entry keeps its earlier attributes and those are sent
      // instead.
      if (map->CalculateXMLAttributes(&replier, entry->FilePath, attributes, sections, xml, characters) == 0) {
        entry->SetXMLAttributes(xml);
      }
    }
    // Any difference counts, not just an older client: with version 1 installed, a client holding
    // 7 also gets headers.
    if (recalculate || entry->ToVersionID != version) {
      WString headers = entry->GetAttributesXML();
      // Works on the local text, so it has to stay between reading the entry's XML and sending it.
      replier.ManipulateGlossaryAttributesXML(uri, headers);
      answer->SetGlossHeaders(UtfString(headers).c_str());
    }
    entry->DereferenceObject(nullptr);
  }
  return 0;
}

// Attaches one glossary, looks up each non-empty text in it and replies with the positions of
// those it lacks. The texts "", "house" and "hause" give index 2 if only "house" is held.
int CorrectionListRequestHandler(BContentReplier& replier, IBServerReg* request) {
  TVO_CRASH_GUARD(guard, L"CR::PCLR()");
  BDomGlossaryCorrectionList view(request, false);
  NString uri;
  view.GetGlossURI(uri);
  if (uri.empty()) {
    return ReportLog(kNoCorrectionsURI);
  }
  BDomGlossaryCorrectionListReply* reply = replier.NewServerReply()->NewGlossaryCorrectionListReply();
  CLookupFilesReference* map = replier.GetLookupFilesReference();
  CGlossarySearch search;
  // A missing reference gives the same code as a failed lock. On either failure nothing is
  // attached, so the return below needs no Detach.
  const int attached = map != nullptr ? map->InitGlossaryLookup(search, uri, &replier) : kContentDirectoryLockFailed;
  if (attached != 0) {
    return attached;
  }
  int result = kNoTermsToCheck;
  if (BDomList<BDomClickContext>* contexts = view.OpenClickContextList()) {
    BDomList<BDomWordForCorrection>* words = reply->NewWordForCorrectionList();
    int index = 0;
    contexts->Reset();
    // Every context counts, an empty one too, so the indexes are the
    // client's.
    while (BDomClickContext* context = contexts->GetNext()) {
      WString text;
      context->GetSourceText(text);
      if (!text.empty()) {
        if (!search.DoesTermExist(text)) {
          words->AddNew()->SetWordIndex(index);
        }
        // One non-empty text makes the request valid, whether or not the glossary holds it.
        result = 0;
      }
      ++index;
    }
  }
  search.Detach();
  return result;
}

// Gathers completions from every eligible glossary first and only then sorts, removes duplicates
// and cuts to the maximum. Cutting earlier could keep a long word of the first glossary and lose a
// shorter one of the last.
int WordsListRequestHandler(BContentReplier& replier, IBServerReg* request) {
  TVO_CRASH_GUARD(guard, L"CR::PWLR()");
  BDomGlossaryWordsList view(request, false);
  const int sourceLanguage = view.GetSourceLang(0);
  // A negative count lists nothing rather than everything.
  const uint32_t maximum = static_cast<uint32_t>(std::max(0, view.GetMaxResultsCount(kDefaultMaxWords)));
  WString prefix;
  view.GetWordPrefix(prefix);
  BDomList<BDomTransGlossInfo>* listed = view.OpenTransGlossInfoList();
  CLookupFilesReference* map = replier.GetLookupFilesReference();
  if (listed == nullptr || map == nullptr) {
    return 0;
  }
  // Counts what the client listed, including glossaries that turn out not to be installed, so
  // those can also push the request over the limit of five.
  const int count = listed->GetNumberOfItems();
  BDomGlossaryWordsListReply* reply = replier.NewServerReply()->NewGlossaryWordsListReply();
  BDomList<BDomTransGlossInfo>* contributors = reply->NewTransGlossInfoList();
  std::vector<WString> words;
  bool makersEnglishSeen = false;
  listed->Reset();
  while (BDomTransGlossInfo* item = listed->GetNext()) {
    NString uri;
    item->GetGlossURI(uri);
    uint32_t order = static_cast<uint32_t>(item->GetUserOrder(0));
    // Once time is up, the remaining glossaries are named as contributors without being searched,
    // and the words found so far are still returned.
    if (replier.IsTimeToStop()) {
      contributors->AddKey(BString(uri.c_str()))->SetUserOrder(static_cast<int>(order));
      continue;
    }
    CGlossarySearch search;
    if (map->InitGlossaryLookup(search, uri, &replier) != 0) {
      continue;
    }
    bool asked = maximum > 0 && (count <= kGlossariesOfAnyLanguage || search.SourceLanguageIndex == sourceLanguage);
    // The language test comes first, so a glossary already ruled out does not use up the single
    // turn. The turn is used up before the search, even if that search then finds no word.
    if (asked && (search.GlossaryTypeFlags & kMakersOwnGlossaryFlags) != 0 && search.SourceLanguageIndex == kEnglishSource) {
      // The maker's English glossaries hold the same words: the first
      // one speaks for all.
      asked = !makersEnglishSeen;
      makersEnglishSeen = true;
    }
    // Each glossary may add up to the maximum, so the total can exceed it until the final loop. A
    // glossary stays a contributor even if all its words are cut there.
    if (asked && search.GetAutoComplete(prefix, maximum, words, order)) {
      contributors->AddKey(BString(uri.c_str()))->SetUserOrder(static_cast<int>(order));
    }
    search.Detach();
  }
  std::stable_sort(words.begin(), words.end(), SWordsSort());
  reply->SetWordPrefix(UtfString(prefix).c_str());
  BDomList<BDomWord>* out = reply->NewWordList();
  std::set<WString> added;
  uint32_t left = maximum;
  for (const WString& word : words) {
    if (left == 0) break;
    // A repeated word is skipped before the remaining count goes down. With a maximum of 2,
    // "horse, house" and "hotel, house" sort to horse, hotel, house, house and give "horse hotel".
    if (!added.insert(word).second) continue;
    out->AddNew()->SetWordText(UtfString(word).c_str());
    --left;
  }
  return 0;
}
