#pragma once
// The engine seen from outside: the facade interface every caller of the
// engine goes through, and GetCS, which answers the process-wide facade.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <string>

class IBServerReg;
class ITVSHost;
class IBTranslationCallback;
class IBRequestContext;
class IBGlossaryInstallationController;
class CThreadCSVariables;
class BDomMessage;

// "Content server not initialized."
inline constexpr int kContentServerNotInitializedCode = static_cast<int>(0xC0BB002Au);

class IBContent {
public:
  virtual int InitCS(IBServerReg* configuration, ITVSHost* host) = 0;
  virtual int DeleteCS() = 0;
  // The caller owns the reply tree written to *reply.
  virtual int SubmitSR(IBServerReg* request, IBServerReg** reply, IBTranslationCallback* callback,
                       CThreadCSVariables** threadVariables) = 0;
  virtual int ProcessRequest(IBRequestContext* context, IBServerReg* request, CThreadCSVariables** threadVariables) = 0;
  virtual int InstallGlossary(const wchar_t* path, wchar_t** uri, wchar_t** name, wchar_t** headers, wchar_t** target,
                              int* subscribe, int* update, int& flags,
                              IBGlossaryInstallationController* controller) = 0;
  virtual int GetDefaultLookupRange(const wchar_t* line, int clickIndex, int* start, int* end) = 0;
  virtual bool BuildGlobalTermIndex() = 0;
  virtual int RedistributeCache() = 0;
  virtual int LoadContentMapIfModified() = 0;
  virtual int GetPreviewResult(const unsigned char* bytes, int length, wchar_t** a, wchar_t** b, wchar_t** c,
                               wchar_t** d) = 0;
  virtual int IncrementInstallationCount(const char* uri) = 0;
  virtual int SetGlossariesFolder(const wchar_t* folder) = 0;
  virtual bool SelectLengthLimitedTextSection(const wchar_t* text, int length, int click, int limit, int* start, int* end) = 0;
  virtual void RecordRequestTime(int type, int64_t microseconds) = 0;
  virtual void DeleteThreadVariables(CThreadCSVariables* variables) = 0;
  virtual int GetCSType() = 0;

protected:
  ~IBContent() = default;
};

// "Invalid client request."
inline constexpr int kInvalidClientRequestCode = static_cast<int>(0xC0B60095u);
// "Content Server reply is empty."
inline constexpr int kContentServerReplyEmptyCode = static_cast<int>(0xC0B6008Fu);
// "Processing request number %d lasted %ls."
inline constexpr int kProcessingTimeCode = static_cast<int>(0x80B6009Fu);
// "Request from Talvero Client version %ls."
inline constexpr int kClientVersionCode = static_cast<int>(0x80B6009Au);
// "A similar request was identified in the recent requests pool."
inline constexpr int kSimilarRequestRefusedCode = static_cast<int>(0xC0B600D9u);

class BContentServer;
class IServingTimes;
class CPreciseTimer;
class CRequestContextTranslationCallback;

// The engine as its callers see it: it starts and stops the one content
// server, gives each XML message to a new replier and hands back or sends
// the reply, and forwards the glossary and content-map operations. Every
// request is counted and timed. There is one per process (GetCS); tests
// make their own.
class BContentImpl final : public IBContent {
public:
  BContentImpl();
  ~BContentImpl();
  BContentImpl(const BContentImpl&) = delete;
  BContentImpl& operator=(const BContentImpl&) = delete;

  int InitCS(IBServerReg* configuration, ITVSHost* host) override;
  int DeleteCS() override;
  int SubmitSR(IBServerReg* request, IBServerReg** reply, IBTranslationCallback* callback,
               CThreadCSVariables** threadVariables) override;
  // The context's text is a query string (no leading "<", an "="), an XML
  // message (parsed against the configured names file) or a binary tree
  // (first byte 'A' to 'D'); raw input, when the context has some, stands
  // in for the text. Files under the templates URL are served from the
  // templates folder.
  int ProcessRequest(IBRequestContext* context, IBServerReg* request, CThreadCSVariables** threadVariables) override;
  int InstallGlossary(const wchar_t* path, wchar_t** uri, wchar_t** name, wchar_t** headers, wchar_t** target,
                      int* subscribe, int* update, int& flags, IBGlossaryInstallationController* controller) override;
  int GetDefaultLookupRange(const wchar_t* line, int clickIndex, int* start, int* end) override;
  bool BuildGlobalTermIndex() override;
  int RedistributeCache() override;
  int LoadContentMapIfModified() override;
  int GetPreviewResult(const unsigned char* bytes, int length, wchar_t** a, wchar_t** b, wchar_t** c,
                       wchar_t** d) override;
  int IncrementInstallationCount(const char* uri) override;
  int SetGlossariesFolder(const wchar_t* folder) override;
  bool SelectLengthLimitedTextSection(const wchar_t* text, int length, int click, int limit, int* start, int* end) override;
  void RecordRequestTime(int type, int64_t microseconds) override;
  void DeleteThreadVariables(CThreadCSVariables* variables) override;
  int GetCSType() override { return 0; }

  BContentServer& GetServer() const { return *m_server; }
  bool IsStarted() const { return m_started; }

private:
  IBServerReg* GetClientRequest(const char* text, int length, const CPreciseTimer& timer);
  bool FormatReplyToClient(IBServerReg* reply, char format, unsigned char** bytes, int* length);
  void RecordClientAttributes(BDomMessage& message);
  // Screens repeated requests: 1 (not screened: no pool, no message number
  // or no user id above 0), 0 (allowed) or the logged refusal, which also
  // sets kind to "replay attack".
  int ApproveClientRequest(BDomMessage& message, int& kind);
  // Hands the request text, as one line, to the request monitors' listeners.
  void DistributeRequestText(const char* text, int length);
  void RegisterRequestCollector();
  // Everything of ProcessRequest after the request is counted.
  int ServeRequest(IBRequestContext* timed, IBServerReg* given, CThreadCSVariables* variables, int number,
                   const CPreciseTimer& timer);
  static void SendLastResult(const unsigned char* bytes, int length, bool chunks,
                             CRequestContextTranslationCallback& callback, IBRequestContext* context);
  bool HandleKnownExternalFileRequest(IBRequestContext* context);
  void RecordProcessingTime(int number, int kind, const CPreciseTimer& timer);
  static CThreadCSVariables* PrepareThreadVariables(CThreadCSVariables** slot);
  void ForgetMessageNames();

  BContentServer* m_server;
  bool m_started = false;
  IBServerReg* m_namesTree = nullptr;
  IBServerReg* m_messageNames = nullptr;
};

// How a request's processing time is logged: below one second "%d
// milliseconds", else "%.1f seconds".
TVO::BaseString<wchar_t> FormatProcessingTime(int64_t microseconds);

// The templates folder's file that an application URL names, or false:
// the rest of the URL after the prefix is percent-decoded first, and an
// empty or absolute rest, a ".." component, a NUL, a symbolic link on the
// way or anything but a regular file is refused.
bool TemplatesFilePath(const TVO::BaseString<wchar_t>& applicationURL, const TVO::BaseString<wchar_t>& prefix,
                       const TVO::BaseString<wchar_t>& folder, std::string& path);

// The templates URL prefix as the client reaches it: a prefix that begins
// with "/" gets the scheme and host (and port) of the application URL.
TVO::BaseString<wchar_t> GetFullTemplatesURLPrefix(const TVO::BaseString<wchar_t>& prefix,
                                                   const TVO::BaseString<wchar_t>& applicationURL);

// The process-wide facade; the name is not used.
IBContent* GetCS(const wchar_t* name);
