#pragma once
// A registry tree in its binary form, read where it lies without building
// nodes or copying values: for a large stored tree that a reader walks
// once and mostly skips (a start that takes only a few fields of each
// record and keeps long texts as their stored bytes).
//
// The view accepts exactly the input that the tree reader (from_buffer,
// from_file) accepts, with the same failure reasons, and sees the same
// ids, values and children. Its nodes and values point into the input
// (into the view's own bytes for a packed or text envelope): the input must
// outlive the view.

#include "engine/registry/c_val.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class IFileMap;

namespace TVO::Registry {

class CTreeView;

// One node of a tree view; the null node (ok() false) answers id 0, an
// empty value and no children.
class CNodeView {
 public:
  CNodeView() = default;
  bool ok() const { return m_tree != nullptr; }
  int32_t id() const;
  // Info 1, the node's value, read again from the input on each call.
  SValueView value() const;
  CNodeView first_child() const;
  CNodeView next() const;
  // The first child with the id, as IBServerReg::open finds it.
  CNodeView child(int32_t id) const;
  // How many children the node has.
  size_t child_count() const;

 private:
  friend class CTreeView;
  CNodeView(const CTreeView* tree, uint32_t index) : m_tree(tree), m_index(index) {}
  const CTreeView* m_tree = nullptr;
  uint32_t m_index = 0;
};

class CTreeView {
 public:
  CTreeView() = default;
  CTreeView(const CTreeView&) = delete;
  CTreeView& operator=(const CTreeView&) = delete;

  // Reads the binary form in any envelope. false, with
  // GetRegistryReadFailure() saying why, for input the tree reader refuses.
  bool read(const unsigned char* data, size_t len);
  // Maps the file (through the file environment) and reads it; the view
  // keeps the mapping. A file that does not read is reported as the tree
  // reader reports it.
  bool read_file(const wchar_t* path);
  // The root, or the null node before a successful read.
  CNodeView root() const { return m_nodes.empty() ? CNodeView() : CNodeView(this, 0); }

 private:
  friend class CNodeView;
  static constexpr uint32_t kNone = UINT32_MAX;
  // A stored map has hundreds of thousands of nodes, most of them never
  // asked for their value: a node keeps where its value lies, 16 bytes in
  // all, and the value is read again when asked for.
  struct SNode {
    int32_t id = 0;
    uint32_t firstChild = kNone;
    uint32_t next = kNone;
    uint32_t valueAt = kNone;  // offset in the body, kNone for the empty value
  };
  bool index(const unsigned char* body, size_t size, long long expected, size_t base);

  std::vector<SNode> m_nodes;
  const unsigned char* m_body = nullptr;
  size_t m_bodySize = 0;
  ByteVector m_unpacked;
  std::unique_ptr<IFileMap> m_file;
};

}  // namespace TVO::Registry
