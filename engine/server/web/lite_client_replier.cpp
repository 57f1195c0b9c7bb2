/*
 * Answers a lite client's request for one line of text: it unpacks a Base64 query, looks the line
 * up in glossaries, translates it if asked, and sends an XML reply through a display template. The
 * constructor reads all parameters into members, and ProcessRequest then runs the steps, which
 * pass their results on through those members. The order matters: glossaries are found and
 * classified before results are collected, and the headers are written last because they print
 * what the earlier steps left. A request that fails verification skips lookup and translation but
 * still goes through the reply steps.
 */
#include "engine/server/web/lite_client_replier.h"

#include "engine/foundation/checksums/crc.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/text_lines.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/doctrans/doctrans_codes.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/web_codes.h"

#include <cstring>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Used when the client names no template or one that is not registered.
constexpr char kDefaultTemplate[] = "Inside";
constexpr int kCodePageUtf8 = 65001;
constexpr int kDefaultParserLanguage = 17;
// "Talvero inside request validation failed (%ls, %ls)."
constexpr int kValidationFailed = WebCodes::kRequestValidationFailed;

// Compares instead of subtracting, since the difference of two 32-bit values can overflow.
int ThreeWay(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Strict Base64: the alphabet, at most two "=" at the end, and a length
// that decodes to whole bytes. A form decoder has made every "+" a space,
// so spaces count as "+".
bool NormaliseBase64(const NString& text, NString& out) {
  out.clear();
  size_t padding = 0;
  for (const char c : text) {
    const char d = c == ' ' ? '+' : c;
    if (d == '=') {
      ++padding;
    } else if (padding != 0 || Base64ToByte(d) == 255) {
      // Also refuses data after padding, so "=" can stand only at the end. Base64ToByte marks a
      // character outside the alphabet with 255.
      return false;
    }
    out += d;
  }
  if (padding > 2) return false;
  const size_t data = out.size() - padding;
  // One character beyond a group of four carries six bits, too few for a byte.
  if (data % 4 == 1) return false;
  // Padding may be left out, but if present it must complete the group: "QUI" and "QUI=" pass,
  // while "QUI==" has five characters and fails.
  return padding == 0 || out.size() % 4 == 0;
}

// Names are tested as well as values; one bad entry refuses the whole map.
bool AllUtf8(const CWRParametersMap& map) {
  for (const auto& [name, value] : map) {
    if (!IsUtf8Text(std::string_view(name.data(), name.size())) ||
        !IsUtf8Text(std::string_view(value.data(), value.size()))) {
      return false;
    }
  }
  return true;
}

WString Wide(const NString& text) {
  return WideFromUtf8(std::string_view(text.data(), text.size()));
}

// The language index of "uil": an interface-language name ("Eng", "Fre")
// of a supported interface language, or an ISO code as the front end's
// form sends it; -1 when it is neither.
int32_t UserInterfaceLanguage(const WString& text) {
  if (text.empty()) return -1;
  const int id = InterfaceLanguageBase::GetIDByShortName(text.c_str());
  // A known short name settles the matter: if that language is not supported the answer is -1, and
  // the ISO codes are not tried.
  if (id >= 0) return InterfaceLanguageBase::IsValid(id) ? InterfaceLanguageBase::Info[id].languageIndex : -1;
  const int index = TargetLanguage::GetIndexByIsoName(text.c_str());
  return TargetLanguage::IsInRange(index) ? index : -1;
}

}  // namespace

// Adds to the list without clearing it. Empty pieces are skipped, so "5,,17" adds 5 and 17; a
// piece that does not begin with a number adds 0, as strtol returns.
void CTargetLanguageIndicesList::InitFromCommaSeparatedIndices(const TVO::BaseString<char>& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == NString::npos) end = text.size();
    if (end > start) {
      const NString piece(text.data() + start, end - start);
      push_back(static_cast<int32_t>(std::strtol(piece.c_str(), nullptr, 10)));
    }
    // At the last piece, end is the text's size, so start moves one past it and the loop stops.
    start = end + 1;
  }
}

