/*
 * Puts one content server behind a process-wide facade and carries requests through it. A tree
 * enters through SubmitSR and goes straight to a replier; a context enters through ProcessRequest,
 * where ServeRequest tries it as a templates file, then as a query string, then as an XML or
 * binary message that is parsed, screened, answered and sent back. InitCS has to succeed before
 * either path accepts work, and it also loads the message names that both reading and writing XML
 * depend on. Request counts, timings, monitors and the pool of recent requests are reached through
 * the server, while the facade itself keeps only the started flag and the names.
 */
#include "engine/server/core/content_facade.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/files/bfile.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/timers.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/familiar_requests.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/web/web_request_handler.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

// These two ids lead InitCS to the node with the message names inside the names tree. If that node
// is not found, XML requests cannot be parsed.
constexpr int kDomRootId = 10006;
constexpr int kServerMessageId = 10;
// What the engine answers for operations whose part it does not hold.
constexpr int kNotAvailableCode = kGeneralFailureCode;

// An empty prefix matches every text, so TemplatesFilePath has to reject an empty prefix before it
// calls this.
bool StartsWith(const WString& text, const WString& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A null URL becomes an empty string, which starts with no templates prefix, so such a request
// simply is not a file request.
WString WideFromUtf8Text(const char* text) {
  return text != nullptr ? WideFromUtf8(std::string_view(text)) : WString();
}

// The caller may pass null for a result it does not want. The others read null even when the
// operation then fails.
void SetNull(std::initializer_list<wchar_t**> outs) {
  for (wchar_t** out : outs) {
    if (out != nullptr) *out = nullptr;
  }
}

}  // namespace

