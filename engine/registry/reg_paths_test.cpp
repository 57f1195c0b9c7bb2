/*
 * Exercises the registry tree through IBServerReg: paths that find or create nodes, path texts,
 * sorting, merging, and the marks that choose what is sent. Apart from the path list test, each
 * test builds nodes under the root of an STree and checks what results. A lookup that finds
 * nothing gives a null node, compared directly or tested with ok(). The merge test shares g_events
 * and g_refuse_code with its callback, so both must be set before a merge that depends on them.
 */
#include "engine/registry/registry_test_util.h"
#include "engine/registry/server_reg.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using TVO::Registry::Testing::child_ids;
using TVO::Registry::Testing::STree;

TEST(RegPathsTest, PathTexts) {
  STree t;
  IBServerReg* twelve = t.root->insert_last_child(12);
  IBServerReg* five = twelve->insert_last_child(5);
  for (int id : {1, 2, 3}) t.root->insert_last_child(id)->set(40 + id);
  IBServerReg* minus = t.root->insert_last_child(-3);
  // The children stand in the order 12, 1, 2, 3, -3. The s paths count from 1, so s2 is child 1
  // while s0 and s9 fall outside the five; e1 counts from the end. The f path searches by value:
  // 42 was stored in child 2.
  struct {
    const char* path;
    IBServerReg* expected;
  } cases[] = {
      {"12o5", five},       {"o12o5", five},       {"s2", twelve->next()},      {"e1", minus},
      {"f42", t.root->open(2)}, {"o-3", minus},    {"", t.root},                {"x5", GetSR()->get_null_node()},
      {"o99", GetSR()->get_null_node()}, {"s0", GetSR()->get_null_node()}, {"s9", GetSR()->get_null_node()},
  };
  for (const auto& c : cases) EXPECT_EQ(t.root->open(c.path, 0, SR_OPEN_ONLY), c.expected) << c.path;
  // Only len characters are read.
  EXPECT_EQ(t.root->open("12o5", 2, SR_OPEN_ONLY), twelve);

  IBServerReg* made = t.root->open("12c7", 0, SR_OPEN_CREATE);
  ASSERT_TRUE(made->ok());
  EXPECT_EQ(made->get_father(), twelve);
  EXPECT_EQ(t.root->open("12c7", 0, SR_OPEN_CREATE), made);
  // The new id is one above the largest, 12 + 1 = 13, although the last child before the call is
  // -3.
  IBServerReg* appended = t.root->open("e0", 0, SR_OPEN_CREATE);
  EXPECT_EQ(appended->get_id(), 13);
  EXPECT_EQ(t.root->get_last_child(), appended);
}

TEST(RegPathsTest, IdPathTexts) {
  STree t;
  t.root->set_id(0);
  IBServerReg* leaf = t.root->create(12)->create(3);
  char buf[32];
  ASSERT_EQ(leaf->get_path_str(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "0_12_3");
  // The text has 6 characters and needs a seventh byte for its NUL, so a size of 6 must fail.
  EXPECT_EQ(leaf->get_path_str(buf, 6), 1);
  IBServerReg* top = GetSR()->new_node();
  top->set_id(7);
  ASSERT_EQ(top->get_path_str(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "7");
  top->Release();
}

TEST(RegPathsTest, SavePathsStayInsideTheirFolder) {
  struct {
    const char* folder;
    const char* name;
    const char* expected;  // null: refused
  } cases[] = {
      {"\\data", "cfg.bin", "\\data\\cfg.bin"},
      {"/data/sub", "cfg.bin", "\\data\\sub\\cfg.bin"},
      {"\\data\\..\\etc", "cfg.bin", nullptr},
      {"/data/../etc", "cfg.bin", nullptr},
      {"\\data", "..", nullptr},
      {"data", "cfg.bin", nullptr},  // never reaches a rooted path
      {"\\data", "a..b", "\\data\\a..b"},
  };
  // Either slash is accepted and comes out as a backslash. A folder part or name that is exactly
  // ".." is refused, while dots inside a longer name such as a..b are kept.
  for (const auto& c : cases) {
    STree t;
    t.root->set_file_path(c.folder);
    IBServerReg* node = t.root->create(1);
    node->set_sub_save_type(0, nullptr, nullptr);
    node->set_sub_save_type(3, c.name, nullptr);
    char buf[64];
    int result = node->get_path(buf, sizeof buf, 1, IT_SUB_SAVE_NAME);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, 1) << c.folder << " " << c.name;
    } else {
      ASSERT_EQ(result, 0) << c.folder;
      EXPECT_STREQ(buf, c.expected);
    }
  }
  STree t;
  t.root->set_val_save_type(2, "v", "\\reg");
  char buf[8];
  EXPECT_EQ(t.root->get_path(buf, sizeof buf, 2, IT_VAL_SAVE_NAME), 0);
  EXPECT_STREQ(buf, "\\reg\\v");
  EXPECT_EQ(t.root->get_path(buf, 4, 2, IT_VAL_SAVE_NAME), 1);
  EXPECT_EQ(t.root->get_path(buf, sizeof buf, 5, IT_VAL_SAVE_NAME), 1);
}

