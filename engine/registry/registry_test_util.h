#pragma once
// Small helpers shared by the registry tests.

#include "engine/registry/server_reg.h"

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

}  // namespace TVO::Registry::Testing
