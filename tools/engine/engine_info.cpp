// tvo-engine info: the engine started with a configuration, request files
// sent to it, then each query's internal information page printed, as the
// query-string road renders it (HTML) or as a translation request's
// "TVO!Internal!" item answers it (result XML) through the C interface.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/search/search_context.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/web/internal_information.h"
#include "tools/common/args.h"
#include "tools/common/stamp_key_file.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace EngineInfo {

constexpr char kInfoProgram[] = "tvo-engine info";
constexpr char kDefaultLinkPrefix[] = "?rt=did&query=";
constexpr int kInfoNamesRoot = 10006;
constexpr int kInfoNamesId = 10;

using InfoNames = std::unique_ptr<IBServerReg, void (*)(IBServerReg*)>;

InfoNames Names() {
  // The tree is given back with Release, not delete. A unique_ptr skips its deleter when it holds
  // null, so a failed build does not reach this call.
  return InfoNames(BuildEmbeddedNamesTree(), [](IBServerReg* t) { t->Release(); });
}

// The pages' context on the query-string road: the request thread's
// variables, so that the file servers page has its readers.
class CInfoContext final : public CSimpleTransContext {
public:
  // Built from a host rather than from start parameters. RunEngineInfo makes one of these after
  // tvo_init has answered kTvoOk and uses it for all the queries.
  explicit CInfoContext(ITVSHost* host) : CSimpleTransContext(nullptr, host) {}
  CThreadCSVariables* GetThreadVariables() const override { return m_variables.get(); }

private:
  // Created with the context and owned by it, so GetThreadVariables never answers null and its
  // callers must not delete what they get.
  std::unique_ptr<CThreadCSVariables> m_variables = std::make_unique<CThreadCSVariables>();
};

// A translation request whose one glossary item is "TVO!Internal!", with
// the query as its whole text.
bool InternalRequest(const std::string& query, std::string& xml) {
  BWString text;
  // Text that cannot be converted ends the call before any message is built, and xml is left as it
  // was.
  if (!EngineWideText(query, text)) return false;
  BDomMessageMain message;
  BDomTranslationRequest* request = message.NewRequestGroup()->NewRequests()->NewTranslationRequest();
  request->SetRequestType("Translation");
  // The query travels as the source text of a click context, and the glossary URI added below is
  // what marks the request as one for an internal page. InternalResult looks for the reply item
  // under that same URI.
  BDomClickContext* context = request->NewClickContext();
  context->SetSourceText(text.c_str());
  context->SetClickIndexUTF(0);
  context->SetIncludeAll(true);
  request->NewTransGlossInfoList()->AddNew()->SetGlossURI(kInternalPagesURI);
  return EngineMessageXml(message, xml);
}

// The result text of the reply's "TVO!Internal!" item; false when it has
// none.
bool InternalResult(const std::string& reply, std::string& result) {
  // Declared before message, so the names are released only after the parsed message has been
  // destroyed.
  InfoNames names = Names();
  int consumed = 0, line = 0;
  // The names subtree lets from_xml recognise the elements of the reply. The counts written to
  // consumed and line are required by the call but not used here.
  BDomMessageMain message(
      GetSR()->from_xml(reply.c_str(), &consumed, names->open(kInfoNamesRoot, kInfoNamesId), &line), true);
  // Each level of the reply may be absent, so every step passes a null on to the next one and the
  // single test at the end covers the whole chain.
  BDomReplyGroup* group = message.OpenReplyGroup();
  BDomList<BDomGlossReply>* list = group != nullptr ? group->OpenGlossReplyList() : nullptr;
  BDomGlossReply* item = list != nullptr ? list->Find(BString(kInternalPagesURI)) : nullptr;
  BDomResultReply* answer = item != nullptr ? item->OpenResultReply() : nullptr;
  BDomResultText* text = answer != nullptr ? answer->OpenResultText() : nullptr;
  TVO::BaseString<char> utf8;
  // An empty result text counts as no page, just like a missing item, so the caller prints "(no
  // page)" for both.
  if (text == nullptr || text->GetText(utf8) != 0 || utf8.empty()) return false;
  result.assign(utf8.c_str(), utf8.size());
  return true;
}

}  // namespace EngineInfo