bool CTargetLanguageIndicesList::HasLanguage(int32_t index) const {
  for (const int32_t language : *this) {
    if (language == index) return true;
  }
  return false;
}

// Decides which glossary is asked first. The longest match leads, hence the swapped arguments;
// then come the earlier requested language, membership of the client's group, and the lower group
// and language levels. A match of 9 characters beats one of 4 whatever the other fields say.
bool SLiteClientGlossOrderIndex::operator<(const SLiteClientGlossOrderIndex& other) const {
  if (int c = ThreeWay(other.matchedLength, matchedLength); c != 0) return c < 0;
  if (int c = ThreeWay(languagePosition, other.languagePosition); c != 0) return c < 0;
  if (groupFlag != other.groupFlag) return groupFlag;
  if (int c = ThreeWay(groupLevel, other.groupLevel); c != 0) return c < 0;
  return languageLevel < other.languageLevel;
}

bool CLCGlossariesOrderVector::BoostGlossaryByURI(const TVO::BaseString<char>& uri) {
  for (auto it = begin(); it != end(); ++it) {
    if (it->attributes.GlossaryURI != uri) continue;
    // Moves this entry to the front and shifts those before it by one: A, B, C boosted at C
    // becomes C, A, B. The sorted order of the others is kept.
    std::rotate(begin(), it, it + 1);
    return true;
  }
  return false;
}

// Stable, so glossaries with equal keys stay in the order in which they were classified.
void CLCGlossariesOrderVector::SortByKey() {
  std::stable_sort(begin(), end(),
                   [](const SLiteClientGlossOrder& a, const SLiteClientGlossOrder& b) { return a.key < b.key; });
}

// Shows the clicked word when nothing was found. The whole line is set first, so each early return
// leaves a usable text: no click, a click past the end, no parser, or no word at that place.
void GetTextNotFoundDisplay(const TVO::BaseString<wchar_t>& line, int32_t click,
                            TVO::BaseString<wchar_t>& display) {
  display = line;
  if (click < 0 || static_cast<size_t>(click) >= line.size()) return;
  std::unique_ptr<GlossaryLanguageServices::ILexicalParser> parser(
      GlossaryLanguageServices::CreateLexicalParser(NString(), kCodePageUtf8, kDefaultParserLanguage, true));
  if (parser == nullptr) return;
  WString word;
  int clickInWord = 0, left = 0, right = 0, first = -1, last = -1;
  if (parser->GetClickedWord(line, click, word, clickInWord, &left, &right, &first, &last, false, false) < 0) return;
  // The word's bounds are inclusive indexes into the line and are tested before they are used to
  // cut it.
  if (first < 0 || last < first || static_cast<size_t>(last) >= line.size()) return;
  display = WString(line.data() + first, static_cast<size_t>(last - first + 1));
}

// The click is the starting value of the sum, so the same line with another click gives another
// result. The sum runs over the UTF-8 bytes, not over the wide line.
int32_t LiteClientCheckValue(const TVO::BaseString<char>& line, int32_t click) {
  // The zero byte that ends the line belongs to the sum.
  return static_cast<int32_t>(Crc32(static_cast<uint32_t>(click),
                                    reinterpret_cast<const unsigned char*>(line.c_str()), line.size() + 1));
}

