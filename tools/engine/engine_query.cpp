// tvo-engine query: one query-string request served by a started engine
// through the hosts' request context; the header block and body are
// printed exactly as a client gets them, the result code on standard error.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/web/query_request_context.h"
#include "engine/server/web/web_request_handler.h"
#include "tools/common/args.h"
#include "tools/common/stamp_key_file.h"

#include <strings.h>

#include <ostream>
#include <string>
#include <vector>

namespace EngineQuery {

// Takes one query string from the command line, has a CQueryRequestContext decode it and the
// started engine process it, while COutputSink writes the reply to the output stream. The input is
// read and decoded before tvo_init, so bad input ends the command without an engine. For the
// request types that need it, the words index is built between start-up and the request. Once
// tvo_init has been called, each return is preceded by tvo_terminate, and the result code goes to
// the error stream, apart from the reply.
constexpr char kQueryProgram[] = "tvo-engine query";

// Passes headers and body on unchanged, to one stream and in the order they are sent. It holds
// only a reference, so the stream must outlive the sink.
class COutputSink : public IQueryReplySink {
public:
  explicit COutputSink(std::ostream& out) : m_out(out) {}
  // The given length counts, not a terminating zero. The returned stream state tells the caller
  // when a write has failed.
  bool SendHeaders(const char* text, int length) override {
    m_out.write(text, length);
    return static_cast<bool>(m_out);
  }
  bool SendBody(const unsigned char* bytes, int length) override {
    m_out.write(reinterpret_cast<const char*>(bytes), length);
    return static_cast<bool>(m_out);
  }
  bool SetAutomaticFlush(bool on) override {
    // Turning the mode on flushes once, at this moment; later writes are not flushed one by one.
    // Turning it off changes nothing.
    if (on) m_out.flush();
    return true;
  }

private:
  std::ostream& m_out;
};

// Lite-client lookups and subject information find their glossaries
// through the words index of the installed glossaries. The handler reads
// the last "rt" given.
bool UsesWordsIndex(const std::vector<std::string>& parameters) {
  // A later rt replaces an earlier one, and case does not matter: "rt=gp" followed by "RT=ol"
  // leaves ol and gives true. Without an rt the type stays empty and the result is false.
  std::string type;
  for (const std::string& parameter : parameters) {
    // Leading spaces are skipped before the name is compared. In " rt=OL" the name starts at 1, so
    // the value is taken from position 4.
    const size_t name = parameter.find_first_not_of(' ');
    if (name != std::string::npos && strncasecmp(parameter.c_str() + name, "rt=", 3) == 0) {
      type = parameter.substr(name + 3);
    }
  }
  return strcasecmp(type.c_str(), "inside") == 0 || strcasecmp(type.c_str(), "OL") == 0;
}

// Builds the index when the glossaries changed since it was made; a build
// that fails is told, since every lookup then finds nothing.
void BuildWordsIndex(std::ostream& err) {
  // The engine must be running, and the object from GetCS must really be a BContentImpl, since
  // static_cast does not check it.
  auto& facade = static_cast<BContentImpl&>(*GetCS(nullptr));
  facade.BuildGlobalTermIndex();
  const CGlossaryIndependentLookup* index = facade.GetServer().GetGlossaryIndependentLookup();
  // An empty failure text means there is nothing to warn about. After a warning the caller still
  // serves the request.
  if (index == nullptr || index->GetLastBuildFailure().empty()) return;
  const auto& why = index->GetLastBuildFailure();
  err << kQueryProgram << ": warning: the words index cannot be built ("
      << Utf8FromWide(std::wstring_view(why.data(), why.size()))
      << "); lookups will find nothing (--stamp-key names the key of the phonetic data)\n";
}

}  // namespace EngineQuery

