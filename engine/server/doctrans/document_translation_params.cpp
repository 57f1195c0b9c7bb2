// The document translation's configuration (the CSI_DocumentTranslationServices
// group) and the providers' bans.

#include "engine/server/doctrans/document_translation.h"

#include "engine/foundation/files/mapped_text_file.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/doctrans/doctrans_codes.h"

#include <cmath>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Bans are kept in microseconds while the configuration gives minutes, so 5.0 minutes becomes
// 300000000.
constexpr double kMicrosecondsPerMinute = 60000000.0;
// Longer bans than this (about 146,000 years) are cut to it, so that the
// ban's arithmetic never overflows.
constexpr int64_t kLongestBan = INT64_MAX / 4;

// The file's text; empty when it cannot be read.
NString ReadWholeFile(const WString& path) {
  // Stays empty unless the callback runs, so a caller can't tell an unreadable file from an empty
  // one.
  NString text;
  ReadMappedTextFile(path, [&](const char* bytes, size_t length) { text.assign(bytes, length); });
  return text;
}

// Appends to out in list order and accepts a null list, which lets callers pass on an absent
// configuration list unchecked.
void ReadPairs(BDomList<BDomProviderLanguagePair>* list, std::vector<tagLanguagePairs>& out, bool withURLFlag) {
  if (list == nullptr) return;
  list->Reset();
  while (BDomProviderLanguagePair* item = list->GetNext()) {
    WString sourceName, targetName;
    item->GetLanguageName(sourceName);
    item->GetLanguagePair(targetName);
    tagLanguagePairs pair;
    pair.source = DocTransLanguageIndex(sourceName);
    pair.target = DocTransLanguageIndex(targetName);
    // One unknown name drops the whole pair: Klingon to French goes, while English to German in
    // the same list stays.
    if (pair.source < 0 || pair.target < 0) continue;
    item->GetLanguagePairID(pair.pairId);
    // The flag is read only when the caller asks for it; pairs read without it, such as the
    // exceptions, keep url false.
    pair.url = withURLFlag && item->isLangPairURL(false);
    out.push_back(std::move(pair));
  }
}

// Turns the configured minutes into the ban length, where 0 means that Disable has no effect. A
// provider without a pair list gets 0 whatever its setting says; 0.5 minutes with a list gives
// 30000000.
int64_t BannedTimeFrom(BDomWebTranslationProvider& item, bool hasPairs, const WString& name) {
  if (!hasPairs) return 0;
  const double minutes = item.GetProviderBannedTime(5.0);
  if (std::isnan(minutes) || minutes < 0) {
    const std::wstring line = L"Translation provider " + std::wstring(name.c_str()) +
                              L": a negative or unreadable banned time counts as 0 (never banned)";
    ReportLog(kPlainTextLogCode, line.c_str());
    return 0;
  }
  const double microseconds = minutes * kMicrosecondsPerMinute;
  // The comparison is made in double, before the cast, because converting a double beyond the
  // int64_t range is undefined. An infinite setting ends here too.
  if (microseconds >= static_cast<double>(kLongestBan)) return kLongestBan;
  return static_cast<int64_t>(microseconds);
}

// Builds one record from one configuration entry. The values passed to the getters are the
// fallbacks for absent settings; pairs and name must be read before the banned time, which depends
// on both.
std::unique_ptr<tagBDocumentTranslationProvider> ProviderFrom(BDomWebTranslationProvider& item) {
  auto provider = std::make_unique<tagBDocumentTranslationProvider>();
  item.GetDocTransWebServerAddress(provider->webServerAddress);
  provider->webServerSecured = item.isDocTransWebServerSecured(false);
  item.GetDocTransWebServerObject(provider->webServerObject);
  item.GetDocTransWebServerURLObject(provider->webServerURLObject);
  item.GetDocTransWebServerUser(provider->webServerUser);
  item.GetDocTransWebServerKey(provider->webServerKey);
  item.GetDocTransProviderName(provider->providerName);
  WString additionFile;
  item.GetDocTransResultAdditionFileName(additionFile);
  if (!additionFile.empty()) provider->resultAddition = ReadWholeFile(additionFile);
  provider->requestTimeoutSecs = item.GetDocTransRequestTimeoutSecs(-1);
  provider->webServicePort = item.GetDocTransWebServicePortNumber(-1);
  provider->maxPhraseLength = item.GetMaxPhraseLength(40);
  provider->maxWords = item.GetMaxWords(4);
  const int quality = item.GetTranslationQuality(2);
  // Qualities run from 1 to 3 and anything else becomes 2, so both 0 and 4 end as 2.
  provider->translationQuality = quality >= 1 && quality <= 3 ? quality : 2;
  BDomList<BDomProviderLanguagePair>* pairs = item.OpenProviderLanguagePairList();
  ReadPairs(pairs, provider->languagePairs, true);
  // The test is for a list that exists, not for pairs that survived: a list whose languages are
  // all unknown still makes the provider bannable.
  provider->bannedTime = BannedTimeFrom(item, pairs != nullptr, provider->providerName);
  provider->firstTranslationOnly = item.isFirstTranslationOnly(false);
  return provider;
}

