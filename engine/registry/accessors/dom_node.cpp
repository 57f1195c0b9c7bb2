#include "engine/registry/accessors/dom_node.h"

#include "engine/registry/server_reg_impl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

// The value members below reach the registry's nodes directly: every node
// is a server_reg_impl, so they take the registry lock once per call, run
// the registry's own unlocked steps under it (no virtual call) and read
// text in place instead of through a copy. They do what the public calls
// they stand for (open, create, get_int, set, get_buf ...) do.

using TVO::Registry::SRLockGuard;

namespace {

// Live views are counted per thread, since a view is made and freed on
// every Open/New/GetNext and a locked add on one shared counter costs as
// much as the rest of a getter. Each of the first kOwnSlots threads that
// make or free a view gets a slot only it writes (a plain load and store);
// later threads share the last slot with atomic adds. A slot keeps its
// counts after its thread ends, so a view made on one thread and freed on
// another still sums to zero; Count adds the slots.
constexpr int kOwnSlots = 64;
struct alignas(64) SViewSlot {
  std::atomic<long> n{0};
};
constinit SViewSlot g_view_slots[kOwnSlots + 1];
constinit std::atomic<int> g_next_view_slot{0};
constinit thread_local int t_view_slot = -1;

void AddViews(long d) {
  int slot = t_view_slot;
  if (slot < 0) {
    slot = g_next_view_slot.fetch_add(1, std::memory_order_relaxed);
    if (slot < 0 || slot > kOwnSlots) slot = kOwnSlots;
    t_view_slot = slot;
  }
  std::atomic<long>& n = g_view_slots[slot].n;
  if (slot == kOwnSlots) {
    n.fetch_add(d, std::memory_order_relaxed);
  } else {
    n.store(n.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
  }
}

server_reg_impl* Live(IBServerReg* node) { return server_reg_impl::live(node); }

// Under the lock: the node a value member works on, the node itself for
// id -1; null when absent (or not made).
server_reg_impl* At(server_reg_impl* node, int id) { return id == -1 ? node : node->i_child(id); }
server_reg_impl* AtOrCreate(server_reg_impl* node, int id) {
  return id == -1 ? node : node->i_create(id, nullptr, 0);
}

// Under the lock: the stored value of a node, null when it has none.
const TVO::Registry::c_val* ValueOf(server_reg_impl* node) {
  return node != nullptr ? node->i_info(IT_VAL) : nullptr;
}

// Under the lock: stores a value made by make into info id of node; 0 when
// stored, 1 when not (the value could not be made or the info not added).
template <class Make>
int Store(server_reg_impl* node, int info_id, Make make) {
  if (node == nullptr) return 1;
  TVO::Registry::c_val fresh;
  if (!make(fresh)) return 1;
  TVO::Registry::c_val* slot = node->i_info_slot(info_id);
  if (slot == nullptr) return 1;
  slot->set(&fresh);
  return 0;
}

// Under the lock: the stored bytes of a text value less one trailing NUL;
// null when the value has no bytes (absent, or a number).
const char* TextOf(server_reg_impl* node, size_t* len) {
  const TVO::Registry::c_val* value = ValueOf(node);
  int n = 0;
  const unsigned char* bytes = value != nullptr ? value->get_buf_ptr(&n) : nullptr;
  if (bytes == nullptr) return nullptr;
  if (n > 0 && bytes[n - 1] == '\0') --n;
  *len = static_cast<size_t>(n);
  return reinterpret_cast<const char*>(bytes);
}

}  // namespace

DNodeAllocCounter* DNodeAllocCounter::Get() {
  static DNodeAllocCounter counter;
  return &counter;
}

void DNodeAllocCounter::Inc() { AddViews(1); }
void DNodeAllocCounter::Dec() { AddViews(-1); }
long DNodeAllocCounter::Count() const {
  long total = 0;
  for (const SViewSlot& slot : g_view_slots) total += slot.n.load(std::memory_order_relaxed);
  return total;
}

BDomNode::BDomNode(IBServerReg* node, bool own)
    : m_node(node != nullptr ? node : server_reg_impl::null_node()), m_own(own) {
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

bool BDomNode::Safe() const { return Live(m_node) != nullptr; }

BDomNode* BDomNode::Free() {
  __DelAllNodeChild();
  if (m_own && Safe()) GetSR()->del(m_node);
  m_own = false;
  m_node = server_reg_impl::null_node();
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

IBServerReg* BDomNode::GetChild(int id) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return nullptr;
  SRLockGuard hold;
  server_reg_impl* child = node->i_child(id);
  return child != nullptr ? child : server_reg_impl::null_node();
}

IBServerReg* BDomNode::CreateChild(int id) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return nullptr;
  SRLockGuard hold;
  server_reg_impl* child = node->i_create(id, nullptr, 0);
  return child != nullptr ? child : server_reg_impl::null_node();
}

IBServerReg* BDomNode::AddNewChild(int id) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return nullptr;
  SRLockGuard hold;
  server_reg_impl* child = server_reg_impl::make(id);
  if (child == nullptr) return server_reg_impl::null_node();
  node->i_link_last_child(child);
  return child;
}

