/*
 * Answers a search-term request with one XML document, built in stages that leave their parts in
 * members. The constructor reads the parameters and settles the target language and the order of
 * classes; ProcessRequest then fills the groups, from listed URIs or from a lookup of the term,
 * and searches them group by group. The headers stand before the glossary blocks but report on the
 * lookups' outcome, so the blocks are built first in a separate string. Glossaries are opened
 * under read locks taken by FindGlossaries and CollectResults.
 */
#include "engine/server/web/subject_information.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/language_services.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/glossary/w2u/search_detacher.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/web/web_codes.h"

#include <algorithm>
#include <cwctype>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr int kWebInformationRequest = static_cast<int>(0x80B6009Bu);
// These codes share one int32_t with language indexes, which are 0 or more, so they have to stay
// negative and distinct. They appear in m_classificationOrder and as the class of a group.
constexpr int32_t kCodeLookupPages = -3;
constexpr int32_t kCodeFallbackGroup = -1;
constexpr int32_t kCodeAny = -2;

WString Wide(const NString& text) {
  return WideFromUtf8(std::string_view(text.data(), text.size()));
}

// The name is tried before the ISO name, so a text that is valid as both resolves by name. Empty
// or unknown text gives -1, which callers test with a sign check.
int32_t LanguageByNameOrIso(const WString& text) {
  if (text.empty()) return -1;
  int32_t index = TargetLanguage::GetIndexByName(text.c_str());
  if (!TargetLanguage::IsInRange(index)) index = TargetLanguage::GetIndexByIsoName(text.c_str());
  return TargetLanguage::IsInRange(index) ? index : -1;
}

WString UpperIso(int32_t language) {
  WString iso = TargetLanguage::GetIsoName(language);
  for (wchar_t& c : iso) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return iso;
}

// Negated so that an ascending sort puts the largest glossary first: 5000 terms give -5000, which
// sorts before the -200 of a glossary with 200. Counts above INT32_MAX are clamped before the
// cast, since they would not fit the signed type.
int32_t MinusTerms(const SCommonDictionaryAttributes& attributes) {
  return attributes.NumberOfTerms > static_cast<uint32_t>(INT32_MAX) ? -INT32_MAX
                                                                      : -static_cast<int32_t>(attributes.NumberOfTerms);
}

// One query component, every byte but the unreserved ones as %XX, so that
// a value cannot add a parameter or end the URL.
void AppendURLComponent(NString& out, const NString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Unsigned before the shift: where char is signed, a byte above 127 would otherwise give a
    // negative index into kHex. The UTF-8 bytes C3 A9 come out as %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

}  // namespace

// A prefix match that ignores letter case, so whatever follows the second exclamation mark does
// not matter. The two thesaurus URIs begin with "TVO!Site!" and do not match, so one named in the
// uris parameter is looked up like an ordinary glossary.
bool IsSpecialGlossaryURI(const TVO::BaseString<char>& uri) {
  // "TVO!Internal!", "TVO!FullText!", "TVO!Corrections!": the engine's own.
  static constexpr const char* kSpecial[] = {"TVO!Internal!", "TVO!FullText!", "TVO!Corrections!"};
  for (const char* prefix : kSpecial) {
    const size_t length = std::strlen(prefix);
    if (uri.size() >= length && my_strnicmp(uri.c_str(), prefix, length) == 0) return true;
  }
  return false;
}

void CSIGlossaryOrderVectors::AddGlossary(size_t group, int32_t glossaryClass,
                                          const SSubjectInformationGlossOrder& entry) {
  // Group numbers are positions in the classification order and can arrive in any sequence. Adding
  // to group 2 first creates groups 0 and 1 empty with class 0, and CollectResults passes over
  // them because they yield nothing.
  if (size() <= group) resize(group + 1);
  (*this)[group].SetClass(glossaryClass);
  (*this)[group].push_back(entry);
}

// Each field decides only when the ones before it are equal, which keeps this a strict ordering as
// std::stable_sort requires. An entry outside the content group loses to one inside it, however
// low its order value.
bool SSIPGlossOrderIndex::operator<(const SSIPGlossOrderIndex& other) const {
  if (inGroup != other.inGroup) return inGroup;
  if (level != other.level) return level < other.level;
  return order < other.order;
}