// Milliseconds are cut, not rounded: 999999 gives "999 milliseconds" and anything below 1000 gives
// "0 milliseconds". From 1000000 on the text is in seconds, so 2340000 gives "2.3 seconds".
WString FormatProcessingTime(int64_t microseconds) {
  char text[64];
  if (microseconds < 1000000) {
    std::snprintf(text, sizeof text, "%d milliseconds", static_cast<int>(microseconds / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f seconds", static_cast<double>(microseconds) / 1000000.0);
  }
  // The text is ASCII: each byte is its character.
  WString wide;
  for (const char* c = text; *c != '\0'; ++c) wide.push_back(static_cast<wchar_t>(*c));
  return wide;
}

WString GetFullTemplatesURLPrefix(const WString& prefix, const WString& applicationURL) {
  // Only a prefix that begins with a slash is completed; a full URL is already in the form the
  // application URL has.
  if (prefix.empty() || prefix[0] != L'/') return prefix;
  const size_t slash = applicationURL.size() > 7 ? applicationURL.find(L'/', 7) : WString::npos;
  // Without a slash to cut at, the prefix stays relative. A short URL such as "/t/a.x" can
  // therefore still match the prefix "/t/".
  if (slash == WString::npos) return prefix;
  WString full = applicationURL.substr(0, slash);
  full += prefix;
  return full;
}

bool TemplatesFilePath(const WString& applicationURL, const WString& prefix, const WString& folder,
                       std::string& path) {
  if (prefix.empty() || folder.empty() || !StartsWith(applicationURL, prefix)) return false;
  std::string rest = Utf8FromWide(std::wstring_view(applicationURL.data() + prefix.size(),
                                                    applicationURL.size() - prefix.size()));
  TVO::BaseString<char> decoded(rest.c_str());
  // Decoding has to come before the checks, so that "%2e%2e" is judged as ".." and an escaped
  // slash separates components like a plain one.
  TvoUnEscapeUrl(decoded);
  // A decoded NUL would cut the path short of what was checked.
  if (decoded.size() != std::strlen(decoded.c_str()) || decoded.empty() || decoded[0] == '/') return false;
  std::string base = Utf8FromWide(std::wstring_view(folder.data(), folder.size()));
  // The folder was found not empty above, so there is a last character to look at.
  if (base.back() != '/') base += '/';
  // Each component must be a plain name, and none on the way may be a
  // symbolic link, so that the path never leaves the folder.
  std::string walked = base;
  size_t start = 0;
  // The bound includes the end, so a trailing slash is caught: for "a/" start reaches 2, the size,
  // and the empty last component is refused.
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string component(decoded.c_str() + start, end - start);
    // An empty component also comes from a doubled slash, as in "a//b".
    if (component.empty() || component == "." || component == "..") return false;
    walked += component;
    SFileInfo info;
    if (FileEnvironment().Stat(walked, info, false) != 0 || info.isLink) return false;
    // Only the last component ends at the size, and it must be a file. In "a/b.xsl", "a" ends at 1
    // of 7 and so goes on to the folder test below.
    if (end == decoded.size()) {
      if (!info.isRegular) return false;
      break;
    }
    if (!info.isFolder) return false;
    walked += '/';
    start = end + 1;
  }
  path = walked;
  return true;
}

// The server object lives as long as the facade. InitCS and DeleteCS start and stop it without
// replacing it, so m_server is never null in the methods.
BContentImpl::BContentImpl() : m_server(new BContentServer()) {
  // The logger is made first, so that a facade that is never stopped can
  // still log while it is destroyed at exit.
  GetLog();
}

BContentImpl::~BContentImpl() {
  ForgetMessageNames();
  delete m_server;
}

// The names node was opened inside the names tree, so only the tree is released and the node
// pointer is cleared with it. Calling this again does nothing.
void BContentImpl::ForgetMessageNames() {
  m_messageNames = nullptr;
  if (m_namesTree != nullptr) {
    m_namesTree->Release();
    m_namesTree = nullptr;
  }
}

int BContentImpl::InitCS(IBServerReg* configuration, ITVSHost* host) {
  TVO_CRASH_GUARD(guard, L"CI::InitCS");
  CDefaultTransContext context(m_server->GetParameters(), host);
  // The names are replaced only while the server is not initialized. A second InitCS on a running
  // server must not release the names that requests are reading.
  if (!m_server->IsInitialized()) {
    ForgetMessageNames();
    BDomCSConfig config(configuration, false);
    WString namesFile;
    config.GetCSINamesXMLFilePath(namesFile);
    if (!namesFile.empty()) {
      int version = 0;
      m_namesTree = GetSR()->name_from_xml_file(namesFile.c_str(), &version, nullptr);
      // A tree that was read but is not ok stays in m_namesTree, so that ForgetMessageNames can
      // still release it.
      if (m_namesTree != nullptr && m_namesTree->ok()) {
        IBServerReg* node = m_namesTree->open(kDomRootId, kServerMessageId);
        // Without a usable node this stays null; GetClientRequest then turns away text that begins
        // with "<", and FormatReplyToClient writes the binary form.
        m_messageNames = node->ok() ? node : nullptr;
      }
    }
  }
  const int result = m_server->InitCS(configuration, host, &context);
  // A failed start leaves m_started as it was, so a refused second start does not close a facade
  // that is already serving.
  if (result >= 0) {
    m_started = true;
    // The request collector joins the request monitors only once the start
    // succeeded, so that a refused second start adds no second collector.
    RegisterRequestCollector();
  }
  return result;
}

// Collecting is optional: without collection parameters, without monitors or with a file name that
// cannot be narrowed, nothing is registered and the start still counts as successful.
void BContentImpl::RegisterRequestCollector() {
  WString file;
  int limit = 0;
  CListenersTextDistribution* monitors = m_server->GetRequestMonitors();
  if (!m_server->GetCollectDataParams(file, limit) || monitors == nullptr) return;
  std::string path;
  if (!NarrowFilePath(file, path)) return;
  auto* collector = new CCollectRequests(path);
  monitors->RegisterListener(collector, limit);
  // The monitors hold their own reference when they kept it.
  collector->Release();
}

void BContentImpl::DistributeRequestText(const char* text, int length) {
  // The precision limits how much of the text is read, to its length or 64 bytes, so the text
  // needs no NUL at its end.
  TVO_CRASH_GUARD(guard, L"BCI::DRT tx=%.*hs", length < 64 ? length : 64, text);
  CListenersTextDistribution* monitors = m_server->GetRequestMonitors();
  // Checking for listeners first saves copying the whole request when nobody would receive it.
  if (monitors == nullptr || !monitors->HasListeners()) return;
  std::string line(text, static_cast<size_t>(length));
  line += '\n';
  monitors->DistributeText(line.data(), static_cast<int>(line.size()));
}

// The steps before the pool is asked return 1, meaning not screened, and ServeRequest treats that
// like 0 and answers the request. Only a negative value refuses.
int BContentImpl::ApproveClientRequest(BDomMessage& message, int& kind) {
  TVO_CRASH_GUARD(guard, L"BCI::ACR()");
  CFamiliarClientRequestsPool* pool = m_server->GetFamiliarRequestsPool();
  if (pool == nullptr) return 1;
  const int number = message.GetMessageNumber(-1);
  if (number < 0) return 1;
  BDomRequestGroup* group = message.OpenRequestGroup();
  BDomClientInfo* info = group != nullptr ? group->OpenClientInfo() : nullptr;
  if (info == nullptr) return 1;
  const int user = info->GetUserID(-1);
  if (user <= 0) return 1;
  // This starts as true, so a request passes unless the pool says otherwise.
  bool allowed = true;
  pool->LogClientRequest(user, number, allowed);
  if (allowed) return 0;
  kind = kRequestReplayAttack;
  // The code has its top bit set and is negative as an int, which is what ServeRequest tests for.
  return ReportLog(kSimilarRequestRefusedCode);
}

int BContentImpl::DeleteCS() {
  // The flag goes down first, so that new requests are refused before the names and the server are
  // taken away. Requests still being served read the names and have to be over before this is
  // called.
  m_started = false;
  ForgetMessageNames();
  return m_server->DeleteCS();
}

// The caller owns the slot. Its first request creates the variables and later ones reuse them;
// without a slot the request runs with null variables.
CThreadCSVariables* BContentImpl::PrepareThreadVariables(CThreadCSVariables** slot) {
  TVO_CRASH_GUARD(guard, L"BCI::PTV()");
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr) *slot = new CThreadCSVariables();
  return *slot;
}