bool BDomNode::StepCursor(IBServerReg* list, IBServerReg*& cursor) {
  server_reg_impl* from = Live(cursor == nullptr ? list : cursor);
  server_reg_impl* to = nullptr;
  if (from != nullptr) {
    SRLockGuard hold;
    to = cursor == nullptr ? from->i_first_child() : from->i_next();
  }
  cursor = to != nullptr ? to : server_reg_impl::null_node();
  return to != nullptr;
}

IBServerReg* BDomNode::Duplicate() { return Safe() ? m_node->dup_tree() : GetSR()->get_null_node(); }

bool BDomNode::isExist(int id) {
  if (id == -1) return true;
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return false;
  SRLockGuard hold;
  return node->i_child(id) != nullptr;
}

IBServerReg* BDomNode::Target(int id, bool create) {
  if (!Safe()) return nullptr;
  if (id == -1) return m_node;
  IBServerReg* target = create ? m_node->create(id) : m_node->open(id);
  return target->ok() ? target : nullptr;
}

int BDomNode::GetIntVal(int id, int def) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return -1;
  SRLockGuard hold;
  const TVO::Registry::c_val* value = ValueOf(At(node, id));
  return value != nullptr ? value->get_int(def) : def;
}

int BDomNode::SetIntVal(int id, int v) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 1;
  SRLockGuard hold;
  return Store(AtOrCreate(node, id), IT_VAL, [&](TVO::Registry::c_val& c) { return c.set_int(v) != nullptr; });
}

long long BDomNode::GetIntVal64(int id, long long def) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return -1;
  SRLockGuard hold;
  const TVO::Registry::c_val* value = ValueOf(At(node, id));
  return value != nullptr ? value->get_int64(def) : def;
}

int BDomNode::SetIntVal64(int id, long long v) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 1;
  SRLockGuard hold;
  return Store(AtOrCreate(node, id), IT_VAL, [&](TVO::Registry::c_val& c) { return c.set_int64(v) != nullptr; });
}

double BDomNode::GetDoubleVal(int id, double def) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return -1.0;
  SRLockGuard hold;
  const TVO::Registry::c_val* value = ValueOf(At(node, id));
  return value != nullptr ? value->get_double(def) : def;
}

int BDomNode::SetDoubleVal(int id, double v) {
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 1;
  SRLockGuard hold;
  return Store(AtOrCreate(node, id), IT_VAL, [&](TVO::Registry::c_val& c) { return c.set_double(v) != nullptr; });
}

