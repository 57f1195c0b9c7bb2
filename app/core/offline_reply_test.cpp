/*
 * Builds engine replies in memory and checks what BuildOfflineReply makes of them. The helpers
 * nest the way the engine's values do: a result is XML text, which EngineValue quotes and escapes
 * before EngineReply places it in the outer reply. Both layers have to be undone before the
 * headers and the selected text can be put in their places. The test for glossaries left out also
 * watches the application log through a sink of its own, which it puts back at the end.
 */
#include "app/core/offline_reply.h"

#include "app/core/app_log.h"
#include "app/core/request_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvero {
namespace {

// A value as the engine writes it: quoted, percent-escaped, on its own
// line, with its infos after it.
std::string EngineValue(const std::string& text) {
  return "\n" + QuotedValue(text) + "\n<IT_UTF8>1</IT_UTF8>\n";
}

// from and to are the first and last code point of the selection, both included.
struct SGlossReply {
  std::string uri;
  bool headers = true;
  std::string result;  // empty: no result
  int from = 0, to = 0;
};

std::string GlossResult(const std::string& uri, const std::string& terms) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' tvo:URI='" + uri +
         "'>\n<tvo:Terms>" + terms + "</tvo:Terms>\n</tvo:Glossary>\n";
}

std::string EngineReply(const std::vector<SGlossReply>& replies) {
  std::string xml = "<DOM_ServerMessage><CSI_ReplyGroup><CSI_GlossReplyList>";
  for (const SGlossReply& r : replies) {
    xml += "<CSI_GlossReply>";
    if (!r.result.empty()) {
      // CSI_SelectTo is written before CSI_SelectFrom, so the two have to be found by name and not
      // by order.
      xml += "<CSI_ResultReply><CSI_ResultText>" + EngineValue(r.result) + "</CSI_ResultText><CSI_SelectTo>\n" +
             std::to_string(r.to) + "\n</CSI_SelectTo><CSI_SelectFrom>\n" + std::to_string(r.from) +
             "\n</CSI_SelectFrom></CSI_ResultReply>";
    }
    if (r.headers) {
      xml += "<CSI_Headers>" +
             EngineValue("<?xml version='1.0'?><tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Title>T " +
                         r.uri + "</tvo:Title><tvo:GlossaryIcon>i</tvo:GlossaryIcon></tvo:Headers>") +
             "</CSI_Headers>";
    }
    xml += "<CSI_GlossURI>" + EngineValue(r.uri) + "</CSI_GlossURI></CSI_GlossReply>";
  }
  return xml + "</CSI_GlossReplyList></CSI_ReplyGroup></DOM_ServerMessage>";
}

const char kTerm[] = "<tvo:Term tvo:TermText='garden'><tvo:Meaning>jardin</tvo:Meaning></tvo:Term>";

TEST(OfflineReply, EachGlossaryGetsItsHeadersAndTheSelectedText) {
  const std::string line = "house, garden!";
  // In "house, garden!" the code points 7 to 12 are "garden" and 0 to 4 are "house".
  const std::string reply = EngineReply({{"a!1!x", true, GlossResult("a!1!x", kTerm), 7, 12},
                                         {"b!2!y", true, GlossResult("b!2!y", std::string(kTerm) + kTerm), 0, 4}});
  const std::optional<std::string> offline = BuildOfflineReply(reply, line);
  ASSERT_TRUE(offline.has_value());
  const std::string expectedFirst =
      "<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo' tvo:URI='a!1!x'>\n"
      "<tvo:GlossaryHeaders xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Title>T a!1!x</tvo:Title>"
      "<tvo:Icon>i</tvo:Icon></tvo:GlossaryHeaders><tvo:Terms><tvo:Term tvo:TermText='garden'>"
      "<tvo:Meaning>jardin</tvo:Meaning><tvo:DisplayText>garden</tvo:DisplayText><tvo:TermLength>6</tvo:TermLength>"
      "</tvo:Term></tvo:Terms>";
  EXPECT_EQ(offline->rfind(kOfflineReplyOpen, 0), 0u);
  EXPECT_NE(offline->find(expectedFirst), std::string::npos) << *offline;
  // The second glossary, after the first; only its first term is marked.
  const size_t second = offline->find("tvo:URI='b!2!y'");
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(offline->find("a!1!x"), second);
  EXPECT_NE(offline->find("<tvo:DisplayText>house</tvo:DisplayText><tvo:TermLength>5</tvo:TermLength>", second),
            std::string::npos);
  // The inner search gives the start of the "house" tag; adding 10 steps past that start, so the
  // outer search looks for a further tag and must find none.
  EXPECT_EQ(offline->find("<tvo:DisplayText>", offline->find("<tvo:DisplayText>house") + 10), std::string::npos);
  EXPECT_EQ(offline->substr(offline->size() - std::string(kOfflineReplyClose).size()), kOfflineReplyClose);
}

