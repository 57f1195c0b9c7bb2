// Operations over more than one node: path texts, id paths, save paths,
// sorting, merging and the change marks of the marked binary form.

#include "engine/registry/server_reg_impl.h"

#include "engine/foundation/threads/crash_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using TVO::Registry::SInfo;
using TVO::Registry::SRLockGuard;

namespace {

// ---- path texts ----

server_reg_impl* path_step(server_reg_impl* node, char op, int n, bool create) {
  // The letter decides how n is understood: as a child id for 'o' and 'c', as a child's integer
  // value for 'f', as a position for 's' and 'e'. Null means the step failed, an unknown letter
  // included, and open then gives up on the whole path.
  switch (op) {
    case 'o': return node->i_child(n);
    case 'c': return create ? node->i_create(n, nullptr, 0) : node->i_child(n);
    case 'f':
      for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) {
        c_val* value = child->i_info(IT_VAL);
        // get_int gets n + 1 as its fallback, so a value that does not read as an integer cannot
        // be taken for a match. The first matching child in list order wins.
        if (value != nullptr && value->get_int(n + 1) == n) return child;
      }
      return nullptr;
    case 's':
    case 'e': {
      std::vector<server_reg_impl*> children;
      for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next())
        children.push_back(child);
      // Positions count from 1, which leaves 0 free to mean "add a new child" at the front ('s')
      // or the back ('e').
      if (n == 0) {
        if (!create) return nullptr;
        // Starting at -1 gives the first child id 0. Children 2 and 7 lead to 8; a node with no
        // children, or with negative ids only, leads to 0.
        int largest = -1;
        for (server_reg_impl* child : children) largest = std::max(largest, child->i_id());
        server_reg_impl* fresh = server_reg_impl::make(largest < 0 ? 0 : largest + 1);
        if (fresh == nullptr) return nullptr;
        if (op == 's') {
          node->i_link_first_child(fresh);
        } else {
          node->i_link_last_child(fresh);
        }
        return fresh;
      }
      // Positions outside the list fail even when creating is allowed. With three children, 's1'
      // and 'e3' both name the first child and 'e1' the last.
      if (n < 0 || static_cast<size_t>(n) > children.size()) return nullptr;
      return op == 's' ? children[static_cast<size_t>(n - 1)] : children[children.size() - static_cast<size_t>(n)];
    }
    default: return nullptr;
  }
}

// ---- change marks ----