// The parameters are dereferenced without a test and must not be null. Without a server the three
// maps stay null, and the methods that use them check for that.
CSubjectInformationProcessor::CSubjectInformationProcessor(IBSTransContext* context, BContentServer* server,
                                                           IBRequestContext* requestContext,
                                                           const CWRParametersMap* parameters,
                                                           CLookupFilesReference* glossaries,
                                                           CGlossaryIndependentLookup* independentLookup,
                                                           const char* applicationURL, const char* serverName)
    : m_replier(requestContext, context, server != nullptr ? server->GetServingTimes() : nullptr), m_server(server),
      m_glossaries(glossaries), m_independentLookup(independentLookup), m_requestContext(requestContext),
      m_parameters(parameters), m_context(context) {
  if (m_server != nullptr) {
    m_templates = m_server->GetDisplayTemplatesMap();
    m_classifications = m_server->GetGlossaryClassificationsMap();
    m_betterNames = m_server->GetBetterDictionaryNamesMap();
  }
  m_applicationURL = Wide(NString(applicationURL != nullptr ? applicationURL : ""));
  m_serverName = serverName != nullptr ? serverName : "";
  m_parameters->GetParameter("term", m_term);
  NString term64;
  // A TERM64 value replaces the plain term only when decoding reports a positive result; otherwise
  // the value read from "term" stays.
  if (m_parameters->GetParameter("TERM64", term64) && !term64.empty()) {
    WString decoded;
    if (Base64Decode(term64.c_str(), decoded) > 0) m_term = decoded;
  }
  m_parameters->GetParameter("cid", m_callerId);
  m_parameters->GetParameter("cmid", m_campaignId);
  m_parameters->GetParameter("cg", m_contentGroup);
  m_parameters->GetParameter("eg", m_excludeGroup);
  m_parameters->GetParameter("alg", m_algorithm);
  const int32_t maximum = m_parameters->GetParameter("mr", 5);
  // Zero counts as the default of 5. The limit is unsigned, so -1 becomes 4294967295, which the
  // signed running count cannot reach.
  m_maxResults = maximum == 0 ? 5u : static_cast<uint32_t>(maximum);
  m_translationPage = m_callerId == "TRANSLATION_PAGE";
  m_lookupPages = m_algorithm == "lp";
  // Has to come last: it reads m_classifications and m_lookupPages, both set above.
  SetTargetLanguageByParameters();
}

// Builds the list of classes that ClassifyGlossaryResult walks from best to worst. For target
// language 3 it is 3, 0, -1, -2, with -3 in front when the algorithm is "lp". Without a known
// target language, or when the classifications don't use it, the list stays empty and m_classified
// stays false, which selects the simpler two-group split.
void CSubjectInformationProcessor::SetTargetLanguageByParameters() {
  WString given;
  if (m_parameters->GetParameter("tl", given)) m_targetLanguage = LanguageByNameOrIso(given);
  if (m_targetLanguage < 0) return;
  m_targetIso = UpperIso(m_targetLanguage);
  m_targetName = TargetLanguage::GetName(m_targetLanguage);
  m_classified = m_classifications != nullptr && m_classifications->IsLanguageUsed(m_targetLanguage);
  if (!m_classified) return;
  if (m_lookupPages) m_classificationOrder.push_back(kCodeLookupPages);
  m_classificationOrder.push_back(m_targetLanguage);
  // Language 0 is the second choice for the other languages; when it is the target itself it must
  // not be listed twice, or the positions of the later groups would shift.
  if (m_targetLanguage != 0) m_classificationOrder.push_back(0);
  m_classificationOrder.push_back(kCodeFallbackGroup);
  // Matches every glossary, so it has to be the last entry: anything after it could not be
  // reached.
  m_classificationOrder.push_back(kCodeAny);
}

// Tries the template named by "tid", then the one for the caller, such as
// "Template_TRANSLATION_PAGE", then "page". An unknown "tid" is logged but does not end the
// search. Null is a valid outcome: the replier then sends the document untransformed.
IBCommonXSL* CSubjectInformationProcessor::FindTemplateObject() const {
  if (m_templates == nullptr) {
    ReportLog(WebCodes::kNoTemplatesDefined);
    return nullptr;
  }
  NString name;
  if (m_parameters->GetParameter("tid", name)) {
    if (IBCommonXSL* found = m_templates->FindTemplateByName(name)) return found;
    ReportLog(WebCodes::kNoTemplateFound, Wide(name).c_str());
  }
  if (IBCommonXSL* found = m_templates->FindTemplateByName(NString("Template_") + m_callerId)) return found;
  if (IBCommonXSL* found = m_templates->FindTemplateByName(NString("page"))) return found;
  ReportLog(WebCodes::kNoTemplateFound, L"page");
  return nullptr;
}

