/*
 * Checks the property-list reader and writer from outside. One sample tree holding the kinds of
 * value goes through text and back, and through a file and back, and must compare equal to the
 * original. Hand-written documents then pin down what the reader accepts and what it refuses. The
 * file cases run on an in-memory file environment, so they touch no real disk.
 */
#include "platform/plist/plist.h"

#include "platform/files/file_environment.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

CPlistValue Sample() {
  CPlistValue root = CPlistValue::Dict();
  // Holds the characters XML must escape, a two-byte UTF-8 letter and line breaks. An XML parser
  // turns a literal carriage return and newline into a newline alone, so this text survives only
  // if the writer escapes the carriage return.
  root.Set("name", CPlistValue::String("a <b> & \"c\" \xC3\xA9 \r\n\t end"));
  root.Set("count", CPlistValue::Integer(-42));
  // 0.1 has no exact binary form, so text with too few digits could read back as a different
  // double.
  root.Set("ratio", CPlistValue::Real(0.1));
  root.Set("on", CPlistValue::Boolean(true));
  root.Set("when", CPlistValue::Date("2026-01-02T03:04:05Z"));
  root.Set("bytes", CPlistValue::Data({0, 1, 2, 250, 251}));
  CPlistValue list = CPlistValue::Array();
  list.Items().push_back(CPlistValue::String(""));
  list.Items().push_back(CPlistValue::Boolean(false));
  root.Set("list", list);
  CPlistValue nested = CPlistValue::Dict();
  // The keys are added out of alphabetical order, so a reader or writer that sorted them would put
  // alpha first and be noticed.
  nested.Set("zeta", CPlistValue::String("1"));
  nested.Set("alpha", CPlistValue::String("2"));
  root.Set("nested", nested);
  return root;
}

TEST(PlistTest, RoundTripKeepsEveryKindAndTheKeyOrder) {
  const CPlistValue root = Sample();
  CPlistValue back;
  std::string error;
  ASSERT_TRUE(ParsePlist(SerializePlist(root), back, error)) << error;
  EXPECT_EQ(back, root);
  EXPECT_EQ(back.Find("nested")->Entries().front().first, "zeta");
}

TEST(PlistTest, ReadsTheCommonFormWithDoctypeCommentsAndDuplicateKeys) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"http://localhost:1/never-fetched.dtd\">\n"
      "<plist version=\"1.0\"><!-- c --><dict>\n"
      "  <key>k</key><string>first</string>\n"
      "  <key>k</key><string>second</string>\n"
      "  <key>amp</key><string>a&amp;b&#x41;</string>\n"
      "</dict></plist>\n";
  CPlistValue root;
  std::string error;
  ASSERT_TRUE(ParsePlist(xml, root, error)) << error;
  EXPECT_EQ(root.Find("k")->Text(), "first");
  // The predefined amp entity and the numeric reference for A are plain XML and must be decoded;
  // only declared entities are refused.
  EXPECT_EQ(root.Find("amp")->Text(), "a&bA");
  // Three key elements leave two entries, because the second k is dropped, not appended.
  EXPECT_EQ(root.Entries().size(), 2u);
}

TEST(PlistTest, RefusesDamagedAndUnsafeDocuments) {
  // One byte over the limit: 1048577 spaces.
  const std::string big(kPlistMaxBytes + 1, ' ');
  const char* cases[] = {
      "",
      "not xml",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><string>a</string><string>b</string></dict></plist>",
      "<plist><dict/><dict/></plist>",
      "<other><dict/></other>",
      "<plist><integer>12x</integer></plist>",
      "<plist><integer>99999999999999999999</integer></plist>",
      "<plist><real>abc</real></plist>",
      "<plist><data>!!</data></plist>",
      "<plist><string><b/></string></plist>",
      "<plist><widget/></plist>",
      "<plist><dict>text<key>a</key><string/></dict></plist>",
      "<!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>",
      "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
      "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"http://localhost:1/p\">]><plist><string/></plist>",
  };
  for (const char* xml : cases) {
    // The preset value shows that a failed parse leaves the caller's tree as it was.
    CPlistValue root = CPlistValue::String("untouched");
    std::string error;
    EXPECT_FALSE(ParsePlist(xml, root, error)) << xml;
    EXPECT_FALSE(error.empty()) << xml;
    EXPECT_EQ(root.Text(), "untouched");
  }
  // A hundred nested arrays are well formed, so only their depth gives a reason to refuse them.
  std::string deep = "<plist>";
  for (int i = 0; i < 100; ++i) deep += "<array>";
  for (int i = 0; i < 100; ++i) deep += "</array>";
  deep += "</plist>";
  CPlistValue root;
  std::string error;
  EXPECT_FALSE(ParsePlist(deep, root, error));
  EXPECT_FALSE(ParsePlist(big, root, error));
}

TEST(PlistTest, FilesAreWrittenWholeOrNotAtAll) {
  CMemoryFileEnvironment memory;
  // Declared after memory, so it is destroyed first, while the environment it was given still
  // exists.
  CScopedFileEnvironment scope(memory);
  ASSERT_EQ(memory.MakeFolder("/cfg", 0755), 0);
  std::string error;
  ASSERT_TRUE(WritePlistFile("/cfg/a.xml", Sample(), error)) << error;
  CPlistValue back;
  ASSERT_TRUE(ReadPlistFile("/cfg/a.xml", back, error)) << error;
  EXPECT_EQ(back, Sample());

  // The folder /missing was never made, so the write has nowhere to go, and the message must name
  // the path asked for.
  EXPECT_FALSE(WritePlistFile("/missing/a.xml", Sample(), error));
  EXPECT_NE(error.find("/missing/a.xml"), std::string::npos) << error;
  EXPECT_FALSE(ReadPlistFile("/cfg/none.xml", back, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(ReadPlistFile("/cfg", back, error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