struct SPathEntry {
  unsigned policy;
  std::string_view pattern;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Merges policy from into into. Timing and content are fields, not single bits, so the larger
// value wins; ORing them could form a third value. The override is replaced only when from has
// one, so argument order matters, and the two mark bits add up. Other bits of from are dropped,
// among them those that pass a policy to children.
unsigned add_path_flags(unsigned into, unsigned from) {
  unsigned timing = std::max(into & kPolicyTiming, from & kPolicyTiming);
  unsigned content = std::max(into & kPolicyContent, from & kPolicyContent);
  into = (into & ~(kPolicyTiming | kPolicyContent)) | timing | content;
  if ((from & kPolicyOverride) != 0) into = (into & ~kPolicyOverride) | (from & kPolicyOverride);
  into |= from & (kPolicyMark8 | kPolicyMark10);
  return into;
}

// Reads up to 9 digits; false when there is none.
bool read_digits(std::string_view s, size_t& i, long long& v) {
  // The limit of 9 digits keeps the result at 999999999 or below. i is left on the first character
  // not taken, so in a longer run of digits the tenth one is still waiting.
  size_t start = i;
  v = 0;
  while (i < s.size() && i - start < 9 && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  return i > start;
}

// Matches the first segment of pattern against id. On a match, rest gets
// what follows the segment's separator (empty for the last segment) and
// last tells whether it was the last segment.
bool match_segment(std::string_view pattern, int id, std::string_view& rest, bool& last) {
  // An empty pattern matches whatever the id is. mark_node uses this to keep an entry in force for
  // a whole subtree, and a pattern such as "3/" reaches the children of node 3 the same way.
  if (pattern.empty()) {
    rest = pattern;
    last = true;
    return true;
  }
  size_t end = 0;
  while (end < pattern.size() && !is_separator(pattern[end])) ++end;
  std::string_view segment = pattern.substr(0, end);
  last = end >= pattern.size();
  rest = last ? std::string_view() : pattern.substr(end + 1);
  if (segment == "*") return true;
  size_t i = 0;
  // Tries the alternatives of one segment in turn. For "2,10-12" and id 11, the 2 does not match,
  // the comma is skipped, and 10-12 includes 11. The loop ends because each pass takes digits, a
  // dash or one skipped character.
  while (i < segment.size()) {
    long long low = 0;
    long long high = 0;
    bool has_low = read_digits(segment, i, low);
    bool range = i < segment.size() && segment[i] == '-';
    bool has_high = false;
    if (range) {
      ++i;
      has_high = read_digits(segment, i, high);
    }
    if (range) {
      // Both ends are inclusive and may be left out: "7-" means 7 and above, "-5" means 5 and
      // below with negative ids included. A dash in front of a number is therefore an open range
      // and never a minus sign.
      if ((!has_low || id >= low) && (!has_high || id <= high)) return true;
    } else if (has_low && id == low) {
      return true;
    }
    if (!has_low && !range) ++i;  // a separator between alternatives
    else if (i < segment.size() && !(segment[i] >= '0' && segment[i] <= '9')) ++i;
  }
  return false;
}

// The list is a run of zero-terminated entries closed by an empty one. Each entry is a hexadecimal
// policy, one character of any kind, then the pattern. The patterns are views into list, so list
// must stay alive and unchanged as long as the entries are used.
std::vector<SPathEntry> load_paths(const char* list) {
  std::vector<SPathEntry> entries;
  if (list == nullptr) return entries;
  const char* p = list;
  while (*p != '\0') {
    std::string_view entry(p);
    size_t i = 0;
    unsigned policy = 0;
    // Entry "1a,3/5" gives policy 1 * 16 + 10 = 26 and pattern "3/5". The cast matters because
    // isxdigit is undefined for negative char values.
    while (i < entry.size() && i < 9 && std::isxdigit(static_cast<unsigned char>(entry[i]))) {
      char c = entry[i++];
      // Setting bit 0x20 turns upper-case letters into lower-case ones, so 'A' and 'a' both count
      // as 10.
      policy = policy * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (i < entry.size()) ++i;  // the separator character
    entries.push_back(SPathEntry{policy, entry.substr(i)});
    p += entry.size() + 1;
  }
  return entries;
}

// Marks a subtree from the leaves up and returns this node's marks, so that a father learns
// whether something below needs visiting. inherited is the policy word handed down by the father
// and counts only when the node has no IT_SEND_POLICY. paths holds the entries still matching at
// this depth, or is null.
unsigned mark_node(server_reg_impl* node, const std::vector<SPathEntry>* paths, unsigned inherited) {
  unsigned path_policy = 0;
  // child_paths points at this local list. That holds because the children are marked before this
  // call returns.
  std::vector<SPathEntry> surviving;
  const std::vector<SPathEntry>* child_paths = nullptr;
  if (paths != nullptr) {
    for (const SPathEntry& entry : *paths) {
      std::string_view rest;
      bool last = false;
      if (!match_segment(entry.pattern, node->i_id(), rest, last)) continue;
      if (last) {
        path_policy = add_path_flags(path_policy, entry.policy);
        // Kept with an empty pattern, the entry matches as a last segment again at each deeper
        // level and so covers the whole subtree.
        if ((entry.policy & kPolicyKeepsApplying) != 0) surviving.push_back(SPathEntry{entry.policy, std::string_view()});
      } else {
        surviving.push_back(SPathEntry{entry.policy, rest});
        // Before its last segment an entry applies only if what remains starts with a second
        // separator, as "3//5" does at node 3, and its policy has kPolicyOnTheWay.
        if (!rest.empty() && is_separator(rest[0]) && (entry.policy & kPolicyOnTheWay) != 0)
          path_policy = add_path_flags(path_policy, entry.policy);
      }
    }
    if (!surviving.empty()) child_paths = &surviving;
  }
  // A policy stored on the node replaces the inherited one instead of merging with it. Path
  // policies are then added to effective only, while own stays as it is, because the word for the
  // children is built from own; path entries reach them through child_paths.
  c_val* own_value = node->i_info(IT_SEND_POLICY);
  unsigned own = own_value != nullptr ? static_cast<unsigned>(own_value->get_int(0)) : inherited;
  unsigned effective = add_path_flags(own, path_policy);

  unsigned marks = 0;
  // A full override marks the node without looking at timing or content, and a "none" override
  // skips both. In the remaining case content picks one mark and timing decides whether it is set.
  unsigned override_field = (effective & kPolicyOverride) >> kPolicyOverrideShift;
  if (override_field == kPolicyOverrideFull) {
    marks = kMarkFull;
  } else if (override_field != kPolicyOverrideNone) {
    unsigned content = effective & kPolicyContent;
    unsigned mark = content == kPolicyContentFull     ? kMarkFull
                    : content == kPolicyContentLength ? kMarkLength
                    : content == kPolicyContentDescend ? kMarkDescend
                                                       : 0;
    unsigned timing = effective & kPolicyTiming;
    // i_changed is asked only for the timing that depends on it, which spares the value comparison
    // on other nodes.
    if (timing == kPolicyAlways || (timing == kPolicyWhenChanged && node->i_changed())) marks |= mark;
  }
  // A whole-subtree policy is passed on unchanged and so keeps going down. A one-level policy
  // loses its bit on the way, so children get it and grandchildren do not. Without either bit the
  // children inherit 0.
  unsigned child_word = (own & kPolicyWholeSubtree) != 0   ? own
                        : (own & kPolicyOneLevelDown) != 0 ? own & ~kPolicyOneLevelDown
                                                           : 0;
  // merge_data reads the same bit as "children not listed are to go". So the node is marked in
  // full, and children without a policy of their own inherit at least the always timing and the
  // descend content.
  c_val* flags1 = node->i_info(IT_FLAGS1);
  if (flags1 != nullptr && (flags1->get_int(0) & 4) != 0) {
    child_word = add_path_flags(child_word, kPolicyAlways | kPolicyContentDescend);
    marks |= kMarkFull;
  }
  bool child_marked = false;
  // The loop does not stop at the first marked child, since each child must have its own marks
  // renewed.
  for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) {
    if (mark_node(child, child_paths, child_word) != 0) child_marked = true;
  }
  // A descend mark on each father leads from the top of the marked tree to a marked node. The
  // node's value is noted as it stands now, so commit_node can record it even when the node itself
  // got neither a full nor a length mark.
  if (child_marked) {
    marks |= kMarkDescend;
    c_val* value = node->i_info(IT_VAL);
    if (value != nullptr && value->get_code() != 0) {
      // Saved before the slot is made: adding an info may move the others.
      c_val saved;
      saved.make_save(value);
      if (c_val* slot = node->i_info_slot(IT_SAVE_SENDING)) slot->set(&saved);
    }
  }
  // Set before the return, so these two bits alone are enough to give the father its descend mark.
  if ((effective & kPolicyMark8) != 0) marks |= kMark8;
  if ((effective & kPolicyMark10) != 0) marks |= kMark10;
  // Old mark bits are cleared first, so marks of an earlier pass do not pile up; the node's other
  // flags stay.
  node->i_set_flags((node->i_flags() & ~kMarkBits) | marks);
  return marks;
}

// Follows a mark_tree pass and records in IT_LAST_SENT what i_changed compares with later. Nodes
// with a full or length mark record their current value, others the copy taken while marking, if
// there is one. The marks themselves stay until the next marking pass.
void commit_node(server_reg_impl* node) {
  if ((node->i_flags() & (kMarkFull | kMarkLength)) != 0) {
    c_val* value = node->i_info(IT_VAL);
    if (value != nullptr && value->get_code() != 0) {
      c_val saved;
      saved.make_save(value);
      if (c_val* slot = node->i_info_slot(IT_LAST_SENT)) slot->set(&saved);
    }
  } else if (c_val* at_marking = node->i_info(IT_SAVE_SENDING)) {
    // Copied out before the new slot is requested, because adding an info may move at_marking.
    c_val moved;
    moved.set(at_marking);
    if (c_val* slot = node->i_info_slot(IT_LAST_SENT)) slot->set(&moved);
  }
  // The copy serves one commit only; left in place, a later commit could record an outdated value.
  node->i_del_info(IT_SAVE_SENDING);
  for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) commit_node(child);
}

// ---- merging ----

bool only_marker(server_reg_impl* node) {
  // True for a node that is nothing but a delete order: one info, the marker, and no children. A
  // marker next to other content means "replace" instead.
  return node->i_infos().size() == 1 && node->i_infos()[0].id == IT_DELETE_NODE && node->i_first_child() == nullptr;
}

// Drops the infos at all levels but keeps the nodes and their links; releasing or refilling them
// is up to merge_node.
void empty_subtree(server_reg_impl* node) {
  node->i_infos().clear();
  for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) empty_subtree(child);
}

