// Damaged binary registry input: every prefix and every single-byte change
// of small valid encodings gives a clean refusal (with a reason) or a tree
// that itself encodes and reads back, never a crash; refusals name what is
// wrong and where; files that do not read are reported with their names.

#include "engine/registry/reg_bytes.h"
#include "engine/registry/reg_view.h"
#include "engine/registry/registry_test_util.h"
#include "engine/registry/server_reg.h"

#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using TVO::Registry::ByteVector;
using TVO::Registry::CByteCursor;
using TVO::Registry::CNodeView;
using TVO::Registry::CTreeView;
using TVO::Registry::Testing::from_bytes;
using TVO::Registry::Testing::STree;
using TVO::Registry::Testing::to_bytes;

namespace {

using Bytes = std::vector<unsigned char>;

// A small tree with a value of every stored kind.
void fill(IBServerReg* root) {
  // The ids and shapes here are relied on further down: the view test looks up child 6 and then
  // its child 60. Node 6 gets no value of its own, and node 60 carries only an info, so nodes
  // without a value are covered as well as nested ones.
  root->set_id(7);
  root->set(5);
  root->create(1)->set(1.5f);
  root->create(2)->set_info_double(1, -2.25);
  root->create(3)->set(reinterpret_cast<const unsigned char*>("abc"), 3);
  std::string long_text(140, 'q');
  root->create(4)->set(reinterpret_cast<const unsigned char*>(long_text.data()), static_cast<int>(long_text.size()));
  root->create(5)->set(0x123456789ALL);
  root->create(6)->create(60)->set_info(40, 300);
}

// A result is whole when it encodes and reads back to the same bytes.
void expect_clean(const Bytes& input, const std::string& what) {
  // A refused read still returns a node on which ok() can be asked, so callers test ok() rather
  // than a null pointer, and release only what was read.
  IBServerReg* back = from_bytes(input);
  if (!back->ok()) {
    EXPECT_NE(GetRegistryReadFailure().reason, nullptr) << what;
    return;
  }
  EXPECT_EQ(GetRegistryReadFailure().reason, nullptr) << what;
  // The tree is written in the plain form whatever form the input had, because a damaged byte may
  // give a different but valid tree. What is checked is therefore that one more round trip changes
  // nothing, not that the first tree comes back.
  Bytes again = to_bytes(back, kFormPlain);
  ASSERT_FALSE(again.empty()) << what;
  IBServerReg* twice = from_bytes(again);
  EXPECT_TRUE(twice->ok()) << what;
  EXPECT_EQ(to_bytes(twice, kFormPlain), again) << what;
  twice->Release();
  back->Release();
}

TEST(RegCorruptionTest, EveryPrefixAndByteChangeIsRefusedOrReadWhole) {
  STree tree;
  fill(tree.root);
  for (int form : {kFormCrc, kFormPlain, kFormCompressed, kFormText}) {
    const Bytes good = to_bytes(tree.root, form);
    ASSERT_FALSE(good.empty());
    const std::string name(1, static_cast<char>(form));
    // A text envelope ends at its zero byte, so only cuts before it matter.
    const size_t prefixes = form == kFormText ? good.size() - 1 : good.size();
    // Counting starts at the empty prefix and stops short of the whole envelope. For a text
    // envelope of 20 bytes the cuts are 0 to 18; a cut to 19 would drop just the closing zero byte
    // and is left out.
    for (size_t n = 0; n < prefixes; ++n) {
      IBServerReg* back = GetSR()->from_buffer(good.data(), static_cast<int>(n), nullptr);
      EXPECT_FALSE(back->ok()) << name << " cut to " << n;
      EXPECT_NE(GetRegistryReadFailure().reason, nullptr) << name << " cut to " << n;
    }
    for (size_t i = 0; i < good.size(); ++i) {
      // Three masks flip a single bit (lowest, fifth, highest) and 0xFF inverts the whole byte.
      // None is zero, so the damaged byte differs from the good one in each round.
      for (unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
        Bytes damaged = good;
        damaged[i] ^= mask;
        const std::string what = name + " byte " + std::to_string(i) + " ^ " + std::to_string(mask);
        // The CRC-32 and the length cover every byte of this envelope. (The
        // compressed one has padding bits in its last packed byte.)
        if (form == kFormCrc) {
          IBServerReg* back = from_bytes(damaged);
          EXPECT_FALSE(back->ok()) << what;
          if (back->ok()) back->Release();
          EXPECT_NE(GetRegistryReadFailure().reason, nullptr) << what;
        } else {
          // Without a checksum a changed byte may well form another valid tree, so both outcomes
          // are accepted here, as long as expect_clean finds a reason or a stable round trip.
          expect_clean(damaged, what);
        }
      }
    }
  }
}

// The view sees what the tree holds: the same ids, values and children, in
// order.
void expect_same(IBServerReg* node, CNodeView view, const std::string& what) {
  // Stops this call when the view has no node here; without it the checks below would run on a
  // missing node. The callers' own comparisons carry on, since ASSERT_TRUE returns from the
  // current call only.
  ASSERT_TRUE(view.ok()) << what;
  EXPECT_EQ(view.id(), node->get_id()) << what;
  TVO::Registry::c_val stored;
  TVO::Registry::c_val seen;
  const TVO::Registry::c_val* value = node->get_cv(&stored);
  ASSERT_TRUE(view.value().to_value(seen)) << what;
  // A null pointer and a value of kTypeEmpty both mean "no value" in the tree, while the view
  // reports just the empty type, so the two cases are folded together before comparing.
  if (value == nullptr || value->get_code() == TVO::Registry::kTypeEmpty) {
    EXPECT_EQ(seen.get_code(), TVO::Registry::kTypeEmpty) << what;
  } else {
    EXPECT_TRUE(seen.equal(value)) << what << " id " << node->get_id();
  }
  size_t children = 0;
  CNodeView child = view.first_child();
  // Both child lists advance in lockstep, but only the tree's list ends the loop. If the view runs
  // out first, the ok() check of the recursive call fails; if it has children left over, the check
  // after the loop does.
  for (IBServerReg* c = node->get_first_child(); c->ok(); c = c->next(), child = child.next(), ++children) {
    expect_same(c, child, what);
  }
  EXPECT_FALSE(child.ok()) << what;
  EXPECT_EQ(view.child_count(), children) << what;
}

// The view reads in place exactly what the tree reader reads: every prefix
// and byte change of every envelope is refused by both, for the same reason
// at the same offset, or read by both into the same nodes.
TEST(RegCorruptionTest, TheInPlaceViewReadsWhatTheTreeReaderReads) {
  STree tree;
  fill(tree.root);
  auto compare = [](const Bytes& input, size_t n, const std::string& what) {
    IBServerReg* back = GetSR()->from_buffer(input.data(), static_cast<int>(n), nullptr);
    // Copied before the view reads, because the view reports its refusals through the same
    // GetRegistryReadFailure call. Without the copy the comparison below could no longer tell the
    // tree reader's reason and offset from the view's.
    const SRegReadFailure treeFailure = GetRegistryReadFailure();
    CTreeView view;
    const bool read = view.read(input.data(), n);
    EXPECT_EQ(read, back->ok()) << what;
    // When the two readers disagree, neither branch runs: the expectation above has already
    // failed, and there are no two trees or two refusals to compare.
    if (read && back->ok()) {
      expect_same(back, view.root(), what);
    } else if (!read && !back->ok()) {
      ASSERT_NE(GetRegistryReadFailure().reason, nullptr) << what;
      EXPECT_STREQ(GetRegistryReadFailure().reason, treeFailure.reason) << what;
      EXPECT_EQ(GetRegistryReadFailure().offset, treeFailure.offset) << what;
      EXPECT_FALSE(view.root().ok()) << what;
    }
    if (back->ok()) back->Release();
  };
  for (int form : {kFormCrc, kFormPlain, kFormCompressed, kFormText}) {
    const Bytes good = to_bytes(tree.root, form);
    ASSERT_FALSE(good.empty());
    const std::string name(1, static_cast<char>(form));
    CTreeView view;
    ASSERT_TRUE(view.read(good.data(), good.size())) << name;
    expect_same(tree.root, view.root(), name);
    EXPECT_EQ(view.root().child(6).child(60).id(), 60) << name;
    // A lookup by id covers direct children only: 60 exists, but one level lower, under 6.
    EXPECT_FALSE(view.root().child(60).ok()) << name;
    // The text form needs no exception for its closing zero byte here, since compare asks for
    // agreement between the readers and not for a refusal.
    for (size_t n = 0; n < good.size(); ++n) compare(good, n, name + " cut to " + std::to_string(n));
    for (size_t i = 0; i < good.size(); ++i) {
      for (unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
        Bytes damaged = good;
        damaged[i] ^= mask;
        compare(damaged, damaged.size(), name + " byte " + std::to_string(i) + " ^ " + std::to_string(mask));
      }
    }
  }
  // Nesting deeper than the reader allows, as a bare body.
  Bytes deep;
  // All 1002 node openings come first and the 1002 closing bytes after them, so each node lies
  // inside the one before. That makes 3006 + 1002 = 4008 bytes.
  for (int i = 0; i < 1002; ++i) deep.insert(deep.end(), {0x02, 0x00, 0x03});
  deep.insert(deep.end(), 1002, 0x10);
  compare(deep, deep.size(), "deep");
}

TEST(RegCorruptionTest, EveryPrefixAndByteChangeOfATypedValueIsSafe) {
  // The set mixes a small and a larger negative integer, both floating kinds, a short and a long
  // buffer, a 64-bit number and a value that has a length but no bytes.
  std::vector<TVO::Registry::c_val> values(8);
  values[0].set_int(5);
  values[1].set_int(-70000);
  values[2].set_float(1.5f);
  values[3].set_double(-2.25);
  values[4].set_buf("abcdef", 6);
  std::string long_text(200, 'z');
  values[5].set_buf(long_text.data(), static_cast<int>(long_text.size()));
  values[6].set_int64(0x123456789ALL);
  values[7].set_length_only(4000);
  for (const auto& value : values) {
    ByteVector good;
    value.to_buffer(good);
    for (size_t n = 0; n < good.size(); ++n) {
      // The cursor is given n as its limit although the buffer goes on, so a value that needs more
      // than n bytes has to be refused on the limit alone.
      CByteCursor in(good.data(), n);
      TVO::Registry::c_val back;
      EXPECT_FALSE(back.from_buffer(in)) << "cut to " << n;
    }
    for (size_t i = 0; i < good.size(); ++i) {
      for (unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
        ByteVector damaged = good;
        damaged[i] ^= mask;
        CByteCursor in(damaged.data(), damaged.size());
        TVO::Registry::c_val back;
        // A refusal is not demanded here: a change inside the payload simply gives another value.
        // A changed type or length may also leave bytes unread, so the position has to stay within
        // the input but need not reach its end.
        if (back.from_buffer(in)) {
          EXPECT_LE(in.pos(), damaged.size());
          // What was read encodes and reads back the same (an unknown type
          // number reads as the empty value, which writes nothing).
          ByteVector again;
          back.to_buffer(again);
          CByteCursor twice(again.data(), again.size());
          TVO::Registry::c_val same;
          // If nothing was written, from_buffer is skipped and same keeps its initial empty state,
          // which the next line then compares with the type code of back.
          EXPECT_TRUE(again.empty() || same.from_buffer(twice));
          EXPECT_EQ(same.get_code(), back.get_code());
        }
      }
    }
  }
}

TEST(RegCorruptionTest, RefusalsSayWhatIsWrongAndWhere) {
  STree tree;
  fill(tree.root);
  Bytes crc = to_bytes(tree.root, kFormCrc);
  crc[crc.size() / 2] ^= 0x01;
  // Offsets count from the start of the input, envelope header included. The bytes 02 00 06 01
  // fail at offset 2 as a bare body and at 4 behind a two-byte header. A checksum mismatch is
  // placed at the four checksum bytes that end the envelope, hence size - 4.
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
    size_t offset;
  } cases[] = {
      {"empty", Bytes{}, "no bytes", 0},
      {"B claiming more than given", Bytes{0x42, 0x3F, 0x02, 0x00, 0x03, 0x10}, "body length beyond the input", 1},
      {"B whose nodes end early", Bytes{0x42, 0x05, 0x02, 0x00, 0x03, 0x10, 0x10}, "the nodes end before the body's length", 6},
      {"B header cut", Bytes{0x42}, "envelope header cut short", 1},
      {"body not starting a node", Bytes{0x05, 0x00}, "no node starts the body", 0},
      {"body cut inside a value", Bytes{0x02, 0x00, 0x06, 0x01}, "value cut short or of a bad length", 2},
      {"body cut after a value", Bytes{0x02, 0x00, 0x03}, "input ends inside a node", 3},
      {"plain envelope, value cut", Bytes{0x42, 0x04, 0x02, 0x00, 0x06, 0x01}, "value cut short or of a bad length", 4},
      {"A with a changed byte", crc, "CRC-32 does not match the body", crc.size() - 4},
      {"C inflating beyond any ratio", Bytes{0x43, 0x01, 0xC0, 0x7F, 0xFF, 0xFF, 0xFF, 0x00},
       "unpacked length beyond what the packed bytes can give", 1},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(from_bytes(c.bytes)->ok()) << c.name;
    // Fetched anew for each case right after its read, since the next read replaces or clears the
    // failure.
    const SRegReadFailure& failure = GetRegistryReadFailure();
    ASSERT_NE(failure.reason, nullptr) << c.name;
    EXPECT_STREQ(failure.reason, c.reason) << c.name;
    EXPECT_EQ(failure.offset, c.offset) << c.name;
  }
  // A good read clears the last failure.
  Bytes good = to_bytes(tree.root, kFormPlain);
  IBServerReg* back = from_bytes(good);
  ASSERT_TRUE(back->ok());
  EXPECT_EQ(GetRegistryReadFailure().reason, nullptr);
  back->Release();
}

