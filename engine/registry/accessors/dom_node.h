#pragma once
// Typed views over registry nodes. A BDomNode views one node of a registry
// tree, reads and writes the node's direct children by id as typed values,
// hands out views of child elements and lists, and keeps every view it
// handed out until it is itself freed. The generated accessor classes (one
// per element of the names schema) derive from it and add one-line members
// with constant ids; BDomList<T> walks the items of a list element.
//
// Ownership: a view owns its node only when it was made over a standalone
// tree (Create(), a root view built without a node, Detach, LoadFromFile);
// freeing an owning view deletes the tree. Views handed out by New/Open/
// GetNext/AddNew/AddKey/Find belong to the view that handed them out.

#include "engine/foundation/strings/string_classes.h"
#include "engine/registry/server_reg.h"

#include <cstdint>
#include <vector>

// The failure result of the string getters and the file members.
inline constexpr int kDomFailure = static_cast<int>(0x80004005u);

// Counts the views alive in the process (tests and the dump tool use it to
// show that every view was released).
class DNodeAllocCounter {
 public:
  static DNodeAllocCounter* Get();
  void Inc();
  void Dec();
  long Count() const;

 private:
  DNodeAllocCounter() = default;
  long m_count = 0;
};

// Hook the generated Create members call with their element id; it checks nothing.
inline void CheckNode(int /*id*/, IBServerReg* /*node*/) {}

class BDomNode {
 public:
  BDomNode(IBServerReg* node, bool own);
  BDomNode(const BDomNode&) = delete;
  BDomNode& operator=(const BDomNode&) = delete;

  // Removes child from the views handed out (it is not released).
  virtual void __Detach(BDomNode* child);
  virtual ~BDomNode();
  // Leaves the parent's list, frees the view and deletes it.
  virtual void Release();

  bool Safe() const;
  // Releases the child views, deletes an owned node; the view then views
  // the null node and owns nothing.
  BDomNode* Free();
  // Takes the node out of its tree and makes this view its owner; the view
  // leaves its parent. The caller releases it.
  BDomNode* Detach();
  // The viewed node; with release the caller takes the tree and the view is freed.
  IBServerReg* GetRoot(bool release);
  // Views a new standalone node with that id and owns it.
  BDomNode* CreateEmpty(int id);
  // The one shared view of the null node; never released by callers.
  static BDomNode* GetNullNode();

  void __AddNodeChild(BDomNode* child);
  void __DelAllNodeChild();

  IBServerReg* GetChild(int id);
  IBServerReg* CreateChild(int id);
  IBServerReg* AddNewChild(int id);
  IBServerReg* Duplicate();
  bool isExist(int id);

  // Values of the node itself (id -1) or of its first child with the id.
  // Setters return 0 when the value was stored, 1 when not.
  int GetIntVal(int id, int def);
  int SetIntVal(int id, int v);
  long long GetIntVal64(int id, long long def);
  int SetIntVal64(int id, long long v);
  double GetDoubleVal(int id, double def);
  int SetDoubleVal(int id, double v);
  int SetStrVal(int id, const char* text);
  int SetStrVal(int id, const wchar_t* text);
  int GetStrVal(int id, TVO::BaseString<char>& out);
  int GetStrVal(int id, TVO::BaseString<wchar_t>& out);
  int GetUtfVal(int id, UtfString& out);
  int SetBuff(int id, const unsigned char* data, int len);
  // A copy of the stored bytes (FreeBuff), *len their number; null and *len 0 when absent.
  unsigned char* GetBuff(int id, int* len);
  // Copies at most cap bytes into dst; *len is the full length (also for a
  // null dst); non-zero when bytes were copied.
  int GetBuffLen(int id, unsigned char* dst, int cap, int* len);
  static void FreeBuff(unsigned char* p);

  int SaveAsXmlFile(const wchar_t* path, IBServerReg* names, bool flag);
  int SaveAsFile(const wchar_t* path);
  int LoadFromFile(const wchar_t* path);

  // Whether the text value of node (id -1) or of its first child with the
  // id is exactly text (one trailing NUL of the stored bytes ignored); false
  // when there is no such text value.
  static bool TextEquals(IBServerReg* node, int id, const BString& text);

  BDomNode* Parent() const { return m_parent; }
  size_t ChildViewCount() const { return m_children.size(); }

 protected:
  // Moves cursor to the first child of list (cursor null) or to the node
  // after it; true while it is on a node, else it is left on the null node.
  static bool StepCursor(IBServerReg* list, IBServerReg*& cursor);

  // The node a value member works on: the node itself for id -1, else the
  // first child with the id (created when create is set).
  IBServerReg* Target(int id, bool create);

  IBServerReg* m_node;
  bool m_own;
  BDomNode* m_parent = nullptr;
  std::vector<BDomNode*> m_children;
};

// A view over a list element: every child of the list node is an item,
// handed out as a view of T.
template <class T>
class BDomList : public BDomNode {
 public:
  BDomList(IBServerReg* node, bool own) : BDomNode(node, own) {}
  static BDomList* Create(IBServerReg* node, bool own) { return new BDomList(node, own); }

  BDomList* Reset() {
    m_cursor = nullptr;
    return this;
  }

  T* GetNext() {
    if (!Step()) return nullptr;
    T* item = T::Create(m_cursor, false);
    __AddNodeChild(item);
    return item;
  }

  // The first item whose key is key. An item class with a fixed key id is
  // compared on the registry node, so only the match gets a view; otherwise
  // views of the items that do not match are released at once. Either way
  // repeated look-ups keep no views behind.
  T* Find(const BString& key) {
    Reset();
    while (Step()) {
      if constexpr (requires { T::kKeyId; }) {
        if (!TextEquals(m_cursor, T::kKeyId, key)) continue;
        T* item = T::Create(m_cursor, false);
        __AddNodeChild(item);
        return item;
      } else {
        T* item = T::Create(m_cursor, false);
        if (item->IsKey(key)) {
          __AddNodeChild(item);
          return item;
        }
        item->Release();
      }
    }
    return nullptr;
  }

  T* AddNew() {
    T* item = T::Create(AddNewChild(2), false);
    __AddNodeChild(item);
    return item;
  }

  T* AddKey(const BString& key) {
    if (T* found = Find(key)) return found;
    T* item = AddNew();
    item->SetKey(key);
    return item;
  }

  int GetNumberOfItems() const { return m_node->num_children(); }

  void __Detach(BDomNode* child) override {
    if (m_cursor != nullptr && child != nullptr && m_cursor == child->GetRoot(false)) {
      IBServerReg* before = m_cursor->prev();
      m_cursor = before->ok() ? before : nullptr;
    }
    BDomNode::__Detach(child);
  }

 private:
  // Moves the cursor to the next item; false past the end (the cursor then
  // stays on the null node until Reset).
  bool Step() { return StepCursor(m_node, m_cursor); }

  IBServerReg* m_cursor = nullptr;
};

// Base of the root classes: built without a node it owns a new standalone
// node with the element's id; Release does nothing, so a root view ends
// with its destructor only.
class BDomRootNode : public BDomNode {
 public:
  BDomRootNode(IBServerReg* node, bool own, int id) : BDomNode(node, own) {
    if (node == nullptr) CreateEmpty(id);
  }
  void Release() override {}
  ~BDomRootNode() override { __DelAllNodeChild(); }
};
