/*
 * Takes a query-string request from its parameter text to a reply. The constructor collects the
 * server's parts and unpacks the parameters, after which ProcessRequest looks the RT value up in a
 * table and calls the handler found there. Lookup, file and page requests go to a processor
 * created for that one call, while installing and the content map work inside an HTML page that is
 * opened before the work and closed after it. The handler also passes itself to that work as its
 * context, and so receives log messages and requests for file names while the work is running.
 */
#include "engine/server/web/web_request_handler.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/internal_information.h"
#include "engine/server/web/lite_client_replier.h"
#include "engine/server/web/subject_information.h"
#include "engine/server/web/get_file_processor.h"
#include "engine/server/web/glossary_page_composer.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/url_translation_replier.h"
#include "engine/server/web/web_codes.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Guards g_administration. It is copied in and out as a whole, so one copy never mixes two
// settings.
std::mutex g_administrationLock;
SWebAdministration g_administration;

// These names have to agree with the table in ProcessRequest. An administrative operation missing
// here would run without the host's permission.
constexpr const char* kAdministrativeTypes[] = {"ig", "bcm", "lcm", "did", "im"};
// The install option value handed to the installation.
constexpr int kQueryInstallOption = 260;

std::string HtmlEscaped(const std::string& text) {
  TVO::BaseString<char> out;
  AppendXML(out, TVO::BaseString<char>(text));
  return std::string(out.data(), out.size());
}

// The resolved path when it names a regular file inside the folder (the
// folder itself resolved too); empty otherwise.
std::string InstallableFile(const std::string& path, const std::string& folder) {
  char resolved[PATH_MAX];
  // Resolving comes first because it removes ".." and symbolic links; the prefix comparison below
  // then works on the file's real location. A path that does not exist fails here.
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  struct stat status {};
  if (stat(resolved, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // An empty folder sets no limit on where the file lies; it still has to be a regular file.
  if (folder.empty()) return resolved;
  char root[PATH_MAX];
  if (realpath(folder.c_str(), root) == nullptr) return {};
  std::string prefix(root);
  // The closing slash makes the prefix end at a folder boundary. Without it, /data/gl would also
  // match /data/gl2/x.tvd. The root folder already ends in a slash and gets no second one.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  const std::string file(resolved);
  return file.compare(0, prefix.size(), prefix) == 0 ? file : std::string();
}

}  // namespace

void SetWebAdministration(const SWebAdministration& settings) {
  std::lock_guard<std::mutex> hold(g_administrationLock);
  g_administration = settings;
}

SWebAdministration GetWebAdministration() {
  std::lock_guard<std::mutex> hold(g_administrationLock);
  return g_administration;
}

bool IsAdministrativeRequestType(const char* type) {
  for (const char* name : kAdministrativeTypes) {
    if (my_stricmp(type, name) == 0) return true;
  }
  return false;
}

CWebRequestHandler::CWebRequestHandler(BContentServer* server, IBSInternalFileCallback* files,
                                       IBRequestContext* requestContext, CThreadCSVariables* threadVariables)
    : m_server(server), m_requestContext(requestContext), m_parameters(std::make_unique<CWRParametersMap>()),
      m_files(files), m_threadVariables(threadVariables) {
  if (m_server != nullptr) {
    m_glossaries = m_server->GetLookupFilesReference();
    m_independentLookup = m_server->GetGlossaryIndependentLookup();
    m_host = m_server->GetHostInterface();
    m_clientHabits = m_server->GetClientHabitsCollection();
  }
  const char* url = requestContext->GetApplicationURL();
  const char* name = requestContext->GetServerName();
  // The context may return null for either text, and a string cannot be built from a null pointer.
  m_applicationURL = url != nullptr ? url : "";
  m_serverName = name != nullptr ? name : "";
  SetParameters();
}

CWebRequestHandler::~CWebRequestHandler() = default;

// The context starts out at its first piece of input, so that piece is read before
// SetNextParameter is asked to move on. Pieces that are null or empty are skipped without ending
// the loop.
void CWebRequestHandler::SetParameters() {
  TVO_CRASH_GUARD(guard, L"WRH::SP()");
  do {
    const char* text = m_requestContext->GetInputText();
    const int length = m_requestContext->GetInputLength();
    if (text != nullptr && length > 0) m_parameters->AddParameterText(text, static_cast<size_t>(length));
  } while (m_requestContext->SetNextParameter());
}

int CWebRequestHandler::ProcessRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::PR()");
  NString type;
  if (!m_parameters->GetParameter("RT", type)) return WebCodes::kInvalidClientRequest;
  struct SOperation {
    const char* name;
    int (CWebRequestHandler::*handle)();
  };
  // In the order of the table.
  static constexpr SOperation kOperations[] = {
      {"OL", &CWebRequestHandler::HandleSubjectInformationRequest},
      {"GetFile", &CWebRequestHandler::HandleGetFileRequest},
      {"gp", &CWebRequestHandler::HandleGlossaryPageIndexRequest},
      {"ig", &CWebRequestHandler::HandleInstallGlossaryRequest},
      {"bcm", &CWebRequestHandler::HandleBuildContentMapRequest},
      {"lcm", &CWebRequestHandler::HandleLoadContentMapRequest},
      {"did", &CWebRequestHandler::HandleDisplayInternalDataRequest},
      {"im", &CWebRequestHandler::HandleMonitorRequest},
      {"inside", &CWebRequestHandler::HandleLiteClientRequest},
      {"transurl", &CWebRequestHandler::HandleURLTranslationRequest},
  };
  for (const SOperation& operation : kOperations) {
    if (my_stricmp(type.c_str(), operation.name) != 0) continue;
    // Tested before the handler is called, so a refused request has sent nothing. The caller gets
    // the code of an unknown type, and the reason appears in the log alone.
    if (IsAdministrativeRequestType(operation.name) && !GetWebAdministration().allowed) {
      ReportLog(kPlainTextLogCode, L"An administrative query-string request was refused: the host has not "
                                   L"turned administration on.");
      return WebCodes::kInvalidClientRequest;
    }
    return (this->*operation.handle)();
  }
  return WebCodes::kInvalidClientRequest;
}

