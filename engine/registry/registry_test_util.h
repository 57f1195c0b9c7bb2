#pragma once
// Small helpers shared by the registry tests.

#include "engine/registry/server_reg.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TVO::Registry::Testing {

// A standalone tree that ends with the test.
struct STree {
  IBServerReg* root = GetSR()->new_node();
  STree() = default;
  STree(const STree&) = delete;
  STree& operator=(const STree&) = delete;
  ~STree() { root->Release(); }
};

inline std::vector<int> child_ids(IBServerReg* node) {
  std::vector<int> ids;
  for (IBServerReg* c = node->get_first_child(); c->ok(); c = c->next()) ids.push_back(c->get_id());
  return ids;
}

// The node in binary form `form`; empty when it does not encode.
inline std::vector<unsigned char> to_bytes(IBServerReg* node, int form, const c_set* ids = nullptr, int marked = 0) {
  unsigned char* data = nullptr;
  int len = 0;
  if (node->to_buffer(&data, &len, form, ids, marked) != 0) return std::vector<unsigned char>();
  std::vector<unsigned char> out(data, data + len);
  GetSR()->sr_free(data);
  return out;
}

inline IBServerReg* from_bytes(const std::vector<unsigned char>& bytes) {
  return GetSR()->from_buffer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

// The whole file, as bytes.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace TVO::Registry::Testing
