/*
 * Turns one request message into one reply message. Init reads the message's numbers and writes
 * the server information. ProcessRequests then walks a fixed table of request elements and passes
 * those present to the handler in the matching slot, until one answers non-zero and that code
 * becomes the reply's error element. Handlers write through NewGlossReply and SetTranslationReply,
 * and the latter hands the growing glossary list to the translation callback when there is one.
 * The handler table is shared by all repliers of the process. Init has to come before the requests
 * are served, or the message number and client id stay at -1.
 */
#include "engine/server/replier/content_replier.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/request_context.h"
#include "engine/server/core/trans_context.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// A request element's slot: its id under CSI_Requests and what a log line
// names when no handler serves it.
struct SRequestSlot {
  int elementId;
  const wchar_t* element;
  const wchar_t* handler;
};

// The index here is the ERequestHandlerSlot value and also the index in HandlerSlot's table, so
// all three lists must keep the same order. That order, not the element id, decides what is served
// first: a message with both glossary elements has its deletion (16) served before its
// installation (12).
constexpr SRequestSlot kRequestSlots[kRequestHandlerSlots] = {
    {2, L"CSI_TranslationRequest", L"translation requests"},
    {8, L"CSI_BrowseRequest", L"browse requests"},
    {16, L"CSI_DeleteGlossRequest", L"glossary deletion requests"},
    {12, L"CSI_InstallGlossRequest", L"glossary installation requests"},
    {10, L"CSI_ConjugationRequest", L"conjugation requests"},
    {20, L"CSI_GlossaryListSyncRequest", L"glossary list synchronisation requests"},
    {26, L"CSI_GlossaryCorrectionList", L"correction list requests"},
    {28, L"CSI_GlossaryWordsList", L"words list requests"},
};

std::atomic<RequestHandler>& HandlerSlot(int slot) {
  // A local static is initialised once, on first use, even when threads race for it. The slot is
  // not range-checked, so it must be 0 to 7.
  static std::atomic<RequestHandler> table[kRequestHandlerSlots] = {
      TranslationRequestHandler,      BrowseRequestHandler, DeleteGlossRequestHandler, InstallGlossRequestHandler,
      ConjugationRequestHandler,
      GlossaryListSyncRequestHandler, CorrectionListRequestHandler,  WordsListRequestHandler};
  return table[slot];
}

// Removes the child element id of node when it is there.
void RemoveChild(IBServerReg* node, int id) {
  IBServerReg* child = node->open(id);
  if (child->ok()) child->detach()->Release();
}

// These ids must name the children that SetBrowseContextLast and SetOrigTranslatePhrase write.
// With another id, RemoveChild would leave an earlier result's value in place.
constexpr int kBrowseContextLastId = 5;
constexpr int kOrigTranslatePhraseId = 18;

}  // namespace

RequestHandler SetRequestHandler(ERequestHandlerSlot slot, RequestHandler handler) {
  // The exchange is one atomic step, so the handler returned is exactly the one replaced and can
  // be put back later. A message being served sees the change at the next slot it loads.
  return HandlerSlot(static_cast<int>(slot)).exchange(handler);
}

BContentReplier::BContentReplier(BContentServer* server, IBSInternalFileCallback* files, BDomMessage& request,
                                 BDomMessage& reply, IBTranslationCallback* callback,
                                 CThreadCSVariables* threadVariables)
    : CSimpleTransContext(files, server != nullptr ? server->GetHostInterface() : nullptr),
      m_request(request),
      m_reply(reply),
      m_server(server),
      m_host(server != nullptr ? server->GetHostInterface() : nullptr),
      m_map(server != nullptr ? server->GetLookupFilesReference() : nullptr),
      m_callback(callback),
      m_threadVariables(threadVariables) {
  // Stays null when the message carries no client information, so users of GetClientInfo must
  // check it.
  m_clientInfo = m_request.NewRequestGroup()->OpenClientInfo();
}

BContentReplier::~BContentReplier() {
  Terminate();
}

void BContentReplier::Init() {
  m_messageNumber = m_request.GetMessageNumber(-1);
  m_clientID = m_request.NewSSPI()->GetClientID(-1);
  // Comes last because InitReply copies m_messageNumber into the reply.
  InitReply();
}

void BContentReplier::InitReply() {
  BDomServerInfo* info = m_reply.NewReplyGroup()->NewServerInfo();
  info->SetServerID("");
  info->SetServerURL("");
  // Four ints of at most 11 characters, three dots and the terminator make 48, so no version can
  // be cut short.
  char version[48];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", kServerVersion[0], kServerVersion[1], kServerVersion[2],
                kServerVersion[3]);
  info->SetServerVersion(version);
  m_reply.SetMessageNumber(m_messageNumber);
  m_reply.SetSessionID(m_request.GetSessionID(-1));
}

int BContentReplier::ProcessRequests() {
  TVO_CRASH_GUARD(guard, L"CR_prRep()");
  BDomRequests* requests = m_request.NewRequestGroup()->OpenRequests();
  // A message without a requests element is a success: the reply keeps just its server information
  // and gets no error element.
  if (requests == nullptr) return 0;
  const int result = ProcessRequests(requests);
  if (result == 0) return 0;
  // The error is added beside whatever earlier handlers have already written; nothing is rolled
  // back.
  BDomErrorReply* error = NewServerReply()->NewErrorReply();
  error->SetErrorCode(result);
  error->SetErrorText("");
  return result;
}