CLiteClientReplier::CLiteClientReplier(IBSTransContext* context, BContentServer* server,
                                       IBRequestContext* requestContext, const CWRParametersMap* parameters,
                                       CLookupFilesReference* glossaries,
                                       CGlossaryIndependentLookup* independentLookup, const char* applicationURL,
                                       const char* serverName)
    : CTemplateTransformReplier(requestContext, context, server != nullptr ? server->GetServingTimes() : nullptr),
      m_server(server), m_glossaries(glossaries), m_independentLookup(independentLookup),
      m_requestContext(requestContext), m_outer(parameters), m_context(context),
      m_textContext(server != nullptr ? server->GetHostInterface() : nullptr),
      m_requestType(kRequestTalveroInside) {
  // Without a server the maps, limits and translation keep their initial values, and the methods
  // that use them test for null.
  if (m_server != nullptr) {
    m_templates = m_server->GetDisplayTemplatesMap();
    m_classifications = m_server->GetGlossaryClassificationsMap();
    m_resultLimit = m_server->GetParameters().liteClientLimits.maxResults;
    m_perLanguageLimit = m_server->GetParameters().liteClientLimits.maxResultsForLanguage;
    m_documentTranslation = m_server->GetDocTranslationReference();
  }
  m_applicationURL = Wide(NString(applicationURL != nullptr ? applicationURL : ""));
  m_serverName = serverName != nullptr ? serverName : "";
  // Comes last because it reads m_outer and fills the members the other methods rely on.
  // ProcessRequest does not read the parameters again.
  ReadParameters();
}

CLiteClientReplier::~CLiteClientReplier() = default;

bool CLiteClientReplier::UnpackQuery() {
  NString packed;
  if (m_outer == nullptr || !m_outer->GetParameter("query", packed) || packed.empty()) return false;
  // Unescaping of the unpacked text is on unless the outer request turns it off with 0.
  const int32_t escape = m_outer->GetParameter("escape", 1);
  NString base64;
  NString bytes;
  if (!NormaliseBase64(packed, base64) || Base64Decode(base64.c_str(), bytes) < 0) {
    ReportLog(WebCodes::kInvalidClientRequest);
    return false;
  }
  // The decoder ends at a zero byte: what follows it is not text.
  m_query.InitFromString(bytes.data(), static_cast<int>(std::strlen(bytes.c_str())), escape != 0);
  if (!AllUtf8(m_query)) {
    // Drops all parameters rather than the bad ones, so that the request is not served from half a
    // query.
    m_query.clear();
    ReportLog(WebCodes::kInvalidClientRequest);
    return false;
  }
  return true;
}

int CLiteClientReplier::ReadParameters() {
  TVO_CRASH_GUARD(guard, L"LCR::RP()");
  // The result is not needed: after a failure m_query is empty, and the readings below find
  // nothing.
  UnpackQuery();
  m_query.GetParameter("Line", m_lineUtf8);
  // Both forms are kept: the check value is computed over the UTF-8 bytes, while lookup and
  // display use the wide text.
  m_line = Wide(m_lineUtf8);
  m_click = m_query.GetParameter("Ci", -1);
  WString uil;
  if (m_query.GetParameter("Uil", uil)) {
    const int32_t language = UserInterfaceLanguage(uil);
    if (language >= 0) m_uiLanguage = language;
  }
  NString languages;
  if (m_query.GetParameter("Tlngs", languages)) m_targetLanguages.InitFromCommaSeparatedIndices(languages);
  m_query.GetParameter("Tid", m_templateId);
  m_query.GetParameter("Uri", m_boostURI);
  m_query.GetParameter("cg", m_clientGroup);
  m_query.GetParameter("Src", m_trigger);
  m_query.GetParameter("Uid", m_userId);
  // Looked up by name first, so that a query without "mxr" leaves the limit as it was initialised.
  if (m_query.find("mxr") != m_query.end()) m_clientLimit = m_query.GetParameter("mxr", -1);
  NString option;
  // Without "ftt" the option keeps its initial value, but the access code is still read.
  if (!m_query.GetParameter("ftt", option)) {
    m_query.GetParameter("fttc", m_accessCode);
    return 0;
  }
  static constexpr const char* kOptions[] = {"disabled", "ui", "translate", "url"};
  for (int32_t i = 0; i < 4; ++i) {
    if (my_stricmp(option.c_str(), kOptions[i]) != 0) continue;
    // The position in kOptions becomes the option itself, so the list must stay in the order of
    // the kFreeText constants: "translate" gives 2.
    m_freeTextOption = i;
    m_query.GetParameter("fttc", m_accessCode);
    return 0;
  }
  return ReportLog(kInvalidConfigurationValueCode, L"m_fttoOption");
}