// Cleans the delete markers of a subtree that is inserted whole.
void clean_markers(server_reg_impl* node) {
  // The no-merge flag goes too, since merge_node would otherwise turn away later merges into the
  // inserted node.
  node->i_del_info(IT_DELETE_NODE);
  node->i_set_flags(node->i_flags() & ~kFlagNoMerge);
  server_reg_impl* child = node->i_first_child();
  while (child != nullptr) {
    // Fetched first, because the child may be released in this round.
    server_reg_impl* next = child->i_next();
    // A bare delete order inside a newly inserted subtree has nothing to act on, so it is dropped
    // instead of becoming an empty node.
    if (only_marker(child)) {
      child->i_release();
    } else {
      clean_markers(child);
    }
    child = next;
  }
}

// Declared ahead because merge_data and merge_node call each other, one level deeper each time.
void merge_node(server_reg_impl* self, server_reg_impl* in, int notify, int literal, bool& self_removed);

// Moves the content of in into self and uses in up: its children are relinked, merged or released,
// and the rest is released at the end. Infos with a known id are overwritten, new ones added, and
// those found only in self stay.
void merge_data(server_reg_impl* self, server_reg_impl* in, int notify, int literal) {
  bool had_infos = !in->i_infos().empty();
  c_val* flags1 = in->i_info(IT_FLAGS1);
  bool whole = flags1 != nullptr && (flags1->get_int(0) & 4) != 0;
  for (SInfo& info : in->i_infos()) {
    if (c_val* slot = self->i_info_slot(info.id)) slot->set(&info.value);
  }
  if (had_infos && notify != 0) {
    if (server_reg_impl* father = self->i_father()) father->i_callback(self, 3, 0);
  }
  // Runs before the incoming children are taken out of in, because the lookup in in decides which
  // children of self are missing there. An edit lock keeps a child, and so does a nonzero answer
  // from the callback.
  if (whole) {
    server_reg_impl* child = self->i_first_child();
    while (child != nullptr) {
      server_reg_impl* next = child->i_next();
      if (in->i_child(child->i_id()) == nullptr && (child->i_flags() & kFlagEditLock) == 0 &&
          !(notify != 0 && self->i_callback(child, 0, 0) != 0)) {
        child->i_release();
      }
      child = next;
    }
  }
  // The child of self that was last matched or inserted; new children go right behind it to keep
  // the incoming order. Children 1, 2, 3 merged with 2, 9 give 1, 2, 9, 3. A new child that comes
  // before any match goes to the front.
  server_reg_impl* insert_point = nullptr;
  server_reg_impl* incoming = in->i_first_child();
  while (incoming != nullptr) {
    server_reg_impl* next = incoming->i_next();
    // Detached before it is merged or linked elsewhere; next was fetched first because this cuts
    // the way to it.
    incoming->i_unlink();
    if (server_reg_impl* match = self->i_child(incoming->i_id())) {
      bool removed = false;
      merge_node(match, incoming, notify, literal, removed);
      // A removed match is already released and must not serve as insert point, so the previous
      // one is kept.
      if (!removed) insert_point = match;
    } else if (literal == 0 && only_marker(incoming)) {
      incoming->i_release();
    } else {
      // With literal set, markers are ordinary data and stay in the inserted subtree.
      if (literal == 0) clean_markers(incoming);
      if (insert_point == nullptr) {
        self->i_link_first_child(incoming);
      } else {
        insert_point->i_link_after(incoming);
      }
      insert_point = incoming;
      // Reported after linking, so the callback sees the child in its place. Unlike the calls made
      // before a removal, this answer is not used.
      if (notify != 0) self->i_callback(incoming, 2, 0);
    }
    incoming = next;
  }
  in->i_release();
}

