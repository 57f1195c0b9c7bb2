#include "engine/server/web/web_request_handler.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/get_file_processor.h"
#include "engine/server/web/glossary_page_composer.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/url_translation_replier.h"
#include "engine/server/web/web_codes.h"

CWebRequestHandler::CWebRequestHandler(BContentServer* server, IBSInternalFileCallback* files,
                                       IBRequestContext* requestContext, CThreadCSVariables* threadVariables)
    : m_server(server), m_requestContext(requestContext), m_parameters(std::make_unique<CWRParametersMap>()),
      m_files(files), m_threadVariables(threadVariables) {
  if (m_server != nullptr) {
    m_glossaries = m_server->GetLookupFilesReference();
    m_independentLookup = m_server->GetGlossaryIndependentLookup();
    m_host = m_server->GetHostInterface();
  }
  const char* url = requestContext->GetApplicationURL();
  const char* name = requestContext->GetServerName();
  m_applicationURL = url != nullptr ? url : "";
  m_serverName = name != nullptr ? name : "";
  SetParameters();
}

CWebRequestHandler::~CWebRequestHandler() = default;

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
  // In the order of the table; null: not served yet.
  static constexpr SOperation kOperations[] = {
      {"OL", nullptr},
      {"GetFile", &CWebRequestHandler::HandleGetFileRequest},
      {"gp", &CWebRequestHandler::HandleGlossaryPageIndexRequest},
      {"ig", nullptr},
      {"bcm", nullptr},
      {"lcm", nullptr},
      {"did", nullptr},
      {"im", nullptr},
      {"inside", nullptr},
      {"transurl", &CWebRequestHandler::HandleURLTranslationRequest},
  };
  for (const SOperation& operation : kOperations) {
    if (my_stricmp(type.c_str(), operation.name) != 0) continue;
    return operation.handle != nullptr ? (this->*operation.handle)() : HandleNotYetServed();
  }
  return WebCodes::kInvalidClientRequest;
}

int CWebRequestHandler::HandleNotYetServed() {
  ReportLog(kPlainTextLogCode,
            L"This query-string request type is not served yet: it comes with \"Query-string server II and the "
            L"HTTP front door\"");
  return WebCodes::kInvalidClientRequest;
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
  // Client statistics are not part of this engine yet: nothing records the
  // translation. The request type stays 0.
  return replier.ProcessRequest();
}

int CWebRequestHandler::CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                                             IBGlossaryInstallationController** out) {
  if (m_host == nullptr) {
    if (out != nullptr) *out = nullptr;
    return 0;
  }
  return m_host->CreateGlossaryInstallationController(path, flags, out);
}

void CWebRequestHandler::SendLogMessage(int, int, const WString& text) {
  if (!m_sendLog) return;
  const std::string line = "<br>" + Utf8FromWide(std::wstring_view(text.data(), text.size()));
  m_requestContext->SendReply(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
}

bool CWebRequestHandler::CreateUniqueFileName(const WString& fileName, const WString& prefix,
                                              const NString& glossaryURI, ExtractedFileType type, int index,
                                              WString& uniqueName, WString& targetPath, WString& link) const {
  if (m_files == nullptr) return false;
  return m_files->CreateUniqueFileName(fileName, prefix, glossaryURI, type, index, uniqueName, targetPath, link);
}

void CWebRequestHandler::ManipulateGlossaryAttributesXML(const NString& glossaryURI, WString& xml) const {
  if (m_files != nullptr) m_files->ManipulateGlossaryAttributesXML(glossaryURI, xml);
}