int BContentReplier::ProcessRequests(BDomRequests* requests) {
  TVO_CRASH_GUARD(guard, L"CR_prRep(r)");
  if (requests == nullptr) return 0;
  for (int slot = 0; slot < kRequestHandlerSlots; ++slot) {
    IBServerReg* element = requests->GetChild(kRequestSlots[slot].elementId);
    if (element == nullptr || !element->ok()) continue;
    // Loaded once, so the null check and the call use the same pointer even if SetRequestHandler
    // changes the slot in between.
    const RequestHandler handler = HandlerSlot(slot).load();
    if (handler == nullptr) {
      const std::wstring line = std::wstring(kRequestSlots[slot].element) +
                                L" is not served: the engine has no handler for " + kRequestSlots[slot].handler;
      ReportLog(kPlainTextLogCode, line.c_str());
      // Refused only when its turn comes, so handlers of earlier slots have already run by then.
      return ContentReplierCodes::kInvalidClientRequest;
    }
    // Any non-zero code stops the loop, positive ones included, and the elements of later slots
    // are not served.
    if (const int result = handler(*this, element); result != 0) return result;
  }
  return 0;
}

BDomServerReply* BContentReplier::NewServerReply() {
  return m_reply.NewReplyGroup()->NewServerReply();
}

BDomGlossReply* BContentReplier::NewGlossReply(const NString& uri, const WString& headers) {
  BDomGlossReply* item = m_reply.NewReplyGroup()->NewGlossReplyList()->AddKey(BString(uri.c_str()));
  // Empty headers leave those of an earlier reply for the same URI untouched.
  if (!headers.empty()) item->SetHeaders(UtfString(headers).c_str());
  return item;
}

bool BContentReplier::SetTranslationReply(bool hasResult, bool hasRelevancy, const NString& uri,
                                          const WString& resultText, int score, int selectFrom, int selectTo,
                                          const WString& headers, bool crossTranslation, bool crossRequest,
                                          int browseContextFirst, int browseContextLast, int relevancy,
                                          int candidateId, const WString& reportedPhrase) {
  TVO_CRASH_GUARD(guard, L"CR_STR has=%d", hasResult ? 1 : 0);
  BDomGlossReply* item = NewGlossReply(uri, headers);
  if (hasRelevancy) item->SetRelevancy(relevancy);
  // Without a result the callback is not called, and a result already in the item stays there.
  if (!hasResult) return true;
  BDomResultReply* result = item->NewResultReply();
  result->SetScore(score);
  result->SetSelectFrom(selectFrom);
  result->SetSelectTo(selectTo);
  result->SetOptCanID(candidateId);
  result->NewResultText()->SetText(UtfString(resultText).c_str());
  result->SetCrossTranslation(crossTranslation);
  result->SetCrossRequest(crossRequest);
  result->SetBrowseContextFirst(browseContextFirst);
  // The last index is stored only when it differs from the first: 10 and 12 are both written,
  // while 20 and 20 write the first alone. The item may be a reused one, so an old last index has
  // to be removed explicitly.
  if (browseContextLast != browseContextFirst) {
    result->SetBrowseContextLast(browseContextLast);
  } else {
    RemoveChild(result->GetRoot(false), kBrowseContextLastId);
  }
  if (!reportedPhrase.empty()) {
    result->SetOrigTranslatePhrase(UtfString(reportedPhrase).c_str());
  } else {
    RemoveChild(result->GetRoot(false), kOrigTranslatePhraseId);
  }
  return TransferGlossaryReplyListIfPossible();
}

bool BContentReplier::TransferGlossaryReplyListIfPossible() {
  TVO_CRASH_GUARD(guard, L"CR_TGRLIP()");
  if (m_callback == nullptr) return true;
  // The callback gets the whole list each time, so glossaries handed over earlier are in it again.
  BDomList<BDomGlossReply>* list = m_reply.NewReplyGroup()->OpenGlossReplyList();
  IBServerReg* node = list != nullptr ? list->GetRoot(false) : nullptr;
  return node != nullptr && node->ok() && m_callback->SetTranslation(node) >= 0;
}

int BContentReplier::GetXMLHeadersIfNewer(const NString& uri, const NString& crossURI, int version,
                                          WString& headers) {
  TVO_CRASH_GUARD(guard, L"CR::GetXHIN ur=%hs crs=%hs ver=%d", uri.c_str(), crossURI.c_str(), version);
  if (m_map == nullptr) return 0;
  CAutoGlossaryFileObjectReference glossary(m_map->GetLookupFileAttributes(uri, crossURI));
  if (glossary.Get() == nullptr) return 0;
  // Compares for equality, not order: with version 7 installed, a client at 7 gets 2, while 6, 8
  // and -1 all go on to receive the headers.
  if (glossary.Get()->ToVersionID == version) return 2;
  headers = glossary.Get()->GetAttributesXML();
  ManipulateGlossaryAttributesXML(uri, headers);
  return 1;
}

bool BContentReplier::IsTimeToStop() const {
  // A non-zero status for this message number means stop; without a host the work is never
  // interrupted.
  return m_host != nullptr && m_host->CheckRequestStatus(m_messageNumber) != 0;
}

bool BContentReplier::CreateUniqueFileName(const WString& fileName, const WString& prefix, const NString& glossaryURI,
                                           ExtractedFileType type, int index, WString& uniqueName,
                                           WString& targetPath, WString& link) const {
  if (!CSimpleTransContext::CreateUniqueFileName(fileName, prefix, glossaryURI, type, index, uniqueName, targetPath,
                                                 link)) {
    return false;
  }
  if (!m_proxyServerURL.empty()) {
    // The link is escaped before the proxy's address goes in front, so that it travels as one
    // value and the proxy's own separators stay unescaped.
    EscapeURL(link);
    link.insert(0, m_proxyServerURL);
  }
  return true;
}
