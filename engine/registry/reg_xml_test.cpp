/*
 * Tests for the XML form of registry trees: text is parsed into nodes with from_xml, nodes are
 * written back with to_xml, and the two are compared as text, as values read from the nodes, or as
 * binary encodings. A names tree passed to both directions turns numeric ids into element names
 * and back; without one, elements are named by their number, as in N1. The fixture routes registry
 * warnings into a global list that starts empty for each test. Nodes are reference-counted and
 * released by the tests, while text and byte buffers handed out go back through sr_free.
 */
#include "engine/registry/registry_test_util.h"
#include "engine/registry/server_reg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using TVO::Registry::Testing::read_text;

namespace {

// Widens byte by byte without decoding, so it suits ASCII only. The file paths in these tests are
// built from ASCII names.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Returns the written text as a string so tests can compare it directly. A refused write gives
// "<failed>", which matches no expected XML and so shows up in the failure message.
std::string write_xml(IBServerReg* node, IBServerReg* names, bool cdata_utf8 = false) {
  char* text = nullptr;
  int len = 0;
  if (node->to_xml(&text, &len, names, cdata_utf8) != 0) return "<failed>";
  // to_xml counts the terminating NUL in its length, so one is taken off. Without that the string
  // would carry an extra NUL and never equal the expected text.
  std::string out(text, static_cast<size_t>(len - 1));
  GetSR()->sr_free(text);
  return out;
}

// The embedded names tree, built once for the tests.
IBServerReg* names_root() {
  // Built on the first call and shared from then on; no test releases it. Nodes opened from it are
  // borrowed in the same way.
  static IBServerReg* root = BuildEmbeddedNamesTree();
  return root;
}

// The subtree named DOM_ServerMessage. Text whose top element is that message needs this node as
// its names, not the root above it.
IBServerReg* message_names() { return names_root()->open(10006, 10); }

// Global because the sink is a plain function pointer and cannot carry a reference to the fixture.
std::vector<std::string> g_xml_warnings;
void capture_warning(int, const char* text) { g_xml_warnings.emplace_back(text); }

class RegXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing before the sink is installed makes each test count only its own warnings.
    g_xml_warnings.clear();
    SetRegistryWarningSink(capture_warning);
  }
  // Detaches the sink so that registry calls made after a test no longer add to the list.
  void TearDown() override { SetRegistryWarningSink(nullptr); }
};

