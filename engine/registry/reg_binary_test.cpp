/*
 * Checks that a registry tree survives being written to bytes or files and read back, and that
 * altered input is refused. The tests build a tree, write it in an envelope whose first byte names
 * the form, read it back through from_bytes, from_buffer or a file reader, and compare values or
 * the XML text of both trees. Readers hand back a node even on failure, so success is asked with
 * ok(). The file tests use a fixture that swaps in a test stamp key and a warning sink and resets
 * both afterwards.
 */
#include "engine/registry/registry_test_util.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using TVO::Registry::Testing::from_bytes;
using TVO::Registry::Testing::read_text;
using TVO::Registry::Testing::STree;
using TVO::Registry::Testing::to_bytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Serves as the equality test for trees: two count as equal when their texts match. The text
// belongs to the registry's allocator, so it is copied before sr_free takes it back.
std::string xml_of(IBServerReg* node) {
  char* text = nullptr;
  int len = 0;
  if (node->to_xml(&text, &len, nullptr, false) != 0) return "<failed>";
  std::string out(text);
  GetSR()->sr_free(text);
  return out;
}

// The request fixture as a tree, with values of every kind added.
IBServerReg* sample_tree() {
  // Built on the first call and kept for the whole run, so later calls parse against the same
  // names.
  static IBServerReg* names = BuildEmbeddedNamesTree();
  std::string text = read_text("testdata/request.xml");
  IBServerReg* tree = GetSR()->from_xml(text.c_str(), nullptr, names->open(10006, 10), nullptr);
  // Node flags (marks and locks) live in memory only; the binary body has no place for them.
  tree->open(999)->unset_flag(~0u);
  IBServerReg* extra = tree->create(50);
  // 1.25 and -3.5 are exact in binary, so rounding cannot make the texts differ after a round
  // trip.
  extra->set(1.25f);
  extra->set_info_double(40, -3.5);
  // 300 characters are more than one byte can count, so the length needs a wider field.
  std::string long_text(300, 'x');
  extra->create(1)->set(reinterpret_cast<const unsigned char*>(long_text.c_str()), -1);
  // Needs 37 bits, so a form that kept just 32 would change the value.
  extra->create(2)->set(0x123456789ALL);
  return tree;
}

}  // namespace

TEST(RegBinaryTest, BodiesAndPlainEnvelopes) {
  STree t;
  // 0x42 is 'B', 0x04 the body length, and the last four bytes are the body of the untouched root.
  EXPECT_EQ(to_bytes(t.root, kFormPlain), (Bytes{0x42, 0x04, 0x02, 0x00, 0x03, 0x10}));
  t.root->set_id(300);
  t.root->set(5);
  Bytes b = to_bytes(t.root, kFormPlain);
  // Skips the type and length bytes. The id 300 is 0x012C and appears as 01 2C; the value 5 stands
  // just before the closing 10.
  EXPECT_EQ(Bytes(b.begin() + 2, b.end()), (Bytes{0x02, 0x00, 0x05, 0x01, 0x2C, 0x01, 0x04, 0x05, 0x10}));
  // A bare body is read too.
  Bytes body(b.begin() + 2, b.end());
  IBServerReg* bare = from_bytes(body);
  ASSERT_TRUE(bare->ok());
  EXPECT_EQ(bare->get_id(), 300);
  EXPECT_EQ(bare->get_int(0), 5);
  bare->Release();
  // A letter that names no form yields no bytes instead of falling back to a known form.
  EXPECT_EQ(to_bytes(t.root, 'E'), Bytes());
}

