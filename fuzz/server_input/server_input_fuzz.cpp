// The engine's outside input: the first byte picks the mode. Mode 0 reads
// the rest as a configuration text and fills the configuration record from
// it, which either succeeds or answers one of the record's failure codes.
// Mode 1 sends the rest as a request through the C interface to a test
// facade, which answers 0 with a NUL-ended reply or one of the request
// codes.
#include "engine/registry/server_reg.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/core/init_params.h"
#include "engine/server/testing/fake_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kConfiguration[] =
    "<ROOT><DOM_ROOT><CSI_ContentServerConfig></CSI_ContentServerConfig></DOM_ROOT></ROOT>";

IBServerReg* EmbeddedNames() {
  static IBServerReg* names = BuildEmbeddedNamesTree();
  return names;
}

void Configuration(const std::string& text) {
  int consumed = 0;
  int line = 0;
  IBServerReg* tree = GetSR()->from_xml(text.c_str(), &consumed, EmbeddedNames(), &line);
  if (tree == nullptr || !tree->ok()) return;
  IBServerReg* node = tree->open(10006, 12);
  if (node->ok()) {
    TVSInitParams params;
    uint16_t levels[32] = {};
    const int result = params.SetInitialParameters(node, nullptr, levels);
    if (result != 0 && result != kSanityCheckFailedCode && result != kInvalidConfigurationValueCode) std::abort();
  }
  tree->Release();
}

void Request(const std::string& text) {
  static CFakeContent facade;
  static const bool started = [] {
    setenv("TVO_ENGINE_LOG", "/dev/null", 1);
    EngineSeams::SetContentFacade(&facade);
    return tvo_init(kConfiguration, nullptr) == kTvoOk;
  }();
  if (!started) std::abort();
  char* reply = nullptr;
  int length = 0;
  const int result = tvo_processXMLBuffer(text.c_str(), &reply, &length);
  if (result == kTvoOk) {
    if (reply == nullptr || length != static_cast<int>(std::strlen(reply)) + 1) std::abort();
  } else if (reply != nullptr || (result != kTvoEmptyRequest && result != kTvoBadRequest && result != kTvoNoReply)) {
    std::abort();
  }
  tvo_freeMem(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    Configuration(text);
  } else {
    Request(text);
  }
  return 0;
}
