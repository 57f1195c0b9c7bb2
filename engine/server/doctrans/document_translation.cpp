// The document translation service: the choice of providers, the
// translations of free text and pages, and the XML the client receives.

#include "engine/server/doctrans/document_translation.h"

#include "engine/foundation/files/mapped_text_file.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/text_language_detection.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/doctrans/doctrans_codes.h"
#include "engine/server/doctrans/text_section_selection.h"
#include "engine/server/doctrans/text_translation_context.h"
#include "engine/server/stats/serving_times.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace DocTransCodes;

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// The code is printed in lower-case hexadecimal without padding, so kNoProvider shows as
// 0xc0b600ea. TranslateURL sizes its buffer from this text.
constexpr char kErrorPageFormat[] = "<html><body>Error Translating URL - 0x%x</body></html>";
constexpr char kMeaningStart[] = "<tvo:Meaning>";
constexpr char kMeaningEnd[] = "</tvo:Meaning>";
// Wrapper for the well-formedness check, not sent to the client. It supplies the one root element
// XML requires and declares the tvo prefix that provider additions may use.
constexpr char kFragmentStart[] = "<f xmlns:tvo='urn:schemas-talvero-com:tvo'>";
constexpr char kFragmentEnd[] = "</f>";
// Room for the language numbers one detection call may write; the same figure sizes the array and
// is passed to the detector.
constexpr int kDetectedCapacity = 69;

// The steady clock does not jump when the system time is set, so bans and measured durations stay
// right. Its values mean something only relative to one another.
int64_t MonotonicMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// XML-escaped UTF-8; characters XML does not allow become spaces.
NString EscapedUtf8(const NString& utf8) {
  // AppendXML works on wide text, so the input is decoded, escaped and encoded again.
  WString escaped;
  AppendXML(escaped, WideFromUtf8(std::string_view(utf8.data(), utf8.size())));
  const std::string out = Utf8FromWide(std::wstring_view(escaped.data(), escaped.size()));
  return NString(out.data(), out.size());
}

// Decodes the bytes and encodes them again: text that does not come back byte for byte is taken as
// not UTF-8. Empty input passes.
bool IsUtf8(const char* text, size_t length) {
  const std::string_view bytes(text, length);
  const WString wide = WideFromUtf8(bytes);
  return Utf8FromWide(std::wstring_view(wide.data(), wide.size())) == bytes;
}

// Only the text is lowered, so the needle must be given in lower case or it will not match.
// Returns the index of the first match at or after from, or npos.
size_t FindNoCase(const NString& text, const char* needle, size_t from) {
  const size_t length = std::char_traits<char>::length(needle);
  // Adding length to i, rather than subtracting it from the size, keeps a text shorter than the
  // needle from wrapping the unsigned value; the loop is then not entered.
  for (size_t i = from; i + length <= text.size(); ++i) {
    size_t k = 0;
    while (k < length && std::tolower(static_cast<unsigned char>(text[i + k])) == needle[k]) ++k;
    if (k == length) return i;
  }
  return NString::npos;
}

}  // namespace

// Header and footer must stay a pair: the header opens the root element that the footer closes,
// and declares the tvo prefix used throughout the result template.
const char CDocumentTranslationReference::kXMLClientResultHeader[] =
    "<?xml version='1.0' encoding='UTF-8'?><tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' "
    "tvo:URI='TVO!FullText!'>";
const char CDocumentTranslationReference::kXMLClientResultFooter[] = "</tvo:Glossary>";
// The lite form has neither an XML declaration nor a declaration of the tvo prefix, so whoever
// embeds it has to provide that prefix.
const char CDocumentTranslationReference::kXMLLiteClientResultHeader[] = "<tvo:FreeTextTranslation>";
const char CDocumentTranslationReference::kXMLLiteClientResultFooter[] = "</tvo:FreeTextTranslation>";
// Placeholders in order: header, source text, meaning block, source and target language, result,
// client code, addition, footer. CreateXMLForClient passes this list twice, and both calls must
// follow any change here. The texts go in as they are, so escaping has to happen before.
const char CDocumentTranslationReference::kXMLResultTemplate[] =
    "%s<tvo:SourceText>%s</tvo:SourceText>%s<tvo:SourceLanguage>%d</tvo:SourceLanguage><tvo:TargetLanguage>%d"
    "</tvo:TargetLanguage><tvo:ErrorCode>%08X</tvo:ErrorCode><tvo:ErrorCodeForUI>%08X</tvo:ErrorCodeForUI>%s%s";