// Tells whether this client may have text translated without a check value. One allowed entry that
// accepts both the address and the access code is enough.
bool CLiteClientReplier::ValidateFreeTextTranslationAccess() const {
  if (m_server == nullptr || m_requestContext == nullptr) return false;
  const char* given = m_requestContext->GetClientAddress();
  NString address(given != nullptr ? given : "");
  const size_t first = address.find_first_not_of(" \t\r\n");
  const size_t last = address.find_last_not_of(" \t\r\n");
  // A blank address becomes empty here; without this case the length would be computed from npos.
  address = first == NString::npos ? NString() : NString(address.data() + first, last - first + 1);
  for (const SLiteClientTextTranslationAllowedEntry& entry : m_server->GetParameters().textTranslationAllowed) {
    if (entry.IsValid(address, m_accessCode)) return true;
  }
  return false;
}

// Returns 0 for a request that may proceed. An empty line has nothing to protect, an allowed
// translation client needs no check value, and any other request must send the "lv" that matches
// its line and click. A missing "lv" is compared as 0.
int CLiteClientReplier::VerifyRequestParameters() {
  TVO_CRASH_GUARD(guard, L"LCR::VRP()");
  if (m_lineUtf8.empty()) return 0;
  if ((m_freeTextOption == kFreeTextTranslate || m_freeTextOption == kFreeTextURL) &&
      ValidateFreeTextTranslationAccess()) {
    return 0;
  }
  const int32_t given = m_query.GetParameter("lv", 0);
  if (given == LiteClientCheckValue(m_lineUtf8, m_click)) return 0;
  const char* address = m_requestContext != nullptr ? m_requestContext->GetClientAddress() : nullptr;
  return ReportLog(kValidationFailed, Wide(NString(address != nullptr ? address : "")).c_str(), L"");
}

// Tries the requested name, then the default. If neither is registered, the template stays null
// and the gap is logged, but the request goes on.
void CLiteClientReplier::FindTemplateObject() {
  m_template = nullptr;
  if (m_templates == nullptr) return;
  if (!m_templateId.empty()) m_template = m_templates->FindTemplateByName(m_templateId);
  if (m_template == nullptr) m_template = m_templates->FindTemplateByName(NString(kDefaultTemplate));
  if (m_template == nullptr) ReportLog(WebCodes::kNoTemplateFound, L"Inside");
}

// Builds the free-text XML from a result and a code without translating, then hands the result
// back so that callers can return it directly. It also serves the languages-only request, where 0
// means success.
int CLiteClientReplier::AbortFreeTextTranslation(int result, int uiCode) {
  ITextTranslationContext* context = m_textContext.Context();
  if (m_documentTranslation != nullptr && context != nullptr) {
    m_documentTranslation->CreateXMLForClient(kXMLTargetFreeText, result, uiCode, NString(), context, NString());
    m_freeTextXML = context->GetOutputXML();
  }
  return result;
}

int CLiteClientReplier::TranslateFreeText() {
  TVO_CRASH_GUARD(guard, L"LCR::TFT()");
  if (m_freeTextOption == kFreeTextDisabled) return 1;
  ITextTranslationContext* context = m_textContext.Context();
  if (m_documentTranslation == nullptr || context == nullptr) return ReportLog(DocTransCodes::kNotSupported);
  const int32_t source = m_query.GetParameter("sftt", 0);
  const int32_t target = m_query.GetParameter("tftt", 0);
  // Languages and text go into the context before any of the calls below, since they receive the
  // context and not the values.
  context->SetLanguages(source, target);
  context->SetInputText(m_line.c_str(), static_cast<int32_t>(m_line.size()), m_click);
  if (m_freeTextOption == kFreeTextLanguagesOnly) {
    // The corrected languages reach the client through the XML made from the same context on the
    // next line.
    m_documentTranslation->CorrectLanguagesIfNecessary(context);
    return AbortFreeTextTranslation(0, 0);
  }
  // Set only for an actual translation, so a languages-only request stays counted under the type
  // given in the constructor.
  m_requestType = kRequestExternalSentenceTranslation;
  // Equal languages are logged as an error and also reported to the client, and no translation is
  // started.
  if (source == target) return AbortFreeTextTranslation(ReportLog(WebCodes::kSameLanguages), 1);
  const int32_t result = m_freeTextOption == kFreeTextTranslate
                             ? m_documentTranslation->Translate(kXMLTargetFreeText, context, nullptr)
                             : m_documentTranslation->TranslateURL(context, m_requestContext, nullptr);
  m_freeTextXML = context->GetOutputXML();
  return result;
}