// The caller's slot is not seen here, so the caller has to clear it too; otherwise its next
// request would use the deleted object.
void BContentImpl::DeleteThreadVariables(CThreadCSVariables* variables) {
  delete variables;
}

// This path has no text, so there is no parsing, no screening and no distribution to the monitors.
// The reply tree is handed over whatever the result is, so a caller must release a non-null reply
// even after a negative result.
int BContentImpl::SubmitSR(IBServerReg* request, IBServerReg** reply, IBTranslationCallback* callback,
                           CThreadCSVariables** threadVariables) {
  TVO_CRASH_GUARD(guard, L"CI::SS");
  if (!m_started) return ReportLog(kContentServerNotInitializedCode);
  const int number = m_server->CountRequest();
  CPreciseTimer timer;
  timer.StartTimer();
  BDomMessage requestMessage(request, false);
  BDomMessage replyMessage;
  CDefaultInternalFileCallback files(m_server->GetParameters());
  CThreadCSVariables* variables = PrepareThreadVariables(threadVariables);
  int result = 0;
  int kind = 0;
  {
    // The replier works on both messages by reference. Its block ends before the reply tree is
    // taken out, so the request type has to be read inside the block.
    BContentReplier replier(m_server, &files, requestMessage, replyMessage, callback, variables);
    replier.Init();
    result = replier.ProcessRequests();
    kind = replier.GetRequestType();
  }
  if (reply != nullptr) {
    *reply = replyMessage.GetRoot(true);
  } else {
    replyMessage.Free();
  }
  RecordProcessingTime(number, kind, timer);
  return result;
}