// Chooses between refusing, merging, replacing and removing. in is used up on each path. When
// self_removed comes back true, self has been released and the caller must not touch it again.
void merge_node(server_reg_impl* self, server_reg_impl* in, int notify, int literal, bool& self_removed) {
  self_removed = false;
  if ((self->i_flags() & kFlagNoMerge) != 0) {
    in->i_release();
    return;
  }
  c_val* marker_value = in->i_info(IT_DELETE_NODE);
  int marker = marker_value != nullptr ? marker_value->get_int(0) : 0;
  if (marker == 0 || literal != 0) {
    merge_data(self, in, notify, literal);
    return;
  }
  // The edit lock guards against removal and replacement only; an incoming node without a delete
  // marker has already been merged above.
  if ((self->i_flags() & kFlagEditLock) != 0) {
    in->i_release();
    return;
  }
  if (notify != 0) {
    server_reg_impl* father = self->i_father();
    // The father is asked before anything changes, and a nonzero answer cancels the step. The code
    // passed is 0 for marker 1 and 1 for other markers. A node without a father is not asked
    // about.
    if (father != nullptr && father->i_callback(self, marker == 1 ? 0 : 1, 0) != 0) {
      in->i_release();
      return;
    }
  }
  if (marker == 1) empty_subtree(self);
  // The incoming node brings content besides its marker, so self is emptied and refilled. The node
  // object and its place among its siblings survive. The marker is taken out first, or merge_data
  // would copy it into self.
  if (!only_marker(in)) {
    in->i_del_info(IT_DELETE_NODE);
    self->i_infos().clear();
    self->i_release_children();
    merge_data(self, in, notify, literal);
    return;
  }
  self->i_release();
  in->i_release();
  self_removed = true;
}

}  // namespace

