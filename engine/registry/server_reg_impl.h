#pragma once
// The one implementation of a registry node, shared by the files of the
// registry. Internal helpers (i_*) run without taking the registry lock; the
// public operations take it (SRLockGuard) and then use them.

#include "engine/registry/server_reg.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace TVO::Registry {

class CTreeView;

// Takes the process-wide registry lock when protection is on. The lock is
// recursive: a thread that holds it enters again at the cost of a counter,
// so a caller that makes several registry calls in a row may take it once
// around all of them.
//
// The lock itself is a plain mutex plus this thread's depth of entries:
// only a thread's outermost entry touches the mutex. All three are
// constant-initialised, so registry calls made from other static objects'
// constructors and destructors find them.
extern constinit std::mutex g_registry_mutex;
extern constinit thread_local int t_registry_lock_depth;
extern constinit std::atomic<bool> g_registry_protection_on;
// Set while this thread holds a CRegistryUnsharedTrees scope.
extern constinit thread_local int t_registry_unshared_depth;

class SRLockGuard {
 public:
  SRLockGuard() : m_entered(t_registry_unshared_depth == 0 && g_registry_protection_on.load()) {
    if (m_entered && t_registry_lock_depth++ == 0) g_registry_mutex.lock();
  }
  ~SRLockGuard() {
    if (m_entered && --t_registry_lock_depth == 0) g_registry_mutex.unlock();
  }
  SRLockGuard(const SRLockGuard&) = delete;
  SRLockGuard& operator=(const SRLockGuard&) = delete;

 private:
  bool m_entered;
};

inline constexpr unsigned char kGuard1Live = 'Z';
inline constexpr unsigned char kGuard2Live = 'l';
inline constexpr unsigned char kGuard1Dead = 165;
inline constexpr unsigned char kGuard2Dead = 147;

struct SInfo {
  int id;
  c_val value;
};

}  // namespace TVO::Registry

class server_reg_impl final : public IBServerReg {
 public:
  server_reg_impl();
  ~server_reg_impl();
  server_reg_impl(const server_reg_impl&) = delete;
  server_reg_impl& operator=(const server_reg_impl&) = delete;

  // The null node: a static node that is never ok. It is built at compile
  // time and never destroyed, so it is there for every caller, also during
  // the start and the end of the process.
  static server_reg_impl* null_node();
  // The node behind an interface pointer when it is ok, else null. Every
  // registry node is a server_reg_impl, so callers inside the registry that
  // know they hold one go through this instead of the virtual ok().
  static server_reg_impl* live(IBServerReg* node);
#ifndef NDEBUG
  // Whether the debug build's set of live nodes holds this address; the
  // pointer is never read.
  static bool in_live_set(const IBServerReg* node);
#endif
  IBServerReg* as_result() { return this; }
  // Builds the null node (see null_node).
  struct SNullTag {};
  constexpr explicit server_reg_impl(SNullTag)
      : m_guard1(TVO::Registry::kGuard1Live), m_guard2(TVO::Registry::kGuard2Live) {}

  void sr_free(void* buffer) override;
  void Release() override;
  IBServerReg* new_node() override;
  void del(IBServerReg* node) override;
  void ok_del(IBServerReg* node) override;
  IBServerReg* get_null_node() override;
  int fix_c_paths(char* list, int* len) override;
  void destroy_tree() override;
  void destroy_node() override;
  bool ok() override;

  IBServerReg* open(const char* path, int len, e_open_type type) override;
  IBServerReg* open(int a, int b, int c, int d) override;
  IBServerReg* open(int a, int b, int c) override;
  IBServerReg* open(int a, int b) override;
  IBServerReg* open(int a) override;
  IBServerReg* find(int key) override;
  IBServerReg* create(int a, int b, int c, int d, int* created, int policy) override;
  IBServerReg* create(int a, int b, int c, int* created, int policy) override;
  IBServerReg* create(int a, int b, int* created, int policy) override;
  IBServerReg* create(int a, int* created = nullptr, int policy = 0) override;