// Puts the whole list into group 0, in request order, so there is no better or worse group to
// choose from. Empty items are skipped without using up a number: "a,,b" gives a order 0 and b
// order 1. Blanks around a URI are kept as part of it. Only the URI is filled in; the other
// attributes come from the glossary once it is opened.
void CSubjectInformationProcessor::SetGlossaries(const NString& uris) {
  int32_t position = 0;
  size_t start = 0;
  while (start <= uris.size()) {
    size_t end = uris.find(',', start);
    if (end == NString::npos) end = uris.size();
    if (end > start) {
      SSubjectInformationGlossOrder entry;
      entry.attributes.GlossaryURI = NString(uris.data() + start, end - start);
      entry.order = position++;
      m_groups.AddGlossary(0, kCodeAny, entry);
    }
    start = end + 1;
  }
}

// Asks the independent lookup which glossaries hold the term and sorts them into groups. A missing
// lookup, missing glossaries or an empty term gives 1 with no groups, and a failed lookup passes
// its negative code on.
int CSubjectInformationProcessor::FindGlossaries() {
  TVO_CRASH_GUARD(guard, L"SIP::FG()");
  if (m_independentLookup == nullptr || m_glossaries == nullptr || m_term.empty()) return 1;
  ++m_lookupsMade;
  CDictionariesAndLengthsVector found;
  int start = -1, end = -1;
  const int result = m_independentLookup->FindGlossaries(m_context, m_term, 0, true, found, start, end);
  if (result < 0) return result;
  ++m_lookupsFound;
  // Needed before the thesauri are opened: ExtractThesaurus takes no lock of its own and relies on
  // this one.
  CFilesReferenceProtector lock(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);
  // Erasing the thesauri from the found list keeps them from being classified below and showing up
  // as glossary blocks; their content goes to the headers instead.
  if (found.FindAndEraseByURI(kRelatedTermsURI)) ExtractThesaurus(kRelatedTermsURI, false);
  if (found.FindAndEraseByURI(kSynonymsURI)) ExtractThesaurus(kSynonymsURI, true);
  for (const SDictionaryAndTextLength& entry : found) {
    if (!m_excludeGroup.empty() && m_classifications != nullptr) {
      const SGlossaryClassification* record = m_classifications->GetGlossaryClassification(entry.attributes.GlossaryURI);
      // Dropped before classification, so the languages of an excluded glossary are not offered in
      // the headers either. A glossary without a classification record cannot be excluded this
      // way.
      if (record != nullptr && record->groups.count(m_excludeGroup) != 0) continue;
    }
    ClassifyGlossaryResult(entry.attributes);
  }
  return 0;
}

void CSubjectInformationProcessor::ClassifyGlossaryResult(const SCommonDictionaryAttributes& attributes) {
  SSubjectInformationGlossOrder entry;
  entry.attributes = attributes;
  // Without usable classifications the glossary's own target language decides: group 0 for the
  // wanted language, group 1 for the rest, larger glossaries first in both.
  if (!m_classified) {
    m_targetLanguages.insert(attributes.TargetLanguageIndex);
    entry.order = MinusTerms(attributes);
    if (attributes.TargetLanguageIndex == m_targetLanguage) {
      m_groups.AddGlossary(0, m_targetLanguage, entry);
    } else {
      m_groups.AddGlossary(1, kCodeAny, entry);
    }
    return;
  }
  const SGlossaryClassification* record =
      m_classifications->GetGlossaryClassification(attributes.GlossaryURI);
  if (record != nullptr) {
    // Collects every language the glossary is classified for, not just the one that will place it,
    // because the headers list them as alternatives. Negative keys are not languages and are left
    // out.
    for (const auto& [language, level] : record->languages) {
      if (language >= 0) m_targetLanguages.insert(language);
    }
  }
  // The first class that applies wins and its position becomes the group number, so a glossary
  // lands in one group only. With the order 3, 0, -1, -2, a glossary classified for language 0 but
  // not for 3 goes to group 1. The level stored for that class becomes the order value; the
  // catch-all class has no level and uses the term count.
  for (size_t position = 0; position < m_classificationOrder.size(); ++position) {
    const int32_t code = m_classificationOrder[position];
    bool applies = false;
    if (code == kCodeAny) {
      applies = true;
      entry.order = MinusTerms(attributes);
    } else if (record != nullptr && code == kCodeLookupPages) {
      const auto level = record->groups.find(m_contentGroup);
      applies = !m_contentGroup.empty() && level != record->groups.end();
      if (applies) entry.order = level->second;
    } else if (record != nullptr) {
      // A language index, or -1 for the group "QU" kept under that key.
      const auto level = record->languages.find(code);
      applies = level != record->languages.end();
      if (applies) entry.order = level->second;
    }
    if (applies) {
      m_groups.AddGlossary(position, code, entry);
      return;
    }
  }
}

