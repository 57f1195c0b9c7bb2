#pragma once
// The registry tree: numbered nodes, each with a sorted set of typed infos
// (info 1 is the node's own value), a list of children and a flags word.
//
// GetSR() is the process-wide registry object: the factory of new trees and
// the entry of the operations that make trees (parsing, reading files). The
// null node stands for a missing node: every failed navigation returns it
// and every operation on it does nothing, so calls can be chained.
//
// Ownership: a tree made by new_node, dup_tree, detach, the parsers or the
// readers belongs to its caller and ends with Release (or del / ok_del);
// nodes inside a tree go with it. Buffers and texts that getters allocate
// are freed with sr_free. A released node is gone: callers never keep
// pointers into a released subtree.
//
// Locking: one process-wide lock serialises the operations that read or
// change a tree. It is recursive, so a callback that runs while a merge or
// another operation holds it may call the registry again. It can be switched off
// (EnableGlobalSRProtection), or skipped by a thread on trees of its own (CRegistryUnsharedTrees).

#include "engine/foundation/strings/base_string.h"
#include "engine/registry/c_val.h"

#include <cstdint>
#include <vector>

using TVO::Registry::c_val;
using TVO::Registry::e_conv_type;

enum e_open_type { SR_OPEN_ONLY = 0, SR_OPEN_CREATE = 1 };

// Binary envelopes.
inline constexpr int kFormCrc = 'A';
inline constexpr int kFormPlain = 'B';
inline constexpr int kFormCompressed = 'C';
inline constexpr int kFormText = 'D';

// Info ids with a role.
enum e_info_id {
  IT_ID = 0, IT_VAL = 1, IT_NODE_START = 2, IT_FLAGS1 = 3, IT_FLAGS2 = 4, IT_CALLBACK = 5,
  IT_SEND_POLICY = 6, IT_LAST_SENT = 7, IT_SAVE_SENDING = 8, IT_REG_PATH = 9,
  IT_SUB_SAVE_NAME = 10, IT_VAL_SAVE_NAME = 11, IT_SUB_SAVE_TYPE = 12, IT_VAL_SAVE_TYPE = 13,
  IT_FILE_PATH = 14, IT_DELETE_NODE = 15, IT_NODE_END = 16, IT_SORT_VAL = 17, IT_STAMP = 18,
  IT_CDATA = 19, IT_UTF8 = 20
};
// Infos from this id on live in memory only: a binary buffer read back drops them.
inline constexpr int kFirstVolatileInfo = 10000;

// Node flags.
inline constexpr unsigned kMarkFull = 1;
inline constexpr unsigned kMarkLength = 2;
inline constexpr unsigned kMarkDescend = 4;
inline constexpr unsigned kMark8 = 8;      // from send policy bit kPolicyMark8
inline constexpr unsigned kMark10 = 0x10;  // from send policy bit kPolicyMark10
inline constexpr unsigned kMarkBits = kMarkFull | kMarkLength | kMarkDescend | kMark8 | kMark10;
inline constexpr unsigned kFlagEditLock = 32;
inline constexpr unsigned kFlagNoMerge = 0x40;

// The send policy word (info IT_SEND_POLICY, and the policy of each entry
// of a path list): which marks a node gets when the tree is marked.
inline constexpr unsigned kPolicyTiming = 3;  // field: when
inline constexpr unsigned kPolicyWhenChanged = 1;
inline constexpr unsigned kPolicyAlways = 2;
inline constexpr unsigned kPolicyContent = 0xC;  // field: what; each value gives one mark
inline constexpr unsigned kPolicyContentFull = 0xC;      // kMarkFull
inline constexpr unsigned kPolicyContentLength = 8;      // kMarkLength
inline constexpr unsigned kPolicyContentDescend = 4;     // kMarkDescend
inline constexpr unsigned kPolicyOneLevelDown = 0x10;    // children inherit the policy without this bit
inline constexpr unsigned kPolicyWholeSubtree = 0x20;    // children inherit the policy as it is
inline constexpr unsigned kPolicyMark8 = 0x40;           // gives kMark8
inline constexpr unsigned kPolicyMark10 = 0x80;          // gives kMark10
inline constexpr unsigned kPolicyRemoved = 0x100;        // path-list entry dropped by fix_c_paths
inline constexpr unsigned kPolicyKeepsApplying = 0x200;  // a matched pattern applies to every node below
inline constexpr unsigned kPolicyOnTheWay = 0x400;       // applies to the nodes on the way while matching
inline constexpr unsigned kPolicyOverride = 0x1800;      // field: 1 << 11 full mark whatever else; 2 << 11 no mark
inline constexpr int kPolicyOverrideShift = 11;
inline constexpr unsigned kPolicyOverrideFull = 1;
inline constexpr unsigned kPolicyOverrideNone = 2;