  IBServerReg* next() override;
  IBServerReg* prev() override;
  IBServerReg* get_father() override;
  IBServerReg* get_first_child() override;
  IBServerReg* get_last_child() override;
  IBServerReg* get_first_brother() override;
  IBServerReg* get_last_brother() override;
  IBServerReg* detach() override;
  IBServerReg* insert_after(IBServerReg* node) override;
  IBServerReg* insert_before(IBServerReg* node) override;
  IBServerReg* insert_first_child(IBServerReg* node) override;
  IBServerReg* insert_last_child(IBServerReg* node) override;
  IBServerReg* insert_after(int id) override;
  IBServerReg* insert_before(int id) override;
  IBServerReg* insert_first_child(int id) override;
  IBServerReg* insert_last_child(int id) override;
  IBServerReg* add_child(int id, int max) override;
  void del_all_children() override;
  int num_children() override;
  int get_new_child_id() override;

  int to_buffer(unsigned char** out, int* out_len, int form, const c_set* ids, int marked) override;
  int to_xml(char** out, int* len, IBServerReg* names, bool cdata_utf8) override;
  int to_xml_file(const wchar_t* path, IBServerReg* names, bool log_form) override;
  int to_file(const wchar_t* path, int form, bool unused) override;
  IBServerReg* dup_tree() override;
  IBServerReg* merge_tree(IBServerReg* incoming, int notify, int literal) override;
  int sort(int info_id, int descending) override;
  int sort(int (*compare)(const void*, const void*)) override;
  IBServerReg* set_sort_int(int v) override;

  int set_flag(unsigned bits) override;
  int unset_flag(unsigned bits) override;
  unsigned get_flag(unsigned mask) override;
  void lock() override;
  void unlock() override;
  bool locked() override;

  int get_path(char* buf, int cap, int type, int name_info) override;
  unsigned get_info_bit(int id, unsigned mask) override;
  unsigned get_bit(unsigned mask) override;
  unsigned set_info_bit(int id, unsigned mask) override;
  unsigned set_bit(unsigned mask) override;
  unsigned unset_info_bit(int id, unsigned mask) override;
  unsigned unset_bit(unsigned mask) override;
  unsigned set_flag1(unsigned mask) override;

  int set_info(int id, const void* data, int len) override;
  int set(const unsigned char* data, int len) override;
  int set(const wchar_t* text) override;
  int set_cdata(const char* section, int len) override;
  int set_utf8(const char* text, int len) override;
  int set_info(int id, int v) override;
  int set(int v) override;
  int set(long long v) override;
  int set_info(int id, float v) override;
  int set(float v) override;
  int set_info_double(int id, double v) override;
  int set_double(double v) override;
  int set_info_ptr(int id, void* p) override;
  int set_ptr(void* p) override;
  int del_info(int id) override;
  int del_val() override;

  int get_info_int(int id, int def) override;
  int get_int(int def) override;
  long long get_int64(long long def) override;
  float get_info_float(int id, float def) override;
  float get_float(float def) override;
  double get_info_double(int id, double def) override;
  double get_double(double def) override;
  void* get_info_ptr(int id) override;
  void* get_ptr() override;
  int get_info_type(int id) override;
  int get_type() override;
  char* get_buf(char* dst, int cap, int* len) override;
  wchar_t* get_str(wchar_t* dst, int cap, int* len, e_conv_type conv) override;
  char* get_buf(int* len) override;
  wchar_t* get_str(int* len, e_conv_type conv) override;
  bool is_empty() override;
  void clear_sort_vals() override;
  int inc() override;
  int dec() override;
  int add(int n) override;
  bool verify_ok() override;
  void stamp() override;

  IBServerReg* set_sub_save_type(int type, const char* name, const char* path) override;
  IBServerReg* set_val_save_type(int type, const char* name, const char* path) override;
  bool changed() override;
  IBServerReg* set_file_path(const char* path) override;
  IBServerReg* set_reg_path(const char* path) override;
  IBServerReg* set_send_policy(int policy) override;
  IBServerReg* set_callback(sr_callback callback) override;
  int do_callback(IBServerReg* node, int code, int arg) override;
  int get_path_str(char* buf, int cap) override;
  int get_id() override;
  void set_id(int id) override;

