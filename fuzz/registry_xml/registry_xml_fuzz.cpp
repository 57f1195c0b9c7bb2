// Reads text as registry XML against the embedded names schema (and with no
// names), and as a names schema of its own; a tree that was read must
// write back as XML, and its binary form must read back to the same tree.
// The first byte picks the mode.
#include "engine/registry/server_reg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

IBServerReg* EmbeddedNames() {
  static IBServerReg* names = BuildEmbeddedNamesTree();
  return names;
}

// The tree's plain binary encoding: what a round trip must keep.
bool Encode(IBServerReg* tree, std::vector<unsigned char>& out) {
  unsigned char* data = nullptr;
  int len = 0;
  if (tree->to_buffer(&data, &len, kFormPlain, nullptr, 0) != 0) return false;
  out.assign(data, data + len);
  GetSR()->sr_free(data);
  return true;
}

// Writes the tree as XML and as binary, reads both back and compares.
void WriteBack(IBServerReg* tree, IBServerReg* names) {
  std::vector<unsigned char> plain;
  if (!Encode(tree, plain)) return;
  IBServerReg* back = GetSR()->from_buffer(plain.data(), static_cast<int>(plain.size()), nullptr);
  std::vector<unsigned char> again;
  const bool same = back->ok() && Encode(back, again) && again == plain;
  if (back->ok()) back->Release();
  if (!same) std::abort();
  char* text = nullptr;
  int len = 0;
  if (tree->to_xml(&text, &len, names, false) != 0) return;
  IBServerReg* reread = GetSR()->from_xml(text, nullptr, names, nullptr);
  GetSR()->sr_free(text);
  again.clear();
  const bool kept = reread->ok() && Encode(reread, again) && again == plain;
  if (reread->ok()) reread->Release();
  if (!kept) std::abort();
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
