/*
 * Runs small style sheets through Compile and Apply, first for the plain result and then for
 * attempts to read or write files. Those attempts are judged by their effects, the output text and
 * the file system, and not by an error message.
 */
#include "platform/xml/xsl_transform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace platform {
namespace {

// Wraps templates in a stylesheet element that declares the prefixes the tests use; exsl is named
// as an extension prefix so that exsl:document runs as an instruction instead of being copied to
// the output.
std::string Sheet(const std::string& body) {
  return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:tvo='urn:schemas-talvero-com:tvo' xmlns:exsl='http://exslt.org/common' "
         "extension-element-prefixes='exsl' exclude-result-prefixes='tvo'>" + body + "</xsl:stylesheet>";
}

TEST(XslTransform, TransformsADocument) {
  std::string error;
  auto sheet = CXslTransform::Compile(
      Sheet("<xsl:template match='/tvo:G'><div class='g'><xsl:value-of select='tvo:T'/></div></xsl:template>"), error);
  ASSERT_NE(sheet, nullptr) << error;
  auto input = CXmlDocument::Parse("<tvo:G xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:T>jardin</tvo:T></tvo:G>", error);
  auto output = sheet->Apply(*input, error);
  ASSERT_NE(output, nullptr) << error;
  EXPECT_EQ(output->NodeText(output->Root()), "<div class=\"g\">jardin</div>");
  // The text is well-formed XML, so the refusal comes from the style sheet compiler and not from
  // the parser.
  EXPECT_EQ(CXslTransform::Compile("<notasheet/>", error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(XslTransform, AStyleSheetReachesNoFile) {
  // The process id keeps test runs going on at the same time from sharing a path.
  const std::string written = ::testing::TempDir() + "/xsl_written_" + std::to_string(getpid());
  std::string error;
  auto input = CXmlDocument::Parse("<a/>", error);
  const std::string cases[] = {
      Sheet("<xsl:template match='/'><r><xsl:copy-of select=\"document('/etc/passwd')\"/></r></xsl:template>"),
      Sheet("<xsl:template match='/'><exsl:document href='" + written + "'><x/></exsl:document><r/></xsl:template>"),
  };
  for (const std::string& text : cases) {
    auto sheet = CXslTransform::Compile(text, error);
    ASSERT_NE(sheet, nullptr) << error;
    auto output = sheet->Apply(*input, error);
    // A failed transform is as good as one whose output lacks the file's content, so null is
    // accepted.
    if (output) {
      EXPECT_EQ(output->NodeText(output->Root()).find("root:"), std::string::npos);
    }
  }
  EXPECT_NE(access(written.c_str(), F_OK), 0) << "the style sheet wrote a file";
}

}  // namespace
}  // namespace platform
