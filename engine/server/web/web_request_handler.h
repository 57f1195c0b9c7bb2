#pragma once
// The answer to a request that reaches the engine as a query string: its
// parameters read into a map, a dispatch on "RT" to the operation that
// answers it, and the handler itself as the transaction context of all the
// work the operation does.

#include "engine/glossary/search/search_context.h"

#include <cstdint>
#include <memory>
#include <string>

class BContentServer;
class CClientHabitsCollection;
class CGlossaryIndependentLookup;
class CLookupFilesReference;
class CThreadCSVariables;
class CWRParametersMap;
class IBRequestContext;

// The administrative requests ("ig", "bcm", "lcm", "did", "im") install
// files, rebuild the map, show internals and tap every request: the engine
// serves them only when its host has turned them on, and the host decides
// who may send them. Off by default.
struct SWebAdministration {
  bool allowed = false;
  // When not empty, "ig" installs only regular files inside this folder
  // (after symbolic links are resolved).
  std::string installFolder;
};
void SetWebAdministration(const SWebAdministration& settings);
SWebAdministration GetWebAdministration();
// True for the request types above (any letter case).
bool IsAdministrativeRequestType(const char* type);

class CWebRequestHandler final : public IBSTransContext {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // All borrowed; the server may be null (then no glossaries, no host). The
  // parameters are read from the request context here.
  CWebRequestHandler(BContentServer* server, IBSInternalFileCallback* files, IBRequestContext* requestContext,
                     CThreadCSVariables* threadVariables);
  ~CWebRequestHandler() override;
  CWebRequestHandler(const CWebRequestHandler&) = delete;
  CWebRequestHandler& operator=(const CWebRequestHandler&) = delete;

  // Dispatches on "RT" (name and value in any letter case): the
  // operation's result, or 0xC0B60095 with nothing sent for a missing or
  // unknown type.
  int ProcessRequest();
  int GetRequestType() const { return m_requestType; }
  void SetSendLogMessages(bool on) { m_sendLog = on; }
  const CWRParametersMap& GetParameters() const { return *m_parameters; }

  int CreateGlossaryInstallationController(const wchar_t* path, int flags,
                                           IBGlossaryInstallationController** out) override;
  int CheckRequestStatus(int) override { return 0; }
  double GetActivityFraction() const override { return 0.0; }
  int GetURLData(const wchar_t*, int, int, const wchar_t*, const char*, std::list<std::string>&,
                 unsigned char**) override {
    return 8;
  }
  void FreeData(unsigned char*) override {}
  IDocumentTranslationReference* GetDocumentReference() override { return nullptr; }
  ITextLanguageDetection* GetLanguageDetection() override { return nullptr; }
  ITextTranslationContext* GetTextTransContext() override { return nullptr; }
  int GetClientID() const override { return 0; }
  WString GetRequestedURL() const override { return {}; }
  bool IsGlossaryAccessible(const NString&, const WString&) override { return true; }
  bool IsTimeToStop() const override { return false; }
  // Sent into the reply as "<br>" and the text while log sending is on.
  void SendLogMessage(int code, int level, const WString& text) override;
  CThreadCSVariables* GetThreadVariables() const override { return m_threadVariables; }
  bool CreateUniqueFileName(const WString& fileName, const WString& prefix, const NString& glossaryURI,
                            ExtractedFileType type, int index, WString& uniqueName, WString& targetPath,
                            WString& link) const override;
  void ManipulateGlossaryAttributesXML(const NString& glossaryURI, WString& xml) const override;

private:
  void SetParameters();
  int HandleGetFileRequest();
  int HandleGlossaryPageIndexRequest();
  int HandleURLTranslationRequest();
  int HandleSubjectInformationRequest();
  int HandleLiteClientRequest();
  int HandleInstallGlossaryRequest();
  int HandleBuildContentMapRequest();
  int HandleLoadContentMapRequest();
  int HandleDisplayInternalDataRequest();
  int HandleMonitorRequest();
  // The progress page of the administrative requests.
  void RespondRequestHandling();
  void RespondRequestFinished(int status);
  void SendText(const std::string& text);

  BContentServer* m_server;
  CLookupFilesReference* m_glossaries = nullptr;
  CGlossaryIndependentLookup* m_independentLookup = nullptr;
  IBRequestContext* m_requestContext;
  ITVSHost* m_host = nullptr;
  std::unique_ptr<CWRParametersMap> m_parameters;
  NString m_applicationURL;
  NString m_serverName;
  IBSInternalFileCallback* m_files;
  bool m_sendLog = false;
  int32_t m_requestType = 0;
  CClientHabitsCollection* m_clientHabits = nullptr;
  CThreadCSVariables* m_threadVariables;
};
