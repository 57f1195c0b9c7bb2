/*
 * Exercises registry nodes through the IBServerReg interface: linking and navigation, values and
 * infos, copies, callbacks and locking. Most tests build a small tree under the root of an STree,
 * change it, then compare the children's ids in order or read values back. A failed lookup yields
 * a node whose ok() is false, not a null pointer, so calls are chained without checks in between.
 * The tests of stale nodes and of the lock also look at internals from server_reg_impl.h, such as
 * the live set and this thread's lock depth.
 */
#include "engine/registry/registry_test_util.h"
#include "engine/registry/server_reg.h"
#include "engine/registry/server_reg_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

using TVO::Registry::Testing::child_ids;
using TVO::Registry::Testing::STree;

TEST(ServerRegTest, TheRegistryObjectAndTheNullNode) {
  IBServerReg* sr = GetSR();
  ASSERT_NE(sr, nullptr);
  EXPECT_EQ(sr, GetSR());
  EXPECT_TRUE(sr->ok());
  IBServerReg* null = sr->get_null_node();
  EXPECT_FALSE(null->ok());
  // Every operation on the null node does nothing and chains.
  EXPECT_EQ(null->open(5), null);
  EXPECT_EQ(null->create(5), null);
  EXPECT_EQ(null->get_first_child(), null);
  EXPECT_EQ(null->next(), null);
  EXPECT_EQ(null->num_children(), 0);
  // A refused set reports 1, while a set that worked returns 0; a read falls back to the caller's
  // default.
  EXPECT_EQ(null->set(7), 1);
  EXPECT_EQ(null->get_int(-3), -3);
  null->Release();
  sr->Release();  // the registry object itself is never released
  EXPECT_TRUE(sr->ok());
  EXPECT_FALSE(sr->new_node()->get_father()->ok());
}

TEST(ServerRegTest, NavigationAndCreation) {
  STree t;
  IBServerReg* root = t.root;
  EXPECT_FALSE(root->open(5)->ok());
  EXPECT_FALSE(root->open(5)->open(7)->ok());
  int created = -1;
  IBServerReg* five = root->create(5, &created, 0);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(root->create(5, &created, 0), five);
  EXPECT_EQ(created, 0);
  // create puts a new child in front, so adding 1, 2 and 3 after 5 gives 3, 2, 1, 5. The next free
  // id is the highest plus one, 6, and does not fill the gap at 4.
  root->create(1);
  root->create(2);
  root->create(3);
  EXPECT_EQ(child_ids(root), (std::vector<int>{3, 2, 1, 5}));
  EXPECT_EQ(root->get_new_child_id(), 6);
  // Both levels are missing and get created, but the policy lands on the last one only: 9 carries
  // 0x22 and 8 has none.
  IBServerReg* deep = root->create(8, 9, &created, 0x22);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(deep->get_info_int(IT_SEND_POLICY, 0), 0x22);
  EXPECT_EQ(root->open(8)->get_info_int(IT_SEND_POLICY, 0), 0);
  EXPECT_EQ(root->open(8, 9), deep);
  EXPECT_EQ(deep->get_father()->get_father(), root);
  // A first child's back link leads to its father, not to a brother, so prev has to tell the two
  // kinds of link apart.
  EXPECT_FALSE(root->get_first_child()->prev()->ok());
  EXPECT_EQ(root->get_last_child()->get_father(), root);
  EXPECT_EQ(five->get_first_brother(), root->get_first_child());
  EXPECT_EQ(root->get_first_child()->get_last_brother(), five);

  // Unlike create, insert_last_child does not look for an existing id. Two children may share id
  // 7, and open then returns the first in order.
  IBServerReg* a = root->insert_last_child(7);
  IBServerReg* b = root->insert_last_child(7);
  EXPECT_NE(a, b);
  EXPECT_EQ(root->open(7), a);
  // find searches the children by their int value, not by id: the first child has id 8 and is
  // found by 42.
  root->get_first_child()->set(42);
  EXPECT_EQ(root->find(42), root->get_first_child());
  EXPECT_FALSE(root->find(41)->ok());
}