// The example of binary_format.md.
TEST(RegCorruptionTest, TheDocumentedExampleReads) {
  const Bytes example{0x41, 0x0d, 0x02, 0x00, 0x05, 0x01, 0x2c, 0x01, 0x04, 0x05, 0x10, 0x8a, 0xdf, 0x29, 0xb7};
  IBServerReg* tree = from_bytes(example);
  ASSERT_TRUE(tree->ok());
  EXPECT_EQ(tree->get_id(), 300);
  EXPECT_EQ(tree->get_int(0), 5);
  // Writing must give the very same bytes back, so a writer that switched to another readable
  // encoding of this tree would fail here too.
  EXPECT_EQ(to_bytes(tree, kFormCrc), example);
  tree->Release();
}

// The sink lambda captures nothing, so the warnings are collected at namespace scope. SetUp
// empties the list, which keeps one test's warnings out of the next.
std::vector<std::string> g_warnings;

// Runs registry file operations against files held in memory with failures injected on demand.
// Declaration order matters: faulty_ wraps memory_ and scope_ takes faulty_, so each member is
// built after the one it refers to and destroyed before it.
class RegFileFaultTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(memory_.MakeFolder("/reg", 0700), 0);
    g_warnings.clear();
    SetRegistryWarningSink([](int code, const char* text) {
      g_warnings.push_back(std::to_string(code) + " " + text);
    });
  }
  void TearDown() override { SetRegistryWarningSink(nullptr); }
  // Goes to memory_ directly, past the fault layer, so a planned failure cannot hit the check
  // itself. A file that does not open gives an empty string.
  std::string read(const char* path) {
    std::string out;
    std::unique_ptr<IFile> file = memory_.Open(path, "rb", 0);
    char buffer[512];
    for (int64_t n; file && (n = file->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  CMemoryFileEnvironment memory_;
  CFaultyFileEnvironment faulty_{memory_};
  CScopedFileEnvironment scope_{faulty_};
};

TEST_F(RegFileFaultTest, AFailedWriteKeepsTheOldFile) {
  STree tree;
  fill(tree.root);
  ASSERT_EQ(tree.root->to_file(L"/reg/tree.dat", kFormCrc, false), 0);
  const std::string old = read("/reg/tree.dat");
  // The value changes after the first save, so a write that wrongly got through would leave
  // content different from old.
  tree.root->set(6);
  for (int form : {kFormCrc, kFormCompressed}) {
    faulty_.FailWrite(1, 28 /* ENOSPC */);
    EXPECT_EQ(tree.root->to_file(L"/reg/tree.dat", form, false), 1);
    // The first failure hits the writing of the data, this one the later step that puts the
    // finished file under its real name. Both must report 1 and leave the old content.
    faulty_.FailRename(1);
    EXPECT_EQ(tree.root->to_file(L"/reg/tree.dat", form, false), 1);
    EXPECT_EQ(read("/reg/tree.dat"), old);
  }
  // A failed save must also clear up after itself: apart from tree.dat nothing may remain in the
  // folder.
  std::vector<std::string> names;
  memory_.ListFolder("/reg", names);
  EXPECT_EQ(names, std::vector<std::string>{"tree.dat"});
}

TEST_F(RegFileFaultTest, ACorruptFileIsReportedWithItsNameReasonAndOffset) {
  std::unique_ptr<IFile> file = memory_.Open("/reg/bad.dat", "wb", 0666);
  const unsigned char bad[] = {0x42, 0x04, 0x02, 0x00, 0x06, 0x01};
  file->Write(bad, sizeof bad);
  // Closes the file before the registry opens it by name.
  file.reset();
  EXPECT_FALSE(GetSR()->from_file(L"/reg/bad.dat")->ok());
  // Comparing the whole list also proves that the read gave exactly one warning. The offset is the
  // one the same bytes give in the table of refusals.
  EXPECT_EQ(g_warnings, std::vector<std::string>{std::to_string(kWarnCorruptFile) +
                                                 " corrupt registry file /reg/bad.dat: value cut short or of a "
                                                 "bad length at offset 4"});
}

}  // namespace