// Walks a path of numbers with operation letters in front, starting with 'o'. In "3c5" the 'c'
// ends the 3 and runs the step for child 3, then the end of the text runs 'c' with 5. A path
// without numbers returns this node. If a step fails, nodes created by earlier steps remain.
IBServerReg* server_reg_impl::open(const char* path, int len, e_open_type type) {
  TVO_CRASH_GUARD(guard, L"SRI_s2n");
  if (!ok() || path == nullptr) return null_node();
  SRLockGuard hold;
  bool create = type != SR_OPEN_ONLY;
  server_reg_impl* node = this;
  char op = 'o';
  bool digits = false;
  bool negative = false;
  uint32_t number = 0;
  for (int i = 0;; ++i) {
    // A len below 1 means the text runs to its zero byte; with a positive len, a zero byte still
    // ends it early.
    bool at_end = (len < 1 ? false : i >= len) || path[i] == '\0';
    char c = at_end ? '\0' : path[i];
    if (!at_end && c >= '0' && c <= '9') {
      // Unsigned arithmetic, so a number that is too long wraps around instead of overflowing a
      // signed int.
      number = number * 10u + static_cast<uint32_t>(c - '0');
      digits = true;
      continue;
    }
    // Signs count only before the digits, and two cancel out. After a digit, '-' ends the number
    // and becomes the next operation, which path_step does not know.
    if (!at_end && c == '-' && !digits) {
      negative = !negative;
      continue;
    }
    if (digits) {
      // Negating while still unsigned lets -2147483648 come out right, which negating an int could
      // not do.
      int n = static_cast<int>(negative ? 0u - number : number);
      node = path_step(node, op, n, create);
      if (node == nullptr) return null_node();
      digits = false;
      negative = false;
      number = 0;
    }
    if (at_end) break;
    op = c;
  }
  return node;
}