TEST(ServerRegTest, AddChildKeepsTheNewestUpToMax) {
  STree t;
  t.root->insert_last_child(1);
  t.root->insert_last_child(2);
  t.root->insert_last_child(3);
  // The list already holds three children, so the new one goes in front and the last, 3, is
  // dropped. Adding 9 again returns the existing node.
  IBServerReg* nine = t.root->add_child(9, 3);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{9, 1, 2}));
  EXPECT_EQ(t.root->add_child(9, 3), nine);
}

TEST(ServerRegTest, UnlinkingAndInsertingKeepTheLinksWhole) {
  STree t;
  for (int id = 1; id <= 4; ++id) t.root->insert_last_child(id);
  t.root->open(2)->Release();
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(t.root->open(3)->prev(), t.root->open(1));
  // detach takes the node out of its tree but keeps it alive, so the same pointer can be linked in
  // again below.
  IBServerReg* four = t.root->open(4)->detach();
  EXPECT_FALSE(four->get_father()->ok());
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{1, 3}));
  EXPECT_EQ(t.root->open(1)->insert_after(four), four);
  t.root->open(1)->insert_before(10);
  t.root->insert_first_child(0);
  EXPECT_EQ(child_ids(t.root), (std::vector<int>{0, 10, 1, 4, 3}));
  // A node that still sits in a tree, or an ancestor, is not linked again.
  EXPECT_FALSE(t.root->open(3)->insert_last_child(t.root->open(1))->ok());
  // Linking the root under its own child would close the tree into a loop.
  EXPECT_FALSE(t.root->open(3)->insert_last_child(t.root)->ok());
  t.root->del_all_children();
  EXPECT_EQ(t.root->num_children(), 0);
}

TEST(ServerRegTest, InfosAndValues) {
  STree t;
  IBServerReg* n = t.root;
  c_val v;
  v.set_int(11);
  EXPECT_EQ(n->set_info(4, &v), 0);
  EXPECT_EQ(v.get_code(), 0);  // moved in
  c_val copy;
  ASSERT_NE(n->get_info_cv(4, &copy), nullptr);
  EXPECT_EQ(copy.get_int(0), 11);
  EXPECT_EQ(n->get_info_int(4, 0), 11);
  EXPECT_EQ(n->get_info_cv(99, &copy), nullptr);

  // Only info 4 is set so far and the node has no value, so add counts from 0 and returns the new
  // sum.
  EXPECT_EQ(n->add(3), 3);
  n->set(1.5f);
  n->inc();
  EXPECT_FLOAT_EQ(n->get_float(0), 2.5f);
  // This is 2 to the power 32, one past what 32 bits hold; a cut to int would read back as 0.
  n->set(0x100000000LL);
  EXPECT_EQ(n->get_int64(0), 0x100000000LL);

  n->set(L"h\u00e9llo");
  int len = 0;
  char* bytes = n->get_buf(&len);
  ASSERT_NE(bytes, nullptr);
  // The accented letter takes two bytes in UTF-8, so the text is 6 bytes, and the stored
  // terminator makes 7.
  EXPECT_EQ(len, 7);
  EXPECT_STREQ(bytes, "h\xc3\xa9llo");
  n->sr_free(bytes);
  wchar_t wide[4];
  // Room for four characters means three of text plus the terminator; the reported length leaves
  // the terminator out.
  ASSERT_NE(n->get_str(wide, 4, &len, TVO::Registry::CONV_ADD_NUL), nullptr);
  EXPECT_STREQ(wide, L"h\u00e9l");
  EXPECT_EQ(len, 3);

  // The 15 bytes include the CDATA wrapper, which is stripped from the value and remembered in the
  // IT_CDATA info. No terminator is stored here, so the bytes are read by length.
  n->set_cdata("<![CDATA[a<b]]>", 15);
  bytes = n->get_buf(&len);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(len)), "a<b");
  n->sr_free(bytes);
  EXPECT_EQ(n->get_info_int(IT_CDATA, 0), 1);

  EXPECT_EQ(n->set_info_bit(3, 4), 0u);
  EXPECT_EQ(n->set_flag1(4), 4u);
  // The bit calls return the masked bits as they were before the change: 0 when first set, 4 when
  // cleared. The info stays behind with value 0, which is why the default of -1 is not returned.
  EXPECT_EQ(n->unset_info_bit(3, 4), 4u);
  EXPECT_EQ(n->get_info_int(3, -1), 0);
  n->del_val();
  EXPECT_TRUE(n->is_empty());
  EXPECT_EQ(n->get_buf(&len), nullptr);
}