// With a content group given, members of it come first by level and the rest follow by order
// value. Levels 2 and 1 in the group and an outsider with order -9000 sort as level 1, level 2,
// outsider. Without one, the order value alone decides.
void CSubjectInformationProcessor::SortGroup(CSIGlossariesOrderVector& group) const {
  auto key = [this](const SSubjectInformationGlossOrder& entry) {
    SSIPGlossOrderIndex index;
    index.order = entry.order;
    if (!m_contentGroup.empty() && m_classifications != nullptr) {
      if (const SGlossaryClassification* record = m_classifications->GetGlossaryClassification(entry.attributes.GlossaryURI)) {
        const auto level = record->groups.find(m_contentGroup);
        if (level != record->groups.end()) {
          index.inGroup = true;
          index.level = level->second;
        }
      }
    }
    return index;
  };
  // Stable: equal keys keep the order found, the same reply every time.
  std::stable_sort(group.begin(), group.end(),
                   [&key](const SSubjectInformationGlossOrder& a, const SSubjectInformationGlossOrder& b) {
                     return key(a) < key(b);
                   });
}

int32_t CSubjectInformationProcessor::LookupGlossariesVector(const CSIGlossariesOrderVector& group, WString& blocks,
                                                             int32_t& foundSoFar) {
  const uint32_t limit = m_callerId == "CD475" ? 2u : m_maxResults;
  int32_t added = 0;
  for (const SSubjectInformationGlossOrder& entry : group) {
    // The count runs on across groups, so the limit holds for the whole reply and not for each
    // group. Glossaries that fail to open or have no result do not use it up.
    if (static_cast<uint32_t>(foundSoFar) >= limit) break;
    if (IsSpecialGlossaryURI(entry.attributes.GlossaryURI)) continue;
    CGlossarySearch search;
    // Declared after the search, so it is destroyed first, while the search still exists.
    CSearchDetacher detacher(search);
    if (m_glossaries->InitGlossaryLookup(search, entry.attributes.GlossaryURI, m_context) < 0) continue;
    ++m_lookupsMade;
    BXMLResult result(m_context, kResultBareTerms);
    if (search.GetTranslations(m_term, 0, true, false, result, nullptr) < 0 || result.IsEmpty()) continue;
    result.SortResults();
    // Taken from the opened glossary rather than from the entry, because entries made from the
    // uris parameter carry nothing but the URI.
    SCommonDictionaryAttributes attributes = search;
    WString better;
    if (m_translationPage && m_betterNames != nullptr &&
        m_betterNames->GetBetterDictionaryName(attributes.GlossaryURI, better)) {
      attributes.Title = NString(Utf8FromWide(std::wstring_view(better.data(), better.size())));
    }
    m_replier.AddGlossaryXMLResult(blocks, attributes, result);
    ++m_lookupsFound;
    ++foundSoFar;
    ++added;
  }
  return added;
}

// Looks the term up in one thesaurus and stores the resulting XML for the headers. If it cannot be
// opened or has no result, the string stays empty and the headers simply lack that part. The
// caller must hold the read lock.
void CSubjectInformationProcessor::ExtractThesaurus(const char* uri, bool synonyms) {
  CGlossarySearch search;
  CSearchDetacher detacher(search);
  if (m_glossaries->InitGlossaryLookup(search, NString(uri), m_context) < 0) return;
  ++m_lookupsMade;
  BXMLResult result(m_context, kResultBareTerms);
  if (search.GetTranslations(m_term, 0, true, false, result, nullptr) < 0 || result.IsEmpty()) return;
  ++m_lookupsFound;
  if (synonyms) {
    result.GetSynonymsXML(m_synonymsXML);
  } else {
    result.GetRelatedTermsXML(m_relatedTermsXML);
  }
}

