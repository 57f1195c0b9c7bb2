#include "engine/registry/accessors/dom_node.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

std::atomic<long> g_live_views{0};

}  // namespace

DNodeAllocCounter* DNodeAllocCounter::Get() {
  static DNodeAllocCounter counter;
  return &counter;
}

void DNodeAllocCounter::Inc() { g_live_views.fetch_add(1, std::memory_order_relaxed); }
void DNodeAllocCounter::Dec() { g_live_views.fetch_sub(1, std::memory_order_relaxed); }
long DNodeAllocCounter::Count() const { return g_live_views.load(std::memory_order_relaxed); }

BDomNode::BDomNode(IBServerReg* node, bool own)
    : m_node(node != nullptr ? node : GetSR()->get_null_node()), m_own(own) {
  DNodeAllocCounter::Get()->Inc();
}

BDomNode::~BDomNode() {
  Free();
  DNodeAllocCounter::Get()->Dec();
}

void BDomNode::Release() {
  // A view released by whoever received it must not stay in its parent's
  // list, or the parent would release it a second time. Its node stays in
  // the tree, so a list's cursor stays where it is (the list's own
  // __Detach would step it back and hand the same item out again).
  if (m_parent != nullptr) {
    BDomNode* parent = m_parent;
    m_parent = nullptr;
    parent->BDomNode::__Detach(this);
  }
  Free();
  delete this;
}

bool BDomNode::Safe() const { return m_node != nullptr && m_node->ok(); }

BDomNode* BDomNode::Free() {
  __DelAllNodeChild();
  if (m_own && Safe()) GetSR()->del(m_node);
  m_own = false;
  m_node = GetSR()->get_null_node();
  return this;
}

void BDomNode::__Detach(BDomNode* child) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

void BDomNode::__AddNodeChild(BDomNode* child) {
  if (child == nullptr) return;
  m_children.push_back(child);
  child->m_parent = this;
}

void BDomNode::__DelAllNodeChild() {
  std::vector<BDomNode*> children;
  children.swap(m_children);
  for (BDomNode* child : children) {
    if (child == nullptr) continue;
    child->m_parent = nullptr;  // already out of the list
    child->Release();
  }
}

BDomNode* BDomNode::Detach() {
  m_own = true;
  if (m_parent != nullptr) {
    BDomNode* parent = m_parent;
    parent->__Detach(this);
    m_parent = nullptr;
  }
  if (Safe()) m_node = m_node->detach();
  return this;
}

IBServerReg* BDomNode::GetRoot(bool release) {
  IBServerReg* node = m_node;
  if (release) {
    m_own = false;
    Free();
  }
  return node;
}

BDomNode* BDomNode::CreateEmpty(int id) {
  // A node owned before is deleted, not leaked.
  Free();
  IBServerReg* node = GetSR()->new_node();
  node->set_id(id);
  m_node = node;
  m_own = true;
  return this;
}

BDomNode* BDomNode::GetNullNode() {
  // Built once and never destroyed, so that it outlives every view that is
  // destroyed at exit.
  static BDomNode* const null_view = new BDomNode(nullptr, false);
  return null_view;
}

IBServerReg* BDomNode::GetChild(int id) { return Safe() ? m_node->open(id) : nullptr; }

IBServerReg* BDomNode::CreateChild(int id) { return Safe() ? m_node->create(id) : nullptr; }

IBServerReg* BDomNode::AddNewChild(int id) { return Safe() ? m_node->insert_last_child(id) : nullptr; }

IBServerReg* BDomNode::Duplicate() { return Safe() ? m_node->dup_tree() : GetSR()->get_null_node(); }

bool BDomNode::isExist(int id) {
  if (id == -1) return true;
  if (!Safe()) return false;
  return m_node->open(id)->ok();
}

IBServerReg* BDomNode::Target(int id, bool create) {
  if (!Safe()) return nullptr;
  if (id == -1) return m_node;
  IBServerReg* target = create ? m_node->create(id) : m_node->open(id);
  return target->ok() ? target : nullptr;
}

int BDomNode::GetIntVal(int id, int def) {
  if (!Safe()) return -1;
  IBServerReg* target = Target(id, false);
  return target != nullptr ? target->get_int(def) : def;
}

int BDomNode::SetIntVal(int id, int v) {
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set(v) == 0 ? 0 : 1;
}

long long BDomNode::GetIntVal64(int id, long long def) {
  if (!Safe()) return -1;
  IBServerReg* target = Target(id, false);
  return target != nullptr ? target->get_int64(def) : def;
}

int BDomNode::SetIntVal64(int id, long long v) {
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set(v) == 0 ? 0 : 1;
}