TEST(ServerRegTest, StampsVerifyTheValue) {
  STree t;
  EXPECT_FALSE(t.root->verify_ok());
  t.root->set(5);
  t.root->stamp();
  EXPECT_TRUE(t.root->verify_ok());
  // A stamp covers the value it was made for, so stamp has to be called again after a later set.
  t.root->set(6);
  EXPECT_FALSE(t.root->verify_ok());
}

TEST(ServerRegTest, DuplicatesAreDeepAndIndependent) {
  STree t;
  t.root->set_id(3);
  t.root->set_flag(kFlagEditLock);
  t.root->create(1)->set(reinterpret_cast<const unsigned char*>("text"), -1);
  t.root->create(2)->set_info(17, 9);
  IBServerReg* copy = t.root->dup_tree();
  ASSERT_TRUE(copy->ok());
  EXPECT_EQ(copy->get_id(), 3);
  EXPECT_TRUE(copy->locked());
  // The copy keeps the order of the children; 2 comes first because create put it in front of 1.
  EXPECT_EQ(child_ids(copy), (std::vector<int>{2, 1}));
  copy->open(1)->set(1);
  EXPECT_EQ(t.root->open(1)->get_type(), TVO::Registry::kTypeBuffer);
  EXPECT_EQ(copy->open(2)->get_info_int(17, 0), 9);
  copy->Release();
}

TEST(ServerRegTest, ReleasingTwiceThroughTheRegistryIsHarmlessInDebugBuilds) {
  IBServerReg* tree = GetSR()->new_node();
  IBServerReg* child = tree->create(4);
  ASSERT_TRUE(child->ok());
#ifndef NDEBUG
  EXPECT_TRUE(server_reg_impl::in_live_set(tree));
  EXPECT_TRUE(server_reg_impl::in_live_set(child));
#endif
  // Deleting the root frees its children too, so both addresses leave the live set.
  GetSR()->del(tree);
#ifndef NDEBUG
  // The debug build knows the live nodes: a stale pointer handed to the
  // registry is recognised without reading the freed memory (what ASan
  // would otherwise be the only one to notice).
  EXPECT_FALSE(server_reg_impl::in_live_set(tree));
  EXPECT_FALSE(server_reg_impl::in_live_set(child));
  // These calls stay inside the debug block because without the live set a node can only be judged
  // by its guard bytes, which lie in freed memory.
  GetSR()->del(child);
  GetSR()->ok_del(tree);
#endif
  GetSR()->ok_del(nullptr);
}

namespace {

std::atomic<int> g_seen{0};

// A callback that uses the registry again while the merge holds its lock.
int reentering_callback(IBServerReg* node, int code, int) {
  // The product with 0 adds nothing to the sum; it is there to make further registry calls from
  // inside the callback.
  g_seen += node->get_int(0) + node->get_father()->num_children() * 0;
  // The mark left in info 30 lets the test see that a write made during the merge survived.
  if (code == 2) node->set_info(30, 1);
  return 0;
}

}  // namespace

TEST(ServerRegTest, CallbacksMayCallTheRegistryAgain) {
  STree t;
  t.root->set_callback(reentering_callback);
  IBServerReg* incoming = GetSR()->new_node();
  incoming->create(7)->set(5);
  g_seen = 0;
  std::thread worker([&] {
    // A second thread waits for the lock and then runs normally.
    for (int i = 0; i < 100; ++i) GetSR()->new_node()->Release();
  });
  ASSERT_TRUE(t.root->merge_tree(incoming, 1, 0)->ok());
  worker.join();
  // The merged node has value 5, so a sum of 5 means it was reported once.
  EXPECT_EQ(g_seen.load(), 5);
  EXPECT_EQ(t.root->open(7)->get_info_int(30, 0), 1);
  EXPECT_EQ(t.root->do_callback(t.root->open(7), 0, 0), 0);
}