int CSubjectInformationProcessor::CollectResults(WString& blocks) {
  TVO_CRASH_GUARD(guard, L"SIP::CR()");
  if (m_glossaries == nullptr) return 1;
  CFilesReferenceProtector lock(*m_glossaries, m_context, CFilesReferenceProtector::kRead);
  if (!lock.IsLocked()) return ReportLog(kContentDirectoryLockFailed);
  int32_t found = 0;
  int32_t foundGroup = -1;
  int32_t foundClass = 0;
  // Groups run from best to worst class. Normally the first one with a result ends the loop, so
  // worse classes never mix into the reply; with the algorithm "lp" the later groups go on filling
  // it up to the limit.
  for (size_t index = 0; index < m_groups.size() && static_cast<uint32_t>(found) < m_maxResults; ++index) {
    SortGroup(m_groups[index]);
    if (LookupGlossariesVector(m_groups[index], blocks, found) > 0 && foundGroup < 0) {
      foundGroup = static_cast<int32_t>(index);
      foundClass = m_groups[index].GetClass();
      if (!m_lookupPages) break;
    }
  }
  // Nothing found: a term of two or more words is split so that each word can be offered as a
  // search of its own. "heart attack" gives two AlternativeTerm elements, while a single word
  // gives an empty NoResults element.
  if (found == 0) {
    std::vector<WString> words;
    WString word;
    for (const wchar_t c : m_term) {
      if (GlossaryLanguageServices::CDefaultLexicalParser::IsWordSeperator(c)) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) words.push_back(word);
    if (words.size() < 2) {
      m_noResultsXML = L"  <tvo:NoResults/>\n";
    } else {
      m_noResultsXML = L"  <tvo:NoResults>\n";
      for (const WString& each : words) {
        m_noResultsXML += L"    <tvo:AlternativeTerm>";
        AppendXML(m_noResultsXML, each);
        m_noResultsXML += L"</tvo:AlternativeTerm>";
      }
      m_noResultsXML += L"  </tvo:NoResults>\n";
    }
  } else if (foundGroup > 0 && (m_targetLanguage != 0 || foundClass != kCodeFallbackGroup) && !m_targetIso.empty() &&
             !m_lookupPages) {
    m_noResultsXML = L"  <tvo:NoResults tvo:Category='";
    AppendXML(m_noResultsXML, m_targetName);
    m_noResultsXML += L"' tvo:TermText='";
    AppendXML(m_noResultsXML, m_term);
    m_noResultsXML += L"'/>\n";
  }
  return 0;
}

void CSubjectInformationProcessor::AddTargetLanguagesXML() {
  m_targetLanguagesXML = L"    <tvo:TargetLanguages>\n";
  if (!m_targetIso.empty()) {
    m_targetLanguagesXML += L"      <tvo:CurrentLanguage tvo:ISOCode=\"";
    AppendXML(m_targetLanguagesXML, m_targetIso);
    m_targetLanguagesXML += L"\" tvo:Name=\"";
    AppendXML(m_targetLanguagesXML, m_targetName);
    m_targetLanguagesXML += L"\"/>\n";
  }
  // The set gives each language once, in index order. The current one is skipped because it has
  // its own element above. With an explicit list of URIs the set is empty, since only
  // ClassifyGlossaryResult fills it.
  for (const int32_t language : m_targetLanguages) {
    if (language == m_targetLanguage) continue;
    const WString name = TargetLanguage::GetName(language);
    if (name.empty()) continue;
    m_targetLanguagesXML += L"      <tvo:Language>";
    AppendXML(m_targetLanguagesXML, name);
    m_targetLanguagesXML += L"</tvo:Language>\n";
  }
  m_targetLanguagesXML += L"    </tvo:TargetLanguages>\n";
}