namespace {

// Each argument points to an array element that is itself a node pointer, hence the double
// indirection. Returning 1 when the first value is smaller puts larger values first; comparing
// instead of subtracting cannot overflow.
int by_value_descending(const void* a, const void* b) {
  int x = (*static_cast<IBServerReg* const*>(a))->get_int(0);
  int y = (*static_cast<IBServerReg* const*>(b))->get_int(0);
  return x < y ? 1 : x > y ? -1 : 0;
}

}  // namespace

TEST(RegPathsTest, Sorting) {
  STree t;
  for (int id : {3, 1, 2}) t.root->insert_last_child(id);
  ASSERT_EQ(t.root->sort(0, 0), 0);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.root->get_first_child()->get_father(), t.root);
  t.root->sort(0, 1);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{3, 2, 1}));
  // Ids far apart sort correctly (their difference would overflow).
  t.root->insert_last_child(INT_MIN);
  t.root->insert_last_child(INT_MAX);
  t.root->sort(0, 0);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{INT_MIN, 1, 2, 3, INT_MAX}));

  STree s;
  s.root->insert_last_child(1)->set_sort_int(5);
  s.root->insert_last_child(2);
  s.root->insert_last_child(3)->set_sort_int(-1);
  s.root->sort(IT_SORT_VAL, 0);
  EXPECT_EQ(child_ids(s.root), (std::vector<int>{2, 3, 1}));  // absent first, then by number
  s.root->clear_sort_vals();
  EXPECT_EQ(s.root->open(1)->get_info_type(IT_SORT_VAL), 0);

  STree c;
  for (int v : {4, 9, 1}) c.root->insert_last_child(v)->set(v);
  c.root->sort(by_value_descending);
  EXPECT_EQ(child_ids(c.root), (std::vector<int>{9, 4, 1}));
  EXPECT_EQ(GetSR()->new_node()->sort(0, 0), 0);
}

namespace {

std::vector<std::string> g_events;
int g_refuse_code = -1;

// Logs each call as code:id, so 2:5 means code 2 for node 5. Returning 1 refuses the step; with
// g_refuse_code at -1 the codes expected below are all let through.
int record_callback(IBServerReg* node, int code, int) {
  g_events.push_back(std::to_string(code) + ":" + std::to_string(node->get_id()));
  return code == g_refuse_code ? 1 : 0;
}

IBServerReg* incoming_tree() { return GetSR()->new_node(); }

}  // namespace

