#pragma once
// The engine seen from outside: the facade interface every caller of the
// engine goes through, and GetCS, which answers the process-wide facade.

#include <cstdint>

class IBServerReg;
class ITVSHost;
class IBTranslationCallback;
class IBRequestContext;
class IBGlossaryInstallationController;
class CThreadCSVariables;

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
  virtual bool SelectLengthLimitedTextSection(const wchar_t* text, int a, int b, int c, int* start, int* end) = 0;
  virtual void RecordRequestTime(int type, int64_t microseconds) = 0;
  virtual void DeleteThreadVariables(CThreadCSVariables* variables) = 0;
  virtual int GetCSType() = 0;

protected:
  ~IBContent() = default;
};

// The process-wide facade; the name is not used.
IBContent* GetCS(const wchar_t* name);