  IBServerReg* name_from_xml_file(const wchar_t* path, int* version, IBServerReg* attach_to) override;
  IBServerReg* name_from_xml(const char* text) override;
  IBServerReg* from_xml(const char* text, int* consumed, IBServerReg* names, int* line) override;
  IBServerReg* from_xml_file(const wchar_t* path, IBServerReg* names, int* line) override;
  IBServerReg* from_buffer(const unsigned char* data, int len, int* pos) override;
  IBServerReg* from_file(const wchar_t* path) override;
  IBServerReg* from_signed_file(const wchar_t* path, bool signed_only) override;
  int get_buf_len(const unsigned char* buffer, int len) override;
  bool EnableGlobalSRProtection(bool on) override;
  int set_info(int id, c_val* value) override;
  int set(c_val* value) override;
  c_val* get_info_cv(int id, c_val* out) override;
  c_val* get_cv(c_val* out) override;
  unsigned mark_tree(const char* path_list) override;
  void commit_sent() override;

  // Unlocked internals.
  static server_reg_impl* make(int id);
  c_val* i_info(int id);
  // The info of that id, inserted empty at its sorted place when absent.
  c_val* i_info_slot(int id);
  void i_del_info(int id);
  const std::vector<TVO::Registry::SInfo>& i_infos() const { return m_infos; }
  std::vector<TVO::Registry::SInfo>& i_infos() { return m_infos; }
  server_reg_impl* i_father() const;
  server_reg_impl* i_first_child() const { return m_first_child; }
  server_reg_impl* i_next() const { return m_next; }
  server_reg_impl* i_last_child() const;
  server_reg_impl* i_child(int id) const;
  server_reg_impl* i_create(int id, int* created, int policy);
  void i_unlink();
  void i_link_after(server_reg_impl* node);
  void i_link_before(server_reg_impl* node);
  void i_link_first_child(server_reg_impl* node);
  void i_link_last_child(server_reg_impl* node);
  void i_release();
  void i_release_children();
  server_reg_impl* i_dup() const;
  int i_id() const { return m_id; }
  unsigned i_flags() const { return m_flags; }
  void i_set_flags(unsigned flags) { m_flags = flags; }
  int i_callback(server_reg_impl* about, int code, int arg);
  bool i_changed();

 private:
  friend class TVO::Registry::CTreeView;
  // Puts the last binary read failure, with the file name, in the log.
  static void report_corrupt_file(const wchar_t* path);
  bool is_live() const {
    if (this == null_node()) return false;
#ifndef NDEBUG
    if (!in_live_set(this)) return false;
#endif
    return m_guard1 == TVO::Registry::kGuard1Live && m_guard2 == TVO::Registry::kGuard2Live;
  }

  unsigned char m_guard1;
  int32_t m_id = 0;
  uint32_t m_flags = 0;
  std::vector<TVO::Registry::SInfo> m_infos;
  server_reg_impl* m_first_child = nullptr;
  server_reg_impl* m_next = nullptr;
  // What m_back points to.
  enum e_link_kind : int32_t { kLinkNone = 0, kLinkFather = 1, kLinkBrother = 2 };
  e_link_kind m_link_kind = kLinkNone;
  server_reg_impl* m_back = nullptr;
  unsigned char m_guard2;
};

namespace TVO::Registry {

// Storage of the null node: constant-initialised, and its destructor never
// runs (a union member is not destroyed unless asked).
union UNullNode {
  constexpr UNullNode() : node(server_reg_impl::SNullTag{}) {}
  ~UNullNode() {}
  server_reg_impl node;
};
extern constinit UNullNode g_null_node;

}  // namespace TVO::Registry

inline server_reg_impl* server_reg_impl::null_node() { return &TVO::Registry::g_null_node.node; }

inline server_reg_impl* server_reg_impl::live(IBServerReg* node) {
  if (node == nullptr) return nullptr;
#ifndef NDEBUG
  // Looked up by address alone: a stale pointer is never dereferenced.
  if (!in_live_set(node)) return nullptr;
#endif
  auto* impl = static_cast<server_reg_impl*>(node);
  return impl->is_live() ? impl : nullptr;
}
