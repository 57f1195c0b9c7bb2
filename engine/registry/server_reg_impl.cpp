/*
 * Keeps the registry's nodes: their lifetime, their links, their infos and the lock that callers
 * go through. Public methods check that the node is live, take SRLockGuard and then work through
 * the i_ helpers, which do neither themselves. A node holds one forward link, one back link whose
 * meaning depends on m_link_kind, and a list of infos sorted by id. Failures come back as the null
 * node, a default or an error code, so chained calls need no checks between steps. Typed setters
 * and getters funnel through store_info and read_info, which hold the lock around one c_val.
 */
#include "engine/registry/server_reg_impl.h"

#include "engine/foundation/threads/crash_guard.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/utf8_codec.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

using TVO::Registry::kGuard1Dead;
using TVO::Registry::kGuard1Live;
using TVO::Registry::kGuard2Dead;
using TVO::Registry::kGuard2Live;
using TVO::Registry::SInfo;
using TVO::Registry::SRLockGuard;

namespace {

#ifndef NDEBUG
// Debug builds keep the set of live nodes, so that ok() of a stale pointer
// answers false without reading the freed memory.
struct SLiveNodes {
  // Separate from the registry lock, so liveness can be tested before that lock is taken.
  std::mutex mutex;
  std::unordered_set<const void*> nodes;
};
SLiveNodes& live_nodes() {
  static auto* set = new SLiveNodes;  // outlives every static node
  return *set;
}
#endif

// "%ls." as a warning.
constexpr int kRegistryWarningCode = static_cast<int>(0x80B17893u);

// Kept in a function-local static, so it is ready on first use; null means that warnings go to the
// log.
RegistryWarningSink& warning_sink() {
  static RegistryWarningSink sink = nullptr;
  return sink;
}

}  // namespace

namespace TVO::Registry {

// The registry lock (see SRLockGuard). Nested entries (a registry call
// inside a merge's callback, an accessor that holds the lock across the
// calls it makes) cost the depth counter only, so it behaves as a
// recursive mutex.
constinit std::mutex g_registry_mutex;
// How many registry entries this thread is inside; above 0 an unshared scope has no effect.
constinit thread_local int t_registry_lock_depth = 0;
// Atomic because EnableGlobalSRProtection may change it while other threads read it.
constinit std::atomic<bool> g_registry_protection_on{true};
// A count and not a flag, so unshared scopes can nest on one thread.
constinit thread_local int t_registry_unshared_depth = 0;

constinit UNullNode g_null_node;

}  // namespace TVO::Registry

// Grows the word list just far enough for the id. Id 37 lands in word 37 / 32 = 1, bit 37 % 32 =
// 5. Negative ids are ignored.
void c_set::add(int id) {
  if (id < 0) return;
  auto word = static_cast<size_t>(id / 32);
  if (m_words.size() <= word) m_words.resize(word + 1, 0);
  m_words[word] |= 1u << (id % 32);
}

// Ids beyond the stored words were never added, so they answer false without growing the set.
bool c_set::member(int id) const {
  if (id < 0) return false;
  auto word = static_cast<size_t>(id / 32);
  return word < m_words.size() && (m_words[word] & (1u << (id % 32))) != 0;
}

void SetRegistryWarningSink(RegistryWarningSink sink) { warning_sink() = sink; }

void RegistryWarning(int code, const char* text) {
  // Read once, so the pointer tested is the pointer called.
  RegistryWarningSink sink = warning_sink();
  if (sink != nullptr) {
    sink(code, text);
  } else {
    ReportLog(kRegistryWarningCode, text);
  }
}

TVO::BaseString<char>& IBServerReg::get_utf8(TVO::BaseString<char>& out) {
  int len = 0;
  char* bytes = get_buf(&len);
  if (bytes == nullptr || len <= 0) {
    out.clear();
  } else {
    // One zero byte at most is dropped: set(const wchar_t*) stores its text with a terminator,
    // while other setters may store none. A value that is a single zero byte gives an empty
    // string.
    if (bytes[len - 1] == '\0') --len;
    out.assign(bytes, static_cast<size_t>(len));
  }
  // Freed here on both paths, also when a buffer came back with length 0.
  if (bytes != nullptr) sr_free(bytes);
  return out;
}

IBServerReg* GetSR() {
  // Built on the first call. The registry object is itself a live node, which is why Release and
  // linkable have to exclude it by address.
  static server_reg_impl registry;
  return &registry;
}

// ---- life of a node ----

server_reg_impl::server_reg_impl() : m_guard1(kGuard1Live), m_guard2(kGuard2Live) {
#ifndef NDEBUG
  // The set is keyed by the IBServerReg address, because in_live_set is handed that pointer type
  // and a derived object's address need not be the same.
  std::lock_guard<std::mutex> hold(live_nodes().mutex);
  live_nodes().nodes.insert(static_cast<const void*>(static_cast<IBServerReg*>(this)));
#endif
}

