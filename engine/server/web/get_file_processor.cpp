/*
 * Answers a request for a file stored in a glossary, and reports an installation to a page while
 * it runs. The file is extracted to memory in full before the first header byte goes out, so a
 * missing parameter, glossary or file still ends in a plain result code. The installation half
 * needs its total set before progress arrives, and turns a failed send into the abort code.
 */
#include "engine/server/web/get_file_processor.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/web_codes.h"


namespace GetFileDetail {

constexpr size_t kLongestExtension = 32;
constexpr char kOctetStream[] = "application/octet-stream";

// Bytes above 127 fail the test too, so an extension with accented letters is refused, as are
// blanks, semicolons and line breaks. An empty extension passes: ".tar.gz" is accepted, ".a b" is
// not.
bool IsHeaderSafeExtension(const TVO::BaseString<char>& extension) {
  if (extension.size() > kLongestExtension) return false;
  for (const char c : extension) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '.' && c != '+' && c != '-') return false;
  }
  return true;
}

// HTML text of the progress page; the page is ours, the texts the
// glossary's.
std::string PageText(const std::string& text) {
  TVO::BaseString<char> out;
  AppendXML(out, TVO::BaseString<char>(text));
  return out;
}

}  // namespace GetFileDetail

TVO::BaseString<char> CGetFileProcessor::GetContentType(const TVO::BaseString<char>& extension) const {
  // Checked before the MIME lookup, so a refused extension gets the generic type even if the map
  // has an entry for it.
  if (!GetFileDetail::IsHeaderSafeExtension(extension)) return GetFileDetail::kOctetStream;
  const CMimeTypesMap* types = m_server != nullptr ? m_server->GetMimeTypesMap() : nullptr;
  TVO::BaseString<char> type;
  if (types != nullptr && types->GetType(WideFromUtf8(extension), type)) return type;
  // Without a mapped type, ".ico" becomes "application/ico".
  type = "application/";
  // An empty extension has no first character to skip, so the type then stays "application/".
  if (!extension.empty()) type.append(extension, 1, TVO::BaseString<char>::npos);
  return type;
}

int CGetFileProcessor::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"GFP::PR()");
  TVO::BaseString<char> uri;
  TVO::BaseString<char> typeText;
  TVO::BaseString<char> indexText;
  // The texts of type and index only prove that the parameters are present; their numbers are read
  // again below, with 0 as the default.
  if (!m_parameters->GetParameter("uri", uri) || !m_parameters->GetParameter("type", typeText) ||
      !m_parameters->GetParameter("index", indexText)) {
    return ReportLog(WebCodes::kInvalidClientRequest);
  }
  const int type = m_parameters->GetParameter("type", 0);
  const int index = m_parameters->GetParameter("index", 0);
  ReportLog(WebCodes::kInternalFileRequest, WideFromUtf8(uri).c_str(), type, index);
  if (m_glossaries == nullptr) return ReportLog(WebCodes::kInvalidClientRequest);
  CGlossarySearch search;
  // A code other than 0, positive or negative, ends the request here and goes to the caller
  // unchanged.
  const int attached = m_glossaries->InitGlossaryLookup(search, uri, m_context);
  if (attached != 0) return attached;
  CBufferPointer file;
  TVO::BaseString<char> extension;
  if (!search.ExtractFileToBuffer(static_cast<IBSInternalFileCallback::ExtractedFileType>(type), index, file,
                                  extension)) {
    return ReportLog(WebCodes::kInternalFileNotFound);
  }
  TVO::BaseString<char> header;
  // These lines end in their own line break, so the content type can follow directly. Other file
  // types start with an empty header.
  if (type == IBSInternalFileCallback::kExtractedPropertyFile) header = kPropertyFileCachingLines;
  header += "Content-type: ";
  header += GetContentType(extension);
  // The second line break makes the blank line that ends the header block; the file's bytes must
  // come after it.
  header += "\r\n\r\n";
  SendHeaderText(m_requestContext, header.c_str());
  m_requestContext->SendReply(file.Get(), static_cast<int>(file.GetLength()));
  return 0;
}

// Until this has stored a positive total, NotifyProgress sends nothing.
int CWebRequestGlossaryInstallationController::InitProgressBar(int total) {
  m_total = total;
  return 0;
}

int CWebRequestGlossaryInstallationController::AcceptGlossaryBeforeInstallation(
    IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation, int, bool& reinstall) {
  // Set before the provider is checked, so the caller gets an answer even without one. Each
  // relation other than "not installed" asks for a reinstall.
  reinstall = relation != kGlossaryNotInstalled;
  if (provider == nullptr) return 0;
  // Local copies keep the characters alive for the string views made from them below.
  const TVO::BaseString<wchar_t> path = provider->GetFilePath();
  const TVO::BaseString<wchar_t> title = provider->GetTitle();
  using GetFileDetail::PageText;
  std::string text = "<br><b>File path:</b> " + PageText(Utf8FromWide(std::wstring_view(path.data(), path.size())));
  text += "<br><b>URI:</b> " + PageText(provider->GetURI());
  text += "<br><b>Title:</b> " + PageText(Utf8FromWide(std::wstring_view(title.data(), title.size())));
  text += "<br><b>Source Language:</b> " +
          PageText(Utf8FromWide(TargetLanguage::GetName(provider->GetSourceLanguage())));
  text += "<br><b>Target Language:</b> " +
          PageText(Utf8FromWide(TargetLanguage::GetName(provider->GetTargetLanguage())));
  text += "<br>";
  const bool sent =
      m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return sent ? 0 : WebCodes::kInstallationAborted;
}

// A jump over several percentages still gives a single dot, because only a change from the last
// value is noticed.
int CWebRequestGlossaryInstallationController::NotifyProgress(int progress) {
  if (m_total <= 0) return 0;
  // Computed in floating point, as progress times 100 could overflow an int. The fraction is cut:
  // with a total of 250, progress 2 is 0.8 and counts as 0, progress 3 is 1.2 and counts as 1.
  const auto percentage = static_cast<int32_t>(static_cast<double>(progress) * 100.0 / m_total);
  // The last percentage starts at 0, so there is no dot until one whole percent is done.
  if (percentage == m_lastPercentage) return 0;
  m_lastPercentage = percentage;
  static const unsigned char kDot = '.';
  return m_requestContext->SendReply(&kDot, 1) ? 0 : WebCodes::kInstallationAborted;
}