TEST_F(RegXmlTest, TheEmbeddedSchemaGivesTheNamesTree) {
  // rfind with position 0 can match only at the start, which makes this a starts-with check.
  EXPECT_EQ(std::string(GetEmbeddedNamesSchema()).rfind("<ROOT version=\"3\">", 0), 0u);
  ASSERT_TRUE(names_root()->ok());
  EXPECT_EQ(GetNamesSchemaVersion(), 3);
  char name[64];
  int len = 0;
  // Each path is a chain of ids opened one step at a time from the root, and the node it ends on
  // holds the element name as its value. For example 10006, then 10, ends on DOM_ServerMessage.
  struct {
    std::vector<int> path;
    const char* name;
  } cases[] = {{{10006}, "DOM_ROOT"},
               {{10006, 10}, "DOM_ServerMessage"},
               {{10006, 12}, "CSI_ContentServerConfig"},
               {{10006, 20}, "CSI_GlossLocalization"},
               {{10006, 100}, "TVE_ProgressData"},
               {{10006, 10, 8, 4, 2, 2}, "CSI_ClickContext"},
               {{7891, 10, 8, 2, 24, 4, 2, 2}, "CSI_SaveTableOffset"}};
  for (const auto& c : cases) {
    IBServerReg* node = names_root();
    for (int id : c.path) node = node->open(id);
    ASSERT_NE(node->get_buf(name, sizeof name, &len), nullptr) << c.name;
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(RegXmlTest, RequestsAndConfigsRoundTripByteForByte) {
  // Each file is paired with the names node its top element belongs to. The probe is an id path
  // that must exist after parsing, which shows that element names were turned into the right ids
  // and not merely echoed back.
  struct {
    const char* file;
    IBServerReg* names;
    std::vector<int> probe;
  } cases[] = {{"testdata/request.xml", message_names(), {8, 4, 2, 10}},
               {"testdata/config.xml", names_root(), {10006, 12, 8, 6}}};
  for (const auto& c : cases) {
    std::string text = read_text(c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    int line = 0;
    int consumed = 0;
    IBServerReg* tree = GetSR()->from_xml(text.c_str(), &consumed, c.names, &line);
    ASSERT_TRUE(tree->ok()) << c.file << " line " << line;
    // The consumed count covers the whole text, including whatever follows the closing tag of the
    // top element.
    EXPECT_EQ(consumed, static_cast<int>(text.size()));
    IBServerReg* probe = tree;
    for (int id : c.probe) probe = probe->open(id);
    EXPECT_TRUE(probe->ok()) << c.file;
    EXPECT_EQ(write_xml(tree, c.names), text) << c.file;
    tree->Release();
  }
  // Parsing and writing well-formed files must be silent, so a new warning on this path fails the
  // test.
  EXPECT_TRUE(g_xml_warnings.empty());
}

TEST_F(RegXmlTest, ValuesOfTheRequestAreRead) {
  std::string text = read_text("testdata/request.xml");
  IBServerReg* tree = GetSR()->from_xml(text.c_str(), nullptr, message_names(), nullptr);
  ASSERT_TRUE(tree->ok());
  IBServerReg* context = tree->open(8, 4, 2, 2);
  wchar_t source[64];
  int len = 0;
  // CONV_ADD_NUL asks for a terminator, which the string comparison below needs to find the end of
  // the text.
  ASSERT_NE(context->open(6)->get_str(source, 64, &len, TVO::Registry::CONV_ADD_NUL), nullptr);
  EXPECT_STREQ(source, L"caf\u00e9 <noir> & cr\u00e8me");
  EXPECT_EQ(context->open(16)->get_info_int(IT_CDATA, 0), 1);
  // This form of get_buf hands out a buffer the caller must free. The string is built from len,
  // not from a terminator.
  char* bytes = context->open(16)->get_buf(&len);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(len)), "<p>un caf&eacute; noir</p>");
  GetSR()->sr_free(bytes);
  IBServerReg* extra = tree->open(999);
  EXPECT_EQ(extra->get_flag(0xFF), 5u);
  EXPECT_EQ(extra->get_info_int(IT_SEND_POLICY, 0), 14);
  EXPECT_DOUBLE_EQ(extra->get_info_double(123, 0), 2.5);
  EXPECT_EQ(tree->open(8, 4, 2, 12)->open(8)->get_type(), TVO::Registry::kTypeBuffer);
  tree->Release();
}

TEST_F(RegXmlTest, ElementNamesFromTheNamesTree) {
  // Top's names hold an Item entry without an id, a COUNTERS entry and one named id. Item acts as
  // a prefix for ids that have no name of their own, so 12 becomes Item12, while 4 is written as
  // Name.
  IBServerReg* names = GetSR()->name_from_xml(
      "<ROOT version=\"7\"><Top id=\"1\"><Item/><COUNTERS/><Name id=\"4\"/></Top><Plain id=\"2\"/></ROOT>");
  ASSERT_TRUE(names->ok());
  // Parsing a schema replaces the version reported here, which is 7 from this ROOT's attribute.
  // The value is shared by the process and does not belong to one tree.
  EXPECT_EQ(GetNamesSchemaVersion(), 7);
  IBServerReg* top_names = names->open(1);
  IBServerReg* tree = GetSR()->new_node();
  tree->set_id(1);
  tree->insert_last_child(12);
  tree->insert_last_child(-2);
  // 224 is also a counter code, but the Item prefix wins when writing, so Item224 is expected and
  // not the counter name.
  tree->insert_last_child(224);
  IBServerReg* named = tree->insert_last_child(4);
  named->set(7);
  named->set_flag(3);
  std::string xml = write_xml(tree, top_names);
  EXPECT_EQ(xml,
            "<Top>\n"
            "  <Item12>\n  </Item12>\n"
            "  <Item-2>\n  </Item-2>\n"
            "  <Item224>\n  </Item224>\n"
            "  <Name tmp_flags=\"3\">\n    7\n  </Name>\n"
            "</Top>\n");
  // Under a names node without prefix or counters entries, ids become N<id>.
  IBServerReg* plain = GetSR()->new_node();
  plain->insert_last_child(5);
  plain->insert_last_child(-3);
  std::string plain_xml = write_xml(plain, names->open(2));
  // The top node's id 0 is not the names node's own id (2), so it is written.
  EXPECT_EQ(plain_xml, "<Plain0>\n  <N5>\n  </N5>\n  <N-3>\n  </N-3>\n</Plain0>\n");
  IBServerReg* plain_back = GetSR()->from_xml(plain_xml.c_str(), nullptr, names->open(2), nullptr);
  EXPECT_EQ(write_xml(plain_back, names->open(2)), plain_xml);
  plain_back->Release();
  plain->Release();

  int line = 0;
  // Reading accepts more spellings than writing produces under the same names: a bare Item gives
  // id 0, the counter name STARTUP gives 224, and N5 gives 5 even though a prefix exists.
  IBServerReg* read =
      GetSR()->from_xml("<Top><Item12/><Item/><Item-2/><STARTUP/><Name>9</Name><N5/></Top>", nullptr, top_names, &line);
  ASSERT_TRUE(read->ok()) << line;
  std::vector<int> ids;
  // The walk ends at a node whose ok() is false; next() is not compared with null.
  for (IBServerReg* c = read->get_first_child(); c->ok(); c = c->next()) ids.push_back(c->get_id());
  EXPECT_EQ(ids, (std::vector<int>{12, 0, -2, 224, 4, 5}));
  read->Release();

  // Counter names are written for the codes the table knows.
  IBServerReg* counters = GetSR()->name_from_xml("<ROOT><Top id=\"1\"><COUNTERS/></Top></ROOT>");
  IBServerReg* counted = GetSR()->new_node();
  counted->insert_last_child(224);
  counted->insert_last_child(244);
  // With COUNTERS but no prefix entry, 224 is written as STARTUP, while 244 has no counter name
  // and falls back to N244.
  EXPECT_EQ(write_xml(counted, counters->open(1)), "<Top0>\n  <STARTUP>\n  </STARTUP>\n  <N244>\n  </N244>\n</Top0>\n");
  // Four bytes hold three letters and the terminator, so STARTUP is cut to STA.
  char buf[4];
  EXPECT_STREQ(get_counter_string(buf, sizeof buf, 224), "STA");
  counted->Release();
  counters->Release();
  tree->Release();
  names->Release();
}

TEST_F(RegXmlTest, InfoElementsAndValueForms) {
  // Without names the parser still takes INFO with an id attribute, info elements with IT_ names,
  // quoted text with percent escapes, hex bytes and CDATA. Each form lands in the tree as a typed
  // info or value.
  IBServerReg* tree = GetSR()->from_xml(
      "<N1><INFO id=\"25\" type=\"float\">1.5</INFO><IT_SORT_VAL>3</IT_SORT_VAL>"
      "<N2>'a%3Cb'</N2><N3 type=\"buf\">00 01 02</N3><N4><![CDATA[x<y]]></N4></N1>",
      nullptr, nullptr, nullptr);
  ASSERT_TRUE(tree->ok());
  EXPECT_FLOAT_EQ(tree->get_info_float(25, 0), 1.5f);
  EXPECT_EQ(tree->get_info_int(IT_SORT_VAL, 0), 3);
  std::string xml = write_xml(tree, nullptr);
  // The output is one settled spelling and not a copy of the input: INFO id 25 comes back as IT_25
  // and follows IT_SORT_VAL, although it was read first. The quoted text keeps %3C for the
  // less-than sign, and hex bytes end with a space.
  EXPECT_EQ(xml,
            "<N1>\n"
            "  <IT_SORT_VAL>\n    3\n  </IT_SORT_VAL>\n"
            "  <IT_25 type=\"float\">\n    1.5\n  </IT_25>\n"
            "  <N2>\n    'a%3Cb'\n  </N2>\n"
            "  <N3 type=\"buf\">\n    00 01 02 \n  </N3>\n"
            "  <N4>\n    <![CDATA[x<y]]>\n  </N4>\n"
            "</N1>\n");
  // A second pass must change nothing, since the first write has already put the text in its
  // settled spelling.
  IBServerReg* again = GetSR()->from_xml(xml.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(write_xml(again, nullptr), xml);
  again->Release();
  // UTF-8 values go out as CDATA only when asked; a value holding "]]>" never does.
  tree->open(2)->set_utf8("\xc3\xa9", 2);
  // The end marker inside this value would close a CDATA section early, so the quoted form is used
  // instead, with the greater-than sign written as %3E.
  tree->open(3)->set_utf8("a]]>b", 5);
  std::string cdata = write_xml(tree, nullptr, true);
  EXPECT_NE(cdata.find("<![CDATA[\xc3\xa9]]>"), std::string::npos);
  EXPECT_NE(cdata.find("'a]]%3Eb'"), std::string::npos);
  tree->Release();
}

TEST_F(RegXmlTest, RejectsWithTheirLines) {
  struct {
    const char* name;
    const char* text;
    int line;
  } cases[] = {
      {"mismatched close", "<N1>\n<N2>\n</N3>", 3},
      {"unparsable tag", "<N1>\n<N2 a=\"x>", 2},
      {"info outside a node", "<IT_VAL>1</IT_VAL>", 1},
      {"info inside info", "<N1>\n<IT_VAL>\n<IT_FLAGS1>1</IT_FLAGS1>", 3},
      {"node inside info", "<N1><IT_VAL>\n<N2/>", 2},
      {"NODE without id", "<N1>\n\n<NODE/>", 3},
      {"unknown name", "<N1>\n<Whatever/>", 2},
      {"text outside elements", "stray <N1/>", 1},
      {"CDATA without end", "<N1>\n<![CDATA[abc", 2},
      {"nested CDATA", "<N1><![CDATA[a<![CDATA[b]]>", 1},
      {"CDATA at the top", "<![CDATA[a]]>", 1},
      {"CDATA inside info", "<N1><IT_VAL>\n<![CDATA[a]]>", 2},
      {"bad value", "<N1>\n\n  12abc</N1>", 3},
      {"bad info name", "<N1><IT_BOGUS>1</IT_BOGUS></N1>", 1},
      {"second top element", "<N1/>\n<N2/>", 2},
  };
  for (const auto& c : cases) {
    // Starts at -1, which is no valid line, so a parser that reports nothing cannot match an
    // expected line by chance.
    int line = -1;
    IBServerReg* tree = GetSR()->from_xml(c.text, nullptr, nullptr, &line);
    EXPECT_FALSE(tree->ok()) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
  // Deeper than the binary form reads (1001 levels of nodes, then an info).
  std::string deep;
  for (int i = 0; i < 1002; ++i) deep += "<N1>";
  EXPECT_FALSE(GetSR()->from_xml(deep.c_str(), nullptr, nullptr, nullptr)->ok());
  // Two values in one element: the first would be lost.
  for (const char* twice : {"<N0><![CDATA[x]]>0</N0>", "<N0>1<![CDATA[x]]></N0>", "<N0><![CDATA[x]]><![CDATA[y]]></N0>"})
    EXPECT_FALSE(GetSR()->from_xml(twice, nullptr, nullptr, nullptr)->ok()) << twice;
  int line = -1;
  EXPECT_FALSE(GetSR()->from_xml(" \n\t ", nullptr, nullptr, &line)->ok());
  // Input without any element is refused with no line to point at, so the -1 set beforehand is
  // still there.
  EXPECT_EQ(line, -1);
  EXPECT_FALSE(GetSR()->from_xml("", nullptr, nullptr, &line)->ok());
  EXPECT_EQ(line, -1);
}

// A text cut short inside an element has lost what followed: it is refused,
// with a warning that says why.
TEST_F(RegXmlTest, UnclosedElementsAreRefusedWithAWarning) {
  int line = 0;
  IBServerReg* tree = GetSR()->from_xml("<?xml version=\"1.0\"?><!-- a > b -->\n<N1><N2>5", nullptr, nullptr, &line);
  EXPECT_FALSE(tree->ok());
  EXPECT_EQ(line, 2);
  ASSERT_EQ(g_xml_warnings.size(), 1u);
  IBServerReg* closed = GetSR()->from_xml("<N1><N2>5</N2></N1>", nullptr, nullptr, nullptr);
  ASSERT_TRUE(closed->ok());
  EXPECT_EQ(closed->open(2)->get_int(0), 5);
  closed->Release();
}

// The plain binary encoding of a tree: two trees are the same when theirs are.
std::vector<unsigned char> encoding(IBServerReg* tree) {
  // Here the length is used as it stands, since the encoding is raw bytes with no terminator to
  // take off. A failed encoding gives an empty vector.
  unsigned char* data = nullptr;
  int len = 0;
  if (tree->to_buffer(&data, &len, kFormPlain, nullptr, 0) != 0) return {};
  std::vector<unsigned char> out(data, data + len);
  GetSR()->sr_free(data);
  return out;
}

// Every tree the writer writes reads back as the same tree, or the writer
// refuses it: never a file the reader refuses or reads otherwise.
TEST_F(RegXmlTest, WhatTheWriterWritesReadsBackTheSame) {
  struct SCase {
    const char* name;
    // Fills the root it is given and keeps no state; a plain function pointer is enough because
    // the lambdas capture nothing.
    void (*build)(IBServerReg* root);
  };
  // Lengths are passed explicitly because a NUL inside a value would otherwise end it. The first
  // literal is 15 long: 9 for the CDATA opening, 3 for a, NUL and b, and 3 for the closing.
  const SCase cases[] = {
      {"CDATA value holding a NUL", [](IBServerReg* r) { r->insert_last_child(1)->set_cdata("<![CDATA[a\0b]]>", 15); }},
      {"CDATA value ending in a NUL", [](IBServerReg* r) { r->insert_last_child(1)->set_cdata("<![CDATA[ab\0]]>", 15); }},
      {"CDATA value holding a CDATA start",
       [](IBServerReg* r) { r->insert_last_child(1)->set_cdata("<![CDATA[a<![CDATA[b]]>", 24); }},
      {"CDATA value holding a CDATA end",
       [](IBServerReg* r) {
         IBServerReg* n = r->insert_last_child(1);
         // The value and the CDATA mark are set separately, so the end marker becomes part of the
         // value itself and not of a wrapper around it.
         n->set_info(IT_VAL, "a]]>b", 5);
         n->set_info(IT_CDATA, 1);
       }},
      {"UTF-8 value ending in a NUL", [](IBServerReg* r) { r->insert_last_child(1)->set_utf8("\xc3\xa9", 3); }},
      {"negative info id", [](IBServerReg* r) { r->insert_last_child(1)->set_info(-5, 7); }},
      {"floats and doubles",
       [](IBServerReg* r) {
         // The numbers need many digits or an exponent, and 1/3 has no finite decimal form, so the
         // written text must carry enough digits to give back the same encoding.
         r->insert_last_child(1)->set(2.5e-7f);
         r->insert_last_child(2)->set(3.14159265f);
         r->insert_last_child(3)->set_double(3.141592653589793);
         r->insert_last_child(4)->set_double(-1e300);
         r->insert_last_child(5)->set_info_double(30, 1.0 / 3.0);
       }},
      {"nodes 1001 levels deep",
       [](IBServerReg* r) {
         IBServerReg* n = r;
         // The root is level 1 and the loop adds 1000 more, which reaches exactly the 1001 levels
         // still accepted.
         for (int i = 1; i < 1001; ++i) n = n->insert_last_child(1);
         n->set(5);
       }},
  };
  for (const bool cdata_utf8 : {false, true}) {
    for (const SCase& c : cases) {
      IBServerReg* tree = GetSR()->new_node();
      c.build(tree);
      char* text = nullptr;
      int len = 0;
      ASSERT_EQ(tree->to_xml(&text, &len, nullptr, cdata_utf8), 0) << c.name;
      int line = 0;
      IBServerReg* back = GetSR()->from_xml(text, nullptr, nullptr, &line);
      // Only the first 400 characters are printed, because the deep tree would flood the message.
      EXPECT_TRUE(back->ok()) << c.name << " line " << line << "\n" << std::string(text).substr(0, 400);
      if (back->ok()) {
        // With cdata_utf8 set, a UTF-8 value is written in the form a CDATA value has, so the text
        // no longer tells the two apart. The encodings are therefore compared only without it.
        if (!cdata_utf8) {
          EXPECT_EQ(encoding(back), encoding(tree)) << c.name << "\n" << text;
        }
        back->Release();
      }
      GetSR()->sr_free(text);
      tree->Release();
    }
  }
  // One level deeper than the reader takes: refused, not written.
  IBServerReg* tree = GetSR()->new_node();
  IBServerReg* n = tree;
  // One more turn than the deep case above gives 1002 levels. The writer then returns 1 and leaves
  // the text pointer null, so there is nothing to free.
  for (int i = 1; i < 1002; ++i) n = n->insert_last_child(1);
  char* text = nullptr;
  int len = 0;
  EXPECT_EQ(tree->to_xml(&text, &len, nullptr, false), 1);
  EXPECT_EQ(text, nullptr);
  tree->Release();
}

// The top element's name alone stands for the names node's own id; any other
// id follows the name.
TEST_F(RegXmlTest, TheTopElementKeepsItsId) {
  IBServerReg* names = GetSR()->name_from_xml("<DOM_ServerMessage id=\"3\"><Part id=\"1\"/></DOM_ServerMessage>");
  ASSERT_TRUE(names->ok());
  // Id 3 is the names node's own and gives the bare DOM_ServerMessage, while 0 and 7 give
  // DOM_ServerMessage0 and DOM_ServerMessage7. Id 0 must be spelled out too, or it would read back
  // as 3.
  for (const int id : {0, 7, 3}) {
    IBServerReg* tree = GetSR()->new_node();
    tree->set_id(id);
    tree->insert_last_child(1)->set(4);
    const std::string xml = write_xml(tree, names);
    IBServerReg* back = GetSR()->from_xml(xml.c_str(), nullptr, names, nullptr);
    ASSERT_TRUE(back->ok()) << xml;
    EXPECT_EQ(back->get_id(), id) << xml;
    EXPECT_EQ(back->open(1)->get_int(0), 4) << xml;
    back->Release();
    tree->Release();
  }
  names->Release();
}

TEST_F(RegXmlTest, FilesAndTheLogForm) {
  // An array and not a pointer to a literal, because mkdtemp overwrites the X characters in place.
  char folder[] = "/tmp/regxmlXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string dir = folder;
  IBServerReg* tree = GetSR()->new_node();
  tree->insert_last_child(1)->set_cdata("<![CDATA[a%3Cb%0Ac]]>", 21);
  std::wstring path = wide(dir + "/sub/out.xml");
  // The sub folder does not exist yet, so the write has to create it. Passing true gives the log
  // form, in which the escapes %3C and %0A appear as the characters they stand for.
  ASSERT_EQ(tree->to_xml_file(path.c_str(), nullptr, true), 0);
  EXPECT_EQ(read_text(dir + "/sub/out.xml"), "<N0>\n  <N1>\n    <![CDATA[a<b\nc]]>\n  </N1>\n</N0>\n");
  // Replaces the log form with the one that is read back below.
  ASSERT_EQ(tree->to_xml_file(path.c_str(), nullptr, false), 0);
  // A byte-order mark is skipped when the file is read.
  std::string text = "\xEF\xBB\xBF" + read_text(dir + "/sub/out.xml");
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(dir + "/bom.xml", std::ios::binary) << text;
  int line = 0;
  IBServerReg* back = GetSR()->from_xml_file(wide(dir + "/bom.xml").c_str(), nullptr, &line);
  ASSERT_TRUE(back->ok()) << line;
  // The three bytes of the mark are left off, as the writer does not put them back.
  EXPECT_EQ(write_xml(back, nullptr), text.substr(3));
  back->Release();
  EXPECT_FALSE(GetSR()->from_xml_file(wide(dir + "/missing.xml").c_str(), nullptr, &line)->ok());
  // A NUL inside the file would end the text early and lose what follows.
  std::ofstream(dir + "/nul.xml", std::ios::binary) << std::string("<N0><N1>1</N1>\n\0<N2>2</N2></N0>", 31);
  line = 0;
  EXPECT_FALSE(GetSR()->from_xml_file(wide(dir + "/nul.xml").c_str(), nullptr, &line)->ok());
  EXPECT_EQ(line, 2);

  // A second schema file extends a names tree under a chosen node.
  std::ofstream(dir + "/extra.xml") << "<ROOT version=\"4\"><Extra id=\"77\"><Leaf id=\"1\"/></Extra></ROOT>";
  IBServerReg* names = GetSR()->name_from_xml("<ROOT><Base id=\"1\"/></ROOT>");
  int version = 0;
  // The call returns the node it was given. The file's ROOT adds no level of its own: Extra lands
  // directly under Base, so Leaf is reached by 1, 77, 1.
  EXPECT_EQ(GetSR()->name_from_xml_file(wide(dir + "/extra.xml").c_str(), &version, names->open(1)), names->open(1));
  EXPECT_EQ(version, 4);
  EXPECT_TRUE(names->open(1, 77, 1)->ok());
  names->Release();
  tree->Release();
  // rmdir removes only empty folders, so the files go first, then sub, then the folder that holds
  // it.
  for (const char* f : {"/sub/out.xml", "/bom.xml", "/extra.xml", "/nul.xml"}) std::remove((dir + f).c_str());
  rmdir((dir + "/sub").c_str());
  rmdir(folder);
}

}  // namespace