void CWebRequestHandler::SendText(const std::string& text) {
  m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// Opens the page that RespondRequestFinished closes. A handler that calls this has to reach the
// other call on every later path, or the closing tags are missing.
void CWebRequestHandler::RespondRequestHandling() {
  TVO_CRASH_GUARD(guard, L"WRH::RRH()");
  SendHeaderText(m_requestContext, GetHttpHtmlHeader());
  // Switched on before the first body text, so that output can reach the client while the work is
  // still going on.
  m_requestContext->SetAutomaticBufferFlush(true);
  std::string name;
  if (m_server != nullptr) {
    const WString& configured = m_server->GetServerName();
    // The page declares UTF-8, so the wide name is converted before it is escaped into the title.
    name = Utf8FromWide(std::wstring_view(configured.data(), configured.size()));
  }
  SendText("<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><title>Talvero "
           "Public Server: " +
           HtmlEscaped(name) + "</title></head><body>Handling request.");
}

void CWebRequestHandler::RespondRequestFinished(int status) {
  TVO_CRASH_GUARD(guard, L"WRH::RRF res=%08X", static_cast<unsigned>(status));
  char line[64];
  // The cast lets negative codes print as plain hexadecimal: success reads 00000000, and a failed
  // content map reads C0BB007E. The line takes 44 characters, well within the buffer.
  std::snprintf(line, sizeof line, "<br>Request finished. Status = %08X.<br>", static_cast<unsigned>(status));
  SendText(std::string(line) + "</body></html>");
}

int CWebRequestHandler::HandleLoadContentMapRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HLCMR()");
  m_requestType = kRequestLoadContentMap;
  ReportLog(static_cast<int>(0xC0BB008Bu));
  RespondRequestHandling();
  // While this is set, SendLogMessage copies log lines into the page. It is switched on after the
  // page is opened and off before it is closed, so no line lands outside the body.
  m_sendLog = true;
  const int result = m_server != nullptr ? m_server->LoadContentMap(this) : WebCodes::kInvalidClientRequest;
  m_sendLog = false;
  RespondRequestFinished(result);
  return result;
}