NString InjectionText(const WString& path) {
  if (path.empty()) return NString();
  NString text = ReadWholeFile(path);
  // Reached only with a configured path, so leaving the setting out logs nothing. A file without
  // content is reported like an unreadable one.
  if (text.empty()) ReportLog(DocTransCodes::kInjectionFileUnreadable, path.c_str());
  return text;
}

}  // namespace

int32_t DocTransLanguageIndex(const WString& name) {
  return TargetLanguage::GetIndexByName(name.c_str());
}

// Starts the ban, or restarts it from now if one is running. With a banned time of 0 the start is
// not stored, so the provider stays available.
void tagBDocumentTranslationProvider::Disable(int64_t now) {
  if (bannedTime != 0) m_banStart.store(now);
}

// Besides answering, this clears a ban that has run out. With a start of 1000 and a length of
// 300000000 it returns false at 300000999 and true at 300001000.
bool tagBDocumentTranslationProvider::IsAvailable(int64_t now) {
  int64_t start = m_banStart.load();
  if (start == kNotBanned) return true;
  if (now - start < bannedTime) return false;
  // The ban is over; a ban another thread started meanwhile stays.
  m_banStart.compare_exchange_strong(start, kNotBanned);
  // The start is loaded again because the exchange fails when another thread has changed it; a ban
  // begun in between must still count.
  return m_banStart.load() == kNotBanned || now - m_banStart.load() >= bannedTime;
}

// Only reads, unlike IsAvailable: an ended ban gives 0 here but its start stays stored.
int64_t tagBDocumentTranslationProvider::BanRemaining(int64_t now) const {
  const int64_t start = m_banStart.load();
  if (start == kNotBanned) return 0;
  const int64_t left = bannedTime - (now - start);
  return left > 0 ? left : 0;
}

void BDocumentTranslationServiceParams::Reset() {
  serviceDescriptionFile.clear();
  serviceVersion = 0;
  maxUserTranslations = -1;
  maxUserTranslationsMonthly = -1;
  maxParallelProviderWebAccesses = 0;
  maxSourceLength = 0;
  bodyStartInjection.clear();
  bodyEndInjection.clear();
  // The ban starts live in the records, so running bans go with them.
  providers.clear();
  // A second start reads the lists again: they are emptied too, or each
  // start would append its entries once more.
  exceptionPairs.clear();
  compoundPairs.clear();
  textTranslationLanguages.clear();
}

// Adds to the lists without emptying them, so Reset has to come first. Providers keep their
// configured order, which matters when several could serve the same pair.
void BDocumentTranslationServiceParams::SetParameters(BDomDocumentTranslationServices& group) {
  group.GetXMLServiceDescriptionFile(serviceDescriptionFile);
  serviceVersion = group.GetTranslationServiceVersion(0);
  maxUserTranslations = group.GetMaxUserTranslations(-1);
  maxUserTranslationsMonthly = group.GetMaxUserTranslationsMonthly(-1);
  maxParallelProviderWebAccesses = group.GetMaxParallelProviderWebAccesses(-1);
  maxSourceLength = group.GetMaxDocTransSourceLength(-1);
  if (BDomList<BDomTextTranslationLanguage>* list = group.OpenTextTranslationLanguageList()) {
    list->Reset();
    while (BDomTextTranslationLanguage* item = list->GetNext()) {
      WString name;
      item->GetLanguageName(name);
      const int32_t index = DocTransLanguageIndex(name);
      if (index >= 0) textTranslationLanguages.insert(index);
    }
  }
  if (BDomWebTransPairException* exceptions = group.OpenWebTransPairException()) {
    // ReadPairs copes with an exception group that has no pair list, so only the group itself is
    // checked.
    ReadPairs(exceptions->OpenProviderLanguagePairList(), exceptionPairs, false);
  }
  if (BDomList<BDomWebTransPairCompound>* list = group.OpenWebTransPairCompoundList()) {
    list->Reset();
    while (BDomWebTransPairCompound* item = list->GetNext()) {
      WString source, target, middle;
      item->GetLanguageName(source);
      item->GetLanguagePair(target);
      item->GetLanguageCompound(middle);
      tagLanguagePairsCompound entry;
      entry.source = DocTransLanguageIndex(source);
      entry.target = DocTransLanguageIndex(target);
      entry.middle = DocTransLanguageIndex(middle);
      // A route needs all three languages; with an unknown middle one there is nothing to
      // translate through, and the entry is dropped.
      if (entry.source >= 0 && entry.target >= 0 && entry.middle >= 0) compoundPairs.push_back(entry);
    }
  }
  if (BDomList<BDomWebTranslationProvider>* list = group.OpenWebTranslationProviderList()) {
    list->Reset();
    while (BDomWebTranslationProvider* item = list->GetNext()) providers.push_back(ProviderFrom(*item));
  }
  WString startFile, endFile;
  group.GetDocTransInjectBodyStartFilePath(startFile);
  group.GetDocTransInjectBodyEndFilePath(endFile);
  bodyStartInjection = InjectionText(startFile);
  bodyEndInjection = InjectionText(endFile);
}