// A bit set over info ids.
class c_set {
 public:
  void add(int id);
  bool member(int id) const;

 private:
  std::vector<uint32_t> m_words;
};

class IBServerReg;
using sr_callback = int (*)(IBServerReg* node, int code, int arg);

class IBServerReg {
 public:
  virtual void sr_free(void* buffer) = 0;
  virtual void Release() = 0;
  virtual IBServerReg* new_node() = 0;
  virtual void del(IBServerReg* node) = 0;
  virtual void ok_del(IBServerReg* node) = 0;
  virtual IBServerReg* get_null_node() = 0;
  virtual int fix_c_paths(char* list, int* len) = 0;
  virtual void destroy_tree() = 0;
  virtual void destroy_node() = 0;
  virtual bool ok() = 0;

  virtual IBServerReg* open(const char* path, int len, e_open_type type) = 0;
  virtual IBServerReg* open(int a, int b, int c, int d) = 0;
  virtual IBServerReg* open(int a, int b, int c) = 0;
  virtual IBServerReg* open(int a, int b) = 0;
  virtual IBServerReg* open(int a) = 0;
  virtual IBServerReg* find(int key) = 0;
  virtual IBServerReg* create(int a, int b, int c, int d, int* created, int policy) = 0;
  virtual IBServerReg* create(int a, int b, int c, int* created, int policy) = 0;
  virtual IBServerReg* create(int a, int b, int* created, int policy) = 0;
  virtual IBServerReg* create(int a, int* created = nullptr, int policy = 0) = 0;

  virtual IBServerReg* next() = 0;
  virtual IBServerReg* prev() = 0;
  virtual IBServerReg* get_father() = 0;
  virtual IBServerReg* get_first_child() = 0;
  virtual IBServerReg* get_last_child() = 0;
  virtual IBServerReg* get_first_brother() = 0;
  virtual IBServerReg* get_last_brother() = 0;
  virtual IBServerReg* detach() = 0;
  virtual IBServerReg* insert_after(IBServerReg* node) = 0;
  virtual IBServerReg* insert_before(IBServerReg* node) = 0;
  virtual IBServerReg* insert_first_child(IBServerReg* node) = 0;
  virtual IBServerReg* insert_last_child(IBServerReg* node) = 0;
  virtual IBServerReg* insert_after(int id) = 0;
  virtual IBServerReg* insert_before(int id) = 0;
  virtual IBServerReg* insert_first_child(int id) = 0;
  virtual IBServerReg* insert_last_child(int id) = 0;
  virtual IBServerReg* add_child(int id, int max) = 0;
  virtual void del_all_children() = 0;
  virtual int num_children() = 0;
  virtual int get_new_child_id() = 0;

  // Binary form into a new buffer (sr_free); 0, or 1 with *out null.
  virtual int to_buffer(unsigned char** out, int* out_len, int form, const c_set* ids, int marked) = 0;
  // XML text into a new NUL-terminated buffer (sr_free); *len counts the NUL.
  virtual int to_xml(char** out, int* len, IBServerReg* names, bool cdata_utf8) = 0;
  virtual int to_xml_file(const wchar_t* path, IBServerReg* names, bool log_form) = 0;
  virtual int to_file(const wchar_t* path, int form, bool unused) = 0;
  virtual IBServerReg* dup_tree() = 0;
  virtual IBServerReg* merge_tree(IBServerReg* incoming, int notify, int literal) = 0;
  virtual int sort(int info_id, int descending) = 0;
  virtual int sort(int (*compare)(const void*, const void*)) = 0;
  virtual IBServerReg* set_sort_int(int v) = 0;