server_reg_impl::~server_reg_impl() {
  m_guard1 = kGuard1Dead;
  m_guard2 = kGuard2Dead;
#ifndef NDEBUG
  // The entry goes before the memory is freed. If the allocator hands the same address out again,
  // the constructor of the new node adds it afresh.
  std::lock_guard<std::mutex> hold(live_nodes().mutex);
  live_nodes().nodes.erase(static_cast<const void*>(static_cast<IBServerReg*>(this)));
#endif
}

#ifndef NDEBUG
bool server_reg_impl::in_live_set(const IBServerReg* node) {
  std::lock_guard<std::mutex> hold(live_nodes().mutex);
  return live_nodes().nodes.count(static_cast<const void*>(node)) != 0;
}
#endif

// Returns null when memory runs out, and the node it returns is not linked anywhere. Public
// callers turn the null into the null node.
server_reg_impl* server_reg_impl::make(int id) {
  auto* node = new (std::nothrow) server_reg_impl;
  if (node != nullptr) node->m_id = id;
  return node;
}

bool server_reg_impl::ok() { return is_live(); }

void server_reg_impl::sr_free(void* buffer) { std::free(buffer); }

IBServerReg* server_reg_impl::new_node() {
  server_reg_impl* node = make(0);
  return node != nullptr ? node : null_node();
}

IBServerReg* server_reg_impl::get_null_node() { return null_node(); }

// Deletes the node passed in, not the one it is called on; a node that is not live is ignored.
void server_reg_impl::del(IBServerReg* node) {
  if (server_reg_impl* n = live(node)) n->Release();
}

void server_reg_impl::ok_del(IBServerReg* node) { del(node); }

void server_reg_impl::Release() {
  TVO_CRASH_GUARD(guard, L"SR_del");
  // The registry object is a static, not a heap node, so deleting it must be refused.
  if (!is_live() || this == GetSR()) return;
  SRLockGuard hold;
  i_release();
}

void server_reg_impl::i_release() {
  // Unlinked first, so that no brother or father is left pointing at freed memory. The node
  // deletes itself last, and nothing may touch its members after that.
  i_unlink();
  i_release_children();
  delete this;
}

void server_reg_impl::i_release_children() {
  server_reg_impl* child = m_first_child;
  // The list is taken off the node before any child goes, so the node does not point at children
  // being deleted.
  m_first_child = nullptr;
  while (child != nullptr) {
    // Saved before the delete, since the link dies with the child. Brothers are handled by this
    // loop and only deeper levels by recursion, so stack use follows the depth of the tree, not
    // its width.
    server_reg_impl* next = child->m_next;
    child->m_next = nullptr;
    child->m_back = nullptr;
    child->m_link_kind = kLinkNone;
    child->i_release_children();
    delete child;
    child = next;
  }
}

// ---- links ----

server_reg_impl* server_reg_impl::i_father() const {
  // Only the first child links straight to the father; later children link back to the brother
  // before them. The walk therefore goes back to the first brother, and a chain whose head has no
  // link has no father.
  const server_reg_impl* node = this;
  while (node->m_link_kind == kLinkBrother) node = node->m_back;
  return node->m_link_kind == kLinkFather ? node->m_back : nullptr;
}

server_reg_impl* server_reg_impl::i_last_child() const {
  server_reg_impl* child = m_first_child;
  while (child != nullptr && child->m_next != nullptr) child = child->m_next;
  return child;
}

// Takes the first match. The insert calls do not refuse a repeated id, so brothers may share one
// and the later ones are not reached by id.
server_reg_impl* server_reg_impl::i_child(int id) const {
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) {
    if (child->m_id == id) return child;
  }
  return nullptr;
}

void server_reg_impl::i_unlink() {
  // The follower takes over both the back link and its kind. With children A, B, C, removing A
  // makes B the first child, linked to the father; removing B instead links C back to A.
  if (m_next != nullptr) {
    m_next->m_back = m_back;
    m_next->m_link_kind = m_link_kind;
  }
  if (m_link_kind == kLinkFather) {
    m_back->m_first_child = m_next;
  } else if (m_link_kind == kLinkBrother) {
    m_back->m_next = m_next;
  }
  // The node ends up standalone, but its own children stay with it; detach relies on this.
  m_next = nullptr;
  m_back = nullptr;
  m_link_kind = kLinkNone;
}

// Overwrites the links of the node given, so it must be standalone already. The public insert
// calls ensure this through linkable or by making a new node.
void server_reg_impl::i_link_after(server_reg_impl* node) {
  node->m_next = m_next;
  node->m_back = this;
  node->m_link_kind = kLinkBrother;
  if (m_next != nullptr) {
    m_next->m_back = node;
    m_next->m_link_kind = kLinkBrother;
  }
  m_next = node;
}

