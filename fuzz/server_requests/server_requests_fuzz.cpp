// Requests through a request context to the engine facade, started over an
// empty glossaries folder: the first byte says whether the rest is the
// context's text or its raw input (the text then being one letter). Every
// request either is answered 0 with one header block and one reply, or is
// refused with one of the facade's codes and nothing sent; the context's
// references are given back. Query strings only give their references back
// here; fuzz/query_pages checks their replies.
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/host.h"
#include "engine/server/replier/content_replier.h"
#include "engine/server/testing/fake_request_context.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class CRawContext : public FakeRequestContext {
public:
  std::string raw;
  const unsigned char* GetRawInputBuffer() const override {
    return reinterpret_cast<const unsigned char*>(raw.data());
  }
  int GetRawInputLength() const override { return static_cast<int>(raw.size()); }
};

BContentImpl& Facade() {
  static BContentImpl facade;
  static BSimpleHost host;
  static const bool started = [] {
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tvo_server_requests_fuzz/";
    std::filesystem::create_directories(folder + "g");
    std::ofstream(folder + "names.xml") << GetEmbeddedNamesSchema();
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "g/").c_str());
    config.SetCSINamesXMLFilePath((folder + "names.xml").c_str());
    const bool ok = facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host) >= 0;
    root->Release();
    return ok;
  }();
  if (!started) std::abort();
  return facade;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  CRawContext context;
  if (data[0] % 2 == 0) {
    // A text stops at its first NUL, as a context's text does.
    context.input = std::string(rest.c_str());
  } else {
    context.input = "x";
    context.raw = rest;
  }
  const int result = Facade().ProcessRequest(&context, nullptr, nullptr);
  if (context.references != 1) std::abort();
  // Query strings have their own replies (fuzz/query_pages).
  const std::string& text = context.input;
  if (!text.empty() && text[0] != '<' && text.find('=') != std::string::npos) return 0;
  if (result == 0) {
    if (context.headers.size() != 1 || context.blocks.size() != 1) std::abort();
  } else if (result != kInvalidClientRequestCode && result != kContentServerReplyEmptyCode) {
    std::abort();
  } else if (!context.headers.empty() || !context.blocks.empty()) {
    std::abort();
  }
  return 0;
}
