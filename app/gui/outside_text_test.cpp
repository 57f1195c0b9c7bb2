/*
 * Feeds the outside-text readers small literal inputs and compares the whole result, so that both
 * the characters kept and the refusals are pinned. The RTF and update-answer tests run a table of
 * named cases through one loop, while the HTML test states its few inputs directly. Damaged and
 * oversized inputs stand beside well-formed ones, because the readers have to return for those
 * too.
 */
#include "app/gui/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace talvero {
namespace {

TEST(RtfCharacters, KeepsTheTextAndLeavesOutWhatIsNotText) {
  struct SCase {
    const char* name;
    std::string rtf;
    std::optional<std::string> text;
  };
  const SCase cases[] = {
      {"plain words", "{\\rtf1\\ansi house, garden!}", "house, garden!"},
      {"tables and pictures left out",
       "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}{\\*\\generator X;}{\\pict ab12}\\f0 jardin}", "jardin"},
      {"paragraphs and tabs", "{\\rtf1 a\\par b\\tab c\\line d}", "a\nb\tc\nd"},
      {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
      {"Windows-1252 bytes", "{\\rtf1 caf\\'e9 \\'80}", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"a Unicode character and its fallback", "{\\rtf1 \\u26085?\\u-3980?x}", "\xE6\x97\xA5\xEF\x81\xB4x"},
      {"\\uc0 has no fallback", "{\\rtf1\\uc0 \\u233 x}", "\xC3\xA9x"},
      {"a cut control word", "{\\rtf1 ab\\", "ab"},
      {"a cut hex escape", "{\\rtf1 ab\\'4", "ab4"},
      {"not RTF", "house", std::nullopt},
      {"too deep", "{\\rtf1" + std::string(300, '{') + "x", std::nullopt},
  };
  for (const SCase& item : cases) {
    // The rows share this line, so the name is what tells which of them failed.
    EXPECT_EQ(RtfCharacters(item.rtf), item.text) << item.name;
  }
}

TEST(HtmlCharacters, KeepsTheTextWithoutScriptsOrMarkup) {
  EXPECT_EQ(HtmlCharacters("<p>house, <b>garden</b>!</p><script>alert(1)</script>"), "house, garden!");
  // The title goes the way of the style, and a br element becomes a line end.
  EXPECT_EQ(HtmlCharacters("<html><head><title>t</title><style>p{}</style></head><body>a<br>b &amp; c</body></html>"),
            "a\nb & c");
  EXPECT_EQ(HtmlCharacters("plain"), "plain");
  EXPECT_EQ(HtmlCharacters(""), std::nullopt);
}

TEST(UpdateAnswer, ReadsTheLastVersionAndLinkAndRefusesWhatIsNotPlainXml) {
  struct SCase {
    const char* name;
    std::string answer;
    std::optional<std::string> version, link;
  };
  // In the outside-entity row version 1 could be read, yet nothing is expected: the DTD alone
  // refuses the answer. The last row has 65536 digits, so its tags take it past the limit.
  const SCase cases[] = {
      {"both", "<answer><Version>2.1</Version><UpdateLink>https://example.org/get</UpdateLink></answer>", "2.1",
       "https://example.org/get"},
      {"the last of each", "<r><answer><Version>1</Version></answer><answer><Version>2</Version></answer></r>", "2",
       std::nullopt},
      {"no link", "<answer><Version>3</Version></answer>", "3", std::nullopt},
      {"not XML", "<answer><Version>3</Version>", std::nullopt, std::nullopt},
      {"a DTD with entities",
       "<!DOCTYPE answer [<!ENTITY a \"aaaaaaaa\">]><answer><Version>&a;&a;</Version></answer>", std::nullopt,
       std::nullopt},
      {"an outside entity",
       "<!DOCTYPE answer SYSTEM \"http://127.0.0.1:1/x.dtd\"><answer><Version>1</Version></answer>", std::nullopt,
       std::nullopt},
      {"above the size limit", "<answer><Version>" + std::string(kMaxUpdateAnswerBytes, '1') + "</Version></answer>",
       std::nullopt, std::nullopt},
  };
  for (const SCase& item : cases) {
    const SUpdateAnswer read = ReadUpdateAnswer(item.answer);
    EXPECT_EQ(read.version, item.version) << item.name;
    EXPECT_EQ(read.link, item.link) << item.name;
  }
}

}  // namespace
}  // namespace talvero