void server_reg_impl::i_link_before(server_reg_impl* node) {
  // The new node takes this node's place, whatever it was: first child, later brother or head of a
  // chain without a father. It must be copied before this node's own back link is changed below.
  node->m_back = m_back;
  node->m_link_kind = m_link_kind;
  if (m_link_kind == kLinkFather) {
    m_back->m_first_child = node;
  } else if (m_link_kind == kLinkBrother) {
    m_back->m_next = node;
  }
  node->m_next = this;
  m_back = node;
  m_link_kind = kLinkBrother;
}

void server_reg_impl::i_link_first_child(server_reg_impl* node) {
  node->m_back = this;
  node->m_link_kind = kLinkFather;
  node->m_next = m_first_child;
  if (m_first_child != nullptr) {
    // The former first child now follows a brother, so its link kind has to change too; otherwise
    // i_father would take the new node for its father.
    m_first_child->m_back = node;
    m_first_child->m_link_kind = kLinkBrother;
  }
  m_first_child = node;
}

void server_reg_impl::i_link_last_child(server_reg_impl* node) {
  // Finds the end by walking the list, so the cost of an append grows with the number of children.
  server_reg_impl* last = i_last_child();
  if (last != nullptr) {
    last->i_link_after(node);
  } else {
    i_link_first_child(node);
  }
}

// ---- infos ----

c_val* server_reg_impl::i_info(int id) {
  for (SInfo& info : m_infos) {
    if (info.id == id) return &info.value;
    // Ids are in ascending order, so a larger one means that the wanted id is absent.
    if (info.id > id) break;
  }
  return nullptr;
}

// Finds the info or inserts an empty one at its sorted place: with ids 1 and 5 present, a request
// for 3 goes between them. Null means that memory ran out. An insert may move the other infos, so
// pointers from earlier lookups must not be used afterwards.
c_val* server_reg_impl::i_info_slot(int id) {
  auto it = m_infos.begin();
  while (it != m_infos.end() && it->id < id) ++it;
  if (it != m_infos.end() && it->id == id) return &it->value;
  try {
    it = m_infos.insert(it, SInfo{id, c_val()});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &it->value;
}

void server_reg_impl::i_del_info(int id) {
  for (auto it = m_infos.begin(); it != m_infos.end(); ++it) {
    if (it->id == id) {
      m_infos.erase(it);
      // Gives the storage back once the last info is gone, so nodes without infos do not hold on
      // to it.
      if (m_infos.empty()) m_infos.shrink_to_fit();
      return;
    }
    if (it->id > id) return;
  }
}

// ---- navigation ----

IBServerReg* server_reg_impl::open(int a) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* child = i_child(a);
  return child != nullptr ? child : null_node();
}

// A missing level gives the null node, whose open gives the null node again, so the longer forms
// need no checks.
IBServerReg* server_reg_impl::open(int a, int b) { return open(a)->open(b); }
IBServerReg* server_reg_impl::open(int a, int b, int c) { return open(a)->open(b)->open(c); }
IBServerReg* server_reg_impl::open(int a, int b, int c, int d) { return open(a)->open(b)->open(c)->open(d); }

// Looks children up by their value, not by their id, and returns the first match.
IBServerReg* server_reg_impl::find(int key) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) {
    c_val* value = child->i_info(IT_VAL);
    // The default is key + 1, so a value that falls back to the default cannot be mistaken for a
    // match. For key 7 it would read as 8.
    int v = value != nullptr ? value->get_int(key + 1) : key + 1;
    if (v == key && value != nullptr) return child;
  }
  return null_node();
}

// Returns the child with this id or makes it. The policy is given to a new child only; an existing
// one keeps its own. New children go to the front, so the latest one made comes first.
server_reg_impl* server_reg_impl::i_create(int id, int* created, int policy) {
  if (created != nullptr) *created = 0;
  server_reg_impl* child = i_child(id);
  if (child != nullptr) return child;
  child = make(id);
  if (child == nullptr) return nullptr;
  i_link_first_child(child);
  if (created != nullptr) *created = 1;
  if (policy != 0) {
    if (c_val* slot = child->i_info_slot(IT_SEND_POLICY)) slot->set_int(policy);
  }
  return child;
}

IBServerReg* server_reg_impl::create(int a, int* created, int policy) {
  if (created != nullptr) *created = 0;
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* child = i_create(a, created, policy);
  return child != nullptr ? child : null_node();
}

IBServerReg* server_reg_impl::create(int a, int b, int* created, int policy) {
  // Cleared up front, so the caller reads 0 even if an earlier level could not be made. Only the
  // last level reports into created and gets the policy; levels made on the way get none.
  if (created != nullptr) *created = 0;
  return create(a)->create(b, created, policy);
}

IBServerReg* server_reg_impl::create(int a, int b, int c, int* created, int policy) {
  if (created != nullptr) *created = 0;
  return create(a)->create(b)->create(c, created, policy);
}