int BDomNode::SetStrVal(int id, const char* text) {
  if (text == nullptr) return 1;
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 1;
  SRLockGuard hold;
  // As set_utf8: the bytes with their NUL, then the UTF-8 mark.
  server_reg_impl* target = AtOrCreate(node, id);
  if (target != nullptr && target->i_infos().empty()) {
    // Room for both infos at once rather than a second allocation.
    try {
      target->i_infos().reserve(2);
    } catch (const std::bad_alloc&) {
      return 1;
    }
  }
  if (Store(target, IT_VAL, [&](TVO::Registry::c_val& c) { return c.set_buf(text, -1) != nullptr; }) != 0) return 1;
  return Store(target, IT_UTF8, [](TVO::Registry::c_val& c) { return c.set_int(1) != nullptr; });
}

int BDomNode::SetStrVal(int id, const wchar_t* text) {
  if (text == nullptr) return 1;
  // One lock around both calls: the nested entries cost a counter.
  SRLockGuard hold;
  IBServerReg* target = Target(id, true);
  return target != nullptr && target->set(text) == 0 ? 0 : 1;
}

namespace {

// The stored bytes of the value at id less one trailing NUL, straight into
// out; false when the value has no bytes (absent, or a number).
bool read_text(IBServerReg* view_node, int id, std::string& out) {
  out.clear();
  server_reg_impl* node = Live(view_node);
  if (node == nullptr) return false;
  SRLockGuard hold;
  size_t len = 0;
  const char* bytes = TextOf(At(node, id), &len);
  if (bytes == nullptr) return false;
  out.assign(bytes, len);
  return true;
}

}  // namespace

bool BDomNode::TextEquals(IBServerReg* node, int id, const BString& text) {
  server_reg_impl* live = Live(node);
  if (live == nullptr) return false;
  SRLockGuard hold;
  size_t len = 0;
  const char* bytes = TextOf(At(live, id), &len);
  return bytes != nullptr && len == text.size() && (len == 0 || std::memcmp(bytes, text.data(), len) == 0);
}

int BDomNode::GetStrVal(int id, TVO::BaseString<char>& out) {
  return read_text(m_node, id, out) ? 0 : kDomFailure;
}

int BDomNode::GetStrVal(int id, TVO::BaseString<wchar_t>& out) {
  std::string text;
  bool read = read_text(m_node, id, text);
  BWString wide;
  if (read) wide.FromUTF8(text.c_str());
  out.assign(wide);
  return read ? 0 : kDomFailure;
}

int BDomNode::GetUtfVal(int id, UtfString& out) { return read_text(m_node, id, out) ? 0 : kDomFailure; }

int BDomNode::SetBuff(int id, const unsigned char* data, int len) {
  // A negative length would make the registry read up to a NUL the
  // caller's bytes may not have.
  if (len < 0 || (data == nullptr && len > 0)) return 1;
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 1;
  SRLockGuard hold;
  return Store(AtOrCreate(node, id), IT_VAL, [&](TVO::Registry::c_val& c) { return c.set_buf(data, len) != nullptr; });
}

unsigned char* BDomNode::GetBuff(int id, int* len) {
  if (len != nullptr) *len = 0;
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return nullptr;
  SRLockGuard hold;
  const TVO::Registry::c_val* value = ValueOf(At(node, id));
  if (value == nullptr) return nullptr;
  int n = 0;
  char* bytes = value->get_buf(&n, TVO::Registry::CONV_AS_STORED);
  if (bytes != nullptr && len != nullptr) *len = n;
  return reinterpret_cast<unsigned char*>(bytes);
}

int BDomNode::GetBuffLen(int id, unsigned char* dst, int cap, int* len) {
  if (len != nullptr) *len = 0;
  server_reg_impl* node = Live(m_node);
  if (node == nullptr) return 0;
  SRLockGuard hold;
  const TVO::Registry::c_val* value = ValueOf(At(node, id));
  int n = 0;
  const unsigned char* bytes = value != nullptr ? value->get_buf_ptr(&n) : nullptr;
  if (bytes == nullptr) return 0;
  if (len != nullptr) *len = n;
  int copy = dst == nullptr || cap <= 0 ? 0 : std::min(cap, n);
  if (copy > 0) std::memcpy(dst, bytes, static_cast<size_t>(copy));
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
