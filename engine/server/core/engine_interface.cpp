/*
 * Offers the engine to a C caller as start, process, free and terminate, on top of one content
 * server facade and the shared host. tvo_init parses the names schema, uses it to parse the
 * configuration, and starts the facade with the result. Each request is then parsed against the
 * message names, submitted as a tree, and its reply tree written back as XML text. Readers share
 * one lock while start and stop take it alone, so the trees cannot go away under a running
 * request.
 */
#include "engine/server/core/engine_interface.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/core/host.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace {

constexpr int kDomRootId = 10006;
constexpr int kConfigurationId = 12;
constexpr int kServerMessageId = 10;
constexpr char kLogFileName[] = "Talvero.log";
constexpr char kLogFolderUnderState[] = "/talvero/";
constexpr char kLogFolderUnderHome[] = "/.local/state/talvero/";

BSimpleHost shHost;
IBServerReg* psr = nullptr;
IBServerReg* pSRCSConfigNames = nullptr;
IBServerReg* pSRCSConfig = nullptr;
// The message element of the names tree, found once per start: requests
// read it and nothing changes it until tvo_terminate.
IBServerReg* pMessageNames = nullptr;
// tvo_terminate leaves this set, so a request also has to check the host's started flag.
IBContent* pContentServer = nullptr;

IBContent* s_facadeSeam = nullptr;
const char* s_namesSeam = nullptr;

// Requests share the trees tvo_init builds and tvo_terminate frees: a
// request holds this shared, init and terminate hold it exclusive.
std::shared_mutex& TreesLock() {
  static std::shared_mutex lock;
  return lock;
}

// Takes the pointer by reference and clears it, so releasing the same variable again does nothing.
void ReleaseTree(IBServerReg*& tree) {
  if (tree != nullptr) {
    tree->Release();
    tree = nullptr;
  }
}

// Makes every folder of path up to its last "/".
void MakeFolders(const std::string& path) {
  // The search starts at 1 to skip the root slash. For "/a/b/c.log" it makes "/a" and "/a/b" and
  // leaves the file name alone.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    FileEnvironment().MakeFolder(path.substr(0, slash), 0700);
  }
}

// The reply and length are written only on kTvoOk. The thread variables may be set even when the
// request fails, so the caller has to release them on every outcome.
int ProcessInputBuffer(const char* request, IBServerReg* messageNames, IBContent* facade, char** reply, int* length,
                       CThreadCSVariables** threadVariables) {
  if (request[0] == '\0') {
    return kTvoEmptyRequest;
  }
  // The very first character decides, so a request with a leading space, such as " <a/>", is
  // refused before any parsing.
  if (request[0] != '<') {
    return kTvoBadRequest;
  }
  int consumed = 0;
  int line = 0;
  IBServerReg* requestTree = nullptr;
  {
    // The tree being parsed is this request's own and the names are only
    // read: the parse need not wait for other threads' registry calls.
    const CRegistryUnsharedTrees unshared;
    requestTree = psr->from_xml(request, &consumed, messageNames, &line);
  }
  if (requestTree == nullptr || !requestTree->ok()) {
    if (requestTree != nullptr) ReleaseTree(requestTree);
    return kTvoBadRequest;
  }
  IBServerReg* replyTree = nullptr;
  const int submitted = facade->SubmitSR(requestTree, &replyTree, nullptr, threadVariables);
  ReleaseTree(requestTree);
  if (submitted < 0) {
    if (replyTree != nullptr && replyTree->ok()) ReleaseTree(replyTree);
    return kTvoRequestFailed;
  }
  if (replyTree == nullptr || !replyTree->ok()) {
    return kTvoNoReply;
  }
  char* text = nullptr;
  int textLength = 0;
  int written = 1;
  {
    // The reply tree is this request's own.
    const CRegistryUnsharedTrees unshared;
    written = replyTree->to_xml(&text, &textLength, messageNames, false);
    ReleaseTree(replyTree);
  }
  if (written != 0 || text == nullptr) {
    // Text can have been allocated although the writing failed, so it is given back here because
    // the caller will not receive it.
    if (text != nullptr) psr->sr_free(text);
    return kTvoNoReply;
  }
  *reply = text;
  *length = textLength;
  return kTvoOk;
}

}  // namespace