TEST(OfflineReply, GlossariesThatCannotBeShownAreLeftOut) {
  std::vector<std::string> log;
  // The sink holds a reference to log, so the previous sink has to be back before log goes out of
  // scope.
  LogSink previous = SetAppLogSink([&log](const std::string& line) { log.push_back(line); });
  const std::string line = "a]]>b caf\xC3\xA9";  // 10 code points, 11 bytes
  // The line has code points 0 to 9, so 6 to 10 asks for five from 6 and ends at 11, one too far,
  // while 6 to 9 ends exactly at 10 and gives "café".
  const struct {
    const char* name;
    SGlossReply reply;
    bool kept;
    bool logged;
  } cases[] = {
      {"no headers", {"u", false, GlossResult("u", kTerm), 0, 0}, false, false},
      {"no result", {"u", true, "", 0, 0}, false, false},
      {"no terms marker", {"u", true, "<tvo:Glossary/>", 0, 0}, false, true},
      {"selection past the line", {"u", true, GlossResult("u", kTerm), 6, 10}, false, true},
      {"selection before the line", {"u", true, GlossResult("u", kTerm), -1, 2}, false, true},
      {"selection reversed", {"u", true, GlossResult("u", kTerm), 5, 3}, false, true},
      {"last code point", {"u", true, GlossResult("u", kTerm), 6, 9}, true, false},
  };
  for (const auto& c : cases) {
    log.clear();
    const std::optional<std::string> offline = BuildOfflineReply(EngineReply({c.reply}), line);
    // Leaving out the one glossary still gives a reply, with nothing between its opening and
    // closing tags.
    ASSERT_TRUE(offline.has_value()) << c.name;
    // The blank after "tvo:Glossary" keeps the check from matching "tvo:GlossaryHeaders".
    EXPECT_EQ(offline->find("tvo:Glossary ") != std::string::npos, c.kept) << c.name;
    EXPECT_EQ(!log.empty(), c.logged) << c.name;
  }
  // The selection is cut by code points from the line as passed, its
  // markup escaped: "]]>" stays as the caller wrote it.
  const std::optional<std::string> offline =
      BuildOfflineReply(EngineReply({{"u", true, GlossResult("u", kTerm), 0, 9}}), line);
  // The length 10 counts the code points of the line as passed, not those of the longer escaped
  // text.
  EXPECT_NE(offline->find("<tvo:DisplayText>a]]&gt;b caf\xC3\xA9</tvo:DisplayText><tvo:TermLength>10<"),
            std::string::npos);
  // A reply that parses but has no glossary reply gives nothing, unlike one whose glossaries are
  // all left out.
  EXPECT_FALSE(BuildOfflineReply("<DOM_ServerMessage/>", line).has_value());
  EXPECT_FALSE(BuildOfflineReply("not xml", line).has_value());
  SetAppLogSink(previous);
}

TEST(OfflineReply, EngineValuesAreDecoded) {
  // A declaration is dropped at the start alone, so the one after "plain " stays. In the last case
  // the closing quote is trimmed first, which leaves the final "%" without digits and so as text.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\n  \"%3Ctvo:Headers/%3E\"\n", "<tvo:Headers/>"},
      {"\"%3C?xml version='1.0'?%3E%3Ca/%3E\"", "<a/>"},
      {"\"plain <?x\"", "plain <?x"},
      {"\"caf%C3%A9 100%\"", "caf\xC3\xA9 100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEngineValue(c.in).value_or("(none)"), c.out) << c.in;
  EXPECT_FALSE(DecodeEngineValue("\"%FF\"").has_value());
}

}  // namespace
}  // namespace talvero