TEST(ServerRegTest, ConcurrentEditsOfOneTreeStayConsistent) {
  STree t;
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&t, k] {
      for (int i = 0; i < 200; ++i) {
        // create and inc lock separately, so another thread may run in between. The count still
        // reaches 200 because each thread uses its own id k.
        t.root->create(k)->inc();
        t.root->insert_last_child(100 + k)->set(i);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.root->open(k)->get_int(0), 200);
  // create reuses its node after the first pass, giving 4 children, while 4 threads times 200
  // inserts add 800 new ones.
  EXPECT_EQ(t.root->num_children(), 4 + 800);
}

TEST(ServerRegTest, UnsharedTreesDoNotWaitForTheLock) {
  using TVO::Registry::SRLockGuard;
  using TVO::Registry::t_registry_lock_depth;
  ASSERT_TRUE(TVO::Registry::g_registry_protection_on.load());
  IBServerReg* schema = GetSR()->name_from_xml("<ROOT version=\"7\"><Top id=\"1\"><Item/><Name id=\"4\"/></Top></ROOT>");
  IBServerReg* names = schema->open(1);
  const char* text = "<Top><Name>\"a b\"</Name><Item>7</Item></Top>";
  // Parses the text and writes it back, giving an empty string on failure. The result is copied
  // before the written buffer is freed.
  auto round = [text, names] {
    IBServerReg* tree = GetSR()->from_xml(text, nullptr, names, nullptr);
    char* written = nullptr;
    int length = 0;
    std::string result = tree->ok() && tree->to_xml(&written, &length, names, false) == 0 ? written : "";
    GetSR()->sr_free(written);
    tree->Release();
    return result;
  };
  const std::string locked = round();
  // Two failed rounds would both be empty and compare equal, so the reference result must hold
  // text.
  ASSERT_FALSE(locked.empty());
  std::promise<std::string> parsed;
  std::future<std::string> done = parsed.get_future();
  // Declared outside the block so that it can be joined after the lock is released.
  std::thread worker;
  {
    // This thread holds the lock; the worker's own trees go ahead anyway.
    SRLockGuard hold;
    worker = std::thread([&] {
      std::string result;
      {
        // The scope counts per thread, so it must be opened in the worker itself; one in the main
        // thread would not help it.
        const CRegistryUnsharedTrees unshared;
        result = round();
      }
      parsed.set_value(result);
    });
    // The lock is still held during this wait, so a finished worker proves that it never needed
    // it.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
  worker.join();
  EXPECT_EQ(done.get(), locked);
  schema->Release();

  // Without a scope, and inside a locked call, every call locks again.
  {
    const CRegistryUnsharedTrees unshared;
  }
  {
    SRLockGuard outer;
    const CRegistryUnsharedTrees inner;
    SRLockGuard nested;
    // Had the inner scope taken effect, the nested guard would not have entered and the depth
    // would still be 1.
    EXPECT_EQ(t_registry_lock_depth, 2);
  }
  SRLockGuard after;
  // A scope left open by the blocks above would give 0 here, and an unreleased guard more than 1.
  EXPECT_EQ(t_registry_lock_depth, 1);
}

TEST(ServerRegTest, GetUtf8DropsOneTrailingNul) {
  struct SCase {
    const char* bytes;
    int len;  // -1: no value
    std::string expected;
  };
  const SCase cases[] = {
      {"abc\0", 4, "abc"},
      {"abc", 3, "abc"},
      {"a\0\0", 3, std::string("a\0", 2)},
      {"\0", 1, ""},
      {"caf\xc3\xa9\0", 6, "caf\xc3\xa9"},
      {nullptr, -1, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.expected);
    STree t;
    if (c.len >= 0) {
      ASSERT_EQ(t.root->set(reinterpret_cast<const unsigned char*>(c.bytes), c.len), 0);
    }
    // Starts with old text to show that the output is replaced even when the node has no value.
    TVO::BaseString<char> out("junk");
    EXPECT_EQ(&t.root->get_utf8(out), &out);
    EXPECT_EQ(std::string(out), c.expected);
  }
  TVO::BaseString<char> out("junk");
  EXPECT_TRUE(GetSR()->get_null_node()->get_utf8(out).empty());
}
