/*
 * Checks how parameters get into the map and out of it, and how bytes leave through the writer.
 * Two tables compare the resulting entries with expected ones, first for texts added one at a
 * time, then for packed strings. The other tests cover the lookup overloads, the writer over a
 * fake context, and a web handler that takes its parameters from a real query context.
 */
#include "engine/server/web/request_parameters.h"

#include "engine/server/testing/fake_request_context.h"
#include "engine/server/testing/log_lines.h"
#include "engine/server/web/query_request_context.h"
#include "engine/server/web/web_request_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace request_parameters_test {

using Entries = std::map<std::string, std::string>;

// The copy orders names by exact bytes, so comparing it also checks the letter case in which a
// name was stored.
Entries EntriesOf(const CWRParametersMap& map) {
  Entries entries;
  for (const auto& [name, value] : map) entries[name] = value;
  return entries;
}

// The parameters a request context presents one at a time.
Entries Presented(const std::vector<std::string>& texts) {
  CWRParametersMap map;
  for (const std::string& text : texts) map.AddParameterText(text.data(), text.size());
  return EntriesOf(map);
}

TEST(RequestParameters, EachPresentedTextAddsItsNameAndValue) {
  struct SCase {
    const char* what;
    std::vector<std::string> texts;
    Entries entries;
  };
  // The text with a NUL states its length, 6, because a plain literal would end at the NUL; two
  // spaces and the NUL are skipped, leaving "a=1".
  const SCase cases[] = {
      {"names differ in case only", {"Uri=a", "URI=b"}, {{"Uri", "b"}}},
      {"no \"=\"", {"alone"}, {}},
      {"ends with its \"=\"", {"name="}, {{"name", ""}}},
      {"later \"=\" belong to the value", {"a=b=c"}, {{"a", "b=c"}}},
      {"leading blanks and NULs dropped", {std::string(" \0 a=1", 6)}, {{"a", "1"}}},
      {"a blank before \"=\" stays", {"a =1"}, {{"a ", "1"}}},
      {"empty name", {"=x"}, {{"", "x"}}},
  };
  for (const SCase& c : cases) EXPECT_EQ(Presented(c.texts), c.entries) << c.what;
}

TEST(RequestParameters, PackedStringsSplitAtAmpersandsAfterAnEqualsSign) {
  struct SCase {
    const char* what;
    std::string packed;
    bool unescape;
    Entries entries;
  };
  // In "a&b=1" the "&" comes before any "=" and stays in the name; in "a=1&b=2&c" the last piece
  // has no "=" and adds nothing.
  const SCase cases[] = {
      {"a trailing name without value", "a=1&b=2&c", false, {{"a", "1"}, {"b", "2"}}},
      {"an ampersand before the first \"=\"", "a&b=1", false, {{"a&b", "1"}}},
      {"plus and %20 unescaped", "q=one+two%20three", true, {{"q", "one two three"}}},
      {"plus and %20 as written", "q=one+two%20three", false, {{"q", "one+two%20three"}}},
      {"empty", "", true, {}},
  };
  for (const SCase& c : cases) {
    CWRParametersMap map;
    map.InitFromString(c.packed.data(), static_cast<int>(c.packed.size()), c.unescape);
    EXPECT_EQ(EntriesOf(map), c.entries) << c.what;
  }
}

TEST(RequestParameters, LookupsAnswerInEveryForm) {
  CWRParametersMap map;
  // The last text ends in a lone E9 byte, an incomplete UTF-8 sequence, which the wide lookup
  // below must turn down.
  for (const std::string text : {"Num=42", "word=abc", "neg= -7x", "wide=caf\xc3\xa9", "bad=caf\xe9"}) {
    map.AddParameterText(text.data(), text.size());
  }
  // The preset text shows how the overloads differ on an absent name: the byte lookup empties its
  // output, the wide one leaves it.
  TVO::BaseString<char> narrow = "stale";
  EXPECT_FALSE(map.GetParameter("absent", narrow));
  EXPECT_TRUE(narrow.empty());
  EXPECT_TRUE(map.GetParameter("WORD", narrow));
  EXPECT_EQ(narrow, "abc");

  EXPECT_EQ(map.GetParameter("absent", 5), 5);
  // A value that is present but has no digits answers 0; the default of 5 is for absent names.
  EXPECT_EQ(map.GetParameter("word", 5), 0);
  EXPECT_EQ(map.GetParameter("num", 5), 42);
  EXPECT_EQ(map.GetParameter("neg", 5), -7);

  TVO::BaseString<wchar_t> wide = L"kept";
  EXPECT_FALSE(map.GetParameter("absent", wide));
  EXPECT_EQ(wide, L"kept");
  EXPECT_TRUE(map.GetParameter("wide", wide));
  EXPECT_EQ(wide, L"caf\u00e9");
  // Never a half-converted text: the value counts as absent.
  CLogLines log;
  wide = L"kept";
  EXPECT_FALSE(map.GetParameter("bad", wide));
  EXPECT_EQ(wide, L"kept");
  EXPECT_FALSE(log.Find(L"\"bad\" is not UTF-8").empty());
}

TEST(RequestParameters, TheWriterSendsIntoTheReply) {
  FakeRequestContext context;
  CRequestContextWriter writer(&context);
  EXPECT_EQ(writer.WriteBytes("abc", 3), 3);
  context.failSends = true;
  EXPECT_EQ(writer.WriteBytes("de", 2), 0);
  // "de" is recorded although its send failed, so the writer did reach the context and its 0
  // reflects the context's answer.
  EXPECT_EQ(context.blocks, (std::vector<std::string>{"abc", "de"}));
  EXPECT_EQ(writer.GetWriterType(), BWriter::communication);
  EXPECT_STREQ(writer.GetWriterID(), L"RCW");
  EXPECT_STREQ(GetHttpHtmlHeader(), "Content-type: text/html\r\n\r\n");
}

// The handler reads every parameter the context presents, the first one
// included, without decoding them again.
TEST(RequestParameters, TheHandlerTakesEveryPresentedParameter) {
  CQueryRequestContext context({"http://h/tvo", "h", "127.0.0.1"}, nullptr);
  // The context turns "a%2525b" into "a%25b"; a second decoding would give "a%b". "Rt=x" replaces
  // the value of "rt" under the name's first spelling.
  ASSERT_TRUE(context.Init("rt=gp&uri=a%2525b&Rt=x", "cpage=3"));
  CWebRequestHandler handler(nullptr, nullptr, &context, nullptr);
  EXPECT_EQ(EntriesOf(handler.GetParameters()), (Entries{{"cpage", "3"}, {"rt", "x"}, {"uri", "a%25b"}}));
}

}  // namespace request_parameters_test