// One character replaces one character, so the length and the click point stay valid.
void ReplaceFarsiWithArabic(WString& text) {
  std::replace(text.begin(), text.end(), L'\u06CC', L'\u064A');
}

// Because of the wrapper, plain text and several sibling elements pass: "<a/><b/>" is accepted,
// while "<a>" fails since the closing tag of the wrapper does not match it.
bool IsWellFormedXMLFragment(const NString& text) {
  if (text.empty()) return true;
  const std::string document = std::string(kFragmentStart) + std::string(text.data(), text.size()) + kFragmentEnd;
  // Without the recover option libxml2 returns null for malformed input, which is the whole test.
  // The other options keep the parser off the network and stop it from printing errors.
  xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

// The match must be at index 0, so a leading space or a scheme further along in the text does not
// count.
bool IsWebPageURL(const NString& url) {
  return FindNoCase(url, "http://", 0) == 0 || FindNoCase(url, "https://", 0) == 0;
}

CDocumentTranslationReference::CHeldProvider& CDocumentTranslationReference::CHeldProvider::operator=(
    CHeldProvider&& other) noexcept {
  // Without this check a self-move would release the object and leave the holder empty.
  if (this != &other) {
    Release();
    m_object = other.m_object;
    m_record = other.m_record;
    // The source gives up the object; otherwise both destructors would release it.
    other.m_object = nullptr;
  }
  return *this;
}

// Clearing the pointer makes a second call harmless, so an early Release followed by the
// destructor releases the object once. The record pointer is kept, since the record belongs to the
// parameters.
void CDocumentTranslationReference::CHeldProvider::Release() {
  if (m_object != nullptr) m_object->ReleaseProvider();
  m_object = nullptr;
}

// An empty Clock selects the monotonic one, so m_clock can be called without a check.
CDocumentTranslationReference::CDocumentTranslationReference(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(MonotonicMicroseconds)) {}

CDocumentTranslationReference::~CDocumentTranslationReference() = default;

// Both pointers are borrowed and must outlive their use here. Either may be null: without serving
// times nothing is timed, and without detection the languages are left as the client gave them.
void CDocumentTranslationReference::Init(IServingTimes* servingTimes, ITextLanguageDetection* detection) {
  m_servingTimes = servingTimes;
  m_detection = detection;
}

// Starts by dropping what an earlier call read, so a null configuration or one without the group
// leaves the defaults in place. That is not an error: the result is 0 in these cases too.
int CDocumentTranslationReference::InitProviders(IBServerReg* configuration) {
  TVO_CRASH_GUARD(guard, L"DTR::InitP()");
  m_params.Reset();
  m_serviceDescription.clear();
  if (configuration == nullptr) return 0;
  BDomCSConfig config(configuration, false);
  if (BDomDocumentTranslationServices* group = config.OpenDocumentTranslationServices()) {
    m_params.SetParameters(*group);
  }
  // Has to follow SetParameters, which supplies the file name.
  ReadServiceDescription();
  return 0;
}

void CDocumentTranslationReference::ReadServiceDescription() {
  if (m_params.serviceDescriptionFile.empty()) return;
  // An unreadable description leaves it empty, without a message.
  ReadMappedTextFile(m_params.serviceDescriptionFile, [&](const char* bytes, size_t length) {
    m_serviceDescription = WideFromUtf8(std::string_view(bytes, length));
  });
}

// Stores the factory without owning it and returns the same pointer, not the one it replaces.
IProviderFactory* CDocumentTranslationReference::SetProviderFactory(IProviderFactory* factory) {
  m_factory = factory;
  return factory;
}

// Adds the pair to the first provider of that name; an unknown name is ignored and duplicates are
// not looked for. A provider with no pairs counts as generic in GetProvider, so its first added
// pair turns it into one that serves listed pairs only.
void CDocumentTranslationReference::AddProviderLang(const wchar_t* providerName, int32_t source, int32_t target,
                                                    const NString& pairId) {
  const WString name(providerName != nullptr ? providerName : L"");
  for (auto& provider : m_params.providers) {
    if (provider->providerName != name) continue;
    tagLanguagePairs pair;
    pair.source = source;
    pair.target = target;
    pair.pairId = pairId;
    provider->languagePairs.push_back(std::move(pair));
    return;
  }
}

// Erasing destroys the record, so no provider object or holder may still point to it. Only the
// first provider of that name goes, and an unknown name changes nothing.
void CDocumentTranslationReference::RemoveProvider(const wchar_t* providerName) {
  const WString name(providerName != nullptr ? providerName : L"");
  auto& providers = m_params.providers;
  const auto it = std::find_if(providers.begin(), providers.end(),
                               [&](const auto& provider) { return provider->providerName == name; });
  if (it != providers.end()) providers.erase(it);
}

// Any difference counts as out of date, also a client number higher than the service's.
bool CDocumentTranslationReference::AreTranslationServiceParamsUpdatedForClient(int32_t version) {
  return version == m_params.serviceVersion;
}

// A negative limit means no limit, and 0 allows nothing. The counts are of translations already
// made: with a limit of 10, a client at 9 may go on and a client at 10 may not.
bool CDocumentTranslationReference::IsClientAllowedMoreTranslations(int32_t translations,
                                                                    int32_t translationsThisMonth) {
  if (m_params.maxUserTranslations >= 0 && translations >= m_params.maxUserTranslations) return false;
  if (m_params.maxUserTranslationsMonthly >= 0 && translationsThisMonth >= m_params.maxUserTranslationsMonthly) {
    return false;
  }
  return true;
}

// Either output pointer may be null, and both targets stay untouched on failure. The end position
// is inclusive, as NarrowInputTextIfNecessary relies on.
bool CDocumentTranslationReference::SelectLengthLimitedTextSection(const wchar_t* text, int32_t length, int32_t click,
                                                                   int32_t limit, int32_t* from, int32_t* to) {
  CTextSectionSelection selection(text, length, click, limit);
  if (!selection.SelectSection()) return false;
  if (from != nullptr) *from = selection.GetSelectFrom();
  if (to != nullptr) *to = selection.GetSelectTo();
  return true;
}

int32_t CDocumentTranslationReference::ErrorCodeForUI(int32_t result) {
  // The failure codes have their top bit set, so as int they are negative; the sign alone tells
  // success from failure.
  if (result >= 0) return 0;
  return result == kNoISOSupport ? 1 : 2;
}

// Providers are tried in configuration order and the first one listing the exact pair wins. A
// provider without pairs is only remembered as a fallback, and a later one of that kind replaces
// an earlier one. noPair tells the caller whether it got a real match or the fallback, which may
// be null.
tagBDocumentTranslationProvider* CDocumentTranslationReference::GetProvider(int32_t source, int32_t target,
                                                                            bool& noPair,
                                                                            bool acceptFirstTranslationOnly,
                                                                            bool acceptURLPairs) {
  noPair = false;
  tagBDocumentTranslationProvider* generic = nullptr;
  // Read once, so that all bans are judged at the same instant.
  const int64_t now = m_clock();
  for (auto& provider : m_params.providers) {
    if (provider->firstTranslationOnly && !acceptFirstTranslationOnly) continue;
    if (!provider->IsAvailable(now)) continue;
    if (provider->languagePairs.empty()) {
      // No return yet: a provider further down may list the pair itself and takes precedence.
      generic = provider.get();
      continue;
    }
    for (const tagLanguagePairs& pair : provider->languagePairs) {
      // A pair marked for URLs matches only when the caller accepts such pairs; an unmarked pair
      // matches for pages as well as for text.
      if (pair.source == source && pair.target == target && (!pair.url || acceptURLPairs)) return provider.get();
    }
  }
  noPair = true;
  return generic;
}

// middle is written only when an entry is found.
bool CDocumentTranslationReference::InCompoundList(int32_t source, int32_t target, int32_t& middle) const {
  for (const tagLanguagePairsCompound& entry : m_params.compoundPairs) {
    if (entry.source == source && entry.target == target) {
      middle = entry.middle;
      return true;
    }
  }
  return false;
}

// The exceptions stop only the search for a route in GetCompoundRoute. A direct or generic
// provider may still serve such a pair.
bool CDocumentTranslationReference::InPairExceptionList(int32_t source, int32_t target) const {
  return std::any_of(m_params.exceptionPairs.begin(), m_params.exceptionPairs.end(),
                     [&](const tagLanguagePairs& pair) { return pair.source == source && pair.target == target; });
}

// A configured compound entry decides alone; otherwise the providers are searched for a first hop
// whose target language another hop can take to the final one. The value of middle counts only
// when the result is true.
bool CDocumentTranslationReference::GetCompoundRoute(int32_t source, int32_t target,
                                                     tagBDocumentTranslationProvider*& first,
                                                     tagBDocumentTranslationProvider*& second, int32_t& middle) {
  first = second = nullptr;
  // A hop counts only when its provider serves that pair itself.
  auto direct = [&](int32_t from, int32_t to) -> tagBDocumentTranslationProvider* {
    bool noPair = false;
    tagBDocumentTranslationProvider* record = GetProvider(from, to, noPair, false, false);
    return noPair ? nullptr : record;
  };
  // Checked before the exceptions, so a configured route holds even for an excepted pair. If
  // either hop has no provider now, there is no search for another middle language.
  if (InCompoundList(source, target, middle)) {
    first = direct(source, middle);
    second = direct(middle, target);
    // Both are cleared so that the caller does not see half a route.
    if (first == nullptr || second == nullptr) first = second = nullptr;
    return first != nullptr;
  }
  if (InPairExceptionList(source, target)) return false;
  const int64_t now = m_clock();
  for (auto& provider : m_params.providers) {
    // A banned first hop is passed over like any banned provider, so that
    // the attempts after a failure try something else.
    if (provider->firstTranslationOnly || !provider->IsAvailable(now)) continue;
    // The first hop found that can be continued wins. For 5 to 9, a provider with the pair 5 to 2
    // is chosen if some available provider lists 2 to 9; middle is then 2.
    for (const tagLanguagePairs& pair : provider->languagePairs) {
      if (pair.source != source) continue;
      if (tagBDocumentTranslationProvider* hop = direct(pair.target, target)) {
        first = provider.get();
        second = hop;
        middle = pair.target;
        return true;
      }
    }
  }
  return false;
}

// Turns a record into a live object. No record, no factory or a factory without such a provider
// all give an empty holder, which callers treat as no provider.
CDocumentTranslationReference::CHeldProvider CDocumentTranslationReference::CreateProvider(
    tagBDocumentTranslationProvider* record) {
  // Loaded once, so the pointer tested is the pointer used even if another thread sets the factory
  // meanwhile.
  IProviderFactory* factory = m_factory.load();
  if (record == nullptr || factory == nullptr) return {};
  IDocumentTranslationProvider* object = factory->GetTranslationProvider(record->providerName.c_str());
  if (object == nullptr) return {};
  object->SetProviderInfo(record);
  return CHeldProvider(object, record);
}

// The holder can be empty although noPair is false, when the pair has a record but the factory
// gives no object for it.
CDocumentTranslationReference::CHeldProvider CDocumentTranslationReference::GetProvider(
    ITextTranslationContext* context, bool& noPair, bool acceptFirstTranslationOnly, bool acceptURLPairs) {
  return CreateProvider(GetProvider(context->GetSourceLanguage(), context->GetTargetLanguage(), noPair,
                                    acceptFirstTranslationOnly, acceptURLPairs));
}

// Both objects are created before any text is sent. If only the second cannot be created, first is
// returned alone and Translate treats the route as having no provider.
CDocumentTranslationReference::CHeldProvider CDocumentTranslationReference::GetCompoundProvider(
    ITextTranslationContext* context, CHeldProvider& second, int32_t& middle) {
  second = CHeldProvider();
  tagBDocumentTranslationProvider* firstRecord = nullptr;
  tagBDocumentTranslationProvider* secondRecord = nullptr;
  if (!GetCompoundRoute(context->GetSourceLanguage(), context->GetTargetLanguage(), firstRecord, secondRecord,
                        middle)) {
    return {};
  }
  CHeldProvider first = CreateProvider(firstRecord);
  if (first) second = CreateProvider(secondRecord);
  return first;
}

// Runs one provider and turns its answer into a result and a copied text. A negative code, also
// one caused by a bad encoding, bans the provider's record, which makes the next GetProvider pass
// it over.
int32_t CDocumentTranslationReference::TranslateWith(CHeldProvider& provider, int32_t source, int32_t target,
                                                     const NString& text, NString& output, ITVSHost* host) {
  char* result = nullptr;
  int32_t code = provider->TranslateText(source, target, text.c_str(), &result, host);
  if (code >= 0) {
    if (result != nullptr && !IsUtf8(result, std::char_traits<char>::length(result))) {
      const std::wstring line = L"Translation provider " + std::wstring(provider.Record()->providerName.c_str()) +
                                L" answered text that is not UTF-8; the attempt fails";
      ReportLog(kPlainTextLogCode, line.c_str());
      code = ReportLog(kProviderUnknownError, provider.Record()->providerName.c_str());
    } else {
      // Success with a null result is taken as an empty translation.
      output = result != nullptr ? NString(result) : NString();
    }
  }
  // The provider allocated the buffer, so it must free it, also after a failure. By now output
  // holds its own copy.
  if (result != nullptr) provider->FreeResult(result);
  // The record the engine chose is the one banned, whatever the object says
  // of itself.
  if (code < 0) provider.Record()->Disable(m_clock());
  return code;
}

// Prepares the input, then makes up to kMaxAttempts attempts, each with a newly chosen provider or
// route, and writes the client XML for success and failure alike. A null context returns at once,
// as there is nowhere to put the XML.
int32_t CDocumentTranslationReference::Translate(int32_t form, ITextTranslationContext* context, ITVSHost* host) {
  TVO_CRASH_GUARD(guard, L"DTR::Trans()");
  if (context == nullptr) return kInvalidClientRequest;
  guard.SetStage(1);
  NarrowInputTextIfNecessary(context);
  ReplaceCharacters(context);
  guard.SetStage(2);
  const int32_t source = context->GetSourceLanguage();
  const int32_t target = context->GetTargetLanguage();
  bool noPair = false;
  // Providers reserved for the first translation are accepted only here; the choice after a failed
  // attempt excludes them.
  CHeldProvider direct = GetProvider(context, noPair, true, false);
  // Stands if the loop ends before any provider was called.
  int32_t result = kNoProvider;
  NString translation, addition;
  // Copied after narrowing and replacement, so the providers get the prepared text.
  const NString input = context->GetInputText();
  const int length = static_cast<int>(context->GetInputTextW().size());
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    CHeldProvider second;
    int32_t middle = -1;
    // A route through a middle language is tried when no provider serves
    // the pair itself, also when there is no generic provider to fall back
    // on: a configured route is then the only way.
    CHeldProvider first;
    // With noPair set, direct holds the generic provider or nothing. The route goes first, and the
    // generic provider steps in within the same attempt if the route fails.
    if (noPair) first = GetCompoundProvider(context, second, middle);
    if (!first && !direct) break;
    const int64_t started = m_clock();
    if (first) {
      // Read before the object is released. For a route the addition comes from the first hop's
      // provider; a fallback to direct overwrites it.
      addition = first->GetResultAddition() != nullptr ? first->GetResultAddition() : "";
      ReportLog(kSendingText, length, source, middle, first.Record()->providerName.c_str());
      NString intermediate;
      result = TranslateWith(first, source, middle, input, intermediate, host);
      first.Release();
      if (result >= 0) {
        if (second) {
          ReportLog(kSendingText, length, middle, target, second.Record()->providerName.c_str());
          NString output;
          result = TranslateWith(second, middle, target, intermediate, output, host);
          if (result >= 0) translation = output;
        } else {
          result = kNoProvider;
        }
      }
      second.Release();
      // The route has succeeded, so the generic provider is dropped; otherwise the next block
      // would translate the text again and replace the result.
      if (result >= 0 && direct) {
        noPair = false;
        direct.Release();
      }
    }
    if (direct) {
      addition = direct->GetResultAddition() != nullptr ? direct->GetResultAddition() : "";
      ReportLog(kSendingText, length, source, target, direct.Record()->providerName.c_str());
      NString output;
      result = TranslateWith(direct, source, target, input, output, host);
      if (result >= 0) translation = output;
      direct.Release();
    }
    // Failed attempts are timed too, with a size of 0. The time spans the whole attempt, both hops
    // and a fallback included.
    if (m_servingTimes != nullptr) {
      m_servingTimes->RecordStreamTime(kTranslationStream, static_cast<int32_t>(translation.size()),
                                       m_clock() - started);
    }
    guard.SetStage(8);
    if (result >= 0) break;
    // The failed providers are banned by now, so this choice moves on to others and sets noPair
    // afresh for the next round.
    direct = GetProvider(context, noPair, false, false);
  }
  if (result == kNoProvider) ReportLog(kNoProvider, source, target);
  if (result < 0) translation.clear();
  CreateXMLForClient(form, result, ErrorCodeForUI(result), translation, context, addition);
  return result;
}