TEST(RegBinaryTest, EveryEnvelopeRoundTripsTheRequest) {
  IBServerReg* tree = sample_tree();
  ASSERT_TRUE(tree->ok());
  std::string xml = xml_of(tree);
  for (int form : {kFormCrc, kFormPlain, kFormCompressed, kFormText}) {
    Bytes bytes = to_bytes(tree, form);
    ASSERT_FALSE(bytes.empty()) << char(form);
    EXPECT_EQ(bytes[0], form);
    int header_len = GetSR()->get_buf_len(bytes.data(), static_cast<int>(bytes.size()));
    // The text form ends in one extra byte that get_buf_len leaves out of its count; for the other
    // forms the result is the full size.
    EXPECT_EQ(header_len, static_cast<int>(bytes.size()) - (form == kFormText ? 1 : 0)) << char(form);
    IBServerReg* back = from_bytes(bytes);
    ASSERT_TRUE(back->ok()) << char(form);
    EXPECT_EQ(xml_of(back), xml) << char(form);
    // Looks at one known value directly, so the check does not rest on comparing texts alone.
    EXPECT_EQ(back->open(8, 4, 2, 2)->open(16)->get_info_int(IT_CDATA, 0), 1);
    back->Release();
  }
  tree->Release();
}

TEST(RegBinaryTest, TextEnvelopesSurviveCarrierText) {
  IBServerReg* tree = sample_tree();
  Bytes d = to_bytes(tree, kFormText);
  ASSERT_FALSE(d.empty());
  // Starts after the form letter and stops before the terminator, as neither belongs to the
  // encoded text.
  for (size_t i = 1; i + 1 < d.size(); ++i) {
    unsigned char c = d[i];
    EXPECT_TRUE(std::isalnum(c) || c == '@' || c == '&') << i;
  }
  Bytes wrapped{d[0]};
  for (size_t i = 1; i + 1 < d.size(); ++i) {
    wrapped.push_back(d[i]);
    // The reader has to skip these line breaks, or the decoded tree would differ from the
    // original.
    if (i % 60 == 0) wrapped.push_back('\n');
  }
  wrapped.push_back(0);
  IBServerReg* back = from_bytes(wrapped);
  ASSERT_TRUE(back->ok());
  EXPECT_EQ(xml_of(back), xml_of(tree));
  back->Release();
  tree->Release();
}

TEST(RegBinaryTest, DamagedBuffersAreRefused) {
  IBServerReg* tree = sample_tree();
  Bytes a = to_bytes(tree, kFormCrc);
  Bytes b = to_bytes(tree, kFormPlain);
  Bytes c = to_bytes(tree, kFormCompressed);
  tree->Release();
  // The handmade entries break one rule each. In "claiming more", 0x3F announces 63 body bytes and
  // 4 follow. In "shorter than claimed", 0x05 covers five bytes but the node is complete after
  // four. In the inflating case one packed byte claims to unpack to 0x7FFFFFFF bytes. The negative
  // length is FF FF FF FF FF, which get_num reads as -1.
  struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"A with a flipped byte", a},
      {"C with a flipped byte", c},
      {"B cut by one", Bytes(b.begin(), b.end() - 1)},
      {"A cut by one", Bytes(a.begin(), a.end() - 1)},
      {"C cut by one", Bytes(c.begin(), c.end() - 1)},
      {"B claiming more than given", Bytes{0x42, 0x3F, 0x02, 0x00, 0x03, 0x10}},
      {"B whose body is shorter than claimed", Bytes{0x42, 0x05, 0x02, 0x00, 0x03, 0x10, 0x10}},
      {"C inflating beyond any ratio", Bytes{0x43, 0x01, 0xC0, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}},
      {"body not starting a node", Bytes{0x05, 0x00}},
      {"body cut inside a value", Bytes{0x02, 0x00, 0x06, 0x01}},
      {"long buffer with a negative length", Bytes{0x02, 0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}},
      {"empty", Bytes{}},
  };
  // Relies on the table order: entries 0 and 1 are the A and C copies. Flipping one bit keeps the
  // size, so a length check cannot notice the damage.
  cases[0].bytes[a.size() / 2] ^= 0x01;
  cases[1].bytes[c.size() / 2] ^= 0x01;
  for (const auto& k : cases) {
    IBServerReg* back = GetSR()->from_buffer(k.bytes.data(), static_cast<int>(k.bytes.size()), nullptr);
    EXPECT_FALSE(back->ok()) << k.name;
  }
  EXPECT_FALSE(GetSR()->from_buffer(b.data(), -1, nullptr)->ok());  // no length, no read
  // Nesting beyond any real tree is refused rather than recursed into.
  Bytes deep;
  // Each triple starts a node without the 0x10 that closes one, so every node sits inside the one
  // before it, 5000 levels deep.
  for (int i = 0; i < 5000; ++i) {
    deep.push_back(0x02);
    deep.push_back(0x00);
    deep.push_back(0x03);
  }
  EXPECT_FALSE(from_bytes(deep)->ok());
}

