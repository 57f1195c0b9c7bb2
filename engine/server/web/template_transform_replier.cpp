/*
 * Turns a finished wide-character reply document into the bytes sent to the client, and builds the
 * glossary blocks that go into such a document. TransformAndSend converts to UTF-8, runs the
 * template if there is one and picks the header from the body that results. The blocks are
 * appended to a string the caller owns, so they must be complete before the document is sent.
 */
#include "engine/server/web/template_transform_replier.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/timers.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_context.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/core/request_context.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/web_codes.h"

#include <cstring>

const char* HeaderForBody(const TVO::BaseString<char>& body) {
  // The match is exact and starts at the first byte, so a leading blank or byte order mark makes
  // the body count as HTML.
  return body.size() >= 6 && body.compare(0, 5, "<?xml") == 0 ? s_szHttpXMLHeader : s_szHttpHtmlHeader;
}

bool TransformWithTemplate(IBCommonXSL* xsl, const TVO::BaseString<char>& document, CServingTimes* times,
                           TVO::BaseString<char>& output) {
  output.clear();
  CPreciseTimer timer;
  timer.StartTimer();
  const bool transformed = xsl->Transform(document, output);
  timer.StopTimer();
  if (times != nullptr) {
    // Added up in 64 bits and clamped, because the statistics take a signed 32-bit count. Failed
    // transforms are recorded too.
    const uint64_t bytes = static_cast<uint64_t>(document.size()) + output.size();
    times->RecordStreamTime(IServingTimes::kStreamXslTransform,
                            static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes), timer.GetTime());
  }
  if (!transformed || output.empty()) {
    ReportLog(WebCodes::kTransformFailure);
    // Drops whatever a failed transform wrote, so the caller never sees partial output.
    output.clear();
    return false;
  }
  return true;
}

void CTemplateTransformReplier::TransformAndSend(const WString& xml, IBCommonXSL* xsl) const {
  const TVO::BaseString<char> document(Utf8FromWide(std::wstring_view(xml.data(), xml.size())));
  TVO::BaseString<char> output;
  // Stays null until a failed transform forces plain text; otherwise the body that is finally
  // chosen decides.
  const char* header = nullptr;
  const TVO::BaseString<char>* body = &document;
  if (xsl != nullptr) {
    if (TransformWithTemplate(xsl, document, m_times, output)) {
      body = &output;
    } else {
      header = s_szPlainHeader;
    }
  }
  if (header == nullptr) header = HeaderForBody(*body);
  SendHeaderText(m_requestContext, header);
  SendBodyBytes(m_requestContext, *body);
}

void CTemplateTransformReplier::AddGlossaryXMLResult(WString& out, const SCommonDictionaryAttributes& attributes,
                                                     const BXMLResult& result) const {
  const WString uri = WideFromUtf8(attributes.GlossaryURI);
  // The URI is an attribute value in single quotes: escaped like the other
  // texts, which leaves an ordinary URI as it is.
  out += L"  <tvo:Glossary tvo:URI='";
  AppendXML(out, uri);
  out += L"' tvo:id='";
  out += WideFromBytes(std::to_string(GetDBIDByFilePath(attributes.FilePath)));
  out += L"'>\n  <tvo:GlossaryHeaders>\n    <tvo:Title>";
  AppendXML(out, WideFromUtf8(attributes.Title));
  out += L"</tvo:Title>\n    <tvo:Icon>";
  // Without a context, or when no file name can be made, the Icon element stays empty but is still
  // written.
  if (m_context != nullptr) {
    WString unique;
    WString target;
    WString link;
    if (m_context->CreateUniqueFileName(WString(), WString(), attributes.GlossaryURI,
                                        IBSInternalFileCallback::kExtractedPropertyFile, 11, unique, target, link)) {
      AppendXML(out, link);
    }
  }
  out += L"</tvo:Icon>\n    <tvo:Copyright>";
  AppendXML(out, WideFromUtf8(attributes.CopyrightMessage));
  out += L"</tvo:Copyright>\n  </tvo:GlossaryHeaders>\n";
  result.GetXML(out);
  out += L"  </tvo:Glossary>\n";
}

// For "C:\data\dict1A.dat" the digits 1A give 1 * 16 + 10 = 26. A path without a separator gives
// 0.
int32_t CTemplateTransformReplier::GetDBIDByFilePath(const WString& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == WString::npos) return 0;
  // The name must be at least five characters and begin with "dict".
  if (path.size() - separator < 6 || path.compare(separator + 1, 4, L"dict") != 0) return 0;
  const size_t start = separator + 5;
  size_t end = start;
  uint32_t value = 0;
  // wcschr also finds the terminating zero of the digit string, so a zero character in the path
  // needs its own test. Lower-case letters are not digits here and end the number.
  while (end < path.size() && std::wcschr(L"0123456789ABCDEF", path[end]) != nullptr && path[end] != L'\0') {
    const wchar_t c = path[end];
    value = value * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : c - L'A' + 10);
    ++end;
  }
  // At least one digit is required, and some character must follow the digits: a name ending right
  // after them, such as "dict1A", gives 0.
  if (end == start || end == path.size()) return 0;
  return static_cast<int32_t>(value);
}