IBServerReg* server_reg_impl::create(int a, int b, int c, int d, int* created, int policy) {
  if (created != nullptr) *created = 0;
  return create(a)->create(b)->create(c)->create(d, created, policy);
}

IBServerReg* server_reg_impl::next() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  return m_next != nullptr ? m_next : null_node();
}

IBServerReg* server_reg_impl::prev() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  // For a first child the back link is the father, so the link kind must be checked before it is
  // given out as a brother.
  return m_link_kind == kLinkBrother ? m_back : null_node();
}

IBServerReg* server_reg_impl::get_father() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* father = i_father();
  return father != nullptr ? father : null_node();
}

IBServerReg* server_reg_impl::get_first_child() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  return m_first_child != nullptr ? m_first_child : null_node();
}

IBServerReg* server_reg_impl::get_last_child() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* last = i_last_child();
  return last != nullptr ? last : null_node();
}

// A live node without earlier brothers is its own first brother, so the null node comes back only
// when this node is not live.
IBServerReg* server_reg_impl::get_first_brother() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* node = this;
  while (node->m_link_kind == kLinkBrother) node = node->m_back;
  return node;
}

IBServerReg* server_reg_impl::get_last_brother() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* node = this;
  while (node->m_next != nullptr) node = node->m_next;
  return node;
}

// ---- editing ----

IBServerReg* server_reg_impl::detach() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  i_unlink();
  return this;
}

namespace {

// A node to be linked must be ok and standalone: linking a node that still
// sits in a tree (or this node itself) would corrupt both trees.
server_reg_impl* linkable(server_reg_impl* self, IBServerReg* node) {
  server_reg_impl* n = server_reg_impl::live(node);
  if (n == nullptr || n == self || n == GetSR() || n->get_father() != server_reg_impl::null_node()) return nullptr;
  // A node without a father can still stand in a chain of brothers, because nodes may be inserted
  // beside a root. Such a node counts as linked and must be detached first.
  if (n->prev()->ok() || n->next()->ok()) return nullptr;
  // Refuse a node that is an ancestor of self: that would make a cycle.
  for (server_reg_impl* up = self; up != nullptr; up = up->i_father()) {
    if (up == n) return nullptr;
  }
  return n;
}

}  // namespace

IBServerReg* server_reg_impl::insert_after(IBServerReg* node) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  // Tested under the same lock as the linking below, so the node cannot gain a place in between.
  // The inserted node is returned, not this one.
  server_reg_impl* n = linkable(this, node);
  if (n == nullptr) return null_node();
  i_link_after(n);
  return n;
}

IBServerReg* server_reg_impl::insert_before(IBServerReg* node) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* n = linkable(this, node);
  if (n == nullptr) return null_node();
  i_link_before(n);
  return n;
}

IBServerReg* server_reg_impl::insert_first_child(IBServerReg* node) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* n = linkable(this, node);
  if (n == nullptr) return null_node();
  i_link_first_child(n);
  return n;
}

IBServerReg* server_reg_impl::insert_last_child(IBServerReg* node) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* n = linkable(this, node);
  if (n == nullptr) return null_node();
  i_link_last_child(n);
  return n;
}

namespace {

// Makes a node and links it in the way the caller passes. A new node is standalone by
// construction, so linkable is not needed. No search for the id is made, unlike in create and
// add_child.
template <class Link>
IBServerReg* insert_new(server_reg_impl* self, int id, Link link) {
  if (!self->ok()) return server_reg_impl::null_node();
  SRLockGuard hold;
  server_reg_impl* n = server_reg_impl::make(id);
  if (n == nullptr) return server_reg_impl::null_node();
  link(n);
  return n;
}

}  // namespace

IBServerReg* server_reg_impl::insert_after(int id) {
  return insert_new(this, id, [this](server_reg_impl* n) { i_link_after(n); });
}
IBServerReg* server_reg_impl::insert_before(int id) {
  return insert_new(this, id, [this](server_reg_impl* n) { i_link_before(n); });
}
IBServerReg* server_reg_impl::insert_first_child(int id) {
  return insert_new(this, id, [this](server_reg_impl* n) { i_link_first_child(n); });
}
IBServerReg* server_reg_impl::insert_last_child(int id) {
  return insert_new(this, id, [this](server_reg_impl* n) { i_link_last_child(n); });
}

// Keeps a bounded list with the newest child first. If the id exists, that child is returned and
// nothing is moved or trimmed.
IBServerReg* server_reg_impl::add_child(int id, int max) {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  if (server_reg_impl* existing = i_child(id)) return existing;
  server_reg_impl* n = make(id);
  if (n == nullptr) return null_node();
  i_link_first_child(n);
  int position = 0;
  server_reg_impl* child = m_first_child;
  while (child != nullptr) {
    // Read before the child may be released, since i_release frees it.
    server_reg_impl* next = child->m_next;
    // The new child is at position 0. With max 3 and four older children, positions 0 to 2 stay
    // and the two at the end are released. The second test keeps the new child even when max is 0.
    if (position >= max && child != n) child->i_release();
    ++position;
    child = next;
  }
  return n;
}