// Builds the reply from the context's source text and languages. The source and the meaning are
// escaped, while the addition goes in as markup after its check. A form other than the two known
// ones gets no header or footer.
void CDocumentTranslationReference::CreateXMLForClient(int32_t form, int32_t result, int32_t clientCode,
                                                       const NString& meaning, ITextTranslationContext* context,
                                                       const NString& addition) {
  TVO_CRASH_GUARD(guard, L"DTR::CXFC res=0x%08X", result);
  if (context == nullptr) return;
  const char* header = form == kXMLTargetGlossaryReply ? kXMLClientResultHeader
                       : form == kXMLTargetFreeText    ? kXMLLiteClientResultHeader
                                                       : "";
  const char* footer = form == kXMLTargetGlossaryReply ? kXMLClientResultFooter
                       : form == kXMLTargetFreeText    ? kXMLLiteClientResultFooter
                                                       : "";
  const NString source = EscapedUtf8(context->GetInputText());
  NString meaningBlock;
  // A failed or empty translation leaves the whole Meaning element out instead of sending an empty
  // one.
  if (result >= 0 && !meaning.empty()) {
    meaningBlock = NString(kMeaningStart) + EscapedUtf8(meaning) + kMeaningEnd;
  }
  // The addition is provider text that goes in as markup: only a
  // well-formed fragment may, or it could break or rewrite the reply.
  NString safeAddition = addition;
  if (!IsWellFormedXMLFragment(addition)) {
    ReportLog(kPlainTextLogCode, L"A translation provider's result addition is not well-formed XML: left out");
    safeAddition.clear();
  }
  // The first call only measures and the second writes. The measured size excludes the terminating
  // zero, hence one extra byte in the buffer and the plain size passed to SetOutputXML.
  const int size = std::snprintf(nullptr, 0, kXMLResultTemplate, header, source.c_str(), meaningBlock.c_str(),
                                 context->GetSourceLanguage(), context->GetTargetLanguage(),
                                 static_cast<uint32_t>(result), static_cast<uint32_t>(clientCode),
                                 safeAddition.c_str(), footer);
  if (size < 0) return;
  std::vector<char> text(static_cast<size_t>(size) + 1);
  std::snprintf(text.data(), text.size(), kXMLResultTemplate, header, source.c_str(), meaningBlock.c_str(),
                context->GetSourceLanguage(), context->GetTargetLanguage(), static_cast<uint32_t>(result),
                static_cast<uint32_t>(clientCode), safeAddition.c_str(), footer);
  context->SetOutputXML(text.data(), size);
}