TEST(RegPathsTest, MergingDataMarkersAndCallbacks) {
  STree t;
  t.root->set_callback(record_callback);
  // create puts a new child first, so 1 and then 2 end up as 2, 1. The second create(2) finds the
  // existing child and hangs 9 under it.
  t.root->create(1)->set(10);
  t.root->create(2)->set(20);
  t.root->create(2)->create(9)->set(90);
  // Existing order: 2, 1.
  IBServerReg* in = incoming_tree();
  in->insert_last_child(2)->set(21);                       // matched: value replaced
  in->insert_last_child(5)->set(50);                       // new: after 2
  in->insert_last_child(6)->set_info(IT_DELETE_NODE, 1);   // pure marker without a match: dropped
  in->insert_last_child(1)->set_info(IT_DELETE_NODE, 1);   // marker: removes child 1
  IBServerReg* fresh = in->insert_last_child(7);           // new subtree: its markers are cleaned
  fresh->set(70);
  fresh->set_info(IT_DELETE_NODE, 2);
  fresh->insert_last_child(8)->set_info(IT_DELETE_NODE, 1);
  g_events.clear();
  g_refuse_code = -1;
  ASSERT_EQ(t.root->merge_tree(in, 1, 0), t.root);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(t.root->open(2)->get_int(0), 21);
  EXPECT_EQ(t.root->open(2, 9)->get_int(0), 90);
  EXPECT_EQ(t.root->open(7)->get_info_type(IT_DELETE_NODE), 0);
  EXPECT_EQ(t.root->open(7)->num_children(), 0);
  // Code 3 reports the replaced value of 2, code 2 the new nodes 5 and 7, code 0 the removal of 1.
  // The dropped marker 6 and the cleaned child 8 leave no event.
  EXPECT_EQ(g_events, (std::vector<std::string>{"3:2", "2:5", "0:1", "2:7"}));

  // A refusing callback keeps the child.
  IBServerReg* again = incoming_tree();
  again->insert_last_child(5)->set_info(IT_DELETE_NODE, 1);
  // Code 0 is the one reported for a removal, so the callback now vetoes it.
  g_refuse_code = 0;
  t.root->merge_tree(again, 1, 0);
  EXPECT_TRUE(t.root->open(5)->ok());

  // Literal merging copies the marker as an ordinary info.
  IBServerReg* literal = incoming_tree();
  literal->insert_last_child(5)->set_info(IT_DELETE_NODE, 1);
  t.root->merge_tree(literal, 0, 1);
  EXPECT_EQ(t.root->open(5)->get_info_int(IT_DELETE_NODE, 0), 1);

  // A marker with data replaces the node's content.
  IBServerReg* replace = incoming_tree();
  IBServerReg* two = replace->insert_last_child(2);
  two->set_info(IT_DELETE_NODE, 2);
  two->insert_last_child(4)->set(44);
  t.root->merge_tree(replace, 0, 0);
  EXPECT_EQ(child_ids(t.root->open(2)), (std::vector<int>{4}));
  EXPECT_TRUE(t.root->open(2)->is_empty());

  // Locked and excluded nodes resist.
  t.root->open(5)->lock();
  IBServerReg* locked = incoming_tree();
  locked->insert_last_child(5)->set_info(IT_DELETE_NODE, 1);
  t.root->merge_tree(locked, 0, 0);
  EXPECT_TRUE(t.root->open(5)->ok());
  t.root->open(7)->set_flag(kFlagNoMerge);
  IBServerReg* excluded = incoming_tree();
  excluded->insert_last_child(7)->set(1);
  t.root->merge_tree(excluded, 0, 0);
  EXPECT_EQ(t.root->open(7)->get_int(0), 70);
}

