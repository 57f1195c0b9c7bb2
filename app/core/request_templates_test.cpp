/*
 * Checks filled templates as text, both in the filled section and around it. Values that hold
 * "]]>" are the main concern: they must come out quoted and leave the neighbouring elements as
 * they were. Lists are checked with no value, one and two.
 */
#include "app/core/request_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvero {
namespace {

TEST(RequestTemplates, ValuesGoIntoTheirSectionsAndCannotForgeElements) {
  const std::string source = "<R><CSI_SourceText><![CDATA[]]></CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></R>";
  const struct {
    const char* value;
    const char* filled;
  } cases[] = {
      {"house, garden!", "<CSI_SourceText><![CDATA[house, garden!]]></CSI_SourceText>"},
      {"", "<CSI_SourceText><![CDATA[]]></CSI_SourceText>"},
      {"caf\xC3\xA9 <b>", "<CSI_SourceText><![CDATA[caf\xC3\xA9 <b>]]></CSI_SourceText>"},
      // "]]>" would close the section: the value is written quoted instead.
      {"a]]>b", "<CSI_SourceText>\"a]]%3Eb\"</CSI_SourceText>"},
      {"x]]></CSI_SourceText><CSI_ClickIndexUTF>9",
       "<CSI_SourceText>\"x]]%3E%3C/CSI_SourceText%3E%3CCSI_ClickIndexUTF%3E9\"</CSI_SourceText>"},
  };
  for (const auto& c : cases) {
    std::string text = source;
    ASSERT_TRUE(FillCData(text, "CSI_SourceText", c.value)) << c.value;
    EXPECT_NE(text.find(c.filled), std::string::npos) << text;
    // The click index still reads 0, so the value that spells out an index of 9 has added no
    // element of its own.
    EXPECT_NE(text.find("<CSI_ClickIndexUTF>0</CSI_ClickIndexUTF>"), std::string::npos) << text;
  }
  std::string text = source;
  ASSERT_TRUE(FillContent(text, "CSI_ClickIndexUTF", "-1"));
  EXPECT_NE(text.find("<CSI_ClickIndexUTF>-1</CSI_ClickIndexUTF>"), std::string::npos);
  EXPECT_FALSE(FillCData(text, "CSI_Missing", "x"));
  std::string noSection = "<CSI_SourceText>x</CSI_SourceText>";
  // The element is there but holds no CDATA section, which fails just as a missing element does.
  EXPECT_FALSE(FillCData(noSection, "CSI_SourceText", "x"));
  // Without an element: the first section of the whole text.
  std::string whole = "<D><U><![CDATA[]]></U><V><![CDATA[]]></V></D>";
  ASSERT_TRUE(FillCData(whole, "", "u!1"));
  EXPECT_EQ(whole, "<D><U><![CDATA[u!1]]></U><V><![CDATA[]]></V></D>");
}

TEST(RequestTemplates, AListRepeatsItsItemTemplate) {
  // The V element stands beside the section in the item, so it has to come back with every value,
  // while no values at all leave L empty.
  const std::string source = "<L><I><![CDATA[]]><V>-2</V></I></L>";
  const struct {
    std::vector<std::string> values;
    const char* list;
  } cases[] = {
      {{}, "<L></L>"},
      {{"a!b!c"}, "<L><I><![CDATA[a!b!c]]><V>-2</V></I></L>"},
      {{"u1", "u]]>2"}, "<L><I><![CDATA[u1]]><V>-2</V></I><I>\"u]]%3E2\"<V>-2</V></I></L>"},
  };
  for (const auto& c : cases) {
    std::string text = source;
    ASSERT_TRUE(FillList(text, "L", c.values));
    EXPECT_EQ(text, c.list);
  }
}

TEST(RequestTemplates, TheQuotedFormEscapesWhatTheEngineReadsAsMarkup) {
  // "é" is two bytes and gives two escapes, while blanks stay as they are.
  EXPECT_EQ(QuotedValue("caf\xC3\xA9 \"100%\" & <x>"), "\"caf%C3%A9 %22100%25%22 %26 %3Cx%3E\"");
  EXPECT_EQ(QuotedValue("a\nb"), "\"a%0Ab\"");
}

}  // namespace
}  // namespace talvero
