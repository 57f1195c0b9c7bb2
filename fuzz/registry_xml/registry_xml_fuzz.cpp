// Reads text as registry XML against the embedded names schema (and with no
// names), and as a names schema of its own; a tree that was read must
// write back as XML. The first byte picks the mode.
#include "engine/registry/server_reg.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

IBServerReg* EmbeddedNames() {
  static IBServerReg* names = BuildEmbeddedNamesTree();
  return names;
}

void WriteBack(IBServerReg* tree, IBServerReg* names) {
  char* text = nullptr;
  int len = 0;
  if (tree->to_xml(&text, &len, names, false) == 0) GetSR()->sr_free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  IBServerReg* sr = GetSR();
  IBServerReg* names = nullptr;
  switch (data[0] % 4) {
    case 0: names = EmbeddedNames(); break;
    case 1: names = EmbeddedNames()->open(10006, 10); break;
    case 2: names = nullptr; break;
    default: {
      IBServerReg* own = sr->name_from_xml(text.c_str());
      if (own->ok()) own->Release();
      return 0;
    }
  }
  int consumed = 0;
  int line = 0;
  IBServerReg* tree = sr->from_xml(text.c_str(), &consumed, names, &line);
  if (tree->ok()) {
    WriteBack(tree, names);
    tree->Release();
  }
  return 0;
}