int RunEngineQuery(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  using EngineQuery::kQueryProgram;
  std::string configurationPath, query, bodyPath, keyFile;
  bool administration = false;
  SQueryRequestOrigin origin{"http://127.0.0.1/tvo", "localhost", "127.0.0.1"};
  ToolArgs::CParser args(kQueryProgram,
                         "Starts the engine with CFG and serves one query-string request (such as "
                         "'rt=gp&uri=...&cinitial=h') as a host does: the query string and body are decoded by "
                         "the request context, answered by the engine, and the header block and body are "
                         "printed on standard output exactly as a client gets them. The result code follows "
                         "on standard error.");
  args.Text("body", 0, "FILE", &bodyPath, "a form body (or an XML message) sent with the request; - reads "
                                          "standard input", "none");
  args.Text("client", 0, "ADDR", &origin.clientAddress, "the client address the engine is told");
  args.Text("app-url", 0, "URL", &origin.applicationURL,
            "the application URL the host answers under: the base of the file and page URLs in replies");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "the public key that checks stamped data files, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Flag("admin", 0, &administration,
            "serve the administrative requests too (ig, bcm, lcm, did, im), which the engine refuses otherwise");
  args.Positional("CFG", &configurationPath, "the engine configuration (XML); - reads standard input");
  args.Positional("QUERY", &query, "the query string, with or without a leading '?'");
  args.Epilog(
      "Request types served: GetFile (uri, type, index), gp (uri or uris, cinitial, cpage,\n"
      "pagesize, auto, gpurl, defurl, id, tid), transurl (Url, sl, tl, lv), OL (term, tl,\n"
      "uris ...), inside (query) and, with --admin, ig, bcm, lcm, did and im; see\n"
      "engine/server/web/query_protocol.md. Before inside and OL the words index of\n"
      "the installed glossaries is built when they changed since it was made.\n"
      "\n"
      "exit status: 0 the engine answered with a result of 0 or more, 1 it failed or\n"
      "refused the request (or the request context refused it, or a file could not\n"
      "be read), 2 bad usage.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  if (!query.empty() && query[0] == '?') query.erase(0, 1);
  // Standard input can be read to its end only once, so it cannot supply both texts.
  if (configurationPath == "-" && bodyPath == "-") return args.UsageError("CFG and --body cannot both read standard input");
  std::string keyUsed, error, configuration, body;
  if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) return ToolArgs::Fail(kQueryProgram, error);
  if (!ToolArgs::ReadInput(configurationPath, configuration, error)) return ToolArgs::Fail(kQueryProgram, error);
  if (!bodyPath.empty() && !ToolArgs::ReadInput(bodyPath, body, error)) return ToolArgs::Fail(kQueryProgram, error);

  EngineQuery::COutputSink sink(out);
  CQueryRequestContext context(origin, &sink);
  // A refused request ends here, before the engine is started, so nothing has to be terminated on
  // this path.
  if (!context.Init(query, body)) return ToolArgs::Fail(kQueryProgram, "the request is refused: " + context.ErrorText());
  // Set on each run, with false when --admin is absent, so the refusal does not rest on a default
  // kept elsewhere.
  SetWebAdministration({administration, ""});
  const int init = tvo_init(configuration.c_str(), nullptr);
  if (init != kTvoOk) {
    err << kQueryProgram << ": tvo_init answered " << init << " (tvo-engine status CFG shows the start-up log)\n";
    tvo_terminate();
    return ToolArgs::kExitFailure;
  }
  // The index is built through the started engine and must be ready before the request that
  // searches it.
  if (EngineQuery::UsesWordsIndex(context.Parameters())) EngineQuery::BuildWordsIndex(err);
  const int result = GetCS(nullptr)->ProcessRequest(&context, nullptr, nullptr);
  // Flushing before the result line is written keeps the two in order when both streams end in the
  // same place.
  out.flush();
  tvo_terminate();
  err << "result: " << EngineCodeText(result) << "\n";
  // Positive results count as success too; a negative one gives the failure status even if part of
  // a reply was printed.
  return result >= 0 ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}
