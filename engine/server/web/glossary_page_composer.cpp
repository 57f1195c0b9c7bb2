/*
 * Answers a glossary page request by building a page of terms, wrapping it in a reply document and
 * sending that document. The constructor copies the request's parameters into members, apart from
 * the template name, which is read when the template is looked up. ProcessRequest then takes one
 * of two paths: a non-empty list of glossaries is merged by GetWordsPage, otherwise the single
 * glossary in m_uri is searched. Both paths fill the same page object, whose XML is sent through a
 * display template when one works and as it stands otherwise. Whichever method meets a failure
 * sends the empty reply itself, so its caller only passes the code on.
 */
#include "engine/server/web/glossary_page_composer.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/template_transform_replier.h"
#include "engine/server/web/web_codes.h"

#include <algorithm>
#include <iterator>
#include <vector>

CGlossaryPageComposer::CGlossaryPageComposer(IBSTransContext* context, BContentServer* server,
                                             IBRequestContext* requestContext, const CWRParametersMap* parameters,
                                             CLookupFilesReference* glossaries, const char* applicationURL,
                                             const char* serverName)
    : m_context(context), m_server(server), m_requestContext(requestContext), m_parameters(parameters),
      m_glossaries(glossaries), m_applicationURL(WideFromUtf8(applicationURL != nullptr ? applicationURL : "")),
      m_serverName(serverName != nullptr ? serverName : "") {
  // Reads through m_parameters without a test, so the parameters must not be null, while a null
  // server just leaves both maps null.
  InitializeMembers();
  if (m_server != nullptr) {
    m_templates = m_server->GetDisplayTemplatesMap();
    m_classifications = m_server->GetGlossaryClassificationsMap();
  }
}

void CGlossaryPageComposer::InitializeMembers() {
  m_parameters->GetParameter("defurl", m_definitionURL);
  m_parameters->GetParameter("gpurl", m_glossaryPageURL);
  m_parameters->GetParameter("cinitial", m_initial);
  m_page = m_parameters->GetParameter("cpage", 0);
  m_pageSize = m_parameters->GetParameter("pagesize", 100);
  m_glossaryID = m_parameters->GetParameter("id", 0);
  m_parameters->GetParameter("uri", m_uri);
  // A bare identifier names one of the maker's glossaries.
  if (!m_uri.empty() && m_uri.find('!') == NString::npos) m_uri.insert(0, "!!");
  // Unlike the single identifier above, the entries of this list get no "!!" prefix and are looked
  // up exactly as given.
  m_parameters->GetParameter("uris", m_uris);
  NString autoText;
  // Only the exact text "1" switches this on; a missing parameter or a text such as "true" leaves
  // it off.
  m_autoComplete = m_parameters->GetParameter("auto", autoText) && autoText == "1";
}

void CGlossaryPageComposer::WriteEmptyReply() const {
  SendHeaderText(m_requestContext, s_szHttpHtmlHeader);
  // The array's size includes the closing null character, so 11 of its 12 bytes are sent.
  m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(szDummyHtmlReply),
                              static_cast<int>(sizeof szDummyHtmlReply - 1));
}

// Appends to out without clearing it. The URLs are escaped here, but pageXML goes in unchanged and
// must already be well-formed markup.
void CGlossaryPageComposer::GetXML(const WString& pageXML, WString& out) const {
  const WString prefix = m_server != nullptr
                             ? GetFullTemplatesURLPrefix(m_server->GetXSLTemplatesURLPrefix(), m_applicationURL)
                             : WString();
  out += L"<?xml version='1.0' encoding='UTF-8'?>\n";
  out += L"<tvo:GlossaryPageReply xmlns:tvo='urn:schemas-talvero-com:tvo'>\n";
  out += L"    <tvo:BaseTemplatesURL>";
  AppendXML(out, prefix);
  out += L"</tvo:BaseTemplatesURL>\n    <tvo:GlossaryPageURL>";
  AppendXML(out, m_glossaryPageURL);
  out += L"</tvo:GlossaryPageURL>\n    <tvo:DefinitionURL>";
  AppendXML(out, m_definitionURL);
  out += L"</tvo:DefinitionURL>\n";
  out += pageXML;
  out += L"</tvo:GlossaryPageReply>\n";
}