// The first byte chooses the reader, and null means that none fits. A tree that is returned may
// still be not ok; ServeRequest checks that and releases it.
IBServerReg* BContentImpl::GetClientRequest(const char* text, int length, const CPreciseTimer& timer) {
  TVO_CRASH_GUARD(guard, L"BCI::GCR tx=%.*hs", length < 64 ? length : 64, text);
  int kind = 0;
  IBServerReg* tree = nullptr;
  // The tree being read is this request's own and the names are only read.
  const CRegistryUnsharedTrees unshared;
  if (text[0] == '<' && m_messageNames != nullptr) {
    int consumed = 0;
    int line = 0;
    tree = GetSR()->from_xml(text, &consumed, m_messageNames, &line);
    kind = IServingTimes::kStreamSrFromXml;
  } else if (text[0] >= 'A' && text[0] <= 'D') {
    // The binary forms may hold NUL bytes: the length says where they end.
    tree = GetSR()->from_buffer(reinterpret_cast<const unsigned char*>(text), length, nullptr);
    kind = IServingTimes::kStreamSrFromBuffer;
  } else {
    return nullptr;
  }
  // The timer was started in ProcessRequest, so the recorded time runs from the start of the
  // request and not only over the parsing.
  if (CServingTimes* times = m_server->GetServingTimes()) times->RecordStreamTime(kind, length, timer.GetTime());
  return tree;
}

// The format is the first byte of the request text, so the client is answered in the form it used.
// Bytes may be set even when this returns false, and the caller frees them with sr_free in both
// cases.
bool BContentImpl::FormatReplyToClient(IBServerReg* reply, char format, unsigned char** bytes, int* length) {
  TVO_CRASH_GUARD(guard, L"BCI::FRTC type=%c", format);
  CPreciseTimer timer;
  timer.StartTimer();
  int kind = 0;
  // Zero means success, so starting at 1 counts as failure until a writer has run.
  int written = 1;
  // The reply tree is this request's own.
  const CRegistryUnsharedTrees unshared;
  if (format == '<' && m_messageNames != nullptr) {
    char* text = nullptr;
    written = reply->to_xml(&text, length, m_messageNames, false);
    *bytes = reinterpret_cast<unsigned char*>(text);
    // The XML's length counts its NUL, which is not sent.
    if (written == 0 && *length > 0) --*length;
    kind = IServingTimes::kStreamSrToXml;
  } else {
    // A letter from 'A' to 'D' is kept, so 'C' is answered as 'C'. Anything else becomes 'A',
    // including '<' when no names are loaded.
    written = reply->to_buffer(bytes, length, format >= 'A' && format <= 'D' ? format : 'A', nullptr, 0);
    kind = IServingTimes::kStreamSrToBuffer;
  }
  if (CServingTimes* times = m_server->GetServingTimes()) times->RecordStreamTime(kind, *length, timer.GetTime());
  return written == 0 && *bytes != nullptr;
}

// The version stays "unknown" when the message has no client info and becomes empty when the info
// gives none; an empty one is logged but not added to the habits. A request group without client
// info still records type -1.
void BContentImpl::RecordClientAttributes(BDomMessage& message) {
  TVO_CRASH_GUARD(guard, L"BCI::RCV()");
  WString version(L"unknown");
  if (BDomRequestGroup* group = message.OpenRequestGroup()) {
    int type = -1;
    if (BDomClientInfo* info = group->OpenClientInfo()) {
      WString given;
      version = info->GetClientVersion(given) == 0 ? given : WString();
      type = info->GetClientType(-1);
    }
    if (CClientHabitsCollection* habits = m_server->GetClientHabitsCollection()) {
      if (!version.empty()) habits->RecordClientVersion(Utf8FromWide(std::wstring_view(version.data(), version.size())));
      habits->RecordClientType(type);
    }
  }
  ReportLog(kClientVersionCode, version.c_str());
}

