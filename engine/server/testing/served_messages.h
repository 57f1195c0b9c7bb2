#pragma once
// Test-only: a content server started over a folder of glossaries for one
// test suite, and one XML message served by a replier of it, its reply
// kept for the checks. Users link tvo_server_replier.

#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/testing/message_trees.h"

#include <functional>
#include <memory>
#include <string>

namespace ServerTesting {

class CStartedServer {
public:
  // The folder ends in '/'; configure adds to the configuration. The start's
  // code (0 when it started).
  int Start(const std::string& glossariesFolder, ITVSHost& host,
            const std::function<void(BDomCSConfig&)>& configure = {}) {
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder(glossariesFolder.c_str());
    config.SetInitialVersion("8.0.1");  // the folder is this version's layout
    if (configure) configure(config);
    server = new BContentServer();
    context = new CDefaultTransContext(server->GetParameters(), &host);
    const int started = server->InitCS(root->open(10006, BDomCSConfig::kElementId), &host, context);
    root->Release();
    return started;
  }
  void Stop() {
    if (server != nullptr) server->DeleteCS();
    delete context;
    delete server;
    context = nullptr;
    server = nullptr;
  }

  BContentServer* server = nullptr;
  CDefaultTransContext* context = nullptr;
};

struct SServedMessage {
  // prepare, when given, changes the parsed request before it is served.
  SServedMessage(const CStartedServer& started, const std::string& xml,
                 const std::function<void(BDomMessage&)>& prepare = {})
      : request(MessageTrees::Parse(xml), true) {
    if (prepare) prepare(request);
    replier = std::make_unique<BContentReplier>(started.server, started.context, request, reply, nullptr, nullptr);
    replier->Init();
    answer = replier->ProcessRequests();
  }
  BDomGlossReply* Item(const char* uri) {
    BDomList<BDomGlossReply>* list = reply.NewReplyGroup()->OpenGlossReplyList();
    return list != nullptr ? list->Find(BString(uri)) : nullptr;
  }
  int Items() {
    BDomList<BDomGlossReply>* list = reply.NewReplyGroup()->OpenGlossReplyList();
    return list != nullptr ? list->GetNumberOfItems() : 0;
  }
  BDomResultReply* Result(const char* uri) {
    BDomGlossReply* item = Item(uri);
    return item != nullptr ? item->OpenResultReply() : nullptr;
  }
  std::string Text(const char* uri) {
    BDomResultReply* result = Result(uri);
    TVO::BaseString<char> text;
    if (result != nullptr) result->OpenResultText()->GetText(text);
    return text;
  }
  std::string Xml() { return MessageTrees::Xml(reply.GetRoot(false)); }

  BDomMessage request;
  BDomMessage reply;
  std::unique_ptr<BContentReplier> replier;
  int answer = 0;
};

}  // namespace ServerTesting
