// Reads input as registry XML against the embedded names tree (first byte
// even) or as a binary registry buffer (first byte odd), views the tree as
// each root accessor class and exercises every member through the member
// table: getters, list walks past the end, Find and AddKey, a detach in
// mid-walk. Every view made must be gone afterwards.
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/accessors/dom_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

IBServerReg* EmbeddedNames() {
  static IBServerReg* names = BuildEmbeddedNamesTree();
  return names;
}

// The names node of the root element the text starts with, or the whole tree.
IBServerReg* NamesFor(const std::string& text) {
  for (const SDomClass& cls : DomClasses()) {
    if (!cls.root || text.find(cls.tag) == std::string::npos) continue;
    IBServerReg* names = EmbeddedNames()->open(10006, cls.element_id);
    return names->ok() ? names : EmbeddedNames()->open(cls.element_id);
  }
  return EmbeddedNames();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 18)) return 0;
  BDomNode::GetNullNode();
  long views = DNodeAllocCounter::Get()->Count();
  IBServerReg* tree;
  if (data[0] % 2 == 0) {
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    tree = GetSR()->from_xml(text.c_str(), nullptr, NamesFor(text), nullptr);
  } else {
    tree = GetSR()->from_buffer(data + 1, static_cast<int>(size - 1), nullptr);
  }
  if (!tree->ok()) return 0;
  {
    BDomMessageMain message(tree, false);
    BDomCSConfig config(tree, false);
    BDomCSLocalize localize(tree, false);
    BDomPersist persist(tree, false);
    for (BDomNode* root : {static_cast<BDomNode*>(&message), static_cast<BDomNode*>(&config),
                           static_cast<BDomNode*>(&localize), static_cast<BDomNode*>(&persist)}) {
      for (const SDomClass& cls : DomClasses()) {
        if (cls.root) ExerciseDom(root->GetRoot(false), cls);
      }
    }
    std::string dump = DumpDom(tree, *FindRootDomClass(10));
  }
  tree->Release();
  if (DNodeAllocCounter::Get()->Count() != views) std::abort();
  return 0;
}
