// Query-string requests with fuzzed values through the engine facade and
// the hosts' request context, over a small engine home (two glossaries
// sharing terms, one with an icon and embedded files). The first byte
// chooses the request type (GetFile, gp, transurl, or none: the rest is the
// whole query string); the rest follows "rt=TYPE&". Whatever comes back: a
// body sent under the XML header parses; a failed GetFile sends nothing; a
// failed gp sends the empty page; every transurl reply is HTML.
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/host.h"
#include "engine/server/testing/small_glossaries.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/server/web/query_request_context.h"
#include "engine/server/web/request_parameters.h"

#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CRecordingSink : public IQueryReplySink {
public:
  std::vector<std::string> headers;
  std::string body;
  bool SendHeaders(const char* text, int length) override {
    headers.emplace_back(text, static_cast<size_t>(length));
    return true;
  }
  bool SendBody(const unsigned char* bytes, int length) override {
    body.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return true;
  }
  bool SetAutomaticFlush(bool) override { return true; }
};

BContentImpl& Facade() {
  static BContentImpl facade;
  static BSimpleHost host;
  static const bool started = [] {
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path().string() + "/tvo_query_pages_fuzz/";
    fs::remove_all(folder);
    fs::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    STVDFixture files =
        ServerTesting::SmallGlossaryFixture("fz!files!a", '\x01', ServerTesting::SmallTerms({"file", "folder"}));
    files.properties[11] = "icon";
    files.files = {{"notes", "n"}, {"p.bmp", "BM"}, {"r.txt", "read"}};
    if (!ServerTesting::WriteSmallGlossary(folder + "g/fr.tvd", "fz!en-fr!a", '\x01',
                                           ServerTesting::SmallTerms({"9lives", "hat", "house", "milk", "mouse"})) ||
        !ServerTesting::WriteSmallGlossary(folder + "g/de.tvd", "fz!en-de!a", '\x06',
                                           ServerTesting::SmallTerms({"hello", "milk", "moon"})) ||
        !ServerTesting::WriteFixtureGlossary(folder + "g/files.tvd", files)) {
      return false;
    }
    std::ofstream(folder + "mime.types") << "text/plain txt\n";
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "g/").c_str());
    config.SetInitialVersion("8.0.1");
    config.NewWebServices()->NewFileServer()->SetMimeTypesFileName((folder + "mime.types").c_str());
    const bool ok = facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) == 0;
    root->Release();
    return ok;
  }();
  if (!started) std::abort();
  return facade;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"GetFile", "gp", "transurl", nullptr};
  const char* const type = kTypes[data[0] % 4];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string query = type != nullptr ? std::string("rt=") + type + "&" + rest : rest;
  CRecordingSink sink;
  CQueryRequestContext context({"http://127.0.0.1:8080/tvo", "localhost", "127.0.0.1"}, &sink);
  if (!context.Init(query, "")) return 0;
  // The type the handler reads: a later "rt" of the fuzzed rest wins.
  CWRParametersMap parameters;
  for (const std::string& text : context.Parameters()) parameters.AddParameterText(text.data(), text.size());
  TVO::BaseString<char> given;
  parameters.GetParameter("rt", given);
  auto is = [&given](const char* name) { return my_stricmp(given.c_str(), name) == 0; };
  const int result = Facade().ProcessRequest(&context, nullptr, nullptr);
  if (sink.headers.size() > 1) std::abort();
  const std::string header = sink.headers.empty() ? "" : sink.headers[0];
  if (header.find("Content-type: text/xml\r\n") != std::string::npos && !FuzzXml::DocumentParses(sink.body)) std::abort();
  // Header blocks end with their one empty line and hold no other.
  if (!header.empty() && header.find("\r\n\r\n") != header.size() - 4) std::abort();
  if (is("GetFile") && result < 0 && (!sink.headers.empty() || !sink.body.empty())) std::abort();
  if (is("gp") && result < 0 && sink.body != "<div></div>") std::abort();
  if (is("transurl") && header != "Content-type: text/html\r\n\r\n") std::abort();
  return 0;
}