  virtual int set_flag(unsigned bits) = 0;
  virtual int unset_flag(unsigned bits) = 0;
  virtual unsigned get_flag(unsigned mask) = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual bool locked() = 0;

  virtual int get_path(char* buf, int cap, int type, int name_info) = 0;
  virtual unsigned get_info_bit(int id, unsigned mask) = 0;
  virtual unsigned get_bit(unsigned mask) = 0;
  virtual unsigned set_info_bit(int id, unsigned mask) = 0;
  virtual unsigned set_bit(unsigned mask) = 0;
  virtual unsigned unset_info_bit(int id, unsigned mask) = 0;
  virtual unsigned unset_bit(unsigned mask) = 0;
  virtual unsigned set_flag1(unsigned mask) = 0;

  virtual int set_info(int id, const void* data, int len) = 0;
  virtual int set(const unsigned char* data, int len) = 0;
  virtual int set(const wchar_t* text) = 0;
  virtual int set_cdata(const char* section, int len) = 0;
  virtual int set_utf8(const char* text, int len) = 0;
  virtual int set_info(int id, int v) = 0;
  virtual int set(int v) = 0;
  virtual int set(long long v) = 0;
  virtual int set_info(int id, float v) = 0;
  virtual int set(float v) = 0;
  virtual int set_info_double(int id, double v) = 0;
  virtual int set_double(double v) = 0;
  virtual int set_info_ptr(int id, void* p) = 0;
  virtual int set_ptr(void* p) = 0;
  virtual int del_info(int id) = 0;
  virtual int del_val() = 0;

  virtual int get_info_int(int id, int def) = 0;
  virtual int get_int(int def) = 0;
  virtual long long get_int64(long long def) = 0;
  virtual float get_info_float(int id, float def) = 0;
  virtual float get_float(float def) = 0;
  virtual double get_info_double(int id, double def) = 0;
  virtual double get_double(double def) = 0;
  virtual void* get_info_ptr(int id) = 0;
  virtual void* get_ptr() = 0;
  virtual int get_info_type(int id) = 0;
  virtual int get_type() = 0;
  virtual char* get_buf(char* dst, int cap, int* len) = 0;
  virtual wchar_t* get_str(wchar_t* dst, int cap, int* len, e_conv_type conv) = 0;
  virtual char* get_buf(int* len) = 0;
  virtual wchar_t* get_str(int* len, e_conv_type conv) = 0;
  virtual bool is_empty() = 0;
  virtual void clear_sort_vals() = 0;
  virtual int inc() = 0;
  virtual int dec() = 0;
  virtual int add(int n) = 0;
  virtual bool verify_ok() = 0;
  virtual void stamp() = 0;

  virtual IBServerReg* set_sub_save_type(int type, const char* name, const char* path) = 0;
  virtual IBServerReg* set_val_save_type(int type, const char* name, const char* path) = 0;
  virtual bool changed() = 0;
  virtual IBServerReg* set_file_path(const char* path) = 0;
  virtual IBServerReg* set_reg_path(const char* path) = 0;
  virtual IBServerReg* set_send_policy(int policy) = 0;
  virtual IBServerReg* set_callback(sr_callback callback) = 0;
  virtual int do_callback(IBServerReg* node, int code, int arg) = 0;
  virtual int get_path_str(char* buf, int cap) = 0;
  virtual int get_id() = 0;
  virtual void set_id(int id) = 0;