void server_reg_impl::del_all_children() {
  if (!is_live()) return;
  SRLockGuard hold;
  i_release_children();
}

int server_reg_impl::num_children() {
  if (!is_live()) return 0;
  SRLockGuard hold;
  int n = 0;
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) ++n;
  return n;
}

// One above the largest id, so gaps are not reused: ids 2 and 7 give 8. No children, or negative
// ids only, gives 0.
int server_reg_impl::get_new_child_id() {
  if (!is_live()) return 0;
  SRLockGuard hold;
  int largest = -1;
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) {
    if (child->m_id > largest) largest = child->m_id;
  }
  return largest < 0 ? 0 : largest + 1;
}

// Empties the node without removing it: the infos go, while id, flags, links and children stay.
void server_reg_impl::destroy_node() {
  if (!is_live()) return;
  SRLockGuard hold;
  m_infos.clear();
  m_infos.shrink_to_fit();
}

void server_reg_impl::destroy_tree() {
  if (!is_live()) return;
  SRLockGuard hold;
  m_infos.clear();
  m_infos.shrink_to_fit();
  // The nodes stay linked as well; only their infos go. Each nested call takes the lock again,
  // which its recursion allows.
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) child->destroy_tree();
}

// Copies id, flags, infos and children, but not the place in the tree, so the copy is standalone.
// If memory runs out at any depth, the partial copy is released and null goes up the chain.
server_reg_impl* server_reg_impl::i_dup() const {
  server_reg_impl* copy = make(m_id);
  if (copy == nullptr) return nullptr;
  copy->m_flags = m_flags;
  try {
    // Reserved in full, so the loop below does not have to move values already copied.
    copy->m_infos.reserve(m_infos.size());
    for (const SInfo& info : m_infos) {
      copy->m_infos.push_back(SInfo{info.id, c_val()});
      copy->m_infos.back().value.dup(&info.value);
    }
  } catch (const std::bad_alloc&) {
    copy->i_release();
    return nullptr;
  }
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) {
    server_reg_impl* child_copy = child->i_dup();
    if (child_copy == nullptr) {
      copy->i_release();
      return nullptr;
    }
    // Appended at the end to keep the children in their order; i_link_first_child would reverse
    // them.
    copy->i_link_last_child(child_copy);
  }
  return copy;
}

IBServerReg* server_reg_impl::dup_tree() {
  if (!is_live()) return null_node();
  SRLockGuard hold;
  server_reg_impl* copy = i_dup();
  return copy != nullptr ? copy : null_node();
}

// ---- flags ----

int server_reg_impl::set_flag(unsigned bits) {
  if (!is_live()) return 0;
  m_flags |= bits;
  return 1;
}

int server_reg_impl::unset_flag(unsigned bits) {
  if (!is_live()) return 0;
  m_flags &= ~bits;
  return 1;
}

unsigned server_reg_impl::get_flag(unsigned mask) { return is_live() ? m_flags & mask : 0; }
// An edit mark in the flags word, unrelated to the registry mutex. The setters here do not consult
// it; callers have to ask locked().
void server_reg_impl::lock() { set_flag(kFlagEditLock); }
void server_reg_impl::unlock() { unset_flag(kFlagEditLock); }
bool server_reg_impl::locked() { return get_flag(kFlagEditLock) != 0; }

int server_reg_impl::get_id() { return is_live() ? m_id : 0; }
void server_reg_impl::set_id(int id) {
  if (is_live()) m_id = id;
}

// ---- values and infos ----

unsigned server_reg_impl::get_info_bit(int id, unsigned mask) {
  return mask & static_cast<unsigned>(get_info_int(id, 0));
}
unsigned server_reg_impl::get_bit(unsigned mask) { return get_info_bit(IT_VAL, mask); }

// Returns the bits of mask that were already set. With a value of 5 and mask 6, it stores 7 and
// returns 4. Nothing is written, and no info is made, when no bit would change.
unsigned server_reg_impl::set_info_bit(int id, unsigned mask) {
  if (!is_live()) return 0;
  SRLockGuard hold;
  c_val* value = i_info(id);
  auto old = static_cast<unsigned>(value != nullptr ? value->get_int(0) : 0);
  if ((old | mask) != old) {
    if (c_val* slot = i_info_slot(id)) slot->set_int(static_cast<int>(old | mask));
  }
  return old & mask;
}

unsigned server_reg_impl::unset_info_bit(int id, unsigned mask) {
  if (!is_live()) return 0;
  SRLockGuard hold;
  c_val* value = i_info(id);
  auto old = static_cast<unsigned>(value != nullptr ? value->get_int(0) : 0);
  // Value cannot be null here: a missing info gives old 0, which has no bit to clear. With a value
  // of 7 and mask 5, it stores 2 and returns 5.
  if ((old & ~mask) != old) value->set_int(static_cast<int>(old & ~mask));
  return old & mask;
}

