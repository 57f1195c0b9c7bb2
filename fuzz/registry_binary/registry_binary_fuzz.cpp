// Reads bytes as a registry envelope and as a bare node body; whatever is
// read must write back out in every form, and each form must read back to
// the same tree (compared through its plain encoding). A refusal must say
// why. The first byte picks the mode so that the envelope forms can be
// reached from any seed.
#include "engine/registry/server_reg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool Encode(IBServerReg* tree, int form, Bytes& out) {
  unsigned char* data = nullptr;
  int len = 0;
  if (tree->to_buffer(&data, &len, form, nullptr, 0) != 0) return false;
  out.assign(data, data + len);
  GetSR()->sr_free(data);
  return true;
}

void WriteBack(IBServerReg* tree) {
  Bytes plain;
  if (!Encode(tree, kFormPlain, plain)) return;  // too large to write
  for (int form : {kFormCrc, kFormPlain, kFormCompressed, kFormText}) {
    Bytes written;
    if (!Encode(tree, form, written)) std::abort();
    IBServerReg* back = GetSR()->from_buffer(written.data(), static_cast<int>(written.size()), nullptr);
    if (!back->ok()) std::abort();
    Bytes again;
    const bool same = Encode(back, kFormPlain, again) && again == plain;
    back->Release();
    if (!same) std::abort();
  }
}

void RefusalSaysWhy() {
  if (GetRegistryReadFailure().reason == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const bool bare = (data[0] & 1) != 0;
  const unsigned char* bytes = data + 1;
  const int len = static_cast<int>(size - 1);
  IBServerReg* sr = GetSR();
  sr->get_buf_len(bytes, len);
  if (bare) {
    int pos = 0;
    while (pos < len) {
      int before = pos;
      IBServerReg* node = sr->from_buffer(bytes, len, &pos);
      if (!node->ok()) {
        RefusalSaysWhy();
        break;
      }
      WriteBack(node);
      node->Release();
      if (pos <= before) break;
    }
  } else {
    IBServerReg* tree = sr->from_buffer(bytes, len, nullptr);
    if (tree->ok()) {
      WriteBack(tree);
      tree->Release();
    } else {
      RefusalSaysWhy();
    }
  }
  return 0;
}