  virtual IBServerReg* name_from_xml_file(const wchar_t* path, int* version, IBServerReg* attach_to) = 0;
  virtual IBServerReg* name_from_xml(const char* text) = 0;
  virtual IBServerReg* from_xml(const char* text, int* consumed, IBServerReg* names, int* line) = 0;
  virtual IBServerReg* from_xml_file(const wchar_t* path, IBServerReg* names, int* line) = 0;
  // len is the number of bytes available and must be above 0. With pos,
  // data is a bare body and the node that starts just after *pos is read.
  virtual IBServerReg* from_buffer(const unsigned char* data, int len, int* pos) = 0;
  virtual IBServerReg* from_file(const wchar_t* path) = 0;
  virtual IBServerReg* from_signed_file(const wchar_t* path, bool signed_only) = 0;
  // Total envelope length from its header, at most len bytes read; 0 when
  // the header is not a known envelope or is cut.
  virtual int get_buf_len(const unsigned char* buffer, int len) = 0;
  virtual bool EnableGlobalSRProtection(bool on) = 0;
  virtual int set_info(int id, c_val* value) = 0;
  virtual int set(c_val* value) = 0;
  virtual c_val* get_info_cv(int id, c_val* out) = 0;
  virtual c_val* get_cv(c_val* out) = 0;

  // Change marks for the marked binary form: marks this subtree from the
  // send policies (info 6), an optional packed path list and the last sent
  // values (info 7); returns the marks of this node.
  virtual unsigned mark_tree(const char* path_list) = 0;
  // After a marked buffer was sent: info 8 becomes the last sent value (info 7).
  virtual void commit_sent() = 0;

  // The node's value as bytes (get_buf) in out, one trailing NUL dropped;
  // out is empty when the node has no value. Returns out.
  TVO::BaseString<char>& get_utf8(TVO::BaseString<char>& out);

 protected:
  IBServerReg() = default;
  ~IBServerReg() = default;
};

// The process-wide registry object; never null.
IBServerReg* GetSR();

// While a thread holds this scope, its registry calls skip the process-wide
// lock. The thread promises that, meanwhile, it touches only trees that no
// other thread can reach (a tree it is parsing, a reply it made) and trees
// that no thread changes (a names tree read after start-up). Other threads
// keep locking among themselves. A scope opened inside a locked call (a
// merge's callback) has no effect.
class CRegistryUnsharedTrees {
 public:
  CRegistryUnsharedTrees();
  ~CRegistryUnsharedTrees();
  CRegistryUnsharedTrees(const CRegistryUnsharedTrees&) = delete;
  CRegistryUnsharedTrees& operator=(const CRegistryUnsharedTrees&) = delete;

 private:
  bool m_counted = false;
};

// The names-schema version of the last parsed ROOT element (0 when none).
int GetNamesSchemaVersion();
// The names schema built into the engine, as text, and a names tree made from it
// (a new tree the caller owns).
const char* GetEmbeddedNamesSchema();
IBServerReg* BuildEmbeddedNamesTree();
// The counter name of a code, or "N<code>"; cut to len - 1 characters.
char* get_counter_string(char* buf, int len, int code);

// Where registry warnings go (unclosed elements at the end of an XML text, a
// signed file that did not verify and was read plainly). They go to the log
// as warnings unless a sink is set (tests capture them).
using RegistryWarningSink = void (*)(int code, const char* text);
void SetRegistryWarningSink(RegistryWarningSink sink);
void RegistryWarning(int code, const char* text);
inline constexpr int kWarnUnclosedXml = 1;
inline constexpr int kWarnUnsignedFallback = 2;
// A registry file that does not read: "corrupt registry file <path>:
// <reason> at offset <n>".
inline constexpr int kWarnCorruptFile = 3;

// Why the last binary read on this thread (from_buffer, from_file,
// from_signed_file) gave the null node: a reason and the byte offset where
// the damage was seen (in the bytes given; for a compressed or text
// envelope, in the unpacked bytes, as the reason says). reason is null when
// the read succeeded.
struct SRegReadFailure {
  const char* reason = nullptr;
  size_t offset = 0;
};
const SRegReadFailure& GetRegistryReadFailure();