int CWebRequestHandler::HandleBuildContentMapRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HBCMR()");
  m_requestType = kRequestBuildContentMap;
  ReportLog(static_cast<int>(0xC0B6009Eu));
  RespondRequestHandling();
  m_sendLog = true;
  // Holds for a server without glossaries and for a failed write alike. The status reflects the
  // writing of the file, whose own error code is replaced by this one.
  int status = static_cast<int>(0xC0BB007Eu);
  if (m_glossaries != nullptr) {
    m_glossaries->BuildContentMap(this);
    status = m_glossaries->WriteContentMapToFile() == 0 ? 0 : static_cast<int>(0xC0BB007Eu);
  }
  m_sendLog = false;
  RespondRequestFinished(status);
  return status;
}

int CWebRequestHandler::HandleInstallGlossaryRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HIGR()");
  m_requestType = kRequestInstallGlossary;
  NString given;
  if (!m_parameters->GetParameter("path", given) || given.empty()) return WebCodes::kInvalidClientRequest;
  // Both refusals come before the page is opened, so a request with a bad path ends with a code
  // and no output. The resolved path is used from here on, not the one given.
  const std::string path = InstallableFile(std::string(given.data(), given.size()), GetWebAdministration().installFolder);
  if (path.empty()) {
    ReportLog(kPlainTextLogCode, L"An install request names no regular file inside the installation folder.");
    return WebCodes::kInvalidClientRequest;
  }
  const WString widePath = WideFromUtf8(path);
  ReportLog(static_cast<int>(0xC0B6009Du), widePath.c_str());
  RespondRequestHandling();
  // The controller writes into the same reply, so its particulars and dots appear between the
  // opening and the closing text. m_sendLog stays off here, and log lines are not added to them.
  CWebRequestGlossaryInstallationController controller(m_requestContext);
  int result = WebCodes::kInvalidClientRequest;
  if (m_glossaries != nullptr) {
    // The call fills these in, but the page does not use them: the glossary's particulars reach it
    // through the controller.
    NString uri;
    WString title, headerXML, installedPath;
    bool online = false, update = false;
    result = m_glossaries->InstallGlossary(this, widePath, uri, title, headerXML, installedPath, online, update,
                                           kQueryInstallOption, &controller);
  }
  RespondRequestFinished(result);
  return result;
}

int CWebRequestHandler::HandleDisplayInternalDataRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HDIDR()");
  m_requestType = kRequestDisplayInternalData;
  RespondRequestHandling();
  // The address ends in "query=", ready for the text of a query to be appended.
  CInternalInformationProvider provider(this, m_server, m_applicationURL + "?rt=did&query=");
  WString query;
  if (m_parameters->GetParameter("query", query)) {
    WString page;
    // The provider returns finished HTML, so it goes out without another escaping. When the query
    // fails, the page is left with its opening and closing text and the status is still 0.
    if (provider.RunQueryHTML(query, page)) SendText(Utf8FromWide(std::wstring_view(page.data(), page.size())));
  }
  RespondRequestFinished(0);
  return 0;
}

int CWebRequestHandler::HandleMonitorRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HMR()");
  m_requestType = kRequestMonitorRequests;
  int32_t count = 100;
  NString given;
  if (m_parameters->GetParameter("mr", given)) {
    // A count that is not a number would mean no limit at all.
    char* end = nullptr;
    const long value = std::strtol(given.c_str(), &end, 10);
    // Empty text, text without digits and trailing characters such as "50x" are refused. strtol
    // clamps a number too large for long to the limit of long, which the range test then refuses
    // where long is wider than 32 bits. Negative numbers in range are accepted.
    if (given.empty() || end == given.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
      return ReportLog(WebCodes::kInvalidClientRequest);
    }
    count = static_cast<int32_t>(value);
  }
  CListenersTextDistribution* monitors = m_server != nullptr ? m_server->GetRequestMonitors() : nullptr;
  if (monitors == nullptr) return WebCodes::kInvalidClientRequest;
  // No page is opened here. The request context itself becomes the listener, with count as its
  // limit.
  monitors->RegisterListener(m_requestContext, count);
  return 0;
}