unsigned server_reg_impl::set_bit(unsigned mask) { return set_info_bit(IT_VAL, mask); }
unsigned server_reg_impl::unset_bit(unsigned mask) { return unset_info_bit(IT_VAL, mask); }
// Works on the info IT_FLAGS1, not on the flags word that set_flag changes.
unsigned server_reg_impl::set_flag1(unsigned mask) { return set_info_bit(IT_FLAGS1, mask); }

namespace {

// Runs a store on one info under the lock; 0 on success, 1 on failure.
template <class Store>
int store_info(server_reg_impl* node, int id, Store store) {
  if (!node->ok()) return 1;
  SRLockGuard hold;
  // The new value is built on its own first. If that fails, the old info is still whole and no
  // empty slot has been added.
  c_val fresh;
  if (!store(fresh)) return 1;
  c_val* slot = node->i_info_slot(id);
  if (slot == nullptr) return 1;
  slot->set(&fresh);
  return 0;
}

}  // namespace

int server_reg_impl::set_info(int id, const void* data, int len) {
  return store_info(this, id, [&](c_val& v) { return v.set_buf(data, len) != nullptr; });
}
int server_reg_impl::set(const unsigned char* data, int len) { return set_info(IT_VAL, data, len); }

int server_reg_impl::set(const wchar_t* text) {
  if (text == nullptr) return 1;
  int n = Wide2UTF8Len(text);
  std::string utf8(static_cast<size_t>(n) + 1, '\0');
  Wide2UTF8(text, utf8.data(), n + 1);
  // The length passed is n + 1, so a zero byte is stored after the text.
  return set_info(IT_VAL, utf8.data(), n + 1);
}

int server_reg_impl::set_cdata(const char* section, int len) {
  // The section comes with its wrapper: nine bytes of opening and three of closing, 12 in all. A
  // section of 14 bytes therefore stores the 2 bytes from offset 9. Anything shorter than the
  // wrapper is refused.
  if (section == nullptr || len < 12) return 1;
  if (set_info(IT_VAL, section + 9, len - 12) != 0) return 1;
  // Marked only after the value was stored, so a failed store does not leave a mark without its
  // value.
  return set_info(IT_CDATA, 1);
}

int server_reg_impl::set_utf8(const char* text, int len) {
  if (set_info(IT_VAL, text, len) != 0) return 1;
  return set_info(IT_UTF8, 1);
}

int server_reg_impl::set_info(int id, int v) {
  return store_info(this, id, [&](c_val& c) { return c.set_int(v) != nullptr; });
}
int server_reg_impl::set(int v) { return set_info(IT_VAL, v); }
int server_reg_impl::set(long long v) {
  return store_info(this, IT_VAL, [&](c_val& c) { return c.set_int64(v) != nullptr; });
}
int server_reg_impl::set_info(int id, float v) {
  return store_info(this, id, [&](c_val& c) { return c.set_float(v) != nullptr; });
}
int server_reg_impl::set(float v) { return set_info(IT_VAL, v); }
int server_reg_impl::set_info_double(int id, double v) {
  return store_info(this, id, [&](c_val& c) { return c.set_double(v) != nullptr; });
}
int server_reg_impl::set_double(double v) { return set_info_double(IT_VAL, v); }
int server_reg_impl::set_info_ptr(int id, void* p) {
  return store_info(this, id, [&](c_val& c) { return c.set_ptr(p) != nullptr; });
}
int server_reg_impl::set_ptr(void* p) { return set_info_ptr(IT_VAL, p); }

int server_reg_impl::set_info(int id, c_val* value) {
  if (!is_live() || value == nullptr) return 1;
  SRLockGuard hold;
  c_val* slot = i_info_slot(id);
  if (slot == nullptr) return 1;
  slot->set(value);
  return 0;
}
int server_reg_impl::set(c_val* value) { return set_info(IT_VAL, value); }

// Returns 0 in every case, also when there was no such info.
int server_reg_impl::del_info(int id) {
  if (!is_live()) return 0;
  SRLockGuard hold;
  i_del_info(id);
  return 0;
}
int server_reg_impl::del_val() { return del_info(IT_VAL); }

namespace {

// A node that is not live and a missing info both give def. The read runs under the lock, because
// the value lives inside the node and could otherwise change or move meanwhile.
template <class T, class Read>
T read_info(server_reg_impl* node, int id, T def, Read read) {
  if (!node->ok()) return def;
  SRLockGuard hold;
  c_val* value = node->i_info(id);
  return value != nullptr ? read(*value) : def;
}

}  // namespace

