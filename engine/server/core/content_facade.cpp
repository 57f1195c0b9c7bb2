#include "engine/server/core/content_facade.h"

#include "engine/foundation/log/log_system.h"
#include "engine/server/core/init_params.h"

namespace {

// The facade until the content server itself is built: it checks the
// configuration, so that a configuration that would not start is told
// apart, and then refuses to start; every request is refused.
class CUnbuiltContent final : public IBContent {
public:
  int InitCS(IBServerReg* configuration, ITVSHost* host) override {
    TVSInitParams params;
    if (const int result = params.SetInitialParameters(configuration, host); result < 0) {
      return result;
    }
    ReportLog(kPlainTextLogCode, L"The configuration is valid, but the content server is not built yet");
    return ReportLog(kContentServerNotInitializedCode);
  }
  int DeleteCS() override { return 0; }
  int SubmitSR(IBServerReg*, IBServerReg**, IBTranslationCallback*, CThreadCSVariables**) override {
    return kContentServerNotInitializedCode;
  }
  int ProcessRequest(IBRequestContext*, IBServerReg*, CThreadCSVariables**) override {
    return kContentServerNotInitializedCode;
  }
  int InstallGlossary(const wchar_t*, wchar_t**, wchar_t**, wchar_t**, wchar_t**, int*, int*, int&,
                      IBGlossaryInstallationController*) override {
    return kContentServerNotInitializedCode;
  }
  int GetDefaultLookupRange(const wchar_t*, int, int*, int*) override { return kContentServerNotInitializedCode; }
  bool BuildGlobalTermIndex() override { return false; }
  int RedistributeCache() override { return kContentServerNotInitializedCode; }
  int LoadContentMapIfModified() override { return kContentServerNotInitializedCode; }
  int GetPreviewResult(const unsigned char*, int, wchar_t**, wchar_t**, wchar_t**, wchar_t**) override {
    return kContentServerNotInitializedCode;
  }
  int IncrementInstallationCount(const char*) override { return kContentServerNotInitializedCode; }
  int SetGlossariesFolder(const wchar_t*) override { return kContentServerNotInitializedCode; }
  bool SelectLengthLimitedTextSection(const wchar_t*, int, int, int, int*, int*) override { return false; }
  void RecordRequestTime(int, int64_t) override {}
  void DeleteThreadVariables(CThreadCSVariables*) override {}
  int GetCSType() override { return 0; }
};

}  // namespace

IBContent* GetCS(const wchar_t* /*name*/) {
  static CUnbuiltContent facade;
  return &facade;
}