TEST(RegBinaryTest, EnvelopeLengthsBeyondAnIntAreNoEnvelope) {
  const struct {
    Bytes header;
    int length;
  } cases[] = {
      {{0x42, 0x03}, 5},                                  // type, one header byte, three body bytes
      {{0x42, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, 0},          // B of INT_MAX body bytes
      {{0x41, 0xFF, 0x7F, 0xFF, 0xFF, 0xFC}, 0},          // A, the total past INT_MAX
      {{0x43, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x04}, 0},    // C of INT_MAX packed bytes
      {{0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},          // a negative body length
  };
  // Passes the header bytes alone, since the total is worked out from them: 42 03 gives 1 + 1 + 3
  // = 5. A result of 0 means no envelope, as when 0x7FFFFFFC plus the header no longer fits an
  // int.
  for (const auto& c : cases) {
    EXPECT_EQ(GetSR()->get_buf_len(c.header.data(), static_cast<int>(c.header.size())), c.length)
        << int(c.header[0]) << " " << c.header.size();
  }
}

TEST(RegBinaryTest, InfosOfTheBinaryForm) {
  STree t;
  t.root->set(7);
  t.root->set_info(10001, 1);
  t.root->set_info(12, 2);
  t.root->stamp();
  IBServerReg* back = from_bytes(to_bytes(t.root, kFormPlain));
  ASSERT_TRUE(back->ok());
  EXPECT_EQ(back->get_info_type(10001), 0);  // in memory only
  EXPECT_EQ(back->get_info_int(12, 0), 2);
  back->Release();

  // The set names the infos to write. The stamp is kept and still verifies, while info 12 is
  // dropped; the node's value is written regardless of the set.
  c_set only_stamp;
  only_stamp.add(IT_STAMP);
  back = from_bytes(to_bytes(t.root, kFormPlain, &only_stamp));
  ASSERT_TRUE(back->ok());
  EXPECT_EQ(back->get_int(0), 7);
  EXPECT_TRUE(back->verify_ok());
  EXPECT_EQ(back->get_info_type(12), 0);
  back->Release();
}

TEST(RegBinaryTest, MarkedModeWritesWhatTheMarksSay) {
  STree t;
  IBServerReg* full = t.root->create(1);
  full->set(reinterpret_cast<const unsigned char*>("full"), -1);
  // The two policies, 14 here and 10 below, differ in bit 4 alone: with it the value is written,
  // without it just a length.
  full->set_send_policy(2 | 12);
  IBServerReg* length = t.root->create(2);
  length->set(reinterpret_cast<const unsigned char*>("length only"), -1);
  length->set_send_policy(2 | 8);
  t.root->create(3)->set(3);  // no policy: left out
  // Must run after the policies are set and before the marked write, which goes by these marks.
  t.root->mark_tree(nullptr);
  IBServerReg* back = from_bytes(to_bytes(t.root, kFormCrc, nullptr, 1));
  ASSERT_TRUE(back->ok());
  EXPECT_FALSE(back->open(3)->ok());
  EXPECT_EQ(back->open(1)->get_type(), TVO::Registry::kTypeBuffer);
  c_val v;
  ASSERT_NE(back->open(2)->get_cv(&v), nullptr);
  EXPECT_EQ(v.get_code(), TVO::Registry::kTypeLength);
  EXPECT_EQ(v.get_int(-1), -1);
  back->Release();
  // Reading children one at a time from a bare body.
  Bytes b = to_bytes(t.root, kFormPlain);
  Bytes body(b.begin() + 2, b.end());
  // With a position given, reading begins past the 0x02 that starts the node, and the position
  // ends just behind the node.
  int pos = 1;
  IBServerReg* node = GetSR()->from_buffer(body.data(), static_cast<int>(body.size()), &pos);
  ASSERT_TRUE(node->ok());
  EXPECT_EQ(pos, static_cast<int>(body.size()));
  node->Release();
}

class RegFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/regbinXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    // The lambda captures nothing and so has no access to the fixture object, which is why the
    // collected codes are a static member.
    SetRegistryWarningSink([](int code, const char*) { s_warnings.push_back(code); });
    s_warnings.clear();
  }
  void TearDown() override {
    // Sink and key outlive the fixture object, so leaving them set would affect later tests.
    SetRegistryWarningSink(nullptr);
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::kDefaultStampPublicKey));
    std::filesystem::remove_all(m_folder);
  }
  std::wstring path(const std::string& name) const {
    std::string p = m_folder + "/" + name;
    // Widens char by char, which is correct for ASCII names such as the ones used here.
    return std::wstring(p.begin(), p.end());
  }
  std::string m_folder;
  static std::vector<int> s_warnings;
};
std::vector<int> RegFileTest::s_warnings;