// Writes the ids from the topmost father down to this node, joined with '_', such as "1_4_12". The
// ids are collected upwards and then read in reverse. A buffer too small for text and closing zero
// gives 1 and is left untouched.
int server_reg_impl::get_path_str(char* buf, int cap) {
  TVO_CRASH_GUARD(guard, L"SRI_gps");
  if (!ok() || buf == nullptr || cap <= 0) return 1;
  SRLockGuard hold;
  std::vector<int> ids;
  for (server_reg_impl* node = this; node != nullptr; node = node->i_father()) ids.push_back(node->i_id());
  std::string text;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (!text.empty()) text += '_';
    text += std::to_string(*it);
  }
  if (text.size() + 1 > static_cast<size_t>(cap)) return 1;
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return 0;
}

// Type 0 removes name and type but leaves the path infos, which set_val_save_type writes to as
// well. The two settings share IT_FILE_PATH and IT_REG_PATH, so the path set last holds for both.
// A null name or path keeps what is stored.
IBServerReg* server_reg_impl::set_sub_save_type(int type, const char* name, const char* path) {
  if (!ok()) return null_node();
  SRLockGuard hold;
  if (type == 0) {
    del_info(IT_SUB_SAVE_NAME);
    del_info(IT_SUB_SAVE_TYPE);
    return this;
  }
  if (name != nullptr) set_info(IT_SUB_SAVE_NAME, name, -1);
  if (type == 1) {
    if (path != nullptr) set_info(IT_FILE_PATH, path, -1);
    set_info(IT_SUB_SAVE_TYPE, 1);
  } else if (type == 2) {
    if (path != nullptr) set_info(IT_REG_PATH, path, -1);
    set_info(IT_SUB_SAVE_TYPE, 2);
  }
  return this;
}

IBServerReg* server_reg_impl::set_val_save_type(int type, const char* name, const char* path) {
  if (!ok()) return null_node();
  if (type > 4) return this;
  SRLockGuard hold;
  if (type == 0) {
    del_info(IT_VAL_SAVE_NAME);
    del_info(IT_VAL_SAVE_TYPE);
    return this;
  }
  // Types 1 and 3 use the file path, the others the registry path. get_path pairs types and infos
  // the same way, so the two must change together.
  if (path != nullptr) set_info(type == 1 || type == 3 ? IT_FILE_PATH : IT_REG_PATH, path, -1);
  set_info(IT_VAL_SAVE_TYPE, type);
  if (name != nullptr) set_info(IT_VAL_SAVE_NAME, name, -1);
  return this;
}