// An override that is not empty wins, then the state folder, but only as an absolute path. The
// last choice takes the home folder from the user's password entry, not from the HOME variable.
std::string EngineLogFilePath() {
  if (const char* path = std::getenv("TVO_ENGINE_LOG"); path != nullptr && *path != '\0') {
    return path;
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    return std::string(state) + kLogFolderUnderState + kLogFileName;
  }
  std::string home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  return home + kLogFolderUnderHome + kLogFileName;
}

namespace EngineSeams {
void SetContentFacade(IBContent* facade) {
  s_facadeSeam = facade;
}
// Only the pointer is kept, so the text must stay alive for each later tvo_init that reads it.
void SetNamesSchemaText(const char* text) {
  s_namesSeam = text;
}
BSimpleHost& Host() {
  return shHost;
}
}  // namespace EngineSeams

extern "C" int tvo_init(const char* configuration, IBGlossaryInstallationController* controller) {
  std::unique_lock hold(TreesLock());
  const std::string logPath = EngineLogFilePath();
  MakeFolders(logPath);
  BWString widePath;
  widePath.FromUTF8(logPath.c_str());
  InitLog(L"1.0.0.0", L"", L"", widePath.c_str(), true);

  shHost.SetInstallationController(controller);
  pContentServer = s_facadeSeam != nullptr ? s_facadeSeam : GetCS(L"");
  if (pContentServer == nullptr) {
    std::fputs("Content server cannot be loaded.\n", stderr);
    return kTvoNotStarted;
  }
  // A second start replaces the trees of the first only when it gets as far
  // as the engine, which refuses it while the first runs.
  ReleaseTree(pSRCSConfig);
  ReleaseTree(pSRCSConfigNames);
  pMessageNames = nullptr;
  psr = GetSR();
  pSRCSConfigNames = psr->name_from_xml(s_namesSeam != nullptr ? s_namesSeam : GetEmbeddedNamesSchema());
  if (pSRCSConfigNames == nullptr || !pSRCSConfigNames->ok()) {
    ReleaseTree(pSRCSConfigNames);
    return kTvoBadNamesSchema;
  }
  // This node belongs to the names tree, so it is cleared whenever that tree is released and is
  // not released itself.
  pMessageNames = pSRCSConfigNames->open(kDomRootId, kServerMessageId);
  int consumed = 0;
  int line = 0;
  pSRCSConfig = configuration != nullptr ? psr->from_xml(configuration, &consumed, pSRCSConfigNames, &line) : nullptr;
  if (pSRCSConfig == nullptr || !pSRCSConfig->ok()) {
    ReleaseTree(pSRCSConfig);
    return kTvoBadConfiguration;
  }
  // Only a negative code counts as a failed start.
  if (pContentServer->InitCS(pSRCSConfig->open(kDomRootId, kConfigurationId), &shHost) < 0) {
    return kTvoStartFailed;
  }
  shHost.SetStarted(true);
  return kTvoOk;
}

extern "C" int tvo_processXMLBuffer(const char* request, char** reply, int* length) {
  // A null request is treated as an empty one, so a started engine answers kTvoEmptyRequest.
  const char* text = request != nullptr ? request : "";
  std::shared_lock hold(TreesLock());
  if (!shHost.IsStarted() || pContentServer == nullptr || pMessageNames == nullptr || reply == nullptr ||
      length == nullptr) {
    return kTvoNotStarted;
  }
  CThreadCSVariables* threadVariables = nullptr;
  const int result = ProcessInputBuffer(text, pMessageNames, pContentServer, reply, length, &threadVariables);
  // Runs after failures too, and with a null pointer when the request was refused before it was
  // submitted.
  pContentServer->DeleteThreadVariables(threadVariables);
  return result;
}

// The reply text comes from the registry's allocator, so it has to be returned here and not with
// free().
extern "C" void tvo_freeMem(char* reply) {
  GetSR()->sr_free(reply);
}

extern "C" int tvo_terminate() {
  // Waits for the running requests to finish, as each of them holds the lock shared.
  std::unique_lock hold(TreesLock());
  shHost.SetStarted(false);
  pMessageNames = nullptr;
  ReleaseTree(pSRCSConfigNames);
  ReleaseTree(pSRCSConfig);
  if (pContentServer == nullptr) {
    return kTvoOk;
  }
  const int result = pContentServer->DeleteCS();
  // A result that is not negative is passed on unchanged, while a negative one is printed and
  // replaced by kTvoTerminateFailed.
  if (result >= 0) {
    return result;
  }
  std::fprintf(stderr, "Content server destruction failed, code = 0x%04X.\n", static_cast<unsigned>(result));
  return kTvoTerminateFailed;
}