int server_reg_impl::get_info_int(int id, int def) {
  return read_info(this, id, def, [&](c_val& v) { return v.get_int(def); });
}
int server_reg_impl::get_int(int def) { return get_info_int(IT_VAL, def); }
long long server_reg_impl::get_int64(long long def) {
  return read_info(this, IT_VAL, def, [&](c_val& v) { return v.get_int64(def); });
}
float server_reg_impl::get_info_float(int id, float def) {
  return read_info(this, id, def, [&](c_val& v) { return v.get_float(def); });
}
float server_reg_impl::get_float(float def) { return get_info_float(IT_VAL, def); }
double server_reg_impl::get_info_double(int id, double def) {
  return read_info(this, id, def, [&](c_val& v) { return v.get_double(def); });
}
double server_reg_impl::get_double(double def) { return get_info_double(IT_VAL, def); }
void* server_reg_impl::get_info_ptr(int id) {
  return read_info<void*>(this, id, nullptr, [](c_val& v) { return v.get_ptr(); });
}
void* server_reg_impl::get_ptr() { return get_info_ptr(IT_VAL); }
int server_reg_impl::get_info_type(int id) {
  return read_info(this, id, 0, [](c_val& v) { return v.get_type(); });
}
int server_reg_impl::get_type() { return get_info_type(IT_VAL); }
// A missing value reads as type 0, so a node that is not live counts as empty too.
bool server_reg_impl::is_empty() { return get_type() == 0; }

char* server_reg_impl::get_buf(char* dst, int cap, int* len) {
  // Cleared first, because the read is skipped when there is no value and len would keep its old
  // content.
  if (len != nullptr) *len = 0;
  return read_info<char*>(this, IT_VAL, nullptr,
                          [&](c_val& v) { return v.get_buf(dst, cap, len, TVO::Registry::CONV_AS_STORED); });
}

char* server_reg_impl::get_buf(int* len) {
  if (len != nullptr) *len = 0;
  return read_info<char*>(this, IT_VAL, nullptr,
                          [&](c_val& v) { return v.get_buf(len, TVO::Registry::CONV_AS_STORED); });
}

namespace {

// Decodes UTF-8 bytes into wide text, at most max characters; an invalid
// sequence ends the text.
std::wstring decode_utf8(const char* bytes, int n) {
  std::wstring out;
  int i = 0;
  while (i < n && bytes[i] != '\0') {
    int used = 1;
    int32_t cp = utf8toInt(reinterpret_cast<const unsigned char*>(bytes + i), &used);
    // Stops at a bad sequence and at one that would run past the end, so a character cut off by
    // the buffer is dropped, not decoded from stray bytes.
    if (cp < 0 || i + used > n) break;
    out.push_back(static_cast<wchar_t>(cp));
    i += used;
  }
  return out;
}

}  // namespace

// Fills the caller's buffer and cuts the text to fit: cap 4 and a text of 6 characters give 3
// characters, the terminator and a len of 3. Without a value it returns null and leaves dst
// untouched.
wchar_t* server_reg_impl::get_str(wchar_t* dst, int cap, int* len, e_conv_type conv) {
  if (len != nullptr) *len = 0;
  if (dst == nullptr || cap <= 0) return nullptr;
  int n = 0;
  char* bytes = read_info<char*>(this, IT_VAL, nullptr, [&](c_val& v) { return v.get_buf(&n, conv); });
  if (bytes == nullptr) return nullptr;
  std::wstring text = decode_utf8(bytes, n);
  std::free(bytes);
  size_t copy = text.size() < static_cast<size_t>(cap - 1) ? text.size() : static_cast<size_t>(cap - 1);
  std::wmemcpy(dst, text.data(), copy);
  dst[copy] = L'\0';
  if (len != nullptr) *len = static_cast<int>(copy);
  return dst;
}

wchar_t* server_reg_impl::get_str(int* len, e_conv_type conv) {
  if (len != nullptr) *len = 0;
  int n = 0;
  char* bytes = read_info<char*>(this, IT_VAL, nullptr, [&](c_val& v) { return v.get_buf(&n, conv); });
  if (bytes == nullptr) return nullptr;
  std::wstring text = decode_utf8(bytes, n);
  std::free(bytes);
  // Room for one more character than the text, for the terminator, which len does not count. The
  // caller frees it with sr_free, hence malloc.
  auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::wmemcpy(out, text.data(), text.size());
  out[text.size()] = L'\0';
  if (len != nullptr) *len = static_cast<int>(text.size());
  return out;
}

// Null means that the info is missing, and out is then left as it was. The duplicate is made under
// the lock.
c_val* server_reg_impl::get_info_cv(int id, c_val* out) {
  if (out == nullptr) return nullptr;
  return read_info<c_val*>(this, id, nullptr, [&](c_val& v) {
    out->dup(&v);
    return out;
  });
}
c_val* server_reg_impl::get_cv(c_val* out) { return get_info_cv(IT_VAL, out); }