// Works in three stages: options and all files are read, the engine is started and given the
// request files, then the pages are printed in the order asked. Once tvo_init has been called,
// every path out goes through tvo_terminate, so code added after it must set status and leave the
// loop instead of returning.
int RunEngineInfo(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  using namespace EngineInfo;
  std::string configurationPath, keyFile, linkPrefix = kDefaultLinkPrefix;
  std::vector<std::string> requestPaths, queries;
  bool xml = false;
  ToolArgs::CParser args(kInfoProgram,
                         "Starts the engine with CFG, sends each --request file, then prints the internal "
                         "information page of each QUERY: \"server\", \"reset_server_measurements\", "
                         "\"clients\", \"fileservers\", \"templates\", \"display usage\", \"top N\" or an "
                         "installed glossary's URI (letter case ignored).");
  args.Custom(
      "request", 0, "REQ.xml",
      [&requestPaths](const std::string& value) {
        requestPaths.push_back(value);
        return std::string();
      },
      "a request file (one XML message) sent before the pages are asked for; repeatable, in order", "none", true);
  args.Flag("xml", 0, &xml,
            "ask each page as a translation request naming the glossary \"TVO!Internal!\" through the C "
            "interface and print the result XML it answers (the page escaped inside a tvo:Glossary); links "
            "then start with tvword://");
  args.Text("link-prefix", 0, "P", &linkPrefix,
            "what every link of an HTML page starts with, followed by the linked page's query");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile, "the public key that checks stamped data files, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Positional("CFG", &configurationPath, "the engine configuration (XML); - reads standard input");
  args.Rest("QUERY", &queries, 1, "the pages' queries, each printed after a line \"== QUERY\"");
  args.Epilog(
      "The pages reset measurements and show the server's internals: the engine serves them\n"
      "only to local callers of its C interface and to the query-string request RT=did.\n"
      "\n"
      "exit status: 0 every query had its page, 1 the engine failed, a request was not\n"
      "answered or a file could not be read, 2 bad usage, 3 some query had no page.");
  // A value from Parse means that the run ends here with that exit status; without one the parsed
  // options are in place.
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  // The test compares values, not whether the option was given, so the default prefix written out
  // in full is accepted together with --xml.
  if (xml && linkPrefix != kDefaultLinkPrefix) return args.UsageError("--link-prefix goes without --xml");
  std::string keyUsed, error, configuration;
  if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) return ToolArgs::Fail(kInfoProgram, error);
  if (!ToolArgs::ReadInput(configurationPath, configuration, error)) return ToolArgs::Fail(kInfoProgram, error);
  std::vector<std::string> requests;
  // All request files are read before the engine is started, so an unreadable one costs no start
  // and leaves nothing to stop.
  for (const std::string& path : requestPaths) {
    std::string text;
    if (!ToolArgs::ReadInput(path, text, error)) return ToolArgs::Fail(kInfoProgram, error);
    requests.push_back(text);
  }
  const int init = tvo_init(configuration.c_str(), nullptr);
  if (init != kTvoOk) {
    err << kInfoProgram << ": tvo_init answered " << init << " (tvo-engine status CFG shows the start-up log)\n";
    tvo_terminate();
    return ToolArgs::kExitFailure;
  }
  // Shared by the request files and the --xml pages. It copies the answer into reply, then frees
  // the engine's buffer whatever the result was.
  auto send = [](const std::string& text, std::string& reply) {
    char* answer = nullptr;
    int length = 0;
    const int result = tvo_processXMLBuffer(text.c_str(), &answer, &length);
    // The last byte counted by length is left out of the copy: a length of 6 gives 5 characters,
    // and a length of 1, 0 or less gives an empty reply. A failed call gives an empty reply too.
    reply = result == kTvoOk && answer != nullptr ? std::string(answer, static_cast<size_t>(length > 0 ? length - 1 : 0))
                                                  : std::string();
    tvo_freeMem(answer);
    return result;
  };
  int status = ToolArgs::kExitOk;
  // The first request that fails ends this loop. The status it sets also stops the query loop
  // before its first heading, and control goes straight on to tvo_terminate.
  for (size_t i = 0; i < requests.size() && status == ToolArgs::kExitOk; ++i) {
    std::string reply;
    if (const int result = send(requests[i], reply); result != kTvoOk) {
      err << kInfoProgram << ": " << requestPaths[i] << ": tvo_processXMLBuffer answered " << result << "\n";
      status = ToolArgs::kExitFailure;
    }
  }
  // The tool links the engine itself, so the facade is this process's.
  BContentServer& server = static_cast<BContentImpl*>(GetCS(L""))->GetServer();
  CInfoContext context(server.GetHostInterface());
  for (const std::string& query : queries) {
    // Only a failure stops the run. A query without a page sets kExitNotFound, and the queries
    // after it are still answered.
    if (status == ToolArgs::kExitFailure) break;
    out << "== " << query << "\n";
    std::string page;
    bool found = false;
    if (xml) {
      std::string request, reply;
      if (!InternalRequest(query, request)) {
        err << kInfoProgram << ": the query " << query << " is not UTF-8 text\n";
        status = ToolArgs::kExitFailure;
        break;
      }
      if (const int result = send(request, reply); result != kTvoOk) {
        err << kInfoProgram << ": tvo_processXMLBuffer answered " << result << " for " << query << "\n";
        status = ToolArgs::kExitFailure;
        break;
      }
      // The reply's own result code was fine at this point; whether it holds a page is decided by
      // its content.
      found = InternalResult(reply, page);
    } else {
      BWString wide;
      if (!EngineWideText(query, wide)) {
        err << kInfoProgram << ": the query " << query << " is not UTF-8 text\n";
        status = ToolArgs::kExitFailure;
        break;
      }
      // A provider is made for each query, while the context and the server behind it are shared.
      // This road calls the page code directly and does not pass through tvo_processXMLBuffer.
      CInternalInformationProvider pages(&context, &server, linkPrefix.c_str());
      TVO::BaseString<wchar_t> html;
      found = pages.RunQueryHTML(TVO::BaseString<wchar_t>(wide.c_str()), html);
      page = UtfString(html);
    }
    if (found) {
      out << page << "\n";
    } else {
      out << "(no page)\n";
      // Later pages that are found do not reset this, so one missing page among many still shows
      // in the exit status.
      status = ToolArgs::kExitNotFound;
    }
  }
  // Reached after failures as well as after a full run. A stop that fails replaces the status
  // collected so far, so kExitNotFound becomes kExitFailure.
  const int terminate = tvo_terminate();
  if (terminate != kTvoOk) {
    err << kInfoProgram << ": tvo_terminate answered " << terminate << "\n";
    return ToolArgs::kExitFailure;
  }
  return status;
}
