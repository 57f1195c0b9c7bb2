// Reads bytes as a registry envelope and as a bare node body; whatever is
// read must write back out. The first byte picks the mode so that the
// envelope forms can be reached from any seed.
#include "engine/registry/server_reg.h"

#include <cstddef>
#include <cstdint>

namespace {

void WriteBack(IBServerReg* tree) {
  for (int form : {kFormCrc, kFormPlain, kFormCompressed, kFormText}) {
    unsigned char* out = nullptr;
    int len = 0;
    if (tree->to_buffer(&out, &len, form, nullptr, 0) == 0) GetSR()->sr_free(out);
  }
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
      if (!node->ok()) break;
      WriteBack(node);
      node->Release();
      if (pos <= before) break;
    }
  } else {
    IBServerReg* tree = sr->from_buffer(bytes, len, nullptr);
    if (tree->ok()) {
      WriteBack(tree);
      tree->Release();
    }
  }
  return 0;
}