namespace {

// present tells a missing text from an empty one; get_path refuses the first and accepts the
// second.
std::string info_text(server_reg_impl* node, int id, bool& present) {
  c_val* value = node->i_info(id);
  int n = 0;
  const unsigned char* bytes = value != nullptr ? value->get_buf_ptr(&n) : nullptr;
  present = bytes != nullptr;
  if (!present) return std::string();
  // One stored closing zero is cut off, as it would otherwise end up in the middle of a joined
  // path.
  if (n > 0 && bytes[n - 1] == 0) --n;
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

}  // namespace

int server_reg_impl::get_path(char* buf, int cap, int type, int name_info) {
  TVO_CRASH_GUARD(guard, L"SRI_gtp");
  if (!ok() || buf == nullptr || cap <= 0) return 1;
  int path_info = type == 1 || type == 3 ? IT_FILE_PATH : type == 2 || type == 4 ? IT_REG_PATH : -1;
  if (path_info < 0) return 1;
  SRLockGuard hold;
  bool present = false;
  std::string text = info_text(this, name_info, present);
  if (!present) return 1;
  // Both separators count; the result uses the backslash.
  auto starts_rooted = [](const std::string& s) { return !s.empty() && (s[0] == '\\' || s[0] == '/'); };
  // Begins with this node's own path info and goes up until the text is rooted; nodes without the
  // info are skipped. Name "a.dat", path "sub" here and "\save" on the father give
  // "\save\sub\a.dat".
  for (server_reg_impl* node = this; node != nullptr && !starts_rooted(text); node = node->i_father()) {
    std::string prefix = info_text(node, path_info, present);
    if (present) text = prefix + "\\" + text;
  }
  // Has to come before the component check, which splits at backslashes only and would miss a ".."
  // between forward slashes.
  std::replace(text.begin(), text.end(), '/', '\\');
  if (!starts_rooted(text)) return 1;
  // No ".." component may climb out of the save folder.
  size_t start = 0;
  // The bound includes the text's size so that the last component is also looked at. Only a
  // component that is exactly ".." is refused; a name such as "..a" passes.
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, "..") == 0) return 1;
    start = end + 1;
  }
  if (text.size() + 1 > static_cast<size_t>(cap)) return 1;
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return 0;
}

namespace {

// All children are detached before the first is linked again, so the list is rebuilt in the given
// order. order must name every child, since one left out would stay ahead of the others.
void relink_children(server_reg_impl* father, std::vector<server_reg_impl*>& order) {
  for (server_reg_impl* child : order) child->i_unlink();
  for (server_reg_impl* child : order) father->i_link_last_child(child);
}

}  // namespace

// Sorts the children by id when info_id is 0, otherwise by the value of that info; a child without
// it counts as having an empty value. The keys are pointers into the nodes, so no info may be
// added until sorting is done.
int server_reg_impl::sort(int info_id, int descending) {
  TVO_CRASH_GUARD(guard, L"SRI_srti");
  if (!ok()) return 1;
  SRLockGuard hold;
  struct SKeyed {
    server_reg_impl* node;
    const c_val* key;
  };
  std::vector<SKeyed> items;
  c_val empty;
  try {
    for (server_reg_impl* child = i_first_child(); child != nullptr; child = child->i_next()) {
      const c_val* key = info_id == 0 ? nullptr : child->i_info(info_id);
      items.push_back(SKeyed{child, key != nullptr ? key : &empty});
    }
  } catch (const std::bad_alloc&) {
    // Nothing has been relinked yet, so the children keep their order.
    return 1;
  }
  // Ids are compared directly: their difference would overflow.
  auto compare = [info_id](const SKeyed& a, const SKeyed& b) {
    if (info_id == 0) return a.node->i_id() < b.node->i_id() ? -1 : a.node->i_id() > b.node->i_id() ? 1 : 0;
    return c_val::cmp(a.key, b.key);
  };
  // Descending order swaps the comparison instead of reversing the result, so children with equal
  // keys keep their present order in both directions.
  std::stable_sort(items.begin(), items.end(), [&](const SKeyed& a, const SKeyed& b) {
    int r = compare(a, b);
    return descending != 0 ? r > 0 : r < 0;
  });
  std::vector<server_reg_impl*> order;
  order.reserve(items.size());
  for (const SKeyed& item : items) order.push_back(item.node);
  relink_children(this, order);
  return 0;
}

