// The marketing campaign step of translation requests: a client that a
// configured campaign aims at gets the campaign glossary's entry for the
// campaign term in its language, and the campaign decides whether the
// request's own lookup follows.

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/core/content_server.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/replier/translation_codes.h"

#include <vector>

namespace {

// A part is clamped here, so that the sum stays far inside 64 bits.
constexpr int64_t kLargestVersionPart = 1000000000;
constexpr int kEnglish = 0;

// Reads an optionally signed number at text[at]; false when there is none.
bool ReadVersionPart(const TVO::BaseString<wchar_t>& text, size_t& at, int64_t& part) {
  size_t i = at;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    value = std::min<int64_t>(value * 10 + (text[i] - L'0'), kLargestVersionPart);
    ++i;
  }
  if (i == digits) return false;
  part = negative ? -value : value;
  at = i;
  return true;
}

}  // namespace

int64_t NormalizedClientVersion(const TVO::BaseString<wchar_t>& version) {
  int64_t parts[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (at >= version.size() || version[at] != L'.') break;
      ++at;
    }
    if (!ReadVersionPart(version, at, parts[k])) break;
  }
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

bool BContentReplier::ProcessMarketingCampaign(BDomTranslationRequest* request) {
  TVO_CRASH_GUARD(guard, L"CR_Campaign()");
  if (m_clientInfo == nullptr || m_server == nullptr) return true;
  const int clientType = m_clientInfo->GetClientType(-1);
  WString versionText;
  m_clientInfo->GetClientVersion(versionText);
  const int64_t version = NormalizedClientVersion(versionText);
  const SCampaignGlossary& campaign = m_server->GetCampaignGlossary();
  const SCampaignGlossaryCampaignEntry* entry = nullptr;
  for (const SCampaignGlossaryCampaignEntry& candidate : campaign.entries) {
    if (candidate.clientType == clientType && candidate.minClientVersion <= version &&
        version <= candidate.maxClientVersion) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return true;

  // The request's target languages, then English once unless listed.
  std::vector<int> languages;
  bool englishListed = false;
  if (BDomList<BDomTargetLanguage>* list = request->NewMoreResultsInfo()->OpenTargetLanguageList()) {
    list->Reset();
    while (BDomTargetLanguage* item = list->GetNext()) {
      const int language = item->GetLanguage(-1);
      englishListed = englishListed || language == kEnglish;
      languages.push_back(language);
    }
  }
  if (!englishListed) languages.push_back(kEnglish);
  for (const int language : languages) {
    const WString text = entry->term + L"_" + TargetLanguage::GetIsoName(language);
    CCompositeStringAdapter adapter;
    WString base;
    adapter.SetCompositeString(text, base);
    bool received = false;
    const bool found = RequestOneTranslation(campaign.glossaryURI, "", -1, base, -1, true, adapter, received, false,
                                             -1, TranslationCodes::kCampaignPhrase);
    if (found && received) break;
  }
  return entry->displayOtherResults;
}