int server_reg_impl::add(int n) {
  if (!is_live()) return 0;
  SRLockGuard hold;
  // Makes an empty value when there is none, so a counter needs no set before its first use.
  // Lookup and change share one lock, so concurrent inc and dec calls do not overwrite each other
  // while locking is in force.
  c_val* slot = i_info_slot(IT_VAL);
  return slot != nullptr ? slot->add(n) : 0;
}
int server_reg_impl::inc() { return add(1); }
int server_reg_impl::dec() { return add(-1); }

void server_reg_impl::stamp() {
  if (!is_live()) return;
  SRLockGuard hold;
  c_val* value = i_info(IT_VAL);
  if (value == nullptr) return;
  // Computed before the slot is requested: making the slot may move the infos and leave value
  // pointing at old storage.
  auto crc = static_cast<int>(value->get_stamp());
  if (c_val* slot = i_info_slot(IT_STAMP)) slot->set_int(crc);
}

bool server_reg_impl::verify_ok() {
  if (!is_live()) return false;
  SRLockGuard hold;
  c_val* value = i_info(IT_VAL);
  c_val* stamp_value = i_info(IT_STAMP);
  // A node that was not stamped, or whose stamp is not stored as an int, does not verify. The
  // stamp is not renewed by the setters, so stamp() has to follow a change of value.
  if (value == nullptr || stamp_value == nullptr || stamp_value->get_code() != TVO::Registry::kTypeInt) return false;
  // The stamp was stored as a signed int and is turned back for the comparison: 0xFFFFFFFE is kept
  // as -2 and compares as 0xFFFFFFFE again.
  return static_cast<uint32_t>(stamp_value->get_int(0)) == value->get_stamp();
}

IBServerReg* server_reg_impl::set_sort_int(int v) {
  set_info(IT_SORT_VAL, v);
  // Returns the node itself so that setters can be chained; a failed store is not reported.
  return is_live() ? this : null_node();
}

// Clears the children's sort values, one level down; this node's own stays.
void server_reg_impl::clear_sort_vals() {
  if (!is_live()) return;
  SRLockGuard hold;
  for (server_reg_impl* child = m_first_child; child != nullptr; child = child->m_next) child->i_del_info(IT_SORT_VAL);
}

IBServerReg* server_reg_impl::set_file_path(const char* path) {
  // A null path is ignored and does not remove an earlier one.
  if (path != nullptr) set_info(IT_FILE_PATH, path, -1);
  return is_live() ? this : null_node();
}

IBServerReg* server_reg_impl::set_reg_path(const char* path) {
  if (path != nullptr) set_info(IT_REG_PATH, path, -1);
  return is_live() ? this : null_node();
}

IBServerReg* server_reg_impl::set_send_policy(int policy) {
  if (!is_live()) return null_node();
  if (policy == 0) {
    // Policy 0 is kept as no info at all, so such a node takes no space for it.
    del_info(IT_SEND_POLICY);
  } else {
    set_info(IT_SEND_POLICY, policy);
  }
  return this;
}

IBServerReg* server_reg_impl::set_callback(sr_callback callback) {
  if (!is_live()) return null_node();
  // The function pointer is kept as a plain pointer info and cast back in i_callback. A null
  // callback leaves the info in place, and i_callback then treats it as none.
  set_info_ptr(IT_CALLBACK, reinterpret_cast<void*>(callback));
  return this;
}

// Uses the callback of this node only and does not look at its fathers; the node reported on may
// be another one. Without a callback the answer is 0.
int server_reg_impl::i_callback(server_reg_impl* about, int code, int arg) {
  c_val* value = i_info(IT_CALLBACK);
  if (value == nullptr || value->get_ptr() == nullptr) return 0;
  // Copied out before the call, so the callback may change or delete this node's infos while it
  // runs.
  auto callback = reinterpret_cast<sr_callback>(value->get_ptr());
  return callback(about, code, arg);
}

int server_reg_impl::do_callback(IBServerReg* node, int code, int arg) {
  TVO_CRASH_GUARD(guard, L"SRI_clbk");
  if (!is_live()) return 0;
  // Held while the callback runs. The callback may call the registry again on this thread, but
  // other threads wait until it returns.
  SRLockGuard hold;
  return i_callback(static_cast<server_reg_impl*>(node), code, arg);
}

CRegistryUnsharedTrees::CRegistryUnsharedTrees() {
  // Entered inside a call that holds the lock, the scope changes nothing:
  // that call's guard leaves the lock as it took it.
  if (TVO::Registry::t_registry_lock_depth == 0) {
    ++TVO::Registry::t_registry_unshared_depth;
    // Remembered so that the destructor takes back only what this scope added; a scope opened
    // under the lock added nothing.
    m_counted = true;
  }
}

CRegistryUnsharedTrees::~CRegistryUnsharedTrees() {
  if (m_counted) --TVO::Registry::t_registry_unshared_depth;
}

bool server_reg_impl::EnableGlobalSRProtection(bool on) {
  TVO::Registry::g_registry_protection_on.store(on);
  // Gives back the new setting, not the one before, so a caller that wants to restore the old one
  // must know it.
  return on;
}