TEST_F(RegFileTest, FilesAndSignedFiles) {
  IBServerReg* tree = sample_tree();
  std::string xml = xml_of(tree);
  for (int form : {kFormCrc, kFormCompressed}) {
    ASSERT_EQ(tree->to_file(path("tree.dat").c_str(), form, false), 0);
    IBServerReg* back = GetSR()->from_file(path("tree.dat").c_str());
    ASSERT_TRUE(back->ok());
    EXPECT_EQ(xml_of(back), xml);
    back->Release();
  }
  EXPECT_FALSE(GetSR()->from_file(path("missing.dat").c_str())->ok());

  // Signed: read when the stamp verifies, refused when signed-only and tampered.
  ASSERT_EQ(tree->to_file(path("signed.dat").c_str(), kFormCrc, false), 0);
  // Stamps the file in place, leaving the tree bytes at the front and the stamp behind them.
  ASSERT_EQ(GetPW()->stamp_file(path("signed.dat").c_str(), TVO::TestKeys::kTestOnlyPassPhrase), 0);
  IBServerReg* good = GetSR()->from_signed_file(path("signed.dat").c_str(), true);
  ASSERT_TRUE(good->ok());
  EXPECT_EQ(xml_of(good), xml);
  good->Release();
  EXPECT_TRUE(s_warnings.empty());

  std::string bytes = read_text(m_folder + "/signed.dat");
  // Change a value byte in the body and fix its CRC, so that only the stamp can tell.
  IBServerReg* changed = sample_tree();
  changed->open(4)->set(18);
  ASSERT_EQ(changed->to_file(path("forged.dat").c_str(), kFormCrc, false), 0);
  std::string forged = read_text(m_folder + "/forged.dat");
  // The stamp takes 141 bytes. Equal sizes apart from that show that the new value did not shift
  // the layout, so the old stamp can be appended at the same offset.
  ASSERT_EQ(forged.size() + 141, bytes.size());
  forged += bytes.substr(forged.size());
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // next read.
  std::ofstream(m_folder + "/forged.dat", std::ios::binary) << forged;
  EXPECT_FALSE(GetSR()->from_signed_file(path("forged.dat").c_str(), true)->ok());
  EXPECT_TRUE(s_warnings.empty());
  // Without signed-only the plain read happens, and says so.
  IBServerReg* plain = GetSR()->from_signed_file(path("forged.dat").c_str(), false);
  ASSERT_TRUE(plain->ok());
  EXPECT_EQ(plain->open(4)->get_int(0), 18);
  EXPECT_EQ(s_warnings, (std::vector<int>{kWarnUnsignedFallback}));
  plain->Release();
  // A file without any stamp behaves the same way.
  EXPECT_FALSE(GetSR()->from_signed_file(path("tree.dat").c_str(), true)->ok());
  changed->Release();
  tree->Release();
}