// Cuts text longer than maxSourceLength to a section chosen around the click point. If no section
// can be selected the text stays whole.
void CDocumentTranslationReference::NarrowInputTextIfNecessary(ITextTranslationContext* context) {
  TVO_CRASH_GUARD(guard, L"DTR::NITIN()");
  context->SetSelectedPositions(0, -1);
  const WString text = context->GetInputTextW();
  const int32_t limit = m_params.maxSourceLength;
  if (limit <= 0 || static_cast<int64_t>(text.size()) <= limit) return;
  int32_t from = 0, to = -1;
  const int32_t click = context->GetInputTextClickPoint();
  if (!SelectLengthLimitedTextSection(text.c_str(), static_cast<int32_t>(text.size()), click, limit, &from, &to)) {
    return;
  }
  // The end is inclusive and the click point moves with the start: from 20, to 59 and click 30
  // give 40 characters with the click at 10.
  context->SetInputText(text.c_str() + from, to - from + 1, click - from);
}

// Turns each CR LF pair into one space, so "a\r\nb" becomes "a b"; a lone CR or LF is kept.
void CDocumentTranslationReference::ReplaceCharacters(ITextTranslationContext* context) const {
  TVO_CRASH_GUARD(guard, L"DTR::RepChars()");
  WString text = context->GetInputTextW();
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
      out.push_back(L' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  // Limited to Arabic sources, because in other languages the Farsi letter may be the right one.
  if (context->GetSourceLanguage() == kArabic) ReplaceFarsiWithArabic(out);
  context->SetInputText(out.c_str(), static_cast<int32_t>(out.size()), context->GetInputTextClickPoint());
}

// Replaces the source language when the detected ones contradict it. Translate does not call this,
// so a caller that wants the correction must run it first.
void CDocumentTranslationReference::CorrectLanguagesIfNecessary(ITextTranslationContext* context) {
  TVO_CRASH_GUARD(guard, L"DTR::CLIN()");
  if (m_detection == nullptr || context == nullptr) return;
  // With no input text the surrounding line serves for the detection.
  const WString& text = context->GetInputTextW().empty() ? context->GetLineContextW() : context->GetInputTextW();
  int32_t detected[kDetectedCapacity];
  // The -1 filling marks the end of the list for the loop below, whatever number of entries the
  // detector writes.
  std::fill(std::begin(detected), std::end(detected), -1);
  m_detection->FindTextLanguages(text.c_str(), detected, kDetectedCapacity);
  std::set<int32_t> common;
  for (int32_t language : detected) {
    if (language == -1) break;
    if (m_params.textTranslationLanguages.count(language) != 0) common.insert(language);
  }
  const int32_t oldSource = context->GetSourceLanguage();
  // The client's source is kept when it is among the detected languages, or when none of those is
  // configured for text translation.
  if (common.empty() || common.count(oldSource) != 0) return;
  // The set is ordered, so this is the lowest language number, not the first one detected.
  const int32_t source = *common.begin();
  int32_t target = context->GetTargetLanguage();
  // Avoids translating a language into itself by taking the old source as target: 0 to 3 with 3
  // detected becomes 3 to 0. If the old source was negative, the target becomes 0, or 1 when the
  // source is 0.
  if (target == source) target = oldSource >= 0 ? oldSource : (source == 0 ? 1 : 0);
  context->SetLanguages(source, target);
}

// Puts the configured texts right after the opening body tag and right before the closing one.
// With S and E, "<body>Hi</body>" becomes "<body>SHiE</body>". A tag that is not found just means
// its text is left out.
void CDocumentTranslationReference::InjectUrlTranslationScripts(NString& page) const {
  TVO_CRASH_GUARD(guard, L"DTR::Iuts()");
  const NString& start = m_params.bodyStartInjection;
  const NString& end = m_params.bodyEndInjection;
  if (page.empty() || (start.empty() && end.empty())) return;
  const NString copy = page;
  NString built;
  size_t position = 0;
  if (!start.empty()) {
    const size_t body = FindNoCase(copy, "<body", 0);
    // The opening tag may carry attributes, so the insertion point is the next closing bracket,
    // not the end of the match.
    const size_t close = body != NString::npos ? copy.find('>', body) : NString::npos;
    if (close != NString::npos) {
      built.append(copy, 0, close + 1);
      built.append(start);
      // position counts how much of the copy is already in built; the later steps continue from
      // there so nothing is lost or doubled.
      position = close + 1;
    }
  }
  if (!end.empty()) {
    const size_t tag = FindNoCase(copy, "</body>", position);
    if (tag != NString::npos) {
      built.append(copy, position, tag - position);
      built.append(end);
      // Points at the closing tag itself, which the final append then copies with the rest of the
      // page.
      position = tag;
    }
  }
  built.append(copy, position, NString::npos);
  page = built;
}

// Fetches a translated page from a provider and puts it, or an error page, in the context's
// output. Unlike Translate it uses no route through a middle language.
int32_t CDocumentTranslationReference::TranslateURL(ITextTranslationContext* context, IBRequestContext* request,
                                                    ITVSHost* host) {
  TVO_CRASH_GUARD(guard, L"DTR::TransURL()");
  if (context == nullptr) return kInvalidClientRequest;
  const int32_t source = context->GetSourceLanguage();
  const int32_t target = context->GetTargetLanguage();
  NString url = context->GetInputText();
  // Unescaped before the scheme check, so the check sees the same text the provider gets.
  TvoUnEscapeUrl(url);
  int32_t result = kNoProvider;
  NString page;
  // Only web pages go to a provider: a file, data or any other scheme
  // would have it read what the client may not.
  if (!IsWebPageURL(url)) {
    result = ReportLog(kInvalidClientRequest);
  } else {
    bool noPair = false;
    // Accepts pairs marked for URLs but not providers reserved for the first translation. noPair
    // is not looked at, so a generic provider serves as well as a listed one.
    CHeldProvider provider = GetProvider(context, noPair, false, true);
    const int length = static_cast<int>(context->GetInputTextW().size());
    for (int attempt = 0; attempt < kMaxAttempts && provider; ++attempt) {
      const int64_t started = m_clock();
      ReportLog(kSendingText, length, source, target, provider.Record()->providerName.c_str());
      char* output = nullptr;
      result = provider->TranslateDocumentURL(source, target, url.c_str(), &output, request, host);
      if (result >= 0) {
        page = output != nullptr ? NString(output) : NString();
        // Done before the size is recorded, so the injected texts count in the serving statistics.
        InjectUrlTranslationScripts(page);
      }
      // Freed by the provider that allocated it, and before that provider is released.
      if (output != nullptr) provider->FreeResult(output);
      provider.Release();
      if (m_servingTimes != nullptr) {
        m_servingTimes->RecordStreamTime(kTranslationStream, static_cast<int32_t>(page.size()), m_clock() - started);
      }
      if (result >= 0) break;
      provider = GetProvider(context, noPair, false, true);
    }
  }
  if (result < 0) {
    // The two characters of %x grow to at most eight digits, which the 16 spare bytes cover.
    char text[sizeof(kErrorPageFormat) + 16];
    std::snprintf(text, sizeof(text), kErrorPageFormat, static_cast<unsigned>(result));
    page = text;
  }
  context->SetOutputXML(page.data(), static_cast<int32_t>(page.size()));
  return result;
}