void BContentImpl::RecordProcessingTime(int number, int kind, const CPreciseTimer& timer) {
  TVO_CRASH_GUARD(guard, L"BCI::RPT num=%d tp=%d", number, kind);
  // The time is read before anything else, so that recording and logging do not add to it.
  const int64_t microseconds = timer.GetTime();
  if (CServingTimes* times = m_server->GetServingTimes()) times->RecordRequestTime(kind, microseconds);
  // The report facade has no number-then-text form.
  if (LogIsActive(kProcessingTimeCode)) {
    GetLog()->Report(kProcessingTimeCode, 2, number, FormatProcessingTime(microseconds).c_str());
  }
}

// Serves callers that measured a request themselves. It is counted here as well, so the server's
// request numbers include it.
void BContentImpl::RecordRequestTime(int type, int64_t microseconds) {
  TVO_CRASH_GUARD(guard, L"BCI::RRT tp=%d", type);
  m_server->CountRequest();
  if (CServingTimes* times = m_server->GetServingTimes()) times->RecordRequestTime(type, microseconds);
}

bool BContentImpl::HandleKnownExternalFileRequest(IBRequestContext* context) {
  TVO_CRASH_GUARD(guard, L"BCI::HKEFR()");
  const WString url = WideFromUtf8Text(context->GetApplicationURL());
  const WString prefix = GetFullTemplatesURLPrefix(m_server->GetXSLTemplatesURLPrefix(), url);
  std::string path;
  // Nothing has been sent at this point, so returning false lets ServeRequest try the request as a
  // query string or a message.
  if (!TemplatesFilePath(url, prefix, m_server->GetXSLTemplatesDirectory(), path)) return false;
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "rb", 0);
  SFileInfo info;
  // The file checked by name must still be a regular file once open.
  if (file == nullptr || file->Stat(info) != 0 || !info.isRegular) return false;
  // The map is keyed by the extension with its dot.
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  TVO::BaseString<char> type;
  CMimeTypesMap* types = m_server->GetMimeTypesMap();
  // A dot before the last slash belongs to a folder name: in "/t/a.b/readme" the dot is at 4 and
  // the slash at 6, so the file has no extension and gets the general type.
  if (types == nullptr || dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      !types->GetType(WideFromUtf8(std::string_view(path).substr(dot)), type)) {
    type = "application/octet-stream";
  }
  const std::string header = std::string("Content-type: ") + type.c_str() + "\r\n\r\n";
  if (!context->SendHttpHeaders(header.c_str(), static_cast<int>(header.size()))) return false;
  std::vector<unsigned char> buffer(64 * 1024);
  // The file goes out in pieces of at most 64 KB, so its size does not matter for memory and each
  // count fits an int.
  for (;;) {
    const int64_t got = file->Read(buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!context->SendReply(buffer.data(), static_cast<int>(got))) return false;
  }
}

// With chunks the reply travels as one more block through the callback, and no headers are sent
// here. Otherwise the headers have to go out before the body.
void BContentImpl::SendLastResult(const unsigned char* bytes, int length, bool chunks,
                                  CRequestContextTranslationCallback& callback, IBRequestContext* context) {
  TVO_CRASH_GUARD(guard, L"BCI::SLR len=%d", length);
  if (chunks) {
    callback.SendTranslationBlock(bytes, length, 'F');
  } else {
    // Taking one from sizeof leaves out the NUL at the end. This works only while the header is an
    // array and not a pointer.
    context->SendHttpHeaders(s_szClientHttpHeader, static_cast<int>(sizeof s_szClientHttpHeader - 1));
    context->SendReply(bytes, length);
  }
}

int BContentImpl::ProcessRequest(IBRequestContext* context, IBServerReg* request,
                                 CThreadCSVariables** threadVariables) {
  if (!m_started || context == nullptr) return ReportLog(kContentServerNotInitializedCode);
  const int number = m_server->CountRequest();
  TVO_CRASH_GUARD(guard, L"BCI::PR rnum=%d rt=%d", number, 0);
  CPreciseTimer timer;
  timer.StartTimer();
  // The caller keeps its own reference; the one added here goes with the timing service, which the
  // holder releases when this method returns.
  context->AddRef();
  CAutoReleaseRequestContext holder(new CTimedRequestService(context, m_server->GetServingTimes()));
  return ServeRequest(holder.Get(), request, PrepareThreadVariables(threadVariables), number, timer);
}

