// The lite client's packed query through the whole replier, over a small
// engine home of two glossaries with their words index. The first byte
// chooses the "escape" flag and whether the rest is sent as it stands (the
// Base64 check is fuzzed) or Base64-encoded (the packed pairs are). A
// request the context takes always answers 0, and whatever is sent under
// the XML header is a document that parses.
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/host.h"
#include "engine/server/testing/small_glossaries.h"
#include "engine/server/web/query_request_context.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CLiteClientSink : public IQueryReplySink {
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

BContentImpl& LiteClientFacade() {
  static BContentImpl facade;
  static BSimpleHost host;
  static const bool started = [] {
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path().string() + "/tvo_lite_client_fuzz/";
    fs::remove_all(folder);
    fs::create_directories(folder + "g");
    setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
    if (!ServerTesting::WriteSmallGlossary(folder + "g/fr.tvd", "fz!en-fr!a", '\x01',
                                           ServerTesting::SmallTerms({"hat", "house", "milk", "mouse"})) ||
        !ServerTesting::WriteSmallGlossary(folder + "g/de.tvd", "fz!en-de!a", '\x06',
                                           ServerTesting::SmallTerms({"hello", "house", "milk"})) ||
        !TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey)) {
      return false;
    }
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "g/").c_str());
    config.SetInitialVersion("8.0.1");
    config.NewCorrections()->SetMetaphoneDataFilePath(TVO_FUZZ_METAPHONE_DAT);
    const bool ok = facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) == 0;
    root->Release();
    return ok && facade.BuildGlobalTermIndex();
  }();
  if (!started) std::abort();
  return facade;
}

std::string FormEscaped(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool escape = (data[0] & 1) != 0;
  const bool encode = (data[0] & 2) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string query = rest;
  if (encode) {
    TVO::BaseString<char> base64;
    Base64Encode(reinterpret_cast<const unsigned char*>(rest.data()), static_cast<unsigned>(rest.size()), base64);
    query.assign(base64.data(), base64.size());
  }
  CLiteClientSink sink;
  CQueryRequestContext context({"http://127.0.0.1:8080/tvo", "localhost", "127.0.0.1"}, &sink);
  const std::string body = "rt=inside&escape=" + std::string(escape ? "1" : "0") + "&query=" + FormEscaped(query);
  // Raw bytes that are not UTF-8 are refused by the request context (the
  // front door answers 400); Base64 text never is.
  if (!context.Init("", body)) {
    if (encode) std::abort();
    return 0;
  }
  if (LiteClientFacade().ProcessRequest(&context, nullptr, nullptr) != 0) std::abort();
  if (sink.headers.size() > 1) std::abort();
  const std::string header = sink.headers.empty() ? "" : sink.headers[0];
  if (header.find("Content-type: text/xml\r\n") != std::string::npos && !FuzzXml::DocumentParses(sink.body)) std::abort();
  return 0;
}