// Looks up the glossaries one after another, collects their terms and letters, then cuts the
// requested page from the merged list. A nonzero return means that the empty reply has already
// been sent.
int CGlossaryPageComposer::GetWordsPage(CGlossaryPageXML& page) {
  TVO_CRASH_GUARD(guard, L"GPC::GWP()");
  WString letters;
  std::vector<WString> terms;
  int result = 0;
  size_t start = 0;
  // For "a,b" start goes 0, 2, 4 and the loop ends after two entries. A trailing comma gives one
  // more pass with an empty entry, which is skipped.
  while (result >= 0 && start <= m_uris.size()) {
    size_t end = m_uris.find(',', start);
    if (end == NString::npos) end = m_uris.size();
    const NString uri = m_uris.substr(start, end - start);
    start = end + 1;
    if (uri.empty()) continue;
    CGlossarySearch search;
    result = m_glossaries != nullptr ? m_glossaries->InitGlossaryLookup(search, uri, m_context)
                                     : WebCodes::kInvalidClientRequest;
    if (result != 0) break;
    std::vector<WString> words;
    WString own;
    result = search.GetWordsPage(m_initial, words, own);
    if (result < 0) break;
    // A positive result is a success here, but the test after the loop takes any nonzero value as
    // a failure, so it is cleared.
    result = 0;
    // Without a requested initial, the first glossary that reports letters settles it, and the
    // later ones are asked for that same letter.
    if (m_initial.empty() && !own.empty()) m_initial.assign(1, own[0]);
    letters += own;
    if (terms.empty()) {
      terms = std::move(words);
    } else {
      terms.insert(terms.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    }
  }
  // One failing glossary discards the terms already gathered from the others.
  if (result != 0) {
    WriteEmptyReply();
    return result;
  }
  // Sorting comes first because unique drops only neighbouring duplicates: "CABCA" becomes
  // "AABCC", then "ABC".
  std::sort(letters.begin(), letters.end());
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  CGlossaryPageXML::RearrangeInitialLetters(letters);
  // A term that several glossaries hold is listed once.
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  // Page numbers below 1 count as 1; a page size of 0 or less holds no term.
  const int64_t pageNumber = m_page < 1 ? 1 : m_page;
  page.SetInitialLetters(letters);
  const wchar_t letter = m_initial.empty() ? L'A' : m_initial[0];
  // Returning here also keeps a size of 0 out of the division below.
  if (m_pageSize <= 0) {
    page.SetPageSize(0);
    page.SetPageLocation(letter, static_cast<uint32_t>(pageNumber), 0);
    return 0;
  }
  const auto size = static_cast<uint64_t>(m_pageSize);
  page.SetPageSize(static_cast<uint32_t>(size));
  // Rounds up: 250 terms at 100 a page give 349 / 100 = 3 pages, and no terms give 0.
  const uint64_t pages = (terms.size() + size - 1) / size;
  page.SetPageLocation(letter, static_cast<uint32_t>(pageNumber), static_cast<uint32_t>(pages));
  // Page 3 at 100 a page starts at index 200. In 64 bits the product of two 32-bit values cannot
  // overflow, and a page past the end simply adds no terms.
  const uint64_t first = static_cast<uint64_t>(pageNumber - 1) * size;
  for (uint64_t at = first; at < terms.size() && at < first + size; ++at) page.AddTerm(terms[at]);
  return 0;
}

IBCommonXSL* CGlossaryPageComposer::FindTemplateObject() const {
  if (m_templates == nullptr || m_templates->size() == 0) {
    ReportLog(WebCodes::kNoTemplatesDefined);
    return nullptr;
  }
  NString name;
  if (m_parameters->GetParameter("tid", name)) {
    if (IBCommonXSL* found = m_templates->FindTemplateByName(name)) return found;
    // An unknown name is only logged; the search goes on to the default template.
    ReportLog(WebCodes::kNoTemplateFound, WideFromUtf8(name).c_str());
  }
  if (IBCommonXSL* found = m_templates->FindTemplateByName("glosspage")) return found;
  ReportLog(WebCodes::kNoTemplateFound, L"glosspage");
  return nullptr;
}

int CGlossaryPageComposer::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"GPC::PR()");
  ReportLog(WebCodes::kGlossaryPageRequest, WideFromUtf8(m_uri).c_str(),
            m_initial.empty() ? 0 : static_cast<int>(m_initial[0]), m_page);
  if (m_uri.empty() && m_uris.empty()) {
    WriteEmptyReply();
    return ReportLog(WebCodes::kInvalidClientRequest);
  }
  CGlossaryPageXML page;
  if (m_uris.empty()) {
    CGlossarySearch search;
    const int attached = m_glossaries != nullptr ? m_glossaries->InitGlossaryLookup(search, m_uri, m_context)
                                                 : WebCodes::kInvalidClientRequest;
    if (attached != 0) {
      WriteEmptyReply();
      return attached;
    }
    page.SetGlossaryID(static_cast<uint32_t>(m_glossaryID));
    page.SetGlossaryClassificationsMap(m_classifications);
    // Both values are clamped before the cast, since -1 would turn into 4294967295.
    const uint32_t pageNumber = m_page < 1 ? 1 : static_cast<uint32_t>(m_page);
    const uint32_t pageSize = m_pageSize < 0 ? 0 : static_cast<uint32_t>(m_pageSize);
    search.GetWordsPage(m_initial, pageNumber, pageSize, page, m_autoComplete);
  } else {
    const int built = GetWordsPage(page);
    // The empty reply has gone out by now, so sending anything more would answer the request
    // twice.
    if (built != 0) return built;
  }
  WString pageXML;
  page.GetXML(m_context, pageXML);
  WString document;
  GetXML(pageXML, document);
  IBCommonXSL* xsl = FindTemplateObject();
  const NString raw(Utf8FromWide(std::wstring_view(document.data(), document.size())));
  NString transformed;
  // A missing template or a failed transformation falls back to the raw XML, so the client still
  // gets the page.
  const bool useTransformed = xsl != nullptr && TransformWithTemplate(xsl, raw, nullptr, transformed);
  const NString& body = useTransformed ? transformed : raw;
  // The header is derived from the body actually chosen, because raw XML and transformed output
  // can need different ones.
  SendHeaderText(m_requestContext, HeaderForBody(body));
  SendBodyBytes(m_requestContext, body);
  return 0;
}