int BContentImpl::ServeRequest(IBRequestContext* timed, IBServerReg* given, CThreadCSVariables* variables, int number,
                               const CPreciseTimer& timer) {
  if (HandleKnownExternalFileRequest(timed)) {
    RecordProcessingTime(number, kRequestExternalFile, timer);
    return 0;
  }
  const char* text = timed->GetInputText();
  int length = timed->GetInputLength();
  // The text is required even when raw input or a ready tree will be used, because its first byte
  // is examined next.
  if (text == nullptr || length <= 0) return ReportLog(kInvalidClientRequestCode);

  CPublicServerInternalFileCallback files(timed->GetApplicationURL());
  // XML attributes contain "=" too, so the first byte has to rule out XML before an "=" marks a
  // query string. Text such as "a=1&b=2" goes to the web handler.
  if (text[0] != '<' && std::memchr(text, '=', static_cast<size_t>(length)) != nullptr) {
    int result = 0;
    int kind = 0;
    {
      CWebRequestHandler handler(m_server, &files, timed, variables);
      result = handler.ProcessRequest();
      kind = handler.GetRequestType();
    }
    RecordProcessingTime(number, kind, timer);
    return result;
  }

  // Raw input stands in for the text; it is read only up to its length,
  // with a NUL after it.
  std::vector<char> raw;
  if (timed->GetRawInputLength() > 0 && timed->GetRawInputBuffer() != nullptr) {
    const int rawLength = timed->GetRawInputLength();
    const auto* bytes = reinterpret_cast<const char*>(timed->GetRawInputBuffer());
    // One closing NUL is not counted: the five bytes of "<a/>" and its NUL give a length of 4.
    length = bytes[rawLength - 1] == '\0' ? rawLength - 1 : rawLength;
    raw.assign(bytes, bytes + length);
    raw.push_back('\0');
    text = raw.data();
    // Raw input of a single NUL passes the length test above but leaves nothing to parse.
    if (length == 0) return ReportLog(kInvalidClientRequestCode);
  }

  // Only a tree parsed here is released here; a tree passed in stays the caller's on every path. A
  // given tree also skips parsing, though the text still decides the reply's form.
  IBServerReg* const owned = given == nullptr ? GetClientRequest(text, length, timer) : nullptr;
  IBServerReg* const request = given != nullptr ? given : owned;
  if (request == nullptr || !request->ok()) {
    if (owned != nullptr) owned->Release();
    return ReportLog(kInvalidClientRequestCode);
  }
  // The monitors see only requests that could be parsed, but they also see those that the
  // screening below refuses.
  DistributeRequestText(text, length);

  BDomMessage requestMessage(request, false);
  const bool chunks = requestMessage.isOnlineChunkEnabled(false);
  RecordClientAttributes(requestMessage);
  int kind = 0;
  // On a refusal this sets kind. The replier then does not replace it, so the time is recorded
  // under the refused kind.
  const int approval = ApproveClientRequest(requestMessage, kind);
  CRequestContextTranslationCallback callback(timed, m_server->GetServingTimes());
  BDomMessage replyMessage;
  int result = 0;
  {
    BContentReplier replier(m_server, &files, requestMessage, replyMessage, chunks ? &callback : nullptr, variables);
    replier.Init();
    // A refused request gets the reply Init wrote, without answers.
    if (approval >= 0) {
      result = replier.ProcessRequests();
      kind = replier.GetRequestType();
    }
  }
  IBServerReg* reply = replyMessage.GetRoot(true);
  // The request tree may go only now, when the replier that read it has ended; requestMessage is
  // not used after this.
  if (owned != nullptr) owned->Release();
  // On failure the reply tree is dropped and the caller gets the code; no final reply is sent.
  if (result < 0) {
    if (reply != nullptr) reply->Release();
    return result;
  }
  if (reply == nullptr || !reply->ok()) {
    if (reply != nullptr) reply->Release();
    return ReportLog(kContentServerReplyEmptyCode);
  }
  unsigned char* bytes = nullptr;
  int bytesLength = 0;
  // If raw input stood in for the text, this is the first byte of the raw copy, which lives until
  // the method returns.
  const bool formatted = FormatReplyToClient(reply, text[0], &bytes, &bytesLength);
  reply->Release();
  if (formatted) SendLastResult(bytes, bytesLength, chunks, callback, timed);
  if (bytes != nullptr) GetSR()->sr_free(bytes);
  RecordProcessingTime(number, kind, timer);
  return 0;
}