// The caller's function gets pointers to the array elements, which means it sees IBServerReg**.
// That is why the array holds interface pointers and is converted back afterwards. qsort promises
// no order for equal elements, and the function runs while the registry lock is held.
int server_reg_impl::sort(int (*compare)(const void*, const void*)) {
  TVO_CRASH_GUARD(guard, L"SRI_srtf");
  if (!ok() || compare == nullptr) return 1;
  SRLockGuard hold;
  std::vector<IBServerReg*> items;
  try {
    for (server_reg_impl* child = i_first_child(); child != nullptr; child = child->i_next()) items.push_back(child);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  if (items.empty()) return 0;
  std::qsort(items.data(), items.size(), sizeof(IBServerReg*), compare);
  std::vector<server_reg_impl*> order;
  order.reserve(items.size());
  for (IBServerReg* item : items) order.push_back(static_cast<server_reg_impl*>(item));
  relink_children(this, order);
  return 0;
}

// Takes over incoming, which the caller must not use after the call; it is used up even if this
// node is not ok. The exception is passing the node itself, which is refused with nothing changed.
IBServerReg* server_reg_impl::merge_tree(IBServerReg* incoming, int notify, int literal) {
  TVO_CRASH_GUARD(guard, L"SRI_mrgt");
  server_reg_impl* in = live(incoming);
  if (in == this) return null_node();
  SRLockGuard hold;
  if (!ok()) {
    if (in != nullptr) in->i_release();
    return null_node();
  }
  if (in == nullptr) return null_node();
  // Detached from a possible former father first, because the merge ends by releasing it.
  in->i_unlink();
  bool removed = false;
  merge_node(this, in, notify, literal, removed);
  // When removed is set, this node has been released, so its pointer must not be handed out.
  return removed ? null_node() : this;
}

// Expects the lock to be held, as mark_node has it from mark_tree; changed() is the variant that
// takes it.
bool server_reg_impl::i_changed() {
  c_val* value = i_info(IT_VAL);
  c_val* last = i_info(IT_LAST_SENT);
  // Without a value, the node counts as changed only if something other than the empty value was
  // sent before.
  if (value == nullptr || value->get_code() == 0) return last != nullptr && last->get_code() != 0;
  if (last == nullptr) return true;
  c_val saved;
  // IT_LAST_SENT holds the make_save form, so the current value is brought into that form before
  // comparing.
  saved.make_save(value);
  return !saved.equal(last);
}

bool server_reg_impl::changed() {
  if (!ok()) return false;
  SRLockGuard hold;
  return i_changed();
}

// Marks the tree for sending; commit_sent is the counterpart once that is done. A return of 0
// means nothing in the tree was marked. A null path_list works with the stored policies alone. The
// text must stay valid during the call, because the entries point into it.
unsigned server_reg_impl::mark_tree(const char* path_list) {
  TVO_CRASH_GUARD(guard, L"SRI_mts");
  if (!ok()) return 0;
  SRLockGuard hold;
  std::vector<SPathEntry> paths = load_paths(path_list);
  return mark_node(this, path_list != nullptr ? &paths : nullptr, 0);
}

void server_reg_impl::commit_sent() {
  if (!ok()) return;
  SRLockGuard hold;
  commit_node(this);
}

// Removes the entries whose policy has kPolicyRemoved from a list in the layout load_paths reads,
// and returns 1 if there were any. The list is compacted in place: out never gets ahead of in, so
// no unread entry is overwritten.
int server_reg_impl::fix_c_paths(char* list, int* len) {
  if (list == nullptr) return 0;
  char* out = list;
  const char* in = list;
  bool removed = false;
  while (*in != '\0') {
    size_t n = std::strlen(in);
    // The copy of at most 9 characters limits the number to the length load_paths accepts; strtoul
    // stops by itself at the separator.
    unsigned policy = static_cast<unsigned>(std::strtoul(std::string(in, std::min<size_t>(n, 9)).c_str(), nullptr, 16));
    if ((policy & kPolicyRemoved) != 0) {
      removed = true;
    } else {
      // The ranges can overlap once an entry has been dropped, which memcpy does not allow. n + 1
      // takes the entry's zero byte along.
      std::memmove(out, in, n + 1);
      out += n + 1;
    }
    in += n + 1;
  }
  *out = '\0';
  // The length includes the closing zero of the list: a single entry "1,2" takes 4 bytes, so 5 is
  // reported, and an empty list gives 1.
  if (len != nullptr) *len = static_cast<int>(out - list) + 1;
  return removed ? 1 : 0;
}