// The term, both language choices and the glossary list are left out, whatever the letter case of
// their names. A single kept parameter cid with the value "a b" gives the application URL followed
// by "?cid=a%20b".
CSubjectInformationProcessor::NString CSubjectInformationProcessor::CreateBaseSelfReferenceURL() const {
  NString url(Utf8FromWide(std::wstring_view(m_applicationURL.data(), m_applicationURL.size())));
  url += '?';
  for (const auto& [name, value] : *m_parameters) {
    if (my_stricmp(name.c_str(), "term") == 0 || my_stricmp(name.c_str(), "tl") == 0 ||
        my_stricmp(name.c_str(), "uil") == 0 || my_stricmp(name.c_str(), "uris") == 0) {
      continue;
    }
    AppendURLComponent(url, name);
    url += '=';
    AppendURLComponent(url, value);
    url += '&';
  }
  // Removes the last "&", or the "?" when no parameter was kept.
  url.pop_back();
  return url;
}

// Must run after CollectResults and AddTargetLanguagesXML, whose strings it copies in. An absent
// or unknown "uil" falls back to language 0.
void CSubjectInformationProcessor::CreateReplyHeaders(WString& out) const {
  WString uil;
  int32_t ui = 0;
  if (m_parameters->GetParameter("uil", uil)) {
    const int32_t language = LanguageByNameOrIso(uil);
    if (language >= 0) ui = language;
  }
  out += L"  <tvo:OnlineReplyHeaders>\n    <tvo:UILanguage tvo:ISOCode=\"";
  AppendXML(out, UpperIso(ui));
  out += L"\"";
  const WString uiName = TargetLanguage::GetName(ui);
  if (!uiName.empty()) {
    out += L" tvo:Name=\"";
    AppendXML(out, uiName);
    out += L"\"";
  }
  out += L"/>\n    <tvo:CallerId>";
  AppendXML(out, Wide(m_callerId));
  out += L"</tvo:CallerId>\n<tvo:CampaignId>";
  AppendXML(out, Wide(m_campaignId));
  out += L"</tvo:CampaignId>\n    <tvo:BaseTemplatesURL>";
  if (m_server != nullptr) AppendXML(out, GetFullTemplatesURLPrefix(m_server->GetXSLTemplatesURLPrefix(), m_applicationURL));
  out += L"</tvo:BaseTemplatesURL>\n    <tvo:HostName>";
  AppendXML(out, Wide(m_serverName));
  out += L"</tvo:HostName>\n    <tvo:CgiUrl>";
  AppendXML(out, Wide(CreateBaseSelfReferenceURL()));
  out += L"</tvo:CgiUrl>\n";
  // These strings are already markup with their texts escaped where needed, so they are appended
  // as they are; AppendXML would turn their tags into text.
  out += m_targetLanguagesXML;
  out += m_relatedTermsXML;
  out += m_synonymsXML;
  WString value;
  if (m_parameters->GetParameter("defurl", value)) {
    out += L"    <tvo:DefinitionURL>";
    AppendXML(out, value);
    out += L"</tvo:DefinitionURL>\n";
  }
  value.clear();
  if (m_parameters->GetParameter("gpurl", value)) {
    out += L"    <tvo:GlossaryPageURL>";
    AppendXML(out, value);
    out += L"</tvo:GlossaryPageURL>\n";
  }
  out += L"    <tvo:SearchTerm>";
  AppendXML(out, m_term);
  out += L"</tvo:SearchTerm>\n";
  out += m_noResultsXML;
  out += L"  </tvo:OnlineReplyHeaders>\n";
}

int CSubjectInformationProcessor::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"SIP::PR()");
  const WString caller = Wide(m_callerId + "--" + m_campaignId);
  ReportLog(kWebInformationRequest, m_term.c_str(), caller.c_str());
  IBCommonXSL* xsl = FindTemplateObject();
  NString uris;
  if (m_parameters->GetParameter("uris", uris) && !uris.empty()) {
    SetGlossaries(uris);
  } else {
    // The results of this call and of CollectResults are not checked: after a failure the groups
    // or blocks stay empty and a reply with headers is still sent.
    FindGlossaries();
  }
  WString blocks;
  CollectResults(blocks);
  AddTargetLanguagesXML();
  WString document = L"<?xml version='1.0' encoding='UTF-8'?>\n<tvo:OnlineReply xmlns:tvo='urn:schemas-talvero-com:tvo'>\n";
  CreateReplyHeaders(document);
  document += blocks;
  document += L"</tvo:OnlineReply>\n";
  m_replier.TransformAndSend(document, xsl);
  return 0;
}