TEST(RegPathsTest, MergingTheWholeSubtreeDropsWhatIsMissing) {
  STree t;
  for (int id : {1, 2, 3}) t.root->insert_last_child(id);
  t.root->open(3)->lock();
  IBServerReg* in = GetSR()->new_node();
  // This flag on the incoming root makes the merge drop children it does not list: 1 goes, 2 is
  // matched, and 3 survives only because it is locked.
  in->set_flag1(4);
  in->insert_last_child(2);
  t.root->merge_tree(in, 0, 0);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{2, 3}));
  // Merging a marker into the node itself removes it and says so.
  IBServerReg* self = GetSR()->new_node();
  IBServerReg* gone = self->create(4);
  IBServerReg* marker = GetSR()->new_node();
  marker->set_info(IT_DELETE_NODE, 1);
  // The merge removes the very node it is called on, so gone must not be used afterwards.
  EXPECT_FALSE(gone->merge_tree(marker, 0, 0)->ok());
  EXPECT_EQ(self->num_children(), 0);
  self->Release();
}

TEST(RegPathsTest, ChangeMarks) {
  // 2 | 12 marks the node whether or not its value was sent before, while 1 | 12 marks it only
  // when the value differs from the last one sent. 2 | 8 gives the length mark in place of the
  // full one, and adding 0x1000 to 2 | 12 suppresses the mark.
  struct {
    int policy;
    bool sent_before;
    unsigned marks;
  } cases[] = {
      {2 | 12, false, kMarkFull}, {2 | 12, true, kMarkFull},  {1 | 12, false, kMarkFull},
      {1 | 12, true, 0},          {2 | 8, false, kMarkLength}, {2 | 12 | 0x1000, false, 0},
      {0x800, false, kMarkFull},  {2 | 4 | 0x40, false, kMarkDescend | kMark8},
  };
  for (const auto& c : cases) {
    STree t;
    IBServerReg* n = t.root->create(1);
    n->set(5);
    n->set_send_policy(c.policy);
    if (c.sent_before) {
      c_val saved;
      saved.set_int(5);
      n->set_info(IT_LAST_SENT, &saved);
    }
    t.root->set(9);
    t.root->mark_tree(nullptr);
    EXPECT_EQ(n->get_flag(0x1F), c.marks) << std::hex << c.policy;
    EXPECT_EQ(t.root->get_flag(kMarkDescend), c.marks != 0 ? kMarkDescend : 0u);
    // A father that is descended into keeps its value as it was at marking.
    EXPECT_EQ(t.root->get_info_int(IT_SAVE_SENDING, -1), c.marks != 0 ? 9 : -1);
  }
  // The value changed since it was sent: marked again, then committed.
  STree t;
  IBServerReg* n = t.root->create(1);
  n->set(5);
  n->set_send_policy(1 | 12);
  // 5 has not been sent yet, so it counts as changed; commit_sent makes 5 the value to compare
  // with, and 6 then differs.
  EXPECT_TRUE(n->changed());
  t.root->mark_tree(nullptr);
  t.root->commit_sent();
  EXPECT_FALSE(n->changed());
  n->set(6);
  EXPECT_TRUE(n->changed());
  // A path list gives policies by id pattern.
  t.root->set_send_policy(0);
  n->set_send_policy(0);
  t.root->create(2)->create(3);
  // The entry names node 2 alone, so its child 3 stays unmarked. Entries end in a NUL and an empty
  // entry ends the list.
  t.root->mark_tree("e 0/2\0\0");
  EXPECT_EQ(t.root->open(2)->get_flag(0x1F), kMarkFull);
  EXPECT_EQ(t.root->open(2, 3)->get_flag(0x1F), 0u);
}

TEST(RegPathsTest, FixPathListsDropsRemovedEntries) {
  // The literal is split because \0100 would be read as the octal escape \010 followed by 0. Its
  // own terminating NUL forms the empty entry that closes the list.
  char list[] = "102 1/2\0e 3\0" "100 4\0";
  int len = 0;
  EXPECT_EQ(GetSR()->fix_c_paths(list, &len), 1);
  EXPECT_STREQ(list, "e 3");
  // Three characters, the NUL of the entry and the NUL that closes the list make 5. With nothing
  // left to drop, the second call returns 0.
  EXPECT_EQ(len, 5);
  EXPECT_EQ(list[4], '\0');
  EXPECT_EQ(GetSR()->fix_c_paths(list, &len), 0);
}
