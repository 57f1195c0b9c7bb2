#pragma once
// A stand-in for the engine facade, for tests of what lies in front of it
// (the C interface, tools, fuzz targets, benchmarks): the test sets its
// answers, and a request gets a reply that echoes its message number.

#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"

#include <atomic>

// A facade whose answers the test sets: the start code, the request code
// and whether a reply tree is given; it echoes the message number.
class CFakeContent : public IBContent {
public:
  int initResult = 0;
  int submitResult = 0;
  bool giveReply = true;
  std::atomic<int> submitted{0};
  std::atomic<int> variablesDeleted{0};
  int deleteResult = 0;

  int InitCS(IBServerReg* configuration, ITVSHost*) override {
    return configuration->ok() ? initResult : -1;
  }
  int DeleteCS() override { return deleteResult; }
  int SubmitSR(IBServerReg* request, IBServerReg** reply, IBTranslationCallback*,
               CThreadCSVariables** variables) override {
    ++submitted;
    *variables = reinterpret_cast<CThreadCSVariables*>(this);
    if (giveReply) {
      IBServerReg* tree = GetSR()->new_node();
      tree->set_id(10);
      tree->create(4)->set(request->open(4)->get_int(0));
      *reply = tree;
    }
    return submitResult;
  }
  int ProcessRequest(IBRequestContext*, IBServerReg*, CThreadCSVariables**) override { return -1; }
  int InstallGlossary(const wchar_t*, wchar_t**, wchar_t**, wchar_t**, wchar_t**, int*, int*, int&,
                      IBGlossaryInstallationController*) override {
    return -1;
  }
  int GetDefaultLookupRange(const wchar_t*, int, int*, int*) override { return -1; }
  bool BuildGlobalTermIndex() override { return false; }
  int RedistributeCache() override { return -1; }
  int LoadContentMapIfModified() override { return -1; }
  int GetPreviewResult(const unsigned char*, int, wchar_t**, wchar_t**, wchar_t**, wchar_t**) override { return -1; }
  int IncrementInstallationCount(const char*) override { return -1; }
  int SetGlossariesFolder(const wchar_t*) override { return -1; }
  bool SelectLengthLimitedTextSection(const wchar_t*, int, int, int, int*, int*) override { return false; }
  void RecordRequestTime(int, int64_t) override {}
  void DeleteThreadVariables(CThreadCSVariables* variables) override {
    if (variables == reinterpret_cast<CThreadCSVariables*>(this)) ++variablesDeleted;
  }
  int GetCSType() override { return 0; }
};