int BContentImpl::InstallGlossary(const wchar_t*, wchar_t** uri, wchar_t** name, wchar_t** headers, wchar_t** target,
                                  int*, int*, int&, IBGlossaryInstallationController*) {
  // The outputs are cleared before the started check, so the caller finds null in them on both
  // returns.
  SetNull({uri, name, headers, target});
  if (!m_started) return kContentServerNotInitializedCode;
  ReportLog(kPlainTextLogCode, L"Glossary installation is not part of this engine");
  return kNotAvailableCode;
}

// This does not ask whether the server was started, unlike RedistributeCache. A null line is
// passed on as an empty one.
int BContentImpl::GetDefaultLookupRange(const wchar_t* line, int clickIndex, int* start, int* end) {
  return m_server->GetDefaultLookupRange(line != nullptr ? WString(line) : WString(), clickIndex, start, end);
}

bool BContentImpl::BuildGlobalTermIndex() {
  // The context is built for this one call from the server's parameters and host and ends with it,
  // so the server must not keep its address.
  CDefaultTransContext context(m_server->GetParameters(), m_server->GetHostInterface());
  return m_server->BuildGlobalTermIndex(&context);
}

int BContentImpl::RedistributeCache() {
  if (!m_started) return kContentServerNotInitializedCode;
  CDefaultTransContext context(m_server->GetParameters(), m_server->GetHostInterface());
  return m_server->RedistributeCache(&context);
}

int BContentImpl::LoadContentMapIfModified() {
  CDefaultTransContext context(m_server->GetParameters(), m_server->GetHostInterface());
  return m_server->LoadContentMapIfModified(&context);
}

int BContentImpl::GetPreviewResult(const unsigned char*, int, wchar_t** a, wchar_t** b, wchar_t** c, wchar_t** d) {
  // As in InstallGlossary, the outputs are null whichever code is returned.
  SetNull({a, b, c, d});
  if (!m_started) return kContentServerNotInitializedCode;
  ReportLog(kPlainTextLogCode, L"Glossary previews are not part of this engine");
  return kNotAvailableCode;
}

int BContentImpl::IncrementInstallationCount(const char* uri) {
  // A std::string or a string view cannot be made from null, so a missing URI is passed on as an
  // empty one.
  return m_server->IncrementInstallationCount(uri != nullptr ? uri : "");
}

int BContentImpl::SetGlossariesFolder(const wchar_t* folder) {
  return m_server->SetGlossariesFolder(folder != nullptr ? WString(folder) : WString());
}

bool BContentImpl::SelectLengthLimitedTextSection(const wchar_t* text, int length, int click, int limit, int* start,
                                                  int* end) {
  // Without a document translation there is no section to select.
  if (text == nullptr) return false;
  return m_server->SelectLengthLimitedTextSection(text, length, click, limit, start, end);
}

IBContent* GetCS(const wchar_t* /*name*/) {
  // The facade is built on the first call, and the language makes that happen once even if threads
  // call together. It is destroyed at exit, so callers share the pointer and must not delete it.
  static BContentImpl facade;
  return &facade;
}