// Writes the header block from members that earlier steps filled, so it must run after
// CollectResults and TranslateFreeText. Texts are escaped on the way in; m_extraHeaders and
// m_freeTextXML go in as they are, because they already consist of elements.
void CLiteClientReplier::CreateReplyHeaders(WString& out) const {
  out += L"  <tvo:OnlineReplyHeaders>\n";
  WString iso = TargetLanguage::GetIsoName(m_uiLanguage);
  for (wchar_t& c : iso) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  out += L"    <tvo:UILanguage tvo:ISOCode=\"";
  AppendXML(out, iso);
  out += L"\" tvo:Name=\"";
  AppendXML(out, WString(TargetLanguage::GetName(m_uiLanguage)));
  out += L"\"/>\n    <tvo:BaseTemplatesURL>";
  // The prefix is configured and the application URL the host's own: both
  // escaped all the same, so that neither can open an element.
  if (m_server != nullptr) AppendXML(out, GetFullTemplatesURLPrefix(m_server->GetXSLTemplatesURLPrefix(), m_applicationURL));
  out += L"</tvo:BaseTemplatesURL>\n    <tvo:HostName>";
  AppendXML(out, Wide(m_serverName));
  out += L"</tvo:HostName>\n    <tvo:DisplayText>";
  AppendXML(out, m_displayText);
  out += L"</tvo:DisplayText>\n    <tvo:UserID>";
  AppendXML(out, m_userId);
  out += L"</tvo:UserID>\n    <tvo:Trigger>";
  AppendXML(out, m_trigger);
  out += L"</tvo:Trigger>\n    <tvo:FirstTargetLanguage>";
  // The element is written even with no target language, and is then empty.
  if (!m_targetLanguages.empty()) out += Wide(NString(std::to_string(m_targetLanguages.front())));
  out += L"</tvo:FirstTargetLanguage>\n";
  out += m_extraHeaders;
  if (!m_freeTextXML.empty()) out += Wide(m_freeTextXML);
  out += L"  </tvo:OnlineReplyHeaders>\n";
}

int CLiteClientReplier::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"LCR::PR()");
  const int verified = VerifyRequestParameters();
  // Done whatever the verification said, because a refused request is normally answered through
  // the template as well.
  FindTemplateObject();
  if (verified == 0) {
    FindGlossaries();
    TranslateFreeText();
  }
  WString results;
  // After a refusal the classes are empty, so this adds the no-results header and the display
  // text, and the client still gets a complete document. With the translate and URL options it
  // returns at once.
  CollectResults(results);
  // For a URL the output is the body itself: it is sent without the XML envelope or the template,
  // with headers derived from its content. If there is no output, nothing is sent.
  if (m_freeTextOption == kFreeTextURL) {
    if (!m_freeTextXML.empty()) {
      SendHeaderText(m_requestContext, HeaderForBody(m_freeTextXML));
      SendBodyBytes(m_requestContext, m_freeTextXML);
    }
    return 0;
  }
  WString document = L"<?xml version='1.0' encoding='UTF-8'?>\n<tvo:OnlineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>\n";
  // Must come after CollectResults, which sets the display text, although the headers stand before
  // the results in the document.
  CreateReplyHeaders(document);
  document += results;
  document += L"</tvo:OnlineReply>\n";
  TransformAndSend(document, m_template);
  return 0;
}