int CWebRequestHandler::HandleSubjectInformationRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HSIR()");
  m_requestType = kRequestWebSubjectInformation;
  CSubjectInformationProcessor processor(this, m_server, m_requestContext, m_parameters.get(), m_glossaries,
                                         m_independentLookup, m_applicationURL.c_str(), m_serverName.c_str());
  const int result = processor.ProcessRequest();
  int32_t made = 0, found = 0;
  // The counts are results of ProcessRequest, so they are read after it.
  processor.GetProcessingCounts(made, found);
  // The 1 stands where HandleLiteClientRequest passes its number of target languages.
  if (m_clientHabits != nullptr) m_clientHabits->RecordTranslationNumbers(kRequestWebSubjectInformation, 0, 1, made, found);
  return result;
}

int CWebRequestHandler::HandleLiteClientRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HLCR()");
  CLiteClientReplier replier(this, m_server, m_requestContext, m_parameters.get(), m_glossaries, m_independentLookup,
                             m_applicationURL.c_str(), m_serverName.c_str());
  const int result = replier.ProcessRequest();
  int32_t made = 0, found = 0;
  replier.GetProcessingCounts(made, found);
  // The replier knows the type only once it has processed the request, so it is taken over here
  // and not at the start. It has to be set before the numbers are recorded under it.
  m_requestType = replier.GetServerRequestType();
  if (m_clientHabits != nullptr) {
    m_clientHabits->RecordTranslationNumbers(m_requestType, 0, replier.GetNumberOfTargetLanguages(), made, found);
  }
  return result;
}

int CWebRequestHandler::HandleGetFileRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HGFR()");
  CGetFileProcessor processor(this, m_server, m_requestContext, m_parameters.get(), m_glossaries);
  m_requestType = kRequestInternalFile;
  return processor.ProcessRequest();
}

int CWebRequestHandler::HandleGlossaryPageIndexRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HGPIR()");
  CGlossaryPageComposer composer(this, m_server, m_requestContext, m_parameters.get(), m_glossaries,
                                 m_applicationURL.c_str(), m_serverName.c_str());
  m_requestType = kRequestWebGlossaryPageIndex;
  return composer.ProcessRequest();
}

int CWebRequestHandler::HandleURLTranslationRequest() {
  TVO_CRASH_GUARD(guard, L"WRH::HUTR()");
  CURLTranslationReplier replier(m_server, m_parameters.get(), m_requestContext);
  const int result = replier.ProcessRequest();
  // Counted whatever the result, so refused requests and error pages are included.
  if (m_clientHabits != nullptr) m_clientHabits->RecordURLTranslation();
  return result;
}

int CWebRequestHandler::CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                                             IBGlossaryInstallationController** out) {
  // Without a host the call succeeds and yields no controller, so a caller has to be ready for
  // null despite the 0.
  if (m_host == nullptr) {
    if (out != nullptr) *out = nullptr;
    return 0;
  }
  return m_host->CreateGlossaryInstallationController(path, flags, out);
}

void CWebRequestHandler::SendLogMessage(int, int, const WString& text) {
  // Outside the loading and building of the content map no page is open for log lines, and a line
  // sent then would end up in another kind of reply.
  if (!m_sendLog) return;
  // Log lines may quote file names and request values: escaped for the page.
  const std::string line = "<br>" + HtmlEscaped(Utf8FromWide(std::wstring_view(text.data(), text.size())));
  m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
}

bool CWebRequestHandler::CreateUniqueFileName(const WString& fileName, const WString& prefix,
                                              const NString& glossaryURI, ExtractedFileType type, int index,
                                              WString& uniqueName, WString& targetPath, WString& link) const {
  // Without a file callback no name can be made, and the three output texts are left as they were.
  if (m_files == nullptr) return false;
  return m_files->CreateUniqueFileName(fileName, prefix, glossaryURI, type, index, uniqueName, targetPath, link);
}

void CWebRequestHandler::ManipulateGlossaryAttributesXML(const NString& glossaryURI, WString& xml) const {
  // Without a file callback the XML stays as it is.
  if (m_files != nullptr) m_files->ManipulateGlossaryAttributesXML(glossaryURI, xml);
}