double BDomNode::GetDoubleVal(int id, double def) {
  if (!Safe()) return -1.0;
  IBServerReg* target = Target(id, false);
  return target != nullptr ? target->get_double(def) : def;
}

int BDomNode::SetDoubleVal(int id, double v) {
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set_double(v) == 0 ? 0 : 1;
}

int BDomNode::SetStrVal(int id, const char* text) {
  if (text == nullptr) return 1;
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set_utf8(text, -1) == 0 ? 0 : 1;
}

int BDomNode::SetStrVal(int id, const wchar_t* text) {
  if (text == nullptr) return 1;
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set(text) == 0 ? 0 : 1;
}

namespace {

// The stored bytes of a value less one trailing NUL; false when the value
// has no bytes (absent, or a number).
bool read_text(IBServerReg* target, std::string& out) {
  out.clear();
  if (target == nullptr) return false;
  int len = 0;
  char* bytes = target->get_buf(&len);
  if (bytes == nullptr) return false;
  if (len > 0 && bytes[len - 1] == '\0') --len;
  if (len > 0) out.assign(bytes, static_cast<size_t>(len));
  GetSR()->sr_free(bytes);
  return true;
}

}  // namespace

bool BDomNode::TextEquals(IBServerReg* node, int id, const BString& text) {
  if (node == nullptr || !node->ok()) return false;
  IBServerReg* target = id == -1 ? node : node->open(id);
  if (!target->ok()) return false;
  int len = 0;
  char* bytes = target->get_buf(&len);
  if (bytes == nullptr) return false;
  if (len > 0 && bytes[len - 1] == '\0') --len;
  bool same = static_cast<size_t>(len) == text.size() && (len == 0 || std::memcmp(bytes, text.data(), text.size()) == 0);
  GetSR()->sr_free(bytes);
  return same;
}

int BDomNode::GetStrVal(int id, TVO::BaseString<char>& out) {
  // Straight into out: no second copy of the text.
  return read_text(Target(id, false), out) ? 0 : kDomFailure;
}

int BDomNode::GetStrVal(int id, TVO::BaseString<wchar_t>& out) {
  std::string text;
  bool read = read_text(Target(id, false), text);
  BWString wide;
  if (read) wide.FromUTF8(text.c_str());
  out.assign(wide);
  return read ? 0 : kDomFailure;
}

int BDomNode::GetUtfVal(int id, UtfString& out) { return read_text(Target(id, false), out) ? 0 : kDomFailure; }

int BDomNode::SetBuff(int id, const unsigned char* data, int len) {
  // A negative length would make the registry read up to a NUL the
  // caller's bytes may not have.
  if (len < 0 || (data == nullptr && len > 0)) return 1;
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set(data, len) == 0 ? 0 : 1;
}

unsigned char* BDomNode::GetBuff(int id, int* len) {
  if (len != nullptr) *len = 0;
  IBServerReg* target = Target(id, false);
  if (target == nullptr) return nullptr;
  int n = 0;
  char* bytes = target->get_buf(&n);
  if (bytes != nullptr && len != nullptr) *len = n;
  return reinterpret_cast<unsigned char*>(bytes);
}

int BDomNode::GetBuffLen(int id, unsigned char* dst, int cap, int* len) {
  if (len != nullptr) *len = 0;
  IBServerReg* target = Target(id, false);
  if (target == nullptr) return 0;
  int n = 0;
  char* bytes = target->get_buf(&n);
  if (bytes == nullptr) return 0;
  if (len != nullptr) *len = n;
  int copy = dst == nullptr || cap <= 0 ? 0 : std::min(cap, n);
  if (copy > 0) std::memcpy(dst, bytes, static_cast<size_t>(copy));
  GetSR()->sr_free(bytes);
  return copy > 0 ? 1 : 0;
}

void BDomNode::FreeBuff(unsigned char* p) {
  if (p != nullptr) GetSR()->sr_free(p);
}

int BDomNode::SaveAsXmlFile(const wchar_t* path, IBServerReg* names, bool flag) {
  if (!Safe() || path == nullptr) return kDomFailure;
  return m_node->to_xml_file(path, names, flag) == 0 ? 0 : kDomFailure;
}

int BDomNode::SaveAsFile(const wchar_t* path) {
  if (!Safe() || path == nullptr) return kDomFailure;
  return m_node->to_file(path, kFormCrc, true) == 0 ? 0 : kDomFailure;
}

int BDomNode::LoadFromFile(const wchar_t* path) {
  Free();
  if (path == nullptr) return kDomFailure;
  m_node = GetSR()->from_file(path);
  if (!Safe()) {
    m_node = GetSR()->get_null_node();
    return kDomFailure;
  }
  m_own = true;
  return 0;
}
