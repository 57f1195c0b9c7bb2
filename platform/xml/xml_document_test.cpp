/*
 * Checks CXmlDocument from parsing through to queries and copies. The inputs are short literals,
 * so the expected strings, white space included, can be read off them. Refusals are checked by a
 * null result together with a filled error text.
 */
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(XmlDocument, SelectsUnderTheTvoPrefixAndReadsOwnText) {
  const std::string text =
      "<r xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:A>one</tvo:A><tvo:A>two<i>x</i></tvo:A>"
      "<V>\n \"val\"\n<IT_UTF8>1</IT_UTF8></V></r>";
  std::string error;
  auto doc = CXmlDocument::Parse(text, error);
  ASSERT_NE(doc, nullptr) << error;
  EXPECT_EQ(doc->Select("//tvo:A").size(), 2u);
  EXPECT_EQ(CXmlDocument::StringValue(doc->Last("//tvo:A")), "twox");
  EXPECT_EQ(CXmlDocument::OwnText(doc->Last("//tvo:A")), "two");
  // The text before and after the quotes is kept, line breaks included, while the 1 inside the
  // child element is left out.
  EXPECT_EQ(CXmlDocument::OwnText(doc->Last("//V")), "\n \"val\"\n");
  EXPECT_EQ(doc->Last("//missing"), nullptr);
  EXPECT_TRUE(doc->Select("((bad").empty());
}

TEST(XmlDocument, RefusesWhatAnOutsideDocumentMayNotDo) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not well-formed", "<a><b></a>"},
      {"above the limit", "<a>" + std::string(kXmlMaxBytes, 'x') + "</a>"},
  };
  // The last text is well-formed and 7 bytes of tags above the limit, so only the size check can
  // refuse it.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(CXmlDocument::Parse(c.text, error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // An external entity is neither loaded nor expanded: its reference stays.
  std::string error;
  auto doc = CXmlDocument::Parse(
      "<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>", error);
  // Declaring an external entity is well-formed XML, so parsing has to succeed; what matters is
  // what the tree then holds.
  ASSERT_NE(doc, nullptr) << error;
  EXPECT_EQ(CXmlDocument::StringValue(doc->Root()).find("root:"), std::string::npos);
  EXPECT_NE(doc->NodeText(doc->Root()).find("&e;"), std::string::npos);
}

TEST(XmlDocument, CopiesANodeIntoADocumentOfItsOwn) {
  std::string error;
  auto doc = CXmlDocument::Parse(
      "<tvo:R xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Glossary tvo:URI='u'><tvo:T>t</tvo:T></tvo:Glossary></tvo:R>",
      error);
  ASSERT_NE(doc, nullptr);
  auto copy = CXmlDocument::FromCopyOf(doc->Last("//tvo:Glossary"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(CXmlDocument::LocalName(copy->Root()), "Glossary");
  // The absolute path matches only if Glossary itself became the root.
  EXPECT_EQ(copy->Select("/tvo:Glossary/tvo:T").size(), 1u);
  // The declaration stood on tvo:R, which is not copied, so it must have been added to the new
  // root.
  EXPECT_NE(copy->NodeText(copy->Root()).find("xmlns:tvo=\"urn:schemas-talvero-com:tvo\""), std::string::npos);
}

}  // namespace
}  // namespace platform
